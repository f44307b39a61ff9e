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

QSize pageSizeOf(MXDocument *document, int page)
{
    if (page < 1 || page > document->getPageCount())
        return QSize();
    return document->getPageSize(page);
}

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

MXPrintPreviewWorker::MXPrintPreviewWorker(MXDocument *document, QObject *parent)
    : QObject(parent), m_document(document)
{
    if (!document)
        return;
    m_thread = QThread::create([this]() { run(); });
    m_thread->start();
    connect(document, &MXDocument::aboutToClose, this, &MXPrintPreviewWorker::stop, Qt::DirectConnection);
    connect(document, &QObject::destroyed, this, &MXPrintPreviewWorker::stop, Qt::DirectConnection);
}

MXPrintPreviewWorker::~MXPrintPreviewWorker()
{
    stop();
}

void MXPrintPreviewWorker::post(const MXPrintPreviewRequest &request)
{
    QMutexLocker locker(&m_lock);
    if (m_quit || !m_thread)
        return;
    m_pending.reset(new MXPrintPreviewRequest(request));
    m_wake.wakeAll();
}

void MXPrintPreviewWorker::stop()
{
    {
        QMutexLocker locker(&m_lock);
        m_quit = true;
        m_pending.reset();
        m_wake.wakeAll();
    }
    if (m_thread) {
        // The page being drawn ends too, rather than running its time out.
        if (m_thread->isRunning())
            m_drawer.abortDrawingOf(m_document);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

bool MXPrintPreviewWorker::newerWaiting()
{
    QMutexLocker locker(&m_lock);
    return m_quit || m_pending;
}

void MXPrintPreviewWorker::run()
{
    m_drawer.enter();
    for (;;) {
        std::unique_ptr<MXPrintPreviewRequest> request;
        {
            QMutexLocker locker(&m_lock);
            while (!m_quit && !m_pending)
                m_wake.wait(&m_lock);
            if (m_quit)
                return;
            request = std::move(m_pending);
        }
        const QImage picture = render(m_document, *request, [this]() { return newerWaiting(); });
        if (!picture.isNull())
            emit rendered(request->generation, request->index, picture);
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
