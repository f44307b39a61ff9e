// Signatures of PDF documents through the same calls as OFD seals: listing
// the signature fields of PDFs signed by the test's own signer, and their
// verification: byte ranges, CMS values of each kind of signer, trust, and
// revisions added after signing.
#include "pdfsigtest.h"

#include <QtTest>

using namespace PdfSigTest;

namespace {

// What verify() returns. A result still at -1 means the document did not open or listed no
// signature, a case the tables can tell from a verdict the library gave.
struct Verdict {
    zel_result result = -1;
    QString state, reason, modified;
};

// Finds the first line that begins with the key and its "=". With the key "state", the line
// "state=valid" gives mid(6), "valid". A key that is not there gives a null string, which QCOMPARE
// takes as equal to the "" in the tables' rows.
QString reportValue(const QString &report, const QString &key)
{
    for (const QString &line : report.split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    return QString();
}

// Adds a square annotation as object 20 and writes page object 3 again so that its array names it.
// 7 0 R has to stay in that array beside it, or the update would also take the signature's widget
// off the page. The 21 is one above the highest object number written here.
QByteArray annotationUpdate(const QByteArray &signedFile)
{
    QMap<int, QByteArray> o;
    o[20] = "<< /Type /Annot /Subtype /Square /Rect [150 20 250 90] /C [1 0 0] >>";
    o[3] = pageBody(4, "[7 0 R 20 0 R]");
    return update(signedFile, o, 21);
}

// Gives object 4, the page's content, a new stream and touches neither annotations nor fields, so
// byteRanges() expects this change to be reported as "other".
QByteArray contentUpdate(const QByteArray &signedFile)
{
    QMap<int, QByteArray> o;
    o[4] = streamBody("0 1 0 rg 50 50 100 80 re f");
    return update(signedFile, o, 9);
}

// Unlike annotationUpdate(), the new object 20 is a widget with a field type, and the catalog is
// written again to name it under /Fields. All three objects belong together: byteRanges() expects
// the report to say form fields, not annotations.
QByteArray fieldUpdate(const QByteArray &signedFile)
{
    QMap<int, QByteArray> o;
    o[20] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [150 20 250 40] /P 3 0 R >>";
    o[3] = pageBody(4, "[7 0 R 20 0 R]");
    o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R 20 0 R] /SigFlags 3 >> >>";
    return update(signedFile, o, 21);
}

} // namespace

