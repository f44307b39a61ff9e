// The main frame's application bar: the frame's own bar with the account
// button and the ribbon toggle at its right end, their places at scale 1
// and 2, the user menu after logins and logouts through the frame's account
// client (talking to a loopback account service), the ribbon toggle over
// open and later windows, and the automatic login from what the login
// dialog remembered.  With MIRVEX_GRAB_DIR set, the states a person sees
// are also written there as pictures.

#include "accounttest.h"
#include "mainframetest.h"

#include "MXFrameApplicationBar.h"
#include "MXLoginStore.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXRibbonBar.h"
#include "MXScale.h"
#include "MXSecretStore.h"
#include "MXSetting.h"
#include "MXTheme.h"
#include "MXTitleBar.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace AccountTest;
using namespace MainFrameTest;

namespace {

// The upper limit in milliseconds for each wait. The polling checks return as soon as their
// condition holds, so a large value costs time only when a test fails.
const int kWait = 30000;

// Gives null if the frame's bar is of another class, which the tests of the bar itself check
// before they use it.
MXFrameApplicationBar *barOf(FrameWindow &shown)
{
    return qobject_cast<MXFrameApplicationBar *>(shown.frame->applicationBar());
}

// Icons cannot be compared directly, so both sides are drawn at the same size and turned into the
// same pixel format, after which QImage compares the pixels. A missing picture gives a null image,
// and two null images are equal; some tests therefore also check that the expected picture is not
// null.
QImage iconPicture(const QIcon &icon)
{
    return icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Goes through iconPicture() as well, so that scaling changes the theme's picture and the button's
// picture in the same way.
QImage themePicture(const QString &name)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    return iconPicture(QIcon(theme ? theme->resource(name) : QString()));
}

// Writes the shown frame to MIRVEX_GRAB_DIR/name.png when that is set.
void keepPicture(FrameWindow &shown, const QString &name)
{
    // Without the variable nothing is written, and the tests run the same either way.
    const QString dir = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!dir.isEmpty())
        shown.top->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Each test builds its own FrameWindow, but the home folder, the secret store, the trusted
// authority file and the scale are shared by the whole program. init() clears the remembered login
// and the scale before each case, and tests that need a login point the new frame at the service
// with useService() before the event loop runs. The network tests skip when no certificates could
// be made.
class TestApplicationBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void frameMakesTheBar();
    void placesAtScale_data();
    void placesAtScale();
    void loginShowsUserAndOneMenu();
    void ribbonToggle();
    void scriptedToggleDisables();
    void togglePictures_data();
    void togglePictures();
    void autoLogin_data();
    void autoLogin();
    void autoLoginFailureIsShown();

private:
    // The frame's account client pointed at the test service.
    void useService(FrameWindow &shown, Service &service);

    QTemporaryDir m_dir;
    Tls m_tls;
    // Stays false when the certificates could not be made. The tests that need the service then
    // skip, while the tests of places and pictures still run.
    bool m_haveTls = false;
    // Takes the place of the default store for the whole run, so the tests decide exactly which
    // password is remembered.
    MXMemorySecretStore m_secrets;
};

void TestApplicationBar::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before MXUtil_Initialize(), so that whatever is looked up through HOME from then on
    // lands in the temporary folder and not in the user's own.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    // A failure is only remembered, not reported, since most of the tests do without certificates.
    m_haveTls = m_tls.make(m_dir.filePath(QStringLiteral("tls")));
    MXSecretStore::setDefaultStore(&m_secrets);
}

void TestApplicationBar::init()
{
    // A remembered login left by an earlier row would make the next frame log in by itself, so
    // both the file and the stored password go before each case.
    QFile::remove(MXLoginStore::configFile());
    m_secrets.remove(QStringLiteral("autoLogin/password"));
    // placesAtScale() leaves the scale at 192 after its last row, and the tests after it expect
    // scale 1.
    MXUtil_setScaleDpi(96);
}

