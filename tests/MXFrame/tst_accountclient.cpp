// The account and cloud client against a loopback HTTPS service: what it
// sends (forms, credentials, tokens), how it reads every kind of answer,
// and its waits, which only their own reply or the time-out ends.
#include "accounttest.h"

#include "Log.h"
#include "MXUtil.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using namespace AccountTest;
// Lets a whole Reply be a column in the answersAreBounded() table, since QTest keeps its columns
// as meta types.
Q_DECLARE_METATYPE(HttpTest::Reply)

namespace {

// Every connection the server took has been closed again.
bool allHungUp(const Service &service)
{
    // The first condition keeps this false until a connection exists; otherwise a wait on it could
    // end before the client had even connected. It counts the connections of the whole service,
    // not those of one request.
    return service.server->connections() > 0
        && service.server->closedConnections() >= service.server->connections();
}

// Counts the network layer's warnings about a POST without a content type,
// and passes every message on.
QtMessageHandler g_previousHandler = nullptr;
// Atomic because a message handler runs in the thread that logs, and the network layer has threads
// of its own.
QAtomicInt g_untypedPosts;

void countUntypedPosts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // This matches the wording of Qt's warning, so the count alone would stay at zero if that
    // wording changed. everyPostNamesItsForm() therefore also compares the header that the server
    // received.
    if (message.contains(QLatin1String("content-type missing")))
        g_untypedPosts.fetchAndAddOrdered(1);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// Receives the addresses handed to the desktop browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Every test builds its own Service, so routes, tokens and recorded requests don't carry over. The
// certificates and the log file are shared by the whole run, and a check on the log also sees what
// earlier tests wrote. QTest calls the slots in the order declared here, which puts
// secretsStayOutOfLog() last, when the log holds the most.
class TestAccountClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void passwordLoginSendsFormAndFetchesUser();
    void messageLoginGrant();
    void tokenReplies_data();
    void tokenReplies();
    void unreachableOrUntrustedServer_data();
    void unreachableOrUntrustedServer();
    void plainHttpBaseSendsNothing();
    void userInfoReplies_data();
    void userInfoReplies();
    void oversizedAvatarIsDropped();
    void answersAreBounded_data();
    void answersAreBounded();
    void laterUserInfoRequestCounts();
    void personalPageGetsSessionId();
    void cloudRecords();
    void cloudNeedsToken();
    void everyPostNamesItsForm();
    void avatarDoesNotEndListWait();
    void silentServerTimesOutWithoutLateLogin();
    void logoutDropsRequestsInFlight();
    void secretsStayOutOfLog();

private:
    QTemporaryDir m_dir;
    Tls m_tls;
    QString m_logPath;
};

void TestAccountClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    MXUtil_Initialize();
    // A skip in initTestCase() skips every test of the class, so a machine without the openssl
    // command reports a skip and no failures.
    if (!m_tls.make(m_dir.filePath(QStringLiteral("tls"))))
        QSKIP("the openssl command is needed to make the test certificates");
    m_logPath = m_dir.filePath(QStringLiteral("events.log"));
    Log::instance()->init(m_logPath);
    Log::instance()->enable(true);
}

void TestAccountClient::cleanupTestCase()
{
    Log::instance()->enable(false);
    Log::instance()->uninit();
    MXHttpFile::setTrustedCaFile(QString());
}

