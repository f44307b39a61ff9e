// Tells a road that waits a while for a held drawing from one that does not
// wait at all, by the order of events rather than by a time.
//
// A road that waits for its worker with a time-out (a thread's wait of a
// few seconds, a sleep in a loop until the worker is done) comes back
// with the drawing still held once its time-out passes, as a road that
// does not wait comes back at once: a hold alone cannot tell them apart,
// and the road's time is the machine's.  So, while the road runs, a
// thread of the test looks at what the watched thread (the one that made
// the watch, the GUI thread) is doing, in the kernel's view of it
// (/proc/self/task/TID/syscall): once it finds it asleep in a timed wait
// (a futex wait with a time-out, or a sleep) it lets the hold's drawings
// go at once.  A wait for the worker then ends when the worker ends, and
// the road comes back after its drawing was let go; a road that does not
// wait comes back with its drawing held.  A wait on a lock (no time-out)
// or on the event loop is not counted: a road that takes a lock in passing
// is not waiting for its worker.
//
// Linux only; where the kernel does not show a thread's call, nothing is
// ever found (available() says so) and only the hold's own verdicts remain.
//
// A road may also wait in a loop of events of its own (a QEventLoop woken
// by a timer until its worker is done, processEvents between looks): its
// thread then sleeps in the event loop's poll, with no timed futex wait,
// and comes back held once its own time-out passes.  A road that must
// never turn the GUI thread's loop (a close, a view's end) is run with an
// event posted to that loop before it starts (HeldRoad, RoadLoop::None):
// the event lets the drawing go, so a road that turned the loop comes
// back after its drawing was let go, and is named for it, whatever woke
// it and however long it would have waited.
#ifndef TIMEDWAITWATCH_H
#define TIMEDWAITWATCH_H

#include "helddrawing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace MirvexTest {

class TimedWaitWatch
{
public:
    // Watches the calling thread until the watch goes; `onLetGo`, if any,
    // is called on the watch's own thread right after the hold was let go.
    explicit TimedWaitWatch(HeldDrawing &hold, std::function<void(const QByteArray &)> onLetGo = {})
        : m_hold(hold), m_onLetGo(std::move(onLetGo))
    {
        std::snprintf(m_path, sizeof m_path, "/proc/self/task/%ld/syscall", long(::syscall(SYS_gettid)));
        m_available = !readCall().isEmpty();
        if (m_available)
            m_thread = std::thread([this] { watch(); });
    }
    ~TimedWaitWatch() { stop(); }
    TimedWaitWatch(const TimedWaitWatch &) = delete;
    TimedWaitWatch &operator=(const TimedWaitWatch &) = delete;

