// The program's end while an export of its document runs, the page being
// written held on the worker: whatever ends the program (the window's
// close button, the window manager's close, another client destroying the
// window), the process ends and nothing of the export stays on disk: not
// the copy of the document it converts (in $TMPDIR, unsaved edits and
// all) nor the temporary file beside the target.  Each road runs in a
// child process of its own, which runs the program's window and its end
// (MXRunProgramWindow) as the program does; the test lists the child's
// $TMPDIR, a folder of the test's, and the export's folder after it.
//
// And the boxes that say how a print or an export ended take the window's
// close: the box and the window go, and a print's spool file is gone
// before the box shows.
#include "boxanswer.h"
#include "closeroads.h"
#include "helddrawing.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "partlydrawnofd.h"
#include "pressexport.h"
#include "printtest.h"
#include "xserverinput.h"

#include "Export.h"
#include "MXChildFrame.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXNavigationBar.h"
#include "MXPrintSet.h"
#include "MXProgramEnd.h"
#include "MXScale.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QMutex>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

const int kLong = 120000;

// The program's end once the close is sent, and a close taken: at once is
// the aim; this is a bar for a hang, well below the hold's ceiling.
const int kEndBarMs = 20000;
// A held page lets go only after the bar, so that a close that waited for
// it is told apart.
const int kHoldMs = 60000;

using MirvexTest::HeldDrawing;

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// What the export has on disk while it runs: its copy of the document in
// $TMPDIR and the temporary file beside its target.
bool exportOnDisk(const QString &folder)
{
    bool copy = false;
    for (const QString &name : filesIn(QDir::tempPath()))
        copy = copy || name.startsWith(QLatin1String("mirvex-export-"));
    bool temporary = false;
    for (const QString &name : filesIn(folder))
        temporary = temporary || name.startsWith(QLatin1String(".mxsave-"));
    return copy && temporary;
}

// The window manager's close as a window manager sends it: stamped with
// the X server's time of the moment (read from a property change on a
// window of the sender's own), where a tool sends CurrentTime.
bool sendStampedClose(QWidget *window)
{
    const MirvexTest::XServerInput::Connection x;
    if (!x.get())
        return false;
    xcb_connection_t *c = x.get();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t own = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t stamp = x.atom("MIRVEX_TEST_TIME");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (property)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (property)
            break;
    }
    xcb_destroy_window(c, own);
    xcb_flush(c);
    return time != XCB_CURRENT_TIME && MirvexTest::sendWindowManagerClose(window, time);
}

// Another client destroys the window's X window (XDestroyWindow), as a
// tool such as "xdotool windowclose" does: no close request.
bool destroyFromOutside(QWidget *window)
{
    const MirvexTest::XServerInput::Connection x;
    return x.get() && x.done(xcb_destroy_window_checked(x.get(), xcb_window_t(window->winId())));
}

bool needsX(const QString &road)
{
    return road == QLatin1String("wm") || road == QLatin1String("manager") || road == QLatin1String("destroy");
}

// Holds every drawing begun on a worker while the export's files are on
// disk, until let go: the export's page (whatever stop is asked, as a
// heavy page's drawing holds its worker), and any drawing of the page view
// meanwhile.  Drawings before, which hold the document while they draw,
// are let through: the export must get as far as its page.
struct ExportHold
{
    static QMutex lock;
    static QWaitCondition wake;
    static QString folder;
    static bool released;
    static int inside;

    static void enter(void *)
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread() || !exportOnDisk(folder))
            return;
        QMutexLocker locker(&lock);
        ++inside;
        while (!released)
            wake.wait(&lock);
        --inside;
    }
    static bool holding()
    {
        QMutexLocker locker(&lock);
        return inside > 0;
    }
    static void release()
    {
        QMutexLocker locker(&lock);
        released = true;
        wake.wakeAll();
    }
};
QMutex ExportHold::lock;
QWaitCondition ExportHold::wake;
QString ExportHold::folder;
bool ExportHold::released = false;
int ExportHold::inside = 0;

