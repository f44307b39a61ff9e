#include "MXDocViewRenderQueue.h"

#include "MXDocument.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>

// State shared by the queue (GUI thread) and its worker.  The worker posts
// its results to the queue object while holding `mutex`, and only while
// `stopped` is false: shutDown() sets it and returns without waiting, so
// the queue object may go while the worker is still inside the engine.
struct MXDocViewRenderQueue::Shared
{
    QMutex mutex;
    QWaitCondition ended;
    QVector<MXDocViewRenderJob> waiting;
    QVector<MXDocViewRenderJob> thumbnails; // taken only when `waiting` is empty
    MXDocViewRenderJob current;
    bool hasCurrent = false;
    // Results not yet delivered.  One per block at most: a newer picture of
    // a block makes the older stale, and it is let go at once rather than
    // held in the event queue while the GUI thread is busy (a script that
    // changes the page a thousand times in one go).
    QVector<QPair<MXDocViewRenderJob, QImage>> results;
    bool deliveryPosted = false; // a call of deliverResults() is on its way
    bool running = false;
    bool stopped = false;
    // For stop requests only: the worker draws with its own reference.
    MXDocument *doc = nullptr;
    MXDrawingThread worker; // the pool's thread the worker runs on
    MXDocViewRenderQueue *owner = nullptr;

    // The block is being rendered, or its result is on its way; under `mutex`.
    bool inFlightLocked(const MXDocViewRenderJob &job) const
    {
        if (hasCurrent && current.sameBlock(job))
            return true;
        return std::any_of(results.cbegin(), results.cend(),
                           [&job](const QPair<MXDocViewRenderJob, QImage> &other) { return other.first.sameBlock(job); });
    }
    // The jobs less those in flight: the planner asked isInFlight() before
    // the lock was taken here, and the worker may have started one of them
    // meanwhile.
    QVector<MXDocViewRenderJob> notInFlightLocked(const QVector<MXDocViewRenderJob> &jobs) const
    {
        QVector<MXDocViewRenderJob> left;
        left.reserve(jobs.size());
        for (const MXDocViewRenderJob &job : jobs) {
            if (!inFlightLocked(job))
                left.append(job);
        }
        return left;
    }
};

class MXDocViewRenderQueue::Worker : public QRunnable
{
public:
    Worker(std::shared_ptr<Shared> shared, MXDocument *doc)
        : m_shared(std::move(shared)), m_doc(doc)
    {
        setAutoDelete(true);
    }

    void run() override
    {
        const MXDocWorkers::Busy busy;
        Shared &s = *m_shared;
        s.worker.enter();
        for (;;) {
            MXDocViewRenderJob job;
            {
                QMutexLocker locker(&s.mutex);
                if (s.stopped || (s.waiting.isEmpty() && s.thumbnails.isEmpty())) {
                    finishLocked();
                    return;
                }
                job = s.waiting.isEmpty() ? s.thumbnails.takeFirst() : s.waiting.takeFirst();
                s.current = job;
                s.hasCurrent = true;
            }
            QElapsedTimer clock;
            clock.start();
            QImage *picture = m_doc->renderPageArea(job.page, job.physicalRect, job.zoom, job.rotate,
                                                    &job.drawnInPart);
            job.renderNanos = clock.nsecsElapsed();
            job.stopped = !picture && MXDocument::wasDrawingStopped();
            QImage image;
            if (picture) {
                image = std::move(*picture);
                delete picture;
            }
            QMutexLocker locker(&s.mutex);
            s.hasCurrent = false;
            if (!s.stopped) {
                for (int i = s.results.size() - 1; i >= 0; --i) {
                    const MXDocViewRenderJob &old = s.results.at(i).first;
                    if (old.page == job.page && old.block == job.block && old.thumbnail == job.thumbnail)
                        s.results.remove(i);
                }
                s.results.append(qMakePair(job, image));
                image = QImage();
                if (!s.deliveryPosted) {
                    s.deliveryPosted = true;
                    MXDocViewRenderQueue *owner = s.owner;
                    QMetaObject::invokeMethod(owner, [owner]() { owner->deliverResults(); }, Qt::QueuedConnection);
                }
            }
        }
    }

private:
    void finishLocked()
    {
        Shared &s = *m_shared;
        if (!s.stopped) {
            MXDocViewRenderQueue *owner = s.owner;
            QMetaObject::invokeMethod(owner, [owner]() { emit owner->drained(); }, Qt::QueuedConnection);
        }
        s.running = false;
        s.hasCurrent = false;
        s.ended.wakeAll();
    }

