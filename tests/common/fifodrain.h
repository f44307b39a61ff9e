// The writer's side of FifoRescue (specialfiles.h): a road that writes a
// named file and opens a FIFO there waits until some process reads it.
#ifndef FIFODRAIN_H
#define FIFODRAIN_H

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
#include <unistd.h>

namespace MirvexTest {

// Frees whatever still waits to write the FIFOs after a ceiling: from then
// on it holds each open for reading and reads away what comes, so that an
// open for writing returns and the writes end (with no reader the writer
// would get SIGPIPE).  A road that waits on a FIFO then fails its test
// (rescued() says so: bytes came) instead of hanging the suite.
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
    // Whether a writer was found waiting, or wrote.
    bool rescued() const { return m_rescued; }

private:
    void run(const QStringList &fifos, std::chrono::seconds ceiling)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, ceiling, [this] { return m_stop; }))
            return;
        std::vector<int> open;
        for (const QString &fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                open.push_back(fd);
        }
        char buffer[65536];
        while (!m_stop) {
            for (int fd : open) {
                for (;;) {
                    const ssize_t got = ::read(fd, buffer, sizeof buffer);
                    // A writer holds it open: data, or none yet.
                    if (got > 0 || (got < 0 && errno == EAGAIN))
                        m_rescued = true;
                    if (got <= 0)
                        break;
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
        for (int fd : open)
            ::close(fd);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_rescued {false};
    std::thread m_thread;
};

} // namespace MirvexTest

#endif // FIFODRAIN_H
