// The transfer object against local servers: downloads in pieces and their
// failures (signals and status), the names servers give files, which
// request headers go out, downloads into files, multipart uploads as the
// server parses them, and TLS with a test CA made at test time.
#include "MXHttpFile.h"
#include "httptestserver.h"
#include "mirvextest.h"
#include "testcerts.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using HttpTest::Reply;
using HttpTest::Server;
using HeaderList = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(HttpTest::Reply)

namespace {

struct Spies
{
    explicit Spies(MXHttpFile *f)
        : error(f, &MXHttpFile::openURLError)
        , finished(f, &MXHttpFile::downloadFinished)
        , data(f, &MXHttpFile::downloadAppData)
        , uploadError(f, &MXHttpFile::uploadURLError)
        , uploadFinished(f, &MXHttpFile::uploadURLFinished)
    {
    }
    QSignalSpy error, finished, data, uploadError, uploadFinished;
};

// A bar for a hang: once a minute has passed with the row still waiting
// (in a call that should have come back long before), what the call waits
// for is let go, and the row can tell that this is why it came back.
class HangBar
{
public:
    explicit HangBar(std::function<void()> letGo)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, letGo] {
            m_reached = true;
            letGo();
        });
        m_timer.start(60000);
    }
    void stop() { m_timer.stop(); }
    bool reached() const { return m_reached; }

private:
    QTimer m_timer;
    bool m_reached = false;
};

// Lets late signals of a transfer arrive (or show that none comes).
void settle(int ms = 150)
{
    QTest::qWait(ms);
}

} // namespace

class tst_HttpFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void threeDelayedPieces();
    void failures_data();
    void failures();
    void serverFileName_data();
    void serverFileName();
    void requestHeaders();
    void headerItemGoesAsHeaders_data();
    void headerItemGoesAsHeaders();
    void otherSchemesRefused_data();
    void otherSchemesRefused();
    void downloadIntoFile();
    void plainUpload();
    void officeUpload();
    void uploadOfMissingFile();
    void slowReaderUpload();
    void uploadFailures_data();
    void uploadFailures();
    void tls_data();
    void tls();
    void transferGoneDuringItsWait();

private:
    bool makeTlsFiles();
    QTemporaryDir m_dir;
    QString m_tlsDir;
};

void tst_HttpFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_HttpFile::init()
{
    MXHttpFile::setDefaultTransferTimeout(30000);
    MXHttpFile::setDefaultMemoryLimit(qint64(1) << 30);
    MXHttpFile::setTrustedCaFile(QString());
}

