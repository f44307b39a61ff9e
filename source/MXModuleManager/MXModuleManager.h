#ifndef MXMODULEMANAGER_H
#define MXMODULEMANAGER_H

#include "MXModuleManager_global.h"

#include <QList>
#include <QObject>
#include <QString>

class MXAbstractPlugin;
class MXMainWindow;
class MXModuleManagerPrivate;

// Finds, loads and keeps the plug-in libraries of the program folder's
// "plugins".  Only that folder is read: no path from a document, the
// configuration, the environment or the network reaches the loader.
//
// A library is loaded only when it is a regular file (a link may point to
// one inside the same folder), neither it nor the folder is writable by
// group or others, and both belong to the user or to root.  Every library
// that is refused or fails gets one line on standard error and in the event
// log: "plug-in <path> not loaded: <reason>".
class MXMODULEMANAGER_EXPORT MXModuleManager : public QObject
{
    Q_OBJECT
public:
    struct PluginInfo
    {
        QString fileName; // absolute path of the library file
        QString version; // the plug-in's version() at load time
        MXAbstractPlugin *plugin = nullptr; // never null in the list; not owned
    };

    // The program's manager, created on the first call and never destroyed.
    static MXModuleManager *instance();

    // Tools and tests may keep managers of their own; the program uses
    // instance().
    explicit MXModuleManager(QObject *parent = nullptr);
    ~MXModuleManager() override;

    // Scans the program folder's "plugins" (MXGlobalManager::pluginPath()).
    // The bool has no effect.
    void loadPlugin(MXMainWindow *window, bool reserved = false);
    // Scans one folder: every new library in it, in name order without
    // regard to case, gets window through its entry.  A scan only adds: a
    // library kept (with or without an entry) is not tried again, one whose
    // entry declined is.
    void scanFolder(const QString &folder, MXMainWindow *window);

    QList<PluginInfo> getPluginList() const;

    // Why the library file at `path` must not be loaded, by the same checks
    // as the plug-in folder's files (its own folder stands for the plug-in
    // folder); empty when it may be.
    static QString libraryProblem(const QString &path);

private:
    Q_DECLARE_PRIVATE(MXModuleManager)
    MXModuleManagerPrivate *d_ptr;
};

#endif // MXMODULEMANAGER_H
