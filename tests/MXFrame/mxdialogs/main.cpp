// mxdialogs: a manual program (not shipped) that runs the frame's dialogs
// on a real document, as the document windows run them.
//
//   mxdialogs --watermark|--antifake|--watermark-mng FILE [--grab OUT] [--save OUT]
//   mxdialogs --seal FILE [--grab OUT]
//   mxdialogs --cross-seal FILE [--grab OUT]
//   mxdialogs --convert [OFD...] [--start] [--grab OUT]
//   mxdialogs --export FILE [--grab OUT]
//   mxdialogs --print FILE [--grab OUT]
//   mxdialogs --properties|--find FILE [--page N] [--text TEXT] [--grab OUT]
//   mxdialogs --insert-page|--insert-file|--link FILE [--grab OUT] [--save OUT]
//   mxdialogs --sign-properties|--batch-verify|--certificate FILE [--grab OUT]
//   mxdialogs --login [--page 0|1] [--grab OUT]; mxdialogs --remote [--grab OUT]
//   mxdialogs --update FILE [--grab OUT]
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
// --cross-seal runs the cross-page seal command on FILE: "骑缝章", then the
// page view with the cross-page tool readied; a seal placed by a click is
// saved into FILE at once.  With --grab the dialog is saved as OUT, its link
// opens "骑缝章页面分配", which is saved beside it as OUT with "-set" before
// the suffix, and the program ends without sealing.
//
// --convert shows "文档转换" with the files listed; --export shows "导出"
// for FILE in a document window.  With --grab the dialog is drawn once into
// OUT and the program ends.
//
// --print opens FILE in a main frame and runs its window's print command:
// the print settings dialog over the window, printing into a PDF file in a
// temporary folder (named on the output) in place of a printer.  With
// --grab the dialog is saved as OUT once its preview is drawn.
//
// --properties and --find open FILE in a main frame, as the program does,
// and show "文档属性" (on tab N, from 0) or "查找" for it; --text is typed into "查找" and
// searched for once.  With --grab the dialog is saved as OUT and the
// program ends.
//
// --insert-page and --insert-file run the thumbnail menu's insertion steps
// on page 1 of FILE in the program's window and print the page count
// afterwards; --link runs the link step for an area on page 1 and prints
// whether a link was made.  With --grab the dialog is saved as the picture
// OUT and closed (--insert-file first chooses FILE itself); with --save the
// document is saved afterwards under OUT.

#include "Export.h"
#include "MXAntiFakeDialog.h"
#include "MXCloudDocDialog.h"
#include "MXConvertDlg.h"
#include "MXConvertThread.h"
#include "MXCrossSignatureDlg.h"
#include "MXCrossSignatureSetDlg.h"
#include "MXDocManager.h"
#include "MXLogin.h"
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
#include "../printtest.h"
#include "MXFrame.h"
#include "MXPrintDialog.h"
#include "MXPrintPagePreview.h"
#include "MXPrintPageView.h"
#include "MXPrintSet.h"
#include "MXDocPropDialog.h"
#include "MXFindCtrl.h"
#include "MXFindDialog.h"
#include "MXTinyTabWidget.h"
#include "MXInsertEmptyPageDlg.h"
#include "MXInsertFileDlg.h"
#include "MXLinkAnnotDialog.h"
#include "MXPageInsert.h"
#include "verify.h"
#include "MXMessageBox.h"
#include "MXUpdateManager.h"
#include "MXButton.h"
#include "OfdChildFrame.h"
#include <QLabel>
#include <QScreen>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QThread>
#include <QFileDialog>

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