void tst_HttpFile::threeDelayedPieces()
{
    Server server;
    server.route("/doc.pdf", Reply::ok("first|second|third", 3, 80));
    MXHttpFile file;
    Spies spy(&file);
    QSignalSpy progress(&file, &MXHttpFile::downloadProgress);
    QBuffer *buffer = file.downloadFile(server.url("/doc.pdf"), HeaderList());
    QVERIFY(buffer);
    QCOMPARE(file.status(), 1);
    QCOMPARE(buffer->data(), QByteArray("first|"));
    QCOMPARE(file.downloadFileName(), QStringLiteral("doc.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.finished.count(), 1, 30000);
    QCOMPARE(spy.data.count(), 3);
    QCOMPARE(spy.data.at(1).at(0).toByteArray(), QByteArray("second"));
    QCOMPARE(buffer->data(), QByteArray("first|second|third"));
    QCOMPARE(file.status(), 3);
    QCOMPARE(spy.error.count(), 0);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
    delete buffer;
}

void tst_HttpFile::failures_data()
{
    // The rows that the server ends have no inactivity limit to speak of:
    // if one ended them instead, the wait below would run out first, on
    // any machine.
    const int kNoLimit = 3600000;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("bufferReturned"); // 0 no, 1 yes, 2 either

    // Dropped once the client has the first piece, however loaded the
    // machine: a drop before it reads them takes the bytes with it.
    Reply broken = Reply::ok("aaaa|bbbb|cccc", 3, 60);
    broken.breakAfter = 1;
    broken.breakHeld = true;
    Reply stall = Reply::ok("aaaa");
    stall.contentLength = false;
    stall.stall = true;
    Reply silent;
    silent.silent = true;
    Reply redirect = Reply::answer("302 Found", "<html>moved</html>");
    redirect.headers << qMakePair(QByteArray("Location"), QByteArray("/elsewhere.pdf"));

    // Growing past the cap without an announced size: the pieces come
    // 200 ms apart and the first alone fits, but whether the first bytes
    // arrive alone is the network's business, so the buffer may or may not
    // have been handed out before the failure.
    Reply unannounced = Reply::ok(QByteArray(3000, 'x'), 6, 200);
    unannounced.contentLength = false;

    QTest::newRow("error before data")
        << Reply::answer("404 Not Found", "<html>gone</html>") << kNoLimit << qint64(1 << 30) << 0;
    QTest::newRow("redirect not followed") << redirect << kNoLimit << qint64(1 << 30) << 0;
    QTest::newRow("error after data") << broken << kNoLimit << qint64(1 << 30) << 1;
    QTest::newRow("empty body") << Reply::ok(QByteArray()) << kNoLimit << qint64(1 << 30) << 0;
    QTest::newRow("stall after data") << stall << 300 << qint64(1 << 30) << 1;
    QTest::newRow("no answer at all") << silent << 300 << qint64(1 << 30) << 0;
    QTest::newRow("over the cap") << unannounced << kNoLimit << qint64(1500) << 2;
    // An announced size over the cap fails at the first bytes, however
    // they come.
    QTest::newRow("announced over the cap")
        << Reply::ok(QByteArray(3000, 'x')) << kNoLimit << qint64(1000) << 0;
    QTest::newRow("announced over the cap, in pieces")
        << Reply::ok(QByteArray(3000, 'x'), 3, 60) << kNoLimit << qint64(1500) << 0;
}

void tst_HttpFile::failures()
{
    QFETCH(Reply, reply);
    QFETCH(int, timeout);
    QFETCH(qint64, limit);
    QFETCH(int, bufferReturned);
    Server server;
    server.route("/doc.pdf", reply);
    MXHttpFile file;
    file.setTransferTimeout(timeout);
    file.setMemoryLimit(limit);
    Spies spy(&file);
    QBuffer *buffer = file.downloadFile(server.url("/doc.pdf"), HeaderList());
    if (bufferReturned != 2)
        QCOMPARE(buffer != nullptr, bufferReturned == 1);
    delete buffer;
    server.releaseBreaks();
    QTRY_COMPARE_WITH_TIMEOUT(file.status(), 2, 30000);
    settle();
    // Exactly one end signal, and it is the error.
    QCOMPARE(spy.error.count(), 1);
    QCOMPARE(spy.finished.count(), 0);
}

void tst_HttpFile::serverFileName_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("name");
    QTest::newRow("suffix in the address wins")
        << "/docs/report.ofd?id=7" << QByteArray("attachment; filename=x.pdf") << "report.ofd";
    QTest::newRow("percent-encoded")
        << "/get" << QByteArray("attachment; filename=a%20b.pdf") << "a b.pdf";
    QTest::newRow("quoted") << "/get" << QByteArray("attachment; filename=\"a%20b.pdf\"")
                            << "a b.pdf";
    QTest::newRow("parameter after it")
        << "/get" << QByteArray("attachment; filename=doc.ofd; size=10") << "doc.ofd";
    QTest::newRow("space kept before ;")
        << "/get" << QByteArray("filename=doc.ofd ; x") << "doc.ofd ";
    QTest::newRow("unclosed quote") << "/get" << QByteArray("attachment; filename=\"doc.ofd") << "";
    QTest::newRow("filename* only")
        << "/get" << QByteArray("attachment; filename*=UTF-8''x.ofd") << "";
    QTest::newRow("upper-case suffix, no header") << "/REPORT.OFD" << QByteArray() << "";
    QTest::newRow("no header") << "/get" << QByteArray() << "";
    QTest::newRow("parent folder")
        << "/get" << QByteArray("attachment; filename=\"../x.ofd\"") << "x.ofd";
    QTest::newRow("folder") << "/get" << QByteArray("attachment; filename=a/b.ofd") << "b.ofd";
    QTest::newRow("encoded folders")
        << "/get" << QByteArray("attachment; filename=..%2F..%2Fetc%2Fx.ofd") << "x.ofd";
    QTest::newRow("dot dot") << "/get" << QByteArray("attachment; filename=..") << "";
    QTest::newRow("line break") << "/get" << QByteArray("attachment; filename=a%0Ab.ofd") << "";
    QTest::newRow("Chinese") << "/get" << QByteArray("attachment; filename=%E6%8A%A5%E5%91%8A.ofd")
                             << QString::fromUtf8("报告.ofd");
}

void tst_HttpFile::serverFileName()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, name);
    Server server;
    Reply reply = Reply::ok("%PDF-1.7 body");
    if (!disposition.isEmpty())
        reply.headers << qMakePair(QByteArray("Content-Disposition"), disposition);
    const QByteArray path
        = target.toUtf8().left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    server.route(path, reply);
    MXHttpFile file;
    QBuffer *buffer = file.downloadFile(server.url(target), HeaderList());
    QVERIFY(buffer);
    QCOMPARE(file.downloadFileName(), name);
    delete buffer;
}