// The child: the program's window shows the book, 导出 → PDF of all its
// pages into `folder` runs from the window's command with its page held,
// and the road ends the program.  Tells the test "held" once the export's
// files are on disk, and what the driver could not do as "failed: ...".
// Exits as the program does.
int endingChild(int argc, char **argv, const QString &road, const QString &book, const QString &folder)
{
    QApplication app(argc, argv);
    MXUtil_setScaleDpi(96);
    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        return 6;
    MXDocManager::instance();
    ExportHold::folder = folder;
    zel_set_drawing_hook_for_test(&ExportHold::enter, nullptr);
    const auto say = [](const QString &line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    return MXRunProgramWindow([&]() {
        MainWindow window;
        window.resize(1200, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, kLong))
            return 7;
        if (!window.frame()->openFile(book))
            return 8;
        const QPointer<MXFixedChildFrame> tab = window.frame()->activeMdiChild();
        if (!tab)
            return 8;
        // Fills the export dialog once it is up and presses 导出.
        QTimer filler;
        filler.setInterval(10);
        QObject::connect(&filler, &QTimer::timeout, [&]() {
            auto *dialog = qobject_cast<Export *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            filler.stop();
            dialog->findChild<QComboBox *>(QStringLiteral("typeCombo"))->setCurrentIndex(0);
            dialog->findChild<QRadioButton *>(QStringLiteral("allpage"))->setChecked(true);
            dialog->findChild<QLineEdit *>(QStringLiteral("savePath"))->setText(folder);
            dialog->findChild<QPushButton *>(QStringLiteral("exportBtn"))->click();
        });
        filler.start();
        // The road once the progress shows with the page held and the
        // export's files on disk; for the tab's close and 停止, the
        // program's end after them.
        enum Step { Waiting, Closed, LetGo, Ended } step = Waiting;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&]() {
            QMainWindow *shown = &window;
            if (step == Waiting) {
                QProgressDialog *progress = tab ? shownProgress(tab) : nullptr;
                if (!progress || !ExportHold::holding() || !exportOnDisk(folder))
                    return;
                say(QStringLiteral("held"));
                step = Closed;
                bool sent = false;
                if (road == QLatin1String("caption"))
                    sent = clickCaptionClose(window.frame());
                else if (road == QLatin1String("tab") || road == QLatin1String("tab, then window"))
                    sent = clickTabClose(window.frame(), tab);
                else if (road == QLatin1String("stop")) {
                    QPushButton *stop = progress->findChild<QPushButton *>();
                    sent = stop && clickAsAPerson(stop, stop->rect().center());
                } else if (road == QLatin1String("wm"))
                    sent = MirvexTest::sendWindowManagerClose(shown);
                else if (road == QLatin1String("manager"))
                    sent = sendStampedClose(shown);
                else if (road == QLatin1String("destroy"))
                    sent = destroyFromOutside(shown);
                if (!sent) {
                    say(QStringLiteral("failed: the close could not be sent"));
                    app.exit(9);
                }
                return;
            }
            // The tab's close and 停止 end the export, the page still held.
            const bool ended = tab.isNull() || !shownProgress(tab);
            if (step == Closed && road == QLatin1String("tab, then window") && ended) {
                // The window closed while the worker is still held.
                step = Ended;
                if (!clickCaptionClose(window.frame())) {
                    say(QStringLiteral("failed: the window's close could not be clicked"));
                    app.exit(9);
                }
            } else if (step == Closed && (road == QLatin1String("tab") || road == QLatin1String("stop")) && ended) {
                // The worker let go, it ends on its own; then the window.
                step = LetGo;
                ExportHold::release();
            } else if (step == LetGo && MXDocWorkers::busy() == 0) {
                step = Ended;
                say(QStringLiteral("the worker ended"));
                window.close();
            }
        });
        driver.start();
        QTimer::singleShot(0, tab, [&]() {
            QMetaObject::invokeMethod(tab, "on_appmenu_export_clicked", Qt::DirectConnection);
        });
        const int code = app.exec();
        // The program's end: a worker still held stays so.
        if (MXDocWorkers::busy() == 0)
            zel_set_drawing_hook_for_test(nullptr, nullptr);
        return code;
    });
}

