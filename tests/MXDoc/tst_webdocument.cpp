// Documents opened from web addresses through the registry, against local
// servers: progressive opening of a linearised PDF, an OFD at its end, the
// failures of a download and of its completion, closing mid-download, two
// opens of one address, the log without credentials, and saving a web
// document back to its server.
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "MXHttpFile.h"
#include "Log.h"
#include "httptestserver.h"
#include "mxdoctest.h"

#include "zel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using HttpTest::Reply;
using HttpTest::Server;
using namespace mxdoctest;
Q_DECLARE_METATYPE(HttpTest::Reply)

namespace {

struct DocSpies
{
    explicit DocSpies(MXDocument *doc)
        : opened(doc, &MXDocument::openCloudFileFinished)
        , downloaded(doc, &MXDocument::downloadCloudFileFinished)
        , error(doc, &MXDocument::openURLError)
        , uploaded(doc, &MXDocument::uploadURLFinished)
        , uploadError(doc, &MXDocument::uploadURLError)
    {
    }
    QSignalSpy opened, downloaded, error, uploaded, uploadError;
};

zel_document_s *engineOf(MXDocument *doc)
{
    auto *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(doc->documentPrivate());
    return impl ? impl->document() : nullptr;
}

// Page 1 drawn by the engine at zoom 1, as RGB32.
QImage enginePage1(zel_document_s *doc)
{
    int32_t box[4] = {0, 0, 0, 0};
    fz_page_s *page = zel_load_page(doc, 1);
    if (!page || zel_document_get_page_box(doc, 1, 0, box) != 0) {
        zel_drop_page(page);
        return QImage();
    }
    zel_pixmap *pixmap = nullptr;
    QImage image;
    if (zel_page_get_custom_pixmap(
            page, &pixmap, 0, 0, float(box[2] - box[0]), float(box[3] - box[1]), 1, 0)
        == 0) {
        image = QImage(zel_pixmap_get_data(pixmap), zel_pixmap_get_width(pixmap),
            zel_pixmap_get_height(pixmap), zel_pixmap_get_width(pixmap) * 4,
            QImage::Format_ARGB32_Premultiplied)
                    .convertToFormat(QImage::Format_RGB32);
    }
    zel_drop_pixmap(doc, pixmap);
    zel_drop_page(page);
    return image;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class tst_WebDocument : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linearisedPdfOpensBeforeItsEnd();
    void ofdOpensAtItsEnd();
    void downloadOverBeforeOpenConnects();
    void webImage();
    void kindFromGivenNameOrFirstBytes_data();
    void kindFromGivenNameOrFirstBytes();
    void failures_data();
    void failures();
    void refusedPieceEndsTheLoad();
    void closeMidDownload();
    void twoOpensOfOneAddress();
    void documentGoneDuringTheWait();
    void logHoldsNoCredentials();
    void saveWebDocument_data();
    void saveWebDocument();
    void saveAsToWebAddress_data();
    void saveAsToWebAddress();
    void saveAsToFailingServer();
    void modelSaveOfWebDocumentRefused();

private:
    void closeAll();
    QTemporaryDir m_dir;
    QString m_tempRoot; // the temporary folder the document model sees
    MXDocManager *m_registry = nullptr;
    QByteArray m_linearised;
};

void tst_WebDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Private copies go below a folder of this test's own, which must be
    // empty whenever no upload runs.
    m_tempRoot = m_dir.filePath("tmp");
    QVERIFY(QDir().mkpath(m_tempRoot));
    qputenv("TMPDIR", QFile::encodeName(m_tempRoot));
    m_registry = MXDocManager::instance();
    const QString sample = samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (QFileInfo::exists(sample) && !qpdf.isEmpty()) {
        const QString out = m_dir.filePath(QStringLiteral("linear.pdf"));
        QProcess::execute(qpdf, {QStringLiteral("--linearize"), sample, out});
        m_linearised = readFile(out);
    }
}

void tst_WebDocument::init()
{
    MXHttpFile::setDefaultTransferTimeout(30000);
    MXHttpFile::setDefaultMemoryLimit(qint64(1) << 30);
}

void tst_WebDocument::cleanup()
{
    closeAll();
}

void tst_WebDocument::closeAll()
{
    const QList<MXDocument *> docs = m_registry->documents();
    for (MXDocument *doc : docs)
        m_registry->close(doc->fileName());
    flushDeletes();
}

