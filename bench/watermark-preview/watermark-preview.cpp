// watermark-preview: whether the window keeps moving while a watermark
// dialog draws its preview of a heavy page.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 watermark-preview FILE.ofd
//
// The document is shown at 400 % in a page view, as the reader shows it.
// For each dialog (水印, 防伪溯源): it is made and shown, its preview is
// waited for, then the preview is given a smaller size and its own again,
// each waited for.  A 10-ms timer on the GUI thread gives the longest time
// it had to wait over the whole run of the dialog; the aim is under 500 ms.
#include "MXAntiFakeDialog.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXPageView.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXWaterMarkDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Makes `change`, then runs the event loop, at least once (a timer held
// up by the change fires then), until `ready` or 120 s: milliseconds from
// the change, or -1.
double waitFor(const std::function<void()> &change, const std::function<bool()> &ready)
{
    QElapsedTimer clock;
    clock.start();
    change();
    do {
        if (clock.elapsed() > 120000)
            return -1;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    } while (!ready());
    return clock.nsecsElapsed() / 1e6;
}

void runDialog(const char *name, MXDocViewScene *view, bool trace)
{
    QElapsedTimer gapClock;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() { longestGap = std::max(longestGap, gapClock.restart()); });
    gapClock.start();
    ticker.start();

    std::unique_ptr<MXWatermarkDialogBase> dialog;
    const double first = waitFor(
        [&]() {
            if (trace)
                dialog.reset(new MXAntiFakeDialog(view));
            else
                dialog.reset(new MXWaterMarkDialog(view));
            dialog->show();
        },
        [&]() { return !dialog->previewImage().isNull(); });
    auto *preview = dialog->findChild<MXPageView *>(QStringLiteral("wmPreview"));
    const QSize own = preview->size();
    double resized[2] = {-1, -1};
    const QSize sizes[2] = {own * 3 / 4, own};
    for (int i = 0; i < 2; ++i) {
        const float before = dialog->previewScale();
        resized[i] = waitFor([&]() { preview->setFixedSize(sizes[i]); },
                             [&]() { return dialog->previewScale() != before; });
    }
    dialog->reject();
    dialog.reset();
    ticker.stop();
    std::printf("%-10s preview %8.1f ms after the dialog is made; resized previews after %8.1f / %8.1f ms; "
                "longest GUI timer wait %lld ms\n",
                name, first, resized[0], resized[1], static_cast<long long>(longestGap));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: watermark-preview FILE.ofd\n");
        return 2;
    }
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    MXDocument doc;
    if (!doc.open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "watermark-preview: cannot open %s\n", argv[1]);
        return 1;
    }
    MXDocViewScene view;
    view.resize(1200, 900);
    view.loadDoc(&doc);
    view.initFinished();
    view.show();
    doc.setScale(4.0f);
    const double drawn = waitFor([]() {}, [&]() { return view.isRenderIdle(); });
    std::printf("page view at 400 %% drawn in %.1f ms\n", drawn);
    runDialog("水印", &view, false);
    runDialog("防伪溯源", &view, true);
    return 0;
}