// A queue's print target as far as its spool file goes: the file is made
// with the target and removed with it (as MXPrinterTarget does for a
// queue), the sheets recorded.
class SpoolingBackend : public PrintTest::RecorderBackend
{
public:
    explicit SpoolingBackend(const QString &folder) : m_folder(folder) {}
    MXPrintTarget *openTarget(const MXPrintTargetSetup &setup, QString *error) override
    {
        MXPrintTarget *inner = RecorderBackend::openTarget(setup, error);
        if (!inner)
            return nullptr;
        QTemporaryFile file(m_folder + QStringLiteral("/mirvex-print-XXXXXX.pdf"));
        file.setAutoRemove(false);
        if (file.open())
            spool = file.fileName();
        return new Target(inner, spool);
    }
    QString spool;

private:
    class Target : public PrintTest::ForwardingTarget
    {
    public:
        Target(MXPrintTarget *inner, const QString &spool) : ForwardingTarget(inner), m_spool(spool) {}
        ~Target() override { QFile::remove(m_spool); }

    private:
        const QString m_spool;
    };
    const QString m_folder;
};

// The box that says how the work ended, shown.
MXMessageBox *shownResult(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MXMessageBox *>(widget);
        if (box && box->isVisible() && boxText(box) == text)
            return box;
    }
    return nullptr;
}

// Once the box saying `text` shows: whether the spool file (if any) was
// still there, then the close by `road`; a close not taken within the bar
// is said, and the box answered so that the test goes on.
struct BoxCloser
{
    QString road;
    QString text;
    MainWindow *shown = nullptr;
    QPointer<QWidget> tab;
    QString spool;
    bool seen = false;
    bool spoolThere = false;
    bool sent = false;
    bool taken = false;
    bool boxWent = false;
    QPointer<MXMessageBox> box;
    QElapsedTimer since;
    QTimer driver;

    void start()
    {
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [this]() { tick(); });
        driver.start();
    }
    void tick()
    {
        if (!seen) {
            box = shownResult(text);
            if (!box)
                return;
            seen = true;
            spoolThere = !spool.isEmpty() && QFileInfo::exists(spool);
            MirvexTest::grabShown(box, QStringLiteral("closeleftovers-box-%1").arg(road));
            sent = closeBy(road, shown, tab);
            since.start();
            return;
        }
        if (closedBy(road, shown)) {
            taken = true;
            boxWent = !box || !box->isVisible();
            driver.stop();
        } else if (since.elapsed() > kEndBarMs) {
            driver.stop();
            if (box)
                box->on_btn_clicked(box->findChild<MXButton *>(QStringLiteral("OkBtn")));
        }
    }
};

} // namespace

class tst_CloseLeftovers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void programEndLeavesNoExportFiles_data();
    void programEndLeavesNoExportFiles();
    void destroyedWindowComesBackWhenATabRefuses();
    void resultBoxTakesTheClose_data();
    void resultBoxTakesTheClose();

private:
    QTemporaryDir m_dir;
    int m_runs = 0;
};

void tst_CloseLeftovers::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_CloseLeftovers::programEndLeavesNoExportFiles_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("window ×") << "caption";
    QTest::newRow("WM_DELETE_WINDOW") << "wm";
    QTest::newRow("window manager's close") << "manager";
    QTest::newRow("window destroyed by another client") << "destroy";
    QTest::newRow("tab ×, then window ×") << "tab, then window";
    QTest::newRow("tab × (the worker ends first)") << "tab";
    QTest::newRow("停止 (the worker ends first)") << "stop";
}