void tst_WebDocument::linearisedPdfOpensBeforeItsEnd()
{
    if (m_linearised.isEmpty())
        QSKIP("needs qpdf and valgrind_manual.pdf in the samples folder");
    Server server;
    Reply slow = Reply::ok(m_linearised);
    // About 1.4 s for the whole file, in slices of 51 KiB: the first page's
    // objects (the first 102 KiB) are not all there when open() returns.
    slow.bytesPerSecond = 1024 * 1024;
    server.route("/manual.pdf", slow);

    const QString url = server.url("/manual.pdf?docIndex=0");
    MXDocument *doc = m_registry->open(url);
    QVERIFY(doc);
    QCOMPARE(m_registry->getDoc(url), doc);
    QVERIFY(doc->isUrl());
    QCOMPARE(doc->cloudFileName(), QStringLiteral("manual.pdf"));
    QCOMPARE(doc->fileFormat(), 1);
    QCOMPARE(doc->getPageCount(), 0);
    DocSpies spy(doc);
    // At the first announcement the engine draws page 1 while the rest is
    // still on its way.
    QImage early;
    bool downloadStillRunning = false;
    int pagesThen = -1;
    connect(doc, &MXDocument::openCloudFileFinished, this, [&] {
        downloadStillRunning = !doc->isDownloadCloudFileFinished();
        pagesThen = doc->getPageCount();
        early = enginePage1(engineOf(doc));
    });
    QTRY_COMPARE_WITH_TIMEOUT(spy.downloaded.count(), 1, 30000);
    QCOMPARE(spy.opened.count(), 1);
    QCOMPARE(spy.error.count(), 0);
    QVERIFY(downloadStillRunning);
    QCOMPARE(pagesThen, 0);
    QVERIFY(!early.isNull());
    QVERIFY(doc->isDownloadCloudFileFinished());
    QCOMPARE(doc->getPageCount(), 397);
    const QSize size = doc->getPageSize(1);
    std::unique_ptr<QImage> late(doc->getPageImage(1, QRectF(QPointF(0, 0), QSizeF(size))));
    QVERIFY(late);
    QCOMPARE(late->convertToFormat(QImage::Format_RGB32), early);
    // The engine took the file in one parse while it arrived, not one per
    // piece.
    QVERIFY(zel_document_url_attempts(engineOf(doc)) <= 4);
}

void tst_WebDocument::ofdOpensAtItsEnd()
{
    Server server;
    const QByteArray ofd = makeOfd(3);
    Reply reply = Reply::ok(ofd, 4, 40);
    reply.headers << qMakePair(
        QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"report.ofd\""));
    server.route("/get", reply);
    MXDocument *doc = m_registry->open(server.url("/get?id=9"));
    QVERIFY(doc);
    DocSpies spy(doc);
    QCOMPARE(doc->cloudFileName(), QStringLiteral("report.ofd"));
    QCOMPARE(doc->fileFormat(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.downloaded.count(), 1, 30000);
    // The package could only open once its end record was there, which is
    // the end of the download.
    QCOMPARE(spy.opened.count(), 1);
    QCOMPARE(spy.error.count(), 0);
    QCOMPARE(doc->getPageCount(), 3);
    QCOMPARE(doc->getPageSize(1), QSize(794, 1123));
}

void tst_WebDocument::downloadOverBeforeOpenConnects()
{
    // A small body arrives whole during the first wait: open hands it over
    // and completes the document before it returns.
    Server server;
    server.route("/small.pdf", Reply::ok(makePdf(2)));
    MXDocument doc;
    DocSpies spy(&doc);
    QVERIFY(doc.open(server.url("/small.pdf")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.downloaded.count(), 1, 30000);
    QCOMPARE(spy.error.count(), 0);
    QVERIFY(spy.opened.count() <= 1);
    QCOMPARE(doc.getPageCount(), 2);
    QVERIFY(doc.isDownloadCloudFileFinished());
    // The transfer is gone: the server saw its connection closed.
    QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 1, 30000);
}

