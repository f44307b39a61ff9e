// The program's window while a print or an export of its document runs
// under a progress window, its pages held on the worker: the progress
// stays above the window and keeps the keys, the window takes no other
// input, and its closes (the tab's close icon, the caption's close button,
// the window manager's close) stop the work and take the tab or window
// away at once, with nothing printed, written or said.
#include "boxanswer.h"
#include "closeroads.h"
#include "pressexport.h"
#include "helddrawing.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "printtest.h"
#include "screengrab.h"
#include "xserverinput.h"

#include "Export.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXExportJob.h"
#include "MXFindDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameApplicationBar.h"
#include "MXPrintSet.h"
#include "MXScale.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define MX_ASAN 1
#endif
#endif

namespace {

const int kLong = 120000;

// A close that waits for the held page comes only once the hold gives up
// (its ceiling, 30 s): the close must have been taken well before.  The
// aim is at once; this is a bar for a hang.
const int kCloseBarMs = 20000;

const char kNeedsX[] = "the window manager's close is an X client message: it needs an X display "
                       "(tst_progresscloses_xdisplay runs it)";

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// `object` lives on the calling thread's stack (AddressSanitizer's own
// stack of a function's locals included).
bool onThisStack(const void *object)
{
#ifdef MX_ASAN
    if (__asan_addr_is_in_fake_stack(__asan_get_current_fake_stack(), const_cast<void *>(object), nullptr, nullptr))
        return true;
#endif
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void *base = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    const auto *at = static_cast<const char *>(object);
    return known && at >= static_cast<const char *>(base) && at < static_cast<const char *>(base) + size;
}

// What was said instead of nothing, for a failure's message.
QString saidInstead(const QStringList &texts)
{
    return QStringLiteral(", and said \"%1\"").arg(texts.join(QStringLiteral("\", \"")));
}

bool findShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<MXFindDialog *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

// The program's window showing a book of three pages written at `path`,
// every drawing begun on a worker held.
struct ShownBook
{
    MirvexTest::HeldDrawing hold{30000};
    BoxAnswerer boxes;
    std::unique_ptr<MainWindow> shown;
    MXFrame *main = nullptr;
    QPointer<MXFixedChildFrame> window;

    bool open(const QString &path)
    {
        shown = makeProgramWindow();
        if (!MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)) || !shown)
            return false;
        main = shown->frame();
        if (!main->openFile(path))
            return false;
        window = main->activeMdiChild();
        return window && window->getDoc();
    }
    // The held drawings let go, and every worker ended.
    bool releaseAndWait()
    {
        hold.release();
        return QTest::qWaitFor(
            []() {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return MXDocWorkers::busy() == 0;
            },
            kLong);
    }
};

// A print of the shown document on a recorder, its progress over the
// document's window.
struct Printing
{
    PrintTest::RecorderBackend printers;
    std::unique_ptr<MXPrintSet> job;

    explicit Printing(ShownBook &book) : job(std::make_unique<MXPrintSet>(book.main))
    {
        job->setBackend(&printers);
        job->printerName = printers.defaultPrinter();
        job->document = book.window->getDoc();
        job->updatePrintData();
    }
};

// The roads, each once; the tab's × also twice, one window after another:
// the second window's tab shows its × where the first one's was, under a
// pointer that has not moved.
void addRoads()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("rounds");
    QTest::newRow("tab ×") << "tab" << 1;
    QTest::newRow("window ×") << "caption" << 1;
    QTest::newRow("window manager's close") << "manager" << 1;
    QTest::newRow("tab ×, twice") << "tab" << 2;
}

// The road named in a failure message, with the round when there are more.
QString roadIn(const QString &road, int round, int rounds)
{
    return rounds == 1 ? road : QStringLiteral("%1 (round %2 of %3)").arg(road).arg(round).arg(rounds);
}

} // namespace