void TestAccountClient::passwordLoginSendsFormAndFetchesUser()
{
    Service service(m_tls);
    // The route has to exist before the login, because the client asks for the user record and
    // then the avatar without being told to.
    service.server->route("/avatar.png", Reply::ok(png(16)));
    QSignalSpy success(service.client.get(), &MXUserInfoManager::accountLoginSuccess);
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    // No network machinery before the first request (it costs the start of
    // every window); one access manager for all requests after.
    QVERIFY(service.client->findChildren<QNetworkAccessManager *>().isEmpty());
    // login() blocks until the token answer has been handled, so the success signal is already
    // counted on the next line without a wait. The record and the avatar come later through the
    // event loop. The password holds + and & on purpose, for the form check below.
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("a+b&c")));
    QCOMPARE(success.count(), 1);
    // The record, then the avatar.
    QTRY_COMPARE_WITH_TIMEOUT(update.count(), 2, 30000);
    QVERIFY(service.client->isLogin());
    QCOMPARE(service.client->getUserInfo().userName, QStringLiteral("张三"));
    QCOMPARE(service.client->getUserInfo().avatarPixmap.size(), QSize(16, 16));

    const QList<Request> token = service.requestsTo("/auth/oauth/token");
    QCOMPARE(token.size(), 1);
    QCOMPARE(token.at(0).method, QByteArray("POST"));
    // The token request identifies the client with a fixed Basic credential. The later request for
    // the user record carries the access token from the answer as a Bearer credential instead.
    QCOMPARE(token.at(0).header("Authorization"), QByteArray("Basic cGVsbWFyb29rOnBlbG1hcm9vay12dWJuYXg="));
    QCOMPARE(token.at(0).header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // In a form a bare + reads as a space and a bare & starts a new field, so the password a+b&c
    // has to arrive as a%2Bb%26c.
    QCOMPARE(token.at(0).body, QByteArray("grant_type=password&username=u&password=a%2Bb%26c"));
    const QList<Request> info = service.requestsTo("/res/user/info");
    QCOMPARE(info.size(), 1);
    QCOMPARE(info.at(0).header("Authorization"), QByteArray("Bearer AT1"));
    QCOMPARE(service.requestsTo("/avatar.png").size(), 1);
    // The token, the record and the avatar were three requests, yet there is still a single access
    // manager.
    QCOMPARE(service.client->findChildren<QNetworkAccessManager *>().size(), 1);
}

void TestAccountClient::messageLoginGrant()
{
    Service service(m_tls);
    QVERIFY(service.client->loginByPhone(QStringLiteral("13800000000"), QStringLiteral("12 34")));
    const QList<Request> token = service.requestsTo("/auth/oauth/token");
    QCOMPARE(token.size(), 1);
    // The space in the code is sent as %20, so "12 34" becomes 12%2034. Phone and code go under
    // field names of their own, with another grant type than the password login.
    QCOMPARE(token.at(0).body, QByteArray("grant_type=sms_code&mobile=13800000000&code=12%2034"));

    service.client->sendCode(QStringLiteral("13800000000"));
    // sendCode() isn't relied on to wait for its answer, so the test polls the server until the
    // request shows up.
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/smscode/send").size(), 1, 30000);
    QCOMPARE(service.requestsTo("/smscode/send").at(0).body, QByteArray("phone=13800000000"));
}

void TestAccountClient::tokenReplies_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure"); // empty: success
    // Whether hasToken() holds after the answer. This isn't the same as a successful login, as the
    // row without a refresh token shows.
    QTest::addColumn<bool>("keepsAccess");

    QTest::newRow("both tokens, no code") << QByteArray("200 OK") << tokens() << QString() << true;
    // The service's own message is passed on to the user word for word.
    QTest::newRow("service code with message")
        << QByteArray("200 OK") << QByteArray(R"({"code":3,"msg":"账号已停用"})")
        << QStringLiteral("账号已停用") << false;
    // An access token alone isn't a login: the user gets the same text as for a wrong password,
    // and no record is requested. The token that did arrive is still held, so hasToken() is true.
    QTest::newRow("no refresh token")
        << QByteArray("200 OK") << QByteArray(R"({"access_token":"AT1"})")
        << QStringLiteral("用户名或密码错误!") << true;
    QTest::newRow("not JSON") << QByteArray("200 OK") << QByteArray("<html>busy</html>")
                              << QStringLiteral("账号服务器的应答无法识别") << false;
    // A 400 with invalid_grant is read as wrong credentials, while the 503 below is put down to
    // the server and names its status. Users are thus not told to retype a correct password while
    // the service is down.
    QTest::newRow("400 invalid grant")
        << QByteArray("400 Bad Request") << QByteArray(R"({"error":"invalid_grant"})")
        << QStringLiteral("用户名或密码错误!") << false;
    QTest::newRow("503 page") << QByteArray("503 Service Unavailable")
                              << QByteArray("<html>maintenance</html>")
                              << QStringLiteral("账号服务器出错（HTTP 503），请稍后重试") << false;
}

