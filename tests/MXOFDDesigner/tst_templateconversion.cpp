// Making a template from a file: the conversion runs on a worker under the
// window's progress, the window stays live while a page is converted, and
// 停止 or the window closing ends it at once with nothing written, the
// close asked as a person asks it (the close icons clicked through the
// window under the progress, the window manager's close); the engine's
// conversion tells its pages and stops between them; and the manual
// program takes relative names from the folder it was started in.

#include "closeroads.h"
#include "designwindowtest.h"
#include "helddrawing.h"
#include "screengrab.h"
#include "showntexts.h"
#include "timedwaitwatch.h"
#include "xserverinput.h"

#include "MXDocManager.h"
#include "MXFrame.h"
#include "MXFrameApplicationBar.h"
#include "MXOFDDesignerPlugin.h"
#include "MXOpenQueue.h"
#include "MXScale.h"
#include "MainWindow.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "zel.h"

#include "TitleDelegate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

#include <pthread.h>
#include <thread>

using namespace DesignWindowTest;

namespace {

const int kLong = 120000;

// The (done, total) pairs a conversion told, in order.
using Calls = QList<QPair<int, int>>;

// A PDF of `pages` pages, each a square of colour.
QByteArray pagesPdf(int pages)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + QByteArray::number(4 + 2 * i)
                + " 0 R >>";
        objects << MirvexTest::pdfStream("0 0 1 rg 20 20 " + QByteArray::number(20 + i) + " 50 re f");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return MirvexTest::assemblePdf(objects);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The files a folder holds are those expected, or the failure names both
// (a template or temporary file left behind is named).
#define COMPARE_FILES_IN(folder, expected) \
    do { \
        const QStringList found_ = filesIn(folder); \
        const QStringList expected_ = (expected); \
        QVERIFY2(found_ == expected_, qPrintable(QStringLiteral("%1 holds %2; expected %3") \
                                                     .arg(folder, found_.join(QStringLiteral(", ")), \
                                                          expected_.join(QStringLiteral(", "))))); \
    } while (false)

TemplateDesignChildFrame *firstDesigner(MXOFDDesignerPlugin &plugin)
{
    return plugin.windows().isEmpty() ? nullptr : qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
}

const char kNeedsX[] = "the window manager's close is an X client message: it needs an X display "
                       "(tst_templateconversion_xdisplay runs it)";

// The engine's conversion with a progress call that keeps what it was told
// and asks to stop at call number `stopAt` (from 1; 0: never).
struct Told
{
    Calls calls;
    int stopAt = 0;
    static int tell(void *self, int done, int total)
    {
        auto *told = static_cast<Told *>(self);
        told->calls << qMakePair(done, total);
        return told->stopAt > 0 && told->calls.size() >= told->stopAt ? 1 : 0;
    }
};

} // namespace

class tst_TemplateConversion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void windowLiveWhileAPageIsConverted_data();
    void windowLiveWhileAPageIsConverted();
    void closeAskedWhileConverting_data();
    void closeAskedWhileConverting();
    void otherInputHeldMeanwhile_data();
    void otherInputHeldMeanwhile();
    void handedOverPathWaitsForTheConversion();
    void madeUnderProgress();
    void pagesToldAndStopped_data();
    void pagesToldAndStopped();
    void pageBeingConvertedCutFromAnotherThread();
    void relativeNamesFromTheStartingFolder();

private:
    void closeInTheProgramWindow(const QString &road);
    void closeInTheDesignerProgram(const QString &road);

    QTemporaryDir m_home;
};

void tst_TemplateConversion::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The program's window keeps its size and place in the settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    qRegisterMetaType<FieldItem *>();
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
    MXDocManager::instance();
}

void tst_TemplateConversion::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_TemplateConversion::windowLiveWhileAPageIsConverted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("停止 on the progress") << "stop";
    QTest::newRow("designer tab closed") << "tab";
    QTest::newRow("main window closed") << "window";
}

