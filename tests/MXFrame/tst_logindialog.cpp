// The login dialog and what it remembers: its checks before anything is
// sent, the countdown of the code button, the password kept only in the
// secret store and only after a password login (the dialog never waiting
// for the store), and the automatic login that reads it back, tries again
// when the server did not answer and says why it failed.
#include "accounttest.h"
#include "boxanswer.h"

#include "Log.h"
#include "MXHttpLoadFile.h"
#include "MXLogin.h"
#include "MXLoginButton.h"
#include "MXLoginStore.h"
#include "MXSecretStore.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "VerificationCodeBtn.h"
#include "VerificationCodeLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace AccountTest;

namespace {

// A store that answers only when the test says so, as a keyring does that
// first asks the user for its password.
class DeferredStore : public MXMemorySecretStore
{
public:
    // Nothing is stored yet when this returns; secrets() stays as it was until answerAll runs the
    // held call. The key, the secret and the answer are captured by value because the caller's own
    // may be gone by then.
    void storeLater(const QString &key, const QString &secret, QObject *context, const Answer &answer) override
    {
        held << Held{context, context != nullptr, [this, key, secret, answer]() {
                         const Result result = store(key, secret);
                         if (answer)
                             answer(result, QString());
                     }};
    }
    void readLater(const QString &key, QObject *context, const Answer &answer) override
    {
        // The secret is looked up when the answer is given, not when it is asked for. Calls are
        // answered in the order they came, so a read held behind a write finds what that write
        // stored.
        held << Held{context, context != nullptr, [this, key, answer]() {
                         QString secret;
                         const Result result = read(key, &secret);
                         if (answer)
                             answer(result, secret);
                     }};
    }
    // Answers everything held; answers whose asker is gone are dropped.
    void answerAll()
    {
        // The list is copied and emptied before the first answer runs. An answer may ask the store
        // again, and that new call then waits for the next answerAll instead of changing the list
        // being walked.
        const QList<Held> now = held;
        held.clear();
        // Skipping an entry skips its whole work, so a write whose context is gone is never
        // stored, not merely left unreported.
        for (const Held &h : now)
            if (!h.hadContext || h.context)
                h.answer();
    }
    int waiting() const { return held.size(); }

private:
    struct Held
    {
        QPointer<QObject> context;
        // A QPointer is null both when no context was given and when the context has been deleted.
        // This flag keeps the two apart: the first is still answered, the second is dropped.
        bool hadContext;
        std::function<void()> answer;
    };
    QList<Held> held;
};

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opensOnMessagePage();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void pictureCodeInOtherCase();
    void countdownReturnsAfter61Ticks();
    void passwordLoginRemembersInSecretStore();
    void messageLoginKeepsStoredLogin();
    void uncheckingForgetsPassword();
    void silentStoreKeepsTheChoice();
    void lateStoreNeverHoldsTheDialog();
    void autoLoginReads_data();
    void autoLoginReads();
    void autoLoginLogsIn();
    void autoLoginTriesAgainThenSaysWhy();
    void autoLoginBesideTheUpdateCheck();
    void dialogDeletedDuringWait();
    void failedLoginShowsBox();
    void loginFailuresSayWhich_data();
    void loginFailuresSayWhich();

private:
    // Gives a new object that belongs to the caller; the tests put it in a unique_ptr.
    QSettings *ini() const;
    void setIni(const QString &key, const QVariant &value) const;
    void check(MXLogin &dialog, bool on);
    // A password login with 自动登录 ticked, the picture code typed right.
    void logInByPassword(MXLogin &dialog, const QString &user, const QString &password);

    QTemporaryDir m_dir;
    Tls m_tls;
    // The default store of the tests. init() gives it a new value instead of making a new object,
    // so the pointer handed to setDefaultStore stays good for the whole run.
    MXMemorySecretStore m_secrets;
    QString m_logPath;
};

void TestLoginDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // HOME is changed before MXUtil_Initialize, so that paths made from it lead into the temporary
    // folder and not to the settings of whoever runs the tests.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    // A QSKIP in initTestCase skips all tests of the class. Nearly all of them talk to a TLS
    // server and could not run without the certificates.
    if (!m_tls.make(m_dir.filePath(QStringLiteral("tls"))))
        QSKIP("the openssl command is needed to make the test certificates");
    MXSecretStore::setDefaultStore(&m_secrets);
    m_logPath = m_dir.filePath(QStringLiteral("events.log"));
    // One log serves the whole run and is not emptied between tests. silentStoreKeepsTheChoice
    // counts a line in it, so a line of that kind from an earlier test would count too.
    Log::instance()->init(m_logPath);
    Log::instance()->enable(true);
}