void tst_WebDocument::webImage()
{
    Server server;
    const QString png = m_dir.filePath("red.png");
    QVERIFY(writeImage(png, "PNG", 12, 7));
    server.route("/pic.png", Reply::ok(readFile(png), 3, 30));
    MXDocument *doc = m_registry->open(server.url("/pic.png"));
    QVERIFY(doc);
    DocSpies spy(doc);
    QCOMPARE(doc->fileFormat(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(spy.downloaded.count(), 1, 30000);
    QCOMPARE(spy.opened.count(), 0);
    std::unique_ptr<QImage> image(doc->getPageImage(1, QRectF()));
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(12, 7));
}

// A cloud document's address ends in no file name: the kind comes from the
// name the caller gives with it, else from what the body starts with.
void tst_WebDocument::kindFromGivenNameOrFirstBytes_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("format"); // -1: refused
    QTest::addColumn<QString>("name");

    const QByteArray ofd = makeOfd(2);
    const QByteArray pdf = makePdf(2);
    QTest::newRow("given name") << QStringLiteral("/api/doc/download?id=12&fileName=%E5%8F%91%E7%A5%A8.ofd") << ofd
                                << 0 << QStringLiteral("发票.ofd");
    QTest::newRow("given name wins over bytes")
        << QStringLiteral("/api/doc/download?id=12&fileName=a.pdf") << pdf << 1 << QStringLiteral("a.pdf");
    QTest::newRow("OFD by its bytes") << QStringLiteral("/doc/12") << ofd << 0 << QStringLiteral("12.ofd");
    QTest::newRow("PDF by its bytes") << QStringLiteral("/doc/13?token=x") << pdf << 1 << QStringLiteral("13.pdf");
    QTest::newRow("name without suffix, PDF bytes")
        << QStringLiteral("/doc/download?fileName=%E6%8A%A5%E5%91%8A") << pdf << 1 << QStringLiteral("报告.pdf");
    QTest::newRow("nothing tells") << QStringLiteral("/doc/14") << QByteArray("just some text, no document") << -1
                                   << QString();
}

void tst_WebDocument::kindFromGivenNameOrFirstBytes()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(int, format);
    QFETCH(QString, name);

    Server server;
    // In pieces: the download is still running when open() returns.
    server.route(QUrl(server.url(target)).path().toUtf8(), Reply::ok(body, 4, 40));
    MXDocument *doc = m_registry->open(server.url(target));
    if (format < 0) {
        QVERIFY(!doc);
        // The bytes tell what is wrong.
        QCOMPARE(m_registry->openError(), QStringLiteral("下载的文件既不是OFD文档，也不是PDF文档"));
        return;
    }
    QVERIFY(doc);
    DocSpies spy(doc);
    QCOMPARE(doc->fileFormat(), format);
    QCOMPARE(doc->cloudFileName(), name);
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDownloadCloudFileFinished(), 30000);
    QCOMPARE(spy.error.count(), 0);
    QCOMPARE(doc->getPageCount(), 2);
    // The name stays the suite's: the server was never asked for it.
    QVERIFY(!server.requests().at(0).target.contains("fileName"));
}

void tst_WebDocument::failures_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("opens"); // 0 refused, 1 opens, 2 either
    QTest::addColumn<bool>("completionTried");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<qint64>("limit");

    const QByteArray pdf = makePdf(2);
    // Dropped once the open has returned with the first piece, however
    // loaded the machine: a drop before the client reads them takes the
    // bytes with it.
    Reply broken = Reply::ok(pdf, 3, 60);
    broken.breakAfter = 1;
    broken.breakHeld = true;
    Reply truncated = Reply::ok(pdf.left(pdf.size() / 2), 3, 60);
    // Past the cap without an announced size; whether the open returns
    // before the failure depends on how the bytes arrive.
    Reply unannounced = Reply::ok(QByteArray(4000, ' ') + pdf, 8, 200);
    unannounced.contentLength = false;
    Reply stall = Reply::ok(pdf.left(100));
    stall.contentLength = false;
    stall.stall = true;

    QTest::newRow("error before data")
        << Reply::answer("404 Not Found", "no") << QByteArray("/a.pdf") << 0 << false << 30000
        << qint64(1 << 30);
    QTest::newRow("empty body") << Reply::ok(QByteArray()) << QByteArray("/a.pdf") << 0 << false
                                << 30000 << qint64(1 << 30);
    QTest::newRow("no name, no document bytes")
        << Reply::ok("plain text, no document") << QByteArray("/get") << 0 << false << 30000 << qint64(1 << 30);
    QTest::newRow("server name of another kind")
        << Reply::ok("plain text, no document") << QByteArray("/a.txt") << 0 << false << 30000 << qint64(1 << 30);
    QTest::newRow("error after data")
        << broken << QByteArray("/a.pdf") << 1 << false << 30000 << qint64(1 << 30);
    QTest::newRow("stall") << stall << QByteArray("/a.pdf") << 1 << false << 300
                           << qint64(1 << 30);
    QTest::newRow("announced over the cap") << Reply::ok(QByteArray(4000, ' ') + pdf, 4, 60)
                                            << QByteArray("/a.pdf") << 0 << false << 30000 << qint64(2000);
    QTest::newRow("over the cap") << unannounced << QByteArray("/a.pdf") << 2 << false << 30000
                                  << qint64(2000);
    QTest::newRow("truncated body")
        << truncated << QByteArray("/a.pdf") << 1 << true << 30000 << qint64(1 << 30);
    QTest::newRow("foreign body") << Reply::ok("<html>" + QByteArray(3000, 'x') + "</html>", 3, 40)
                                  << QByteArray("/a.pdf") << 1 << true << 30000
                                  << qint64(1 << 30);
}

