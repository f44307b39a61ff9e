#include "MXPrintWorker.h"

#include "MXDocDefine.h"
#include "MXDocument.h"
#include "MXFrameLog_p.h"
#include "MXPrintTarget.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {
// Lets the engine go of a page's tiles as it leaves the scope.
class PrintEnd
{
public:
    explicit PrintEnd(MXDocument *document) : m_document(document) {}
    ~PrintEnd()
    {
        if (m_document)
            m_document->endPrint();
    }
    PrintEnd(const PrintEnd &) = delete;
    PrintEnd &operator=(const PrintEnd &) = delete;

private:
    MXDocument *m_document;
};
} // namespace

MXPrintWorker::MXPrintWorker(MXDocument *document, MXPrintTarget *target, const MXPrintRequest &request,
                             QObject *parent)
    : QThread(parent), m_document(document), m_held(document), m_target(target), m_request(request)
{
}

MXPrintWorker::~MXPrintWorker()
{
    // Its last step (runFinished) may still be returning.
    wait();
}

void MXPrintWorker::stop()
{
    m_stop.storeRelease(1);
    // What was painted goes now: the worker may stay in its call past the
    // program's end.
    m_target->withdraw();
    // The tile being drawn ends too, rather than running its time out.
    if (isRunning())
        m_drawer.abortDrawingOf(m_document);
}

bool MXPrintWorker::isStopped() const
{
    return m_stop.loadAcquire() != 0;
}

MXPrintWorker::Result MXPrintWorker::result() const
{
    return m_result;
}

QString MXPrintWorker::errorString() const
{
    return m_error;
}

int MXPrintWorker::sheets() const
{
    return m_sheets;
}

QList<QPair<int, QString>> MXPrintWorker::partlyDrawn() const
{
    return m_partly;
}

void MXPrintWorker::run()
{
    const MXDocWorkers::Busy busy;
    m_drawer.enter();
    if (!m_target->begin()) {
        m_error = m_target->errorString();
        m_result = isStopped() ? Stopped : Failed;
        emit runFinished();
        m_held.reset();
        return;
    }
    m_dpiX = m_target->resolutionX();
    m_dpiY = m_target->resolutionY();
    const MXPrintLayout layout(m_request, m_target->viewport(), m_dpiX);
    bool sound = true;
    for (int i = 0; sound && i < m_request.pages.size() && !isStopped(); ++i)
        sound = printEntry(layout, i);

    if (isStopped()) {
        m_target->abort();
        m_result = Stopped;
    } else if (!sound) {
        m_error = m_target->errorString();
        m_target->abort();
        m_result = Failed;
    } else if (m_sheets == 0) {
        // Not even a blank sheet goes to the printer.
        m_target->abort();
        m_error = tr("没有可打印的页面");
        m_result = NothingDrawn;
    } else if (!m_target->end()) {
        // A stop as the sheets were handed over withdrew them.
        m_error = m_target->errorString();
        m_result = isStopped() ? Stopped : Failed;
    } else {
        m_result = Printed;
    }
    MXFRAME_INFO("MXPrintWorker::run", QStringLiteral("print run: result %1, %2 sheets").arg(m_result).arg(m_sheets));
    for (const auto &page : qAsConst(m_partly))
        MXFRAME_INFO("MXPrintWorker::run",
            QStringLiteral("page %1 printed in part: %2").arg(page.first).arg(page.second));
    emit runFinished();
    m_held.reset();
}

bool MXPrintWorker::printEntry(const MXPrintLayout &layout, int index)
{
    const int page = m_request.pages.at(index);
    const QSize size = page >= 1 && page <= m_document->getPageCount() ? m_document->getPageSize(page) : QSize();
    const QVector<MXPrintPlacement> placements = layout.place(index, size);
    // An entry without a place still moves the progress past its steps.
    if (placements.isEmpty())
        emit progressed(layout.progressRange() / m_request.pages.size() * (index + 1));
    for (const MXPrintPlacement &placement : placements) {
        if (isStopped())
            return true;
        emit progressed(placement.progress);
        if (!printPlacement(layout, placement))
            return false;
    }
    return true;
}

