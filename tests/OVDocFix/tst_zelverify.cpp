// Signature verification without a seal component: the samples' verdicts,
// tampered copies of a real invoice, trust and validity with seals made by
// the test, and hostile signature values, which must come back as "cannot
// verify" with a reason and never crash.
#include "sealtest.h"

#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "oes_api.h"

using namespace SealTest;

Q_DECLARE_METATYPE(SealTest::SealSpec)

namespace {

// One verification as plain copies, so it stays usable after the document is closed. The result
// code and the state are separate answers: an intact seal with an unknown root gives ZEL_OK
// together with "untrusted".
struct Verdict {
    zel_result result = -1;
    QString state, reason;
    QStringList changed;
    QString error; // zel_get_error_msg of the result
};

// Returns the value of the first line that begins with the key and an equals sign. For the key
// "state" and the line "state=valid" it skips 6 characters and gives "valid". A key that is absent
// gives a null string, which compares equal to an empty value.
QString reportValue(const QString &report, const QString &key)
{
    for (const QString &line : report.split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    return QString();
}

// Runs the verification first and then collects its error text and report. Both strings belong to
// the caller, so they are copied into QString and released with zel_free. The seal must come from
// the same document, or the engine refuses it.
Verdict verify(zel_document_s *doc, zel_sign_s *sign, int online = 0,
    zel_sign_interface_s *functions = nullptr)
{
    Verdict v;
    v.result = zel_verify(doc, functions, sign, online);
    char *msg = zel_get_error_msg(doc, v.result);
    v.error = QString::fromUtf8(msg);
    zel_free(msg);
    char *report = zel_verify_get_report(doc, sign);
    const QString text = QString::fromUtf8(report);
    zel_free(report);
    v.state = reportValue(text, "state");
    v.reason = reportValue(text, "reason");
    // The report has one "changed=" line for each altered file, so reportValue, which stops at the
    // first match, would lose the rest. The prefix is 8 characters long, and the order of the
    // report is kept.
    for (const QString &line : text.split('\n'))
        if (line.startsWith("changed="))
            v.changed << line.mid(8);
    return v;
}

// Counts from 0, so index 1 is the second seal. The loop tests the handle before every step, and a
// document with too few seals gives null, which the caller has to check.
zel_sign_s *signAt(zel_document_s *doc, int index)
{
    zel_sign_s *s = zel_get_sign_list(doc);
    for (int i = 0; s && i < index; i++)
        s = zel_get_sign_next(doc, s);
    return s;
}

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + "/" + name;
}

// A sealed one-page fixture with a red seal picture at 20 20 40 40.
Entries sealedFixture(const Signer &signer, const SealSpec &base = SealSpec(),
    const QByteArray &value = QByteArray())
{
    // Works on a copy because the caller's spec is const. A spec without a picture gets the red
    // one, while a spec that brings its own picture keeps it.
    SealSpec spec = base;
    if (spec.picture.isEmpty())
        spec.picture = framedPng(qRgb(255, 0, 0));
    Entries e = document(QString());
    seal(e, signer, spec, stamp("20 20 40 40"), value);
    return e;
}

// A seal component's function table with only OES_Verify and
// OES_GetErrMessage, recording what the engine hands it.
namespace StandIn {
// These are globals because the component's functions take no context argument through which a
// test object could be reached. A test sets the answer and clears the counter before it verifies,
// since values from the previous row would otherwise remain.
int result = OES_OK;
int calls = 0;
QByteArray seal, property, digest, method, time, value;
// Starts at -1 so that the 0 expected after the first offline call must have come from the engine
// and not from the initial value.
int online = -1;

int verify(unsigned char *s, int sLen, unsigned char *p, int pLen, unsigned char *d, int dLen,
    unsigned char *m, int mLen, unsigned char *t, int tLen, unsigned char *v, int vLen, int o)
{
    // QByteArray copies the bytes, so the recorded arguments outlive the engine's buffers. A null
    // pointer gives an empty array, which is how a seal that was not found compares equal to
    // QByteArray().
    auto bytes = [](unsigned char *b, int n) { return QByteArray(reinterpret_cast<char *>(b), n); };
    calls++;
    seal = bytes(s, sLen);
    property = bytes(p, pLen);
    digest = bytes(d, dLen);
    method = bytes(m, mLen);
    time = bytes(t, tLen);
    value = bytes(v, vLen);
    online = o;
    return result;
}

// Serves both steps of a length query: a null buffer only writes the needed size, and a second
// call with a buffer copies the text. A buffer that is too small gets an error and stays
// untouched. The length counts UTF-8 bytes, not characters, and no terminating zero is written.
int message(long code, unsigned char *buffer, int *length)
{
    // The code is narrowed to int and written in base 16 because the test builds its expected text
    // from an int in the same base.
    const QByteArray text = "组件的说明 " + QByteArray::number(int(code), 16);
    if (buffer && *length < text.size())
        return OES_ERR_BUFFER_TOO_SMALL;
    if (buffer)
        memcpy(buffer, text.constData(), size_t(text.size()));
    *length = text.size();
    return OES_OK;
}

// Zeroed, so every entry that functions() does not fill in is a null pointer.
stOESWrapper table = {};

// Filling the table again on each call changes nothing. The pointer refers to static storage: it
// stays valid for the whole run and must not be freed.
zel_sign_interface_s *functions()
{
    table.verify = &verify;
    table.getErrMessage = &message;
    return &table;
}
} // namespace StandIn

} // namespace