void tst_WebDocument::failures()
{
    QFETCH(Reply, reply);
    QFETCH(QByteArray, path);
    QFETCH(int, opens);
    QFETCH(bool, completionTried);
    QFETCH(int, timeout);
    QFETCH(qint64, limit);
    MXHttpFile::setDefaultTransferTimeout(timeout);
    MXHttpFile::setDefaultMemoryLimit(limit);
    Server server;
    server.route(path, reply);
    const QString url = server.url(QString::fromLatin1(path));
    QPointer<MXDocument> doc = m_registry->open(url);
    if (opens != 2)
        QCOMPARE(!doc.isNull(), opens == 1);
    server.releaseBreaks();
    if (!doc) {
        QVERIFY(!m_registry->getDoc(url));
        return;
    }
    DocSpies spy(doc);
    QTRY_COMPARE_WITH_TIMEOUT(spy.error.count(), 1, 30000);
    QTest::qWait(200);
    // One error, no completion announced, no pages; the document stays
    // registered for its window to close.
    QCOMPARE(spy.error.count(), 1);
    QCOMPARE(spy.downloaded.count(), 0);
    QCOMPARE(doc->getPageCount(), 0);
    QCOMPARE(doc->isDownloadCloudFileFinished(), completionTried);
    QCOMPARE(m_registry->getDoc(url), doc.data());
    QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 1, 30000);
}

void tst_WebDocument::refusedPieceEndsTheLoad()
{
    // The engine stream is closed under the download: the next piece has
    // nowhere to go, and the load ends with one error.
    Server server;
    server.route("/a.ofd", Reply::ok(makeOfd(2), 5, 80));
    MXDocument *doc = m_registry->open(server.url("/a.ofd"));
    QVERIFY(doc);
    DocSpies spy(doc);
    doc->documentPrivate()->close();
    QTRY_COMPARE_WITH_TIMEOUT(spy.error.count(), 1, 30000);
    QTest::qWait(500);
    QCOMPARE(spy.error.count(), 1);
    QCOMPARE(spy.downloaded.count(), 0);
    QCOMPARE(spy.opened.count(), 0);
    QVERIFY(!doc->isDownloadCloudFileFinished());
    QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 1, 30000);
}

void tst_WebDocument::closeMidDownload()
{
    Server server;
    Reply slow = Reply::ok(makeOfd(2), 6, 100);
    server.route("/a.ofd", slow);
    const QString url = server.url("/a.ofd");
    QPointer<MXDocument> doc = m_registry->open(url);
    QVERIFY(doc);
    DocSpies spy(doc);
    m_registry->close(url);
    flushDeletes();
    QVERIFY(!doc);
    // The download went with it: the connection closes, and nothing of the
    // rest of the body reaches a deleted document.
    QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 1, 30000);
    QTest::qWait(700);
    QVERIFY(!m_registry->getDoc(url));

    // The same with a document deleted outright.
    MXDocument *other = new MXDocument;
    QVERIFY(other->open(url));
    delete other;
    QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 2, 30000);
    QTest::qWait(700);
}