// 从文件中创建模板 on a page whose drawing outlasts every stop (a Type 3
// font tiled at 0.05 pt held the window dead for 57 s, and a close meant
// meanwhile was lost): while the worker's page is held the window answers
// its events, and 停止 or closing the designer comes back with the page
// still held.  Once the page is let go the worker ends by itself; nothing
// is written, the source is as it was, and nothing is said but the stop.
void tst_TemplateConversion::windowLiveWhileAPageIsConverted()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));
    const QByteArray sourceBytes = MirvexTest::readFile(source);
    const QString target = dir.filePath(QStringLiteral("made.ofd"));

    // Let go at the end of the row whatever happens; its ceiling only
    // guards a GUI thread that waits for it, which fails the row.
    MirvexTest::HeldDrawing hold(30000);
    BoxAnswerer boxes;
    auto shown = std::make_unique<TopWindow>();
    MXOFDDesignerPlugin plugin(shown->main);
    plugin.funcBtnClicked();
    QPointer<TemplateDesignChildFrame> window = firstDesigner(plugin);
    QVERIFY(window);

    // While the page is held: a zero-timer posted to the window's loop is
    // timed, then the window is stopped or closed, a road that must come
    // back with the page held and never let go (MirvexTest::HeldRoad).
    struct Seen
    {
        qint64 answerMs = -1;
        bool answeredWhileHeld = false;
        bool closed = false;
        QByteArray closeFailure;
        bool progressShown = false;
    } seen;
    const QByteArray road = how == QLatin1String("stop") ? "停止"
                            : how == QLatin1String("tab") ? "closing the designer's tab"
                                                          : "closing the main window";
    bool answered = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        if (!hold.holding() || !window)
            return;
        if (!answered) {
            answered = true;
            auto *clock = new QElapsedTimer;
            clock->start();
            QTimer::singleShot(0, [&, clock]() {
                seen.answerMs = clock->elapsed();
                seen.answeredWhileHeld = hold.holding();
                delete clock;
            });
            return;
        }
        if (seen.answerMs < 0)
            return;
        QProgressDialog *progress = nullptr;
        for (QProgressDialog *p : window->findChildren<QProgressDialog *>())
            if (p->isVisible())
                progress = p;
        // 停止 is pressed once a person could see it.
        if (how == QLatin1String("stop") && !progress)
            return;
        driver.stop();
        seen.progressShown = progress != nullptr;
        MirvexTest::HeldRoad closing(hold, road.constData(), MirvexTest::kHeldAnswerMs);
        if (how == QLatin1String("stop")) {
            QPushButton *button = progress->findChild<QPushButton *>();
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        } else if (how == QLatin1String("tab")) {
            shown->main->strip()->removeTab(shown->main->strip()->findItem(window));
        } else {
            shown->main->closeWindow();
        }
        closing.cameBack();
        seen.closed = true;
        seen.closeFailure = closing.failure();
    });
    driver.start();
    const bool made = window->createTemplate(source, target);
    driver.stop();
    const bool stillHeld = hold.holding();
    qInfo("held page: the window answered in %lld ms", seen.answerMs);
    QVERIFY2(!made, qPrintable(how + QStringLiteral(": the template was said made though the page was held until after")));
    QCOMPARE(hold.onGuiThread(), 0);
    QVERIFY2(seen.answeredWhileHeld, "the window's events waited for the page being converted");
    QVERIFY2(seen.closed, (road + " was never done: the page was never seen held").constData());
    QVERIFY2(seen.closeFailure.isEmpty(), seen.closeFailure.constData());
    QVERIFY2(stillHeld, "making the template waited for the page being converted");
    QVERIFY2(seen.answerMs <= MirvexTest::kHeldAnswerMs,
        qPrintable(QStringLiteral("the window's events took %1 ms with the page held").arg(seen.answerMs)));
    if (how == QLatin1String("stop")) {
        QVERIFY(seen.progressShown);
        QVERIFY(window);
        QVERIFY(!window->getDoc());
        MX_COMPARE_TEXTS(shown->main->tabTexts(), QStringList{QStringLiteral("模板设计器")});
    } else {
        QTRY_VERIFY_WITH_TIMEOUT((QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), !window), kLong);
        QCOMPARE(shown->main->tabTexts(), QStringList());
    }
    shown.reset();
    QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(
        (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), MXDocWorkers::busy() == 0), kLong);
    COMPARE_FILES_IN(dir.path(), QStringList{QStringLiteral("book.pdf")});
    QCOMPARE(MirvexTest::readFile(source), sourceBytes);
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

