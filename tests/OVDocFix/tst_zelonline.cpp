// Online verification of signers: a loopback OCSP responder (openssl ocsp,
// started by the test) and a loopback HTTP server for CRLs answer for the
// certificates of PDFs signed by the test; good keeps the answer, revoked
// makes the signature invalid, and anything that cannot be had is "could
// not check online", never valid.
#include "pdfsigtest.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace PdfSigTest;

namespace {

// A free loopback port (bound and released).
int freePort()
{
    // The openssl commands take their port on the command line, so a number has to be known before
    // they start. The kernel chooses it: binding to port 0 picks an unused one, and getsockname
    // tells which.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the whole structure, and sin_port left at 0 is what asks the kernel for a
    // port.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Used in both directions: bind and getsockname read it as the size of the address, and
    // getsockname writes back the size it filled in.
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), n);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    close(fd);
    // The port is stored in network byte order; callers get it in host order, ready to be printed
    // into a URL or an argument.
    return ntohs(a.sin_port);
}

// Serves fixed bodies by path on 127.0.0.1, from a thread of its own (the
// engine's request blocks the test's thread).
class HttpServer {
public:
    // Fill this before start(). The server thread reads the map without a lock, which is sound
    // only as long as nobody changes it while the thread runs.
    QMap<QByteArray, QByteArray> bodies;
    // Stays 0 until start() has succeeded, so URLs built from it are usable only after that.
    int port = 0;

