// The thumbnail list of a long PDF in an offscreen 230 x 800 view: it
// scrolls from top to bottom in wheel steps every 16 ms, then jumps to the
// last page.  Prints:
//  - thumbnails rendered, rows ever in view, and renders of rows never in
//    view (which must be 0);
//  - GUI-thread time per announcement of the rows in view (p50, p95, max);
//  - time until the icons in view are filled after the jump;
//  - peak icons held and resident memory.

#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXListWidget.h"
#include "MXThumbNailView.h"
#include "mirvextest.h"
#include "../benchstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void turn(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool filled(MXListWidget *list)
{
    for (QListWidgetItem *item : list->getVItems())
        if (item->icon().isNull())
            return false;
    return !list->getVItems().isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : MirvexTest::samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    MXDocument doc;
    if (!QFile::exists(path) || !doc.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    MXDocViewScene scene;
    scene.resize(900, 800);
    scene.show();
    scene.loadDoc(&doc);
    scene.changeReadMode(0);
    scene.changeZoomMode(1);
    scene.initFinished();

    MXThumbNailView view(&scene);
    view.resize(230, 800);
    view.show();
    MXListWidget *list = view.list();

    // Every announcement: its time on the GUI thread, and the rows it
    // names.  The view's own handler runs first (it was connected first).
    std::vector<double> announceMs;
    QSet<int> everVisible;
    int peakIcons = 0;
    QElapsedTimer announce;
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, &view, [&]() { announce.start(); },
                     Qt::DirectConnection);
    QObject::connect(list, &MXListWidget::viewItemsUpdated, &view, [&]() {
        if (announce.isValid())
            announceMs.push_back(double(announce.nsecsElapsed()) / 1e6);
        for (QListWidgetItem *item : list->getVItems())
            everVisible.insert(list->row(item));
    });
    auto countIcons = [&]() {
        int held = 0;
        for (int row = 0; row < list->count(); ++row)
            held += list->item(row)->icon().isNull() ? 0 : 1;
        peakIcons = std::max(peakIcons, held);
    };

    // Every thumbnail the worker drew, by row.
    QList<int> renderedRows;
    QObject::connect(scene.renderQueue(), &MXDocViewRenderQueue::blockRendered, &view,
                     [&](const MXDocViewRenderJob &job, const QImage &) {
                         if (job.thumbnail)
                             renderedRows.append(job.page - 1);
                     });

    view.onUpdateContent();
    QElapsedTimer clock;
    clock.start();
    while (!filled(list) && clock.elapsed() < 120000)
        turn(5);
    std::printf("pages %d, first icons filled in %lld ms\n", list->count(), clock.elapsed());

    // Wheel steps every 16 ms to the bottom.
    while (list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum()) {
        const QPointF at(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        turn(16);
        countIcons();
    }
    turn(400);

    // The jump to the last page.
    view.onPageJump(list->count());
    list->scrollToBottom();
    clock.restart();
    while ((!filled(list) || !scene.renderQueue()->isIdle()) && clock.elapsed() < 120000) {
        turn(2);
        countIcons();
    }
    const qint64 fillMs = clock.elapsed();

    const MXThumbNailView::Stats stats = view.stats();
    int offScreen = 0;
    for (int row : qAsConst(renderedRows))
        offScreen += everVisible.contains(row) ? 0 : 1;
    std::printf("thumbnails rendered %d (stored %d, dropped as out of view %d), rows ever visible %d\n",
                renderedRows.size(), stats.stored, stats.dropped, everVisible.size());
    std::printf("off-screen renders %d\n", offScreen);
    std::printf("announcement on the GUI thread: p50 %.2f ms, p95 %.2f ms, max %.2f ms (%zu)\n",
                percentile(announceMs, 0.5), percentile(announceMs, 0.95),
                announceMs.empty() ? 0.0 : *std::max_element(announceMs.begin(), announceMs.end()),
                announceMs.size());
    std::printf("icons in view filled %lld ms after the jump\n", fillMs);
    std::printf("peak icons held %d, resident memory %ld KiB\n", std::max(peakIcons, stats.peakIcons),
                residentKiB());
    return 0;
}
