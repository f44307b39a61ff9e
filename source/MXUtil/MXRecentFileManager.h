#ifndef MXRECENTFILEMANAGER_H
#define MXRECENTFILEMANAGER_H

#include "MXUtil_global.h"

#include <QList>
#include <QObject>
#include <QString>

// One entry of the recent-file list.
struct MXUTIL_EXPORT MXRecentFile
{
    QString pathname;
    QString type;
    QString date; // local time of the last add, "yyyy-MM-dd hh:mm:ss"
};

// Documents opened lately, newest first, kept in "recentfiles.xml" of the
// per-user data folder.  Listeners follow the list by index through the
// three signals.  The list keeps the kMaxEntries newest documents: a longer
// file is cut to them on load, and an add beyond them drops the oldest.
class MXUTIL_EXPORT MXRecentFileManager : public QObject
{
    Q_OBJECT
public:
    static const int kMaxEntries = 1000;

    explicit MXRecentFileManager(QObject *parent = nullptr);

    void load();
    void add(QString path, QString type);
    void upateFile(QString path);
    int removeFile(QString &path);
    int count();
    MXRecentFile at(int i);
    void save();
    int findFileIndex(QString path);
    void insertRecentFile(MXRecentFile entry, int low, int high);

    QString filePath() const;

signals:
    void recentFileAdd(int index);
    void recentFileDelete(int index);
    void recentFileUpdate(int oldIndex, int newIndex);

private:
    bool m_dirty = false;
    QList<MXRecentFile> m_files;
};

#endif // MXRECENTFILEMANAGER_H