    // The socket is listening before the thread exists. A client may therefore connect as soon as
    // this returns true: its connection waits in the backlog until serve() accepts it. On false no
    // thread was started, and the destructor closes the socket.
    bool start()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&a), n) != 0 || listen(m_fd, 8) != 0)
            return false;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    // The order matters. The flag is set first, so the loop ends after the request in hand. On
    // Linux shutdown wakes an accept that is blocked on the listening socket, which close alone
    // does not do, and without it join could wait for ever. The join itself is required, because
    // destroying a std::thread that is still joinable ends the process.
    ~HttpServer()
    {
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Handles one connection at a time, from accept to close; others wait in the backlog. The
    // answer depends on the path alone, not on the method or the headers.
    void serve()
    {
        while (!m_stop) {
            const int c = accept(m_fd, nullptr, nullptr);
            // This is also the normal way out: shutting the socket down makes accept fail, and the
            // thread ends.
            if (c < 0)
                return;
            QByteArray request;
            char buf[4096];
            // One read may deliver only part of the header, so reading goes on until the blank
            // line that ends it. If the client closes early, whatever has arrived is used.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t k = read(c, buf, sizeof buf);
                if (k <= 0)
                    break;
                request.append(buf, int(k));
            }
            // "GET /good.crl HTTP/1.1" split at the spaces has "/good.crl" at position 1. value()
            // gives an empty path when the request has no such part, where indexing would be out
            // of range.
            const QByteArray path = request.split(' ').value(1);
            const QByteArray body = bodies.value(path);
            // A path that is not in the map yields a null array and so a 404. The test is isNull
            // and not isEmpty, so a body stored as empty but not null would still be served with
            // 200.
            const QByteArray head = (body.isNull() ? "HTTP/1.0 404 Not Found\r\n" : "HTTP/1.0 200 OK\r\n") +
                QByteArray("Content-Type: application/pkix-crl\r\nContent-Length: ") +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            const QByteArray out = head + body;
            // send may take only part of the data, which is to be expected with the two megabytes
            // of /huge.crl, so the loop goes on from where it stopped. It gives up on this client
            // when send fails.
            for (qint64 sent = 0; sent < out.size();) {
                // A client that has gone must not end the test by SIGPIPE.
                const ssize_t k = send(c, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
                if (k <= 0)
                    break;
                sent += k;
            }
            close(c);
        }
    }

    int m_fd = -1;
    // Atomic because the destructor sets it on the test's thread while serve() reads it on its
    // own.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Given a null pointer, i2d_X509 allocates the buffer itself. QByteArray copies the bytes, so the
// buffer is released here and the caller keeps x.
QByteArray derOfX509(X509 *x)
{
    unsigned char *der = nullptr;
    const int n = i2d_X509(x, &der);
    QByteArray out(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return out;
}

// Builds the extension from text in the syntax of an openssl configuration file, where a leading
// "critical," marks it critical. For a self-signed certificate the caller passes x as its own
// issuer.
void addExt(X509 *x, X509 *issuer, int nid, const QByteArray &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    // Appends a copy at the end (-1), which is why e is still ours to free.
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
}

// An RSA certificate named cn, serial given, issued by caKey/caCert (self-
// signed without them), with the OCSP and CRL addresses given (and the
// subject's other names, for a server).
QByteArray makeCert(const Key &key, const QByteArray &cn, long serial, const Key &caKey, X509 *ca,
    const QByteArray &ocsp, const QByteArray &crl, const QByteArray &altNames = QByteArray())
{
    // All fields and extensions are set before X509_sign, since the signature covers them;
    // anything changed afterwards would make it invalid. The caller gets DER bytes and keeps its
    // keys and the CA certificate.
    X509 *x = X509_new();
    // The field counts from zero, so 2 stands for X.509 version 3, the version that allows
    // extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from a day ago until 365 days ahead (86400 seconds are a day). Starting in the past
    // keeps a certificate made just now from being not yet valid.
    ASN1_TIME_set(X509_getm_notBefore(x), time(nullptr) - 86400);
    ASN1_TIME_set(X509_getm_notAfter(x), time(nullptr) + 86400 * 365);
    X509_set_pubkey(x, key.get());
    X509_NAME *name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
        -1, -1, 0);
    X509_set_subject_name(x, name);
    // Without a CA the subject is also the issuer, which makes the certificate self-signed. Both
    // setters copy the name, so it can be freed afterwards.
    X509_set_issuer_name(x, ca ? X509_get_subject_name(ca) : name);
    X509_NAME_free(name);
    // Only the self-signed certificate is marked as a CA, so that it may issue the others; signer
    // and server certificates get no such extension.
    if (!ca)
        addExt(x, x, NID_basic_constraints, "critical,CA:TRUE");
    // An empty address leaves the extension out altogether. The "no AIA or CDP" row depends on
    // this: its signer names no place to ask.
    if (!ocsp.isEmpty())
        addExt(x, ca, NID_info_access, "OCSP;URI:" + ocsp);
    if (!crl.isEmpty())
        addExt(x, ca, NID_crl_distribution_points, "URI:" + crl);
    if (!altNames.isEmpty())
        addExt(x, ca, NID_subject_alt_name, altNames);
    // The self-signed case signs with the certificate's own key and ignores caKey, so initTestCase
    // can pass an empty Key.
    X509_sign(x, ca ? caKey.get() : key.get(), EVP_sha256());
    const QByteArray der = derOfX509(x);
    X509_free(x);
    return der;
}

// A CRL of the CA revoking `revoked` (serials), next update in `days`.
QByteArray makeCrl(const Key &caKey, X509 *ca, const QList<long> &revoked, int days)
{
    // Builds, sorts and signs the list in that order, because the signature covers the entries as
    // they stand.
    X509_CRL *crl = X509_CRL_new();
    // Counts from zero as well: 1 is version 2 of the CRL format, needed because the entries carry
    // a reason extension.
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca));
    // Normally issued an hour ago. For negative days the issue time moves back ten more days so
    // that it stays before the next update. With days = -1 the list was issued ten days and an
    // hour ago and ran out one day ago; without the shift it would have been issued after its own
    // end. This holds down to days = -10.
    ASN1_TIME *t = ASN1_TIME_set(nullptr, time(nullptr) - 3600 - (days < 0 ? 86400 * 10 : 0));
    // The set1 calls copy the time, so the same t is reused for the next update and for each
    // revocation date, and freed once at the end.
    X509_CRL_set1_lastUpdate(crl, t);
    ASN1_TIME_set(t, time(nullptr) + 86400L * days);
    X509_CRL_set1_nextUpdate(crl, t);
    for (long serial : revoked) {
        X509_REVOKED *r = X509_REVOKED_new();
        ASN1_INTEGER *s = ASN1_INTEGER_new();
        ASN1_INTEGER_set(s, serial);
        X509_REVOKED_set_serialNumber(r, s);
        // Two hours ago, so before the list's own issue time of one hour ago when days is not
        // negative.
        ASN1_TIME_set(t, time(nullptr) - 7200);
        X509_REVOKED_set_revocationDate(r, t);
        ASN1_ENUMERATED *reason = ASN1_ENUMERATED_new();
        ASN1_ENUMERATED_set(reason, 1); // keyCompromise
        X509_REVOKED_add1_ext_i2d(r, NID_crl_reason, reason, 0, 0);
        ASN1_ENUMERATED_free(reason);
        ASN1_INTEGER_free(s);
        // The add0 call takes ownership of r, so it is not freed here. The serial and the reason
        // were copied into it and are freed above.
        X509_CRL_add0_revoked(crl, r);
    }
    ASN1_TIME_free(t);
    // Puts the entries in order of serial number. It must come before signing, since reordering
    // would change the signed bytes.
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, caKey.get(), EVP_sha256());
    unsigned char *der = nullptr;
    const int n = i2d_X509_CRL(crl, &der);
    QByteArray out(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    X509_CRL_free(crl);
    return out;
}

} // namespace

