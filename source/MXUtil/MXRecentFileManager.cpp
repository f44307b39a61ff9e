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

// Inserts entry into files, kept newest first, between low and high.
void insertByDate(QList<MXRecentFile> &files, const MXRecentFile &entry, int low, int high)
{
    if (files.isEmpty()) {
        files.append(entry);
        return;
    }
    for (;;) {
        if (!(files.at(high).date < entry.date)) {
            files.append(entry);
            return;
        }
        if (low == high) {
            files.insert(low, entry);
            return;
        }
        if (low + 1 == high) {
            files.insert(files.at(low).date < entry.date ? low : high, entry);
            return;
        }
        const int middle = int((high - low) * 0.5 + low);
        if (files.at(middle).date < entry.date)
            high = middle;
        else
            low = middle;
    }
}

// What reading the list's file gave: its entries, newest first, and what
// keepListEntries() needs to judge them.
struct ListRead
{
    QList<MXRecentFile> files;
    MXUserFile::Read read = MXUserFile::Read::Missing;
    MXUserFile::List list = MXUserFile::List::Read;
    QByteArray bytes;
};

// Only a regular file, and only its head: a pipe or device in its place is
// set aside unread, and so is a file beyond the size limit, whose head
// still gives the newest entries it holds.  True when there is a list to
// parse.
bool readListHead(const QString &path, ListRead *out)
{
    out->read = MXUserFile::readHead(path, MXUserFile::kMaxBytes, &out->bytes);
    return out->read == MXUserFile::Read::Whole || out->read == MXUserFile::Read::Head;
}

void parseList(ListRead &out)
{
    // Comments and entries without a path are not documents: skipping them
    // keeps rows that open nothing out of the start page.  Only the newest
    // kMaxEntries are kept: an entry not newer than the oldest of a full
    // list would be cut at once.
    const QString pathAttr = MXRecentFileManager::tr("pathname");
    const QString typeAttr = MXRecentFileManager::tr("type");
    const QString dateAttr = MXRecentFileManager::tr("date");
    const int most = MXRecentFileManager::kMaxEntries;
    out.list = MXUserFile::readList(
        out.bytes, QStringLiteral("recent"), [&](const QXmlStreamAttributes &attributes) {
            MXRecentFile entry;
            entry.pathname = attributes.value(pathAttr).toString();
            entry.type = attributes.value(typeAttr).toString();
            entry.date = attributes.value(dateAttr).toString();
            if (entry.pathname.isEmpty())
                return;
            if (out.files.size() >= most && !(out.files.last().date < entry.date))
                return;
            insertByDate(out.files, entry, 0, out.files.size() - 1);
            if (out.files.size() > most)
                out.files.removeLast();
        });
}

// The entries that stand.  A file that cannot be read is kept aside: the
// next add would write a one-entry list over it.
QList<MXRecentFile> keptEntries(const QString &path, ListRead &read)
{
    if (!MXUserFile::keepListEntries(path, read.read, read.list, read.bytes, QStringLiteral("MXRecentFileManager")))
        return QList<MXRecentFile>();
    return std::move(read.files);
}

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

// A background load: the file's head is read on the caller's side (a file
// that is not a regular one is set aside as it is met, with a note), the
// list parsed on the thread.
struct MXRecentFileManager::Loader
{
    std::thread thread;
    ListRead read;
};

MXRecentFileManager::MXRecentFileManager(QObject *parent)
    : QObject(parent)
    , m_writer(new Writer)
{
}

MXRecentFileManager::~MXRecentFileManager()
{
    if (m_loader && m_loader->thread.joinable())
        m_loader->thread.join();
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
    // A reading under way has read the file already.
    if (m_loader) {
        takeLoaded();
        return;
    }
    m_files.clear();
    ListRead read;
    if (!readListHead(filePath(), &read))
        return;
    parseList(read);
    m_files = keptEntries(filePath(), read);
}

void MXRecentFileManager::loadInBackground(std::function<void(const QStringList &paths)> read)
{
    waitForSaved();
    takeLoaded();
    m_files.clear();
    auto loader = std::make_unique<Loader>();
    if (!readListHead(filePath(), &loader->read)) {
        if (read)
            read(QStringList());
        return;
    }
    ListRead *list = &loader->read;
    loader->thread = std::thread([list, read]() {
        parseList(*list);
        if (!read)
            return;
        QStringList paths;
        if (MXUserFile::listEntriesStand(list->read, list->list)) {
            for (const MXRecentFile &file : qAsConst(list->files))
                paths << file.pathname;
        }
        read(paths);
    });
    m_loader = std::move(loader);
}

void MXRecentFileManager::takeLoaded()
{
    if (!m_loader)
        return;
    const std::unique_ptr<Loader> loader = std::move(m_loader);
    loader->thread.join();
    m_files = keptEntries(filePath(), loader->read);
}

void MXRecentFileManager::insertRecentFile(MXRecentFile entry, int low, int high)
{
    takeLoaded();
    insertByDate(m_files, entry, low, high);
}

void MXRecentFileManager::add(QString path, QString type)
{
    takeLoaded();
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
    takeLoaded();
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
    takeLoaded();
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
    takeLoaded();
    return m_files.size();
}

MXRecentFile MXRecentFileManager::at(int i)
{
    takeLoaded();
    return m_files.at(i);
}

int MXRecentFileManager::findFileIndex(QString path)
{
    takeLoaded();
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
    takeLoaded();
    waitForSaved();
    if (!m_dirty)
        return;
    if (writeList(m_files, filePath(), MXGlobalManager::instance()->recentPath()))
        m_dirty = false;
}