void TestApplicationBar::cleanupTestCase()
{
    // The store is a member of this object, so the global pointer to it is cleared before the
    // object goes.
    MXSecretStore::setDefaultStore(nullptr);
    MXUtil_setScaleDpi(96);
}

void TestApplicationBar::useService(FrameWindow &shown, Service &service)
{
    // The frame's settings name the program's own trusted authorities.
    MXHttpFile::setTrustedCaFile(m_tls.dir + QStringLiteral("/ca.pem"));
    MXSetting *settings = shown.frame->getSetting();
    // The three addresses name the same loopback server, so the login and the requests that follow
    // it all arrive where the test can answer and count them.
    settings->AuthAddress = service.server->url(QString());
    settings->ResAddress = service.server->url(QString());
    settings->gzAddress = service.server->url(QString());
    // Gives the client the same patience as the polling checks, so a slow machine does not turn
    // into a failed login.
    shown.frame->getUserInfoMng()->setWaitTimeout(kWait);
    service.server->route("/avatar.png", Reply::ok(png(48)));
}

void TestApplicationBar::frameMakesTheBar()
{
    FrameWindow shown;
    MXFrameApplicationBar *bar = barOf(shown);
    QVERIFY(bar);
    // The frame is the QObject parent and so deletes the bar; tests must not keep the pointer
    // beyond the life of the frame.
    QCOMPARE(bar->parent(), shown.frame);
    QCOMPARE(bar->loginButton()->text(), QStringLiteral("登录"));
    QVERIFY(!bar->loginButton()->menu());
    QVERIFY(bar->ribbonButton()->isCheckable());
    QVERIFY(bar->ribbonButton()->isChecked());
    QVERIFY(bar->ribbonButton()->isEnabled());
    QCOMPARE(iconPicture(bar->ribbonButton()->icon()), themePicture(QStringLiteral("login/up.png")));
    QCOMPARE(iconPicture(bar->loginButton()->icon()), themePicture(QStringLiteral("login/login.png")));
    // Without this, the two picture comparisons above could pass with no pictures at all, since
    // two null images are equal.
    QVERIFY(!themePicture(QStringLiteral("login/up.png")).isNull());
}

void TestApplicationBar::placesAtScale_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("name");
    const QString longName = QStringLiteral("一位名字很长很长很长很长的用户");
    QTest::newRow("logged out at scale 1") << 96 << QStringLiteral("登录");
    QTest::newRow("long name at scale 1") << 96 << longName;
    QTest::newRow("logged out at scale 2") << 192 << QStringLiteral("登录");
    QTest::newRow("long name at scale 2") << 192 << longName;
}

void TestApplicationBar::placesAtScale()
{
    QFETCH(int, dpi);
    QFETCH(QString, name);
    // Set before the frame is built, so that its widgets are made at this scale from the start.
    MXUtil_setScaleDpi(dpi);
    const int s = dpi / 96;
    FrameWindow shown;
    MXFrameApplicationBar *bar = barOf(shown);
    QVERIFY(bar);
    QToolButton *login = bar->loginButton();
    login->setText(name);
    const int text = login->fontMetrics().horizontalAdvance(name);
    // The width given to the name is capped at 100 pixels, and the cap is not multiplied by the
    // scale, unlike the margins below.
    const int t = qMin(text, 100);
    // Only the long name has more than ten characters. This makes sure that it really passes the
    // cap in the font of the machine; otherwise the long rows would test the same case as the
    // short ones.
    if (name.size() > 10)
        QVERIFY(text > 100);

    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    // Two widths show that the places are counted from the right edge and are not fixed positions.
    for (const int width : {1000, 1300}) {
        // Resizing places the buttons again.
        bar->resize(width, bar->height());
        // The size is read back from the bar, so the expected places follow the size it really
        // has.
        const int w = bar->width();
        const int h = bar->height();
        QCOMPARE(bar->ribbonButton()->geometry(), QRect(w - 25 * s, h - 25 * s, 20 * s, 20 * s));
        // At scale 1 with a width of 1000 and a text of 30, the button starts at 1000 - 30 - 70 =
        // 900 and is 70 wide. It ends at 970, and the toggle starts at 1000 - 25 = 975.
        QCOMPARE(login->geometry(), QRect(w - t - 70 * s, h - 25 * s, t + 40 * s, 20 * s));
        // The login button ends 5 before the toggle; the tabs stop before both.
        QCOMPARE(login->geometry().right() + 1 + 5 * s, bar->ribbonButton()->x());
        // With the same numbers the tabs are 1000 - 105 = 895 wide and stop 5 before the login
        // button; at scale 2 that gap is 10.
        QCOMPARE(bar->titleBar()->naviBar()->width(), w - (t + 75 * s));
    }
}