// One CA, one OCSP responder and one HTTP server are set up once and shared by all the tests. What
// a test gets to hear is decided by the serial number and the addresses in its signer's
// certificate. Serials also name the signed files, so a new case should take one that is not in
// use.
class TestZelOnline : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Signs the signers' certificates and the CRLs, and is written to ca.key so that the OCSP
    // responder can sign its answers with it.
    Key m_caKey;
    // The parsed form of m_caDer, owned by this class and freed in cleanupTestCase.
    X509 *m_ca = nullptr;
    QByteArray m_caDer;
    QProcess m_ocsp;
    int m_ocspPort = 0;
    HttpServer m_http;

    // What one verification gave. A result still at -1 with empty strings means that verifyOnline
    // stopped before verifying, because a file, the document or the request could not be had.
    struct Outcome {
        zel_result result = -1;
        QString state, reason, online;
    };

    // A PDF signed with a certificate of the CA (serial, addresses), verified
    // online: in one call, or (apart) with the question asked on a thread
    // of its own while the document is not used.
    Outcome verifyOnline(long serial, const QByteArray &ocsp, const QByteArray &crl, bool apart = false)
    {
        // Makes a new signer whose certificate names the places to ask, signs a PDF with it and
        // verifies that. The addresses reach the engine only through the certificate, as with a
        // real signature.
        Signer s;
        s.signerKey = SealTest::newKey("RSA");
        s.signerCert = makeCert(s.signerKey, "Online Signer", serial, m_caKey, m_ca, ocsp, crl);
        s.rootCert = m_caDer;
        // The serial is printed in decimal, so 0x10 gives signed16.pdf. A second call with the
        // same serial overwrites the file, which works because the first call has closed its
        // document.
        const QString path = m_dir.filePath(QString("signed%1.pdf").arg(serial));
        Outcome o;
        if (!MirvexTest::writeFile(path, sign(basePdf(), s, Signature())))
            return o;
        zel_document_s *doc = nullptr;
        if (zel_open_document(path.toUtf8().constData(), &doc, 0) != ZEL_OK)
            return o;
        zel_sign_s *sig = zel_get_sign_list(doc);
        if (apart) {
            // Splits the check in three: prepare reads the document, ask does the waiting, and
            // zel_verify_answered judges the signature with the answer. Without a request there is
            // nothing to ask, and the default outcome is returned.
            zel_online_s *request = zel_online_prepare(doc, nullptr, sig);
            if (!request) {
                zel_close_document(doc);
                return o;
            }
            // The thread gets only the request, neither the document nor the signature. It is
            // joined before the request is used again, so no two threads touch it at once.
            std::thread asker([request] { zel_online_ask(request); });
            asker.join();
            o.result = zel_verify_answered(doc, nullptr, sig, request);
            zel_online_free(request);
        } else {
            o.result = zel_verify(doc, nullptr, sig, 1);
        }
        // The report is text with one key=value per line. Keys that are not of interest are
        // skipped, and a missing one leaves its string empty, which answers() relies on for the
        // online line.
        char *report = zel_verify_get_report(doc, sig);
        for (const QString &line : QString::fromUtf8(report).split('\n')) {
            // mid() drops the key and its equals sign: "state=" is 6 characters, so "state=valid"
            // gives "valid"; the other two keys are 7 long.
            if (line.startsWith("state="))
                o.state = line.mid(6);
            else if (line.startsWith("reason="))
                o.reason = line.mid(7);
            else if (line.startsWith("online="))
                o.online = line.mid(7);
        }
        zel_free(report);
        zel_close_document(doc);
        return o;
    }

    QByteArray ocspUrl() const { return "http://127.0.0.1:" + QByteArray::number(m_ocspPort) + "/"; }
    QByteArray httpUrl(const QByteArray &path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_http.port) + path;
    }