void TestAccountClient::tokenReplies()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QFETCH(bool, keepsAccess);

    Service service(m_tls);
    service.server->route("/auth/oauth/token", Reply::answer(status, body));
    QSignalSpy success(service.client.get(), &MXUserInfoManager::accountLoginSuccess);
    QSignalSpy failed(service.client.get(), &MXUserInfoManager::accountLoginFailed);
    // A true result means that the exchange came to an end, not that the user is logged in.
    // Refusals, a 503 and unreadable answers all return true and are told apart by the signals.
    // False is returned when nothing could be sent or the wait ran out.
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    if (failure.isEmpty()) {
        QCOMPARE(success.count(), 1);
        QCOMPARE(failed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/res/user/info").size(), 1, 30000);
    } else {
        QCOMPARE(success.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), failure);
        // The record is requested only after a successful login, not merely because an access
        // token was stored.
        QVERIFY(service.requestsTo("/res/user/info").isEmpty());
    }
    QCOMPARE(service.client->hasToken(), keepsAccess);
}

void TestAccountClient::unreachableOrUntrustedServer_data()
{
    QTest::addColumn<bool>("untrusted");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused port") << false << QStringLiteral("无法连接账号服务器，请检查网络连接");
    QTest::newRow("untrusted certificate") << true << QStringLiteral("账号服务器的证书不受信任，未发送密码");
}

void TestAccountClient::unreachableOrUntrustedServer()
{
    QFETCH(bool, untrusted);
    QFETCH(QString, text);
    // The second argument picks the certificate that the server presents. For the refused port the
    // server keeps a good one but isn't contacted, because the address is replaced below.
    Service service(m_tls, untrusted ? "untrusted" : "good");
    if (!untrusted) {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        // The client takes the address from the settings when it logs in, so changing it after the
        // Service was built is enough.
        service.settings->AuthAddress = QStringLiteral("https://127.0.0.1:%1").arg(port);
    }
    QSignalSpy failed(service.client.get(), &MXUserInfoManager::accountLoginFailed);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("secret-pw")));
    QCOMPARE(failed.count(), 1);
    // The text for the untrusted certificate tells the user that the password was not sent. The
    // check on the server's requests at the end holds the client to that: the handshake must fail
    // before the form goes out.
    QCOMPARE(failed.at(0).at(0).toString(), text);
    QCOMPARE(service.client->lastError(), text);
    QVERIFY(!service.client->hasToken());
    // No byte of the form reached the server.
    QVERIFY(service.server->requests().isEmpty());
}

