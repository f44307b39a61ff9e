#ifndef MXRECENTFILEMANAGER_H
#define MXRECENTFILEMANAGER_H

#include "MXUtil_global.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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
//
// A change is written to the file on a thread of its own: opening a
// document records it here before its first page is shown, and writing a
// long list (and waiting for the disk to take it) must not hold that page
// up.  Writes follow one another in the order of the changes; the manager's
// destruction waits for the last.
class MXUTIL_EXPORT MXRecentFileManager : public QObject
{
    Q_OBJECT
public:
    static const int kMaxEntries = 1000;

    explicit MXRecentFileManager(QObject *parent = nullptr);
    ~MXRecentFileManager() override;

    void load();
    // load() on a thread of its own, for a start that must not wait for a
    // long list: `read`, when given, is called there with the paths read,
    // newest first.  Whatever reads or changes the list on this side first
    // waits for that reading and takes its list.
    void loadInBackground(std::function<void(const QStringList &paths)> read = {});
    void add(QString path, QString type);
    void upateFile(QString path);
    int removeFile(QString &path);
    int count();
    MXRecentFile at(int i);
    // Writes the list now, on this thread, when it changed since the last
    // write, after any write under way.
    void save();
    // Returns once every change made so far has been written (or failed).
    void waitForSaved();
    // Tests only: called on the thread that writes, before each write.
    static void setBeforeWrite(std::function<void()> hook);
    int findFileIndex(QString path);
    void insertRecentFile(MXRecentFile entry, int low, int high);

    QString filePath() const;

signals:
    void recentFileAdd(int index);
    void recentFileDelete(int index);
    void recentFileUpdate(int oldIndex, int newIndex);

private:
    struct Writer;
    struct Loader;
    // Takes the list a background load read, once it has; nothing when
    // none is under way.
    void takeLoaded();

    // Hands the list as it stands to the writing thread.
    void saveLater();

    bool m_dirty = false;
    QList<MXRecentFile> m_files;
    std::unique_ptr<Writer> m_writer;
    std::unique_ptr<Loader> m_loader;
};

#endif // MXRECENTFILEMANAGER_H