void TestApplicationBar::loginShowsUserAndOneMenu()
{
    if (!m_haveTls)
        QSKIP("the openssl command is needed to make the test certificates");
    // Declared before the frame and therefore destroyed after it, so the frame's client never
    // outlives the server it talks to.
    Service service(m_tls);
    FrameWindow shown;
    useService(shown, service);
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    MXFrameApplicationBar *bar = barOf(shown);
    QToolButton *login = bar->loginButton();
    // Kept to show later that the button on screen changed, not just its icon property.
    const QImage loggedOut = login->grab().toImage();
    keepPicture(shown, QStringLiteral("bar-logged-out"));

    // The record and then the avatar: two updates, one menu left.
    MXUserInfoManager *client = shown.frame->getUserInfoMng();
    // The spy is connected before login() is called; one made afterwards could miss an update.
    QSignalSpy update(client, &MXUserInfoManager::userInfoUpdate);
    QVERIFY(client->login(QStringLiteral("u"), QStringLiteral("pw")));
    QTRY_COMPARE_WITH_TIMEOUT(update.count(), 2, kWait);
    QCOMPARE(login->text(), QStringLiteral("张三"));
    // Counts the menus that are children of the button, including one that was replaced but not
    // yet deleted. menu() alone would not show an old menu left behind; the polling allows for a
    // deletion that happens later.
    QTRY_COMPARE_WITH_TIMEOUT(login->findChildren<QMenu *>().size(), 1, kWait);
    QMenu *menu = login->menu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("个人中心"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("退出"));
    // The name's width is given back to the tabs.
    const int t = login->fontMetrics().horizontalAdvance(QStringLiteral("张三"));
    // The same formula as in placesAtScale() at scale 1; this name has two characters and is
    // expected to stay below the cap.
    QCOMPARE(login->width(), t + 40);
    // The round avatar took the place of the login picture.
    QVERIFY(iconPicture(login->icon()) != themePicture(QStringLiteral("login/login.png")));
    QVERIFY(login->grab().toImage() != loggedOut);
    keepPicture(shown, QStringLiteral("bar-logged-in"));

    // "退出": logged out again, the button as it was.
    menu->actions().at(1)->trigger();
    QVERIFY(!client->isLogin());
    QCOMPARE(login->text(), QStringLiteral("登录"));
    QVERIFY(!login->menu());
    // The button already has no menu, but the old object may still wait for its deletion.
    QTRY_COMPARE_WITH_TIMEOUT(login->findChildren<QMenu *>().size(), 0, kWait);
    QCOMPARE(iconPicture(login->icon()), themePicture(QStringLiteral("login/login.png")));
}