// The cross-page dialog, then the distribution dialog its link opens, each
// saved once on screen and closed.
void grabCrossWhenShown(MXSign *sign, const QString &out)
{
    auto *poll = new QTimer(sign);
    poll->setInterval(50);
    auto opened = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, sign, [sign, out, poll, opened]() {
        MXCrossSignatureDlg *dialog = sign->crossSignatureDlg();
        if (!dialog || !dialog->isVisible())
            return;
        auto *set = qobject_cast<MXCrossSignatureSetDlg *>(QApplication::activeModalWidget());
        if (!set) {
            if (*opened)
                return;
            *opened = true;
            if (dialog->grab().save(out))
                std::printf("saved %s (%d x %d)\n", qPrintable(out), dialog->width(), dialog->height());
            // The link's own signal, as a click on it gives.
            QTimer::singleShot(0, dialog->settingsLink(), [dialog]() {
                emit dialog->settingsLink()->linkActivated(QStringLiteral("骑缝章设置"));
            });
            return;
        }
        poll->stop();
        const QFileInfo info(out);
        const QString second = info.path() + QLatin1Char('/') + info.completeBaseName()
            + QStringLiteral("-set.") + info.suffix();
        if (set->grab().save(second))
            std::printf("saved %s (%d x %d)\n", qPrintable(second), set->width(), set->height());
        set->reject();
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    poll->start();
}

// The seal command, or with `cross` the cross-page seal command.
int runSeal(const QString &path, const QString &grab, bool cross = false)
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
        if (cross)
            grabCrossWhenShown(&sign, grab);
        else
            grabWhenShown(&sign, grab);
    }
    if (!(cross ? sign.ShowCrossSign() : sign.ShowSign())) {
        std::printf("no seal chosen\n");
        std::fflush(stdout);
        return grab.isEmpty() ? 1 : 0;
    }
    if (cross)
        view.setSimpleSign(sign.getCrossSignData());
    else
        view.setSimpleSign(sign.getSignData(QString()));
    view.setTool(cross ? 6 : 4);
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
        if (!args.isSet(QStringLiteral("start"))) {
            runModal(&dialog, grab);
            return 0;
        }
        // The batch is started once the dialog is up, and the dialog
        // grabbed (or left open) once every row has its state.
        dialog.show();
        auto *poll = new QTimer(&dialog);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, poll, grab]() {
            if (!dialog.thread()) {
                dialog.findChild<QPushButton *>(QStringLiteral("dlgOK"))->click();
                return;
            }
            if (dialog.thread()->isRunning())
                return;
            poll->stop();
            QTimer::singleShot(300, &dialog, [&dialog, grab]() {
                if (!grab.isEmpty()) {
                    dialog.grab().save(grab);
                    dialog.reject();
                }
            });
        });
        poll->start();
        dialog.exec();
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

// Grabs the print dialog once it is up and its preview drawn, then closes it.
void grabPrintDialog(const QString &out)
{
    auto *poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, out]() {
        auto *dialog = qobject_cast<MXPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        auto save = [dialog, out]() {
            const bool saved = dialog->grab().save(out);
            std::printf("%s %s (%d x %d)\n", saved ? "saved" : "could not save", qPrintable(out), dialog->width(),
                        dialog->height());
            std::fflush(stdout);
            dialog->reject();
        };
        if (!dialog->preview()->view()->picture().isNull())
            save();
        else
            QObject::connect(dialog->preview(), &MXPrintPagePreview::previewReady, dialog, save);
    });
    poll->start();
}

int runPrint(const QString &file, const QString &grab)
{
    QTemporaryDir folder;
    folder.setAutoRemove(false);
    PrintTest::PdfBackend printer(folder.filePath(QStringLiteral("print.pdf")));
    MXPrinterBackend::setSystemReplacement(&printer);
    QMainWindow top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *frame = new MXFrame(&top, false);
    top.setCentralWidget(frame);
    top.resize(1100, 760);
    top.show();
    if (!frame->openFile(file)) {
        std::fprintf(stderr, "mxdialogs: cannot open %s\n", qPrintable(file));
        return 1;
    }
    std::printf("printing into %s\n", qPrintable(printer.file));
    std::fflush(stdout);
    if (!grab.isEmpty())
        grabPrintDialog(grab);
    QTimer::singleShot(0, frame, [frame]() {
        MXPrintSet *job = MXPrintSet::printFromWindow(frame, frame->activeMdiChild());
        if (!job) {
            std::printf("nothing printed\n");
            QApplication::quit();
            return;
        }
        // The program ends once the run has written its file.
        QObject::connect(job, &MXPrintSet::printFinished, [](bool printed) {
            std::printf("%s\n", printed ? "printed" : "print failed");
            QApplication::quit();
        });
    });
    const int rc = QApplication::exec();
    MXPrinterBackend::setSystemReplacement(nullptr);
    delete frame;
    return rc;
}