void tst_HttpFile::requestHeaders()
{
    Server server;
    server.route("/a.pdf", Reply::ok("%PDF-1.7"));
    MXHttpFile file;
    const HeaderList headers = {{"A", "1"}, {"Host", "evil.example"},
        {"X-Split", "1\r\nX-Injected: yes"}, {"Bad Name", "v"},
        {"Proxy-Authorization", "Basic eA=="}, {"Content-Length", "5"}, {"D", "4"}};
    delete file.downloadFile(server.url("/a.pdf"), headers);
    QCOMPARE(server.requests().size(), 1);
    const HttpTest::Request request = server.requests().first();
    QCOMPARE(request.header("A"), QByteArray("1"));
    QCOMPARE(request.header("D"), QByteArray("4"));
    QCOMPARE(request.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    QVERIFY(!request.hasHeader("X-Split"));
    QVERIFY(!request.hasHeader("X-Injected"));
    QVERIFY(!request.hasHeader("Proxy-Authorization"));
    QVERIFY(!request.hasHeader("Content-Length"));
    QVERIFY(!request.hasHeader("Bad Name"));
}

void tst_HttpFile::headerItemGoesAsHeaders_data()
{
    QTest::addColumn<int>("road");
    QTest::newRow("document upload") << 0;
    QTest::newRow("office server upload") << 1;
    QTest::newRow("download into a file") << 2;
    QTest::newRow("download into memory") << 3;
}

// An address with a "header" item (a cloud document's, its token inside)
// leaves without it, on every road: its pairs go as request headers, and
// neither the request line nor the log shows the token.
void tst_HttpFile::headerItemGoesAsHeaders()
{
    QFETCH(int, road);
    Server server;
    server.route("/doc/download", Reply::ok("PK\x03\x04 stored"));
    const QString local = m_dir.filePath("cloud-copy.ofd");
    QVERIFY(MirvexTest::writeFile(local, "PK\x03\x04 the package"));
    const QString address = server.url(
        "/doc/download?id=c7&header=token%2CAT-secret-77%3BX-Trace%2C1%3BHost%2Cevil.example&fileName=%E5%90%88%E5%90%8C.ofd");
    MXHttpFile file;
    Spies spy(&file);
    switch (road) {
    case 0:
        QVERIFY(file.uploadFile(local, address));
        QTRY_COMPARE_WITH_TIMEOUT(spy.uploadFinished.count(), 1, 30000);
        break;
    case 1:
        QVERIFY(file.uploadFileToOfficeServer(local, address));
        QTRY_COMPARE_WITH_TIMEOUT(spy.uploadFinished.count(), 1, 30000);
        break;
    case 2:
        QVERIFY(file.downloadFile(address, m_dir.filePath("cloud-download.ofd")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.finished.count(), 1, 30000);
        break;
    default:
        delete file.downloadFile(address, HeaderList());
        break;
    }
    QCOMPARE(server.requests().size(), 1);
    const HttpTest::Request request = server.requests().first();
    QCOMPARE(request.target, QByteArray("/doc/download?id=c7&fileName=%E5%90%88%E5%90%8C.ofd"));
    QCOMPARE(request.header("token"), QByteArray("AT-secret-77"));
    QCOMPARE(request.header("X-Trace"), QByteArray("1"));
    QCOMPARE(request.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
}

void tst_HttpFile::otherSchemesRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.pdf";
    QTest::newRow("data") << "data:application/pdf;base64,JVBERi0xLjc=";
    QTest::newRow("relative") << "a.pdf";
    QTest::newRow("empty") << "";
}

void tst_HttpFile::otherSchemesRefused()
{
    QFETCH(QString, address);
    MXHttpFile file;
    Spies spy(&file);
    QVERIFY(!file.downloadFile(address, HeaderList()));
    QCOMPARE(file.status(), 2);
    const QString target = m_dir.filePath("refused.pdf");
    QVERIFY(!file.downloadFile(address, target));
    QVERIFY(!QFile::exists(target));
    const QString local = m_dir.filePath("upload.ofd");
    QVERIFY(MirvexTest::writeFile(local, "PK"));
    QVERIFY(!file.uploadFile(local, address));
    QVERIFY(!file.uploadFileToOfficeServer(local, address));
    settle(50);
    QCOMPARE(spy.error.count() + spy.finished.count() + spy.uploadError.count()
            + spy.uploadFinished.count(),
        0);
}

void tst_HttpFile::downloadIntoFile()
{
    Server server;
    const QByteArray body = QByteArray(5000, 'a') + QByteArray(5000, 'b');
    server.route("/good.ofd", Reply::ok(body, 2, 50));
    Reply broken = Reply::ok(body, 2, 50);
    broken.breakAfter = 1;
    server.route("/broken.ofd", broken);
    server.route("/missing.ofd", Reply::answer("404 Not Found", "not here"));

    QDir dir(m_dir.filePath("downloads"));
    QVERIFY(dir.mkpath("."));
    const QString target = dir.filePath("target.ofd");
    {
        MXHttpFile file;
        Spies spy(&file);
        QVERIFY(file.downloadFile(server.url("/good.ofd"), target));
        QTRY_COMPARE_WITH_TIMEOUT(spy.finished.count(), 1, 30000);
        QCOMPARE(MirvexTest::readFile(target), body);
    }
    // A failure before or after the first data keeps the old file whole and
    // leaves nothing else behind.
    for (const char *path : {"/missing.ofd", "/broken.ofd"}) {
        MXHttpFile file;
        Spies spy(&file);
        file.downloadFile(server.url(path), target);
        QTRY_COMPARE_WITH_TIMEOUT(spy.error.count(), 1, 30000);
        QCOMPARE(spy.finished.count(), 0);
        QCOMPARE(MirvexTest::readFile(target), body);
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList {"target.ofd"});
    }
    // A target that cannot be written: false, nothing sent.
    MXHttpFile file;
    const int before = server.requests().size();
    QVERIFY(!file.downloadFile(server.url("/good.ofd"), m_dir.filePath("no/such/folder/x.ofd")));
    settle(50);
    QCOMPARE(server.requests().size(), before);
}

void tst_HttpFile::plainUpload()
{
    Server server;
    server.route("/upload", Reply::ok("stored"));
    const QString local
        = QDir(m_dir.filePath("up")).filePath(QString::fromUtf8("报告 \"终稿\".ofd"));
    QVERIFY(QDir().mkpath(m_dir.filePath("up")));
    const QByteArray content = "PK\x03\x04 the package";
    QVERIFY(MirvexTest::writeFile(local, content));

    MXHttpFile file;
    Spies spy(&file);
    QVERIFY(file.uploadFile(local, server.url("/upload?docIndex=1")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploadFinished.count(), 1, 30000);
    QCOMPARE(spy.uploadError.count(), 0);
    QCOMPARE(file.uploadFileName(), local);
    QCOMPARE(file.status(), 8); // uploads leave the download status alone

    const HttpTest::Request request = server.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data"));
    const QList<HttpTest::Part> parts = HttpTest::multipartParts(request);
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].header("Content-Disposition"), QByteArray("form-data; name=\"text\""));
    QCOMPARE(parts[0].body, QByteArray("file"));
    QCOMPARE(parts[1].header("Content-Type"), QByteArray("application/ofd"));
    // The name as UTF-8 bytes; a quote in it escaped, so the value ends
    // where it should.
    QCOMPARE(parts[1].header("Content-Disposition"),
        QByteArray("form-data; name=\"file\"; filename=\"")
            + QString::fromUtf8("报告 %22终稿%22.ofd").toUtf8() + "\"");
    QCOMPARE(parts[1].body, content);
}

