// Prints what opening an OFD window costs, offscreen: constructing the
// window, loading its ribbon, setting the document up, the first painted
// page, and one full ribbon refresh (updateRibbons(0xffff)) on its own,
// the median of 20.  Goal: ribbon load and refresh together under 150 ms.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build-rel/bench-bin/ofd-window [OFD]

#include "mirvextest.h"
#include "ofdbook.h"

#include "MXDocViewScene.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "OfdChildFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Reading the timer also restarts it, so successive calls split the run into adjoining phases:
// each result starts where the previous one ended. Nanoseconds are divided as a double, so
// 2,500,000 ns gives 2.5 ms.
double msSince(QElapsedTimer &timer)
{
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    return ms;
}

void measure(const QString &path)
{
    QMainWindow top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *frame = new MXFrame(&top, false);
    top.setCentralWidget(frame);
    top.resize(1600, 1000);
    top.show();
    // The host window's own show and layout events are handled here, before the timer starts, so
    // they don't count as construction.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    auto *window = new OfdChildFrame(frame, false);
    const double construct = msSince(timer);
    window->loadRibbonBar();
    const double ribbon = msSince(timer);
    if (!window->loadFile(path)) {
        std::printf("%s: does not open\n", qPrintable(path));
        delete window;
        delete frame;
        return;
    }
    const double setUp = msSince(timer);
    // Set-up has already been read, so the time spent in this call falls into the first-page
    // figure.
    frame->initFrameAndBar(window, path, QStringLiteral("ofd"));
    QEventLoop wait;
    // The first-page phase ends at renderIdle, not at the first paint event. The timer bounds the
    // wait: without the signal the loop quits after 60 s and the figure comes out near 60,000 ms.
    QObject::connect(window->getView(), &MXDocViewScene::renderIdle, &wait, &QEventLoop::quit);
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    wait.exec();
    const double painted = msSince(timer);

    std::vector<double> refresh;
    for (int i = 0; i < 20; ++i) {
        timer.restart();
        window->updateRibbons(MXFixedChildFrame::RibbonAll);
        refresh.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Sorting lets the middle be picked by index: with 20 samples, size / 2 is 10, the upper of
    // the two middle values. One slow refresh therefore barely moves the result.
    std::sort(refresh.begin(), refresh.end());
    std::printf("%s (%d pages)\n", qPrintable(QFileInfo(path).fileName()), window->getPageCount());
    std::printf("  construction   %8.1f ms\n  ribbon load    %8.1f ms\n  set-up         %8.1f ms\n"
                "  first page     %8.1f ms\n  full refresh   %8.1f ms (median of 20)\n"
                "  ribbon + refresh %6.1f ms (goal: under 150)\n",
        construct, ribbon, setUp, painted, refresh[refresh.size() / 2], ribbon + refresh[refresh.size() / 2]);
    // The frame goes while its parent is still alive; a deleted child leaves its parent's list, so
    // top doesn't delete it again.
    delete frame;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QTemporaryDir dir;
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : MirvexTest::samplesDir() + QStringLiteral("/ofdrw__999.ofd");
    if (QFileInfo::exists(sample))
        measure(sample);
    else
        std::printf("%s: not there, skipped\n", qPrintable(sample));
    // The generated book lives in the temporary directory, which is removed when dir goes out of
    // scope at the end of main.
    const QString book = dir.filePath(QStringLiteral("book-500.ofd"));
    if (MirvexTest::writeFile(book, MirvexTest::makeOfdBook(500)))
        measure(book);
    return 0;
}