class TestZelPdfSign : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_emptyTrust, m_trust;
    // Made once in initTestCase() and shared by the tests; m_trust is the folder that holds its
    // root.
    Signer m_rsa;

    // Returns an empty path if the file could not be opened or was not written in full. The QFile
    // closes as it goes out of scope, so the bytes are on disk before the caller opens the path.
    // WriteOnly truncates, so a shorter document leaves no tail of a longer one written earlier
    // under the same name.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // The caller closes the document it gets. With the default name each call writes the same file
    // again, so one document should be closed before the next is opened this way.
    zel_document_s *open(const QByteArray &bytes, const QString &name = "doc.pdf")
    {
        zel_document_s *doc = nullptr;
        const QString path = write(name, bytes);
        if (zel_open_document(path.toUtf8().constData(), &doc, 0) != ZEL_OK)
            return nullptr;
        return doc;
    }

    // Checks the first signature listed and no other. The report is read whatever zel_verify
    // returned, since the rows that expect a failure compare its state and reason too.
    Verdict verify(const QByteArray &bytes, const QString &trust)
    {
        // Set anew on each call, before the document is opened: the variable belongs to the whole
        // process, and a folder left from an earlier test would decide this verdict.
        qputenv("MIRVEX_SEAL_TRUST", trust.toUtf8());
        Verdict v;
        zel_document_s *doc = open(bytes);
        if (!doc)
            return v;
        zel_sign_s *s = zel_get_sign_list(doc);
        if (s) {
            v.result = zel_verify(doc, nullptr, s, 0);
            char *report = zel_verify_get_report(doc, s);
            const QString text = QString::fromUtf8(report);
            // The report is the library's allocation, so it goes back through zel_free, after
            // fromUtf8 has copied it.
            zel_free(report);
            v.state = reportValue(text, "state");
            v.reason = reportValue(text, "reason");
            v.modified = reportValue(text, "modified");
        }
        zel_close_document(doc);
        return v;
    }

    // A trust folder holding one root (the test roots share their name).
    QString trustFolder(const QByteArray &rootDer)
    {
        // Counts over the whole run (trust1, trust2, ...). In one shared folder the next signer's
        // root.pem would overwrite the root that m_trust stands for.
        static int n = 0;
        const QString folder = m_dir.filePath(QString("trust%1").arg(++n));
        QDir().mkpath(folder);
        QFile f(folder + "/root.pem");
        if (!f.open(QIODevice::WriteOnly) || f.write(SealTest::pem(rootDer)) <= 0)
            return QString();
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("empty-trust"));
        m_emptyTrust = m_dir.filePath("empty-trust");
        m_rsa = Signer::make("RSA");
        m_trust = trustFolder(m_rsa.rootCert);
        // A failure in initTestCase() stops QtTest from running the tests, so none of them runs
        // with an empty trust path.
        QVERIFY(!m_trust.isEmpty());
    }

    void unsignedPdfListsNone()
    {
        const QString path = MirvexTest::samplesDir() + "/valgrind_manual.pdf";
        if (!QFile::exists(path))
            QSKIP("the samples folder is not there");
        zel_document_s *doc = nullptr;
        QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), ZEL_OK);
        QVERIFY(!zel_get_sign_list(doc));
        QVERIFY(!zel_get_sign(doc, 1, 100, 100));
        zel_close_document(doc);
    }

    // Signs twice, the second signature added to the already signed file, and expects both fields
    // in the order they were signed. The 5 in second.page is not a page number: that field is
    // looked for on page 2 below.
    void listsSignatureFields()
    {
        Signature second;
        second.page = 5;
        second.rect = "[30 100 90 160]";
        const QByteArray once = sign(basePdf(), m_rsa, Signature());
        zel_document_s *doc = open(sign(once, m_rsa, second, 9, "7 0 R"));
        QVERIFY(doc);
        zel_sign_s *s = zel_get_sign_list(doc);
        QVERIFY(s);
        QCOMPARE(QString::fromUtf8(zel_sign_get_signer(doc, s)), QStringLiteral("测试签章人"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, s)), QStringLiteral("测试签章人"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_company(doc, s)), QStringLiteral("Adobe.PPKLite"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_type(doc, s)), QStringLiteral("Sign"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_flag(doc, s)), QStringLiteral("Sig7"));
        QCOMPARE(QString::fromUtf8(zel_sign_get_dosign_date(doc, s)), QStringLiteral("20240506070809Z"));
        zel_page_sign_s *place = zel_sign_get_page_sign(s);
        QVERIFY(place);
        QCOMPARE(zel_page_sign_get_pageno(place), 1L);
        QVERIFY(!zel_page_sign_next(place));
        int l = 0, t = 0, r = 0, b = 0;
        // Left is 20 * 4/3 = 26.7, so 27, and right 120 * 4/3 = 160. PDF counts y from the bottom,
        // so top is (200 - 70) * 4/3 = 173 and bottom (200 - 20) * 4/3 = 240. QRect's second
        // corner is inclusive, hence the 1 taken from r and b.
        QCOMPARE(zel_page_sign_get_rect(doc, place, &l, &t, &r, &b), ZEL_OK);
        // [20 20 120 70] on a 200 pt high page, 4/3 pixels a point.
        QCOMPARE(QRect(QPoint(l, t), QPoint(r - 1, b - 1)), QRect(QPoint(27, 173), QPoint(159, 239)));
        // The point (50, 200) lies within the rectangle checked above and (10, 10) outside it; the
        // same point on page 2 must not find page 1's signature.
        QCOMPARE(zel_get_sign(doc, 1, 50, 200), s);
        QVERIFY(!zel_get_sign(doc, 1, 10, 10));
        QVERIFY(!zel_get_sign(doc, 2, 50, 200));

        zel_sign_s *next = zel_get_sign_next(doc, s);
        QVERIFY(next);
        QVERIFY(!zel_get_sign_next(doc, next));
        QCOMPARE(zel_page_sign_get_pageno(zel_sign_get_page_sign(next)), 2L);
        QCOMPARE(zel_get_sign(doc, 2, 60, 80), next);

        long length = 0;
        QCOMPARE(zel_get_doc_sign_data(doc, s, &length, nullptr), ZEL_OK);
        QCOMPARE(length, 0L); // a signature without a seal
        // Called with no buffer for the length, then again with a buffer of that size.
        QCOMPARE(zel_get_doc_sign_value_dat_content(doc, s, &length, nullptr), ZEL_OK);
        QByteArray value(int(length), 0);
        QCOMPARE(zel_get_doc_sign_value_dat_content(doc, s, &length,
                     reinterpret_cast<unsigned char *>(value.data())), ZEL_OK);
        // 0x30 is the DER tag of a SEQUENCE, with which a CMS value starts.
        QVERIFY(value.startsWith('\x30'));
        QVERIFY(value.size() < 8192); // the padding of /Contents is not part of it
        zel_close_document(doc);
    }

    void byteRanges_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("modified");
        // The reason is only searched for, so "" in that column accepts whatever is said, while
        // the modified text must match exactly. Rows 5 to 7 stay valid because the later revision
        // lies outside the signed bytes; row 8 changes a byte within them.
        const qint64 ok = ZEL_OK, bad = ZEL_VERIFY_BAD_SIGNATURE, changed = ZEL_VERIFY_CHANGED;
        QTest::newRow("whole file") << 0 << ok << "valid" << "" << "";
        QTest::newRow("gap other than the contents") << 1 << bad << "invalid" << "空隙" << "";
        QTest::newRow("overlapping ranges") << 2 << bad << "invalid" << "重叠" << "";
        QTest::newRow("past the end") << 3 << bad << "invalid" << "超出文件末尾" << "";
        QTest::newRow("not from the start") << 4 << bad << "invalid" << "开头" << "";
        QTest::newRow("annotation added later") << 5 << ok << "valid" << ""
                                                << "document changed after signing: annotations";
        QTest::newRow("page content replaced later") << 6 << ok << "valid" << ""
                                                     << "document changed after signing: other";
        QTest::newRow("form field added later") << 7 << ok << "valid" << ""
                                                 << "document changed after signing: form fields";
        QTest::newRow("one byte of page content changed") << 8 << changed << "invalid" << "修改" << "";
        QTest::newRow("signed range ends inside a revision") << 9 << bad << "invalid" << "版本" << "";
    }

    void byteRanges()
    {
        QFETCH(int, variant);
        QFETCH(qint64, result);
        QFETCH(QString, state);
        QFETCH(QString, reason);
        QFETCH(QString, modified);
        Signature how;
        // Each list holds two pairs of offset and length; a and b are where the gap starts and
        // ends, n is the file's size. With a = 1000, b = 9000 and n = 10000, variant 2 gives 0
        // 1000 995 9005: the second range still ends at 10000 but starts 5 bytes inside the first.
        const QMap<int, RangeOf> ranges{
            {1, [](qint64 a, qint64 b, qint64 n) { return QList<qint64>{0, a - 1, b, n - b}; }},
            {2, [](qint64 a, qint64 b, qint64 n) { return QList<qint64>{0, a, a - 5, n - a + 5}; }},
            {3, [](qint64 a, qint64 b, qint64 n) { return QList<qint64>{0, a, b, n - b + 10}; }},
            {4, [](qint64 a, qint64 b, qint64 n) { return QList<qint64>{5, a - 5, b, n - b}; }},
            {9, [](qint64 a, qint64 b, qint64 n) { return QList<qint64>{0, a, b, n - b - 20}; }},
        };
        // Variants not in the map get a default RangeOf, and so are signed over the ordinary
        // ranges.
        how.range = ranges.value(variant);
        QByteArray file = sign(basePdf(), m_rsa, how);
        // These edits come after signing. Variants 5 to 7 add a revision; variant 8 swaps text of
        // equal length, so every offset in the file still holds and only the digest can differ.
        if (variant == 5)
            file = annotationUpdate(file);
        else if (variant == 6)
            file = contentUpdate(file);
        else if (variant == 7)
            file = fieldUpdate(file);
        else if (variant == 8)
            file.replace("50 50 100 80 re f", "50 50 100 81 re f");
        const Verdict v = verify(file, m_trust);
        QCOMPARE(qint64(v.result), result);
        QCOMPARE(v.state, state);
        QVERIFY2(v.reason.contains(reason), qPrintable(v.reason));
        QCOMPARE(v.modified, modified);
    }

    void cmsValues_data()
    {
        QTest::addColumn<QByteArray>("keyType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("subFilter");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QString>("reason");
        const qint64 ok = ZEL_OK;
        QTest::newRow("RSA") << QByteArray("RSA") << int(Cms::Rsa) << QByteArray("adbe.pkcs7.detached") << ok << "";
        QTest::newRow("ECDSA, CAdES") << QByteArray("EC") << int(Cms::Ec) << QByteArray("ETSI.CAdES.detached") << ok << "";
        QTest::newRow("SM2") << QByteArray("SM2") << int(Cms::Sm2) << QByteArray("adbe.pkcs7.detached") << ok << "";
        QTest::newRow("SHA-1 inside the value") << QByteArray("RSA") << int(Cms::Sha1) << QByteArray("adbe.pkcs7.sha1") << ok << "";
        QTest::newRow("wrong digest") << QByteArray("RSA") << int(Cms::WrongDigest) << QByteArray("adbe.pkcs7.detached")
                                      << qint64(ZEL_VERIFY_CHANGED) << "修改";
        QTest::newRow("signer certificate missing") << QByteArray("RSA") << int(Cms::NoCertificate)
                                                    << QByteArray("adbe.pkcs7.detached")
                                                    << qint64(ZEL_VERIFY_BAD_SIGNATURE) << "证书";
        QTest::newRow("unknown SubFilter") << QByteArray("RSA") << int(Cms::Rsa) << QByteArray("x.unknown")
                                           << qint64(ZEL_VERIFY_CANNOT_VERIFY) << "x.unknown";
    }

    void cmsValues()
    {
        QFETCH(QByteArray, keyType);
        QFETCH(int, kind);
        QFETCH(QByteArray, subFilter);
        QFETCH(qint64, result);
        QFETCH(QString, reason);
        // A new signer for each row, so its root needs a trust folder of its own; m_trust would
        // not do.
        const Signer signer = Signer::make(keyType.constData());
        Signature how;
        how.kind = Cms(kind);
        how.subFilter = subFilter;
        const Verdict v = verify(sign(basePdf(), signer, how), trustFolder(signer.rootCert));
        QCOMPARE(qint64(v.result), result);
        QVERIFY2(v.reason.contains(reason), qPrintable(v.reason));
        // The table has no state column, so the state is checked for the rows that succeed.
        if (result == ZEL_OK)
            QCOMPARE(v.state, QStringLiteral("valid"));
    }

    // The same bytes are verified twice and only the folder differs. A missing root does not make
    // the result a failure: it stays ZEL_OK, and the state alone tells the two apart.
    void trustNeedsTheRoot()
    {
        const QByteArray file = sign(basePdf(), m_rsa, Signature());
        Verdict v = verify(file, m_emptyTrust);
        QCOMPARE(v.result, ZEL_OK);
        QCOMPARE(v.state, QStringLiteral("untrusted"));
        v = verify(file, m_trust);
        QCOMPARE(v.state, QStringLiteral("valid"));
    }

    // The certificate is made for a date in 2030, while a default Signature is dated 2024-05-06,
    // as listsSignatureFields() reads it. The reason has to name the validity period, so a bad
    // signature for another cause does not pass.
    void signerCertificateExpiredAtSigning()
    {
        const Signer late = Signer::make("RSA", QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        const Verdict v = verify(sign(basePdf(), late, Signature()), m_trust);
        QCOMPARE(v.result, ZEL_VERIFY_BAD_SIGNATURE);
        QVERIFY2(v.reason.contains("有效期"), qPrintable(v.reason));
    }
};

QTEST_GUILESS_MAIN(TestZelPdfSign)
#include "tst_zelpdfsign.moc"
