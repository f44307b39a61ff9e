// mxdialogs: a manual program (not shipped) that runs the frame's dialogs
// on a real document, as the document windows run them.
//
//   mxdialogs --watermark|--antifake|--watermark-mng FILE [--grab OUT] [--save OUT]
//   mxdialogs --seal FILE [--grab OUT]
//   mxdialogs --convert [OFD...] [--grab OUT]
//   mxdialogs --export FILE [--grab OUT]
//   mxdialogs --sign-properties|--batch-verify|--certificate FILE [--grab OUT]
//
// The watermark dialogs: with --grab the dialog is saved as a PNG picture
// once its preview is drawn, and the program ends; otherwise the dialog
// runs, and with --save the document is saved afterwards under OUT.
//
// --seal runs the seal command on FILE: the question when an earlier seal
// protects the signature list, "电子印章", then the page view with the seal
// tool readied; a seal placed by a click is saved into FILE at once.  With
// --grab the dialog is saved as the picture OUT once shown, and the program
// ends without sealing.
//
// --convert shows "文档转换" with the files listed; --export shows "导出"
// for FILE in a document window.  With --grab the dialog is drawn once into
// OUT and the program ends.

#include "Export.h"
#include "MXAntiFakeDialog.h"
#include "MXConvertDlg.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFixedDocViewScene.h"
#include "MXScale.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXWaterMarkDialog.h"
#include "MXWaterMngDialog.h"
#include "OESPluginManager.h"
#include "verify.h"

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

// Saves the dialog's picture once it is on screen, then closes it.
void grabWhenShown(MXSign *sign, const QString &out)
{
    auto *poll = new QTimer(sign);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, sign, [sign, out, poll]() {
        MXSignatureDlg *dialog = sign->signatureDlg();
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        const bool saved = dialog->grab().save(out);
        std::printf("%s %s (%d x %d)\n", saved ? "saved" : "could not save", qPrintable(out),
                    dialog->width(), dialog->height());
        dialog->reject();
    });
    poll->start();
}

int runSeal(const QString &path, const QString &grab)
{
    MXDocManager::instance();
    MXDocument doc;
    if (!doc.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    MXDocViewScene view;
    view.resize(MXUtil_scalePixel(1000), MXUtil_scalePixel(800));
    view.setWindowTitle(path);
    view.show();
    view.loadDoc(&doc);
    view.initFinished();

    MXSign sign(&view);
    if (!sign.confirmSealing(&doc)) {
        std::printf("sealing declined\n");
        return 0;
    }
    sign.setPageCount(doc.getPageCount());
    if (!grab.isEmpty()) {
        // Nobody is there to close a box: its text goes to the output.
        OESPluginManager::setMessageBox([](QWidget *, const QString &, const QString &text) {
            std::printf("box: %s\n", qPrintable(text));
        });
        grabWhenShown(&sign, grab);
    }
    if (!sign.ShowSign()) {
        std::printf("no seal chosen\n");
        std::fflush(stdout);
        return grab.isEmpty() ? 1 : 0;
    }
    view.setSimpleSign(sign.getSignData(QString()));
    view.setTool(4);
    QObject::connect(doc.getSignatureManager(), &MXDocSignatureManager::addSignatureSuccess,
                     &doc, [&doc](const QString &name) {
                         const bool saved = doc.save();
                         std::printf("sealed with %s; %s\n", qPrintable(name),
                                     saved ? "saved" : "could not save");
                         std::fflush(stdout);
                     });
    QObject::connect(doc.getSignatureManager(), &MXDocSignatureManager::addSignatureFail, &doc,
                     [](const QString &why) {
                         std::printf("not sealed: %s\n", qPrintable(why));
                         std::fflush(stdout);
                     });
    const int rc = QApplication::exec();
    view.loadDoc(nullptr);
    return rc;
}

// Runs the conversion or export dialog; with a grab target it is drawn
// once it has settled and closed again.
int runModal(QDialog *dialog, const QString &grab)
{
    if (grab.isEmpty())
        return dialog->exec();
    dialog->show();
    QTimer::singleShot(300, dialog, [dialog, grab]() {
        dialog->grab().save(grab);
        dialog->reject();
    });
    return dialog->exec();
}

int runConvertOrExport(QCommandLineParser &args)
{
    const QString grab = args.value(QStringLiteral("grab"));
    const QStringList files = args.positionalArguments();
    if (args.isSet(QStringLiteral("convert"))) {
        MXConvertDlg dialog(nullptr);
        dialog.addFiles(files);
        runModal(&dialog, grab);
        return 0;
    }
    if (files.size() != 1)
        args.showHelp(2);
    MXFixedChildFrame window(nullptr, false);
    if (!window.loadFile(files.first())) {
        std::fprintf(stderr, "mxdialogs: cannot open %s\n", qPrintable(files.first()));
        return 1;
    }
    Export dialog(&window);
    runModal(&dialog, grab);
    return 0;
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
    args.addOption({QStringLiteral("convert"), QStringLiteral("the conversion dialog with the OFD files given")});
    args.addOption({QStringLiteral("export"), QStringLiteral("the export dialog for the document")});
    args.addOption({QStringLiteral("seal"), QStringLiteral("seal the document"), QStringLiteral("FILE")});
    args.addOption({QStringLiteral("grab"), QStringLiteral("save the dialog as a picture"), QStringLiteral("OUT")});
    args.addOption({QStringLiteral("save"), QStringLiteral("save the document afterwards"), QStringLiteral("OUT")});
    for (const char *mode : {"sign-properties", "batch-verify", "certificate"})
        args.addOption({QLatin1String(mode), QStringLiteral("verify and show"), QStringLiteral("FILE")});
    args.addHelpOption();
    args.process(app);
    for (const char *mode : {"sign-properties", "batch-verify", "certificate"}) {
        if (!args.isSet(QLatin1String(mode)))
            continue;
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        return runVerify(QLatin1String(mode), args.value(QLatin1String(mode)),
                         args.value(QStringLiteral("grab")));
    }
    if (args.isSet(QStringLiteral("seal"))) {
        if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
            std::fprintf(stderr, "the theme \"default\" did not load\n");
        return runSeal(args.value(QStringLiteral("seal")), args.value(QStringLiteral("grab")));
    }
    if (args.isSet(QStringLiteral("convert")) || args.isSet(QStringLiteral("export"))) {
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        return runConvertOrExport(args);
    }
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