void tst_TemplateConversion::closeAskedWhileConverting_data()
{
    QTest::addColumn<bool>("program");
    QTest::addColumn<QString>("road");
    QTest::newRow("reader: designer tab ×") << false << "tab";
    QTest::newRow("reader: window ×") << false << "caption";
    QTest::newRow("reader: window manager's close") << false << "manager";
    QTest::newRow("mxdesigner --from: tab ×") << true << "tab";
    QTest::newRow("mxdesigner --from: window ×") << true << "caption";
    QTest::newRow("mxdesigner --from: window manager's close") << true << "manager";
}

// 从文件中创建模板 while its page is held, and the window closed as a person
// closes it while the progress window is up: the tab's close icon or the
// caption's close button clicked through the window under the progress,
// or the window manager's close.  A modal progress window made the toolkit
// drop all three: the conversion ran to its end, wrote the template and
// opened it, and the manual program stayed after its window was gone.
// Now the tab or the window goes at once with the page still held, and
// nothing is written, said or opened.
void tst_TemplateConversion::closeAskedWhileConverting()
{
    QFETCH(bool, program);
    QFETCH(QString, road);
    if (road == QLatin1String("manager") && !MirvexTest::onXDisplay())
        QSKIP(kNeedsX);
    if (program)
        closeInTheDesignerProgram(road);
    else
        closeInTheProgramWindow(road);
}

void tst_TemplateConversion::closeInTheProgramWindow(const QString &road)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));
    const QByteArray sourceBytes = MirvexTest::readFile(source);
    const QString target = dir.filePath(QStringLiteral("made.ofd"));

    // Its ceiling only guards a road that waits for the page: that fails.
    MirvexTest::HeldDrawing hold(30000);
    BoxAnswerer boxes;
    std::unique_ptr<MainWindow> shown = makeProgramWindow();
    QVERIFY(shown);
    MXFrame *main = shown->frame();
    MXOFDDesignerPlugin plugin(main);
    plugin.funcBtnClicked();
    QPointer<TemplateDesignChildFrame> designer = firstDesigner(plugin);
    QVERIFY(designer);
    MXNavigationBar *strip = main->titleBar()->naviBar();
    QCOMPARE(strip->getTabCount(), 1);

    struct Seen
    {
        bool asked = false;
        bool sent = false;
        qint64 goneMs = -1;
        bool goneWhileHeld = false;
    } seen;
    QElapsedTimer sinceClose;
    // From the close until the tab or window is gone, a timed wait on the
    // GUI thread lets the page go (MirvexTest::TimedWaitWatch): a close
    // that waits a while for its worker is then gone only after the page
    // was let go.
    std::unique_ptr<MirvexTest::TimedWaitWatch> watch;
    const auto noteIfGone = [&]() {
        const bool gone = road == QLatin1String("tab") ? strip->getTabCount() == 0 : !shown->isVisible();
        if (seen.asked && seen.goneMs < 0 && gone) {
            seen.goneMs = sinceClose.elapsed();
            seen.goneWhileHeld = hold.holding();
            watch->stop();
        }
    };
    // A close through the X server comes through the event loop.
    const EventHook hidden(shown.get(), QEvent::Hide, noteIfGone);
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        if (seen.asked) {
            noteIfGone();
            return;
        }
        // Closed once the page is held and a person sees the progress.
        QProgressDialog *progress = designer ? shownProgress(designer) : nullptr;
        if (!hold.holding() || !progress)
            return;
        MirvexTest::grabShown(progress, QStringLiteral("templateconversion-%1-progress").arg(road));
        seen.asked = true;
        sinceClose.start();
        watch = std::make_unique<MirvexTest::TimedWaitWatch>(hold);
        if (road == QLatin1String("tab"))
            seen.sent = clickTabClose(main, designer);
        else if (road == QLatin1String("caption"))
            seen.sent = clickCaptionClose(main);
        else
            seen.sent = MirvexTest::sendWindowManagerClose(shown.get());
        noteIfGone();
    });
    driver.start();
    const bool made = designer->createTemplate(source, target);
    const bool returnedWhileHeld = hold.holding();
    driver.stop();
    noteIfGone();
    if (watch)
        watch->stop();
    qInfo("%s: the close took the %s away in %lld ms, the page %s", qPrintable(road),
          road == QLatin1String("tab") ? "tab" : "window", seen.goneMs, seen.goneWhileHeld ? "held" : "let go");
    QVERIFY2(seen.asked, "the progress window was never seen with the page held");
    QVERIFY2(seen.sent, "the close could not be sent (the X server refused it)");
    QVERIFY2(seen.goneMs >= 0, "the close was not taken: the conversion ran on and the window stayed");
    QVERIFY2(!watch->letGo(), ("the close waited for its worker: the GUI thread was found in " + watch->found()
                               + (road == QLatin1String("tab") ? " before the tab was gone" : " before the window was gone")
                               + ", and the held page was let go then")
                                  .constData());
    QVERIFY2(seen.goneWhileHeld, "the close waited for the page being converted");
    QVERIFY2(!made, "the template was made and opened after the close");
    QVERIFY2(returnedWhileHeld, "making the template waited for the page being converted");
    QCOMPARE(hold.onGuiThread(), 0);
    QTRY_VERIFY_WITH_TIMEOUT((QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), !designer),
                             kLong);
    QCOMPARE(strip->getTabCount(), 0);
    QCOMPARE(shown->isVisible(), road == QLatin1String("tab"));
    if (road == QLatin1String("tab"))
        MirvexTest::grabShown(shown.get(), QStringLiteral("templateconversion-tab-closed"));
    QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(
        (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), MXDocWorkers::busy() == 0), kLong);
    COMPARE_FILES_IN(dir.path(), QStringList{QStringLiteral("book.pdf")});
    QCOMPARE(MirvexTest::readFile(source), sourceBytes);
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