    std::shared_ptr<Shared> m_shared;
    const MXDocumentRef m_doc;
};

MXDocViewRenderQueue::MXDocViewRenderQueue(MXDocument *doc, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<MXDocViewRenderJob>();
    m_shared->doc = doc;
    m_shared->owner = this;
    if (!doc)
        m_shared->stopped = true;
}

MXDocViewRenderQueue::~MXDocViewRenderQueue()
{
    shutDown();
}

namespace {

int droppedBy(const QVector<MXDocViewRenderJob> &waiting, const QVector<MXDocViewRenderJob> &jobs)
{
    int dropped = 0;
    for (const MXDocViewRenderJob &old : waiting) {
        const bool kept = std::any_of(jobs.begin(), jobs.end(),
                                      [&old](const MXDocViewRenderJob &job) { return job.sameBlock(old); });
        if (!kept)
            ++dropped;
    }
    return dropped;
}

} // namespace

int MXDocViewRenderQueue::replaceJobs(const QVector<MXDocViewRenderJob> &jobs)
{
    QMutexLocker locker(&m_shared->mutex);
    if (m_shared->stopped)
        return 0;
    // A vector of its own (the caller's must not share its block with the
    // worker), without the blocks in flight.
    const QVector<MXDocViewRenderJob> left = m_shared->notInFlightLocked(jobs);
    const int dropped = droppedBy(m_shared->waiting, left);
    m_shared->waiting = left;
    startLocked();
    return dropped;
}

int MXDocViewRenderQueue::replaceThumbnailJobs(const QVector<MXDocViewRenderJob> &jobs)
{
    QVector<MXDocViewRenderJob> marked = jobs;
    marked.detach();
    for (MXDocViewRenderJob &job : marked)
        job.thumbnail = true;
    QMutexLocker locker(&m_shared->mutex);
    if (m_shared->stopped)
        return 0;
    marked = m_shared->notInFlightLocked(marked);
    const int dropped = droppedBy(m_shared->thumbnails, marked);
    m_shared->thumbnails = marked;
    startLocked();
    return dropped;
}

int MXDocViewRenderQueue::waitingThumbnails() const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->thumbnails.size();
}

void MXDocViewRenderQueue::startLocked()
{
    if ((m_shared->waiting.isEmpty() && m_shared->thumbnails.isEmpty()) || m_shared->running)
        return;
    m_shared->running = true;
    QThreadPool::globalInstance()->start(new Worker(m_shared, m_shared->doc));
}

bool MXDocViewRenderQueue::isInFlight(const MXDocViewRenderJob &job) const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->inFlightLocked(job);
}

void MXDocViewRenderQueue::deliverResults()
{
    QVector<QPair<MXDocViewRenderJob, QImage>> results;
    {
        QMutexLocker locker(&m_shared->mutex);
        results.swap(m_shared->results);
        m_shared->deliveryPosted = false;
    }
    for (const auto &result : qAsConst(results))
        emit blockRendered(result.first, result.second);
}

bool MXDocViewRenderQueue::isIdle() const
{
    QMutexLocker locker(&m_shared->mutex);
    return !m_shared->running && m_shared->waiting.isEmpty() && m_shared->thumbnails.isEmpty()
        && m_shared->results.isEmpty();
}

void MXDocViewRenderQueue::shutDown()
{
    QMutexLocker locker(&m_shared->mutex);
    if (m_shared->stopped)
        return;
    m_shared->stopped = true;
    m_shared->waiting.clear();
    m_shared->thumbnails.clear();
    m_shared->results.clear();
    // The job under way is asked to stop, and not waited for: its call may
    // outlast any stop request.  The worker holds the document and ends on
    // its own once the call returns, posting nothing more.
    if (m_shared->running)
        m_shared->worker.abortDrawingOf(m_shared->doc);
}

bool MXDocViewRenderQueue::isShutDown() const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->stopped;
}
