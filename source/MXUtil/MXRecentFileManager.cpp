#include "MXRecentFileManager.h"

#include "MXGlobalManager.h"
#include "MXUserFile.h"
#include "MXXmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
const char kDateFormat[] = "yyyy-MM-dd hh:mm:ss";
const char kEmptyRecent[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files></files></recent>";

QString now()
{
    return QDateTime::currentDateTime().toString(kDateFormat);
}

std::function<void()> g_beforeWrite;

// The list as the file holds it, newest first.
bool writeList(const QList<MXRecentFile> &list, const QString &path, const QString &folder)
{
    if (g_beforeWrite)
        g_beforeWrite();
    QDomDocument doc;
    doc.setContent(QByteArray(kEmptyRecent));
    QDomElement files = doc.documentElement().firstChildElement("files");
    const QString pathAttr = QStringLiteral("pathname");
    const QString dateAttr = QStringLiteral("date");
    const QString typeAttr = QStringLiteral("type");
    for (const MXRecentFile &f : list) {
        QDomElement e = doc.createElement(QStringLiteral("file"));
        e.setAttribute(pathAttr, f.pathname);
        e.setAttribute(dateAttr, f.date);
        e.setAttribute(typeAttr, f.type);
        files.appendChild(e);
    }
    QDir().mkpath(folder);
    return MXXmlFile::save(path, doc);
}
} // namespace

// One thread at a time writes the newest list handed over; a list handed
// over while a write is under way replaces any still waiting, so a burst of
// changes costs one more write, not one each.
struct MXRecentFileManager::Writer
{
    std::mutex mutex;
    std::condition_variable idle;
    std::thread thread;
    bool running = false; // the thread has not finished its work yet
    bool waiting = false; // `list` is still to be written
    bool failed = false;  // the last write failed
    QList<MXRecentFile> list;
    QString path;
    QString folder;

    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (waiting) {
            const QList<MXRecentFile> taken = list;
            const QString file = path, dir = folder;
            waiting = false;
            lock.unlock();
            const bool ok = writeList(taken, file, dir);
            lock.lock();
            failed = !ok;
        }
        running = false;
        idle.notify_all();
    }

    void hand(const QList<MXRecentFile> &files, const QString &file, const QString &dir)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list = files;
        path = file;
        folder = dir;
        waiting = true;
        if (running)
            return;
        if (thread.joinable())
            thread.join(); // finished: it cleared `running` as its last step
        running = true;
        thread = std::thread([this]() { drain(); });
    }

    // Waits for the thread's work; true when the last write failed.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this]() { return !running; });
        if (thread.joinable())
            thread.join();
        return failed;
    }
};

MXRecentFileManager::MXRecentFileManager(QObject *parent)
    : QObject(parent)
    , m_writer(new Writer)
{
}

MXRecentFileManager::~MXRecentFileManager()
{
    m_writer->wait();
}

QString MXRecentFileManager::filePath() const
{
    return MXGlobalManager::instance()->recentFiles("recentfiles.xml");
}

void MXRecentFileManager::load()
{
    // The file must hold every change made so far before it is read back.
    waitForSaved();
    m_files.clear();
    // Only a regular file, and only its head: a pipe or device in its place
    // is set aside unread, and so is a file beyond the size limit, whose
    // head still gives the newest entries it holds.
    QByteArray bytes;
    const MXUserFile::Read read = MXUserFile::readHead(filePath(), MXUserFile::kMaxBytes, &bytes);
    if (read != MXUserFile::Read::Whole && read != MXUserFile::Read::Head)
        return;

    // Comments and entries without a path are not documents: skipping them
    // keeps rows that open nothing out of the start page.  Only the newest
    // kMaxEntries are kept: an entry not newer than the oldest of a full
    // list would be cut at once.
    const QString pathAttr = tr("pathname");
    const QString typeAttr = tr("type");
    const QString dateAttr = tr("date");
    const MXUserFile::List list = MXUserFile::readList(
        bytes, QStringLiteral("recent"), [&](const QXmlStreamAttributes &attributes) {
            MXRecentFile entry;
            entry.pathname = attributes.value(pathAttr).toString();
            entry.type = attributes.value(typeAttr).toString();
            entry.date = attributes.value(dateAttr).toString();
            if (entry.pathname.isEmpty())
                return;
            if (m_files.size() >= kMaxEntries && !(m_files.last().date < entry.date))
                return;
            insertRecentFile(entry, 0, m_files.size() - 1);
            if (m_files.size() > kMaxEntries)
                m_files.removeLast();
        });
    // A file that cannot be read is kept aside: the next add would write a
    // one-entry list over it.
    if (!MXUserFile::keepListEntries(filePath(), read, list, bytes, QStringLiteral("MXRecentFileManager")))
        m_files.clear();
}