// The manual program's window, its conversion's page held (--close-held):
// the program closes by the road once the progress shows and must end at
// once after, with nothing written.
void tst_TemplateConversion::closeInTheDesignerProgram(const QString &road)
{
    QTemporaryDir dir;
    QVERIFY(MirvexTest::writeFile(dir.filePath(QStringLiteral("book.pdf")), pagesPdf(3)));
    QProcess designer;
    designer.setWorkingDirectory(dir.path());
    designer.setProcessChannelMode(QProcess::MergedChannels);
    designer.start(QStringLiteral(MXDESIGNER_PROGRAM),
                   {QStringLiteral("--from"), QStringLiteral("book.pdf"), QStringLiteral("--close-held"), road,
                    QStringLiteral("made.ofd")});
    QVERIFY(designer.waitForStarted(kLong));
    QByteArray output;
    const QDeadlineTimer ceiling(kLong);
    while (!output.contains("closing by") && designer.state() == QProcess::Running && !ceiling.hasExpired()) {
        designer.waitForReadyRead(100);
        output += designer.readAll();
    }
    QElapsedTimer sinceClose;
    sinceClose.start();
    // A bar for a hang: far above any close (half a second is the aim),
    // far below the hold's ceiling, after which the template's whole
    // conversion would run: a program that stays is killed then.
    const bool ended = designer.waitForFinished(20000);
    const qint64 endMs = sinceClose.elapsed();
    if (!ended) {
        designer.kill();
        designer.waitForFinished(kLong);
    }
    output += designer.readAll();
    qInfo("mxdesigner, %s: the program ended %lld ms after the close; it said:\n%s", qPrintable(road), endMs,
          output.constData());
    if (designer.exitStatus() == QProcess::NormalExit && designer.exitCode() == 77)
        QSKIP(kNeedsX);
    QVERIFY2(output.contains("closing by"), "the progress window was never seen with the page held");
    QVERIFY2(ended, "the program was still there 20 s after its window was closed");
    const QRegularExpressionMatch gone
        = QRegularExpression(QStringLiteral("closed by \\w+: gone in (\\d+) ms, the page still held"))
              .match(QString::fromUtf8(output));
    QVERIFY2(gone.hasMatch(), "the close did not take the tab or window away with the page held");
    // A timed wait on the program's GUI thread from its close to its end
    // let its page go (the program says so): the close or the end waited
    // for the worker, and came only after.
    const QRegularExpressionMatch letGo
        = QRegularExpression(QStringLiteral("let go: [^\n]*")).match(QString::fromUtf8(output));
    QVERIFY2(!letGo.hasMatch(), qPrintable(QStringLiteral("the program waited for its worker after its close: ")
                                               + letGo.captured(0)));
    QCOMPARE(designer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(designer.exitCode(), 1);
    // The program ended without waiting for its held page, and nothing
    // stays of the conversion: not even the temporary file it wrote.
    COMPARE_FILES_IN(dir.path(), QStringList{QStringLiteral("book.pdf")});
}

void tst_TemplateConversion::otherInputHeldMeanwhile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("then");
    QTest::newRow("the strip's home button, then 停止") << "home"
                                                       << "停止";
    QTest::newRow("the ribbon's show and hide button, then 停止") << "ribbon"
                                                                 << "停止";
    QTest::newRow("the strip's home button, then Esc") << "home"
                                                      << "Esc";
}