void TestApplicationBar::ribbonToggle()
{
    FrameWindow shown;
    const QString first = m_dir.filePath(QStringLiteral("first.ofd"));
    const QString second = m_dir.filePath(QStringLiteral("second.ofd"));
    QVERIFY(MirvexTest::writeFile(first, MirvexTest::makeOfdBook(2)));
    QVERIFY(MirvexTest::writeFile(second, MirvexTest::makeOfdBook(1)));
    MXFixedChildFrame *window = openShown(shown, first);
    QVERIFY(window);
    MXFrameApplicationBar *bar = barOf(shown);
    // Waits until the ribbon is really on screen. Otherwise the check that it is hidden after the
    // click could pass only because it had not come up yet.
    QTRY_VERIFY_WITH_TIMEOUT(window->ribbonBar()->isVisible(), kWait);

    // A click hides the active window's ribbon and keeps the choice.
    bar->ribbonButton()->click();
    QVERIFY(!bar->ribbonButton()->isChecked());
    // The choice is kept in the frame's settings and not just in the window, which is how it can
    // reach a window opened later.
    QVERIFY(!shown.frame->getSetting()->ribbonBarVisible);
    QVERIFY(!window->ribbonBar()->isVisible());
    QCOMPARE(iconPicture(bar->ribbonButton()->icon()), themePicture(QStringLiteral("login/down.png")));
    keepPicture(shown, QStringLiteral("bar-ribbon-off"));

    // A window opened afterwards comes up without its ribbon too.
    MXFixedChildFrame *later = openShown(shown, second);
    QVERIFY(later);
    // If the frame handed back the first window, its ribbon would be hidden already and the check
    // below would prove nothing.
    QVERIFY(later != window);
    // The ribbon may not exist yet at the first polls, so the pointer is tested before it is used.
    QTRY_VERIFY_WITH_TIMEOUT(later->ribbonBar() && !later->ribbonBar()->isVisible(), kWait);
    // Shows that the window itself is up and that only its ribbon is hidden.
    QVERIFY(later->getView()->isVisible());

    // The second click acts on the window that is now active, the later one. The test makes no
    // claim about the ribbon of the first.
    bar->ribbonButton()->click();
    QVERIFY(shown.frame->getSetting()->ribbonBarVisible);
    QVERIFY(later->ribbonBar()->isVisible());
    QCOMPARE(iconPicture(bar->ribbonButton()->icon()), themePicture(QStringLiteral("login/up.png")));
}

