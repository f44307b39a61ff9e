// Fixtures of the account and cloud tests: a loopback HTTPS server whose
// test CA the program trusts through the setting, settings pointing every
// service at it, and the replies a well-behaved account service gives.
#ifndef ACCOUNTTEST_H
#define ACCOUNTTEST_H

#include "httptestserver.h"
#include "mirvextest.h"
#include "testcerts.h"

#include "MXHttpFile.h"
#include "MXSetting.h"
#include "MXUserInfoManager.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <memory>

namespace AccountTest {

using HttpTest::Reply;
using HttpTest::Request;
using HttpTest::Server;

inline QByteArray tokens()
{
    return R"({"access_token":"AT1","refresh_token":"RT1","token_type":"bearer"})";
}

inline QByteArray png(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The TLS files made once per test program; the trusted-CA setting names
// the test root.
struct Tls
{
    QString dir;
    bool make(const QString &where)
    {
        dir = where;
        if (!HttpTest::makeTlsFiles(dir))
            return false;
        MXHttpFile::setTrustedCaFile(dir + QStringLiteral("/ca.pem"));
        return true;
    }
    QByteArray cert(const char *name) const
    {
        return MirvexTest::readFile(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".pem"));
    }
    QByteArray key(const char *name) const
    {
        return MirvexTest::readFile(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".key"));
    }
};

// A server answering as an account and cloud service, the settings naming
// it for every base address, and a client reading those settings.
struct Service
{
    std::unique_ptr<Server> server;
    std::unique_ptr<MXSetting> settings;
    std::unique_ptr<MXUserInfoManager> client;

    explicit Service(const Tls &tls, const char *certificate = "good")
        : server(new Server(tls.cert(certificate), tls.key(certificate)))
        , settings(new MXSetting(nullptr))
    {
        settings->AuthAddress = server->url(QString());
        settings->ResAddress = server->url(QString());
        settings->gzAddress = server->url(QString());
        settings->CloudAddress = server->url(QStringLiteral("/cloud"));
        client.reset(new MXUserInfoManager(settings.get(), nullptr));
        client->setWaitTimeout(30000);
        server->route("/auth/oauth/token", Reply::ok(tokens()));
        server->route("/res/user/info", userInfo(true));
    }

    Reply userInfo(bool avatar, const QByteArray &name = "张三") const
    {
        QByteArray body = R"({"code":"200","msg":"ok","data":{"loginName":"u","userName":")" + name
            + R"(","email":"u@example.org","phonenumber":"13800000000","sex":"0","status":"0")";
        if (avatar)
            body += R"(,"avatar":")" + server->url(QStringLiteral("/avatar.png")).toUtf8() + '"';
        return Reply::ok(body + "}}");
    }

    QList<Request> requestsTo(const QByteArray &path) const
    {
        QList<Request> found;
        for (const Request &request : server->requests())
            if (request.target == path || request.target.startsWith(path + '?'))
                found << request;
        return found;
    }

    // Logs in by password and waits for the user record.
    bool logIn()
    {
        QSignalSpy update(client.get(), &MXUserInfoManager::userInfoUpdate);
        if (!client->login(QStringLiteral("u"), QStringLiteral("pw")))
            return false;
        return update.count() > 0 || update.wait(30000);
    }
};

} // namespace AccountTest

#endif // ACCOUNTTEST_H
