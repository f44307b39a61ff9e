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

#include <memory>

namespace MirvexTest {

// What a road may take to come back while a drawing is held: a bar for a
// hang, not for speed.  A road that waits for the drawing is told by the
// hold (still holding, never given up); the aim is half a second, which a
// machine running two suites under the sanitizers stretched past two
// seconds (2,085 ms for a page opened after its seal's period).  The bar
// is twenty times the aim, and still half the hold's usual ceiling: a
// timed wait of ten seconds and more fails before the hold gives up.
const qint64 kHeldAnswerMs = 10000;

// Holds every drawing that begins on a thread other than the GUI thread,
// inside its engine call, until released: by default where it begins
// (under the document's lock); with zel_set_rasterizing_hook_for_test as
// it rasterises what it recorded, without the lock.  A drawing on the GUI
// thread is counted and let through: the GUI thread must never be the one
// held.
//
// The engine reads its hook and the hook's argument apart, and a worker
// may be between reading them and calling the hook as the hold ends: the
// argument is a slot that lives as long as the process, and the hold's
// state is shared with every worker inside it, so that a worker coming in
// late finds no hold, or one already released, and goes on.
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
        : m_state(std::make_shared<State>(ceilingMs)), m_setHook(setHook), m_slot(Slot::of(setHook))
    {
        m_slot->put(m_state);
        m_setHook(&HeldDrawing::enter, m_slot);
    }
    ~HeldDrawing()
    {
        release();
        m_slot->put(nullptr);
        m_setHook(nullptr, nullptr);
        QMutexLocker locker(&m_state->lock);
        while (m_state->inside > 0)
            m_state->left.wait(&m_state->lock);
    }
    HeldDrawing(const HeldDrawing &) = delete;
    HeldDrawing &operator=(const HeldDrawing &) = delete;

    // A worker's call is held now; how many are.
    bool holding() const { return heldCount() > 0; }
    int heldCount() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->inside;
    }
    // Drawings begun on other threads than the GUI thread, held or not.
    int begun() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->begun;
    }
    int onGuiThread() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->onGui;
    }
    // A hold ended by its ceiling, not by release(): whatever waited for
    // it (the GUI thread, for one) came back only then.
    bool gaveUp() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->gaveUp;
    }
    void release()
    {
        QMutexLocker locker(&m_state->lock);
        m_state->released = true;
        m_state->wake.wakeAll();
    }

private:
    struct State {
        explicit State(int ceiling) : ceilingMs(ceiling) {}
        QMutex lock;
        QWaitCondition wake;
        QWaitCondition left;
        const int ceilingMs;
        int inside = 0;
        int begun = 0;
        int onGui = 0;
        bool released = false;
        bool gaveUp = false;

        void hold()
        {
            QMutexLocker locker(&lock);
            if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++onGui;
                return;
            }
            ++begun;
            if (gaveUp)
                return;
            ++inside;
            const QDeadlineTimer ceiling(ceilingMs);
            while (!released && !ceiling.hasExpired())
                wake.wait(&lock, ceiling);
            if (!released)
                gaveUp = true;
            --inside;
            left.wakeAll();
        }
    };

    // What the engine is given as the hook's argument: one for each hook,
    // never freed, naming the hold in force (none between holds).
    class Slot
    {
    public:
        static Slot *of(HookSetter setHook)
        {
            static QMutex slotsLock;
            // Never freed: a worker may still come in as the process ends.
            static Slot *const kept = new Slot[4];
            QMutexLocker locker(&slotsLock);
            for (Slot *slot = kept; slot != kept + 4; ++slot) {
                if (slot->m_setter == setHook || !slot->m_setter) {
                    slot->m_setter = setHook;
                    return slot;
                }
            }
            qFatal("HeldDrawing: more hooks than slots");
            return nullptr;
        }
        void put(const std::shared_ptr<State> &state)
        {
            QMutexLocker locker(&m_lock);
            m_state = state;
        }
        std::shared_ptr<State> current()
        {
            QMutexLocker locker(&m_lock);
            return m_state;
        }

    private:
        QMutex m_lock;
        HookSetter m_setter = nullptr;
        std::shared_ptr<State> m_state;
    };

    static void enter(void *slot)
    {
        if (!slot)
            return;
        if (const std::shared_ptr<State> state = static_cast<Slot *>(slot)->current())
            state->hold();
    }

    const std::shared_ptr<State> m_state;
    const HookSetter m_setHook;
    Slot *const m_slot;
};

} // namespace MirvexTest

#endif // HELDDRAWING_H
