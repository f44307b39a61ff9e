#include "MXDocViewRenderQueue.h"

#include "MXDocument.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>

// State shared by the queue (GUI thread) and its worker.  The worker posts
// its results to the queue object while holding `mutex`; shutDown() clears
// `running` only after that, so the queue object outlives every post.
struct MXDocViewRenderQueue::Shared
{
    QMutex mutex;
    QWaitCondition ended;
    QVector<MXDocViewRenderJob> waiting;
    QVector<MXDocViewRenderJob> thumbnails; // taken only when `waiting` is empty
    MXDocViewRenderJob current;
    bool hasCurrent = false;
    QVector<MXDocViewRenderJob> posted; // results not yet delivered
    bool running = false;
    bool stopped = false;
    MXDocument *doc = nullptr;
    MXDocViewRenderQueue *owner = nullptr;

    // The block is being rendered, or its result is on its way; under `mutex`.
    bool inFlightLocked(const MXDocViewRenderJob &job) const
    {
        if (hasCurrent && current.sameBlock(job))
            return true;
        return std::any_of(posted.cbegin(), posted.cend(),
                           [&job](const MXDocViewRenderJob &other) { return other.sameBlock(job); });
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
    explicit Worker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) { setAutoDelete(true); }

    void run() override
    {
        Shared &s = *m_shared;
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
            QImage *picture = s.doc->renderPageArea(job.page, job.physicalRect, job.zoom, job.rotate);
            job.renderNanos = clock.nsecsElapsed();
            QImage image;
            if (picture) {
                image = std::move(*picture);
                delete picture;
            }
            QMutexLocker locker(&s.mutex);
            s.hasCurrent = false;
            if (!s.stopped) {
                MXDocViewRenderQueue *owner = s.owner;
                s.posted.append(job);
                QMetaObject::invokeMethod(
                    owner, [owner, job, image]() { owner->deliver(job, image); }, Qt::QueuedConnection);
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
    QThreadPool::globalInstance()->start(new Worker(m_shared));
}

bool MXDocViewRenderQueue::isInFlight(const MXDocViewRenderJob &job) const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->inFlightLocked(job);
}

void MXDocViewRenderQueue::deliver(const MXDocViewRenderJob &job, const QImage &image)
{
    {
        QMutexLocker locker(&m_shared->mutex);
        for (int i = 0; i < m_shared->posted.size(); ++i) {
            if (m_shared->posted.at(i).sameBlock(job)) {
                m_shared->posted.remove(i);
                break;
            }
        }
    }
    emit blockRendered(job, image);
}

bool MXDocViewRenderQueue::isIdle() const
{
    QMutexLocker locker(&m_shared->mutex);
    return !m_shared->running && m_shared->waiting.isEmpty() && m_shared->thumbnails.isEmpty()
        && m_shared->posted.isEmpty();
}

void MXDocViewRenderQueue::shutDown()
{
    QMutexLocker locker(&m_shared->mutex);
    m_shared->stopped = true;
    m_shared->waiting.clear();
    m_shared->thumbnails.clear();
    m_shared->posted.clear();
    while (m_shared->running)
        m_shared->ended.wait(&m_shared->mutex);
}

bool MXDocViewRenderQueue::isShutDown() const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->stopped;
}
