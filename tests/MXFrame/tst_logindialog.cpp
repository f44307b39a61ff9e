// The login dialog and what it remembers: its checks before anything is
// sent, the countdown of the code button, the password kept only in the
// secret store and only after a password login, and the automatic login
// that reads it back.
#include "accounttest.h"
#include "boxanswer.h"

#include "Log.h"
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
#include <QTemporaryDir>
#include <QtTest>

using namespace AccountTest;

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
    void silentStoreRemembersNothing();
    void autoLoginReads_data();
    void autoLoginReads();
    void autoLoginLogsIn();
    void dialogDeletedDuringWait();
    void failedLoginShowsBox();

private:
    QSettings *ini() const;
    void setIni(const QString &key, const QVariant &value) const;
    void check(MXLogin &dialog, bool on);

    QTemporaryDir m_dir;
    Tls m_tls;
    MXMemorySecretStore m_secrets;
    QString m_logPath;
};

void TestLoginDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    if (!m_tls.make(m_dir.filePath(QStringLiteral("tls"))))
        QSKIP("the openssl command is needed to make the test certificates");
    MXSecretStore::setDefaultStore(&m_secrets);
    m_logPath = m_dir.filePath(QStringLiteral("events.log"));
    Log::instance()->init(m_logPath);
    Log::instance()->enable(true);
}

void TestLoginDialog::init()
{
    QFile::remove(MXLoginStore::configFile());
    m_secrets = MXMemorySecretStore();
}

void TestLoginDialog::cleanupTestCase()
{
    Log::instance()->enable(false);
    Log::instance()->uninit();
    MXSecretStore::setDefaultStore(nullptr);
}

QSettings *TestLoginDialog::ini() const
{
    return new QSettings(MXLoginStore::configFile(), QSettings::IniFormat);
}

void TestLoginDialog::setIni(const QString &key, const QVariant &value) const
{
    QSettings file(MXLoginStore::configFile(), QSettings::IniFormat);
    file.setValue(key, value);
}

void TestLoginDialog::check(MXLogin &dialog, bool on)
{
    if (dialog.autoLoginBox()->isChecked() != on)
        dialog.autoLoginBox()->click();
}

void TestLoginDialog::opensOnMessagePage()
{
    MXLoginStore().setAutoLogin(true);
    QVERIFY(MXLoginStore().remember(QStringLiteral("stored"), QStringLiteral("pw")));
    MXLogin dialog(nullptr, nullptr);
    dialog.show();
    QCOMPARE(dialog.method(), int(MXLogin::ByMessage));
    QVERIFY(dialog.mobile()->isVisible());
    QVERIFY(!dialog.userName()->isVisible());
    QVERIFY(!dialog.autoLoginBox()->isVisible());
    QCOMPARE(dialog.userName()->text(), QStringLiteral("stored"));
    QCOMPARE(dialog.password()->text(), QStringLiteral("pw"));
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    QVERIFY(dialog.userName()->isVisible());
    QVERIFY(dialog.autoLoginBox()->isChecked());
}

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
        dialog.code()->setText(QStringLiteral("x"));
    } else {
        dialog.mobile()->setText(first);
        dialog.messageCode()->setText(second);
    }
    const QString picture = dialog.pictureCode()->getVerificationCode();
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.warning()->text(), warning);
    QVERIFY(service.server->requests().isEmpty());
    if (method == 0)
        QVERIFY(dialog.pictureCode()->getVerificationCode() != picture
            || dialog.pictureCode()->getVerificationCode().size() == 4);
    // The code button checks the number the same way.
    if (method == 1 && first.size() != 11) {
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
    for (const QChar c : code)
        swapped += c.isUpper() ? c.toLower() : c.toUpper();
    dialog.code()->setText(swapped);
    QSignalSpy success(service.client.get(), &MXUserInfoManager::accountLoginSuccess);
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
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
    button->setTickInterval(10);
    QSignalSpy ticks(button->ticker(), &QTimer::timeout);
    dialog.mobile()->setText(QStringLiteral("13800000000"));
    button->click();
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("发送验证码(60s)"));
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 30000);
    QCOMPARE(ticks.count(), 61);
    QCOMPARE(button->text(), QStringLiteral("发送验证码"));
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/smscode/send").size(), 1, 30000);
}

void TestLoginDialog::passwordLoginRemembersInSecretStore()
{
    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    check(dialog, true);
    dialog.userName()->setText(QStringLiteral("u"));
    dialog.password()->setText(QStringLiteral("a+b&c"));
    dialog.code()->setText(dialog.pictureCode()->getVerificationCode());
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_secrets.secrets().values(), QStringList{QStringLiteral("a+b&c")});
    std::unique_ptr<QSettings> file(ini());
    QVERIFY(file->value(QStringLiteral("Mirvex/autoLogin")).toBool());
    QCOMPARE(file->value(QStringLiteral("Mirvex/autoLogin/userName")).toString(), QStringLiteral("u"));
    QVERIFY(!file->contains(QStringLiteral("Mirvex/autoLogin/password")));
    QVERIFY(!MirvexTest::readFile(MXLoginStore::configFile()).contains("a+b"));
}