class tst_ProgressCloses : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printClosedWhileHeld_data();
    void printClosedWhileHeld();
    void exportDialogsGoWithTheWindow();
    void exportClosedWhileHeld_data();
    void exportClosedWhileHeld();
    void inputHeldUnderProgress_data();
    void inputHeldUnderProgress();

private:
    static QString inputThrough(ShownBook &book, const QPointer<QProgressDialog> &progress, const QString &work,
        const QString &target);

    QTemporaryDir m_dir;
};

void tst_ProgressCloses::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
}

void tst_ProgressCloses::printClosedWhileHeld_data()
{
    addRoads();
}

// A print of the window's document, its page held, and the window closed
// by the road while the progress shows.  Under a window-modal progress
// the toolkit dropped all three closes until the print ended.
void tst_ProgressCloses::printClosedWhileHeld()
{
    QFETCH(QString, road);
    QFETCH(int, rounds);
    if (road == QLatin1String("manager") && !MirvexTest::onXDisplay())
        QSKIP(kNeedsX);
    for (int round = 1; round <= rounds; ++round) {
        const QString named = roadIn(road, round, rounds);
        ShownBook book;
        QVERIFY(book.open(m_dir.filePath(QStringLiteral("print-%1-%2.ofd").arg(road).arg(round))));
        MirvexTest::HeldDrawing &hold = book.hold;
        Printing printing(book);
        MXPrintSet *job = printing.job.get();
        QSignalSpy finished(job, &MXPrintSet::printFinished);
        job->printDocument(book.window);
        QVERIFY2(job->isPrinting(), "the print did not start");
        QPointer<QProgressDialog> progress = job->progressWindow();
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress && progress->isVisible() && hold.holding(), kLong);
        MirvexTest::grabShown(progress, QStringLiteral("progresscloses-print-%1").arg(road));

        QVERIFY2(closeBy(road, book.shown.get(), book.window),
            "the close could not be sent (the X server refused it)");
        QTRY_VERIFY2_WITH_TIMEOUT(closedBy(road, book.shown.get()),
            qPrintable(named + QStringLiteral(": the close was not taken while the print ran")), kCloseBarMs);
        QVERIFY2(hold.holding(), qPrintable(named + QStringLiteral(": the close waited for the page being printed")));
        QVERIFY2(!job->isPrinting(), qPrintable(named + QStringLiteral(": the print ran on after the close")));
        QVERIFY2(!progress || !progress->isVisible(), "the progress window stayed after the close");
        QVERIFY(finished.count() == 1 || finished.wait(kLong));
        QCOMPARE(finished.first().first().toBool(), false);

        QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
        QVERIFY(book.releaseAndWait());
        QVERIFY2(printing.printers.last && printing.printers.last->aborted,
            "the closed print's run was not given up");
        QVERIFY2(!printing.printers.last->ended, "the closed print's sheets went to the printer");
        QVERIFY2(book.boxes.texts.isEmpty(),
            qPrintable(named + QStringLiteral(": the closed print was to say nothing") + saidInstead(book.boxes.texts)));
    }
}