void tst_WebDocument::twoOpensOfOneAddress()
{
    Server server;
    Reply late = Reply::ok(makePdf(1));
    late.firstDelay = 400;
    server.route("/late.pdf", late);
    const QString url = server.url("/late.pdf");
    MXDocument *second = reinterpret_cast<MXDocument *>(1);
    // The second open comes while the first one waits for its answer.
    QTimer::singleShot(100, this, [&] { second = m_registry->open(url); });
    MXDocument *first = m_registry->open(url);
    QVERIFY(first);
    QCOMPARE(second, static_cast<MXDocument *>(nullptr));
    QCOMPARE(m_registry->getDoc(url), first);
    QCOMPARE(
        m_registry->findChildren<MXDocument *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // Once registered, opening it again gives the same document.
    QCOMPARE(m_registry->open(url), first);
    QCOMPARE(server.requests().size(), 1);
}

void tst_WebDocument::documentGoneDuringTheWait()
{
    Server server;
    Reply late = Reply::ok(makePdf(1));
    late.firstDelay = 400;
    server.route("/late.pdf", late);
    // Deleted by someone while open() waits inside the registry: the
    // registry notices and registers nothing.
    QTimer::singleShot(100, this, [this] {
        qDeleteAll(m_registry->findChildren<MXDocument *>(QString(), Qt::FindDirectChildrenOnly));
    });
    QVERIFY(!m_registry->open(server.url("/late.pdf")));
    QVERIFY(m_registry->documents().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server.closedConnections(), 1, 30000);
}

void tst_WebDocument::logHoldsNoCredentials()
{
    const QString logFile = m_dir.filePath("mirvex.log");
    Log::instance()->init(logFile);
    Log::instance()->enable(true);
    Server server;
    server.route("/a.pdf", Reply::answer("404 Not Found", "no"));
    server.route("/b.pdf", Reply::ok(makePdf(1), 2, 30));
    const QString failing
        = server.url("/a.pdf?token=SECRETTOKEN1&header=Authorization,Bearer%20SECRETHEADER2");
    const QString working
        = server.url("/b.pdf?access_key=SECRETKEY3&header=X-Api-Key,SECRETHEADER4");
    QVERIFY(!m_registry->open(failing));
    MXDocument *doc = m_registry->open(working);
    QVERIFY(doc);
    QSignalSpy done(doc, &MXDocument::downloadCloudFileFinished);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    Log::instance()->enable(false);
    Log::instance()->uninit();

    // The headers went out, and the log knows the documents only without
    // their credentials.
    QCOMPARE(server.requests().first().header("Authorization"), QByteArray("Bearer SECRETHEADER2"));
    QCOMPARE(server.requests().last().header("X-Api-Key"), QByteArray("SECRETHEADER4"));
    const QByteArray log = readFile(logFile);
    QVERIFY(log.contains("a.pdf?token=***&amp;header=***"));
    for (const char *secret : {"SECRETTOKEN1", "SECRETHEADER2", "SECRETKEY3", "SECRETHEADER4"})
        QVERIFY2(!log.contains(secret), secret);
}

// Pages of an OFD or PDF file, read back through the engine.
int pagesOfFile(const QString &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return -1;
    const int pages = zel_count_pages(doc);
    zel_close_document(doc);
    return pages;
}

void tst_WebDocument::saveWebDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::newRow("ofd") << makeOfd(3) << "doc.ofd";
    QTest::newRow("pdf") << makePdf(3) << "doc.pdf";
}

void tst_WebDocument::saveWebDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    Server server;
    server.route("/" + name.toLatin1(), Reply::ok(body));
    const QString url = server.url("/" + name + "?docIndex=0&docVersion=1");
    MXDocument *doc = m_registry->open(url);
    QVERIFY(doc);
    DocSpies spy(doc);
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDownloadCloudFileFinished(), 30000);
    // Page edits leave the modified flag to their caller, as the views do.
    QVERIFY(doc->deletePage(2));
    doc->changeDocStatus(true);

    // Saved as a local file, bound to it, then uploaded to the address it
    // came from without the sub-document items.
    const QString local = m_dir.filePath("saved-" + name);
    QVERIFY(doc->saveWebDocument(local));
    QCOMPARE(doc->fileName(), local);
    QCOMPARE(doc->originFileName(), url);
    QCOMPARE(m_registry->getDoc(local), doc);
    QVERIFY(!m_registry->getDoc(url));
    QVERIFY(!doc->isDocModifyed());
    QVERIFY(!doc->isUrl());
    QCOMPARE(pagesOfFile(local), 2);
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploaded.count(), 1, 30000);
    QCOMPARE(spy.uploadError.count(), 0);
    const HttpTest::Request upload = server.requests().last();
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.target, "/" + name.toLatin1());
    const QList<HttpTest::Part> parts = HttpTest::multipartParts(upload);
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[1].body, readFile(local));
    QVERIFY(parts[1].header("Content-Disposition").contains("filename=\"saved-" + name.toLatin1() + "\""));
    // Local now: saving again writes the file and uploads nothing.
    QVERIFY(doc->save());
    QVERIFY(!doc->saveWebDocument(m_dir.filePath("again-" + name)));
    QTest::qWait(100);
    QCOMPARE(spy.uploaded.count(), 1);
}

