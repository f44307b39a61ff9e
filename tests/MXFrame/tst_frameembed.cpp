// The main frame as a host drives it: switches that later windows obey,
// the zoom and permission calls on a real window, what reaches the log,
// the log server and its upload, and the frame's one signing service.

#include "httptestserver.h"
#include "mainframetest.h"
#include "printtest.h"

#include "Log.h"
#include "MXApplicationBar.h"
#include "MXDocument.h"
#include "MXFindDialog.h"
#include "MXFixedDocViewScene.h"
#include "MXFrameEmbed_p.h"
#include "MXGlobalManager.h"
#include "MXPrinterBackend.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXSetting.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"

#include <QDateTime>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace MainFrameTest;
using MirvexTest::makeOfdBook;

namespace {

// The widget a ribbon control id stands for in the window's ribbon.
QWidget *ribbonItem(MXFixedChildFrame *window, const char *id)
{
    // Some ids name a ribbon control that wraps the real widget, others the widget itself. The
    // enabled state is read from the wrapped widget; an id that matches neither gives null, which
    // the callers check.
    if (auto *control = window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(id)))
        return control->contentWidget();
    return window->ribbonBar()->findChild<QWidget *>(QLatin1String(id));
}

// An entry of the page view's context menu (sub-menus included): 1
// enabled, 0 disabled, -1 missing.
int menuEntryState(QMenu *menu, const QString &text)
{
    // Searches depth first and returns the first match. An action's own text is compared before
    // its sub-menu is entered, so the title of a sub-menu can match as well.
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action->isEnabled() ? 1 : 0;
        if (action->menu()) {
            const int inner = menuEntryState(action->menu(), text);
            // 0 is a valid answer, a disabled entry, so only -1 lets the search go on.
            if (inner >= 0)
                return inner;
        }
    }
    return -1;
}

} // namespace

// The tests share one temporary folder and a file counter, and build their own frames.
// Process-wide objects such as the log and the printer replacement must be put back by the test
// that changes them.
class TestFrameEmbed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logArguments_data();
    void logArguments();
    void printSwitchReachesLaterWindows_data();
    void printSwitchReachesLaterWindows();
    void printSwitchRefreshesActiveWindow();
    void viewPreference_data();
    void viewPreference();
    void toolStatesWithoutWindow();
    void toolStatesReachThePageMenu_data();
    void toolStatesReachThePageMenu();
    void findFirstShowsTheFindDialog();
    void compositeVisible();
    void zoomOutsideRangeChangesNothing_data();
    void zoomOutsideRangeChangesNothing();
    void editPermissionKeepsEarlierChanges_data();
    void editPermissionKeepsEarlierChanges();
    void sealCallsKeepThePinOutOfTheLog();
    void logServerAddress_data();
    void logServerAddress();
    void onlyTheLastFrameUploadsTheLog();
    void oneSignServicePerFrame();
    void userName();
    void printFileTellsItsStart();

private:
    QString writeFixture(const QString &name, const QByteArray &bytes);
    MXFixedChildFrame *open(FrameWindow &shown, const QString &path);
    QString configIni() const;

    // Holds the fixtures, the test's log and the redirected home, and removes them when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestFrameEmbed::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any frame exists, so that paths derived from the home folder land in the
    // temporary one. The userName test relies on this too.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
}

