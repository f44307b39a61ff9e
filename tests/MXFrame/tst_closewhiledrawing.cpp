// Nothing waits for a drawing: a tab, a view, a dialog or a job that goes
// away while one of its engine calls is under way goes at once, whatever
// that call is doing.  The engine's test hook holds every drawing as a
// device call that looks at no stop request would, until the test lets it
// go; each road is closed while its call is held, and must come back with
// the call still held.  A road that waits for the call until the hold
// gives up comes back with it let go; one that waits with a time-out (a
// thread's wait of a few seconds) is found asleep in that wait, the call
// is let go then, and the road comes back after it (TimedWaitWatch); one
// that waits in a loop of events of its own turns the event loop, where an
// event posted before the road lets the call go, and comes back after it:
// all fail, by the order of events, not by a time.  Once the call is let go
// the worker ends on its own and frees what it alone still held (the
// sanitizers see any use after that).

#include "boxanswer.h"
#include "helddrawing.h"
#include "mainframetest.h"
#include "ofdbook.h"
#include "printtest.h"
#include "timedwaitwatch.h"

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
#include "MXProgramEnd.h"
#include "MXScale.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MainWindow.h"
#include "zel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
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
using MirvexTest::HeldRoad;
using MirvexTest::TimedWaitWatch;

// A road that waits for the held drawing until the hold gives up comes
// back after the hold's ceiling (20 s), the drawing let go.
const qint64 kHangMs = 20000;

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

// The child process of programEndsWithoutWaiting: the program's window
// shows the PDF, its page's drawing is held for good, the window is closed
// and the program ends through the program's own end.
int endingChild(int argc, char **argv, const QString &path)
{
    QApplication app(argc, argv);
    MXUtil_setScaleDpi(96);
    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        return 6;
    HeldDrawing hold;
    // From the close to the process's end: a timed wait found on the way
    // lets the drawing go, and the test is told.
    std::unique_ptr<TimedWaitWatch> watch;
    const int code = MXRunProgramWindow([&]() {
        MainWindow window;
        window.resize(1000, 800);
        window.show();
        window.handleMessage(path);
        QDeadlineTimer ceiling(kLong);
        while (!hold.holding() && !ceiling.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!hold.holding())
            return 4;
        // Told before the window closes, so that the test knows the drawing
        // was held, and times the end from here.
        std::printf("held, ending\n");
        std::fflush(stdout);
        watch = std::make_unique<TimedWaitWatch>(hold, [](const QByteArray &found) {
            std::printf("let go: the GUI thread was found in %s\n", found.constData());
            std::fflush(stdout);
        });
        QTimer::singleShot(0, &window, &QWidget::close);
        return app.exec();
    });
    // The worker still draws: the end had to come through the line above.
    return code == 0 ? 5 : code;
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

    // The window goes once control is back in the event loop.
    MX_VERIFY_RUN_HELD(hold, ahead ? "closing the tab of the page read ahead" : "closing the tab",
                       QVERIFY(shown.tabs()->removeTab(0));
                       QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete));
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

    MX_VERIFY_RUN_HELD(hold, "the view's end", view.reset());
    MX_VERIFY_RUN_HELD(hold, "the document's close", MXDocManager::instance()->close(m_pdf));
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

    MX_VERIFY_RUN_HELD(hold, "the preview's end", worker.reset());
    MX_VERIFY_RUN_HELD(hold, "the document's close", MXDocManager::instance()->close(m_pdf));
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

    MX_VERIFY_RUN_HELD(hold, "the document's close", MXDocManager::instance()->close(m_pdf));
    QVERIFY2(hold.holding(), "closing the document waited for the print run");
    QVERIFY(!job->isPrinting());
    QVERIFY(finished.wait(kLong));
    QCOMPARE(finished.first().first().toBool(), false);
    MX_VERIFY_RUN_HELD(hold, "the print job's end", job.reset());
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
    // From the click on 停止 until the export's call comes back.
    std::unique_ptr<HeldRoad> road;
    stopper.setInterval(10);
    QObject::connect(&stopper, &QTimer::timeout, [&]() {
        if (!hold.holding())
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(widget);
            if (QPushButton *stop = progress ? progress->findChild<QPushButton *>() : nullptr) {
                stopper.stop();
                road = std::make_unique<HeldRoad>(hold, "停止");
                stop->click();
            }
        }
    });
    stopper.start();
    const bool exported = job.runWithProgress(nullptr);
    QVERIFY2(road, "停止 was never shown");
    MX_VERIFY_CAME_BACK_HELD(*road);
    QVERIFY(!exported);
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

    // Its question asked and answered within, in the question's own loop.
    MX_VERIFY_RUN_HELD_ASKING(hold, "the conversion dialog's close", dlg->close());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"正在转换中，是否停止转换？"}, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kLong);
    MX_VERIFY_RUN_HELD(hold, "the conversion dialog's end", dlg.reset());
    QVERIFY2(hold.holding(), "the dialog's end waited for the page being converted");

    QVERIFY2(!hold.gaveUp(), "something waited for the held drawing until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(workersEnded(nullptr), kLong);
    QVERIFY(!QFileInfo::exists(MXConvertDlg::pdfTarget(source, QString())));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"book.ofd"});
}

// The program's end once its window is gone does not wait for a drawing
// that never ends: the child runs the program's window and its end.
void tst_CloseWhileDrawing::programEndsWithoutWaiting()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Settings and recent files of the child's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ending-child"), m_pdf});
    QVERIFY(child.waitForStarted(kLong));
    QDeadlineTimer ceiling(kLong);
    while (!child.canReadLine() && child.state() == QProcess::Running && !ceiling.hasExpired())
        child.waitForReadyRead(int(std::max<qint64>(1, ceiling.remainingTime())));
    QElapsedTimer answer;
    answer.start();
    QCOMPARE(QString::fromUtf8(child.readLine()).trimmed(), QStringLiteral("held, ending"));
    QVERIFY2(child.waitForFinished(kLong), "the program waited for the drawing at its end");
    const qint64 ms = answer.elapsed();
    qInfo("the program's end came in %lld ms with the drawing held", ms);
    // A wait with a time-out on the way lets the drawing go: the end then
    // came after it.
    const QByteArray rest = child.readAllStandardOutput().trimmed();
    QVERIFY2(!rest.startsWith("let go"), ("the program's end waited for its worker: " + rest
                                          + "; the held drawing was let go then, and the program ended only after")
                                             .constData());
    QVERIFY2(ms < kHangMs,
             qPrintable(QStringLiteral("the program's end took %1 ms: it waited for the held drawing").arg(ms)));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, "the program crashed at its end");
    const int code = child.exitCode();
    const char *meaning = code == 4   ? "the page's drawing was never held"
                          : code == 5 ? "the window's end came back to its caller, not through the program's own end"
                          : code == 6 ? "the theme could not be set"
                                      : "the program's own code";
    QVERIFY2(code == 0, qPrintable(QStringLiteral("the program ended with %1: %2").arg(code).arg(QLatin1String(meaning))));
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