void TestAccountClient::plainHttpBaseSendsNothing()
{
    Service service(m_tls);
    Server plain;
    // The plain server would hand out good tokens. A client that did send its form there would log
    // in, and the checks below would notice.
    plain.route("/auth/oauth/token", Reply::ok(tokens()));
    // Two addresses are tried in turn: a working http one and none at all. Each must leave its own
    // text in lastError().
    for (const QString &base : {plain.url(QString()), QString()}) {
        service.settings->AuthAddress = base;
        QSignalSpy failed(service.client.get(), &MXUserInfoManager::accountLoginFailed);
        // Unlike a failed answer, an unusable address makes both kinds of login return false and
        // emits no accountLoginFailed. The reason is found in lastError() only.
        QVERIFY(!service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
        QVERIFY(!service.client->loginByPhone(QStringLiteral("13800000000"), QStringLiteral("1234")));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(service.client->lastError(), base.isEmpty() ? QStringLiteral("未设置账号服务器地址（设置 → 服务器）")
                                                             : QStringLiteral("账号服务器不是 https 地址，未发送密码"));
    }
    QVERIFY(plain.requests().isEmpty());
    const QByteArray log = MirvexTest::readFile(m_logPath);
    QVERIFY(log.contains("the AuthAddress address is not an https address"));
}

// Every answer is cut at its size, as sent and as inflated, and at its
// time: an endless, a compressed-bomb and a trickling token answer each end
// the login with their own text, and a user record past its size is
// dropped.
void TestAccountClient::answersAreBounded_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<HttpTest::Reply>("reply");
    QTest::addColumn<QString>("failure"); // of the login; empty: the record is dropped

    const QString tooLarge = QStringLiteral("账号服务器的应答过大，已中止");
    // 32 MiB of spaces: no JSON parser gets to see it.
    Reply endless = Reply::ok(QByteArray(32 * 1024 * 1024, ' '), 64);
    // Without an announced length the client can't refuse the answer from its header and has to
    // count the bytes as they come in. The next row sends the same body with its length announced.
    endless.contentLength = false;
    QTest::newRow("endless token answer") << QByteArray("/auth/oauth/token") << endless << tooLarge;
    Reply announced = Reply::ok(QByteArray(32 * 1024 * 1024, ' '), 64);
    QTest::newRow("announced oversize") << QByteArray("/auth/oauth/token") << announced << tooLarge;
    // 64 MiB of spaces deflated to about 64 KiB, sent though nobody asked
    // for a coded answer.
    QByteArray bomb = qCompress(QByteArray(64 * 1024 * 1024, ' '), 9).mid(4);
    Reply coded = Reply::ok(bomb);
    coded.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate"));
    QTest::newRow("deflate bomb") << QByteArray("/auth/oauth/token") << coded << tooLarge;
    // Leading spaces are allowed in JSON and real tokens follow them, so this answer would be
    // accepted if it came in time. Only the transfer limit can end it.
    Reply trickle = Reply::ok(QByteArray(400, ' ') + tokens(), 400, 100);
    trickle.contentLength = false;
    QTest::newRow("trickling answer") << QByteArray("/auth/oauth/token") << trickle
                                      << QStringLiteral("账号服务器没有及时应答，请稍后重试");
    // The record is well formed and has a good code, so its size of over 8 MiB is the one reason
    // to drop it.
    Reply hugeRecord = Reply::ok(R"({"code":"200","data":{"userName":")" + QByteArray(8 * 1024 * 1024, 'x') + "\"}}", 16);
    QTest::newRow("oversized user record") << QByteArray("/res/user/info") << hugeRecord << QString();
    // Thirty-two MiB of one letter shrink to a small body. A limit on the bytes as sent would let
    // it through, so this row depends on the limit for the inflated size.
    Reply codedRecord = Reply::ok(qCompress(R"({"code":"200","data":{"userName":")" + QByteArray(32 * 1024 * 1024, 'x') + "\"}}", 9).mid(4));
    codedRecord.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate"));
    QTest::newRow("coded user record bomb") << QByteArray("/res/user/info") << codedRecord << QString();
}

void TestAccountClient::answersAreBounded()
{
    QFETCH(QByteArray, path);
    QFETCH(HttpTest::Reply, reply);
    QFETCH(QString, failure);

    Service service(m_tls);
    // Short for the trickle only: a loaded machine may take long to move
    // the first megabytes of the others.
    service.client->setTransferLimit(QByteArray(QTest::currentDataTag()) == "trickling answer" ? 3000 : 60000);
    // Depending on the row, this replaces either the token answer or the user record. The other
    // route keeps the answer that Service gave it.
    service.server->route(path, reply);
    QSignalSpy success(service.client.get(), &MXUserInfoManager::accountLoginSuccess);
    QSignalSpy failed(service.client.get(), &MXUserInfoManager::accountLoginFailed);
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    if (!failure.isEmpty()) {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), failure);
        QVERIFY(!service.client->hasToken());
        // A row with a failure text ends the login at the token, so there is no user record left
        // to look at.
        return;
    }
    QCOMPARE(success.count(), 1);
    // No signal tells that a record was dropped, so the wait looks for the client's log line, in
    // either of its two wordings.
    QTRY_VERIFY_WITH_TIMEOUT(MirvexTest::readFile(m_logPath).contains("answer larger than")
            || MirvexTest::readFile(m_logPath).contains("answer stopped"),
        30000);
    QCOMPARE(update.count(), 0);
    // The login itself succeeded, but isLogin() also needs a user record. Holding a token isn't
    // enough.
    QVERIFY(!service.client->isLogin());
}