void tst_HttpFile::officeUpload()
{
    Server server;
    server.route("/office", Reply::ok("ok"));
    QVERIFY(QDir().mkpath(m_dir.filePath("office")));
    const QString local
        = QDir(m_dir.filePath("office")).filePath(QString::fromUtf8("报告.final.ofd"));
    QVERIFY(MirvexTest::writeFile(local, "content"));
    const QString readme = QDir(m_dir.filePath("office")).filePath("README");
    QVERIFY(MirvexTest::writeFile(readme, "text"));

    MXHttpFile file;
    Spies spy(&file);
    QVERIFY(file.uploadFileToOfficeServer(local, server.url("/office?RECORDID=4%202&mode=1")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploadFinished.count(), 1, 30000);
    QList<HttpTest::Part> parts = HttpTest::multipartParts(server.requests().last());
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].header("Content-Disposition"), QByteArray("form-data; name=\"FormData\""));
    QVERIFY(parts[0].header("Content-Type").isEmpty());
    const QJsonObject form = QJsonDocument::fromJson(parts[0].body).object();
    QCOMPARE(form.size(), 14);
    QCOMPARE(form.value("FILENAME").toString(), QString::fromUtf8("报告.final.ofd"));
    QCOMPARE(form.value("FILETYPE").toString(), QStringLiteral(".ofd"));
    QCOMPARE(form.value("RECORDID").toString(), QStringLiteral("4 2"));
    QCOMPARE(form.value("OPTION").toString(), QStringLiteral("SAVEOFD"));
    QCOMPARE(form.value("ISTEMPLATE").toString(), QStringLiteral("0"));
    QCOMPARE(form.value("TEMPLATE").toString(), QStringLiteral("0"));
    QCOMPARE(form.value("AUTHOR").toString(), QString());
    QCOMPARE(parts[1].header("Content-Type"), QByteArray("octet-stream"));
    QCOMPARE(parts[1].header("Content-Disposition"),
        QByteArray("form-data; name=\"FileData\"; filename=\"")
            + QString::fromUtf8("报告.final.ofd").toUtf8() + "\"");
    QCOMPARE(parts[1].body, QByteArray("content"));

    // Without a suffix, and without a RECORDID item.
    MXHttpFile other;
    QSignalSpy done(&other, &MXHttpFile::uploadURLFinished);
    QVERIFY(other.uploadFileToOfficeServer(readme, server.url("/office")));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    const QJsonObject plain
        = QJsonDocument::fromJson(HttpTest::multipartParts(server.requests().last())[0].body)
              .object();
    QCOMPARE(plain.value("FILETYPE").toString(), QStringLiteral("."));
    QCOMPARE(plain.value("RECORDID").toString(), QString());
}