// The program ends on the road while the export's page is held, exit 0,
// and neither the export's copy of the document nor its temporary file
// beside the target stays: the worker that would have removed them never
// comes back.  The tab's close and 停止 end the export and the worker
// removes them itself once let go.
void tst_CloseLeftovers::programEndLeavesNoExportFiles()
{
    QFETCH(QString, road);
    if (needsX(road) && !MirvexTest::onXDisplay())
        QSKIP("the road is an X client's: it needs an X display (tst_closeleftovers_xdisplay runs it)");
    const QString base = m_dir.filePath(QStringLiteral("run-%1").arg(++m_runs));
    const QString tmp = base + QStringLiteral("/tmp");
    const QString folder = base + QStringLiteral("/out");
    const QString home = base + QStringLiteral("/home");
    for (const QString &dir : {tmp, folder, home})
        QVERIFY(QDir().mkpath(dir));
    const QString book = base + QStringLiteral("/book.ofd");
    QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(3)));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    child.setProcessEnvironment(env);
    // The platform is the test's, by the environment.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ending-child"), road, book, folder});
    QVERIFY(child.waitForStarted(kLong));
    QDeadlineTimer ceiling(kLong);
    while (!child.canReadLine() && child.state() == QProcess::Running && !ceiling.hasExpired())
        child.waitForReadyRead(int(std::max<qint64>(1, ceiling.remainingTime())));
    const QString first = QString::fromUtf8(child.readLine()).trimmed();
    if (first != QLatin1String("held")) {
        child.kill();
        child.waitForFinished(kLong);
        QFAIL(qPrintable(QStringLiteral("the export was never seen held with its files on disk (the child said "
                                        "\"%1\", exit %2)")
                             .arg(first)
                             .arg(child.exitCode())));
    }
    // After the tab's close and 停止 the program ends once the worker has
    // ended, the hold let go.
    const bool workerFirst = road == QLatin1String("tab") || road == QLatin1String("stop");
    const bool ended = child.waitForFinished(workerFirst ? kLong : kEndBarMs);
    if (!ended) {
        child.kill();
        child.waitForFinished(kLong);
    }
    const QString rest = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(ended, qPrintable(road + QStringLiteral(": the program lived on after the close (its window gone, "
                                                      "the export under way)")));
    QVERIFY2(!rest.contains(QLatin1String("failed")), qPrintable(rest));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, "the program crashed at its end");
    QVERIFY2(child.exitCode() == 0,
             qPrintable(QStringLiteral("the program ended with %1 (%2)").arg(child.exitCode()).arg(rest)));

    const QStringList leftInTmp = filesIn(tmp);
    const QStringList leftInFolder = filesIn(folder);
    QVERIFY2(leftInTmp.isEmpty() && leftInFolder.isEmpty(),
             qPrintable(road + QStringLiteral(": the program's end left [%1] in $TMPDIR and [%2] in the export's "
                                              "folder")
                                   .arg(leftInTmp.join(QStringLiteral(", ")), leftInFolder.join(QStringLiteral(", ")))));
}

// A tab that answers the close question as told.
class AnsweringFrame : public MXChildFrame
{
public:
    AnsweringFrame(MXMainWindow *window, bool agrees) : MXChildFrame(window, false), agrees(agrees) {}
    QString currentFile() override { return QStringLiteral("/tmp/answering.txt"); }
    bool close() override { return agrees; }
    bool agrees;
};

// The window destroyed by another client closes as a close does: when a
// tab keeps it (its question answered 取消), the window comes back on a new
// X window, shown, rather than leave the program without one.
void tst_CloseLeftovers::destroyedWindowComesBackWhenATabRefuses()
{
    if (!MirvexTest::onXDisplay())
        QSKIP("another client's XDestroyWindow needs an X display (tst_closeleftovers_xdisplay runs it)");
    std::unique_ptr<MainWindow> shown = makeProgramWindow();
    QVERIFY(shown);
    auto *refusing = new AnsweringFrame(shown->frame(), false);
    QVERIFY(shown->frame()->addChildFrame(refusing, true));
    const WId destroyed = shown->winId();
    QVERIFY(destroyFromOutside(shown.get()));
    QTRY_VERIFY2_WITH_TIMEOUT(shown->internalWinId() != destroyed && shown->internalWinId() != 0,
        "the window destroyed by another client did not come back when its tab kept it", kEndBarMs);
    QVERIFY(QTest::qWaitForWindowExposed(shown.get(), kLong));
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->frame()->titleBar()->naviBar()->getTabCount(), 1);
    refusing->agrees = true;
    QVERIFY(shown->close());
}

void tst_CloseLeftovers::resultBoxTakesTheClose_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("road");
    for (const char *work : {"print", "export"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1: tab ×").arg(QLatin1String(work)))) << work << "tab";
        QTest::newRow(qPrintable(QStringLiteral("%1: window ×").arg(QLatin1String(work)))) << work << "caption";
        QTest::newRow(qPrintable(QStringLiteral("%1: window manager's close").arg(QLatin1String(work))))
            << work << "manager";
    }
}