void TestAccountClient::userInfoReplies_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loggedIn");

    // No row names an avatar, so an accepted record gives exactly one userInfoUpdate. The
    // service's code is accepted both as the text "200" and as the number 200.
    QTest::newRow("code as text, no avatar")
        << QByteArray("200 OK") << QByteArray(R"({"code":"200","data":{"userName":"李四"}})") << true;
    QTest::newRow("code as number")
        << QByteArray("200 OK") << QByteArray(R"({"code":200,"data":{"userName":"李四"}})") << true;
    // The second code outweighs the first: code is a good 200, yet status_code 2001 makes the
    // client refuse the record.
    QTest::newRow("status code 2001")
        << QByteArray("200 OK")
        << QByteArray(R"({"code":"200","status_code":"2001","data":{"userName":"李四"}})") << false;
    QTest::newRow("empty data") << QByteArray("200 OK") << QByteArray(R"({"code":"200","data":{}})")
                                << false;
    // The body alone would be accepted, so this row shows that the HTTP status is checked as well.
    QTest::newRow("not 2xx")
        << QByteArray("401 Unauthorized") << QByteArray(R"({"code":"200","data":{"userName":"李四"}})")
        << false;
}

void TestAccountClient::userInfoReplies()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, loggedIn);

    Service service(m_tls);
    service.server->route("/res/user/info", Reply::answer(status, body));
    // The cloud count answers after the user record: its wait lets the
    // record arrive first.
    Reply late = Reply::ok(R"({"code":0,"data":{"total":0}})");
    late.firstDelay = 300;
    service.server->route("/cloud/api/service/doc/list", late);
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    // The wait inside getCloudFileCount() runs the event loop for at least 300 ms, during which
    // the client can handle the record. A refused record has no signal to wait for, so this delay
    // is what gives a wrong update time to appear.
    QCOMPARE(service.client->getCloudFileCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/res/user/info").size(), 1, 30000);
    if (loggedIn)
        QTRY_COMPARE_WITH_TIMEOUT(update.count(), 1, 30000);
    QCOMPARE(service.client->isLogin(), loggedIn);
    QCOMPARE(update.count(), loggedIn ? 1 : 0);
    QVERIFY(service.requestsTo("/avatar.png").isEmpty());
}

void TestAccountClient::oversizedAvatarIsDropped()
{
    Service service(m_tls);
    // The 5 MiB are sent in pieces with pauses between them, which leaves the client time to hang
    // up before the end.
    service.server->route("/avatar.png", Reply::ok(QByteArray(5 * 1024 * 1024, 'x'), 50, 20));
    QVERIFY(service.logIn());
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/avatar.png").size(), 1, 30000);
    // The client hangs up long before the 5 MiB are through.
    QTRY_VERIFY_WITH_TIMEOUT(allHungUp(service), 30000);
    QVERIFY(service.client->getUserInfo().avatarPixmap.isNull());

    // A small body that claims a picture larger than 1024 x 1024 pixels.
    Service big(m_tls);
    // 1100 x 1100 pixels are over the limit in both directions although the file itself is small,
    // so the limit on bytes doesn't catch it.
    big.server->route("/avatar.png", Reply::ok(png(1100)));
    QSignalSpy update(big.client.get(), &MXUserInfoManager::userInfoUpdate);
    Reply late = Reply::ok(R"({"code":0,"data":{"total":0}})");
    // The cloud answer is held for a second, so that the avatar arrives and is judged during the
    // wait in getCloudFileCount() below.
    late.firstDelay = 1000;
    big.server->route("/cloud/api/service/doc/list", late);
    QVERIFY(big.logIn());
    QTRY_COMPARE_WITH_TIMEOUT(big.requestsTo("/avatar.png").size(), 1, 30000);
    QCOMPARE(big.client->getCloudFileCount(), 0);
    // The single update belongs to the user record. A second one would mean that the avatar had
    // been taken.
    QCOMPARE(update.count(), 1);
    QVERIFY(big.client->getUserInfo().avatarPixmap.isNull());
}