void tst_HttpFile::uploadOfMissingFile()
{
    Server server;
    server.route("/upload", Reply::ok("ok"));
    MXHttpFile file;
    Spies spy(&file);
    const QString missing = m_dir.filePath("missing.ofd");
    QVERIFY(!file.uploadFile(missing, server.url("/upload")));
    QVERIFY(!file.uploadFileToOfficeServer(missing, server.url("/upload")));
    QCOMPARE(file.uploadFileName(), missing);
    settle(50);
    QCOMPARE(spy.uploadError.count() + spy.uploadFinished.count(), 0);
    QCOMPARE(server.requests().size(), 0);
}

void tst_HttpFile::slowReaderUpload()
{
    // A server that reads slowly (the old fixed wait of two seconds told
    // the end before it had read everything), and reads nothing at all
    // until the call has come back: the call returns as soon as bytes
    // move, and the end is told once the server has read the whole body.
    Server server;
    server.route("/upload", Reply::ok("ok"));
    server.setSlowReading(64 * 1024, 100);
    server.holdReading();
    const QString local = m_dir.filePath("big.ofd");
    QByteArray content(1600 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + (i >> 9));
    QVERIFY(MirvexTest::writeFile(local, content));

    MXHttpFile file;
    Spies spy(&file);
    int readAtTheEnd = -1;
    QObject::connect(&file, &MXHttpFile::uploadURLFinished, [&] { readAtTheEnd = server.requests().size(); });
    // A call that waits for the upload's end comes back only once the
    // server reads again.
    HangBar hangBar([&server] { server.releaseReading(); });
    const bool started = file.uploadFile(local, server.url("/upload"));
    hangBar.stop();
    QVERIFY2(spy.uploadError.isEmpty(),
        "the upload's call came back only with the upload's failure, nothing having moved for the transfer's "
        "time-out while the server did not read: it waited for the end");
    QVERIFY2(!hangBar.reached() && server.requests().isEmpty() && spy.uploadFinished.isEmpty(),
        "the upload's call came back only once the server had read the body: it waited for the end");
    QVERIFY2(started, "the upload's call said it had not started, its bytes having moved");
    server.releaseReading();
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploadFinished.count(), 1, 120000);
    QVERIFY2(readAtTheEnd == 1, "the upload's end was told before the server had read the whole body");
    QCOMPARE(spy.uploadError.count(), 0);
    QCOMPARE(HttpTest::multipartParts(server.requests().last()).value(1).body, content);
}