void TestApplicationBar::scriptedToggleDisables()
{
    // The embedding page's switch: disabled first, then the state.
    FrameWindow shown;
    const QString path = m_dir.filePath(QStringLiteral("scripted.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(1)));
    MXFixedChildFrame *window = openShown(shown, path);
    QVERIFY(window);
    MXFrameApplicationBar *bar = barOf(shown);
    bar->setRibbonBarCtrBtnEnabled(false);
    // Called directly, because click() does nothing on a disabled button. The page's switch must
    // work even while the user cannot press the toggle.
    bar->onRibbonBarCtrBtnClicked(false);
    QVERIFY(!bar->ribbonButton()->isEnabled());
    QVERIFY(!bar->ribbonButton()->isChecked());
    QVERIFY(!window->ribbonBar()->isVisible());
    // The picture depends on both properties: disabled and unchecked together give the "_d" form
    // of the down picture.
    QCOMPARE(iconPicture(bar->ribbonButton()->icon()), themePicture(QStringLiteral("login/down_d.png")));

    bar->setRibbonBarCtrBtnEnabled(true);
    bar->onRibbonBarCtrBtnClicked(true);
    QVERIFY(bar->ribbonButton()->isEnabled());
    QVERIFY(bar->ribbonButton()->isChecked());
    QVERIFY(window->ribbonBar()->isVisible());

    // Without a document window only the switch and the button change.
    shown.frame->closeFile();
    // The window may close in a later turn of the event loop, and the next call is meant to run
    // with no active window.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.frame->activeMdiChild(), kWait);
    bar->onRibbonBarCtrBtnClicked(false);
    QVERIFY(!shown.frame->getSetting()->ribbonBarVisible);
}

void TestApplicationBar::togglePictures_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("picture");
    QTest::newRow("enabled, checked") << true << true << QStringLiteral("login/up.png");
    QTest::newRow("enabled, unchecked") << true << false << QStringLiteral("login/down.png");
    QTest::newRow("disabled, checked") << false << true << QStringLiteral("login/up_d.png");
    QTest::newRow("disabled, unchecked") << false << false << QStringLiteral("login/down_d.png");
}

void TestApplicationBar::togglePictures()
{
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    QFETCH(QString, picture);
    FrameWindow shown;
    MXFrameApplicationBar *bar = barOf(shown);
    // The checked state is set first and the enabling call comes last, so the picture compared
    // below is the one in place after that call.
    bar->ribbonButton()->setChecked(checked);
    bar->setRibbonBarCtrBtnEnabled(enabled);
    QCOMPARE(bar->ribbonButton()->isEnabled(), enabled);
    const QImage expected = themePicture(picture);
    // A misspelt or missing theme picture would be null and could equal an empty icon, so it is
    // ruled out first.
    QVERIFY(!expected.isNull());
    QCOMPARE(iconPicture(bar->ribbonButton()->icon()), expected);
}

void TestApplicationBar::autoLogin_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("secret"); // 0 absent, 1 empty, 2 present
    QTest::addColumn<bool>("fileKey"); // an old hexadecimal password in Config.ini
    QTest::addColumn<bool>("attempted");
    // An attempt needs all three: the flag, a user name and a stored password that is not empty.
    // Each of the next four rows takes one of them away.
    QTest::newRow("on, user, secret") << true << QStringLiteral("u") << 2 << false << true;
    QTest::newRow("off") << false << QStringLiteral("u") << 2 << false << false;
    QTest::newRow("no user") << true << QString() << 2 << false << false;
    QTest::newRow("empty secret") << true << QStringLiteral("u") << 1 << false << false;
    QTest::newRow("no secret") << true << QStringLiteral("u") << 0 << false << false;
    // A password that stands only in the settings file is not used for a login, and the end of the
    // test checks that it is also gone from the file.
    QTest::newRow("password only in the file") << true << QStringLiteral("u") << 0 << true << false;
}

void TestApplicationBar::autoLogin()
{
    QFETCH(bool, flag);
    QFETCH(QString, user);
    QFETCH(int, secret);
    QFETCH(bool, fileKey);
    QFETCH(bool, attempted);
    if (!m_haveTls)
        QSKIP("the openssl command is needed to make the test certificates");
    Service service(m_tls);
    {
        // The inner scope ends before the frame is built: QSettings writes its changes at the
        // latest when it is destroyed, so the frame finds a complete file.
        QSettings file(MXLoginStore::configFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("Mirvex/autoLogin"), flag);
        file.setValue(QStringLiteral("Mirvex/autoLogin/userName"), user);
        if (fileKey)
            file.setValue(QStringLiteral("Mirvex/autoLogin/password"), QStringLiteral("7077")); // "pw"
    }
    // For 0 nothing is stored, and the password is absent because init() removed it. An empty
    // stored password is a separate case with the same outcome.
    if (secret > 0)
        m_secrets.store(QStringLiteral("autoLogin/password"), secret == 2 ? QStringLiteral("pw") : QString());

    // Built only after the file and the store are filled, since the timer is already running when
    // the constructor is done. useService() follows at once: the timer can fire only when the
    // event loop runs, and by then the addresses are set.
    FrameWindow shown;
    useService(shown, service);
    auto *timer = barOf(shown)->findChild<QTimer *>(QStringLiteral("autoLoginTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 200);
    // The timer runs once and then stays inactive, so from here the number of requests tells
    // whether a login was tried.
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), kWait);
    const QList<Request> tokens = service.requestsTo("/auth/oauth/token");
    QCOMPARE(tokens.size(), attempted ? 1 : 0);
    if (attempted) {
        // The whole body is compared, so the remembered user name and the stored password must
        // both arrive in the form of the OAuth password grant.
        QCOMPARE(tokens.at(0).body, QByteArray("grant_type=password&username=u&password=pw"));
        // The name appears only after the user's record has arrived, which is later than the token
        // request; hence the waiting.
        QTRY_COMPARE_WITH_TIMEOUT(barOf(shown)->loginButton()->text(), QStringLiteral("张三"), kWait);
    } else {
        QCOMPARE(barOf(shown)->loginButton()->text(), QStringLiteral("登录"));
    }
    // A password never stays in the file.
    QSettings file(MXLoginStore::configFile(), QSettings::IniFormat);
    // Checked in each row: where the test wrote the key itself, this proves that it was taken out;
    // elsewhere, that nothing put it in.
    QVERIFY(!file.contains(QStringLiteral("Mirvex/autoLogin/password")));
}