// The 导出 dialog and the export's progress belong to the document's
// window, and a close of the window takes them with it while the window's
// 导出 command still waits in them.  Made on that command's stack, as
// they were, the close deleted them under it and the command's end
// deleted them again: offscreen the program died, and an X display's
// order of closing could hide it.  Here each is looked for on the stack
// once the progress shows with the page held; one found there is named,
// and the export is stopped by 停止 rather than by a close.  Else the
// window is closed by its caption's × and the command comes back to find
// both gone with it.
void tst_ProgressCloses::exportDialogsGoWithTheWindow()
{
    const QString folder = m_dir.filePath(QStringLiteral("out-dialogs"));
    QVERIFY(QDir().mkpath(folder));
    ShownBook book;
    QVERIFY(book.open(m_dir.filePath(QStringLiteral("export-dialogs.ofd"))));
    MainWindow *shown = book.shown.get();
    const QPointer<MXFixedChildFrame> window = book.window;

    struct Seen
    {
        bool looked = false;
        bool sent = false;
        QStringList onStack;
        QPointer<Export> dialog;
        QPointer<QProgressDialog> progress;
    } seen;
    QTimer::singleShot(0, [&]() { pressExport(folder); });
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        QProgressDialog *progress = window ? shownProgress(window) : nullptr;
        if (!progress || !book.hold.holding())
            return;
        driver.stop();
        seen.looked = true;
        seen.progress = progress;
        seen.dialog = window->findChild<Export *>();
        if (seen.dialog && onThisStack(seen.dialog))
            seen.onStack << QStringLiteral("the 导出 dialog");
        if (onThisStack(progress))
            seen.onStack << QStringLiteral("the export's progress");
        if (!seen.onStack.isEmpty()) {
            progress->cancel();
            return;
        }
        seen.sent = closeBy(QStringLiteral("caption"), shown, window);
    });
    driver.start();
    QVERIFY(QMetaObject::invokeMethod(window, "on_appmenu_export_clicked", Qt::DirectConnection));
    driver.stop();
    QVERIFY2(seen.looked, "the export's progress was never seen with the page held");
    QVERIFY2(seen.onStack.isEmpty(),
        qPrintable(seen.onStack.join(QStringLiteral(" and "))
            + QStringLiteral(" lived on the stack under the window's 导出 command: a close of the window deletes it "
                             "there, and the command's end deletes it again")));
    QVERIFY2(seen.sent, "the window's close could not be sent");
    QTRY_VERIFY2_WITH_TIMEOUT(closedBy(QStringLiteral("caption"), shown),
        "the window's close was not taken while the export ran", kCloseBarMs);
    QVERIFY2(!seen.dialog, "the 导出 dialog stayed after its window's close");
    QVERIFY2(!seen.progress, "the export's progress stayed after its window's close");
    QVERIFY2(book.boxes.texts.isEmpty(),
        qPrintable(QStringLiteral("the closed export was to say nothing") + saidInstead(book.boxes.texts)));
    QVERIFY2(!book.hold.gaveUp(), "something waited for the held page until it gave up");
    QVERIFY(book.releaseAndWait());
    QVERIFY2(filesIn(folder).isEmpty(),
        qPrintable(QStringLiteral("the closed export left %1").arg(filesIn(folder).join(QStringLiteral(", ")))));
}

void tst_ProgressCloses::exportClosedWhileHeld_data()
{
    addRoads();
}

// 导出 to PDF from the dialog, its page held, and the window closed by the
// road while the progress shows.  The dialog stayed up (modal) under the
// progress, and the toolkit dropped every close until the export ended.
void tst_ProgressCloses::exportClosedWhileHeld()
{
    QFETCH(QString, road);
    QFETCH(int, rounds);
    if (road == QLatin1String("manager") && !MirvexTest::onXDisplay())
        QSKIP(kNeedsX);
    for (int round = 1; round <= rounds; ++round) {
        const QString named = roadIn(road, round, rounds);
        const QString folder = m_dir.filePath(QStringLiteral("out-%1-%2").arg(road).arg(round));
        QVERIFY(QDir().mkpath(folder));
        ShownBook book;
        QVERIFY(book.open(m_dir.filePath(QStringLiteral("export-%1-%2.ofd").arg(road).arg(round))));
        MirvexTest::HeldDrawing &hold = book.hold;
        MainWindow *shown = book.shown.get();
        const QPointer<MXFixedChildFrame> window = book.window;

        struct Seen
        {
            bool asked = false;
            bool sent = false;
            bool goneWhileHeld = false;
        } seen;
        QTimer::singleShot(0, [&]() { pressExport(folder); });
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&]() {
            if (seen.asked) {
                if (!seen.goneWhileHeld && closedBy(road, shown))
                    seen.goneWhileHeld = hold.holding();
                return;
            }
            QProgressDialog *progress = window ? shownProgress(window) : nullptr;
            if (!progress || !hold.holding())
                return;
            MirvexTest::grabShown(progress, QStringLiteral("progresscloses-export-%1").arg(road));
            seen.asked = true;
            seen.sent = closeBy(road, shown, window);
        });
        driver.start();
        // The window's 导出 command, which waits in the dialog.
        QVERIFY(QMetaObject::invokeMethod(window, "on_appmenu_export_clicked", Qt::DirectConnection));
        QVERIFY2(seen.asked, "the export's progress was never seen with the page held");
        QVERIFY2(seen.sent, "the close could not be sent (the X server refused it)");
        QTRY_VERIFY2_WITH_TIMEOUT(closedBy(road, shown),
            qPrintable(named + QStringLiteral(": the close was not taken while the export ran")), kCloseBarMs);
        QTRY_VERIFY_WITH_TIMEOUT(seen.goneWhileHeld || !hold.holding(), kLong);
        driver.stop();
        QVERIFY2(seen.goneWhileHeld,
            qPrintable(named + QStringLiteral(": the close waited for the page being exported")));
        QVERIFY2(book.boxes.texts.isEmpty(),
            qPrintable(named + QStringLiteral(": the closed export was to say nothing") + saidInstead(book.boxes.texts)));

        QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
        QVERIFY(book.releaseAndWait());
        QVERIFY2(filesIn(folder).isEmpty(),
            qPrintable(QStringLiteral("the closed export left %1").arg(filesIn(folder).join(QStringLiteral(", ")))));
    }
}

