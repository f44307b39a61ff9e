#ifndef MXDOCVIEWRENDERQUEUE_H
#define MXDOCVIEWRENDERQUEUE_H

#include "MXModuleManager_global.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

class MXDocument;

// One block to render: where it lies and the state of the view it was
// planned for.  Generations tell a late result from a current one.
struct MXDocViewRenderJob
{
    int page = 0;
    int block = 0;
    QRect viewRect;      // the block in page view coordinates
    QRectF physicalRect; // the same area in physical page coordinates
    float zoom = 1.0f;
    int rotate = 0;
    quint64 generation = 0;     // zoom, rotation and layout of the view
    quint64 pageGeneration = 0; // content of the page (updateView)
    qint64 renderNanos = 0;     // time the document took, once rendered
    // Once rendered: what the engine left out of the picture (its reason),
    // empty when it drew the area whole; and whether the document's
    // drawing was stopped (MXDocument::abortDrawing) before it was done,
    // which gives no picture, only a block to ask for again.
    QString drawnInPart;
    bool stopped = false;
    // A whole-page picture for a thumbnail list, not a block of the view:
    // the view leaves its results alone.
    bool thumbnail = false;

    bool sameBlock(const MXDocViewRenderJob &other) const
    {
        return page == other.page && block == other.block && generation == other.generation
            && pageGeneration == other.pageGeneration && thumbnail == other.thumbnail;
    }
};

// The page view's road to the engine: a queue of blocks that one worker of
// the global thread pool renders in order, one at a time, since one engine
// document serves one thread at a time.  The view replaces the queue on
// every render pass; a job already running finishes and its result still
// arrives (blockRendered, on the queue's thread), and the view drops it
// when it has gone stale.  A block rendered again before its earlier
// result was delivered delivers only the newer one.  The worker holds its own
// reference to the document (MXDocumentRef) while it runs: shutDown() asks
// it to stop and returns at once, and after it the queue touches the
// document no more.
//
// Thumbnails wait in a second list of their own, of low priority: the
// view's passes never touch it, and the worker takes a thumbnail only when
// no block waits, so the page the reader looks at always comes first.
class MXMODULEMANAGER_EXPORT MXDocViewRenderQueue : public QObject
{
    Q_OBJECT
public:
    MXDocViewRenderQueue(MXDocument *doc, QObject *parent = nullptr);
    // Shuts down; the running job ends on its own.
    ~MXDocViewRenderQueue() override;

    // Jobs waiting to run become `jobs`, in that order, less the blocks in
    // flight (rendering, or rendered and not yet delivered): a planner that
    // asked isInFlight() may have lost the race with the worker.  The
    // worker starts when it is not running.  Returns how many waiting jobs
    // were dropped.
    int replaceJobs(const QVector<MXDocViewRenderJob> &jobs);
    // Waiting thumbnail jobs become `jobs` (each marked as a thumbnail, the
    // ones in flight left out); the waiting blocks stay.  Returns how many waiting thumbnails were
    // dropped.
    int replaceThumbnailJobs(const QVector<MXDocViewRenderJob> &jobs);
    // Thumbnail jobs waiting to run.
    int waitingThumbnails() const;
    // Whether the worker is rendering that block for the same generations,
    // or has rendered it and its result is on its way.
    bool isInFlight(const MXDocViewRenderJob &job) const;
    // Nothing waiting, running or on its way back.
    bool isIdle() const;
    // Drops every waiting job and asks the running one to stop (its
    // drawing is aborted), without waiting for it: a closing window never
    // waits for a drawing.  No job starts and no result arrives afterwards.
    // Safe to call more than once.
    void shutDown();
    bool isShutDown() const;

signals:
    // A job ended: its picture, null when the document gave none.  A
    // thumbnail job carries `thumbnail` set.
    void blockRendered(const MXDocViewRenderJob &job, const QImage &image);
    // The worker found the queue empty and stopped.
    void drained();

private:
    // Starts the worker when something waits and it is not running; under
    // the shared mutex.
    void startLocked();
    // Emits blockRendered for the results waiting, in the order rendered.
    void deliverResults();

    struct Shared;
    class Worker;
    std::shared_ptr<Shared> m_shared;
};

Q_DECLARE_METATYPE(MXDocViewRenderJob)

#endif // MXDOCVIEWRENDERQUEUE_H