QString TestFrameEmbed::writeFixture(const QString &name, const QByteArray &bytes)
{
    // The counter keeps rows that use the same name apart: "print.ofd" becomes "1-print.ofd", then
    // "2-print.ofd". A failed write is reported as an empty path.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_files).arg(name));
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

MXFixedChildFrame *TestFrameEmbed::open(FrameWindow &shown, const QString &path)
{
    return openShown(shown, path);
}

QString TestFrameEmbed::configIni() const
{
    return MXGlobalManager::instance()->configData(QStringLiteral("Config.ini"));
}

// Numbers read as printf's %g writes them; flags as 0 or 1; a key password
// as "***" whatever it is.
void TestFrameEmbed::logArguments_data()
{
    // The lines are formatted while the table is built, so the test function merely compares two
    // finished strings.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1.5") << MXEmbed::line("MXFrame::setZoomRadio", 1.5f) << "MXFrame::setZoomRadio: 1.5";
    // 612.283 has no exact float value. Six significant digits hide the rounding error that more
    // digits would show.
    QTest::newRow("612.283") << MXEmbed::line("f", 612.283f) << "f: 612.283";
    // %g changes to exponent form when the exponent is below -4, and writes the exponent with at
    // least two digits.
    QTest::newRow("1.2e-05") << MXEmbed::line("f", 1.2e-05f) << "f: 1.2e-05";
    QTest::newRow("flags and text") << MXEmbed::line("f", true, false, QStringLiteral("a b"))
                                    << "f: 1, 0, a b";
    QTest::newRow("no arguments") << MXEmbed::line("MXFrame::GetBookMarks") << "MXFrame::GetBookMarks";
    // Wrapping the text in Secret is what masks it. Six characters become three stars, so the
    // length does not show either.
    QTest::newRow("pin") << MXEmbed::line("f", 1, MXEmbed::Secret{QStringLiteral("246810")}) << "f: 1, ***";
}

void TestFrameEmbed::logArguments()
{
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QCOMPARE(written, expected);
}

// A print switch set while no window is open holds for a window opened
// afterwards; the name is compared exactly, so capitals change nothing.
void TestFrameEmbed::printSwitchReachesLaterWindows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("printEnabled");
    QTest::newRow("f_print") << "f_print" << false;
    // The name in capitals matches no switch, so printing keeps its default, which is on.
    QTest::newRow("F_PRINT") << "F_PRINT" << true;
    QTest::newRow("f_save leaves print") << "f_save" << true;
}

void TestFrameEmbed::printSwitchReachesLaterWindows()
{
    QFETCH(QString, name);
    QFETCH(bool, printEnabled);
    FrameWindow shown;
    shown.frame->setCompositeEnable(name, false);
    // Checking the stored setting before opening a window tells a switch that was not stored from
    // one that the new window did not take over.
    QCOMPARE(shown.frame->getSetting()->f_print, printEnabled);
    MXFixedChildFrame *window = open(shown, writeFixture("print.ofd", makeOfdBook(2)));
    QVERIFY(window && window->ribbonBar());
    QWidget *quick = ribbonItem(window, "quick_access_print");
    QVERIFY(quick);
    QCOMPARE(quick->isEnabled(), printEnabled);
}

void TestFrameEmbed::printSwitchRefreshesActiveWindow()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, writeFixture("print.ofd", makeOfdBook(2)));
    QVERIFY(window && window->ribbonBar());
    QWidget *quick = ribbonItem(window, "quick_access_print");
    // The button must start enabled, or finding it disabled after the call would prove nothing.
    QVERIFY(quick && quick->isEnabled());
    // The same widget is checked after both calls, so the switch has to reach the ribbon that is
    // already open.
    shown.frame->setCompositeEnable(QStringLiteral("f_print"), false);
    QVERIFY(!quick->isEnabled());
    shown.frame->setCompositeEnable(QStringLiteral("f_print"), true);
    QVERIFY(quick->isEnabled());
}

void TestFrameEmbed::viewPreference_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("view");
    // -1 is an explicit "none", while -2 means that no valid preference has been given. An unknown
    // key or value must leave the -2 in place.
    QTest::newRow("none") << "navigator" << "none" << -1;
    QTest::newRow("outline") << "navigator" << "outline" << 0;
    QTest::newRow("thumbnail") << "navigator" << "thumbnail" << 1;
    QTest::newRow("bookmark") << "navigator" << "bookmark" << 2;
    QTest::newRow("semanteme") << "navigator" << "semanteme" << 3;
    QTest::newRow("unknown value") << "navigator" << "pages" << -2;
    QTest::newRow("value in capitals") << "navigator" << "Bookmark" << -2;
    QTest::newRow("unknown key") << "Navigator" << "bookmark" << -2;
}

void TestFrameEmbed::viewPreference()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, view);
    FrameWindow shown;
    shown.frame->setViewPreference(key, value);
    QCOMPARE(shown.frame->getSetting()->navigatorView, view);
    // An unknown value later leaves what was set.
    shown.frame->setViewPreference(QStringLiteral("navigator"), QStringLiteral("outline"));
    // Adding a letter turns even a valid value into an unknown one: "bookmark" becomes
    // "bookmarkx". A comparison by prefix would accept it and change the 0 set just before.
    shown.frame->setViewPreference(QStringLiteral("navigator"), value + QStringLiteral("x"));
    QCOMPARE(shown.frame->getSetting()->navigatorView, 0);
}