void tst_WebDocument::saveAsToWebAddress_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("uploadedName");
    QTest::newRow("name from the address") << "/store/edited.ofd?RECORDID=7" << QByteArray("edited.ofd");
    QTest::newRow("address without a name") << "/store/" << QByteArray("local.ofd");
}

void tst_WebDocument::saveAsToWebAddress()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, uploadedName);
    Server server;
    server.route("/store/edited.ofd", Reply::ok("stored"));
    server.route("/store/", Reply::ok("stored"));
    const QString local = m_dir.filePath("local.ofd");
    QVERIFY(writeFile(local, makeOfd(3)));
    MXDocument *doc = m_registry->open(local);
    QVERIFY(doc);
    DocSpies spy(doc);
    QVERIFY(doc->deletePage(1));
    doc->changeDocStatus(true);

    // The upload carries the document as it is now, edit included, while
    // the local file keeps its last saved state; the private copy is gone
    // once the upload has ended.
    const QString address = server.url(target);
    QVERIFY(doc->saveAs(address));
    QCOMPARE(doc->fileName(), address);
    QVERIFY(doc->isUrl());
    QVERIFY(doc->isDocModifyed());
    QCOMPARE(m_registry->getDoc(address), doc);
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploaded.count(), 1, 30000);
    QCOMPARE(spy.uploadError.count(), 0);
    const HttpTest::Request upload = server.requests().last();
    QCOMPARE(upload.target, target.toLatin1());
    const QList<HttpTest::Part> parts = HttpTest::multipartParts(upload);
    QCOMPARE(parts.size(), 2);
    QVERIFY(parts[1].header("Content-Disposition").contains("filename=\"" + uploadedName + "\""));
    const QString received = m_dir.filePath("received.ofd");
    QVERIFY(writeFile(received, parts[1].body));
    QCOMPARE(pagesOfFile(received), 2);
    QCOMPARE(pagesOfFile(local), 3);
    QTest::qWait(50);
    flushDeletes();
    QVERIFY(QDir(m_tempRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Named by its address now: a plain save has no file to write.
    QVERIFY(!doc->save());
}

void tst_WebDocument::saveAsToFailingServer()
{
    Server server;
    server.route("/store/a.ofd", Reply::answer("500 Internal Server Error", "no"));
    const QString local = m_dir.filePath("failing.ofd");
    QVERIFY(writeFile(local, makeOfd(2)));
    MXDocument *doc = m_registry->open(local);
    QVERIFY(doc);
    DocSpies spy(doc);
    doc->saveAs(server.url("/store/a.ofd"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.uploadError.count(), 1, 30000);
    QTest::qWait(100);
    QCOMPARE(spy.uploadError.count(), 1);
    QCOMPARE(spy.uploaded.count(), 0);
    flushDeletes();
    QVERIFY(QDir(m_tempRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void tst_WebDocument::modelSaveOfWebDocumentRefused()
{
    Server server;
    server.route("/doc.pdf", Reply::ok(makePdf(1)));
    MXDocument *doc = m_registry->open(server.url("/doc.pdf"));
    QVERIFY(doc);
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDownloadCloudFileFinished(), 30000);
    QSignalSpy modified(doc, &MXDocument::docModifyed);
    QVERIFY(!doc->save());
    QCOMPARE(modified.count(), 0);
    // A local file name that another open document shows is refused too.
    const QString shown = m_dir.filePath("shown.pdf");
    QVERIFY(writeFile(shown, makePdf(1)));
    QVERIFY(m_registry->open(shown));
    QVERIFY(!doc->saveWebDocument(shown));
    QVERIFY(doc->isUrl());
}

QTEST_MAIN(tst_WebDocument)
#include "tst_webdocument.moc"