// "文档属性" or "查找" for FILE open in a main frame.
int runFrameDialog(QCommandLineParser &args)
{
    const QStringList files = args.positionalArguments();
    if (files.size() != 1)
        args.showHelp(2);
    QMainWindow top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *frame = new MXFrame(&top, false);
    top.setCentralWidget(frame);
    top.resize(MXUtil_scalePixel(1200), MXUtil_scalePixel(760));
    top.show();
    if (!frame->openFile(files.first()) || !frame->activeMdiChild()) {
        std::fprintf(stderr, "mxdialogs: cannot open %s\n", qPrintable(files.first()));
        delete frame;
        return 1;
    }
    MXFixedChildFrame *window = frame->activeMdiChild();
    const QDeadlineTimer deadline(30000);
    while (!(window->getView() && window->getView()->getDoc()) && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    const QString grab = args.value(QStringLiteral("grab"));
    int rc = 0;
    if (args.isSet(QStringLiteral("properties"))) {
        MXDocPropDialog dialog(frame);
        if (auto *tabs = dialog.findChild<MXTinyTabWidget *>())
            tabs->setCurrentIndex(args.value(QStringLiteral("page")).toInt());
        rc = runModal(&dialog, grab);
        std::printf("dialog %s\n", rc == QDialog::Accepted ? "accepted" : "closed");
        rc = 0;
    } else {
        MXFindDialog *dialog = frame->getFindDlg();
        dialog->show();
        const QString text = args.value(QStringLiteral("text"));
        if (!text.isEmpty()) {
            dialog->findChild<QLineEdit *>(QStringLiteral("findText"))->setText(text);
            dialog->findCtrl()->slotFindTextChanged(text);
            dialog->findNext();
        }
        if (grab.isEmpty()) {
            rc = QApplication::exec();
        } else {
            for (int round = 0; round < 20; ++round)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            rc = dialog->grab().save(grab) ? 0 : 1;
            std::printf("%s %s\n", rc == 0 ? "grabbed" : "cannot write", qPrintable(grab));
        }
    }
    delete frame;
    return rc;
}

// Answers the modal windows of an insertion or link step: a file chooser
// gets `choose`, the step's dialog is saved as `grab` and closed.
void grabStepDialog(QObject *owner, const QString &choose, const QString &grab)
{
    auto *poll = new QTimer(owner);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, owner, [choose, grab]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            chooser->selectFile(choose);
            QMetaObject::invokeMethod(chooser, "accept");
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || !dialog->isVisible()
            || !(qobject_cast<MXInsertEmptyPageDlg *>(dialog) || qobject_cast<MXInsertFileDlg *>(dialog)
                 || qobject_cast<MXLinkAnnotDialog *>(dialog)))
            return;
        const bool saved = dialog->grab().save(grab);
        std::printf("%s %s (%d x %d)\n", saved ? "grabbed" : "cannot write", qPrintable(grab), dialog->width(),
                    dialog->height());
        dialog->reject();
    });
    poll->start();
}

int runInsertOrLink(const QCommandLineParser &args)
{
    const QStringList files = args.positionalArguments();
    if (files.size() != 1)
        return 2;
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QMainWindow top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *frame = new MXFrame(&top, false);
    top.setCentralWidget(frame);
    top.resize(MXUtil_scalePixel(1100), MXUtil_scalePixel(760));
    top.show();
    if (!frame->openFile(files.first())) {
        std::fprintf(stderr, "mxdialogs: cannot open %s\n", qPrintable(files.first()));
        delete frame;
        return 1;
    }
    const QString grab = args.value(QStringLiteral("grab"));
    if (!grab.isEmpty())
        grabStepDialog(frame, files.first(), grab);
    MXDocument *doc = frame->activeMdiChild()->getDoc();
    if (args.isSet(QStringLiteral("link"))) {
        const bool made = MXLinkAnnotDialog::run(frame, {QPoint(20, 20), QPoint(160, 80)}, 1);
        std::printf("link %s\n", made ? "made on page 1" : "not made");
    } else {
        const bool changed = args.isSet(QStringLiteral("insert-page")) ? MXPageInsert::insertBlankPage(frame, 1)
                                                                       : MXPageInsert::insertFromFile(frame, 1);
        std::printf("%s; %d pages\n", changed ? "inserted" : "nothing inserted", doc->getPageCount());
    }
    const QString save = args.value(QStringLiteral("save"));
    if (!save.isEmpty())
        std::printf("save as %s: %s\n", qPrintable(save), doc->saveAs(save) ? "done" : "failed");
    delete frame;
    return 0;
}

