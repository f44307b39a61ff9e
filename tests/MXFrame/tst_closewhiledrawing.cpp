// Nothing waits for a drawing: a tab, a view, a dialog or a job that goes
// away while one of its engine calls is under way goes at once, whatever
// that call is doing.  The engine's test hook holds every drawing as a
// device call that looks at no stop request would, until the test lets it
// go; each road is closed while its call is held, the close must come back
// with the call still held, and once the call is let go the worker ends on
// its own and frees what it alone still held (the sanitizers see any use
// after that).

#include "boxanswer.h"
#include "helddrawing.h"
#include "mainframetest.h"
#include "ofdbook.h"
#include "printtest.h"

#include "MXConvertDlg.h"
#include "MXConvertThread.h"
#include "MXDocManager.h"
#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXExportJob.h"
#include "MXFrame.h"
#include "MXPrintPreviewWorker.h"
#include "MXPrintSet.h"
#include "MXScale.h"
#include "zel.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <memory>

namespace {

const int kLong = 120000;

using MirvexTest::HeldDrawing;

// Every worker has ended and the document it held is gone.
bool workersEnded(const QPointer<MXDocument> &doc)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return MXDocWorkers::busy() == 0 && doc.isNull();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

// The child process of programEndsWithoutWaiting: a frame shows the PDF,
// its page's drawing is held for good, the window goes and the program
// ends as the program's main does.
int endingChild(int argc, char **argv, const QString &path)
{
    QApplication app(argc, argv);
    MXUtil_setScaleDpi(96);
    HeldDrawing hold(600000);
    const int code = [&]() {
        MainFrameTest::FrameWindow shown;
        shown.top->resize(1000, 800);
        shown.top->show();
        if (!shown.frame->openFile(path))
            return 3;
        QDeadlineTimer ceiling(kLong);
        while (!hold.holding() && !ceiling.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!hold.holding())
            return 4;
        return 0;
    }();
    // Told before the end, so that the test knows the drawing was held.
    std::printf("held, ending\n");
    std::fflush(stdout);
    MXDocWorkers::endProcessIfBusy(code);
    return 5; // the worker still draws: the end had to come through the line above
}

} // namespace

class tst_CloseWhileDrawing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tabGoesAtOnce_data();
    void tabGoesAtOnce();
    void viewGoesDuringAThumbnail();
    void previewGoesAtOnce();
    void printRunLetGo();
    void exportStoppedAtOnce();
    void conversionDialogGoesAtOnce();
    void programEndsWithoutWaiting();

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

void tst_CloseWhileDrawing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
    m_pdf = writeFile(m_dir, QStringLiteral("one.pdf"), MainFrameTest::makePdf(2));
    QVERIFY(!m_pdf.isEmpty());
}

void tst_CloseWhileDrawing::tabGoesAtOnce_data()
{
    QTest::addColumn<bool>("ahead");
    QTest::newRow("page view block") << false;
    QTest::newRow("first page opened ahead") << true;
}

// A document window's tab closes while a block of its page (or the first
// page read ahead, as the program does for its first path) is being drawn.
void tst_CloseWhileDrawing::tabGoesAtOnce()
{
    QFETCH(bool, ahead);
    const QString path = writeFile(m_dir, ahead ? QStringLiteral("ahead.pdf") : QStringLiteral("tab.pdf"),
                                   MainFrameTest::makePdf(2));
    HeldDrawing hold;
    MainFrameTest::BoxCatcher boxes;
    MainFrameTest::FrameWindow shown;
    shown.top->resize(1000, 800);
    shown.top->show();
    if (ahead) {
        MXDocManager::instance()->openAhead(path);
        QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);
    }
    QVERIFY(shown.frame->openFile(path));
    QCOMPARE(shown.tabCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);
    QPointer<MXDocument> doc = MXDocManager::instance()->getDoc(path);
    QVERIFY(doc);

    QVERIFY(shown.tabs()->removeTab(0));
    // The window goes once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(hold.holding(), "the tab's close waited for the drawing");
    QCOMPARE(shown.tabCount(), 0);
    QVERIFY(!MXDocManager::instance()->getDoc(path));
    QVERIFY(doc); // the worker still holds it

    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(doc), kLong);
    QCOMPARE(hold.onGuiThread(), 0);
    QVERIFY(boxes.take().isEmpty());
    // The same text opens again as a new document.
    QVERIFY(shown.frame->openFile(path));
    QCOMPARE(shown.tabCount(), 1);
}

// The thumbnails' pictures come through the page view's queue: the view
// going away lets the thumbnail being drawn go on alone.
void tst_CloseWhileDrawing::viewGoesDuringAThumbnail()
{
    HeldDrawing hold;
    QPointer<MXDocument> doc = MXDocManager::instance()->open(m_pdf);
    QVERIFY(doc);
    auto view = std::make_unique<MXDocViewScene>();
    view->loadDoc(doc);
    MXDocViewRenderJob job;
    job.page = 1;
    job.physicalRect = QRectF(QPointF(0, 0), QSizeF(doc->getPageSize(1)));
    job.zoom = 0.2f;
    QSignalSpy rendered(view->renderQueue(), &MXDocViewRenderQueue::blockRendered);
    view->renderQueue()->replaceThumbnailJobs({job});
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);

    view.reset();
    MXDocManager::instance()->close(m_pdf);
    QVERIFY2(hold.holding(), "the view or the document's close waited for the thumbnail");
    QVERIFY(doc);
    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(doc), kLong);
    QCOMPARE(rendered.count(), 0);
}