// While a template is made the window under the progress takes nothing
// but its closes, as under a modal window: a click elsewhere in it (here
// on controls whose click shows at once) changes nothing.  Then 停止
// clicked, or Esc pressed, stops the conversion with the designer's tab in
// place: the click on the window does not keep the keys there (on an X
// display the click brings the window forward, and the keys go back to
// the progress, as they go to a modal window).
void tst_TemplateConversion::otherInputHeldMeanwhile()
{
    QFETCH(QString, target);
    QFETCH(QString, then);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));

    MirvexTest::HeldDrawing hold(30000);
    BoxAnswerer boxes;
    std::unique_ptr<MainWindow> shown = makeProgramWindow();
    QVERIFY(shown);
    MXFrame *main = shown->frame();
    MXOFDDesignerPlugin plugin(main);
    plugin.funcBtnClicked();
    QPointer<TemplateDesignChildFrame> designer = firstDesigner(plugin);
    QVERIFY(designer);
    MXNavigationBar *strip = main->titleBar()->naviBar();
    auto *bar = qobject_cast<MXFrameApplicationBar *>(main->applicationBar());
    QVERIFY(bar && bar->ribbonButton());
    const bool ribbonShown = bar->ribbonButton()->isChecked();

    // The click reaches the window whatever becomes of it then.
    bool released = false;
    const EventHook release(shown->windowHandle(), QEvent::MouseButtonRelease, [&]() { released = true; });
    struct Seen
    {
        bool clicked = false;
        bool stopAsked = false;
        bool stopSent = false;
        int currentTab = -2;
        bool ribbonShown = false;
    } seen;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        QProgressDialog *progress = designer ? shownProgress(designer) : nullptr;
        if (!hold.holding() || !progress)
            return;
        if (!seen.clicked) {
            seen.clicked = true;
            if (target == QLatin1String("home")) {
                QWidget *home = strip->findChild<QWidget *>(QStringLiteral("homeButton"));
                seen.clicked = home && clickAsAPerson(home, home->rect().center());
            } else {
                seen.clicked = clickAsAPerson(bar->ribbonButton(), bar->ribbonButton()->rect().center());
            }
            return;
        }
        // Once the window has had the click (and the keys have gone where
        // they go), the conversion is stopped.
        if (!released || seen.stopAsked)
            return;
        if (then == QLatin1String("Esc") && QGuiApplication::focusWindow() != progress->windowHandle())
            return;
        seen.currentTab = strip->curIndex();
        seen.ribbonShown = bar->ribbonButton()->isChecked();
        seen.stopAsked = true;
        if (then == QLatin1String("Esc")) {
            if (MirvexTest::onXDisplay()) {
                seen.stopSent = MirvexTest::pressKeyOnXScreen(0xff1b);
            } else {
                QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
                seen.stopSent = true;
            }
        } else if (QPushButton *stop = progress->findChild<QPushButton *>()) {
            seen.stopSent = clickAsAPerson(stop, stop->rect().center());
        }
    });
    driver.start();
    const bool made = designer->createTemplate(source, dir.filePath(QStringLiteral("made.ofd")));
    const bool returnedWhileHeld = hold.holding();
    driver.stop();
    hold.release();
    QVERIFY2(seen.clicked, "the click could not be made");
    QVERIFY2(seen.stopAsked, qPrintable(QStringLiteral("%1 was never asked: the keys stayed with the window "
                                                       "under the progress").arg(then)));
    QVERIFY2(seen.stopSent, "the stop could not be sent (the X server refused it)");
    // The strip's current tab is the designer's (0); -1 is the home page
    // the home button shows.
    QVERIFY2(seen.currentTab == 0,
             qPrintable(QStringLiteral("after the click on %1 under the progress the strip's current tab was %2, "
                                       "not the designer's (0): the click was taken")
                            .arg(target == QLatin1String("home") ? QStringLiteral("the home button")
                                                                 : QStringLiteral("the ribbon's button"))
                            .arg(seen.currentTab)));
    QVERIFY2(seen.ribbonShown == ribbonShown,
             qPrintable(QStringLiteral("after the click under the progress the ribbon was %1, as it was not before: "
                                       "the click was taken")
                            .arg(seen.ribbonShown ? QStringLiteral("shown") : QStringLiteral("hidden"))));
    QVERIFY2(!made, "the template was made though 停止 was asked");
    QVERIFY2(returnedWhileHeld, "the stop waited for the page being converted, or was not taken");
    QVERIFY(designer);
    QCOMPARE(strip->getTabCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), MXDocWorkers::busy() == 0), kLong);
    COMPARE_FILES_IN(dir.path(), QStringList{QStringLiteral("book.pdf")});
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

