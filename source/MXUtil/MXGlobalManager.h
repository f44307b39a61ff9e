#ifndef MXGLOBALMANAGER_H
#define MXGLOBALMANAGER_H

#include "MXUtil_global.h"

#include <QObject>
#include <QString>

class MXRecentFileManager;
class MXConfigManager;

// Process-wide folders and the little per-user state that is not a setting.
// The folders are fixed once, when the object is built; building it in the
// program also makes the program folder the current directory (a host
// process that loaded the plug-in keeps its own).
class MXUTIL_EXPORT MXGlobalManager : public QObject
{
    Q_OBJECT
public:
    static MXGlobalManager *instance();

    QString programPath() const { return m_programPath; }
    QString resourcePath() const { return m_resourcePath; }
    QString configPath() const { return m_configPath; }
    QString configDataPath() const { return m_configDataPath; }
    QString recentPath() const { return m_recentPath; }

    QString resource(QString name) const;
    QString config(QString name) const;
    QString configData(QString name) const;
    QString recentFiles(QString name) const;
    QString pluginPath() const;

    QString lastFileDialogPath();
    void setLastFileDialogPath(QString path);
    QString lastWatermarkPicturePath();
    void setLastWatermarkPicturePath(QString path);
    // Kept in memory for the life of the process only; never written anywhere.
    // The copy kept is the only one the suite keeps: replacing it, forgetting
    // it and the end of the manager overwrite it with zeros first (copies a
    // caller still holds of it read zeros then too).
    QString getSignPassworod();
    void setSignPassworod(QString password);
    void forgetSignPassword();
    // Overwrites the text's characters with zeros where they are stored,
    // then empties it.  Literals and texts over foreign memory are only
    // emptied.
    static void wipeText(QString &text);

    MXRecentFileManager *recentFileManager() { return m_recentFileManager; }
    MXConfigManager *configManager() { return m_configManager; }

    // Makes sure that the folder and an empty file in it exist.
    void createFile(QString dir, QString fileName);

    // Deletes the singleton (used by MXUtil_Uninitialize); a later
    // instance() builds a fresh object that reads the folders again.
    static void destroyInstance();
    static bool hasInstance();

private:
    MXGlobalManager();
    ~MXGlobalManager() override;

    // hosted: found through the utility library, not beside the executable.
    static QString findProgramFolder(QString *folderAsFound, bool *hosted);

    QString m_programPath;
    QString m_homePath;
    QString m_resourcePath;
    QString m_configPath;
    QString m_configDataPath;
    QString m_recentPath;
    QString m_lastFileDialogPath;
    QString m_lastWatermarkPicturePath;
    MXRecentFileManager *m_recentFileManager = nullptr;
    MXConfigManager *m_configManager = nullptr;
    QString m_signPassword;
};

#endif // MXGLOBALMANAGER_H