void TestFrameEmbed::toolStatesReachThePageMenu_data()
{
    QTest::addColumn<bool>("beforeWindow");
    QTest::newRow("set before the window opens") << true;
    QTest::newRow("set on the open window") << false;
}

void TestFrameEmbed::toolStatesReachThePageMenu()
{
    QFETCH(bool, beforeWindow);
    FrameWindow shown;
    // Ids are separated by semicolons. The first governs the zoom-in entry, the second the
    // clockwise rotation; zoom-out is in neither and serves as the control.
    const QString tools = QStringLiteral("ribbon_button_bilijia;page_button_ssz");
    if (beforeWindow)
        QVERIFY(shown.frame->EnableTools(tools, 0));
    MXFixedChildFrame *window = open(shown, writeFixture("tools.ofd", makeOfdBook(2)));
    QVERIFY(window);
    // The other order: the window is already open, so the states have to reach its existing view
    // rather than be picked up on opening.
    if (!beforeWindow)
        QVERIFY(shown.frame->EnableTools(tools, 0));
    auto *view = qobject_cast<MXFixedDocViewScene *>(window->getView());
    QVERIFY(view);
    std::unique_ptr<QMenu> menu(view->makeContextMenu());
    QCOMPARE(menuEntryState(menu.get(), QStringLiteral("放大")), 0);
    QCOMPARE(menuEntryState(menu.get(), QStringLiteral("顺时针旋转90°")), 0);
    QCOMPARE(menuEntryState(menu.get(), QStringLiteral("缩小")), 1);
    // Switched on again, the next menu offers it.
    QVERIFY(shown.frame->EnableTools(QStringLiteral("ribbon_button_bilijia"), 1));
    // The new menu is built before reset() deletes the old one. Only the id named in the last call
    // changes, so the rotation stays disabled.
    menu.reset(view->makeContextMenu());
    QCOMPARE(menuEntryState(menu.get(), QStringLiteral("放大")), 1);
    QCOMPARE(menuEntryState(menu.get(), QStringLiteral("顺时针旋转90°")), 0);
}

void TestFrameEmbed::findFirstShowsTheFindDialog()
{
    FrameWindow shown;
    QVERIFY(open(shown, writeFixture("find.ofd", makeOfdBook(2))));
    // The dialog object exists before any search, so the test has to look at its visibility and
    // not at whether there is one.
    QVERIFY(!shown.frame->getFindDlg()->isVisible());
    shown.frame->FindFirst();
    QVERIFY(shown.frame->getFindDlg()->isVisible());
    shown.frame->getFindDlg()->hide();
}

void TestFrameEmbed::toolStatesWithoutWindow()
{
    FrameWindow shown;
    MXSetting *settings = shown.frame->getSetting();
    QVERIFY(shown.frame->EnableTools(QStringLiteral("a;b"), 1));
    QVERIFY(shown.frame->EnableTools(QStringLiteral("b;;c"), 2));
    // The calls merge: "a;b" with 1 gives a=1 and b=1, then "b;;c" with 2 overwrites b and adds c.
    // The gap between the two semicolons counts as an id with empty text.
    const QMap<QString, int> expected{{"a", 1}, {"b", 2}, {"", 2}, {"c", 2}};
    QCOMPARE(settings->toolStates, expected);
    // Two semicolons make three empty ids, all the same key, so one entry changes to 0 and the
    // size stays at 4.
    QVERIFY(shown.frame->EnableTools(QStringLiteral(";;"), 0));
    // The default of -1 tells a missing entry from a stored 0. As a key, a null QString equals an
    // empty one.
    QCOMPARE(settings->toolStates.value(QString(), -1), 0);
    QCOMPARE(settings->toolStates.size(), 4);
}