// The box that says how a print or an export ended ("打印完成，但第3页不完整。",
// "导出已停止，没有写入文件。") takes the close of the window under it: the
// box goes with the tab or the window.  A modal box made the toolkit drop
// every close until 确定.  The print's spool file is gone before the box
// shows: it stayed until 确定.
void tst_CloseLeftovers::resultBoxTakesTheClose()
{
    QFETCH(QString, work);
    QFETCH(QString, road);
    if (road == QLatin1String("manager") && !MirvexTest::onXDisplay())
        QSKIP("the window manager's close is an X client message: it needs an X display "
              "(tst_closeleftovers_xdisplay runs it)");
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
    const QString base = m_dir.filePath(QStringLiteral("run-%1").arg(++m_runs));
    QVERIFY(QDir().mkpath(base));
    const bool print = work == QLatin1String("print");
    const QString path = base + (print ? QStringLiteral("/partly.ofd") : QStringLiteral("/book.ofd"));
    QVERIFY(MirvexTest::writeFile(path, print ? MirvexTest::partlyDrawnOfd() : MirvexTest::makeOfdBook(3)));
    std::unique_ptr<HeldDrawing> hold;
    if (!print)
        hold = std::make_unique<HeldDrawing>(kHoldMs);
    std::unique_ptr<MainWindow> shown = makeProgramWindow();
    QVERIFY(shown);
    QVERIFY(shown->frame()->openFile(path));
    const QPointer<MXFixedChildFrame> tab = shown->frame()->activeMdiChild();
    QVERIFY(tab && tab->getDoc());

    BoxCloser closer;
    closer.road = road;
    closer.shown = shown.get();
    closer.tab = tab;
    if (print) {
        closer.text = QStringLiteral("打印完成，但第3页不完整。");
        SpoolingBackend printers(base);
        MXPrintSet job(shown->frame());
        job.setBackend(&printers);
        job.printerName = printers.defaultPrinter();
        job.document = tab->getDoc();
        job.pageList = {3};
        QSignalSpy finished(&job, &MXPrintSet::printFinished);
        closer.start();
        // The target, and its spool file, are made as the run starts.
        job.printDocument(tab);
        closer.spool = printers.spool;
        QVERIFY2(!printers.spool.isEmpty(), "the print's target made no spool file");
        QTRY_VERIFY_WITH_TIMEOUT(!closer.driver.isActive() || (finished.count() > 0 && !closer.seen), kLong);
    } else {
        closer.text = QStringLiteral("导出已停止，没有写入文件。");
        const QString folder = base + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder));
        // Fills the dialog and presses 导出; then 停止 once the page is held.
        QTimer::singleShot(0, [&]() { pressExport(folder); });
        bool stopped = false;
        QTimer stopper;
        stopper.setInterval(10);
        QObject::connect(&stopper, &QTimer::timeout, [&]() {
            QProgressDialog *progress = tab ? shownProgress(tab) : nullptr;
            if (!progress || !hold->holding())
                return;
            stopper.stop();
            QPushButton *stop = progress->findChild<QPushButton *>();
            stopped = stop && clickAsAPerson(stop, stop->rect().center());
        });
        stopper.start();
        closer.start();
        QVERIFY(QMetaObject::invokeMethod(tab, "on_appmenu_export_clicked", Qt::DirectConnection));
        QVERIFY2(stopped, "停止 could not be clicked");
        QTRY_VERIFY_WITH_TIMEOUT(!closer.driver.isActive(), kLong);
    }
    QVERIFY2(closer.seen, qPrintable(QStringLiteral("the box \"%1\" never showed").arg(closer.text)));
    QVERIFY2(closer.sent, "the close could not be sent (the X server refused it)");
    QVERIFY2(closer.taken, qPrintable(road + QStringLiteral(": the close was not taken while the box \"%1\" was "
                                                            "open")
                                                 .arg(closer.text)));
    QVERIFY2(closer.boxWent, qPrintable(QStringLiteral("the box stayed after the close")));
    if (print)
        QVERIFY2(!closer.spoolThere, "the print's spool file was still there while its box was open");
    if (hold) {
        hold->release();
        QTRY_VERIFY_WITH_TIMEOUT(MXDocWorkers::busy() == 0, kLong);
    }
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--ending-child") == 0)
        return endingChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    QApplication app(argc, argv);
    tst_CloseLeftovers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closeleftovers.moc"
