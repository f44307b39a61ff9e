// The page view's input on valgrind_manual.pdf, 1280 x 800, offscreen:
//  - hover: time from a pointer move to the tool (cursor) change, p50 and
//    p95, with the move handled on the next event-loop turn while blocks
//    render;
//  - a text drag across 10 pages: time per move (the text manager's
//    selection and the repaint);
//  - "select all pages": the selection's time and the paint time after it;
//  - hover over a page of 1,000 annotations: a temporary copy of an OFD
//    sample (ofdrw__doc1File.ofd) gets a grid of 25 x 40 rectangles on
//    page 1 through the annotation manager and is saved; the copy, opened
//    at zoom 3, takes moves alternately onto an annotation and into the
//    gap beside it (the cursor changes at every move), and every 20 moves
//    the view scrolls to blocks not yet rendered, so that moves arrive
//    while blocks render.  p50 and p95 from the move to the cursor change.

#include "MXDocAnnotManager.h"
#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocViewText.h"
#include "MXDocument.h"
#include "MXUtil.h"
#include "../benchstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void send(MXDocViewScene &view, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// A pointer move and the event-loop turns until its hit test has run: the
// time a person waits for the cursor to change.
double hoverMove(MXDocViewScene &view, QPoint pos)
{
    QElapsedTimer clock;
    clock.start();
    const int before = view.hoverTestCount();
    send(view, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    while (view.hoverTestCount() == before)
        QCoreApplication::processEvents();
    return msSince(clock);
}


// Page 1's grid cell (column, row) of 25 x 40, in page pixels at zoom 1.
QRectF gridCell(QSizeF page, int column, int row)
{
    const double w = page.width() / 25.0;
    const double h = page.height() / 40.0;
    return QRectF(column * w, row * h, w, h);
}

// The annotation in a cell: its middle 60 %.
QRectF cellAnnot(const QRectF &cell)
{
    return cell.adjusted(cell.width() * 0.2, cell.height() * 0.2, -cell.width() * 0.2, -cell.height() * 0.2);
}

// A copy of `source` with 1,000 rectangle annotations on page 1, written
// to `copy`; the number made.
int writeAnnotatedCopy(const QString &source, const QString &copy)
{
    MXDocument doc;
    if (!doc.open(source))
        return 0;
    MXDocAnnotManager *annots = doc.getAnnotManager();
    if (!annots)
        return 0;
    stAnnotation style;
    style.type = ANNOT_RECT;
    style.lineWidth = 1;
    style.strokeColor = QColor(200, 30, 30);
    annots->setAnnotationArg(&style);
    const QSizeF page = doc.getPageSize(1);
    int made = 0;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 25; ++column) {
            const QRectF box = cellAnnot(gridCell(page, column, row));
            const QVector<QPoint> points{box.topLeft().toPoint(), box.bottomRight().toPoint()};
            made += annots->addAnnotation(points, 1) ? 1 : 0;
        }
    }
    annots->setAnnotationArg(nullptr);
    return doc.saveAs(copy) ? made : 0;
}

