// A test's hold on the engine's drawings (its test hooks), for showing
// that nothing waits for a drawing.
#ifndef HELDDRAWING_H
#define HELDDRAWING_H

#include "zel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace MirvexTest {

// What a road may take to come back while a drawing is held.  The aim is
// half a second; the verdict allows four times that, for a busy machine
// under the sanitizers, and still fails a road that waits (a timed wait
// of seconds included) well before the hold gives up.
const qint64 kHeldAnswerMs = 2000;

// Holds every drawing that begins on a thread other than the GUI thread,
// inside its engine call, until released: by default where it begins
// (under the document's lock); with zel_set_rasterizing_hook_for_test as
// it rasterises what it recorded, without the lock.  A drawing on the GUI
// thread is counted and let through: the GUI thread must never be the one
// held.
class HeldDrawing
{
public:
    // A drawing's hold gives up after ceilingMs even when never released,
    // and once one has given up no later drawing is held: a road that
    // waits for the drawing comes back after one ceiling, and fails then.
    // The default is far above what a test's own steps take between the
    // hold and its release (seconds under the sanitizers on a busy
    // machine), and far below minutes.
    using HookSetter = void (*)(void (*)(void *), void *);
    explicit HeldDrawing(int ceilingMs = 20000, HookSetter setHook = zel_set_drawing_hook_for_test)
        : m_ceilingMs(ceilingMs), m_setHook(setHook)
    {
        m_setHook(&HeldDrawing::enter, this);
    }
    ~HeldDrawing()
    {
        release();
        m_setHook(nullptr, nullptr);
        QMutexLocker locker(&m_lock);
        while (m_inside > 0)
            m_left.wait(&m_lock);
    }

    // A worker's call is held now; how many are.
    bool holding() const { return heldCount() > 0; }
    int heldCount() const
    {
        QMutexLocker locker(&m_lock);
        return m_inside;
    }
    // Drawings begun on other threads than the GUI thread, held or not.
    int begun() const
    {
        QMutexLocker locker(&m_lock);
        return m_begun;
    }
    int onGuiThread() const
    {
        QMutexLocker locker(&m_lock);
        return m_onGui;
    }
    // A hold ended by its ceiling, not by release(): whatever waited for
    // it (the GUI thread, for one) came back only then.
    bool gaveUp() const
    {
        QMutexLocker locker(&m_lock);
        return m_gaveUp;
    }
    void release()
    {
        QMutexLocker locker(&m_lock);
        m_released = true;
        m_wake.wakeAll();
    }

private:
    static void enter(void *self) { static_cast<HeldDrawing *>(self)->hold(); }
    void hold()
    {
        QMutexLocker locker(&m_lock);
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++m_onGui;
            return;
        }
        ++m_begun;
        if (m_gaveUp)
            return;
        ++m_inside;
        const QDeadlineTimer ceiling(m_ceilingMs);
        while (!m_released && !ceiling.hasExpired())
            m_wake.wait(&m_lock, ceiling);
        if (!m_released)
            m_gaveUp = true;
        --m_inside;
        m_left.wakeAll();
    }

    mutable QMutex m_lock;
    QWaitCondition m_wake;
    QWaitCondition m_left;
    const int m_ceilingMs;
    const HookSetter m_setHook;
    int m_inside = 0;
    int m_begun = 0;
    int m_onGui = 0;
    bool m_released = false;
    bool m_gaveUp = false;
};

} // namespace MirvexTest

#endif // HELDDRAWING_H