void TestFrameEmbed::compositeVisible()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, writeFixture("visible.ofd", makeOfdBook(2)));
    QVERIFY(window && window->ribbonBar());
    MXSetting *settings = shown.frame->getSetting();
    // isVisible() is true only once the parents are shown as well, so the start state is waited
    // for. Without it the hidden check below could pass by itself.
    QTRY_VERIFY_WITH_TIMEOUT(window->ribbonBar()->isVisible(), 30000);

    shown.frame->setCompositeVisible(QStringLiteral("w_menu"), false);
    QVERIFY(!settings->ribbonBarVisible);
    QVERIFY(!window->ribbonBar()->isVisible());
    // Both names drive the one ribbon bar: what w_menu hid, w_tool shows again.
    shown.frame->setCompositeVisible(QStringLiteral("w_tool"), true);
    QVERIFY(settings->ribbonBarVisible);
    QVERIFY(window->ribbonBar()->isVisible());
    // Names are exact.
    shown.frame->setCompositeVisible(QStringLiteral("W_MENU"), false);
    QVERIFY(window->ribbonBar()->isVisible());

    // For the status bar and the navigator just the stored setting is checked; for the title, the
    // bar itself.
    shown.frame->setCompositeVisible(QStringLiteral("w_statusbar"), false);
    QVERIFY(!settings->w_statusbar);
    shown.frame->setCompositeVisible(QStringLiteral("w_navigator"), false);
    QVERIFY(!settings->w_navigator);
    shown.frame->setCompositeVisible(QStringLiteral("w_title"), false);
    QVERIFY(!shown.frame->applicationBar()->isVisible());
    shown.frame->setCompositeVisible(QStringLiteral("w_title"), true);
    QVERIFY(shown.frame->applicationBar()->isVisible());
}

// A page may pass any number: outside 10 to 6400 percent, or NaN, the
// zoom stays where it was.
void TestFrameEmbed::zoomOutsideRangeChangesNothing_data()
{
    QTest::addColumn<float>("asked");
    QTest::addColumn<float>("zoom");
    QTest::newRow("0") << 0.0f << 120.0f;
    // NaN compares false with every number, so a test for "too small or too large" would let it
    // through. Only a check that the value lies inside the range refuses it.
    QTest::newRow("NaN") << float(NAN) << 120.0f;
    QTest::newRow("5") << 5.0f << 120.0f;
    QTest::newRow("-150") << -150.0f << 120.0f;
    QTest::newRow("1e9") << 1e9f << 120.0f;
    QTest::newRow("150") << 150.0f << 150.0f;
    // Both ends of the range are allowed, as this row and the next show.
    QTest::newRow("10") << 10.0f << 10.0f;
    QTest::newRow("6400") << 6400.0f << 6400.0f;
}

void TestFrameEmbed::zoomOutsideRangeChangesNothing()
{
    QFETCH(float, asked);
    QFETCH(float, zoom);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, writeFixture("zoom.pdf", makePdf(2)));
    QVERIFY(window);
    // A known start other than the default: a refused value must leave exactly this 120, which the
    // rejected rows expect.
    shown.frame->setZoomRadio(120);
    QCOMPARE(shown.frame->getZoomRadio(), 120.0f);
    shown.frame->setZoomRadio(asked);
    // Allows for float rounding. If the zoom had become NaN, the comparison would be false and the
    // test would fail.
    QVERIFY(std::fabs(shown.frame->getZoomRadio() - zoom) < 0.01f);
}

// Writing the edit permission is no change of the user's; a change made
// before it still counts, so closing still offers to save it.
void TestFrameEmbed::editPermissionKeepsEarlierChanges_data()
{
    QTest::addColumn<bool>("changedBefore");
    QTest::newRow("unchanged document") << false;
    QTest::newRow("changed document") << true;
}

void TestFrameEmbed::editPermissionKeepsEarlierChanges()
{
    QFETCH(bool, changedBefore);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, writeFixture("perms.ofd", makeOfdBook(2)));
    QVERIFY(window && window->getDoc());
    MXDocument *doc = window->getDoc();
    // Sets the modified flag to a known state first, so that the later checks show whether writing
    // the permission raised or cleared it.
    doc->changeDocStatus(changedBefore);
    shown.frame->setDocumentPermsEdit(false);
    QVERIFY(!shown.frame->EditStatus());
    QCOMPARE(doc->isDocModifyed(), changedBefore);
    QCOMPARE(shown.frame->DocumentModified(), changedBefore ? 1 : 0);
    // Giving the permission back is a second write, and it too must leave the flag alone.
    shown.frame->setDocumentPermsEdit(true);
    QVERIFY(shown.frame->EditStatus());
    QCOMPARE(doc->isDocModifyed(), changedBefore);
}

