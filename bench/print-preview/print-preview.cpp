// print-preview: how soon the print dialog's preview shows a new picture
// after a control changes, and whether the window keeps moving meanwhile.
//
//   print-preview-bench [SAMPLES_FOLDER]
//
// The Valgrind manual from the samples folder (default $MIRVEX_SAMPLES) is
// shown in the print settings dialog.  For each layout the grey switch is
// flipped eight times; each flip is timed until previewReady.  A 10-ms
// timer on the GUI thread measures the longest time it had to wait.
#include "MXDocument.h"
#include "MXDocManager.h"
#include "MXPrintDialog.h"
#include "MXPrintPagePreview.h"
#include "MXPrintSet.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "mirvextest.h"
#include "printtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

// Waits for the preview's next picture; milliseconds, or -1 after 60 s.
double waitForPicture(MXPrintPagePreview *preview, const std::function<void()> &change)
{
    QEventLoop loop;
    bool ready = false;
    const QMetaObject::Connection done =
        QObject::connect(preview, &MXPrintPagePreview::previewReady, &loop, [&]() {
            ready = true;
            loop.quit();
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    change();
    if (!ready)
        loop.exec();
    QObject::disconnect(done);
    return ready ? clock.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    MXDocManager::instance();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : MirvexTest::samplesDir();
    const QString manual = QDir(folder).filePath(QStringLiteral("valgrind_manual.pdf"));
    if (!QFileInfo::exists(manual)) {
        std::fprintf(stderr, "print-preview: no %s\n", qPrintable(manual));
        return 1;
    }
    MXDocument doc;
    if (!doc.open(manual)) {
        std::fprintf(stderr, "print-preview: cannot open %s\n", qPrintable(manual));
        return 1;
    }
    PrintTest::RecorderBackend printers;
    MXPrintSet job(nullptr);
    job.setBackend(&printers);
    job.printerName = printers.defaultPrinter();
    job.document = &doc;
    MXPrintDialog dialog(&job, nullptr);
    MXPrintPagePreview *preview = dialog.preview();
    auto *grey = dialog.findChild<QCheckBox *>(QStringLiteral("greyPrint"));
    auto *mode = dialog.findChild<QComboBox *>(QStringLiteral("modeBox"));
    auto *nToOne = dialog.findChild<QComboBox *>(QStringLiteral("nToOneBox"));
    auto *oneToN = dialog.findChild<QComboBox *>(QStringLiteral("oneToNBox"));
    const double first = waitForPicture(preview, [&]() { dialog.show(); });
    std::printf("first picture after showing the dialog: %.1f ms (%d pages)\n", first, doc.getPageCount());

    QElapsedTimer gapClock;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() { longestGap = std::max(longestGap, gapClock.restart()); });

    const struct {
        const char *name;
        std::function<void()> set;
    } layouts[] = {
        {"one page per sheet", nullptr},
        {"16 pages per sheet", [&]() { mode->setCurrentIndex(2); nToOne->setCurrentIndex(nToOne->findText("16")); }},
        {"one page over 16 sheets", [&]() { mode->setCurrentIndex(1); oneToN->setCurrentIndex(oneToN->findText("16")); }},
    };
    for (const auto &layout : layouts) {
        // The dialog opens with one page per sheet.
        if (layout.set)
            waitForPicture(preview, layout.set);
        std::vector<double> times;
        gapClock.start();
        longestGap = 0;
        ticker.start();
        for (int i = 0; i < 8; ++i)
            times.push_back(waitForPicture(preview, [&]() { grey->click(); }));
        ticker.stop();
        std::sort(times.begin(), times.end());
        std::printf("%-24s change to picture: median %.1f ms, worst %.1f ms; longest GUI timer wait %lld ms\n",
                    layout.name, times[times.size() / 2], times.back(), static_cast<long long>(longestGap));
    }
    std::printf("aim: under 150 ms for one page per sheet; the GUI never waits over 30 ms\n");
    return 0;
}