void TestAccountClient::laterUserInfoRequestCounts()
{
    Service service(m_tls);
    // The first record is held back until the second login is done.
    Reply first = service.userInfo(false, "first");
    // The server keeps this answer back until releaseHeld(). The request is already bound to it,
    // so the new route set below serves only the second login.
    first.held = true;
    service.server->route("/res/user/info", first);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/res/user/info").size(), 1, 30000);
    service.server->route("/res/user/info", service.userInfo(false, "second"));
    // Created after the first login, so it counts only what the second login brings, and the late
    // first answer if that were wrongly accepted.
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    // The record may already have arrived before this line. wait() sees only later signals and
    // would then run into its time-out, so the count is checked first.
    QVERIFY(update.count() > 0 || update.wait(30000));
    QCOMPARE(service.client->getUserInfo().userName, QStringLiteral("second"));
    // The first answer now comes late, and is dropped.
    auto *network = service.client->findChild<QNetworkAccessManager *>();
    QVERIFY(network);
    QStringList arrived;
    // The client gives no sign when it drops an answer. Listening to its access manager shows when
    // the old reply has finished, so that the checks below aren't made too early. Only replies
    // finishing from here on are noted, which leaves just the held one.
    connect(network, &QNetworkAccessManager::finished, this,
        [&arrived](QNetworkReply *reply) { arrived << reply->url().path(); });
    service.server->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 30000);
    QCOMPARE(arrived, QStringList{QStringLiteral("/res/user/info")});
    QCOMPARE(service.client->getUserInfo().userName, QStringLiteral("second"));
    // Still one update: the late record neither replaced the name nor announced itself.
    QCOMPARE(update.count(), 1);
}

void TestAccountClient::personalPageGetsSessionId()
{
    Service service(m_tls);
    service.server->route("/res/user/getSid", Reply::ok(R"({"code":200,"data":"SID9"})"));
    QVERIFY(service.logIn());
    BrowserCatcher browser;
    // The personal page lies on the test server's https address, so the handler for https catches
    // it and no real browser opens.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    service.client->goPersonal();
    // goPersonal() first has to fetch the session id, so the address reaches the browser only
    // after another round trip.
    QTRY_COMPARE_WITH_TIMEOUT(browser.opened.size(), 1, 30000);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The id from the answer's data goes into the address. The access token stays out of it and
    // travels only in the header of the getSid request.
    QCOMPARE(browser.opened.at(0).toString(),
        service.server->url(QStringLiteral("/system/user/info/profile?sid=SID9&cliendCode=ov")));
    QCOMPARE(service.requestsTo("/res/user/getSid").at(0).header("Authorization"), QByteArray("Bearer AT1"));
}

void TestAccountClient::cloudRecords()
{
    Service service(m_tls);
    // The total of 5 differs from the four records on purpose, so a count taken from the list
    // would be noticed. The records vary what may be absent or odd: a deleted one, one without
    // type, size or flag, and one with its size as text.
    service.server->route("/cloud/api/service/doc/list",
        Reply::ok(R"({"code":0,"data":{"total":5,"records":[)"
                  R"({"id":"1","docName":"发票","docType":"ofd","docSize":2048,"modifyDate":"2024-05-01","deleteFlag":false},)"
                  R"({"id":"2","docName":"gone","docType":"pdf","deleteFlag":true},)"
                  R"({"id":"3","docName":"report"},)"
                  R"({"id":"4","docName":"X","docType":"OFD","docSize":"1048576"}]}})"));
    QVERIFY(service.logIn());
    // The count comes from total. The client asks for a page of one record to get it, as the first
    // recorded request below shows.
    QCOMPARE(service.client->getCloudFileCount(), 5);
    const QList<MXUserInfoManager::CloudFileInfo> files = service.client->getCloudFile(1, 5);
    // Record 2 is marked as deleted and left out, which leaves three of the four. A record without
    // deleteFlag counts as present.
    QCOMPARE(files.size(), 3);
    QCOMPARE(files.at(0).fileName, QStringLiteral("发票.ofd"));
    QCOMPARE(files.at(0).docSize, 2048);
    QCOMPARE(files.at(0).modifyDate, QStringLiteral("2024-05-01"));
    // The name is docName, a dot and docType, so a record without a type ends in a bare dot. The
    // type's case is kept, as X.OFD shows.
    QCOMPARE(files.at(1).fileName, QStringLiteral("report."));
    QCOMPARE(files.at(2).fileName, QStringLiteral("X.OFD"));
    QCOMPARE(files.at(2).docSize, 1048576);

    const QList<Request> lists = service.requestsTo("/cloud/api/service/doc/list");
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists.at(0).body, QByteArray("page=1&size=1"));
    QCOMPARE(lists.at(1).body, QByteArray("page=1&size=5"));
    // The cloud service takes the token in a header of its own, without the Bearer prefix that the
    // account service expects.
    QCOMPARE(lists.at(1).header("token"), QByteArray("AT1"));

    QUrl url;
    // The list starts with one entry to show that getDownloadUrl() appends its header and leaves
    // the caller's in place.
    QList<QPair<QString, QString>> headers{{QStringLiteral("a"), QStringLiteral("b")}};
    service.client->getDownloadUrl(QStringLiteral("1"), url, headers);
    QCOMPARE(url.toString(), service.server->url(QStringLiteral("/cloud/api/service/doc/download?id=1")));
    QCOMPARE(headers.size(), 2);
    QCOMPARE(headers.at(1), qMakePair(QStringLiteral("token"), QStringLiteral("AT1")));

    // A failing service gives nothing.
    service.server->route("/cloud/api/service/doc/list", Reply::ok(R"({"code":1,"msg":"no"})"));
    // The earlier total of 5 must not be handed out again: once the service reports a failure, the
    // count is 0 and the list is empty.
    QCOMPARE(service.client->getCloudFileCount(), 0);
    QVERIFY(service.client->getCloudFile(1, 5).isEmpty());
}

