// mxdialogs: a manual program (not shipped) that opens one of the document
// dialogs over a document, as its window would.
//
//   mxdialogs --watermark|--antifake|--watermark-mng FILE [--grab OUT] [--save OUT]
//
// With --grab the dialog is saved as a PNG picture once its preview is
// drawn, and the program ends; otherwise the dialog runs, and with --save
// the document is saved afterwards under OUT.

#include "MXAntiFakeDialog.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXWaterMarkDialog.h"
#include "MXWaterMngDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QDialog> makeDialog(const QCommandLineParser &args, MXDocViewScene *view)
{
    if (args.isSet(QStringLiteral("watermark")))
        return std::make_unique<MXWaterMarkDialog>(view);
    if (args.isSet(QStringLiteral("antifake")))
        return std::make_unique<MXAntiFakeDialog>(view);
    if (args.isSet(QStringLiteral("watermark-mng")))
        return std::make_unique<MXWaterMngDialog>(view);
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addPositionalArgument(QStringLiteral("file"), QStringLiteral("OFD or PDF document"));
    args.addOption({QStringLiteral("watermark"), QStringLiteral("the watermark dialog")});
    args.addOption({QStringLiteral("antifake"), QStringLiteral("the trace watermark dialog")});
    args.addOption({QStringLiteral("watermark-mng"), QStringLiteral("the watermark management dialog")});
    args.addOption({QStringLiteral("grab"), QStringLiteral("save the dialog as a picture"), QStringLiteral("OUT")});
    args.addOption({QStringLiteral("save"), QStringLiteral("save the document afterwards"), QStringLiteral("OUT")});
    args.addHelpOption();
    args.process(app);
    if (args.positionalArguments().isEmpty())
        args.showHelp(2);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    MXDocManager::instance();
    MXDocument doc;
    const QString file = args.positionalArguments().first();
    if (!doc.open(file)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    MXFixedDocViewScene view(nullptr);
    view.resize(800, 600);
    view.loadDoc(&doc);
    view.initFinished();
    std::unique_ptr<QDialog> dialog = makeDialog(args, &view);
    if (!dialog)
        args.showHelp(2);

    const QString grab = args.value(QStringLiteral("grab"));
    if (!grab.isEmpty()) {
        dialog->show();
        // The preview is drawn when the dialog is laid out and shown.
        QTimer::singleShot(0, dialog.get(), [&]() {
            QApplication::processEvents();
            const bool saved = dialog->grab().save(grab);
            std::printf("%s %s\n", saved ? "grabbed" : "cannot write", qPrintable(grab));
            app.exit(saved ? 0 : 1);
        });
        return app.exec();
    }
    const int result = dialog->exec();
    std::printf("dialog %s\n", result == QDialog::Accepted ? "accepted" : "closed");
    const QString save = args.value(QStringLiteral("save"));
    if (!save.isEmpty())
        std::printf("save as %s: %s\n", qPrintable(save), doc.saveAs(save) ? "done" : "failed");
    return 0;
}