bool MXPrintWorker::printPlacement(const MXPrintLayout &layout, const MXPrintPlacement &placement)
{
    const QRectF visible = layout.visibleArea(placement);
    const QVector<QRectF> tiles = MXPrintLayout::tiles(visible, placement.zoom);
    // However the tiles end (the last printed, a stop, a sheet refused),
    // what the engine kept of the page for them goes.
    const PrintEnd end(tiles.size() > 1 ? m_document : nullptr);
    for (int i = 0; i < tiles.size(); ++i) {
        if (isStopped())
            return true;
        const QRectF &tile = tiles.at(i);
        stPrintParam param;
        param.options = m_request.options;
        param.zoom = placement.zoom;
        param.extra = 0;
        param.dpiX = m_dpiX;
        param.dpiY = m_dpiY;
        param.area = tile;
        // The page is read once for its tiles, which share its clock.
        param.tilesFollow = i + 1 < tiles.size();
        param.furtherTile = i > 0;
        QString missing;
        const std::unique_ptr<QImage> image(m_document->printPage(placement.page, param, &missing));
        if (isStopped())
            return true;
        if (!image || image->isNull())
            continue;
        // A page in several tiles, or on several sheets, is named once.
        if (!missing.isEmpty()
            && std::none_of(m_partly.cbegin(), m_partly.cend(),
                [&](const QPair<int, QString> &p) { return p.first == placement.page; }))
            m_partly << qMakePair(placement.page, missing);
        if (!startSheet(placement.sheet))
            return false;
        const QPoint at = placement.origin
            + QPoint(MXPrintLayout::deviceEdge(tile.left(), placement.zoom),
                     MXPrintLayout::deviceEdge(tile.top(), placement.zoom));
        m_target->drawImage(at, *image);
    }
    return true;
}

bool MXPrintWorker::startSheet(int sheet)
{
    // A sheet begins only for an image drawn on it: entries that give no
    // image leave no blank sheet behind.
    if (sheet == m_currentSheet)
        return true;
    if (m_sheets > 0 && !m_target->newSheet())
        return false;
    m_currentSheet = sheet;
    ++m_sheets;
    return true;
}

QImage *MXPrintWorker::renderArea(MXDocument *document, int page, const QRectF &area, float zoom, int dpiX,
                                  int dpiY, int options, const QAtomicInt *stop)
{
    if (!document || area.isEmpty() || !(zoom > 0))
        return nullptr;
    const int left = MXPrintLayout::deviceEdge(area.left(), zoom);
    const int top = MXPrintLayout::deviceEdge(area.top(), zoom);
    const QSize size(MXPrintLayout::deviceEdge(area.right(), zoom) - left,
                     MXPrintLayout::deviceEdge(area.bottom(), zoom) - top);
    if (size.isEmpty())
        return nullptr;
    std::unique_ptr<QImage> composed;
    QPainter painter;
    const QVector<QRectF> tiles = MXPrintLayout::tiles(area, zoom);
    const PrintEnd end(tiles.size() > 1 ? document : nullptr);
    for (int i = 0; i < tiles.size(); ++i) {
        if (stop && stop->loadAcquire())
            break;
        const QRectF &tile = tiles.at(i);
        stPrintParam param;
        param.options = options;
        param.zoom = zoom;
        param.dpiX = dpiX;
        param.dpiY = dpiY;
        param.area = tile;
        param.tilesFollow = i + 1 < tiles.size();
        param.furtherTile = i > 0;
        std::unique_ptr<QImage> image(document->printPage(page, param));
        if (!image || image->isNull())
            continue;
        if (!composed) {
            // One tile is the whole area: handed back as it came.
            if (image->size() == size && tile == area)
                return image.release();
            composed.reset(new QImage(size, image->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
            if (composed->isNull())
                return nullptr;
            composed->fill(Qt::white);
            painter.begin(composed.get());
        }
        painter.drawImage(QPoint(MXPrintLayout::deviceEdge(tile.left(), zoom) - left,
                                 MXPrintLayout::deviceEdge(tile.top(), zoom) - top),
                          *image);
    }
    if (painter.isActive())
        painter.end();
    return composed.release();
}