private slots:
    void initTestCase()
    {
        const QString openssl = QStandardPaths::findExecutable("openssl");
        if (openssl.isEmpty())
            QSKIP("the openssl command is not installed");
        QVERIFY(m_dir.isValid());
        // A proxy set in the environment could be handed the loopback requests; both spellings are
        // cleared so that they go straight to the servers of this test.
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        m_caKey = SealTest::newKey("RSA");
        // No CA is passed, so this one signs itself. The same bytes then serve as the trusted root
        // file, as m_ca for issuing and as the root in each signed PDF.
        m_caDer = makeCert(m_caKey, "Online Test CA", 1, Key(), nullptr, QByteArray(), QByteArray());
        m_ca = x509Of(m_caDer);
        QVERIFY(QDir().mkpath(m_dir.filePath("trust")));
        QVERIFY(MirvexTest::writeFile(m_dir.filePath("trust/ca.pem"), SealTest::pem(m_caDer)));
        // Set before the first verification, and the directory already holds the CA by then.
        qputenv("MIRVEX_SEAL_TRUST", m_dir.filePath("trust").toUtf8());
        // Written without a passphrase, so openssl can read the key unattended. BIO_free closes
        // the file, which has to happen before the responder is started.
        BIO *key = BIO_new_file(m_dir.filePath("ca.key").toUtf8().constData(), "w");
        PEM_write_bio_PrivateKey(key, m_caKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        BIO_free(key);
        // Serial 0x10 good, 0x11 revoked; any other serial is unknown.
        QVERIFY(MirvexTest::writeFile(m_dir.filePath("index.txt"),
            "V\t301231000000Z\t\t10\tunknown\t/CN=Online Signer\n"
            "R\t301231000000Z\t240101000000Z,keyCompromise\t11\tunknown\t/CN=Online Signer\n"));
        m_ocspPort = freePort();
        // Joins the error output to the standard output, so the message waited for below is found
        // whichever of the two it is written to.
        m_ocsp.setProcessChannelMode(QProcess::MergedChannels);
        // The CA certificate is both the issuer asked about and the responder's signer, so the
        // answers need no separate responder certificate. With -ndays 1 they name a next update a
        // day ahead.
        m_ocsp.start(openssl, {"ocsp", "-index", m_dir.filePath("index.txt"), "-port",
                                  QString::number(m_ocspPort), "-rsigner", m_dir.filePath("trust/ca.pem"),
                                  "-rkey", m_dir.filePath("ca.key"), "-CA", m_dir.filePath("trust/ca.pem"),
                                  "-ndays", "1"});
        QVERIFY(m_ocsp.waitForStarted(30000));
        // A probe connection would hold the one-at-a-time responder: wait
        // for its own word that it listens.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += m_ocsp.readAll()).contains("waiting for OCSP client"), 30000);

        // The same list is served under two names. It holds only serial 0x21, so it is the
        // signer's serial, not the path, that makes the answer good or revoked.
        const QByteArray crl = makeCrl(m_caKey, m_ca, {0x21}, 7);
        m_http.bodies["/good.crl"] = crl;
        m_http.bodies["/revoked.crl"] = crl;
        // Revokes nobody and ended yesterday, so the only thing that can keep it from counting as
        // a good answer is its age.
        m_http.bodies["/expired.crl"] = makeCrl(m_caKey, m_ca, {}, -1);
        m_http.bodies["/huge.crl"] = QByteArray(2 * 1024 * 1024, 'x');
        // Started last, after all the bodies are in place, because the map may not change once the
        // thread runs.
        QVERIFY(m_http.start());
    }

    void cleanupTestCase()
    {
        // Only needed when responderStopped did not get to run or finish. Waiting for the end
        // keeps the QProcess from being destroyed while its program is still running.
        if (m_ocsp.state() != QProcess::NotRunning) {
            m_ocsp.kill();
            m_ocsp.waitForFinished(30000);
        }
        X509_free(m_ca);
    }

    // The ocsp column only says whether to name the responder; its text is not used. The crl
    // column is the path on the HTTP server. The text column must turn up in either the online
    // line or the reason.
    void answers_data()
    {
        QTest::addColumn<long>("serial");
        QTest::addColumn<QByteArray>("ocsp");
        QTest::addColumn<QByteArray>("crl");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QString>("text");
        const qint64 ok = ZEL_OK, bad = ZEL_VERIFY_BAD_SIGNATURE, cannot = ZEL_VERIFY_CANNOT_VERIFY;
        QTest::newRow("OCSP good") << 0x10L << QByteArray("ocsp") << QByteArray() << ok << "online: good (OCSP";
        QTest::newRow("OCSP revoked") << 0x11L << QByteArray("ocsp") << QByteArray() << bad << "keyCompromise";
        // 0x12 has no line in index.txt, and the responder's "unknown" must not count as good.
        QTest::newRow("OCSP unknown") << 0x12L << QByteArray("ocsp") << QByteArray() << cannot << "未知";
        QTest::newRow("no AIA or CDP") << 0x13L << QByteArray() << QByteArray() << cannot << "无法在线验证";
        QTest::newRow("CRL good") << 0x20L << QByteArray() << QByteArray("/good.crl") << ok << "online: good (CRL";
        QTest::newRow("CRL revoked") << 0x21L << QByteArray() << QByteArray("/revoked.crl") << bad << "keyCompromise";
        QTest::newRow("CRL expired") << 0x22L << QByteArray() << QByteArray("/expired.crl") << cannot << "过期";
        QTest::newRow("oversized answer") << 0x23L << QByteArray() << QByteArray("/huge.crl") << cannot
                                          << "无法在线验证";
        // Nothing is stored under /none.crl, so the server answers 404, and the reason has to pass
        // that code on.
        QTest::newRow("CRL missing on the server") << 0x24L << QByteArray() << QByteArray("/none.crl") << cannot
                                                   << "服务器答复错误（HTTP 404）";
    }

    // Runs each row twice, once in a single call and once in separate steps, and asks for the same
    // result and state from both.
    void answers()
    {
        QFETCH(long, serial);
        QFETCH(QByteArray, ocsp);
        QFETCH(QByteArray, crl);
        QFETCH(qint64, result);
        QFETCH(QString, text);
        const Outcome o = verifyOnline(serial, ocsp.isEmpty() ? QByteArray() : ocspUrl(),
            crl.isEmpty() ? QByteArray() : httpUrl(crl));
        QCOMPARE(qint64(o.result), result);
        QVERIFY2(o.online.contains(text) || o.reason.contains(text), qPrintable(o.online + " / " + o.reason));
        // Three states, not two: a check that could not be made is "cannot", and "invalid" is kept
        // for the signature that is known to be bad.
        QCOMPARE(o.state, result == ZEL_OK ? QStringLiteral("valid")
                : result == ZEL_VERIFY_CANNOT_VERIFY ? QStringLiteral("cannot")
                                                     : QStringLiteral("invalid"));
        // The answer is told once: as the reason, or as the online line of
        // a good answer.
        QVERIFY2(o.online.isEmpty() || o.online != o.reason, qPrintable(o.online));
        // The online line is there exactly when the result is good; in the other cases the
        // explanation is in the reason.
        QCOMPARE(o.online.isEmpty(), result != ZEL_OK);

        // Asked apart from the document, the same verdict.
        const Outcome apart = verifyOnline(serial, ocsp.isEmpty() ? QByteArray() : ocspUrl(),
            crl.isEmpty() ? QByteArray() : httpUrl(crl), true);
        QCOMPARE(qint64(apart.result), result);
        QCOMPARE(apart.state, o.state);
        QVERIFY2(apart.online.contains(text) || apart.reason.contains(text),
            qPrintable(apart.online + " / " + apart.reason));
    }

    // A request never asked, or asked for another signer, is no answer; a
    // signature that fails offline gives no request at all.
    void requestsThatAreNoAnswer()
    {
        // Follows one request through its life: not asked yet, asked, used for its own signature,
        // then offered for someone else's.
        Signer s;
        s.signerKey = SealTest::newKey("RSA");
        s.signerCert = makeCert(s.signerKey, "Online Signer", 0x10, m_caKey, m_ca, ocspUrl(), QByteArray());
        s.rootCert = m_caDer;
        // Shares the key and the root and differs only in the certificate's serial, 0x12 in place
        // of 0x10. A match on key or name alone would therefore not tell the two signers apart.
        Signer other = s;
        other.signerCert = makeCert(s.signerKey, "Online Signer", 0x12, m_caKey, m_ca, ocspUrl(), QByteArray());
        const QString path = m_dir.filePath("requests.pdf"), otherPath = m_dir.filePath("requests-other.pdf");
        QVERIFY(MirvexTest::writeFile(path, sign(basePdf(), s, Signature())));
        QVERIFY(MirvexTest::writeFile(otherPath, sign(basePdf(), other, Signature())));
        zel_document_s *doc = nullptr, *otherDoc = nullptr;
        QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(ZEL_OK));
        QCOMPARE(zel_open_document(otherPath.toUtf8().constData(), &otherDoc, 0), zel_result(ZEL_OK));
        zel_sign_s *sig = zel_get_sign_list(doc);
        zel_online_s *request = zel_online_prepare(doc, nullptr, sig);
        QVERIFY(request);
        // Must come before the request is asked. It also shows that a failed attempt does not use
        // the request up, since the same one succeeds below.
        QCOMPARE(zel_verify_answered(doc, nullptr, sig, request), zel_result(ZEL_VERIFY_CANNOT_VERIFY));
        QCOMPARE(zel_verify_answered(doc, nullptr, sig, nullptr), zel_result(ZEL_VERIFY_CANNOT_VERIFY));
        QCOMPARE(zel_online_ask(request), 0);
        QCOMPARE(zel_verify_answered(doc, nullptr, sig, request), zel_result(ZEL_OK));
        // By now the request holds a good answer, but for serial 0x10. Used for the signer with
        // 0x12 it must count as no answer.
        QCOMPARE(zel_verify_answered(otherDoc, nullptr, zel_get_sign_list(otherDoc), request),
            zel_result(ZEL_VERIFY_CANNOT_VERIFY));
        zel_online_free(request);
        zel_online_free(nullptr);
        QVERIFY(!zel_online_prepare(doc, nullptr, nullptr));
        zel_close_document(otherDoc);
        zel_close_document(doc);
    }

    // A CRL served over https (openssl s_server): fetched when the server's
    // certificate chains to a root the system trusts (SSL_CERT_FILE names
    // the roots), refused when it does not, never taken unverified.
    void crlOverHttps_data()
    {
        // The port is not known when the rows are made, so the second text carries a %1 that
        // crlOverHttps fills in.
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("trusted server") << true << qint64(ZEL_OK) << "online: good (CRL";
        QTest::newRow("unknown server") << false << qint64(ZEL_VERIFY_CANNOT_VERIFY)
                                        << "无法在线验证：无法取得 https://127.0.0.1:%1/good.crl："
                                           "服务器证书不受信任或与地址不符";
    }

    void crlOverHttps()
    {
        QFETCH(bool, trusted);
        QFETCH(qint64, result);
        QFETCH(QString, text);
        // With -WWW the openssl server sends files relative to its working directory, so a request
        // for /good.crl finds www/good.crl.
        const QString www = m_dir.filePath("www");
        QVERIFY(QDir().mkpath(www));
        QVERIFY(MirvexTest::writeFile(www + "/good.crl", makeCrl(m_caKey, m_ca, {0x21}, 7)));
        const Key serverKey = SealTest::newKey("RSA");
        QVERIFY(MirvexTest::writeFile(m_dir.filePath("server.pem"),
            SealTest::pem(makeCert(serverKey, "127.0.0.1", 0x50, m_caKey, m_ca, QByteArray(), QByteArray(),
                                   "IP:127.0.0.1"))));
        BIO *key = BIO_new_file(m_dir.filePath("server.key").toUtf8().constData(), "w");
        PEM_write_bio_PrivateKey(key, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        BIO_free(key);
        QVERIFY(MirvexTest::writeFile(m_dir.filePath("other-roots.pem"), QByteArray()));

        const int port = freePort();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setWorkingDirectory(www);
        server.start(QStandardPaths::findExecutable("openssl"),
                     {"s_server", "-accept", QString("127.0.0.1:%1").arg(port), "-cert",
                      m_dir.filePath("server.pem"), "-key", m_dir.filePath("server.key"), "-WWW"});
        QVERIFY(server.waitForStarted(30000));
        QByteArray said;
        // s_server prints ACCEPT once it is listening, so no connection is tried before that.
        QTRY_VERIFY_WITH_TIMEOUT((said += server.readAll()).contains("ACCEPT"), 30000);

        // The variable belongs to the whole process, so the old value is kept and put back. A null
        // array means it was not set at all, which is different from set but empty and is restored
        // by unsetting it.
        const QByteArray roots = qgetenv("SSL_CERT_FILE");
        qputenv("SSL_CERT_FILE", trusted ? m_dir.filePath("trust/ca.pem").toUtf8()
                                         : m_dir.filePath("other-roots.pem").toUtf8());
        // Serial 0x40 for the trusted row and 0x41 for the other. Neither is on the CRL, so a list
        // that was fetched and accepted means good.
        const Outcome o = verifyOnline(0x40L + (trusted ? 0 : 1), QByteArray(),
            "https://127.0.0.1:" + QByteArray::number(port) + "/good.crl");
        if (roots.isNull())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", roots);
        // The environment is restored and the server stopped before the comparisons, because a
        // failing QCOMPARE returns from the function at once.
        server.kill();
        server.waitForFinished(30000);
        QCOMPARE(qint64(o.result), result);
        text = text.arg(port);
        QVERIFY2(o.online.contains(text) || o.reason.contains(text), qPrintable(o.online + " / " + o.reason));
    }

    // A responder that takes the connection and never answers: the
    // connection was made, so the reason says no answer came, not that
    // connecting timed out.  (The listening socket's backlog completes the
    // connection; nothing ever reads it.)
    void responderThatNeverAnswers()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // The checks below return on failure, so the guard closes the socket on every way out.
        const auto closeIt = qScopeGuard([fd] { close(fd); });
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&a), n), 0);
        // From here on the kernel completes connections by itself, although accept is never
        // called.
        QCOMPARE(listen(fd, 8), 0);
        QCOMPARE(getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n), 0);
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(ntohs(a.sin_port)) + "/";
        // The call waits out the engine's time limit, so this test takes about the ten seconds
        // named in the expected reason.
        const Outcome o = verifyOnline(0x31, url, QByteArray());
        QCOMPARE(o.result, ZEL_VERIFY_CANNOT_VERIFY);
        // Compared as a whole and not with contains, so the address and the wording after it are
        // both fixed.
        QCOMPARE(o.reason, "无法在线验证：无法取得 " + QString::fromUtf8(url) + "：已连接服务器，但 10 秒内没有应答");
    }

    // Stopped responder last: the other rows need it.  Its port refuses,
    // and the answer says so in words (it used to wait out the timeout,
    // retrying, and say "connect timeout").
    void responderStopped()
    {
        m_ocsp.kill();
        // The port refuses connections only when the process is really gone, so its end is awaited
        // before the question is asked.
        QVERIFY(m_ocsp.waitForFinished(30000));
        // Nothing listens on the port any more, but the certificate still names it, so the engine
        // does try to connect.
        const Outcome o = verifyOnline(0x30, ocspUrl(), QByteArray());
        QCOMPARE(o.result, ZEL_VERIFY_CANNOT_VERIFY);
        QCOMPARE(o.reason, "无法在线验证：无法取得 " + QString::fromUtf8(ocspUrl()) + "：服务器拒绝连接");
    }
};

QTEST_GUILESS_MAIN(TestZelOnline)
#include "tst_zelonline.moc"