void tst_HttpFile::uploadFailures_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("listening");
    Reply silent;
    silent.silent = true;
    QTest::newRow("server error") << Reply::answer("500 Internal Server Error", "no") << true;
    QTest::newRow("refused by the server") << Reply::answer("403 Forbidden") << true;
    QTest::newRow("server never answers") << silent << true;
    QTest::newRow("connection refused") << Reply() << false;
}

void tst_HttpFile::uploadFailures()
{
    QFETCH(Reply, reply);
    QFETCH(bool, listening);
    Server server;
    server.route("/upload", reply);
    const QString local = m_dir.filePath("small.ofd");
    QVERIFY(MirvexTest::writeFile(local, "PK small"));
    MXHttpFile file;
    file.setTransferTimeout(300);
    Spies spy(&file);
    // Whether the call returns true depends on whether bytes left before
    // the answer came; the end is told either way, and only once.
    const bool started = file.uploadFile(
        local, listening ? server.url("/upload") : QStringLiteral("http://127.0.0.1:1/upload"));
    if (!listening)
        QVERIFY(!started);
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploadError.count(), 1, 30000);
    settle();
    QCOMPARE(spy.uploadError.count(), 1);
    QCOMPARE(spy.uploadFinished.count(), 0);
}

bool tst_HttpFile::makeTlsFiles()
{
    if (!m_tlsDir.isEmpty())
        return true;
    const QString dir = m_dir.filePath("tls");
    if (!HttpTest::makeTlsFiles(dir))
        return false;
    m_tlsDir = dir;
    return true;
}

