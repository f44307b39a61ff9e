// The page view's input on valgrind_manual.pdf, 1280 x 800, offscreen:
//  - hover: time from a pointer move to the tool (cursor) change, p50 and
//    p95, with the move handled on the next event-loop turn while blocks
//    render;
//  - a text drag across 10 pages: time per move (the text manager's
//    selection and the repaint);
//  - "select all pages": the selection's time and the paint time after it.

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocViewText.h"
#include "MXDocument.h"
#include "MXUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void send(MXDocViewScene &view, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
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
        QElapsedTimer clock;
        clock.start();
        const int before = view.hoverTestCount();
        send(view, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        while (view.hoverTestCount() == before)
            QCoreApplication::processEvents();
        hover.push_back(msSince(clock));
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
    return 0;
}