// A path handed over by a later start while a template is made waits, as
// it waits for a modal window, and opens in a tab of its own once 停止 has
// ended the conversion: a tab slipped in under the progress would leave
// the designer's tab and its progress behind it.
void tst_TemplateConversion::handedOverPathWaitsForTheConversion()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));
    const QString other = dir.filePath(QStringLiteral("other.ofd"));
    QVERIFY(MirvexTest::writeFile(other, MirvexTest::makeOfdBook(2)));

    MirvexTest::HeldDrawing hold(30000);
    BoxAnswerer boxes;
    std::unique_ptr<MainWindow> shown = makeProgramWindow();
    QVERIFY(shown);
    MXOFDDesignerPlugin plugin(shown->frame());
    plugin.funcBtnClicked();
    QPointer<TemplateDesignChildFrame> designer = firstDesigner(plugin);
    QVERIFY(designer);
    MXNavigationBar *strip = shown->frame()->titleBar()->naviBar();

    int pendingMeanwhile = -1;
    int tabsMeanwhile = -1;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        QProgressDialog *progress = designer ? shownProgress(designer) : nullptr;
        if (!hold.holding() || !progress)
            return;
        driver.stop();
        shown->handleMessage(other);
        QCoreApplication::processEvents();
        pendingMeanwhile = shown->openQueue()->pending();
        tabsMeanwhile = strip->getTabCount();
        if (QPushButton *stop = progress->findChild<QPushButton *>())
            QTest::mouseClick(stop, Qt::LeftButton);
    });
    driver.start();
    QVERIFY(!designer->createTemplate(source, dir.filePath(QStringLiteral("made.ofd"))));
    driver.stop();
    hold.release();
    QCOMPARE(pendingMeanwhile, 1);
    QCOMPARE(tabsMeanwhile, 1);
    QTRY_COMPARE_WITH_TIMEOUT(strip->getTabCount(), 2, kLong);
    QCOMPARE(shown->openQueue()->pending(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), MXDocWorkers::busy() == 0), kLong);
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

