// Holds the drawing of a page that a worker converts, through the engine's
// test hook: it stands for a device call that outlasts every stop request
// (a hostile page held the converter for a minute).  Drawings on the GUI
// thread are counted and let through: the GUI thread must never be the one
// held.  The hold ends when the test releases it, when the object goes (a
// row that fails), or at its ceiling, which tells that something waited
// for it.
#ifndef HELDCONVERSION_H
#define HELDCONVERSION_H

#include "zel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class HeldConversion
{
public:
    explicit HeldConversion(int ceilingMs) : m_ceilingMs(ceilingMs)
    {
        zel_set_drawing_hook_for_test(&HeldConversion::enter, this);
    }
    ~HeldConversion()
    {
        release();
        zel_set_drawing_hook_for_test(nullptr, nullptr);
        QMutexLocker locker(&m_lock);
        while (m_inside > 0)
            m_left.wait(&m_lock);
    }
    HeldConversion(const HeldConversion &) = delete;
    HeldConversion &operator=(const HeldConversion &) = delete;

    bool holding() const { return heldCount() > 0; }
    // How many drawings are held now.
    int heldCount() const
    {
        QMutexLocker locker(&m_lock);
        return m_inside;
    }
    int onGuiThread() const
    {
        QMutexLocker locker(&m_lock);
        return m_onGui;
    }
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
    static void enter(void *self) { static_cast<HeldConversion *>(self)->hold(); }
    void hold()
    {
        QMutexLocker locker(&m_lock);
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++m_onGui;
            return;
        }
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
    int m_inside = 0;
    int m_onGui = 0;
    bool m_released = false;
    bool m_gaveUp = false;
};

#endif // HELDCONVERSION_H