void TestLoginDialog::init()
{
    // Each test starts with no settings file and an empty store. The fresh value also ends the
    // silent mode, should a test have stopped before switching it off.
    QFile::remove(MXLoginStore::configFile());
    m_secrets = MXMemorySecretStore();
}

void TestLoginDialog::cleanupTestCase()
{
    Log::instance()->enable(false);
    Log::instance()->uninit();
    // The default store must not go on pointing to m_secrets, which is destroyed with the test
    // object.
    MXSecretStore::setDefaultStore(nullptr);
}

QSettings *TestLoginDialog::ini() const
{
    return new QSettings(MXLoginStore::configFile(), QSettings::IniFormat);
}

void TestLoginDialog::setIni(const QString &key, const QVariant &value) const
{
    // The object lives only for this call: its destructor writes the value to the file, where the
    // dialog or store made next finds it.
    QSettings file(MXLoginStore::configFile(), QSettings::IniFormat);
    file.setValue(key, value);
}

void TestLoginDialog::check(MXLogin &dialog, bool on)
{
    // A click switches the box over, so it is made only when the state differs. setChecked would
    // not send clicked(), and what the dialog does when a user unticks the box might not happen.
    if (dialog.autoLoginBox()->isChecked() != on)
        dialog.autoLoginBox()->click();
}

void TestLoginDialog::logInByPassword(MXLogin &dialog, const QString &user, const QString &password)
{
    // The click goes to the password page first, as the dialog opens on the message page. The box
    // is ticked before the login is sent, because the login decides by it whether to remember the
    // password.
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    check(dialog, true);
    dialog.userName()->setText(user);
    dialog.password()->setText(password);
    // The expected code is read from the picture widget itself, just before the login. The final
    // click returns when the login is over, so callers can check the result at once.
    dialog.code()->setText(dialog.pictureCode()->getVerificationCode());
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
}

void TestLoginDialog::opensOnMessagePage()
{
    MXLoginStore().setAutoLogin(true);
    MXLoginStore().remember(QStringLiteral("stored"), QStringLiteral("pw"));
    // No client is needed, since this test never sends a login.
    MXLogin dialog(nullptr, nullptr);
    dialog.show();
    QCOMPARE(dialog.method(), int(MXLogin::ByMessage));
    // isVisible() is true only for a widget whose window is on screen, so without the show() above
    // the checks for visible fields would fail and those for hidden ones would prove nothing.
    QVERIFY(dialog.mobile()->isVisible());
    QVERIFY(!dialog.userName()->isVisible());
    QVERIFY(!dialog.autoLoginBox()->isVisible());
    // The fields of the hidden page are filled already; changing the page only brings them to
    // view. The password is there at once because the memory store answers within the call.
    QCOMPARE(dialog.userName()->text(), QStringLiteral("stored"));
    QCOMPARE(dialog.password()->text(), QStringLiteral("pw"));
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    QVERIFY(dialog.userName()->isVisible());
    QVERIFY(dialog.autoLoginBox()->isChecked());
}

// For method 1 `first` is the phone number and `second` the message code; for method 0 they are
// the user name and the password. 10 and 12 digits lie on either side of the 11 that are accepted,
// and "11, no code" passes the number check to reach the one for the code.
void TestLoginDialog::checksBeforeSending_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("warning");

    QTest::newRow("no phone") << 1 << QString() << QStringLiteral("1234") << QStringLiteral("请输入手机号码！");
    QTest::newRow("10 digits") << 1 << QStringLiteral("1380000000") << QStringLiteral("1234")
                               << QStringLiteral("请输入正确的手机号码！");
    QTest::newRow("12 digits") << 1 << QStringLiteral("138000000001") << QStringLiteral("1234")
                               << QStringLiteral("请输入正确的手机号码！");
    QTest::newRow("11, no code") << 1 << QStringLiteral("13800000000") << QString()
                                 << QStringLiteral("验证码不能为空！");
    QTest::newRow("empty password") << 0 << QStringLiteral("u") << QString()
                                    << QStringLiteral("用户名、密码、验证码不能为空！");
}