// The conversion on its worker makes the template, and the window says
// what it always said: a page written in part, or a failure.
void tst_TemplateConversion::madeUnderProgress()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(4)));
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    TemplateDesignChildFrame *window = firstDesigner(plugin);
    QVERIFY(window);
    const QString target = dir.filePath(QStringLiteral("made.ofd"));
    {
        BoxAnswerer boxes;
        QVERIFY(window->createTemplate(source, target));
        MX_COMPARE_TEXTS(boxes.texts, QStringList());
    }
    QVERIFY(MXDocManager::isTemplateDoc(target));
    QCOMPARE(window->getDoc()->getPageCount(), 4);
    MX_COMPARE_TEXTS(shown.main->tabTexts(), QStringList{QStringLiteral("模板设计器—made.ofd")});

    {
        BoxAnswerer boxes;
        const QString broken = dir.filePath(QStringLiteral("broken.pdf"));
        QVERIFY(MirvexTest::writeFile(broken, "%PDF-1.7\nnothing more"));
        QVERIFY(!window->createTemplate(broken, dir.filePath(QStringLiteral("x.ofd"))));
        QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts == QStringList{QStringLiteral("文件转换失败！")},
            MirvexTest::textsDiffer(boxes.texts, {QStringLiteral("文件转换失败！")}).constData(), kLong);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.ofd"))));
    }
}

void tst_TemplateConversion::pagesToldAndStopped_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<Calls>("calls");
    QTest::newRow("PDF: every page, then the finish") << false << 0 << Calls{{1, 3}, {2, 3}, {3, 3}, {3, 3}};
    QTest::newRow("PDF: stopped after page 2") << false << 2 << Calls{{1, 3}, {2, 3}};
    QTest::newRow("PDF: stopped while finishing") << false << 4 << Calls{{1, 3}, {2, 3}, {3, 3}, {3, 3}};
    QTest::newRow("picture: one step") << true << 0 << Calls{{1, 1}};
    QTest::newRow("picture: stopped") << true << 1 << Calls{{1, 1}};
}

// The engine's conversion to a template tells each page, and a stop asked
// from its progress call writes nothing and leaves an older file as it was.
void tst_TemplateConversion::pagesToldAndStopped()
{
    QFETCH(bool, picture);
    QFETCH(int, stopAt);
    QFETCH(Calls, calls);
    QTemporaryDir dir;
    const QString source = dir.filePath(picture ? QStringLiteral("scan.png") : QStringLiteral("book.pdf"));
    if (picture) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(source));
    } else {
        QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));
    }
    const QString target = dir.filePath(QStringLiteral("made.ofd"));
    QVERIFY(MirvexTest::writeFile(target, "an older file"));
    Told told;
    told.stopAt = stopAt;
    const zel_result rc = zel_conver_to_ofd_progress(QFile::encodeName(source).constData(),
                                                     QFile::encodeName(target).constData(), &Told::tell, &told);
    QCOMPARE(told.calls, calls);
    QStringList expected{QFileInfo(source).fileName(), QStringLiteral("made.ofd")};
    expected.sort();
    COMPARE_FILES_IN(dir.path(), expected);
    if (stopAt > 0) {
        QCOMPARE(int(rc), int(ZEL_ERROR_CANCELLED));
        QCOMPARE(MirvexTest::readFile(target), QByteArray("an older file"));
        QCOMPARE(zel_convert_get_incomplete_page(0, nullptr), 0);
    } else {
        QCOMPARE(int(rc), int(ZEL_OK));
        QVERIFY(MXDocManager::isTemplateDoc(target));
    }
}

