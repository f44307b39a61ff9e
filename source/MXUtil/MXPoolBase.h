#ifndef MXPOOLBASE_H
#define MXPOOLBASE_H

#include "MXUtil_global.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QVector>

// Base of pools of reusable objects of one kind, handled as untyped pointers.
// A derived pool supplies createOrg and destroyOrg; the base lends free
// objects (the last one given back first) before it makes new ones.
//
// The base cannot reach the derived factory while it is being built, nor the
// disposer while it is being destroyed.  A derived pool therefore fills itself
// by calling initPool from its own constructor and empties itself by calling
// clearPool from its own destructor.  The counting constructor only remembers
// the count (initialCount()); objects still held when the base is destroyed
// are left to their owner and reported as a warning.
//
// Every operation holds one non-recursive mutex for its whole run, including
// the calls of createOrg and destroyOrg, which must not call back into the pool.
class MXUTIL_EXPORT MXPoolBase : public QObject
{
    Q_OBJECT
public:
    explicit MXPoolBase(QObject *parent = nullptr);
    MXPoolBase(int count, QObject *parent);
    ~MXPoolBase() override;

    // Makes `count` objects ready for reuse (failed ones are skipped).
    virtual void initPool(int count);
    virtual void *createOrg() = 0;
    virtual void destroyOrg(void *object) = 0;
    // A free object, or a new one when none is free; null when the factory
    // fails.  `created` tells which.
    virtual void *popOrg();
    virtual void *popOrg(bool &created);
    // Gives an object back for reuse; null is ignored.
    virtual void pushOrg(void *object);

    // Disposes of every free and every lent object.  Lent objects go too, so
    // call it only when no borrower still uses one.
    void clearPool();

    int initialCount() const { return m_initialCount; }
    int freeCount() const;
    int inUseCount() const;

private:
    mutable QMutex m_mutex;
    QSet<void *> m_inUse;
    QVector<void *> m_free;
    int m_initialCount = 0;
};

#endif // MXPOOLBASE_H