void TestLoginDialog::checksBeforeSending()
{
    QFETCH(int, method);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, warning);

    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    dialog.show();
    if (method == 0) {
        dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
        dialog.userName()->setText(first);
        dialog.password()->setText(second);
        // Some code is filled in so that the empty password is the one thing missing.
        dialog.code()->setText(QStringLiteral("x"));
    } else {
        dialog.mobile()->setText(first);
        dialog.messageCode()->setText(second);
    }
    const QString picture = dialog.pictureCode()->getVerificationCode();
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.warning()->text(), warning);
    // The check is on the server's side: a warning alone would not show that nothing was sent.
    QVERIFY(service.server->requests().isEmpty());
    if (method == 0)
        QVERIFY(dialog.pictureCode()->getVerificationCode() != picture
            || dialog.pictureCode()->getVerificationCode().size() == 4);
    // The code button checks the number the same way.
    if (method == 1 && first.size() != 11) {
        // A started countdown disables the button, so a button still enabled shows that the number
        // was refused. The row with 11 digits is left out, as its click would send a request.
        dialog.sendButton()->click();
        QVERIFY(dialog.sendButton()->isEnabled());
    }
}

void TestLoginDialog::pictureCodeInOtherCase()
{
    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    dialog.userName()->setText(QStringLiteral("u"));
    dialog.password()->setText(QStringLiteral("pw"));
    QString code = dialog.pictureCode()->getVerificationCode();
    QString swapped;
    // Letters change their case and digits stay as they are: "aB3d" becomes "Ab3D". The dialog has
    // to accept that as the same code.
    for (const QChar c : code)
        swapped += c.isUpper() ? c.toLower() : c.toUpper();
    dialog.code()->setText(swapped);
    QSignalSpy success(service.client.get(), &MXUserInfoManager::accountLoginSuccess);
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    // No waiting is needed here: the click comes back after the server's answer, and the signal
    // has been sent by then.
    QCOMPARE(success.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    MXLogin wrong(service.client.get(), nullptr);
    wrong.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    wrong.userName()->setText(QStringLiteral("v"));
    wrong.password()->setText(QStringLiteral("pw"));
    wrong.code()->setText(QStringLiteral("~~~~"));
    wrong.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(wrong.warning()->text(), QStringLiteral("验证码不正确，请重新输入！"));
}

void TestLoginDialog::countdownReturnsAfter61Ticks()
{
    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    VerificationCodeBtn *button = dialog.sendButton();
    // Ticks of 10 ms bring the countdown down from a minute to under a second. The interval is set
    // before the click that starts it.
    button->setTickInterval(10);
    QSignalSpy ticks(button->ticker(), &QTimer::timeout);
    dialog.mobile()->setText(QStringLiteral("13800000000"));
    button->click();
    QVERIFY(!button->isEnabled());
    // The button shows 60 before the first tick. Counting down to 0 takes 60 ticks, and the 61st
    // gives the button back.
    QCOMPARE(button->text(), QStringLiteral("发送验证码(60s)"));
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 30000);
    QCOMPARE(ticks.count(), 61);
    QCOMPARE(button->text(), QStringLiteral("发送验证码"));
    // The click does not wait for this request, so the test does. One click must lead to one
    // request.
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/smscode/send").size(), 1, 30000);
}