void tst_HttpFile::tls_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("opens");
    QTest::newRow("test CA trusted") << "good" << true;
    QTest::newRow("CA not trusted") << "untrusted" << false;
    QTest::newRow("wrong host") << "wronghost" << false;
    QTest::newRow("expired") << "expired" << false;
}

void tst_HttpFile::tls()
{
    QFETCH(QString, certificate);
    QFETCH(bool, opens);
    if (!makeTlsFiles())
        QSKIP("needs the openssl command");
    MXHttpFile::setTrustedCaFile(m_tlsDir + "/trusted.pem");
    Server server(MirvexTest::readFile(m_tlsDir + "/" + certificate + ".pem"),
        MirvexTest::readFile(m_tlsDir + "/" + certificate + ".key"));
    server.route("/secure.pdf", Reply::ok("%PDF-1.7 secure"));
    MXHttpFile file;
    Spies spy(&file);
    QBuffer *buffer = file.downloadFile(server.url("/secure.pdf"), HeaderList());
    QCOMPARE(buffer != nullptr, opens);
    if (opens) {
        QTRY_COMPARE_WITH_TIMEOUT(spy.finished.count(), 1, 30000);
        QCOMPARE(buffer->data(), QByteArray("%PDF-1.7 secure"));
    } else {
        QCOMPARE(spy.error.count(), 1);
        QCOMPARE(file.status(), 2);
        QCOMPARE(server.requests().size(), 0);
    }
    delete buffer;
}

void tst_HttpFile::transferGoneDuringItsWait()
{
    // Something run by the nested wait deletes the transfer once the server
    // has its request, whose answer is held until after: the wait ends and
    // the call returns without touching what is gone, the answer still
    // held.  A call whose wait did not end comes back only when a bar for
    // a hang lets the answers go.
    Server server;
    Reply late = Reply::ok("%PDF-1.7");
    late.held = true;
    server.route("/late.pdf", late);
    // The transfer to delete once the server holds this many requests.
    MXHttpFile *toDelete = nullptr;
    int asked = 0;
    QTimer goner;
    QObject::connect(&goner, &QTimer::timeout, [&] {
        if (toDelete && server.requests().size() >= asked) {
            MXHttpFile *gone = toDelete;
            toDelete = nullptr;
            delete gone;
        }
    });
    goner.start(10);
    HangBar hangBar([&server] { server.releaseHeld(); });
    MXHttpFile *file = new MXHttpFile;
    toDelete = file;
    asked = 1;
    QVERIFY(!file->downloadFile(server.url("/late.pdf"), HeaderList()));
    QVERIFY2(!hangBar.reached(), "the download into memory came back only with the server's answer: its wait went on "
                            "after the transfer was deleted");
    file = new MXHttpFile;
    toDelete = file;
    asked = 2;
    QVERIFY(!file->downloadFile(server.url("/late.pdf"), m_dir.filePath("gone-target.pdf")));
    QVERIFY2(!hangBar.reached(), "the download into a file came back only with the server's answer: its wait went on "
                            "after the transfer was deleted");
    QVERIFY(!QFile::exists(m_dir.filePath("gone-target.pdf")));
}

QTEST_GUILESS_MAIN(tst_HttpFile)
#include "tst_httpfile.moc"