void TestFrameEmbed::sealCallsKeepThePinOutOfTheLog()
{
    // An unusual text, so that finding it in the log could not be a coincidence.
    const QString pin = QStringLiteral("secret-2468");
    const QString logPath = m_dir.filePath(QStringLiteral("seals.log"));
    FrameWindow shown;
    BoxCatcher boxes;
    QVERIFY(open(shown, writeFixture("seal.ofd", makeOfdBook(3))));
    Log *log = Log::instance();
    log->init(logPath);
    log->enable(true);
    // The results are not checked: the test is about what each call logs, whether or not a seal is
    // made.
    shown.frame->CreateSignature(0, pin, 1, 1, QStringLiteral("100*200"), QString());
    shown.frame->SeriesSignature(1, 2, 0, pin, 0, QStringLiteral("100*200"), QString());
    shown.frame->FastSeriesSignature(1, 2, 0, pin, 0, QStringLiteral("100*200"), QString(), 0);
    shown.frame->CreateStraddleSignature(0, pin, QStringLiteral("100"), 1, 0, QStringLiteral("1"), QString());
    // The log is one object for the whole process, so it is switched off here to keep later tests
    // from writing to this file.
    log->enable(false);
    log->uninit();
    const QByteArray written = MirvexTest::readFile(logPath);
    // The call names and the stars are looked for first, because a log without any lines would
    // also be free of the pin.
    for (const char *call : {"MXFrame::CreateSignature", "MXFrame::SeriesSignature",
             "MXFrame::FastSeriesSignature", "MXFrame::CreateStraddleSignature"})
        QVERIFY2(written.contains(call), call);
    QVERIFY(written.contains("***"));
    QVERIFY(!written.contains(pin.toUtf8()));
}

// A log full of paths goes only over TLS or to this machine; a plug-in
// frame keeps the address for the run only.
void TestFrameEmbed::logServerAddress_data()
{
    QTest::addColumn<bool>("pluginMode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");
    // A stored value of "earlier" means that the call left the settings file alone, either because
    // the address was refused or because a plug-in frame does not save it.
    QTest::newRow("https") << false << "https://logs.example.com/up" << "https://logs.example.com/up";
    QTest::newRow("http to loopback") << false << "http://127.0.0.1:8080/up" << "http://127.0.0.1:8080/up";
    QTest::newRow("http to localhost") << false << "http://localhost/up" << "http://localhost/up";
    QTest::newRow("http to another host") << false << "http://logs.example.com/up" << "earlier";
    // Being on this machine excuses plain http but no other scheme.
    QTest::newRow("ftp") << false << "ftp://127.0.0.1/up" << "earlier";
    QTest::newRow("file") << false << "file:///tmp/up" << "earlier";
    QTest::newRow("no host") << false << "https:///up" << "earlier";
    // An empty address is accepted and overwrites the stored one, which is how uploading is
    // switched off.
    QTest::newRow("empty clears") << false << "" << "";
    QTest::newRow("plug-in: memory only") << true << "https://logs.example.com/up" << "earlier";
}

void TestFrameEmbed::logServerAddress()
{
    QFETCH(bool, pluginMode);
    QFETCH(QString, address);
    QFETCH(QString, stored);
    {
        // The inner scope ends this QSettings, which writes the value to disk before the frame is
        // built.
        QSettings config(configIni(), QSettings::IniFormat);
        config.setValue(QStringLiteral("Mirvex/LogSrvURL"), QStringLiteral("earlier"));
    }
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QWidget host;
    // Goes before the host whatever the test's end: a frame torn down by
    // its parent's destructor would upload with the parent half gone.
    std::unique_ptr<MXFrame> frame(new MXFrame(&host, pluginMode));
    // Declared after the frame, so it runs before the frame is destroyed, also when a failed check
    // returns early. The address in memory is cleared first; the stored entry is removed last,
    // since a plug-in frame's call does not touch it.
    const auto nothingToSend = qScopeGuard([this, &frame]() {
        // Nothing may go to those hosts when the frame goes.
        frame->setLogSrvURL(QString());
        // The stored "earlier" is no address: the frame uploads nothing.
        QSettings(configIni(), QSettings::IniFormat).remove(QStringLiteral("Mirvex/LogSrvURL"));
    });
    frame->setLogSrvURL(address);
    QSettings config(configIni(), QSettings::IniFormat);
    QCOMPARE(config.value(QStringLiteral("Mirvex/LogSrvURL")).toString(), stored);
}