void TestLoginDialog::passwordLoginRemembersInSecretStore()
{
    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    // The '+' and '&' have a meaning of their own in a form body. The store must get them as typed
    // and not in the encoded form that is sent.
    logInByPassword(dialog, QStringLiteral("u"), QStringLiteral("a+b&c"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_secrets.secrets().values(), QStringList{QStringLiteral("a+b&c")});
    std::unique_ptr<QSettings> file(ini());
    QVERIFY(file->value(QStringLiteral("Mirvex/autoLogin")).toBool());
    QCOMPARE(file->value(QStringLiteral("Mirvex/autoLogin/userName")).toString(), QStringLiteral("u"));
    QVERIFY(!file->contains(QStringLiteral("Mirvex/autoLogin/password")));
    // The raw bytes of the file are searched too, so a password written under another key would
    // also be found.
    QVERIFY(!MirvexTest::readFile(MXLoginStore::configFile()).contains("a+b"));
}

void TestLoginDialog::messageLoginKeepsStoredLogin()
{
    MXLoginStore().setAutoLogin(true);
    MXLoginStore().remember(QStringLiteral("u"), QStringLiteral("old"));
    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    dialog.mobile()->setText(QStringLiteral("13800000000"));
    dialog.messageCode()->setText(QStringLiteral("9999"));
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A message login has no password of its own. It must neither clear the stored login nor put
    // the phone number in place of its user name.
    QCOMPARE(m_secrets.secrets().values(), QStringList{QStringLiteral("old")});
    QCOMPARE(MXLoginStore().userName(), QStringLiteral("u"));
}

void TestLoginDialog::uncheckingForgetsPassword()
{
    MXLoginStore().setAutoLogin(true);
    MXLoginStore().remember(QStringLiteral("u"), QStringLiteral("old"));
    // A password an older version left in the file goes too.
    setIni(QStringLiteral("Mirvex/autoLogin/password"), QStringLiteral("6f6c64"));
    MXLogin dialog(nullptr, nullptr);
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    QVERIFY(dialog.autoLoginBox()->isChecked());
    // Unticking works at once, without a login and without closing the dialog. The flag and the
    // password go, while the user name stays to fill the field next time.
    check(dialog, false);
    QVERIFY(m_secrets.secrets().isEmpty());
    std::unique_ptr<QSettings> file(ini());
    QVERIFY(!file->value(QStringLiteral("Mirvex/autoLogin")).toBool());
    QCOMPARE(file->value(QStringLiteral("Mirvex/autoLogin/userName")).toString(), QStringLiteral("u"));
    QVERIFY(!file->contains(QStringLiteral("Mirvex/autoLogin/password")));
}

// A keyring that keeps nothing does not take back what the user ticked.
void TestLoginDialog::silentStoreKeepsTheChoice()
{
    m_secrets.setSilent(true);
    Service service(m_tls);
    // The second round starts from the settings the first one left. Were the tick taken back
    // because nothing could be kept, it would show there.
    for (int i = 0; i < 2; ++i) {
        MXLogin dialog(service.client.get(), nullptr);
        logInByPassword(dialog, QStringLiteral("u"), QStringLiteral("pw"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.autoLoginBox()->isChecked());
        QVERIFY(MXLoginStore().autoLogin());
        // The client is shared by both rounds, so it is logged out before the next login.
        service.client->unregister();
    }
    m_secrets.setSilent(false);
    QVERIFY(m_secrets.secrets().isEmpty());
    const QByteArray log = MirvexTest::readFile(m_logPath);
    // Two dialogs met the silent store, but the log must hold the line once.
    QCOMPARE(log.count("no keyring answered"), 1);
}

// The keyring answers after the dialog has closed (and is gone): the login
// did not wait for it, the choice stays ticked and the late answer is
// kept; a dialog gone before its read's answer simply drops it.
void TestLoginDialog::lateStoreNeverHoldsTheDialog()
{
    // This store is local to the test, so the default is set back to m_secrets before the test
    // ends.
    DeferredStore deferred;
    MXSecretStore::setDefaultStore(&deferred);
    Service service(m_tls);
    {
        MXLogin dialog(service.client.get(), nullptr);
        logInByPassword(dialog, QStringLiteral("u"), QStringLiteral("pw"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.autoLoginBox()->isChecked());
        // The number is left open because the read made on opening the dialog may be waiting along
        // with the write of the login.
        QVERIFY(deferred.waiting() > 0);
    }
    QVERIFY(MXLoginStore().autoLogin());
    // The dialog is gone here, and answerAll drops calls whose context is gone. The password is
    // stored all the same, so its write must not be tied to the dialog.
    deferred.answerAll();
    QCOMPARE(deferred.secrets().values(), QStringList{QStringLiteral("pw")});

    // The next dialog's read answers after it is gone: dropped.
    auto *next = new MXLogin(service.client.get(), nullptr);
    // The user name comes from the settings file and is there at once. The password has to wait
    // for the store, so its field is still empty.
    QCOMPARE(next->userName()->text(), QStringLiteral("u"));
    QVERIFY(next->password()->text().isEmpty());
    QCOMPARE(deferred.waiting(), 1);
    delete next;
    deferred.answerAll();
    // And one still open takes it.
    MXLogin open(service.client.get(), nullptr);
    // This dialog is still open, so the answer reaches its field, with the password the first
    // dialog left.
    deferred.answerAll();
    QCOMPARE(open.password()->text(), QStringLiteral("pw"));
    MXSecretStore::setDefaultStore(&m_secrets);
}

// The flag, the user name and the secret are all needed. Each of the last three rows takes away
// one of them and leaves the other two.
void TestLoginDialog::autoLoginReads_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("reads");

    QTest::newRow("all there") << true << QStringLiteral("u") << QStringLiteral("pw") << true;
    QTest::newRow("flag off") << false << QStringLiteral("u") << QStringLiteral("pw") << false;
    QTest::newRow("no user") << true << QString() << QStringLiteral("pw") << false;
    QTest::newRow("no secret") << true << QStringLiteral("u") << QString() << false;
}

void TestLoginDialog::autoLoginReads()
{
    QFETCH(bool, flag);
    QFETCH(QString, user);
    QFETCH(QString, secret);
    QFETCH(bool, reads);

    MXLoginStore store;
    if (!secret.isEmpty())
        store.remember(user, secret);
    // The user name is written straight to the file, so that the "no user" row has an empty one
    // there whatever remember() did with it.
    setIni(QStringLiteral("Mirvex/autoLogin/userName"), user);
    store.setAutoLogin(flag);
    // The secret is put in once more after the flag is switched on, so the row starts with both in
    // place.
    if (flag && !secret.isEmpty())
        store.remember(user, secret);
    QString readUser;
    QString readSecret;
    // The answer must come exactly once, also when there is nothing to read, or a caller would
    // wait for it in vain. The memory store answers within the call, so the count can be checked
    // right after it.
    int answers = 0;
    bool found = false;
    store.readAutoLogin(nullptr, [&](bool ok, const QString &name, const QString &password) {
        ++answers;
        found = ok;
        readUser = name;
        readSecret = password;
    });
    QCOMPARE(answers, 1);
    QCOMPARE(found, reads);
    if (reads) {
        QCOMPARE(readUser, user);
        QCOMPARE(readSecret, secret);
    }
}

void TestLoginDialog::autoLoginLogsIn()
{
    Service service(m_tls);
    MXLoginButton button(service.client.get(), nullptr, nullptr);
    QSignalSpy ended(&button, &MXLoginButton::autoLoginEnded);
    // With nothing stored the attempt still ends with a signal, within the call, and the server is
    // not asked.
    button.autoLogin();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY(service.server->requests().isEmpty());

    MXLoginStore store;
    store.setAutoLogin(true);
    store.remember(QStringLiteral("u"), QStringLiteral("a+b"));
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    button.autoLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QCOMPARE(ended.at(1).at(0).toBool(), true);
    // The user record may arrive before or after the end of the login is noticed. The count covers
    // the first case and the wait the second.
    QVERIFY(update.count() > 0 || update.wait(30000));
    QCOMPARE(button.text(), QStringLiteral("张三"));
    QVERIFY(button.menu());
    // In a form body a bare '+' stands for a space. The password "a+b" must therefore go out as
    // "a%2Bb", or the server would read "a b".
    QCOMPARE(service.requestsTo("/auth/oauth/token").at(0).body,
        QByteArray("grant_type=password&username=u&password=a%2Bb"));
    button.unregister();
    QCOMPARE(button.text(), QStringLiteral("登录"));
    QVERIFY(!button.menu());
    QVERIFY(!service.client->isLogin());
}

// An automatic login the server failed on the way is tried again (it came
// through once the server was back); one that keeps failing says why.
void TestLoginDialog::autoLoginTriesAgainThenSaysWhy()
{
    Service service(m_tls);
    service.server->route("/auth/oauth/token", Reply::answer("503 Service Unavailable", "<html>busy</html>"));
    MXLoginStore store;
    store.setAutoLogin(true);
    store.remember(QStringLiteral("u"), QStringLiteral("pw"));
    MXLoginButton button(service.client.get(), nullptr, nullptr);
    QSignalSpy ended(&button, &MXLoginButton::autoLoginEnded);
    button.autoLogin();
    // The first try has reached the server when autoLogin() returns. The next one needs the event
    // loop, which runs only in the wait below, so the route can be changed in between.
    QCOMPARE(service.requestsTo("/auth/oauth/token").size(), 1);
    // Back before the next try.
    service.server->route("/auth/oauth/token", Reply::ok(tokens()));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(service.requestsTo("/auth/oauth/token").size(), 2);
    // The end of the automatic login is announced when the token is there; isLogin() may turn true
    // a little later.
    QTRY_VERIFY_WITH_TIMEOUT(service.client->isLogin(), 30000);
    service.client->unregister();

    service.server->route("/auth/oauth/token", Reply::answer("503 Service Unavailable", "<html>busy</html>"));
    button.autoLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QCOMPARE(ended.at(1).at(0).toBool(), false);
    const QString why = QStringLiteral("账号服务器出错（HTTP 503），请稍后重试");
    QCOMPARE(ended.at(1).at(1).toString(), why);
    QCOMPARE(button.toolTip(), QStringLiteral("自动登录失败：") + why);
    // The first part made 2 requests, one failed and one answered. An attempt that keeps failing
    // makes 3 and then gives up, so 5 in all.
    QCOMPARE(service.requestsTo("/auth/oauth/token").size(), 2 + 3);
}

// At start-up the automatic login (GUI thread) and the update check (its
// worker thread) reach the same server through the same trusted-CA file at
// the same moment.  Each start reads that file anew; every start must log
// in, and every fetch of the check must succeed.
void TestLoginDialog::autoLoginBesideTheUpdateCheck()
{
    Service service(m_tls);
    service.server->route("/upd/list.ini", Reply::ok("[Product]\n"));
    MXLoginStore store;
    store.setAutoLogin(true);
    store.remember(QStringLiteral("u"), QStringLiteral("pw"));
    MXLoginButton button(service.client.get(), nullptr, nullptr);
    QSignalSpy ended(&button, &MXLoginButton::autoLoginEnded);
    const QByteArray ca = m_tls.cert("ca");
    const QString folder = m_dir.filePath(QStringLiteral("update"));
    QVERIFY(QDir().mkpath(folder));
    const QString list = service.server->url(QStringLiteral("/upd/list.ini"));
    // Whether the two threads meet in the trusted-CA file is a matter of timing, so the start is
    // repeated 50 times. Each round writes the same certificate under a new file name, so nothing
    // kept from an earlier path can serve it.
    for (int start = 1; start <= 50; ++start) {
        const QString caFile = m_dir.filePath(QStringLiteral("tls/ca-start%1.pem").arg(start));
        QVERIFY(MirvexTest::writeFile(caFile, ca));
        MXHttpFile::setTrustedCaFile(caFile);
        // These two are used by both threads at once and are atomic. checkFailure is a plain
        // string: the worker writes it, and the test reads it only after wait() has seen the
        // thread end.
        std::atomic<bool> stop{false};
        std::atomic<int> fetched{0};
        QString checkFailure;
        std::unique_ptr<QThread> check(QThread::create([&] {
            // The body runs at least once, even if the login ends before the thread gets going,
            // and then repeats for as long as the login lasts. The loader is made here so that it
            // belongs to the worker thread.
            do {
                MXHttpLoadFile loader(list, QStringLiteral("list.ini"), folder);
                loader.DownLoadFile();
                if (!loader.waitForFinished(30000)) {
                    checkFailure = loader.failureText();
                    return;
                }
                ++fetched;
            } while (!stop);
        }));
        check->start();
        button.autoLogin();
        // The spy is not cleared between rounds, so after round n it has to hold n signals.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), start, 60000);
        // This comes before the wait, because the worker goes on fetching until it sees it.
        stop = true;
        QVERIFY(check->wait(60000));
        QVERIFY2(ended.last().at(0).toBool(),
            qPrintable(QStringLiteral("start %1: %2").arg(start).arg(ended.last().at(1).toString())));
        QVERIFY2(checkFailure.isEmpty(), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(checkFailure)));
        QVERIFY(fetched > 0);
        // The user record follows the login.
        QTRY_VERIFY_WITH_TIMEOUT(service.client->isLogin(), 60000);
        // Logged out again, so that the next round is a start with no login.
        service.client->unregister();
    }
    // The tests after this one use the common certificate file again.
    MXHttpFile::setTrustedCaFile(m_tls.dir + QStringLiteral("/ca.pem"));
}

void TestLoginDialog::dialogDeletedDuringWait()
{
    Service service(m_tls);
    Reply slow = Reply::ok(tokens());
    // The answer comes well after the 50 ms timer below, so the dialog is deleted while its login
    // is still waiting inside the click.
    slow.firstDelay = 400;
    service.server->route("/auth/oauth/token", slow);
    QPointer<MXLogin> dialog = new MXLogin(service.client.get(), nullptr);
    dialog->mobile()->setText(QStringLiteral("13800000000"));
    dialog->messageCode()->setText(QStringLiteral("1234"));
    QTimer::singleShot(50, [&dialog]() { delete dialog.data(); });
    dialog->findChild<QPushButton *>(QStringLiteral("login"))->click();
    // The click has to return properly although its dialog is gone. The token is there as well:
    // the login belongs to the client, which waits for the answer to the end.
    QVERIFY(dialog.isNull());
    QVERIFY(service.client->hasToken());
}

void TestLoginDialog::failedLoginShowsBox()
{
    Service service(m_tls);
    service.server->route("/auth/oauth/token",
        Reply::answer("400 Bad Request", R"({"error":"invalid_grant"})"));
    MXLogin dialog(service.client.get(), nullptr);
    dialog.show();
    dialog.mobile()->setText(QStringLiteral("13800000000"));
    dialog.messageCode()->setText(QStringLiteral("1234"));
    BoxAnswerer boxes;
    // The server's refusal is shown in a box, and the dialog stays open for another try.
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    const QStringList texts = boxes.take();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts.at(0).contains(QStringLiteral("用户名或密码错误!")));
    QVERIFY(dialog.isVisible());

    // Not sent at all: the dialog says why itself.
    service.settings->AuthAddress = QStringLiteral("http://127.0.0.1:1");
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.warning()->text(), QStringLiteral("账号服务器不是 https 地址，未发送密码"));
    service.settings->AuthAddress.clear();
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.warning()->text(), QStringLiteral("未设置账号服务器地址（设置 → 服务器）"));
    // For a look by eye: MIRVEX_GRAB_DIR=folder keeps a picture of it.
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty())
        dialog.grab().save(grabs + QStringLiteral("/login-noserver.png"));
}