void TestAccountClient::cloudNeedsToken()
{
    Service service(m_tls);
    // The route would answer 3, so a count of 0 can't come from the service.
    service.server->route("/cloud/api/service/doc/list", Reply::ok(R"({"code":0,"data":{"total":3}})"));
    QCOMPARE(service.client->getCloudFileCount(), 0);
    QVERIFY(service.client->getCloudFile(1, 3).isEmpty());
    // Neither call sent anything: without a token the client returns before it makes a request.
    QVERIFY(service.server->requests().isEmpty());
    QVERIFY(service.logIn());
    // After unregister() the token is gone and the client is back to sending nothing. Only the
    // list path is checked this time, because the login left requests of its own.
    service.client->unregister();
    QCOMPARE(service.client->getCloudFileCount(), 0);
    QVERIFY(service.requestsTo("/cloud/api/service/doc/list").isEmpty());
}

void TestAccountClient::everyPostNamesItsForm()
{
    Service service(m_tls);
    service.server->route("/cloud/api/service/doc/list", Reply::ok(R"({"code":0,"data":{"total":1}})"));
    g_untypedPosts = 0;
    // The handler is process-wide, so every message from here on passes through the counter, which
    // hands it to the previous handler. It is put back before the results are compared.
    g_previousHandler = qInstallMessageHandler(countUntypedPosts);
    QVERIFY(service.client->loginByPhone(QStringLiteral("13800000000"), QStringLiteral("1234")));
    service.client->sendCode(QStringLiteral("13800000000"));
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/smscode/send").size(), 1, 30000);
    // The returned count doesn't matter here. The call is made only for the POST that it sends.
    service.client->getCloudFileCount();
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(int(g_untypedPosts), 0);
    // The same rule seen from the server: the header must have arrived, whatever Qt did or didn't
    // warn about.
    for (const char *path : {"/auth/oauth/token", "/smscode/send", "/cloud/api/service/doc/list"}) {
        const QList<Request> posts = service.requestsTo(path);
        QVERIFY2(!posts.isEmpty(), path);
        QCOMPARE(posts.at(0).header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    }
}

void TestAccountClient::avatarDoesNotEndListWait()
{
    Service service(m_tls);
    Reply avatar = Reply::ok(png(8));
    avatar.firstDelay = 100;
    service.server->route("/avatar.png", avatar);
    Reply list = Reply::ok(R"({"code":0,"data":{"records":[{"id":"7","docName":"a","docType":"pdf"}]}})");
    // The list comes last by a wide margin, 1500 ms against 100 ms for the avatar, so the record
    // and the avatar are finished while getCloudFile() is still waiting.
    list.firstDelay = 1500;
    service.server->route("/cloud/api/service/doc/list", list);
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    // A wait that ended with any finished reply would return an empty list here as soon as the
    // user record arrived.
    const QList<MXUserInfoManager::CloudFileInfo> files = service.client->getCloudFile(1, 1);
    // Record and avatar both arrived during the wait; the list still came.
    QCOMPARE(update.count(), 2);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).id, QStringLiteral("7"));
}