void TestFrameEmbed::onlyTheLastFrameUploadsTheLog()
{
    // Declared first, so it outlives both frames and can still take the upload sent while the
    // second one goes.
    HttpTest::Server server;
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QWidget host;
    // Both go before the host whatever the test's end (see logServerAddress).
    std::unique_ptr<MXFrame> first(new MXFrame(&host, true));
    std::unique_ptr<MXFrame> second(new MXFrame(&host, true));
    // Taken while the first frame still exists, as the path is needed long after that frame is
    // gone.
    const QString logPath = first->MXMainWindow::getLogFilePath();
    // The event log's folder exists only where logging was asked for; the
    // test makes the file and takes away what it made.  Another test's
    // process may create the same dated file, still empty, at any moment:
    // a line is added whether the file was there or not.
    const QString logFolder = QFileInfo(logPath).absolutePath();
    // True only if the folder was missing and this test created it, so the cleanup leaves a folder
    // that was there before.
    const bool madeFolder = !QDir(logFolder).exists() && QDir().mkpath(logFolder);
    // Must be read before the file is opened, because opening creates it.
    const bool madeFile = !QFile::exists(logPath);
    {
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(log.write("event log\r\n") > 0);
    }
    // The frame adds the log's file name to the address it was given, so "/logs" is requested as
    // "/logs/" plus that name.
    server.route("/logs/" + QFileInfo(logPath).fileName().toUtf8(), HttpTest::Reply::ok("ok"));

    second->setLogSrvURL(server.url(QStringLiteral("/logs")));
    // The second frame is still alive, so destroying the first must send nothing.
    first.reset();
    QCOMPARE(server.requests().size(), 0);
    // The event log only grows: what it holds now is in what the upload
    // sends.
    const QByteArray logged = MirvexTest::readFile(logPath);
    // Each byte array contains the empty one, so with nothing logged the check of the request body
    // would pass for any upload.
    QVERIFY(!logged.isEmpty());
    second.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30000);
    const HttpTest::Request request = server.requests().first();
    QCOMPARE(request.target, "/logs/" + QFileInfo(logPath).fileName().toUtf8());
    QVERIFY(request.body.contains(logged));

    // The file goes before the folder, because rmdir removes only an empty folder. If another
    // process has put a file there, the folder stays.
    if (madeFile)
        QFile::remove(logPath);
    if (madeFolder)
        QDir().rmdir(logFolder);
}

// However often a page asks, the frame keeps one signing service.
void TestFrameEmbed::oneSignServicePerFrame()
{
    FrameWindow shown;
    BoxCatcher boxes;
    // A machine without keys gives 0, which is fine; only a negative count fails.
    const int keys = shown.frame->GetKeyCount();
    QVERIFY(keys >= 0);
    QCOMPARE(shown.frame->GetKeyCount(), keys);
    shown.frame->GetKeyCount();
    shown.frame->SignatureNames();
    shown.frame->SignatureNames();
    // The service is a direct child of the frame, so creating one for each of the five calls above
    // would show up here as several children.
    QCOMPARE(shown.frame->findChildren<MXSign *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

void TestFrameEmbed::userName()
{
    FrameWindow shown;
    // Without a name set, the frame uses the last part of the home path. Here that is the
    // temporary folder's name, since HOME was redirected in initTestCase.
    QCOMPARE(shown.frame->getUserName(), QFileInfo(QDir::homePath()).fileName());
    QVERIFY(shown.frame->setUserName(QStringLiteral("李四")));
    QCOMPARE(shown.frame->getUserName(), QStringLiteral("李四"));
}

void TestFrameEmbed::printFileTellsItsStart()
{
    PrintTest::RecorderBackend printer;
    // The replacement is a global pointer to a local object, so it must be taken back before this
    // function returns.
    MXPrinterBackend::setSystemReplacement(&printer);
    FrameWindow shown;
    QSignalSpy started(shown.frame, &MXFrame::OnPrintStart);
    const bool printed = shown.frame->printFile(writeFixture("print.pdf", makePdf(2)), false);
    // Taken back before the first check: a failing QVERIFY returns at once and would leave the
    // pointer to a destroyed printer behind.
    MXPrinterBackend::setSystemReplacement(nullptr);
    QVERIFY(printed);
    // Exactly one signal for the whole job, although the document has two pages.
    QCOMPARE(started.size(), 1);
}

QTEST_MAIN(TestFrameEmbed)
#include "tst_frameembed.moc"