void MXRecentFileManager::insertRecentFile(MXRecentFile entry, int low, int high)
{
    if (m_files.isEmpty()) {
        m_files.append(entry);
        return;
    }
    for (;;) {
        if (!(m_files.at(high).date < entry.date)) {
            m_files.append(entry);
            return;
        }
        if (low == high) {
            m_files.insert(low, entry);
            return;
        }
        if (low + 1 == high) {
            m_files.insert(m_files.at(low).date < entry.date ? low : high, entry);
            return;
        }
        const int middle = int((high - low) * 0.5 + low);
        if (m_files.at(middle).date < entry.date)
            high = middle;
        else
            low = middle;
    }
}

void MXRecentFileManager::add(QString path, QString type)
{
    m_dirty = true;
    const int oldIndex = findFileIndex(path);
    if (oldIndex >= 0)
        m_files.removeAt(oldIndex);
    m_files.insert(0, MXRecentFile {path, type, now()});
    if (oldIndex < 0)
        emit recentFileAdd(0);
    else
        emit recentFileUpdate(oldIndex, 0);
    while (m_files.size() > kMaxEntries) {
        emit recentFileDelete(m_files.size() - 1);
        m_files.removeLast();
    }
    saveLater();
}

void MXRecentFileManager::upateFile(QString path)
{
    // An unlisted path has no row that listeners could move: nothing to do.
    const int oldIndex = findFileIndex(path);
    if (oldIndex < 0)
        return;
    MXRecentFile entry = m_files.takeAt(oldIndex);
    entry.date = now();
    m_files.insert(0, entry);
    m_dirty = true;
    emit recentFileUpdate(oldIndex, 0);
    saveLater();
}

int MXRecentFileManager::removeFile(QString &path)
{
    const int index = findFileIndex(path);
    if (index >= 0) {
        emit recentFileDelete(index);
        m_dirty = true;
        m_files.removeAt(index);
    }
    saveLater();
    return index;
}

int MXRecentFileManager::count()
{
    return m_files.size();
}

MXRecentFile MXRecentFileManager::at(int i)
{
    return m_files.at(i);
}

int MXRecentFileManager::findFileIndex(QString path)
{
    const QString wanted = QFileInfo(path).filePath();
    for (int i = 0; i < m_files.size(); ++i) {
        if (QFileInfo(m_files.at(i).pathname).filePath() == wanted)
            return i;
    }
    return -1;
}

void MXRecentFileManager::setBeforeWrite(std::function<void()> hook)
{
    g_beforeWrite = std::move(hook);
}

void MXRecentFileManager::saveLater()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_writer->hand(m_files, filePath(), MXGlobalManager::instance()->recentPath());
}

void MXRecentFileManager::waitForSaved()
{
    // A failed write leaves the list to be written by the next change.
    if (m_writer->wait())
        m_dirty = true;
}

void MXRecentFileManager::save()
{
    waitForSaved();
    if (!m_dirty)
        return;
    if (writeList(m_files, filePath(), MXGlobalManager::instance()->recentPath()))
        m_dirty = false;
}