// The print dialog's preview: the dialog's worker goes while its picture
// is drawn, and so does the document.
void tst_CloseWhileDrawing::previewGoesAtOnce()
{
    HeldDrawing hold;
    QPointer<MXDocument> doc = MXDocManager::instance()->open(m_pdf);
    QVERIFY(doc);
    auto worker = std::make_unique<MXPrintPreviewWorker>(doc);
    QSignalSpy rendered(worker.get(), &MXPrintPreviewWorker::rendered);
    MXPrintPreviewRequest request;
    request.job.pages = {1};
    request.size = QSize(200, 280);
    worker->post(request);
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);

    worker.reset();
    MXDocManager::instance()->close(m_pdf);
    QVERIFY2(hold.holding(), "the preview's end waited for its drawing");
    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(doc), kLong);
    QCOMPARE(rendered.count(), 0);
}

// A print run whose document closes mid-page: the run is stopped and let
// go, the job says it did not print, and the run withdraws its sheets
// from the printer once its call returns.
void tst_CloseWhileDrawing::printRunLetGo()
{
    HeldDrawing hold;
    QPointer<MXDocument> doc = MXDocManager::instance()->open(m_pdf);
    QVERIFY(doc);
    MainFrameTest::BoxCatcher boxes;
    PrintTest::RecorderBackend printers;
    auto job = std::make_unique<MXPrintSet>(nullptr);
    job->setBackend(&printers);
    job->printerName = printers.defaultPrinter();
    job->document = doc;
    job->updatePrintData();
    QSignalSpy finished(job.get(), &MXPrintSet::printFinished);
    job->printDocument(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);

    MXDocManager::instance()->close(m_pdf);
    QVERIFY2(hold.holding(), "closing the document waited for the print run");
    QVERIFY(!job->isPrinting());
    QVERIFY(finished.wait(kLong));
    QCOMPARE(finished.first().first().toBool(), false);
    job.reset();
    QVERIFY(hold.holding());

    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(doc), kLong);
    QVERIFY(printers.last->aborted);
    QVERIFY(!printers.last->ended);
}

// 停止 on the export's progress window ends the export at once, while its
// page is still being drawn; nothing is written.
void tst_CloseWhileDrawing::exportStoppedAtOnce()
{
    HeldDrawing hold;
    QPointer<MXDocument> doc = MXDocManager::instance()->open(m_pdf);
    QVERIFY(doc);
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(folder));
    MXExportJob job(doc, folder + QStringLiteral("/page.png"), QStringLiteral("all"));
    QTimer stopper;
    stopper.setInterval(10);
    QObject::connect(&stopper, &QTimer::timeout, [&]() {
        if (!hold.holding())
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(widget);
            if (QPushButton *stop = progress ? progress->findChild<QPushButton *>() : nullptr) {
                stopper.stop();
                stop->click();
            }
        }
    });
    stopper.start();
    QVERIFY(!job.runWithProgress(nullptr));
    QVERIFY2(hold.holding(), "停止 waited for the page being drawn");
    QCOMPARE(job.errorString(), QStringLiteral("stopped"));

    MXDocManager::instance()->close(m_pdf);
    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(doc), kLong);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The batch conversion's dialog closes (是 to its question) while a page is
// being converted; the batch ends on its own later and leaves no file.
void tst_CloseWhileDrawing::conversionDialogGoesAtOnce()
{
    const QString folder = m_dir.filePath(QStringLiteral("convert"));
    QVERIFY(QDir().mkpath(folder));
    const QString source = writeFile(m_dir, QStringLiteral("convert/book.ofd"), MirvexTest::makeOfdBook(2));
    QVERIFY(!source.isEmpty());
    HeldDrawing hold;
    BoxAnswerer boxes({MXMessageBox::Yes});
    auto dlg = std::make_unique<MXConvertDlg>(nullptr);
    dlg->addFiles({source});
    dlg->show();
    dlg->findChild<QPushButton *>(QStringLiteral("dlgOK"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);

    dlg->close();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"正在转换中，是否停止转换？"}, kLong);
    QVERIFY(!dlg->isVisible());
    dlg.reset();
    QVERIFY2(hold.holding(), "the dialog's end waited for the page being converted");

    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(nullptr), kLong);
    QVERIFY(!QFileInfo::exists(MXConvertDlg::pdfTarget(source, QString())));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"book.ofd"});
}

// The program's end once its window is gone does not wait for a drawing
// that never ends.
void tst_CloseWhileDrawing::programEndsWithoutWaiting()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ending-child"), m_pdf});
    QVERIFY(child.waitForStarted(kLong));
    QVERIFY2(child.waitForFinished(kLong), "the program waited for the drawing at its end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("held, ending"));
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--ending-child") == 0)
        return endingChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    tst_CloseWhileDrawing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closewhiledrawing.moc"