    // Ends the watch (the road came back); what was found stays.
    void stop()
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool available() const { return m_available; }
    // The watched thread was found in a timed wait, and the hold let go.
    bool letGo() const { return m_letGo.load(); }
    // What it was found in, e.g. "a futex wait with a time-out".
    QByteArray found() const
    {
        std::lock_guard<std::mutex> locker(m_lock);
        return m_found;
    }

private:
    // The kernel's line for the watched thread: "running", or the number
    // of the call it is blocked in and its arguments.
    QByteArray readCall() const
    {
        const int fd = ::open(m_path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return QByteArray();
        char line[256];
        const ssize_t got = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        return got > 0 ? QByteArray(line, int(got)).trimmed() : QByteArray();
    }

    // What a timed wait in `call` is, or empty when it is none.
    static QByteArray timedWait(const QByteArray &call)
    {
        long number = -1;
        unsigned long args[4] = {0, 0, 0, 0};
        if (std::sscanf(call.constData(), "%ld %lx %lx %lx %lx", &number, &args[0], &args[1], &args[2], &args[3]) < 1)
            return QByteArray();
#ifdef SYS_nanosleep
        if (number == SYS_nanosleep)
            return "a sleep";
#endif
        if (number == SYS_clock_nanosleep)
            return "a sleep";
        if (number == SYS_futex) {
            const unsigned long op = args[1] & FUTEX_CMD_MASK;
            if ((op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI) && args[3] != 0)
                return "a futex wait with a time-out";
        }
        return QByteArray();
    }

    void watch()
    {
        std::unique_lock<std::mutex> locker(m_lock);
        while (!m_stopped) {
            locker.unlock();
            const QByteArray found = timedWait(readCall());
            locker.lock();
            if (!found.isEmpty()) {
                m_found = found;
                locker.unlock();
                // Told before the drawing goes: the road may come back
                // the moment its worker ends.
                m_letGo = true;
                m_hold.release();
                if (m_onLetGo)
                    m_onLetGo(found);
                return;
            }
            // Looked at again soon: a wait of a few seconds is found in
            // its first milliseconds, whatever the machine's load.
            m_wake.wait_for(locker, std::chrono::milliseconds(1));
        }
    }

    HeldDrawing &m_hold;
    const std::function<void(const QByteArray &)> m_onLetGo;
    char m_path[64];
    bool m_available = false;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::atomic<bool> m_letGo{false};
    QByteArray m_found;
    std::thread m_thread;
};

// What a road does with the event loop of the thread that runs it.
enum class RoadLoop {
    // Never turns it: the road comes back from its own calls.  An event
    // posted to the loop before the road lets the drawing go if the road
    // turns the loop before it comes back.
    None,
    // Turns it by design (a question it asks, the progress of the work it
    // stops): only a timed wait is looked for.
    Runs,
};

// One road run while a drawing is held (a close, a view's end, 停止), from
// its start to its return, watched meanwhile for a timed wait on the
// thread that runs it, and, for a road that must not turn the thread's
// event loop, for that loop being turned.  Sound, it comes back with the
// drawing still held and never let go.  Its time is printed, and is a bar
// for a hang only, at the hold's ceiling: the aim is half a second, which
// a loaded machine under the sanitizers stretches many times over.
class HeldRoad
{
public:
    HeldRoad(HeldDrawing &hold, const char *name, qint64 hangMs = 20000, RoadLoop loop = RoadLoop::Runs)
        : m_hold(hold), m_name(name), m_hangMs(hangMs), m_watch(hold)
    {
        if (!m_watch.available())
            qInfo("%s: the kernel does not show the thread's calls: a timed wait is not looked for", name);
        if (loop == RoadLoop::None) {
            // Delivered only by the loop (or a send of every posted
            // event): the road's own DeferredDelete sends pass it by.
            m_loopProbe = std::make_unique<QObject>();
            QMetaObject::invokeMethod(
                m_loopProbe.get(),
                [this]() {
                    m_loopTurned = true;
                    m_hold.release();
                },
                Qt::QueuedConnection);
        }
        m_clock.start();
    }
    // The road has come back: what it came back to.
    void cameBack()
    {
        m_ms = m_clock.elapsed();
        m_stillHeld = m_hold.holding();
        // Its event goes with it, unsent when the road never turned the loop.
        m_loopProbe.reset();
        m_watch.stop();
        qInfo("%s: came back in %lld ms, the drawing %s", m_name, m_ms,
              m_watch.letGo() || m_loopTurned ? "let go during it" : m_stillHeld ? "held" : "no longer held");
    }
    // Why the road failed, or nothing.
    QByteArray failure() const
    {
        if (m_loopTurned)
            return QByteArray(m_name) + " turned the event loop while its drawing was held (a loop of its own "
                + "waiting for its worker): the held drawing was let go from there, and it came back only after";
        if (m_watch.letGo())
            return QByteArray(m_name) + " waited for its worker: the GUI thread was found in " + m_watch.found()
                + " while it ran, the held drawing was let go then, and it came back only after";
        if (!m_stillHeld)
            return QByteArray(m_name) + " came back with the drawing no longer held: it waited for it";
        if (m_ms >= m_hangMs)
            return QByteArray(m_name) + " took " + QByteArray::number(m_ms) + " ms: it waited for the held drawing";
        return QByteArray();
    }

private:
    HeldDrawing &m_hold;
    const char *const m_name;
    const qint64 m_hangMs;
    TimedWaitWatch m_watch;
    QElapsedTimer m_clock;
    qint64 m_ms = -1;
    bool m_stillHeld = false;
    std::unique_ptr<QObject> m_loopProbe;
    bool m_loopTurned = false;
};

} // namespace MirvexTest

// The road has come back, with its drawing held and never let go.
#define MX_VERIFY_CAME_BACK_HELD(road) \
    do { \
        (road).cameBack(); \
        const QByteArray mxWhy_ = (road).failure(); \
        QVERIFY2(mxWhy_.isEmpty(), mxWhy_.constData()); \
    } while (false)

// Runs the statements as one road under the hold, named, and verifies
// that it came back with the drawing held and never let go, without
// turning the event loop.
#define MX_VERIFY_RUN_HELD(hold, name, ...) \
    do { \
        MirvexTest::HeldRoad mxRoad_((hold), (name), 20000, MirvexTest::RoadLoop::None); \
        __VA_ARGS__; \
        MX_VERIFY_CAME_BACK_HELD(mxRoad_); \
    } while (false)

// The same for a road that turns the event loop by design (a question it
// asks and the test answers).
#define MX_VERIFY_RUN_HELD_ASKING(hold, name, ...) \
    do { \
        MirvexTest::HeldRoad mxRoad_((hold), (name), 20000, MirvexTest::RoadLoop::Runs); \
        __VA_ARGS__; \
        MX_VERIFY_CAME_BACK_HELD(mxRoad_); \
    } while (false)

#endif // TIMEDWAITWATCH_H