// Qt Test runs each slot that has a _data partner once per row, on this one object. The temporary
// folder, the folder counter and the trust variable therefore carry over from row to row.
class TestZelVerify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void samples_data();
    void samples();
    void tamperedCopies_data();
    void tamperedCopies();
    void trustAndValidity_data();
    void trustAndValidity();
    void trustOthersCanChangeIsIgnored_data();
    void trustOthersCanChangeIsIgnored();
    void ignoredTrustFileNamedOnlyForItsChain_data();
    void ignoredTrustFileNamedOnlyForItsChain();
    void hostileValues_data();
    void hostileValues();
    void componentServesUnknownForms_data();
    void componentServesUnknownForms();
    void onlineWithoutAddressCannotCheck();
    void handlesOfOtherDocumentsAreRefused();

private:
    // Gives null when the package cannot be opened, so callers check it first. The caller closes
    // the document.
    zel_document_s *open(const QByteArray &bytes)
    {
        return OfdTextTest::openPackage(m_dir, bytes);
    }
    // A new trust folder of the test's own (empty when it cannot be made).
    QString newTrustFolder()
    {
        // The counter goes up before use and is not reset, giving trust-1, trust-2 and so on. A
        // root certificate left by an earlier row thus cannot make a later seal trusted.
        const QString folder = m_dir.filePath(QString("trust-%1").arg(++m_trustFolders));
        return QDir().mkpath(folder) ? folder : QString();
    }

    QTemporaryDir m_dir;
    QString m_emptyTrust;
    int m_trustFolders = 0;
};

void TestZelVerify::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The user's own trust folder must not decide the verdicts.
    m_emptyTrust = m_dir.filePath("no-trust");
    QVERIFY(QDir().mkpath(m_emptyTrust));
    // Later tests change this variable and expect the next verdict to follow it, so they rely on
    // the engine reading it at verification and not just once at start.
    qputenv("MIRVEX_SEAL_TRUST", m_emptyTrust.toUtf8());
    zel_library_init(1, 0);
}

// No row here can expect "valid": the trust folder is empty, so an intact seal ends as ZEL_OK with
// "untrusted". The index picks the seal within the file, starting at 0.
void TestZelVerify::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("changed");

    for (const char *f : {"ofdrw__1.ofd", "ofdrw__999.ofd", "ofdrw__SignScaleError.ofd",
             "ofdrw__draw_param_ref.ofd"})
        QTest::addRow("%s", f) << f << 0 << qint64(ZEL_OK) << "untrusted" << QStringList();
    // The second seal rewrote Signatures.xml, which the first one lists.
    QTest::newRow("ofdrw__h first seal")
        << "ofdrw__h.ofd" << 0 << qint64(ZEL_VERIFY_CHANGED) << "invalid"
        << QStringList{"/Doc_0/Signs/Signatures.xml"};
    QTest::newRow("ofdrw__h second seal")
        << "ofdrw__h.ofd" << 1 << qint64(ZEL_OK) << "untrusted" << QStringList();
    QTest::newRow("SignedData with signed attributes, 1")
        << "ofdrw__testImageNotFound.ofd" << 0 << qint64(ZEL_OK) << "untrusted" << QStringList();
    QTest::newRow("SignedData with signed attributes, 2")
        << "ofdrw__testImageNotFound.ofd" << 1 << qint64(ZEL_OK) << "untrusted" << QStringList();
    // A bare SM2 value names no certificate; its references are intact.
    QTest::newRow("bare SM2 value")
        << "ofdrw__DigitalSign.ofd" << 0 << qint64(ZEL_VERIFY_CANNOT_VERIFY) << "cannot"
        << QStringList();
    // A GM/T 0031 value whose data hash and signature do not hold the way
    // GB/T 38540 computes them: no v1 signer confirms another way, so it is
    // unchecked, not tampered (its keyed-SM3 check method cannot be
    // checked either).
    QTest::newRow("v1 seal of ofdrw__n")
        << "ofdrw__n.ofd" << 0 << qint64(ZEL_VERIFY_CANNOT_VERIFY) << "cannot" << QStringList();
}

