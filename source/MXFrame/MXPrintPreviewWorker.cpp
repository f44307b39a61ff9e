/*
 * Renders print preview pictures on a separate thread and sends them back to the object's own
 * thread. post() leaves one request in the shared State; run() takes it out, has render() draw it
 * by print mode, and posts the result to the owner as a queued call. State's mutex guards the
 * waiting request, the quit flag and the owner pointer, and is not held while a page is drawn.
 * stop() clears the owner, after which the thread may still finish a drawing but delivers nothing.
 */
#include "MXPrintPreviewWorker.h"

#include "MXDocDefine.h"
#include "MXDocument.h"
#include "MXFrameLog_p.h"

#include <QMutexLocker>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QThread>

#include <algorithm>

namespace {

// A whole page at `zoom`, as printing requests it; null when the engine
// gives nothing.
std::unique_ptr<QImage> wholePage(MXDocument *document, int page, QSize pageSize, double zoom,
                                  const MXPrintPreviewRequest &request)
{
    // Written this way round, the test also turns away a NaN zoom, which zoom <= 0 would let
    // through.
    if (!(zoom > 0))
        return nullptr;
    stPrintParam param;
    param.options = request.job.options;
    param.zoom = float(zoom);
    param.dpiX = request.dpi;
    param.dpiY = request.dpi;
    param.area = QRectF(QPointF(0, 0), QSizeF(pageSize));
    std::unique_ptr<QImage> image(document->printPage(page, param));
    if (!image || image->isNull())
        return nullptr;
    return image;
}

// Pages count from 1. A number outside the document gives an invalid size, which isEmpty() reports
// as empty, so callers need only one test.
QSize pageSizeOf(MXDocument *document, int page)
{
    if (page < 1 || page > document->getPageCount())
        return QSize();
    return document->getPageSize(page);
}

// An inner size larger than the outer gives negative offsets, so the overflow is cut equally on
// both sides: 140 centred in 100 starts at -20.
QPoint centred(QSize outer, QSize inner)
{
    return QPoint((outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2);
}

// The sheet in 96-per-inch pixels: the paper alone decides it, so no
// printer is asked at every change.  Printers size their sheets in whole
// points, and so does this.
QSizeF paperPixels(int paperType, int direction)
{
    const QPageLayout layout(QPageSize(QPageSize::PageSizeId(paperType)),
                             direction == 1 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    // A4 is 595 x 842 points, so portrait gives about 793.3 x 1122.7 pixels; landscape swaps the
    // two.
    return QSizeF(layout.fullRectPoints().size()) * (96.0 / 72.0);
}

double fitZoom(QSizeF outer, QSize page)
{
    return std::min(outer.width() / page.width(), outer.height() / page.height());
}

void drawOnePage(QPainter &painter, MXDocument *document, const MXPrintPreviewRequest &request)
{
    const int page = request.job.pages.at(request.index);
    const QSize pageSize = pageSizeOf(document, page);
    if (pageSize.isEmpty())
        return;
    const QSize size = request.size;
    double zoom = fitZoom(size, pageSize);
    if (request.job.pageSizeType == 1) {
        const QSizeF paper = paperPixels(request.paperType, request.direction);
        if (paper.isEmpty())
            return;
        // The paper is fitted, not the page: portrait A4 in 397 x 561 gives about 0.5, and a
        // zoomPercent of 80 makes that 0.4. A page larger than the paper can therefore overrun the
        // picture and be clipped.
        zoom = std::min(size.width() / paper.width(), size.height() / paper.height())
            * request.job.zoomPercent * 0.01;
    }
    const std::unique_ptr<QImage> image = wholePage(document, page, pageSize, zoom, request);
    if (image)
        painter.drawImage(centred(size, image->size()), *image);
}

void drawPieces(QPainter &painter, MXDocument *document, const MXPrintPreviewRequest &request)
{
    const int page = request.job.pages.at(request.index);
    const QSize pageSize = pageSizeOf(document, page);
    const QSize size = request.size;
    const std::unique_ptr<QImage> image =
        pageSize.isEmpty() ? nullptr : wholePage(document, page, pageSize, fitZoom(size, pageSize), request);
    // Leaving before the grey fill keeps the picture white when the page cannot be drawn.
    if (!image)
        return;
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(200, 200, 200));
    painter.drawImage(centred(size, image->size()), *image);
    // The cut lines divide the picture, as the sheets divide the page: one
    // crisp pixel each, not smeared over two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    const int rows = std::max(1, request.job.oneToNRows);
    const int columns = std::max(1, request.job.oneToNColumns);
    // Whole-pixel division leaves the remainder to the last strip: 100 pixels in 3 rows puts lines
    // at 33 and 66. A single row draws none.
    for (int k = 1; k < rows; ++k)
        painter.drawLine(0, k * (size.height() / rows), size.width(), k * (size.height() / rows));
    for (int k = 1; k < columns; ++k)
        painter.drawLine(k * (size.width() / columns), 0, k * (size.width() / columns), size.height());
}

bool drawSheet(QPainter &painter, MXDocument *document, const MXPrintPreviewRequest &request,
               const std::function<bool()> &abandon)
{
    const MXPrintLayout layout(request.job, request.size, request.dpi);
    const int perSheet = std::max(1, request.job.nToOneRows) * std::max(1, request.job.nToOneColumns);
    // Integer division rounds down to the sheet's first entry: with 4 to a sheet, entry 6 starts
    // at 4. Entries of one sheet thus show the same picture, and a short last sheet ends with the
    // list.
    const int first = request.index / perSheet * perSheet;
    const int end = std::min<int>(first + perSheet, request.job.pages.size());
    for (int i = first; i < end; ++i) {
        if (abandon && abandon())
            return false;
        const int page = request.job.pages.at(i);
        const QSize pageSize = pageSizeOf(document, page);
        const QVector<MXPrintPlacement> placements = layout.place(i, pageSize);
        if (placements.isEmpty())
            break;
        const MXPrintPlacement &cell = placements.first();
        const std::unique_ptr<QImage> image = wholePage(document, page, pageSize, cell.zoom, request);
        // The first page that cannot be drawn ends the sheet.
        if (!image)
            break;
        painter.drawImage(cell.origin, *image);
    }
    return true;
}

} // namespace

// What the worker's thread and the worker object share; the thread keeps
// it after the object has gone.
struct MXPrintPreviewWorker::State
{
    QMutex lock;
    QWaitCondition wake;
    std::unique_ptr<MXPrintPreviewRequest> pending;
    bool quit = false;
    // Where pictures go, cleared by stop() under `lock`: the thread posts
    // nothing after it.
    MXPrintPreviewWorker *owner = nullptr;
    MXDocument *document = nullptr; // for stop requests only
    MXDrawingThread drawer;