void TestLoginDialog::messageLoginKeepsStoredLogin()
{
    MXLoginStore().setAutoLogin(true);
    QVERIFY(MXLoginStore().remember(QStringLiteral("u"), QStringLiteral("old")));
    Service service(m_tls);
    MXLogin dialog(service.client.get(), nullptr);
    dialog.mobile()->setText(QStringLiteral("13800000000"));
    dialog.messageCode()->setText(QStringLiteral("9999"));
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_secrets.secrets().values(), QStringList{QStringLiteral("old")});
    QCOMPARE(MXLoginStore().userName(), QStringLiteral("u"));
}

void TestLoginDialog::uncheckingForgetsPassword()
{
    MXLoginStore().setAutoLogin(true);
    QVERIFY(MXLoginStore().remember(QStringLiteral("u"), QStringLiteral("old")));
    // A password an older version left in the file goes too.
    setIni(QStringLiteral("Mirvex/autoLogin/password"), QStringLiteral("6f6c64"));
    MXLogin dialog(nullptr, nullptr);
    dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
    QVERIFY(dialog.autoLoginBox()->isChecked());
    check(dialog, false);
    QVERIFY(m_secrets.secrets().isEmpty());
    std::unique_ptr<QSettings> file(ini());
    QVERIFY(!file->value(QStringLiteral("Mirvex/autoLogin")).toBool());
    QCOMPARE(file->value(QStringLiteral("Mirvex/autoLogin/userName")).toString(), QStringLiteral("u"));
    QVERIFY(!file->contains(QStringLiteral("Mirvex/autoLogin/password")));
}

void TestLoginDialog::silentStoreRemembersNothing()
{
    m_secrets.setSilent(true);
    Service service(m_tls);
    for (int i = 0; i < 2; ++i) {
        MXLogin dialog(service.client.get(), nullptr);
        dialog.findChild<QPushButton *>(QStringLiteral("loginByPWD"))->click();
        check(dialog, true);
        dialog.userName()->setText(QStringLiteral("u"));
        dialog.password()->setText(QStringLiteral("pw"));
        dialog.code()->setText(dialog.pictureCode()->getVerificationCode());
        dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!MXLoginStore().autoLogin());
        service.client->unregister();
    }
    m_secrets.setSilent(false);
    QVERIFY(m_secrets.secrets().isEmpty());
    const QByteArray log = MirvexTest::readFile(m_logPath);
    QCOMPARE(log.count("no keyring answered"), 1);
}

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
        QVERIFY(store.remember(user, secret));
    setIni(QStringLiteral("Mirvex/autoLogin/userName"), user);
    store.setAutoLogin(flag);
    if (flag && !secret.isEmpty())
        QVERIFY(store.remember(user, secret));
    QString readUser;
    QString readSecret;
    QCOMPARE(store.readAutoLogin(&readUser, &readSecret), reads);
    if (reads) {
        QCOMPARE(readUser, user);
        QCOMPARE(readSecret, secret);
    }
}

void TestLoginDialog::autoLoginLogsIn()
{
    Service service(m_tls);
    MXLoginButton button(service.client.get(), nullptr, nullptr);
    QVERIFY(!button.autoLogin());
    QVERIFY(service.server->requests().isEmpty());

    MXLoginStore store;
    store.setAutoLogin(true);
    QVERIFY(store.remember(QStringLiteral("u"), QStringLiteral("a+b")));
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    QVERIFY(button.autoLogin());
    QVERIFY(update.count() > 0 || update.wait(30000));
    QCOMPARE(button.text(), QStringLiteral("张三"));
    QVERIFY(button.menu());
    QCOMPARE(service.requestsTo("/auth/oauth/token").at(0).body,
        QByteArray("grant_type=password&username=u&password=a%2Bb"));
    button.unregister();
    QCOMPARE(button.text(), QStringLiteral("登录"));
    QVERIFY(!button.menu());
    QVERIFY(!service.client->isLogin());
}

void TestLoginDialog::dialogDeletedDuringWait()
{
    Service service(m_tls);
    Reply slow = Reply::ok(tokens());
    slow.firstDelay = 400;
    service.server->route("/auth/oauth/token", slow);
    QPointer<MXLogin> dialog = new MXLogin(service.client.get(), nullptr);
    dialog->mobile()->setText(QStringLiteral("13800000000"));
    dialog->messageCode()->setText(QStringLiteral("1234"));
    QTimer::singleShot(50, [&dialog]() { delete dialog.data(); });
    dialog->findChild<QPushButton *>(QStringLiteral("login"))->click();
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
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    const QStringList texts = boxes.take();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts.at(0).contains(QStringLiteral("用户名或密码错误!")));
    QVERIFY(dialog.isVisible());

    // Nothing listening: the dialog says so itself.
    service.settings->AuthAddress = QStringLiteral("http://127.0.0.1:1");
    dialog.findChild<QPushButton *>(QStringLiteral("login"))->click();
    QCOMPARE(dialog.warning()->text(), QStringLiteral("网络连接错误！"));
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
