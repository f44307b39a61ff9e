// Paths that are no regular file, for the tests of what refuses them.
#ifndef SPECIALFILES_H
#define SPECIALFILES_H

#include <QDir>
#include <QFile>
#include <QString>

#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace MirvexTest {

inline bool isCharacterDevice(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A character device for a test: one the test makes in folder (the null
// device's numbers, so a wrong read ends at once) when it may make nodes,
// else the first of the system's null, zero and full devices that really is
// one.  Empty when there is none; *why then says what was looked at.
inline QString characterDevice(const QString &folder, QString *why)
{
    const QString own = QDir(folder).filePath(QStringLiteral("device"));
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0
        && isCharacterDevice(own))
        return own;
    QFile::remove(own);
    const QStringList known{QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), QStringLiteral("/dev/full")};
    for (const QString &path : known) {
        if (isCharacterDevice(path))
            return path;
    }
    if (why)
        *why = QStringLiteral("no character device: making one is not allowed here and none of %1 is one")
                   .arg(known.join(QStringLiteral(", ")));
    return QString();
}

// A character device made in folder for a test (the null device's
// numbers), never one of the system's: for roads that, going wrong, would
// put a file in its place (a rename over it), which must never touch the
// system's devices.  Empty when nodes may not be made here; *why says so.
inline QString ownCharacterDevice(const QString &folder, QString *why)
{
    const QString own = QDir(folder).filePath(QStringLiteral("own-device"));
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 && isCharacterDevice(own))
        return own;
    QFile::remove(own);
    if (why)
        *why = QStringLiteral("no character device: making one is not allowed here, and a system device is "
                              "never offered to a road that could replace it");
    return QString();
}

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Puts at `path` something that is no regular file, as `kind` names it:
// "fifo", "folder", "zero" (a link to /dev/zero, for roads that only read)
// or anything else for a link to a FIFO made beside it.  *fifo is the FIFO
// made, if any.  When this machine cannot give the thing, *why says so (the
// row skips); false with *why empty is a failure.
inline bool placeNoFile(const QString &kind, const QString &path, QString *fifo, QString *why)
{
    fifo->clear();
    why->clear();
    if (kind == QLatin1String("zero")) {
        if (!isCharacterDevice(QStringLiteral("/dev/zero"))) {
            *why = QStringLiteral("/dev/zero is no character device here");
            return false;
        }
        return QFile::link(QStringLiteral("/dev/zero"), path);
    }
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    *fifo = kind == QLatin1String("fifo") ? path : path + QStringLiteral(".fifo");
    return makeFifo(*fifo) && (*fifo == path || QFile::link(*fifo, path));
}

// Frees whatever still waits to read the FIFOs after a ceiling: from then
// on it opens each for writing, again and again, and closes it, so that an
// open for reading returns and its read ends.  A road that waits on a FIFO
// then fails its test (rescued() says so) instead of hanging the suite.
class FifoRescue
{
public:
    FifoRescue(const QStringList &fifos, std::chrono::seconds ceiling)
        : m_thread([this, fifos, ceiling]() { run(fifos, ceiling); })
    {
    }
    ~FifoRescue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool rescued() const { return m_rescued; }

private:
    void run(const QStringList &fifos, std::chrono::seconds ceiling)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, ceiling, [this] { return m_stop; }))
            return;
        while (!m_stop) {
            for (const QString &fifo : fifos) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_rescued = true;
                    ::close(fd);
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_rescued {false};
    std::thread m_thread;
};

// The other side: frees whatever still waits to write into the FIFOs after
// a ceiling.  From then on it holds each open for reading and drains it, so
// that an open for writing returns and its writes end (a reader that went
// away would kill the writer with SIGPIPE).  rescued() tells that a writer
// was found: bytes came, or one holds the FIFO open without writing yet.
class FifoDrain
{
public:
    FifoDrain(const QStringList &fifos, std::chrono::seconds ceiling)
        : m_thread([this, fifos, ceiling]() { run(fifos, ceiling); })
    {
    }
    ~FifoDrain()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool rescued() const { return m_rescued; }

private:
    void run(const QStringList &fifos, std::chrono::seconds ceiling)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, ceiling, [this] { return m_stop; }))
            return;
        std::vector<int> held;
        for (const QString &fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                held.push_back(fd);
        }
        char sink[65536];
        while (!m_stop) {
            for (int fd : held) {
                for (;;) {
                    const ssize_t got = ::read(fd, sink, sizeof sink);
                    // With no writer a read finds the end (0); EAGAIN means
                    // one holds the FIFO open.
                    if (got > 0 || (got < 0 && errno == EAGAIN))
                        m_rescued = true;
                    if (got <= 0)
                        break;
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
        for (int fd : held)
            ::close(fd);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_rescued {false};
    std::thread m_thread;
};

} // namespace MirvexTest

#endif // SPECIALFILES_H