// An automatic login that gives up says why in the window, not only in the
// account button's tooltip; one that succeeds, or that had nothing to try,
// says nothing.
void TestApplicationBar::autoLoginFailureIsShown()
{
    if (!m_haveTls)
        QSKIP("the openssl command is needed to make the test certificates");
    Service service(m_tls);
    // Replaces the service's normal answer with the one OAuth uses for refused credentials, so the
    // request gets through but the login fails.
    service.server->route("/auth/oauth/token", Reply::answer("400 Bad Request", R"({"error":"invalid_grant"})"));
    {
        QSettings file(MXLoginStore::configFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("Mirvex/autoLogin"), true);
        file.setValue(QStringLiteral("Mirvex/autoLogin/userName"), QStringLiteral("u"));
    }
    m_secrets.store(QStringLiteral("autoLogin/password"), QStringLiteral("pw"));
    FrameWindow shown;
    shown.top->resize(1280, 800);
    shown.top->show();
    useService(shown, service);
    // Searches anew at each call, because the box appears some time after the timer fires and may
    // be deleted after it closes. It finds the box by object name and only while it is visible.
    const auto failureBox = []() -> MXMessageBox * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("autoLoginFailure") && w->isVisible())
                return qobject_cast<MXMessageBox *>(w);
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(failureBox(), kWait);
    MXMessageBox *box = failureBox();
    QStringList lines;
    for (QLabel *label : box->findChildren<QLabel *>())
        lines << label->text();
    const QString tip = barOf(shown)->loginButton()->toolTip();
    // Only the beginning is fixed; the reason after the colon is not pinned by this test.
    QVERIFY2(tip.startsWith(QStringLiteral("自动登录失败：")), qPrintable(tip));
    // One label must hold exactly the tooltip's text, so the box and the button give the same
    // reason.
    QVERIFY2(lines.contains(tip), qPrintable(lines.join(QLatin1Char('|'))));
    // The box belongs to the window that holds the frame, so it is tied to that window and does
    // not float on its own.
    QCOMPARE(box->parentWidget(), static_cast<QWidget *>(shown.top.get()));
    QCoreApplication::processEvents();
    keepPicture(shown, QStringLiteral("auto-login-failed"));
    // The box is a window of its own, and grabbing the main window does not include it, so it gets
    // a separate picture.
    if (!qEnvironmentVariableIsEmpty("MIRVEX_GRAB_DIR"))
        box->grab().save(qEnvironmentVariable("MIRVEX_GRAB_DIR") + QStringLiteral("/auto-login-failed-box.png"));
    box->close();
    // Asks through the search and not through the old pointer, which may be dangling once the box
    // is closed.
    QTRY_VERIFY_WITH_TIMEOUT(!failureBox(), kWait);
    QCOMPARE(barOf(shown)->loginButton()->text(), QStringLiteral("登录"));
}

QTEST_MAIN(TestApplicationBar)
#include "tst_applicationbar.moc"