void tst_ProgressCloses::inputHeldUnderProgress_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("target");
    QTest::newRow("print: the strip's home button") << "print"
                                                   << "home";
    QTest::newRow("print: the ribbon's show and hide button") << "print"
                                                             << "ribbon";
    QTest::newRow("export: the ribbon's show and hide button") << "export"
                                                              << "ribbon";
}

// Clicks `target` on the window under `progress` as a person does, then
// gives that window the keys and presses Ctrl+F there: empty when the
// window took none of it, else what got through.  The progress is looked
// at after each wait: input let through may have ended the work and taken
// it away.
QString tst_ProgressCloses::inputThrough(ShownBook &book, const QPointer<QProgressDialog> &progress,
    const QString &work, const QString &target)
{
    const QString gone = QStringLiteral("the progress went away");
    MainWindow *shown = book.shown.get();
    MXNavigationBar *strip = book.main->titleBar()->naviBar();
    auto *bar = qobject_cast<MXFrameApplicationBar *>(book.main->applicationBar());
    if (!bar || !bar->ribbonButton())
        return QStringLiteral("the window has no ribbon button");
    const bool ribbonShown = bar->ribbonButton()->isChecked();
    const int currentTab = strip->curIndex();
    bool released = false;
    const EventHook release(shown->windowHandle(), QEvent::MouseButtonRelease, [&]() { released = true; });
    QWidget *clicked = target == QLatin1String("home") ? strip->findChild<QWidget *>(QStringLiteral("homeButton"))
                                                       : static_cast<QWidget *>(bar->ribbonButton());
    if (!clicked || !clickAsAPerson(clicked, clicked->rect().center()))
        return QStringLiteral("the click could not be made");
    if (!QTest::qWaitFor([&]() { return released; }, kLong))
        return QStringLiteral("the click never reached the window");
    if (!progress)
        return gone + QStringLiteral(" with the click on the window");
    if (!progress->isVisible())
        return QStringLiteral("the progress went with the click on the window");
    if (MirvexTest::onXDisplay()) {
        if (MirvexTest::transientForOnXScreen(progress) != xcb_window_t(shown->winId()))
            return QStringLiteral("the progress is not the window's transient: a window manager puts it behind "
                                  "the window at a click there");
        // The keys go back to the progress, as to a modal window.
        if (!QTest::qWaitFor([&]() { return !progress || QGuiApplication::focusWindow() == progress->windowHandle(); },
                kLong))
            return QStringLiteral("the keys stayed with the window under the progress");
        if (!progress)
            return gone + QStringLiteral(" while the keys were handed back to it");
        MirvexTest::grabShown(progress, QStringLiteral("progresscloses-%1-after-click-%2").arg(work, target));
        if (!MirvexTest::pressKeyOnXScreen('f', true))
            return QStringLiteral("Ctrl+F could not be pressed");
    }
    if (strip->curIndex() != currentTab)
        return QStringLiteral("the click on the window under the progress changed its tab");
    if (bar->ribbonButton()->isChecked() != ribbonShown)
        return QStringLiteral("the click on the window under the progress showed or hid its ribbon");
    // The window given the keys all the same (Alt+Tab, or a window
    // manager that lets a click on it make it active): Ctrl+F there.
    QApplication::setActiveWindow(shown);
    QTest::keyClick(shown, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    if (findShown())
        return QStringLiteral("Ctrl+F opened 查找 behind the progress");
    if (!progress)
        return gone + QStringLiteral(" with Ctrl+F on the window");
    return QString();
}

// A click on the window under a print's or an export's progress changes
// nothing there, leaves the progress above the window (on an X display
// the progress is the window's transient, which a window manager keeps
// above it) with the keys, and Ctrl+F then opens no 查找 behind it; 停止
// still ends the work.  The print's progress was a plain window: a click
// put it behind, and Ctrl+F opened 查找.
void tst_ProgressCloses::inputHeldUnderProgress()
{
    QFETCH(QString, work);
    QFETCH(QString, target);
    const QString folder = m_dir.filePath(QStringLiteral("input-%1-%2").arg(work, target));
    QVERIFY(QDir().mkpath(folder));
    ShownBook book;
    QVERIFY(book.open(folder + QStringLiteral(".ofd")));
    MirvexTest::HeldDrawing &hold = book.hold;

    QString through = QStringLiteral("the progress was never seen with the page held");
    bool stopSent = false;
    // Each check once the progress shows with the page held, then 停止;
    // the progress is held by a guard across the checks' waits.
    const auto checkThenStop = [&](const QPointer<QProgressDialog> &progress) {
        through = inputThrough(book, progress, work, target);
        QPushButton *stop = progress ? progress->findChild<QPushButton *>() : nullptr;
        stopSent = stop && clickAsAPerson(stop, stop->rect().center());
    };
    if (work == QLatin1String("print")) {
        Printing printing(book);
        MXPrintSet *job = printing.job.get();
        QSignalSpy finished(job, &MXPrintSet::printFinished);
        job->printDocument(book.window);
        QPointer<QProgressDialog> progress = job->progressWindow();
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress && progress->isVisible() && hold.holding(), kLong);
        checkThenStop(progress);
        QVERIFY2(through.isEmpty(), qPrintable(QStringLiteral("print: ") + through));
        QVERIFY2(stopSent, "停止 could not be clicked");
        QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
        QVERIFY(book.releaseAndWait());
        QVERIFY(finished.count() == 1 || finished.wait(kLong));
        QCOMPARE(finished.first().first().toBool(), false);
    } else {
        MXExportJob job(book.window->getDoc(), folder + QStringLiteral("/book.pdf"), QStringLiteral("all"));
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&]() {
            const QPointer<QProgressDialog> progress = shownProgress(book.window);
            if (!progress || !hold.holding())
                return;
            driver.stop();
            checkThenStop(progress);
        });
        driver.start();
        const bool written = job.runWithProgress(book.window);
        QVERIFY2(through.isEmpty(), qPrintable(QStringLiteral("export: ") + through));
        QVERIFY2(stopSent, "停止 could not be clicked");
        QVERIFY2(!written && job.isStopped(), "the export was not stopped by 停止");
        QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
        QVERIFY(book.releaseAndWait());
        QCOMPARE(filesIn(folder), QStringList());
    }
    QVERIFY(!findShown());
    QVERIFY2(book.boxes.texts.isEmpty(),
        qPrintable(work + QStringLiteral(": the work stopped by 停止 was to say nothing") + saidInstead(book.boxes.texts)));
}

QTEST_MAIN(tst_ProgressCloses)
#include "tst_progresscloses.moc"