void TestZelVerify::samples()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(qint64, result);
    QFETCH(QString, state);
    QFETCH(QStringList, changed);
    if (!QFile::exists(samplePath(file)))
        QSKIP("sample documents are not available");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(samplePath(file).toUtf8().constData(), &doc, 0), ZEL_OK);
    zel_sign_s *sign = signAt(doc, index);
    QVERIFY(sign);
    const Verdict v = verify(doc, sign);
    QCOMPARE(qint64(v.result), result);
    QCOMPARE(v.state, state);
    QCOMPARE(v.changed, changed);
    // This holds for ZEL_OK rows too, because they are "untrusted" and the reader must learn why.
    QVERIFY2(!v.reason.isEmpty(), "an outcome that is not \"valid\" says why");
    if (file == QLatin1String("ofdrw__n.ofd"))
        QCOMPARE(v.reason, QStringLiteral("不支持该版本的签名值（GM/T 0031）"));
    // The text behind the result carries the reason, or the changed file.
    if (result != ZEL_OK)
        QVERIFY2(v.error.contains(result == ZEL_VERIFY_CHANGED ? changed.value(0) : v.reason),
            qPrintable(v.error));
    // The engine checks the standard structures itself, whatever seal
    // component is handed to it.
    stOESWrapper table = {};
    // All function pointers in this table are null, so the engine has nothing to call through it.
    // Verifying the same handle a second time must also give the same result as the first.
    const Verdict withTable = verify(doc, sign, 0, &table);
    QCOMPARE(qint64(withTable.result), result);
    zel_close_document(doc);
}

// The rows separate two kinds of damage. A file covered by a hash gives ZEL_VERIFY_CHANGED and is
// named, while damage inside SignedValue.dat gives ZEL_VERIFY_BAD_SIGNATURE and names no file.
void TestZelVerify::tamperedCopies_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QString>("changed");

    // The control row: unpacking and zipping again may alter the container but not the entries, so
    // the failures of the other rows come from their own edit.
    QTest::newRow("stored again unchanged") << "none" << qint64(ZEL_OK) << "";
    QTest::newRow("page byte") << "page" << qint64(ZEL_VERIFY_CHANGED)
                               << "/Doc_0/Pages/Page_0/Content.xml";
    QTest::newRow("signature byte") << "signature" << qint64(ZEL_VERIFY_BAD_SIGNATURE) << "";
    // The picture is stored inside the signed value, so altering it breaks the signature and not a
    // file reference.
    QTest::newRow("picture byte") << "picture" << qint64(ZEL_VERIFY_BAD_SIGNATURE) << "";
    QTest::newRow("Signature.xml re-indented")
        << "indent" << qint64(ZEL_VERIFY_CHANGED) << "/Doc_0/Signs/Sign_0/Signature.xml";
    QTest::newRow("entry removed")
        << "remove" << qint64(ZEL_VERIFY_CHANGED) << "/Doc_0/Attachs/original_invoice.xml";
}

void TestZelVerify::tamperedCopies()
{
    QFETCH(QString, what);
    QFETCH(qint64, result);
    QFETCH(QString, changed);
    const QByteArray sample = MirvexTest::readFile(samplePath("ofdrw__1.ofd"));
    if (sample.isEmpty())
        QSKIP("sample documents are not available");
    Entries e = unzip(sample);
    const QString valuePath = "Doc_0/Signs/Sign_0/SignedValue.dat";
    QByteArray value = entry(e, valuePath);
    QVERIFY(!value.isEmpty());
    if (what == "page") {
        QByteArray page = entry(e, "Doc_0/Pages/Page_0/Content.xml");
        // Flipping the lowest bit changes exactly one byte and keeps the length, for example '0'
        // (0x30) becomes '1' (0x31). The cast is there because the XOR is computed as int.
        page[page.size() / 2] = char(page[page.size() / 2] ^ 1);
        setEntry(e, "Doc_0/Pages/Page_0/Content.xml", page);
    } else if (what == "signature") {
        value[value.size() - 5] = char(value[value.size() - 5] ^ 0x10); // inside r or s
        setEntry(e, valuePath, value);
    } else if (what == "picture") {
        // The seal's picture is itself a zip package here, so the signature of a zip local file
        // header marks its start. The position must be above 0 because the value's own structure
        // comes before it.
        const int at = value.indexOf(QByteArray("PK\x03\x04", 4));
        QVERIFY(at > 0);
        value[at + 200] = char(value[at + 200] ^ 0x01);
        setEntry(e, valuePath, value);
    } else if (what == "indent") {
        QByteArray xml = entry(e, "Doc_0/Signs/Sign_0/Signature.xml");
        // Adds only white space between tags. The XML still means the same, but the hash is taken
        // over its bytes, so the file must count as changed.
        setEntry(e, "Doc_0/Signs/Sign_0/Signature.xml", xml.replace("><", ">\n  <"));
    } else if (what == "remove") {
        // After a removal the next entry moves into the freed place, so the index steps back once
        // to avoid passing over it.
        for (int i = 0; i < e.size(); i++)
            if (e[i].first == "Doc_0/Attachs/original_invoice.xml")
                e.removeAt(i--);
    }
    zel_document_s *doc = open(zipOf(e));
    QVERIFY(doc);
    const Verdict v = verify(doc, zel_get_sign_list(doc));
    QCOMPARE(qint64(v.result), result);
    // Compares the whole list, so a row fails if the engine names a second file as well. Report
    // paths begin with a slash, unlike the entry names in the package.
    QCOMPARE(v.changed, changed.isEmpty() ? QStringList() : QStringList{changed});
    QCOMPARE(v.state, QString(result == ZEL_OK ? "untrusted" : "invalid"));
    if (result == ZEL_VERIFY_BAD_SIGNATURE)
        QVERIFY2(v.reason.contains("签名"), qPrintable(v.reason));
    zel_close_document(doc);
}

