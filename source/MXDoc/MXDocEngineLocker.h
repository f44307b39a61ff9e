#ifndef MXDOCENGINELOCKER_H
#define MXDOCENGINELOCKER_H

#include "MXDocument.h"

#include <QMutexLocker>

// Holds a document's engine lock (MXDocument::engineMutex) for its own
// lifetime.  Every engine call on a document - rendering on a worker,
// loading, saving, closing, page edits, the feature managers' calls - is
// made inside one:
//
//     MXDocEngineLocker locker(document);
//     zel_...(...);
//
// A null document locks nothing.  The lock is recursive, so code holding it
// may call the document's operations, which take it again.
class MXDocEngineLocker
{
public:
    explicit MXDocEngineLocker(const MXDocument *doc)
        : m_locker(doc ? doc->engineMutex() : nullptr)
    {
    }
    void unlock() { m_locker.unlock(); }
    void relock() { m_locker.relock(); }

private:
    QMutexLocker m_locker;
    Q_DISABLE_COPY(MXDocEngineLocker)
};

#endif // MXDOCENGINELOCKER_H