// A stop asked from another thread cuts the page a worker converts
// (though no caller can name the conversion's document) and ends that
// conversion with nothing written; another thread's conversion, with a
// stop of its own, goes on whole.
void tst_TemplateConversion::pageBeingConvertedCutFromAnotherThread()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(1)));
    MirvexTest::HeldDrawing hold(kLong);
    struct Run
    {
        zel_convert_stop *stop = zel_new_convert_stop();
        zel_result rc = ZEL_OK;
        int cutPage = -1;
        ~Run() { zel_drop_convert_stop(stop); }
    };
    const auto convert = [&](Run *run, const QString &target) {
        run->rc = zel_conver_to_ofd_stoppable(QFile::encodeName(source).constData(),
                                              QFile::encodeName(target).constData(), nullptr, nullptr, run->stop);
        run->cutPage = zel_convert_get_incomplete_page(0, nullptr);
    };
    Run cut, whole;
    std::thread first, second;
    // However the row ends, its conversions end before what they use goes:
    // a thread still running as the row returns would end the program.
    const auto endConversions = qScopeGuard([&]() {
        if (!first.joinable() && !second.joinable())
            return;
        zel_convert_stop_request(cut.stop);
        zel_convert_stop_request(whole.stop);
        hold.release();
        if (first.joinable())
            first.join();
        if (second.joinable())
            second.join();
    });
    first = std::thread(convert, &cut, dir.filePath(QStringLiteral("cut.ofd")));
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);
    second = std::thread(convert, &whole, dir.filePath(QStringLiteral("whole.ofd")));
    // Both pages held, then only the first conversion stopped: its
    // temporary file goes with the request, while its page is still held
    // (a program may end right after it), and the other's stays.
    QTRY_COMPARE_WITH_TIMEOUT(hold.heldCount(), 2, kLong);
    const auto temporaryFiles = [&]() {
        return filesIn(dir.path()).filter(QRegularExpression(QStringLiteral("^\\.mxsave-"))).size();
    };
    QVERIFY2(temporaryFiles() == 2, qPrintable(QStringLiteral("with both pages held %1 holds %2; expected "
                                                             "book.pdf and a temporary file for each conversion")
                                                   .arg(dir.path(), filesIn(dir.path()).join(QStringLiteral(", ")))));
    zel_convert_stop_request(cut.stop);
    QVERIFY2(temporaryFiles() == 1,
             qPrintable(QStringLiteral("right after the first conversion was stopped %1 holds %2; expected book.pdf "
                                       "and the other conversion's temporary file only")
                            .arg(dir.path(), filesIn(dir.path()).join(QStringLiteral(", ")))));
    hold.release();
    first.join();
    second.join();
    QCOMPARE(int(cut.rc), int(ZEL_ERROR_CANCELLED));
    QCOMPARE(cut.cutPage, 0);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cut.ofd"))));
    QCOMPARE(int(whole.rc), int(ZEL_OK));
    QCOMPARE(whole.cutPage, 0);
    QVERIFY(MXDocManager::isTemplateDoc(dir.filePath(QStringLiteral("whole.ofd"))));
}

// mxdesigner --from SOURCE OUT with names relative to the folder it was
// started in: start-up changes the folder, and SOURCE was made absolute
// after that (every file failed with 文件转换失败！).
void tst_TemplateConversion::relativeNamesFromTheStartingFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(MirvexTest::writeFile(dir.filePath(QStringLiteral("in/book.pdf")), pagesPdf(2)));
    QProcess designer;
    designer.setWorkingDirectory(dir.path());
    designer.setProcessChannelMode(QProcess::ForwardedChannels);
    designer.start(QStringLiteral(MXDESIGNER_PROGRAM),
                   {QStringLiteral("--from"), QStringLiteral("in/book.pdf"), QStringLiteral("--grab"),
                    QStringLiteral("shot.png"), QStringLiteral("made.ofd")});
    QVERIFY(designer.waitForStarted(kLong));
    if (!designer.waitForFinished(kLong)) {
        designer.kill();
        designer.waitForFinished(kLong);
        QFAIL("mxdesigner --from in/book.pdf made.ofd had not ended after two minutes: stopped");
    }
    QVERIFY2(designer.exitStatus() == QProcess::NormalExit, "mxdesigner crashed");
    QVERIFY2(designer.exitCode() == 0,
        qPrintable(QStringLiteral("mxdesigner ended with %1 (1: the template could not be made or saved)")
                       .arg(designer.exitCode())));
    QVERIFY(MXDocManager::isTemplateDoc(dir.filePath(QStringLiteral("made.ofd"))));
    QVERIFY(!QImage(dir.filePath(QStringLiteral("shot.png"))).isNull());
}

QTEST_MAIN(tst_TemplateConversion)
#include "tst_templateconversion.moc"
