// Pen input figures: see CMakeLists.txt.

#include "MXDocAnnotManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXPenInput.h"
#include "OrvantaHandWriting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Times handwriting at two levels and prints the figures. libraryAlone feeds strokes straight into
// the pen library with listeners that only count, and needs no document. movesAndRender sends
// synthetic mouse events to a real view, times each move, then times one separate render run of
// the view's pen input. main runs the library part first, then the view part at two window sizes
// on one open document, with a handwriting style set on its annotation manager for that whole
// time.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // The list must not be empty. With 99 moves, p = 0.5 picks index 49 and p = 0.95 index 94; the
    // cap keeps p = 1 on the last value.
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// A wavy stroke of n points across the visible part of the page, in
// viewport pixels.
QPoint strokePoint(int i, int n, QRect page)
{
    const double t = double(i) / double(n);
    // i = n is allowed and lands 20 pixels short of the right edge, which the release event uses.
    // The sine makes a little over six waves, each reaching a quarter of the page height from the
    // middle.
    return QPoint(page.left() + 20 + int(t * (page.width() - 40)),
                  page.center().y() + int(std::sin(t * 40) * page.height() / 4));
}

void send(QWidget *viewport, QEvent::Type type, QPoint pos)
{
    // Qt reports no causing button for a move, and the held buttons after a release no longer
    // include the released one.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, held, Qt::NoModifier);
    // sendEvent returns only after the handlers have run, so a timer around send covers the view's
    // whole handling of the event.
    QApplication::sendEvent(viewport, &event);
}

void libraryAlone()
{
    std::printf("library alone (one replay and outline, ms):\n");
    int sink = 0;
    // The callbacks capture nothing, so they convert to plain function pointers; their counter
    // arrives through the user pointer, &sink. The entries are positional and must follow the
    // order of the struct's fields.
    const ovLineListener listener = {nullptr, nullptr, [](float, float, void *u) { ++*static_cast<int *>(u); },
        [](float, float, float, float, float, float, void *u) { ++*static_cast<int *>(u); }, nullptr, nullptr,
        nullptr, [](int count, int *, float *, float *, float *, float *, float *, float *, void *u) {
            *static_cast<int *>(u) += count;
        }};
    for (int n : {100, 500, 1000, 2000}) {
        for (bool compose : {false, true}) {
            ovHandwriting pen = nullptr;
            ovCreateHandwriting(&pen);
            ovSetLineListener(pen, &listener, &sink);
            ovSetCompose(pen, compose);
            QElapsedTimer timer;
            timer.start();
            const int rounds = 20;
            for (int r = 0; r < rounds; ++r) {
                ovLineDown(pen, 0, 0, 0.5f);
                for (int i = 1; i < n; ++i)
                    ovLineMove(pen, false, float(i), float(std::sin(i * 0.1) * 50), 1.0f);
                ovInvalidate(pen);
            }
            std::printf("  %5d points, %-11s %8.3f\n", n, compose ? "compose" : "per element",
                        double(timer.nsecsElapsed()) / 1e6 / rounds);
            ovFreeHandwriting(pen);
        }
    }
}

void movesAndRender(MXDocument &doc, QSize size)
{
    QWidget host;
    auto *view = new MXFixedDocViewScene(nullptr, &host);
    host.resize(size + QSize(40, 40));
    host.show();
    view->resize(size);
    view->loadDoc(&doc);
    view->initFinished();
    view->setTool(5);
    QWidget *viewport = view->viewport();
    // The page area is shifted by the scroll position to get viewport pixels, then cut to what is
    // visible, so that every stroke point falls inside the viewport.
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect page = view->getPageArea(1).translated(-scroll).intersected(viewport->rect());
    std::printf("viewport %dx%d:\n", viewport->width(), viewport->height());
    for (int n : {100, 500, 1000, 2000}) {
        std::vector<double> moves;
        send(viewport, QEvent::MouseButtonPress, strokePoint(0, n, page));
        for (int i = 1; i < n; ++i) {
            QElapsedTimer timer;
            timer.start();
            send(viewport, QEvent::MouseMove, strokePoint(i, n, page));
            moves.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Queued events are handled every tenth move and outside the timer, so their cost
            // stays out of the move figures.
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
        send(viewport, QEvent::MouseButtonRelease, strokePoint(n, n, page));
        MXPenInput *pen = view->penInput();
        // Waits for rendering started by the stroke itself, so that the timed run below covers
        // just its own draw.
        pen->wait();
        QElapsedTimer run;
        run.start();
        pen->draw();
        pen->wait();
        const double runMs = double(run.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        const qint64 picture = pen->getHWComPixmap().sizeInBytes();
        // One picture's size stands for all three: 1920 x 1080 at 4 bytes a pixel is 8294400
        // bytes, printed as 23.7 MB.
        std::printf("  %5d points: move p50 %.3f ms, p95 %.3f ms, max %.3f ms; render run %.3f ms; "
                    "pictures (work, render, shown) %.1f MB\n",
                    n, percentile(moves, 0.5), percentile(moves, 0.95), *std::max_element(moves.begin(), moves.end()),
                    runMs, 3.0 * double(picture) / (1024.0 * 1024.0));
        view->commitPendingStrokes();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString samples = qEnvironmentVariable("MIRVEX_SAMPLES");
    if (samples.isEmpty())
        samples = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples");
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : samples + QStringLiteral("/ofdrw__999.ofd");
    libraryAlone();
    // A missing document is no failure, since the library figures are already printed; a document
    // that exists but does not open returns 1.
    if (!QFileInfo::exists(path)) {
        std::printf("no document at %s: view figures skipped\n", qPrintable(path));
        return 0;
    }
    MXDocManager::instance();
    MXDocument doc;
    if (!doc.open(path))
        return 1;
    stAnnotation style;
    style.type = ANNOT_HANDWRITING;
    doc.getAnnotManager()->setAnnotationArg(&style);
    movesAndRender(doc, QSize(1920, 1080));
    movesAndRender(doc, QSize(3840, 2160));
    // The manager was given the address of a local that is destroyed before doc, so the pointer is
    // taken back first.
    doc.getAnnotManager()->setAnnotationArg(nullptr);
    return 0;
}
