/*
 * Free objects sit in a vector used as a stack, lent ones in a set. Borrowing moves a pointer from
 * the vector's end to the set, creating an object only when the vector is empty; giving back
 * reverses the move. One mutex keeps both containers in step.
 */
#include "MXPoolBase.h"

#include <QDebug>

MXPoolBase::MXPoolBase(QObject *parent)
    : QObject(parent)
{
}

MXPoolBase::MXPoolBase(int count, QObject *parent)
    : QObject(parent)
    , m_initialCount(count)
{
}

MXPoolBase::~MXPoolBase()
{
    // destroyOrg of the derived pool is gone by now; disposing here would
    // call a pure virtual function.
    QMutexLocker lock(&m_mutex);
    if (!m_free.isEmpty() || !m_inUse.isEmpty())
        qWarning() << "MXPoolBase: destroyed holding" << m_free.size() << "free and"
                   << m_inUse.size() << "lent objects; the derived pool must call clearPool()";
}

void MXPoolBase::initPool(int count)
{
    QMutexLocker lock(&m_mutex);
    // Adds to what is already free; a zero or negative count creates nothing.
    for (int i = 0; i < count; ++i) {
        if (void *object = createOrg())
            m_free.append(object);
    }
}

void *MXPoolBase::popOrg()
{
    bool created = false;
    // Takes no lock here, since the overload locks the same non-recursive mutex.
    return popOrg(created);
}

void *MXPoolBase::popOrg(bool &created)
{
    QMutexLocker lock(&m_mutex);
    void *object = nullptr;
    if (!m_free.isEmpty()) {
        object = m_free.takeLast();
        created = false;
    } else {
        object = createOrg();
        created = true;
    }
    // A failed creation returns null with created true, and is not counted as lent.
    if (object)
        m_inUse.insert(object);
    return object;
}

void MXPoolBase::pushOrg(void *object)
{
    if (!object)
        return;
    QMutexLocker lock(&m_mutex);
    m_free.append(object);
    m_inUse.remove(object);
}

void MXPoolBase::clearPool()
{
    QMutexLocker lock(&m_mutex);
    while (!m_free.isEmpty())
        destroyOrg(m_free.takeLast());
    for (void *object : qAsConst(m_inUse))
        destroyOrg(object);
    m_inUse.clear();
}

int MXPoolBase::freeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_free.size();
}

int MXPoolBase::inUseCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_inUse.size();
}