// --update opens FILE in a main frame and runs its window's 帮助 → 检查更新
// command as the menu does: every box is printed and answered 是 (or 确定),
// and with --grab the screen is saved as OUT while the first is open.
int runUpdate(const QCommandLineParser &args)
{
    const QStringList files = args.positionalArguments();
    if (files.size() != 1)
        return 2;
    QMainWindow top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *frame = new MXFrame(&top, false);
    top.setCentralWidget(frame);
    top.resize(MXUtil_scalePixel(1200), MXUtil_scalePixel(760));
    top.show();
    auto *window = qobject_cast<OfdChildFrame *>(frame->openFile(files.first()) ? frame->activeMdiChild() : nullptr);
    if (!window) {
        std::fprintf(stderr, "mxdialogs: cannot open %s as OFD\n", qPrintable(files.first()));
        delete frame;
        return 1;
    }
    const QString grab = args.value(QStringLiteral("grab"));
    int boxes = 0;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        auto *box = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        QStringList lines;
        for (QLabel *label : box->findChildren<QLabel *>())
            lines << label->text();
        std::printf("box: %s\n", qPrintable(lines.join(QLatin1Char(' ')).simplified()));
        if (boxes++ == 0 && !grab.isEmpty()) {
            QApplication::processEvents();
            const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(grab);
            std::printf("%s %s\n", saved ? "grabbed" : "cannot write", qPrintable(grab));
        }
        auto *button = box->findChild<MXButton *>(QStringLiteral("YesBtn"));
        if (!button || !button->isVisible())
            button = box->findChild<MXButton *>(QStringLiteral("OkBtn"));
        QTimer::singleShot(0, box, [box, button]() {
            if (button)
                box->on_btn_clicked(button);
            else
                box->close();
        });
    });
    answer.start();
    QObject source;
    source.setObjectName(QStringLiteral("ribbon_start_popup_help_update"));
    // The silent check the frame started may still run: the command then
    // says so; otherwise its own check runs in the background.
    QElapsedTimer clock;
    clock.start();
    while (MXUpdateManager::instance()->isBusy() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window->onRibbonControlEvent(&source, QStringLiteral("clicked()"), {});
    while ((MXUpdateManager::instance()->isBusy() || boxes == 0) && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    delete frame;
    return boxes >= 1 ? 0 : 1;
}

} // namespace