// Each way a login fails on the way has its own text in the failure box.
void TestLoginDialog::loginFailuresSayWhich_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("text");
    QTest::newRow("untrusted certificate") << "untrusted" << "账号服务器的证书不受信任，未发送密码";
    QTest::newRow("nothing listening") << "refused" << "无法连接账号服务器，请检查网络连接";
    QTest::newRow("server error") << "503" << "账号服务器出错（HTTP 503），请稍后重试";
    QTest::newRow("not an answer") << "html" << "账号服务器的应答无法识别";
}

void TestLoginDialog::loginFailuresSayWhich()
{
    QFETCH(QString, server);
    QFETCH(QString, text);
    // Only the first row gets a server with the other certificate; the remaining failures are
    // arranged below on a server whose certificate is accepted.
    Service service(m_tls, server == "untrusted" ? "untrusted" : "good");
    if (server == "refused") {
        // Port 0 lets the system choose a free port. Once the probe is closed nothing listens on
        // it, so a connection there is refused at once and does not run into a timeout.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        service.settings->AuthAddress = QStringLiteral("https://127.0.0.1:%1").arg(port);
    } else if (server == "503") {
        service.server->route("/auth/oauth/token", Reply::answer("503 Service Unavailable", "<html>busy</html>"));
    } else if (server == "html") {
        // The status is a success here, so the failure can be found only by reading the body.
        service.server->route("/auth/oauth/token", Reply::ok("<html>welcome</html>"));
    }
    MXLogin dialog(service.client.get(), nullptr);
    dialog.show();
    dialog.mobile()->setText(QStringLiteral("13800000000"));
    dialog.messageCode()->setText(QStringLiteral("1234"));
    BoxAnswerer boxes;
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    const QStringList texts = boxes.take();
    QCOMPARE(texts.size(), 1);
    // The box may hold more than the reason, so the text is searched for and not compared as a
    // whole.
    QVERIFY2(texts.at(0).contains(text), qPrintable(texts.at(0)));
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
