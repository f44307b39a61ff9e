// Prints, for a cloud service holding 1,000 and 10,000 documents (it
// answers each list request with as many records as the request asks for),
// the records it sent over all the requests of one load and the most of
// one answer, the rows the start page built, the milliseconds from the
// start page's reload to its last row and the longest gap between two
// turns of the window's event loop meanwhile (a 0 ms timer counts the
// turns).  One load of 100 documents first, not printed, takes what the
// first load alone pays (the connection, the list's first rows) out of
// the figures.  HOME is a temporary folder for the run.

#include "httptestserver.h"
#include "testcerts.h"

#include "MXCloudFileWidget.h"
#include "MXHttpFile.h"
#include "MXSetting.h"
#include "MXThemeManager.h"
#include "MXUserInfoManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>

#include <cstdio>

namespace {

// One page of a service that holds `total` documents: as many records as
// the request's "size" asks for (page 1), never more than it holds.
QByteArray listAnswer(int total, int size)
{
    const int count = qBound(0, size, total);
    QByteArray records;
    for (int i = 0; i < count; ++i)
        records += (i ? "," : "")
            + QStringLiteral(R"({"id":"%1","docName":"文档%1","docType":"ofd","docSize":2048,)"
                             R"("modifyDate":"2024-05-01 10:00:00"})")
                  .arg(i)
                  .toUtf8();
    return R"({"code":0,"data":{"total":)" + QByteArray::number(total) + R"(,"records":[)" + records + "]}}";
}

// The form field `name` of a request's body ("page=1&size=20").
int formField(const HttpTest::Request &request, const QByteArray &name)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.queryItemValue(QString::fromLatin1(name)).toInt();
}

// The records a load asked for and got.
struct Sent {
    std::atomic<int> all{0};
    std::atomic<int> largest{0};
};

void measure(MXCloudFileWidget &list, int total, const Sent &sent, bool print)
{
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&]() {
        longest = qMax(longest, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
    });
    clock.start();
    turns.start();
    list.loadData();
    while (list.isBuilding())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const qint64 all = clock.elapsed();
    // Rows that name a document; a last row may say how many were left out.
    int documents = 0;
    for (int row = 0; row < list.list()->count(); ++row)
        documents += (list.list()->item(row)->flags() & Qt::ItemIsEnabled) ? 1 : 0;
    if (!print)
        return;
    std::printf("cloud list, %5d documents: %5d records sent (%5d in the largest answer), %4d document rows "
                "built (%d rows in all), %6lld ms to the last row, longest wait %4lld ms\n",
        total, sent.all.load(), sent.largest.load(), documents, list.list()->count(), static_cast<long long>(all),
        static_cast<long long>(qMax(longest, all - lastTurn)));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    const QString tls = home.filePath(QStringLiteral("tls"));
    if (!HttpTest::makeTlsFiles(tls)) {
        std::printf("the openssl command is needed for the loopback service\n");
        return 1;
    }
    MXHttpFile::setTrustedCaFile(tls + QStringLiteral("/ca.pem"));
    auto read = [&tls](const char *name) {
        QFile file(tls + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    HttpTest::Server server(read("good.pem"), read("good.key"));
    server.route("/auth/oauth/token", HttpTest::Reply::ok(R"({"access_token":"AT1","refresh_token":"RT1"})"));
    server.route("/res/user/info", HttpTest::Reply::ok(R"({"code":"200","data":{"userName":"u"}})"));
    MXSetting settings(nullptr);
    settings.AuthAddress = server.url(QString());
    settings.ResAddress = server.url(QString());
    settings.CloudAddress = server.url(QStringLiteral("/cloud"));
    MXUserInfoManager client(&settings, nullptr);
    client.setWaitTimeout(30000);
    if (!client.login(QStringLiteral("u"), QStringLiteral("pw")) || !client.hasToken()) {
        std::printf("the loopback service did not log in\n");
        return 1;
    }
    MXCloudFileWidget list(&client, nullptr);
    list.resize(900, 700);
    list.show();
    for (int total : {100, 1000, 10000}) {
        Sent sent;
        server.routeBy("/cloud/api/service/doc/list", [total, &sent](const HttpTest::Request &request) {
            const int size = formField(request, "size");
            const int records = qBound(0, size, total);
            sent.all += records;
            sent.largest = qMax(sent.largest.load(), records);
            return HttpTest::Reply::ok(listAnswer(total, size));
        });
        measure(list, total, sent, total != 100);
    }
    MXUtil_Uninitialize();
    return 0;
}