void TestAccountClient::silentServerTimesOutWithoutLateLogin()
{
    Service service(m_tls);
    Reply silent;
    silent.silent = true;
    service.server->route("/auth/oauth/token", silent);
    service.server->route("/cloud/api/service/doc/list", silent);
    // Far below the default patience of the other tests, as the whole 300 ms is spent waiting for
    // an answer that never comes.
    service.client->setWaitTimeout(300);
    QSignalSpy success(service.client.get(), &MXUserInfoManager::accountLoginSuccess);
    QSignalSpy failed(service.client.get(), &MXUserInfoManager::accountLoginFailed);
    // A wait that runs out is reported by the false result alone. Neither login signal is emitted,
    // as the count below shows.
    QVERIFY(!service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    // The request was abandoned: the client hung up.
    QTRY_VERIFY_WITH_TIMEOUT(allHungUp(service), 30000);
    QCOMPARE(success.count() + failed.count(), 0);
    // With the request abandoned, no later answer can store a token for a login that the caller
    // was told had failed.
    QVERIFY(!service.client->hasToken());
}

void TestAccountClient::logoutDropsRequestsInFlight()
{
    Service service(m_tls);
    Reply info = service.userInfo(false);
    // The delay leaves a gap between the request's arrival at the server and its answer, and the
    // logout has to fall into that gap.
    info.firstDelay = 300;
    service.server->route("/res/user/info", info);
    QSignalSpy update(service.client.get(), &MXUserInfoManager::userInfoUpdate);
    QSignalSpy logout(service.client.get(), &MXUserInfoManager::accountLogout);
    QVERIFY(service.client->login(QStringLiteral("u"), QStringLiteral("pw")));
    // Waiting until the server has the request makes sure that there is something in flight to
    // drop.
    QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo("/res/user/info").size(), 1, 30000);
    service.client->unregister();
    QCOMPARE(logout.count(), 1);
    // Once every connection is closed, the record can no longer arrive, so the zero updates below
    // are final.
    QTRY_VERIFY_WITH_TIMEOUT(allHungUp(service), 30000);
    QCOMPARE(update.count(), 0);
    QVERIFY(!service.client->isLogin());
    QVERIFY(!service.client->hasToken());
}

void TestAccountClient::secretsStayOutOfLog()
{
    Service service(m_tls);
    service.server->route("/avatar.png", Reply::ok(png(8)));
    service.server->route("/res/user/getSid", Reply::ok(R"({"code":200,"data":"SID9"})"));
    // From here on each kind of secret is used once: the tokens, a message code, a password and
    // the session id. The results of the two further logins aren't checked, since only the log
    // matters.
    QVERIFY(service.logIn());
    service.client->loginByPhone(QStringLiteral("13800000000"), QStringLiteral("CODE77"));
    service.client->login(QStringLiteral("u"), QStringLiteral("PW-secret-1"));
    BrowserCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    service.client->goPersonal();
    QTRY_COMPARE_WITH_TIMEOUT(browser.opened.size(), 1, 30000);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    service.client->unregister();
    const QByteArray log = MirvexTest::readFile(m_logPath);
    // Checked first because an empty or disabled log would pass the search for secrets without
    // showing anything.
    QVERIFY(log.contains("MXUserInfoManager: logged in"));
    // Besides the values themselves, the two header schemes are looked for, so that an
    // Authorization header written to the log is noticed whatever credential it carries.
    for (const char *secret : {"PW-secret-1", "CODE77", "AT1", "RT1", "SID9", "Bearer", "Basic "})
        QVERIFY2(!log.contains(secret), secret);
}

QTEST_MAIN(TestAccountClient)
#include "tst_accountclient.moc"