// "登录" (on the password page with --page 0) or "远程文件", alone.
int runAccountDialog(const QCommandLineParser &args)
{
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    if (args.isSet(QStringLiteral("remote"))) {
        MXCloudDocDialog dialog(nullptr);
        return runModal(&dialog, args.value(QStringLiteral("grab")));
    }
    MXLogin dialog(nullptr, nullptr);
    if (args.value(QStringLiteral("page")) == QLatin1String("0"))
        dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    return runModal(&dialog, args.value(QStringLiteral("grab")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addPositionalArgument(QStringLiteral("file"), QStringLiteral("OFD or PDF document"));
    args.addOption({QStringLiteral("watermark"), QStringLiteral("the watermark dialog")});
    args.addOption({QStringLiteral("antifake"), QStringLiteral("the trace watermark dialog")});
    args.addOption({QStringLiteral("watermark-mng"), QStringLiteral("the watermark management dialog")});
    args.addOption({QStringLiteral("convert"), QStringLiteral("the conversion dialog with the OFD files given")});
    args.addOption({QStringLiteral("start"), QStringLiteral("with --convert: start the batch at once")});
    args.addOption({QStringLiteral("export"), QStringLiteral("the export dialog for the document")});
    args.addOption({QStringLiteral("seal"), QStringLiteral("seal the document"), QStringLiteral("FILE")});
    args.addOption({QStringLiteral("cross-seal"), QStringLiteral("seal the document across pages"), QStringLiteral("FILE")});
    args.addOption({QStringLiteral("print"), QStringLiteral("the print dialog over the document's window")});
    args.addOption({QStringLiteral("properties"), QStringLiteral("the properties dialog in a main frame")});
    args.addOption({QStringLiteral("find"), QStringLiteral("the find dialog in a main frame")});
    args.addOption({QStringLiteral("page"), QStringLiteral("the properties tab shown first (0-4)"), QStringLiteral("N")});
    args.addOption({QStringLiteral("text"), QStringLiteral("text to find once"), QStringLiteral("TEXT")});
    args.addOption({QStringLiteral("insert-page"), QStringLiteral("insert a blank page into the document")});
    args.addOption({QStringLiteral("insert-file"), QStringLiteral("insert pages of a file into the document")});
    args.addOption({QStringLiteral("link"), QStringLiteral("make a link on page 1 of the document")});
    for (const char *mode : {"sign-properties", "batch-verify", "certificate"})
        args.addOption({QLatin1String(mode), QStringLiteral("verify and show"), QStringLiteral("FILE")});
    args.addOption({QStringLiteral("login"), QStringLiteral("the login dialog")});
    args.addOption({QStringLiteral("remote"), QStringLiteral("the remote document dialog")});
    args.addOption({QStringLiteral("update"), QStringLiteral("check for an update from the document's window")});
    args.addOption({QStringLiteral("grab"), QStringLiteral("save the dialog as a picture"), QStringLiteral("OUT")});
    args.addOption({QStringLiteral("save"), QStringLiteral("save the document afterwards"), QStringLiteral("OUT")});
    args.addHelpOption();
    args.process(app);
    if (args.isSet(QStringLiteral("seal"))) {
        if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
            std::fprintf(stderr, "the theme \"default\" did not load\n");
        return runSeal(args.value(QStringLiteral("seal")), args.value(QStringLiteral("grab")));
    }
    if (args.isSet(QStringLiteral("cross-seal"))) {
        if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
            std::fprintf(stderr, "the theme \"default\" did not load\n");
        return runSeal(args.value(QStringLiteral("cross-seal")), args.value(QStringLiteral("grab")), true);
    }
    for (const char *mode : {"sign-properties", "batch-verify", "certificate"}) {
        if (!args.isSet(QLatin1String(mode)))
            continue;
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        return runVerify(QLatin1String(mode), args.value(QLatin1String(mode)),
                         args.value(QStringLiteral("grab")));
    }
    if (args.isSet(QStringLiteral("login")) || args.isSet(QStringLiteral("remote")))
        return runAccountDialog(args);
    if (args.isSet(QStringLiteral("update"))) {
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        const int rc = runUpdate(args);
        if (rc == 2)
            args.showHelp(2);
        return rc;
    }
    if (args.isSet(QStringLiteral("print"))) {
        if (args.positionalArguments().size() != 1)
            args.showHelp(2);
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        return runPrint(args.positionalArguments().first(), args.value(QStringLiteral("grab")));
    }
    if (args.isSet(QStringLiteral("properties")) || args.isSet(QStringLiteral("find"))) {
        MXUtil_Initialize();
        MXThemeManager::instance()->setTheme(QStringLiteral("default"));
        return runFrameDialog(args);
    }
    if (args.isSet(QStringLiteral("insert-page")) || args.isSet(QStringLiteral("insert-file"))
        || args.isSet(QStringLiteral("link"))) {
        const int rc = runInsertOrLink(args);
        if (rc == 2)
            args.showHelp(2);
        return rc;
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
        // The preview's page is drawn on a worker once the dialog is laid
        // out and shown: the picture is taken when it has arrived (or
        // after a minute without it).
        auto *composer = qobject_cast<MXWatermarkDialogBase *>(dialog.get());
        const QDeadlineTimer ceiling(60000);
        auto *poll = new QTimer(dialog.get());
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, dialog.get(), [&, composer, poll]() {
            if (composer && composer->previewImage().isNull() && !ceiling.hasExpired())
                return;
            poll->stop();
            QApplication::processEvents();
            const bool saved = dialog->grab().save(grab);
            std::printf("%s %s\n", saved ? "grabbed" : "cannot write", qPrintable(grab));
            app.exit(saved ? 0 : 1);
        });
        poll->start();
        return app.exec();
    }
    const int result = dialog->exec();
    std::printf("dialog %s\n", result == QDialog::Accepted ? "accepted" : "closed");
    const QString save = args.value(QStringLiteral("save"));
    if (!save.isEmpty())
        std::printf("save as %s: %s\n", qPrintable(save), doc.saveAs(save) ? "done" : "failed");
    return 0;
}