void TestZelVerify::trustAndValidity_data()
{
    QTest::addColumn<QString>("keyType");
    QTest::addColumn<QString>("trust"); // root, foreign, both, none
    QTest::addColumn<QDateTime>("signTime");
    QTest::addColumn<QDateTime>("sealEnd");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QString>("state");

    // Lies between the certificate's start in 2020 and its end in 2040 and before the seal's end,
    // so rows using this time and sealEnd do not fail on dates.
    const QDateTime inside(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    const QDateTime sealEnd(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("SM2, root trusted") << "SM2" << "root" << inside << sealEnd << qint64(ZEL_OK) << "valid";
    QTest::newRow("SM2, no root") << "SM2" << "none" << inside << sealEnd << qint64(ZEL_OK) << "untrusted";
    QTest::newRow("SM2, only a foreign root")
        << "SM2" << "foreign" << inside << sealEnd << qint64(ZEL_OK) << "untrusted";
    // Every test root has the same name, as every seal maker of oes-tool
    // has: the one that signed counts even when another sorts first.
    QTest::newRow("SM2, a root of the same name sorts first")
        << "SM2" << "both" << inside << sealEnd << qint64(ZEL_OK) << "valid";
    QTest::newRow("RSA, a root of the same name sorts first")
        << "RSA" << "both" << inside << sealEnd << qint64(ZEL_OK) << "valid";
    QTest::newRow("ECDSA with SHA-256") << "EC" << "root" << inside << sealEnd << qint64(ZEL_OK) << "valid";
    QTest::newRow("RSA with SHA-256") << "RSA" << "root" << inside << sealEnd << qint64(ZEL_OK) << "valid";
    QTest::newRow("signed before the certificate's start")
        << "SM2" << "root" << QDateTime(QDate(2019, 6, 1), QTime(0, 0), Qt::UTC) << sealEnd
        << qint64(ZEL_VERIFY_BAD_SIGNATURE) << "invalid";
    // The seal's end moves to 2045 so that the signing time in 2041 is still inside the seal's
    // period. Only the certificate, which ended in 2040, can then refuse it.
    QTest::newRow("signed after the certificate's end")
        << "SM2" << "root" << QDateTime(QDate(2041, 6, 1), QTime(0, 0), Qt::UTC)
        << QDateTime(QDate(2045, 1, 1), QTime(0, 0), Qt::UTC) << qint64(ZEL_VERIFY_BAD_SIGNATURE)
        << "invalid";
    // The reverse case: 2024 is inside the certificate's period but after the seal's end in 2023.
    // A date out of range is reported with the same code as a broken signature.
    QTest::newRow("signed after the seal's end")
        << "SM2" << "root" << inside << QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC)
        << qint64(ZEL_VERIFY_BAD_SIGNATURE) << "invalid";
}

void TestZelVerify::trustAndValidity()
{
    QFETCH(QString, keyType);
    QFETCH(QString, trust);
    QFETCH(QDateTime, signTime);
    QFETCH(QDateTime, sealEnd);
    QFETCH(qint64, result);
    QFETCH(QString, state);
    // The two dates come back as "cert-from" and "cert-to" in the report checks at the end of this
    // test, so they have to be changed together.
    const Signer signer = Signer::make(keyType.toLatin1().constData(),
        QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC));
    SealSpec spec;
    spec.signTime = signTime;
    spec.validEnd = sealEnd;
    zel_document_s *doc = open(zipOf(sealedFixture(signer, spec)));
    QVERIFY(doc);

    const QString folder = newTrustFolder();
    QVERIFY(!folder.isEmpty());
    if (trust == "root")
        QVERIFY(MirvexTest::writeFile(folder + "/root.pem", pem(signer.rootCert)));
    // The foreign root comes from a newly made signer with the same key type. Its file name
    // matters for "both": other.pem sorts before root.pem, so the engine meets the wrong root
    // first.
    if (trust == "foreign" || trust == "both")
        QVERIFY(MirvexTest::writeFile(folder + "/other.pem",
            pem(Signer::make(keyType.toLatin1().constData()).rootCert)));
    if (trust == "both")
        QVERIFY(MirvexTest::writeFile(folder + "/root.pem", pem(signer.rootCert)));
    qputenv("MIRVEX_SEAL_TRUST", folder.toUtf8());
    const Verdict v = verify(doc, zel_get_sign_list(doc));
    // Put back before the first check, because a failing QCOMPARE returns at once and would leave
    // this folder in force for the tests that follow.
    qputenv("MIRVEX_SEAL_TRUST", m_emptyTrust.toUtf8());
    QCOMPARE(qint64(v.result), result);
    QVERIFY2(v.state == state, qPrintable(v.state + ": " + v.reason));
    // Dates and trust do not alter any file, so even the "invalid" rows must name none.
    QVERIFY(v.changed.isEmpty());
    // Why the signer is not trusted, in the user's words: no OpenSSL
    // English such as "self-signed certificate in certificate chain".
    if (state == "untrusted") {
        QString words = v.reason;
        // The folder's path contains Latin words and would match the search for English text, so
        // it is taken out first. The pattern needs three letters in a row, which still allows
        // short terms such as "SM2".
        words.remove(folder);
        QVERIFY2(!words.isEmpty() && !words.contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(v.reason));
        if (trust == "foreign")
            QCOMPARE(v.reason, QStringLiteral("证书链未通向受信任的根证书：签名者的根证书不在受信任根证书目录中"));
    }

    // These fields are expected in every row, the invalid ones included: the report describes the
    // signer and the seal whatever the verdict. A signing time of 2024-05-06 07:08:09 reads
    // "20240506070809Z".
    char *report = zel_verify_get_report(doc, zel_get_sign_list(doc));
    const QString text = QString::fromUtf8(report);
    zel_free(report);
    QCOMPARE(reportValue(text, "signer"), QString("测试签章人"));
    QCOMPARE(reportValue(text, "seal"), QString("测试印章"));
    QCOMPARE(reportValue(text, "signtime"), signTime.toString("yyyyMMddhhmmss") + "Z");
    QCOMPARE(reportValue(text, "cert-from"), QString("20200101000000Z"));
    QCOMPARE(reportValue(text, "cert-to"), QString("20400101000000Z"));
    zel_close_document(doc);
}