    // Also true once quitting, so that stop() ends a sheet between pages. It takes the lock
    // itself; a caller already holding it would deadlock.
    bool newerWaiting()
    {
        QMutexLocker locker(&lock);
        return quit || pending;
    }
};

MXPrintPreviewWorker::MXPrintPreviewWorker(MXDocument *document, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
    m_state->document = document;
    // Without a document no thread is started, and quit makes post() ignore requests.
    if (!document) {
        m_state->quit = true;
        return;
    }
    // The thread captures the shared state and a document reference, not this object, which may be
    // destroyed first.
    const std::shared_ptr<State> state = m_state;
    MXDocumentRef held(document);
    QThread *thread = QThread::create([state, held]() mutable {
        // Let go on this thread as the work ends, not with the thread object.
        const MXDocumentRef own = std::move(held);
        run(state, own);
    });
    thread->setObjectName(QStringLiteral("mirvex print preview"));
    thread->start();
    MXDocWorkers::letGo(thread);
    // Direct, so that stop() has run before the signal's emission returns to the closing code.
    connect(document, &MXDocument::aboutToClose, this, &MXPrintPreviewWorker::stop, Qt::DirectConnection);
}

MXPrintPreviewWorker::~MXPrintPreviewWorker()
{
    stop();
}

void MXPrintPreviewWorker::post(const MXPrintPreviewRequest &request)
{
    QMutexLocker locker(&m_state->lock);
    if (m_state->quit)
        return;
    m_state->pending.reset(new MXPrintPreviewRequest(request));
    m_state->wake.wakeAll();
}

void MXPrintPreviewWorker::stop()
{
    QMutexLocker locker(&m_state->lock);
    // A cleared owner marks a stop already done: the destructor, coming after a close, must not
    // use the raw document pointer again.
    if (!m_state->owner)
        return;
    m_state->quit = true;
    m_state->owner = nullptr;
    m_state->pending.reset();
    m_state->wake.wakeAll();
    // The page being drawn ends too, rather than running its time out.
    m_state->drawer.abortDrawingOf(m_state->document);
}

void MXPrintPreviewWorker::run(const std::shared_ptr<State> &state, const MXDocumentRef &document)
{
    const MXDocWorkers::Busy busy;
    state->drawer.enter();
    for (;;) {
        std::unique_ptr<MXPrintPreviewRequest> request;
        {
            QMutexLocker locker(&state->lock);
            // A wait can end without a request, so both conditions are tested again under the
            // lock.
            while (!state->quit && !state->pending)
                state->wake.wait(&state->lock);
            if (state->quit)
                return;
            // Taking the request out empties the slot, so newerWaiting() then sees only requests
            // posted later.
            request = std::move(state->pending);
        }
        const QImage picture = render(document.get(), *request, [&state]() { return state->newerWaiting(); });
        if (picture.isNull())
            continue;
        // The lock spans the owner test and the posting. The destructor calls stop(), which needs
        // the same lock, so the owner cannot vanish between the two.
        QMutexLocker locker(&state->lock);
        if (MXPrintPreviewWorker *owner = state->owner) {
            const quint64 generation = request->generation;
            const int index = request->index;
            QMetaObject::invokeMethod(
                owner, [owner, generation, index, picture]() { emit owner->rendered(generation, index, picture); },
                Qt::QueuedConnection);
        }
    }
}

QImage MXPrintPreviewWorker::render(MXDocument *document, const MXPrintPreviewRequest &request,
                                    const std::function<bool()> &abandon)
{
    if (request.size.isEmpty())
        return QImage();
    QImage picture(request.size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (!document || request.index < 0 || request.index >= request.job.pages.size())
        return picture;
    bool whole = true;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        switch (request.job.printMode) {
        case 0: drawOnePage(painter, document, request); break;
        case 1: drawPieces(painter, document, request); break;
        // Only a sheet of several pages has a point to give up at; the other modes draw a single
        // page.
        case 2: whole = drawSheet(painter, document, request, abandon); break;
        default: break;
        }
    }
    if (!whole) {
        MXFRAME_INFO("MXPrintPreviewWorker::render",
                     QStringLiteral("preview of entry %1 given up for a newer one").arg(request.index));
        return QImage();
    }
    return picture;
}