// Hover over the copy: see the header.
void hoverOverAnnotations(const QString &source)
{
    if (!QFileInfo::exists(source)) {
        std::printf("hover over annotations: %s is missing\n", qPrintable(source));
        return;
    }
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("annotated.ofd"));
    const int made = writeAnnotatedCopy(source, copy);
    MXDocument doc;
    if (made == 0 || !doc.open(copy)) {
        std::printf("hover over annotations: cannot make the annotated copy of %s\n", qPrintable(source));
        return;
    }
    MXDocAnnotManager *annots = doc.getAnnotManager();
    annots->loadAllAnnot();
    int onPage1 = 0;
    for (int i = 0; i < annots->annotCount(); ++i)
        onPage1 += annots->getAnnotInfo(i).pageNo == 1 ? 1 : 0;
    const QSizeF page = doc.getPageSize(1);

    MXDocViewScene view;
    view.resize(1280, 800);
    view.show();
    view.loadDoc(&doc);
    view.changeReadMode(0);
    view.changeZoomMode(4);
    doc.setScale(3.0f);
    view.initFinished();
    view.setTool(0);
    QCoreApplication::processEvents();

    std::vector<double> times;
    int whileRendering = 0;
    int wrongCursor = 0;
    const int moves = 600;
    for (int i = 0; i < moves; ++i) {
        if (i % 20 == 0) {
            // New blocks: a step down page 1 (and back up at its end), and
            // across it.
            const QRect area = view.getPageArea(1);
            const int step = (i / 20) % 8;
            view.verticalScrollBar()->setValue(area.top() + step * (area.height() - 800) / 8);
            view.horizontalScrollBar()->setValue(area.left() + (step % 3) * (area.width() - 1280) / 3);
            QCoreApplication::processEvents();
        }
        // A cell inside the viewport, the annotation or the gap beside it.
        const QPointF topLeft = view.clientViewPosTophysicalPagePos(1, QPointF(40, 40));
        const QPointF bottomRight = view.clientViewPosTophysicalPagePos(1, QPointF(1200, 720));
        const QRectF one = gridCell(page, 0, 0);
        const int firstColumn = qBound(0, int(topLeft.x() / one.width()) + 1, 24);
        const int lastColumn = qBound(firstColumn, int(bottomRight.x() / one.width()) - 1, 24);
        const int firstRow = qBound(0, int(topLeft.y() / one.height()) + 1, 39);
        const int lastRow = qBound(firstRow, int(bottomRight.y() / one.height()) - 1, 39);
        const int column = firstColumn + (i * 7) % (lastColumn - firstColumn + 1);
        const int row = firstRow + (i * 3) % (lastRow - firstRow + 1);
        const QRectF cell = gridCell(page, column, row);
        const bool onAnnot = i % 2 == 0;
        const QPointF physical = onAnnot ? cellAnnot(cell).center() : cell.topLeft() + QPointF(2, 2);
        const QPointF inPage = view.physicalPagePosToviewPagePos(1, physical);
        const QPoint pos = view.getPageArea(1).topLeft() + inPage.toPoint()
            - QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
        whileRendering += view.isRenderIdle() ? 0 : 1;
        times.push_back(hoverMove(view, pos));
        if (view.tool() != (onAnnot ? 1 : 0))
            ++wrongCursor;
    }
    std::printf("hover over %d annotations  p50 %7.3f ms  p95 %7.3f ms  max %7.3f ms  (%d moves, %d while blocks "
                "rendered, %d wrong cursors)\n",
                onPage1, percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0), moves,
                whileRendering, wrongCursor);
    view.loadDoc(nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    QString samples = qEnvironmentVariable("MIRVEX_SAMPLES");
    if (samples.isEmpty())
        samples = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples");
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : samples + QStringLiteral("/valgrind_manual.pdf");
    if (!QFileInfo::exists(path)) {
        std::printf("page-view-input: %s is missing\n", qPrintable(path));
        return 0;
    }
    MXDocument *doc = MXDocManager::instance()->open(path);
    if (!doc) {
        std::printf("page-view-input: cannot open %s\n", qPrintable(path));
        return 1;
    }
    MXDocViewScene view;
    view.resize(1280, 800);
    view.show();
    view.loadDoc(doc);
    view.changeReadMode(0);
    view.changeZoomMode(4);
    view.initFinished();
    QCoreApplication::processEvents();

    // Hover: moves across the first page while its blocks still render.
    std::vector<double> hover;
    for (int i = 0; i < 400; ++i) {
        const QPoint pos(100 + (i * 37) % 700, 60 + (i * 53) % 700);
        hover.push_back(hoverMove(view, pos));
    }
    std::printf("hover (move to cursor)     p50 %7.3f ms  p95 %7.3f ms  (%zu moves)\n", percentile(hover, 0.5),
                percentile(hover, 0.95), hover.size());

    // A text drag from the middle of page 1 down through 10 pages.
    view.setTool(3);
    send(view, QEvent::MouseButtonPress, QPoint(300, 400), Qt::LeftButton, Qt::LeftButton);
    std::vector<double> drag;
    const int target = view.getPageArea(11).top() + 200;
    for (int y = view.verticalScrollBar()->value(); y < target; y += 200) {
        view.verticalScrollBar()->setValue(y);
        QElapsedTimer clock;
        clock.start();
        send(view, QEvent::MouseMove, QPoint(600, 600), Qt::NoButton, Qt::LeftButton);
        view.viewport()->repaint();
        drag.push_back(msSince(clock));
    }
    send(view, QEvent::MouseButtonRelease, QPoint(600, 600), Qt::LeftButton, Qt::NoButton);
    std::printf("text drag over 10 pages    p50 %7.3f ms  p95 %7.3f ms  per move (%zu moves, %d glyphs)\n",
                percentile(drag, 0.5), percentile(drag, 0.95), drag.size(),
                MXTextInfo::count(view.getHighLightText()));

    // Select all pages, then paint.
    QElapsedTimer clock;
    clock.start();
    view.textTool()->onSelectAllPageMenuEvent();
    const double selectMs = msSince(clock);
    std::vector<double> paints;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer paint;
        paint.start();
        view.viewport()->repaint();
        paints.push_back(msSince(paint));
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 300);
    }
    std::printf("select all pages           %7.1f ms (%d glyphs, %d lines); paint p50 %7.3f ms  max %7.3f ms\n",
                selectMs, MXTextInfo::count(view.getHighLightText()), view.textTool()->highlightLines().size(),
                percentile(paints, 0.5), percentile(paints, 1.0));
    view.loadDoc(nullptr);
    MXDocManager::instance()->close(path);

    hoverOverAnnotations(argc > 2 ? QString::fromLocal8Bit(argv[2]) : samples + QStringLiteral("/ofdrw__doc1File.ofd"));
    return 0;
}