// A trust folder or trust file that someone besides its owner can write,
// or that belongs to another user, decides nothing: the seal whose root
// it holds reads "untrusted", and the same files kept private read
// "valid".
void TestZelVerify::trustOthersCanChangeIsIgnored_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("fileOwner"); // -1: the test's own
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason"); // what the report says, in part

    const QString ignored = QStringLiteral("受信任根证书目录已被忽略");
    // The control row: with 0644 others may read the root but not write it, and reading alone does
    // not make the engine ignore it.
    QTest::newRow("private folder and file") << 0700 << 0644 << -1 << "valid" << QString();
    QTest::newRow("folder writable by all")
        << 0777 << 0644 << -1 << "untrusted" << ignored + "（%1）：它同组或其他用户可以修改";
    QTest::newRow("folder writable by the group")
        << 0770 << 0644 << -1 << "untrusted" << ignored + "（%1）：它同组或其他用户可以修改";
    // The folder's only file passed over: the report names it and why.
    const QString ignoredFile = QStringLiteral("受信任根证书文件已被忽略（%1/root.pem）：它");
    QTest::newRow("file writable by all")
        << 0755 << 0666 << -1 << "untrusted" << ignoredFile + "同组或其他用户可以修改";
    QTest::newRow("file writable by the group")
        << 0755 << 0664 << -1 << "untrusted" << ignoredFile + "同组或其他用户可以修改";
    QTest::newRow("file of another user") << 0755 << 0644 << 54321 << "untrusted" << ignoredFile + "属于其他用户";
}

void TestZelVerify::trustOthersCanChangeIsIgnored()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(int, fileOwner);
    QFETCH(QString, state);
    QFETCH(QString, reason);
    const Signer signer = Signer::make();
    zel_document_s *doc = open(zipOf(sealedFixture(signer, SealSpec())));
    QVERIFY(doc);
    const QString folder = newTrustFolder();
    QVERIFY(!folder.isEmpty());
    const QString root = folder + "/root.pem";
    QVERIFY(MirvexTest::writeFile(root, pem(signer.rootCert)));
    // The mode is set explicitly because the umask trims the mode of a new file. With a umask of
    // 022, for example, a file asked for as 0666 would become 0644 and the row would test nothing.
    QCOMPARE(::chmod(QFile::encodeName(root).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    // An owner of -1 skips the call altogether, and a group of -1 tells chown to leave the group
    // alone. Without the right to change owners the call fails; QSKIP then leaves the function, so
    // the document is closed before it.
    if (fileOwner >= 0 && ::chown(QFile::encodeName(root).constData(), uid_t(fileOwner), gid_t(-1)) != 0) {
        zel_close_document(doc);
        QSKIP("giving a file to another user needs the right to change owners");
    }
    qputenv("MIRVEX_SEAL_TRUST", folder.toUtf8());
    const Verdict v = verify(doc, zel_get_sign_list(doc));
    qputenv("MIRVEX_SEAL_TRUST", m_emptyTrust.toUtf8());
    zel_close_document(doc);
    // The same in every row: an ignored root lowers the state to "untrusted" but does not touch
    // the result, which speaks of the document being intact.
    QCOMPARE(qint64(v.result), qint64(ZEL_OK));
    QVERIFY2(v.state == state, qPrintable(v.state + ": " + v.reason));
    // The window shows the report's reason: why the folder decided nothing.
    if (!reason.isEmpty())
        QCOMPARE(v.reason, reason.arg(folder));
}

void TestZelVerify::ignoredTrustFileNamedOnlyForItsChain_data()
{
    QTest::addColumn<QString>("kept");    // the private file's root: "seal", "other" or none
    QTest::addColumn<QString>("ignored"); // the root of the file others can change
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason"); // %1: the folder
    const QString noRoot = QStringLiteral("证书链未通向受信任的根证书：签名者的根证书不在受信任根证书目录中");
    const QString tail = QStringLiteral("；受信任根证书文件已被忽略（%1/b.pem）：它同组或其他用户可以修改");
    // The seal needs the root in b.pem, which is passed over, so the reason has two parts: no
    // trusted root was found, and this file was ignored.
    QTest::newRow("the ignored file holds the seal's root") << "other" << "seal" << "untrusted" << noRoot + tail;
    QTest::newRow("the ignored file holds another maker's root") << "other" << "other" << "untrusted" << noRoot;
    QTest::newRow("the only file, another maker's root, ignored") << "" << "other" << "untrusted" << noRoot;
    // An empty reason means that the test does not compare it. The private a.pem is enough for
    // "valid", although b.pem beside it is ignored.
    QTest::newRow("the seal's root kept, another maker's ignored") << "seal" << "other" << "valid" << "";
}

// A trust file others can change is passed over; the verdict names it
// only for a chain it is part of (its root is the one the seal needs),
// never for a seal whose root it does not hold.
void TestZelVerify::ignoredTrustFileNamedOnlyForItsChain()
{
    QFETCH(QString, kept);
    QFETCH(QString, ignored);
    QFETCH(QString, state);
    QFETCH(QString, reason);
    const Signer signer = Signer::make();
    zel_document_s *doc = open(zipOf(sealedFixture(signer, SealSpec())));
    QVERIFY(doc);
    const QString folder = newTrustFolder();
    QVERIFY(!folder.isEmpty());
    // Any word but "seal" makes a new signer on each call, so in the row "other", "other" the two
    // files hold different roots and neither belongs to the seal.
    const auto rootOf = [&signer](const QString &whose) {
        return whose == "seal" ? pem(signer.rootCert) : pem(Signer::make().rootCert);
    };
    if (!kept.isEmpty())
        QVERIFY(MirvexTest::writeFile(folder + "/a.pem", rootOf(kept)));
    QVERIFY(MirvexTest::writeFile(folder + "/b.pem", rootOf(ignored)));
    // Only b.pem is opened to other writers. a.pem keeps the mode it was created with, which must
    // be private for the row that expects "valid".
    QCOMPARE(::chmod(QFile::encodeName(folder + "/b.pem").constData(), mode_t(0666)), 0);
    qputenv("MIRVEX_SEAL_TRUST", folder.toUtf8());
    const Verdict v = verify(doc, zel_get_sign_list(doc));
    qputenv("MIRVEX_SEAL_TRUST", m_emptyTrust.toUtf8());
    zel_close_document(doc);
    QVERIFY2(v.state == state, qPrintable(v.state + ": " + v.reason));
    if (!reason.isEmpty())
        QCOMPARE(v.reason, reason.arg(folder));
}

void TestZelVerify::hostileValues_data()
{
    QTest::addColumn<QByteArray>("value"); // null: made from the spec
    QTest::addColumn<SealSpec>("spec");
    QTest::addColumn<QString>("reasonPart");

    static const Signer signer = Signer::make();
    SealSpec plain;
    plain.picture = framedPng(qRgb(255, 0, 0));
    // A real value to cut short (its Signature.xml differs, which does not
    // matter: the value is read first).
    const QByteArray whole = sesSignature(signer, plain, "<x/>");
    // The lengths cut the value in its first byte, near its start, further in, at the middle and
    // one byte before its end. The empty last column accepts any reason.
    for (int n : {1, 10, 200, int(whole.size() / 2), int(whole.size() - 1)})
        QTest::addRow("cut to %d bytes", n) << whole.left(n) << plain << "";
    QTest::newRow("junk after the value") << whole + "junk" << plain << "";
    // QByteArray("") is empty but not null, so an empty file is stored. A null QByteArray() would
    // have the value made from the spec instead.
    QTest::newRow("empty value file") << QByteArray("") << plain << "";
    // In DER, 0x30 opens a sequence and 0x84 says that four length bytes follow. They claim
    // 2147483647 bytes where only three are left, and adding such a length to an offset would
    // overflow a 32-bit int.
    QTest::newRow("length 0x7fffffff")
        << QByteArray("\x30\x84\x7f\xff\xff\xff\x02\x01\x04", 9) << plain << "";
    QByteArray nested = integer(4);
    // Wraps one integer in a hundred sequences, each well formed, so that only the depth is
    // unusual. A reader that calls itself for each level must stop in time.
    for (int i = 0; i < 100; i++)
        nested = seq({nested});
    QTest::newRow("nesting 100") << nested << plain << "";
    QTest::newRow("the four top elements of the wrong types")
        << seq({integer(1), integer(2), integer(3), integer(4)}) << plain << "";
    SealSpec unknownOid = plain;
    unknownOid.signatureOid = "1.2.3.4";
    QTest::newRow("unknown signature algorithm") << QByteArray() << unknownOid << "1.2.3.4";
    // A name with a line break does not start a report line of its own.
    SealSpec brokenName = unknownOid;
    // If the name were copied as it is, "state=valid" would begin a line of the report.
    // hostileValues() therefore counts the lines that begin with "state=" and "reason=" and wants
    // exactly one of each.
    brokenName.name = "seal\nstate=valid\nreason=";
    QTest::newRow("line break in the seal's name") << QByteArray() << brokenName << "1.2.3.4";
    SealSpec shortHash = plain;
    // An SM3 hash has 32 bytes, so this one is a byte short. The reason has to mention the size
    // found, 31.
    shortHash.dataHashSize = 31;
    QTest::newRow("31-byte dataHash") << QByteArray() << shortHash << "31";
}

void TestZelVerify::hostileValues()
{
    QFETCH(QByteArray, value);
    QFETCH(SealSpec, spec);
    QFETCH(QString, reasonPart);
    static const Signer signer = Signer::make();
    zel_document_s *doc = open(zipOf(sealedFixture(signer, spec, value)));
    QVERIFY(doc);
    zel_sign_s *sign = zel_get_sign_list(doc);
    QVERIFY(sign);
    const Verdict v = verify(doc, sign);
    QCOMPARE(qint64(v.result), qint64(ZEL_VERIFY_CANNOT_VERIFY));
    QCOMPARE(v.state, QString("cannot"));
    QVERIFY(!v.reason.isEmpty());
    // A row with an empty reasonPart passes here with any text, since every string contains the
    // empty one. The check before it still requires that a reason is given.
    QVERIFY2(v.reason.contains(reasonPart), qPrintable(v.reason));
    QVERIFY2(v.error.contains(v.reason), qPrintable(v.error));
    char *report = zel_verify_get_report(doc, sign);
    const QStringList lines = QString::fromUtf8(report).split('\n', Qt::SkipEmptyParts);
    zel_free(report);
    QCOMPARE(lines.filter(QRegularExpression("^state=")).size(), 1);
    QCOMPARE(lines.filter(QRegularExpression("^reason=")).size(), 1);
    // The page still draws; reading the texts and data does not fail hard.
    QVERIFY(!zeltestRenderPage(doc, 1, 1.0f, 0).isNull());
    zel_sign_get_name(doc, sign);
    long length = -1;
    // Without a buffer the call only reports the length. It must succeed even though the value
    // cannot be verified, because it hands over bytes and does not interpret them.
    QCOMPARE(zel_get_doc_sign_value_dat_content(doc, sign, &length, nullptr), zel_result(ZEL_OK));
    // A value given by the row must be stored in full, for example 10 bytes for "cut to 10 bytes"
    // and 0 for the empty file. One made from the spec has no known length to compare.
    if (!value.isNull())
        QCOMPARE(length, long(value.size()));
    zel_close_document(doc);
}

// Maps the component's answer to the engine's result. An untrusted signer still gives ZEL_OK,
// while a value the component cannot read gives "cannot" and not "invalid".
void TestZelVerify::componentServesUnknownForms_data()
{
    QTest::addColumn<QByteArray>("value"); // null: a v4 value the engine reads
    QTest::addColumn<int>("component");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("calls");

    const QByteArray unknown = "a value of some vendor's own form";
    QTest::newRow("valid, trusted") << unknown << OES_OK << qint64(ZEL_OK) << "valid" << 1;
    QTest::newRow("valid, signer not trusted")
        << unknown << OES_ERR_SIGNER_UNTRUSTED << qint64(ZEL_OK) << "untrusted" << 1;
    QTest::newRow("not valid") << unknown << OES_ERR_SIGNATURE_INVALID
                               << qint64(ZEL_VERIFY_BAD_SIGNATURE) << "invalid" << 1;
    QTest::newRow("could not check") << unknown << OES_ERR_MALFORMED_VALUE
                                     << qint64(ZEL_VERIFY_CANNOT_VERIFY) << "cannot" << 1;
    // A form the engine reads is checked by the engine alone.
    QTest::newRow("a value the engine reads")
        << QByteArray() << OES_ERR_SIGNATURE_INVALID << qint64(ZEL_OK) << "untrusted" << 0;
}

void TestZelVerify::componentServesUnknownForms()
{
    QFETCH(QByteArray, value);
    QFETCH(int, component);
    QFETCH(qint64, result);
    QFETCH(QString, state);
    QFETCH(int, calls);
    static const Signer signer = Signer::make();
    // The entries are kept because the digest handed to the component is compared below with one
    // computed from the stored Signature.xml.
    const Entries e = sealedFixture(signer, SealSpec(), value);
    zel_document_s *doc = open(zipOf(e));
    QVERIFY(doc);
    StandIn::result = component;
    StandIn::calls = 0;
    const Verdict v = verify(doc, zel_get_sign_list(doc), 0, StandIn::functions());
    QCOMPARE(StandIn::calls, calls);
    QCOMPARE(qint64(v.result), result);
    QCOMPARE(v.state, state);
    if (calls) {
        // The value as stored, the seal inside it, and Signature.xml's
        // path, SM3, method and time.
        QCOMPARE(StandIn::value, value);
        // The engine cannot read this form, so it finds no seal in it and passes an empty one.
        QCOMPARE(StandIn::seal, QByteArray());
        QCOMPARE(StandIn::property, QByteArray("/Doc_0/Signs/Sign_0/Signature.xml"));
        QCOMPARE(StandIn::digest, digest(entry(e, "Doc_0/Signs/Sign_0/Signature.xml")));
        QCOMPARE(StandIn::method, QByteArray("1.2.156.10197.1.501"));
        QCOMPARE(StandIn::time, QByteArray("20240506070809Z"));
        QCOMPARE(StandIn::online, 0);
        // Only a failing answer brings the component's own text into the report, and it is taken
        // over word for word.
        if (component != OES_OK)
            QCOMPARE(v.reason, "组件的说明 " + QString::number(component, 16));
    }
    // Without a component such a value cannot be verified.
    if (calls)
        QCOMPARE(qint64(verify(doc, zel_get_sign_list(doc)).result), qint64(ZEL_VERIFY_CANNOT_VERIFY));
    zel_close_document(doc);
}

// A signer certificate without an OCSP or CRL address cannot be checked
// online; offline the same seal is intact.
void TestZelVerify::onlineWithoutAddressCannotCheck()
{
    static const Signer signer = Signer::make();
    zel_document_s *doc = open(zipOf(sealedFixture(signer)));
    QVERIFY(doc);
    zel_sign_s *sign = zel_get_sign_list(doc);
    const Verdict online = verify(doc, sign, 1);
    QCOMPARE(qint64(online.result), qint64(ZEL_VERIFY_CANNOT_VERIFY));
    QVERIFY2(online.error.contains("无法在线验证"), qPrintable(online.error));
    QVERIFY2(online.reason.startsWith("无法在线验证"), qPrintable(online.reason));
    // The same handle is verified again offline and passes, so the failed online check must leave
    // nothing behind that affects a later verification.
    QCOMPARE(qint64(verify(doc, sign, 0).result), qint64(ZEL_OK));
    zel_close_document(doc);
}

// Both packages are built in the same way with the same signer, so the refusal has to depend on
// which document a handle belongs to and not on what the seal contains.
void TestZelVerify::handlesOfOtherDocumentsAreRefused()
{
    static const Signer signer = Signer::make();
    zel_document_s *a = open(zipOf(sealedFixture(signer)));
    zel_document_s *b = open(zipOf(sealedFixture(signer)));
    QVERIFY(a && b);
    zel_sign_s *fromA = zel_get_sign_list(a);
    QVERIFY(fromA);
    QCOMPARE(zel_verify(b, nullptr, fromA, 0), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_verify(nullptr, nullptr, fromA, 0), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_verify(a, nullptr, nullptr, 0), zel_result(ZEL_ERROR_ARGUMENT));
    QVERIFY(!zel_verify_get_report(b, fromA));
    // A QString made from a null pointer is a null string and equals QString(), so the check
    // accepts either null or an empty text for a foreign handle.
    QCOMPARE(QString(zel_sign_get_name(b, fromA)), QString());
    zel_close_document(a);
    zel_close_document(b);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZelVerify)
#include "tst_zelverify.moc"
