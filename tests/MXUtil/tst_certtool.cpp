// The X.509 certificate reader, checked against the openssl command line on
// certificates made at test time.

#include "MXAsnTree.h"
#include "MXCertTool.h"
#include "MXSha1.h"

#include <QCryptographicHash>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include "stdoutcapture.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {


// Leaves the certificate as a file in the fuzz corpus, under MIRVEX_FUZZ_CORPUS when that variable
// is set and otherwise under the path built in at compile time. Opening for writing truncates, so
// a rerun replaces the seed of the same name. If the file can't be opened the seed is skipped and
// the test goes on.
void addSeed(const QString &name, const QByteArray &data)
{
    QString dir = qEnvironmentVariable(
        "MIRVEX_FUZZ_CORPUS", QStringLiteral(MIRVEX_BIN_DIR "/../tests/fuzz/corpus"));
    QDir().mkpath(dir + QStringLiteral("/cert"));
    QFile file(dir + QStringLiteral("/cert/") + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

// DER length octets for n, which must not be negative. Below 0x80 the length is its own single
// byte; above that a count byte comes first, then the length in big-endian order. For n = 300
// (0x012C) the loop prepends 2C, then 01, and the result is 82 01 2C.
QByteArray derLength(int n)
{
    QByteArray out;
    if (n < 0x80)
        return QByteArray(1, char(n));
    while (n > 0) {
        out.prepend(char(n & 0xFF));
        n >>= 8;
    }
    return QByteArray(1, char(0x80 | out.size())) + out;
}

// Joins tag, length and content into one element. The tag is written as a single byte, so high tag
// numbers that need more bytes can't be expressed here.
QByteArray tlv(int tag, const QByteArray &content)
{
    return QByteArray(1, char(tag)) + derLength(content.size()) + content;
}

// Serialises a parsed node with its children into fresh bytes. The update comes first because the
// block length read after it sizes the buffer that MXASNBuildData fills. The result is a separate
// copy and stays valid once the tree is deleted.
QByteArray encodeNode(stAMXSN_BLOCK_HEADER *node)
{
    MXASNUpdate(node);
    QByteArray out(int(MXASNGetBlockLength(node)), '\0');
    MXASNBuildData(node, reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()));
    return out;
}

// Parses a certificate, lets the caller change its TBSCertificate node and
// encodes the result again (the signature no longer matches, which the
// reader does not check).
QByteArray editCertificate(
    const QByteArray &der, const std::function<void(stAMXSN_BLOCK_HEADER *)> &edit)
{
    stAMXSN_BLOCK_HEADER *root = MXASNAddByData(
        nullptr, reinterpret_cast<const unsigned char *>(der.constData()), size_t(der.size()));
    // An empty result tells the caller that the input did not parse.
    if (!root)
        return QByteArray();
    // The node belongs to the tree, which is deleted below, so the callback must not keep the
    // pointer.
    edit(MXASNGetChild(root, 0));
    QByteArray out = encodeNode(root);
    MXASNDeleteBlock(root);
    return out;
}

// What openssl reports about one certificate, in the form the tests compare with. The name maps
// use the reader's short keys, S and E instead of ST and emailAddress. If openssl fails the struct
// stays at its defaults, and callers recognise that by the empty fingerprint.
struct OpensslView
{
    QMap<QString, QString> subject;
    QMap<QString, QString> issuer;
    QString serial;
    QDateTime notBefore;
    QDateTime notAfter;
    QString fingerprint;
    QString version;
};

} // namespace

// Compares MXCertTool with openssl on certificates that initTestCase creates and keeps in m_certs,
// where the other tests look them up by name. QtTest runs initTestCase first, and a skip there
// skips the whole class, including the tests that use no certificate. The _data slots supply the
// rows for the tests they are named after.
class tst_CertTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsAgreeWithOpenssl_data();
    void fieldsAgreeWithOpenssl();
    void extensions();
    void openFailures();
    void walkFailureKeepsFields();
    void validityWithZoneOffset();
    void validityTexts_data();
    void validityTexts();
    void smallHelpers();
    void sha1();

private:
    bool openssl(const QStringList &arguments, QByteArray *output = nullptr);
    QByteArray makeCertificate(const QString &name, const QStringList &arguments);
    OpensslView opensslView(const QByteArray &der);
    QString opensslExtension(const QByteArray &der, const QString &name);

    QString m_openssl;
    // Working directory of each openssl process, which is why the arguments can use bare names
    // such as rsa.key. It is removed with its content when the test object goes.
    QTemporaryDir m_dir;
    // DER bytes by certificate name; an unknown name yields an empty array, which the parser
    // rejects.
    QMap<QString, QByteArray> m_certs;
};

// Runs openssl to its end and reports success. Standard output is handed over even when the exit
// code is not 0, but it is left untouched if the process does not start or takes longer than five
// minutes.
bool tst_CertTool::openssl(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    // Output is parsed line by line, so warnings on standard error must not be mixed into it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(m_openssl, arguments);
    if (!process.waitForFinished(300000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        qWarning() << "openssl" << arguments << process.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // separately.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs the given openssl command with DER output into m_dir, then stores the bytes in m_certs and
// in the fuzz corpus. It returns an empty array when openssl fails, so callers check for that.
QByteArray tst_CertTool::makeCertificate(const QString &name, const QStringList &arguments)
{
    const QString path = m_dir.filePath(name + QStringLiteral(".der"));
    if (!openssl(arguments
            + QStringList {
                QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), path}))
        return QByteArray();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray der = file.readAll();
    m_certs.insert(name, der);
    addSeed(name, der);
    return der;
}

// Builds the keys and certificates that the other tests read. The order matters: rsa.key must
// exist before the certificates signed with it, rsa-v1 before the variant derived from it, and
// rsa-v3-critical before the leaf it issues.
void tst_CertTool::initTestCase()
{
    m_openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (m_openssl.isEmpty())
        QSKIP("the openssl command line is not installed");
    QVERIFY(m_dir.isValid());
    auto writeFile = [this](const QString &name, const QByteArray &text) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // utf8only makes UTF8String names; "default" makes BMPString for text
    // beyond the T.61 repertoire.
    writeFile(
        QStringLiteral("utf8.cnf"), "[req]\ndistinguished_name=dn\nstring_mask=utf8only\n[dn]\n");
    writeFile(
        QStringLiteral("bmp.cnf"), "[req]\ndistinguished_name=dn\nstring_mask=default\n[dn]\n");
    // Extensions for the leaf certificate, picked by "-extensions leaf". There is no
    // basicConstraints here, and extensions() relies on that when it expects an empty value.
    writeFile(QStringLiteral("leaf.ext"),
        "[leaf]\nkeyUsage=digitalSignature\n"
        "crlDistributionPoints=URI:http://crl.example.com/leaf.crl\n"
        "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n");

    // The -utf8 option makes openssl read the -subj text as UTF-8; without it the Chinese names
    // would be taken byte by byte.
    const QStringList utf8
        = {QStringLiteral("-config"), QStringLiteral("utf8.cnf"), QStringLiteral("-utf8")};
    const QStringList bmp
        = {QStringLiteral("-config"), QStringLiteral("bmp.cnf"), QStringLiteral("-utf8")};
    QVERIFY(openssl(
        {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "rsa.key"}));
    QVERIFY(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-out", "ec.key"}));

    // Serial 0xC31A has its top bit set, so DER puts a zero byte in front to keep the INTEGER
    // positive: 00 C3 1A. The two OU values show which one the reader keeps when an attribute
    // repeats.
    QVERIFY(!makeCertificate("rsa-v3-critical",
        QStringList {"req", "-x509", "-key", "rsa.key", "-days", "365", "-set_serial", "0xC31A",
            "-subj",
            "/C=CN/ST=Beijing/L=Haidian/O=Mirvex Test/OU=First/OU=Second/CN=Test "
            "RSA/emailAddress=a@b.cn",
            "-addext", "keyUsage=critical,digitalSignature,nonRepudiation", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext",
            "crlDistributionPoints=URI:http://crl.example.com/a.crl", "-addext",
            "subjectKeyIdentifier=hash", "-addext", "authorityKeyIdentifier=keyid:always"}
            + utf8)
                 .isEmpty());
    // No serial is given, so openssl chooses one and the test can only compare it with what
    // openssl prints. The name has no OU, which extensions() uses to check how a missing part
    // appears in the DN.
    QVERIFY(!makeCertificate("ec-v3-utf8",
        QStringList {"req", "-x509", "-key", "ec.key", "-days", "30", "-subj",
            "/C=CN/O=测试机构/CN=中文证书/emailAddress=x@y.cn", "-addext",
            "subjectKeyIdentifier=hash"}
            + utf8)
                 .isEmpty());
    // Without extensions openssl writes a v1 certificate; 15000 days reach
    // past 2049 and so into GeneralizedTime.
    QVERIFY(!makeCertificate("ec-v1-bmp",
        QStringList {"req", "-x509", "-key", "ec.key", "-days", "15000", "-subj",
            "/CN=中文证书/O=测试/OU=签章"}
            + bmp)
                 .isEmpty());
    // Without a version field the TBSCertificate starts with the serial number, so validity is
    // child 3. validityWithZoneOffset depends on that index.
    QVERIFY(!makeCertificate("rsa-v1",
        QStringList {"req", "-x509", "-key", "rsa.key", "-days", "10", "-set_serial", "7", "-subj",
            "/C=CN/O=Plain/CN=Version One"}
            + utf8)
                 .isEmpty());

    // A v3 certificate without extensions: the v1 one with the explicit
    // version field put in front.
    QByteArray v1 = m_certs.value("rsa-v1");
    stAMXSN_BLOCK_HEADER *root = MXASNAddByData(
        nullptr, reinterpret_cast<const unsigned char *>(v1.constData()), size_t(v1.size()));
    QVERIFY(root);
    MXASNUpdate(root);
    stAMXSN_BLOCK_HEADER *tbs = MXASNGetChild(root, 0);
    // The explicit version field: context tag A0 with length 3, holding INTEGER 02 01 02. The
    // value 2 means v3, since versions are counted from 0.
    QByteArray tbsContent = QByteArray::fromHex("a003020102");
    // The v1 fields follow in their old order; the loop ends when MXASNGetChild returns null.
    for (int i = 0; MXASNGetChild(tbs, i); ++i)
        tbsContent += encodeNode(MXASNGetChild(tbs, i));
    // The signature algorithm and signature are copied unchanged, so the signature no longer
    // matches the new content. That does no harm here, because neither the reader nor the openssl
    // commands used for comparison verify it.
    QByteArray v3 = tlv(0x30,
        tlv(0x30, tbsContent) + encodeNode(MXASNGetChild(root, 1))
            + encodeNode(MXASNGetChild(root, 2)));
    MXASNDeleteBlock(root);
    // This certificate does not come from makeCertificate, so it has to be registered and seeded
    // by hand.
    m_certs.insert("rsa-v3-no-extensions", v3);
    addSeed("rsa-v3-no-extensions", v3);

    // A certificate issued by the RSA one: issuer and subject differ.
    QByteArray caPem;
    // The issuer is converted to PEM for use as the -CA argument further down.
    QVERIFY(openssl({"x509", "-inform", "DER", "-in", m_dir.filePath("rsa-v3-critical.der"), "-out",
        "ca.pem"}));
    QVERIFY(openssl({"req", "-new", "-key", "ec.key", "-subj",
        "/C=CN/ST=Shanghai/O=Leaf Org/CN=Leaf", "-out", "leaf.csr", "-config", "utf8.cnf"}));
    // An EC key signed by an RSA issuer, so key algorithm and signature algorithm come from
    // different families. Serial 0x0100 starts with a byte below 0x80 and gets no zero byte in
    // front.
    QVERIFY(!makeCertificate("ec-leaf",
        QStringList {"x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "rsa.key",
            "-set_serial", "0x0100", "-days", "40", "-extfile", "leaf.ext", "-extensions", "leaf"})
                 .isEmpty());
}

// Writes the certificate to a temporary file, has openssl print it and collects the lines into an
// OpensslView. A second call with -text is needed for the version, which the first set of options
// does not print.
OpensslView tst_CertTool::opensslView(const QByteArray &der)
{
    OpensslView view;
    QTemporaryFile file;
    file.open();
    file.write(der);
    // openssl is another process reading the file by name, so buffered bytes must reach the disk
    // first.
    file.flush();
    QByteArray out;
    // sep_multiline puts each name attribute on an indented line of its own, sname selects short
    // names, and utf8 with -esc_msb keeps non-ASCII text unescaped. The parsing below depends on
    // this layout and on the ISO dates.
    if (!openssl({"x509", "-inform", "DER", "-in", file.fileName(), "-noout", "-subject", "-issuer",
                     "-serial", "-startdate", "-enddate", "-fingerprint", "-sha1", "-nameopt",
                     "sep_multiline,sname,utf8,-esc_msb", "-dateopt", "iso_8601"},
            &out))
        return view;
    const QMap<QString, QString> keys = {{"C", "C"}, {"ST", "S"}, {"L", "L"}, {"O", "O"},
        {"OU", "OU"}, {"CN", "CN"}, {"emailAddress", "E"}};
    // Points to the map of the name being read. It is null until a subject or issuer heading
    // appears, and indented lines before that are ignored.
    QMap<QString, QString> *name = nullptr;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("subject=")))
            name = &view.subject;
        else if (line.startsWith(QLatin1String("issuer=")))
            name = &view.issuer;
        else if (line.startsWith(QLatin1String("    ")) && name) {
            // Splits at the first equals sign, so a value may contain more of them. "
            // ST=Beijing" becomes key ST, renamed to S, with value Beijing; an attribute not in
            // the table keeps openssl's name.
            const QString item = line.trimmed();
            const int eq = item.indexOf(QLatin1Char('='));
            name->insert(
                keys.value(item.left(eq), item.left(eq)), item.mid(eq + 1)); // last one wins
        } else if (line.startsWith(QLatin1String("serial=")))
            view.serial = line.mid(7).toLower();
        else if (line.startsWith(QLatin1String("notBefore=")))
            view.notBefore
                = QDateTime::fromString(line.mid(10), QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'"));
        else if (line.startsWith(QLatin1String("notAfter=")))
            view.notAfter
                = QDateTime::fromString(line.mid(9), QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'"));
        else if (line.contains(QLatin1String("Fingerprint=")))
            view.fingerprint
                = line.mid(line.indexOf(QLatin1Char('=')) + 1).remove(QLatin1Char(':')).toLower();
    }
    // The Z in the format is matched as a plain letter, so the parsed times count as local.
    // setTimeSpec relabels them as UTC without moving the clock reading; a conversion to UTC would
    // shift them by the machine's offset.
    view.notBefore.setTimeSpec(Qt::UTC);
    view.notAfter.setTimeSpec(Qt::UTC);
    QByteArray text;
    openssl({"x509", "-inform", "DER", "-in", file.fileName(), "-noout", "-text"}, &text);
    // Matches a line such as "Version: 3 (0x2)" and takes the human-readable digit, giving V3.
    // Without a match the result is a bare V, which equals no expected version.
    QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Version: (\\d)")).match(QString::fromUtf8(text));
    view.version = QStringLiteral("V") + match.captured(1);
    return view;
}

// Returns the value openssl prints for one extension. The first line of output is the heading, so
// the second is taken; a value spread over several lines would lose the rest. With fewer than two
// lines the result is empty.
QString tst_CertTool::opensslExtension(const QByteArray &der, const QString &name)
{
    QTemporaryFile file;
    file.open();
    file.write(der);
    file.flush();
    QByteArray out;
    openssl({"x509", "-inform", "DER", "-in", file.fileName(), "-noout", "-ext", name}, &out);
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    return lines.size() > 1 ? lines.at(1).trimmed() : QString();
}

// Each row names a certificate in m_certs and gives the version and object identifiers expected
// from the reader. An RSA key has no curve, hence the empty parameter. No digest option is passed
// when the certificates are made, so the SHA-256 identifiers rest on openssl's default.
void tst_CertTool::fieldsAgreeWithOpenssl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("keyAlgorithm");
    QTest::addColumn<QString>("keyParameter");
    QTest::addColumn<QString>("signatureAlgorithm");

    const QString rsa = QStringLiteral("1.2.840.113549.1.1.1");
    const QString ec = QStringLiteral("1.2.840.10045.2.1");
    const QString p256 = QStringLiteral("1.2.840.10045.3.1.7");
    const QString sha256Rsa = QStringLiteral("1.2.840.113549.1.1.11");
    const QString sha256Ecdsa = QStringLiteral("1.2.840.10045.4.3.2");
    QTest::newRow("RSA v3, critical extensions, two OU") << "rsa-v3-critical"
                                                         << "V3" << rsa << "" << sha256Rsa;
    QTest::newRow("EC v3, UTF8String Chinese names") << "ec-v3-utf8"
                                                     << "V3" << ec << p256 << sha256Ecdsa;
    QTest::newRow("EC v1, BMPString names, GeneralizedTime") << "ec-v1-bmp"
                                                             << "V1" << ec << p256 << sha256Ecdsa;
    QTest::newRow("RSA v1") << "rsa-v1"
                            << "V1" << rsa << "" << sha256Rsa;
    QTest::newRow("RSA v3 without extensions") << "rsa-v3-no-extensions"
                                               << "V3" << rsa << "" << sha256Rsa;
    QTest::newRow("EC leaf issued by the RSA certificate") << "ec-leaf"
                                                           << "V3" << ec << p256 << sha256Rsa;
}

// Opens one certificate with the reader and compares its fields with openssl's view of the same
// bytes. An attribute missing from the certificate is an empty string on the openssl side, so the
// reader has to return an empty one too.
void tst_CertTool::fieldsAgreeWithOpenssl()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, keyAlgorithm);
    QFETCH(QString, keyParameter);
    QFETCH(QString, signatureAlgorithm);

    QByteArray der = m_certs.value(name);
    QVERIFY(!der.isEmpty());
    const OpensslView expected = opensslView(der);
    // Stops here if openssl failed; otherwise the comparisons would run against an empty view.
    QVERIFY(!expected.fingerprint.isEmpty());

    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<unsigned char *>(der.data()), der.size()));
    QCOMPARE(tool.version(), version);
    QCOMPARE(expected.version, version);
    QString serial = tool.serialNumber();
    // "00c31a" becomes "c31a". The size check keeps a serial that consists of the single byte 00.
    if (serial.startsWith(QLatin1String("00")) && serial.size() > 2)
        serial = serial.mid(2); // openssl leaves out the sign byte
    QCOMPARE(serial, expected.serial);
    QCOMPARE(tool.getFingerPrint(), QStringLiteral("sha1"));
    QCOMPARE(tool.getFingerPrintValue(), expected.fingerprint);
    QCOMPARE(tool.algName(), signatureAlgorithm);
    QCOMPARE(tool.getSubjectPublicKeyAlgorithm1(), keyAlgorithm);
    QCOMPARE(tool.getSubjectPublicKeyAlgorithm2(), keyParameter);
    QVERIFY(!tool.getPublicKeyData().isEmpty());
    QCOMPARE(tool.pubkey(), QString::fromLatin1(tool.getPublicKeyData().toHex()));

    QCOMPARE(tool.getSubjectCN(), expected.subject.value("CN"));
    QCOMPARE(tool.getSubjectC(), expected.subject.value("C"));
    QCOMPARE(tool.getSubjectS(), expected.subject.value("S"));
    QCOMPARE(tool.getSubjectL(), expected.subject.value("L"));
    QCOMPARE(tool.getSubjectO(), expected.subject.value("O"));
    QCOMPARE(tool.getSubjectOU(), expected.subject.value("OU"));
    QCOMPARE(tool.getSubjectE(), expected.subject.value("E"));
    QCOMPARE(tool.getIssuerCN(), expected.issuer.value("CN"));
    QCOMPARE(tool.getIssuerC(), expected.issuer.value("C"));
    QCOMPARE(tool.getIssuerS(), expected.issuer.value("S"));
    QCOMPARE(tool.getIssuerL(), expected.issuer.value("L"));
    QCOMPARE(tool.getIssuerO(), expected.issuer.value("O"));
    QCOMPARE(tool.getIssuerOU(), expected.issuer.value("OU"));
    // Two empty names would also have compared equal; each test certificate has a CN, so an empty
    // one means it was not read.
    QVERIFY(!tool.getSubjectCN().isEmpty());

    // True instants for comparisons; the UTC+08:00 wall clock for display.
    QCOMPARE(tool.notBeforeUtc(), expected.notBefore);
    QCOMPARE(tool.notAfterUtc(), expected.notAfter);
    QCOMPARE(tool.notBefore(), expected.notBefore.addSecs(8 * 3600));
    // Comparing two QDateTime values compares instants, not how they are labelled, so the time
    // spec needs a check of its own.
    QCOMPARE(tool.notBefore().timeSpec(), Qt::UTC);
    QCOMPARE(tool.notAfter(), expected.notAfter.addSecs(8 * 3600));
    QVERIFY(tool.getIssuerUniqueID().isEmpty());
}

// Checks extension values, the composed DN strings and the character sets against fixed texts,
// using certificates whose content initTestCase determines.
void tst_CertTool::extensions()
{
    QByteArray ca = m_certs.value("rsa-v3-critical");
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<unsigned char *>(ca.data()), ca.size()));
    // The reader keeps the sign byte, unlike openssl's serial output.
    QCOMPARE(tool.serialNumber(), QStringLiteral("00c31a"));
    // Key usage bits count from the top of the byte: digitalSignature is 0x80 and nonRepudiation
    // 0x40, together c0. The leaf, with digitalSignature alone, gives 80.
    QCOMPARE(tool.getKeyUsage(), QStringLiteral("c0"));
    // The bytes are the BOOLEAN element itself, tag 01, length 01, value ff, without the header of
    // the SEQUENCE around it.
    QCOMPARE(tool.getBasicConstraints(), QStringLiteral("0101ff")); // cA TRUE
    QCOMPARE(tool.getCRLDistribution(), QStringLiteral("http://crl.example.com/a.crl"));
    const QString ski
        = opensslExtension(ca, "subjectKeyIdentifier").remove(QLatin1Char(':')).toLower();
    // A SHA-1 identifier is 20 bytes, so 40 hex digits. This also catches an empty or unexpected
    // line from openssl before it is used as the reference.
    QCOMPARE(ski.size(), 40);
    QCOMPARE(tool.getSubjectKeyIdentifier(), ski);
    // getKeyIdentifier gives the authority's identifier. A self-signed certificate is its own
    // authority, so both match here, while for the leaf below only the authority one equals ski.
    QCOMPARE(tool.getKeyIdentifier(), ski);
    // The two DN strings use different attributes and orders: C, O, OU, CN for the issuer and CN,
    // E, O, OU for the subject. Of the two OU values the last one appears.
    QCOMPARE(tool.getIssuerDN(), QStringLiteral("C=CN,O=Mirvex Test,OU=Second,CN=Test RSA"));
    QCOMPARE(tool.getSubjectDN(), QStringLiteral("CN=Test RSA,E=a@b.cn,O=Mirvex Test,OU=Second"));

    QByteArray leaf = m_certs.value("ec-leaf");
    MXCertTool leafTool;
    QVERIFY(leafTool.open(reinterpret_cast<unsigned char *>(leaf.data()), leaf.size()));
    QCOMPARE(leafTool.getKeyUsage(), QStringLiteral("80"));
    QCOMPARE(leafTool.getKeyIdentifier(), ski);
    QVERIFY(leafTool.getSubjectKeyIdentifier() != ski);
    QCOMPARE(leafTool.getCRLDistribution(), QStringLiteral("http://crl.example.com/leaf.crl"));
    QVERIFY(leafTool.getBasicConstraints().isEmpty());
    QCOMPARE(leafTool.serialNumber(), QStringLiteral("0100"));
    QCOMPARE(leafTool.getIssuerDN(), QStringLiteral("C=CN,O=Mirvex Test,OU=Second,CN=Test RSA"));
    QCOMPARE(leafTool.getSubjectS(), QStringLiteral("Shanghai"));

    QByteArray utf8 = m_certs.value("ec-v3-utf8");
    MXCertTool utf8Tool;
    QVERIFY(utf8Tool.open(reinterpret_cast<unsigned char *>(utf8.data()), utf8.size()));
    // A missing attribute keeps its label with nothing after it, "OU=", rather than being left
    // out.
    QCOMPARE(utf8Tool.getIssuerDN(), QString::fromUtf8("C=CN,O=测试机构,OU=,CN=中文证书"));
    // One format byte, 04, then two coordinates of 32 bytes each: 1 + 32 + 32 = 65.
    QCOMPARE(utf8Tool.getPublicKeyData().size(), 65); // uncompressed P-256 point
    QCOMPARE(utf8Tool.getPublicKeyData().at(0), char(4));

    QByteArray bmp = m_certs.value("ec-v1-bmp");
    MXCertTool bmpTool;
    QVERIFY(bmpTool.open(reinterpret_cast<unsigned char *>(bmp.data()), bmp.size()));
    // BMPString holds two bytes per character, high byte first, so this covers a different
    // decoding path from the UTF8String names above.
    QCOMPARE(bmpTool.getSubjectCN(), QString::fromUtf8("中文证书"));
    QCOMPARE(bmpTool.getIssuerOU(), QString::fromUtf8("签章"));
    QVERIFY(bmpTool.getKeyUsage().isEmpty());
}

// Feeds open() input that it must refuse at different stages and checks the message printed for
// each. The same tool is reused for the first cases to show what a refused open leaves behind.
void tst_CertTool::openFailures()
{
    MXCertTool tool;
    StdoutCapture capture;
    QVERIFY(!tool.open(nullptr, 0));
    QVERIFY(capture.take().contains("[MXCertTool::open] data.isEmpty"));
    // This is the SHA-1 of empty input, so the fingerprint is set even when open() refuses the
    // data for being empty.
    QCOMPARE(
        tool.getFingerPrintValue(), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));

    // INTEGER 1 is a complete DER element, so parsing succeeds and the refusal comes from the root
    // type check.
    QByteArray integer = QByteArray::fromHex("020101");
    StdoutCapture notSequence;
    QVERIFY(!tool.open(reinterpret_cast<unsigned char *>(integer.data()), integer.size()));
    QVERIFY(notSequence.take().contains("[MXCertTool::open] asn root type is not SEQUENCE"));
    // A failing open still replaces the fingerprint.
    QVERIFY(
        tool.getFingerPrintValue() != QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    QCOMPARE(tool.getFingerPrintValue().size(), 40);

    QByteArray cert = m_certs.value("rsa-v3-critical");
    // The outer SEQUENCE still announces its full length, but half of the bytes are gone, so
    // parsing itself fails.
    QByteArray cut = cert.left(cert.size() / 2);
    StdoutCapture truncated;
    QVERIFY(!tool.open(reinterpret_cast<unsigned char *>(cut.data()), cut.size()));
    QVERIFY(truncated.take().contains("[MXCertTool::open] asn->open fail! "));

    // Every prefix of a real certificate is refused or read without fault.
    for (int length = 1; length < cert.size(); length += 7) {
        // A new tool for each prefix, so nothing read from an earlier one carries over. The loop
        // stops short of the full length, since the complete certificate would open.
        MXCertTool prefix;
        StdoutCapture quiet;
        QByteArray part = cert.left(length);
        QVERIFY(!prefix.open(reinterpret_cast<unsigned char *>(part.data()), part.size()));
    }
}

// In a v3 certificate the public key info is child 6 of the TBSCertificate, after version, serial,
// algorithm, issuer, validity and subject; its child 1 is the key's BIT STRING. Issuer and subject
// are therefore read before the failure, so a false result from open() does not mean the fields
// are empty.
void tst_CertTool::walkFailureKeepsFields()
{
    // The public key turned into an OCTET STRING: the walk stops there and
    // the names read before it stay.
    QByteArray broken = editCertificate(m_certs.value("rsa-v3-critical"),
        [](stAMXSN_BLOCK_HEADER *tbs) { MXASNGetChild(MXASNGetChild(tbs, 6), 1)->tag = 0x04; });
    QVERIFY(!broken.isEmpty());
    addSeed("broken-public-key", broken);
    MXCertTool tool;
    StdoutCapture capture;
    QVERIFY(!tool.open(reinterpret_cast<unsigned char *>(broken.data()), broken.size()));
    QVERIFY(capture.take().contains("[MXCertTool::open] parseTBSCertificate fail"));
    QCOMPARE(tool.getSubjectCN(), QStringLiteral("Test RSA"));
    QCOMPARE(tool.getIssuerOU(), QStringLiteral("Second"));
    QVERIFY(tool.getPublicKeyData().isEmpty());
}

// Replaces the validity texts of a v1 certificate to check that zone offsets are applied, and that
// a time without a zone makes open() fail.
void tst_CertTool::validityWithZoneOffset()
{
    QByteArray shifted = editCertificate(m_certs.value("rsa-v1"), [](stAMXSN_BLOCK_HEADER *tbs) {
        stAMXSN_BLOCK_HEADER *validity = MXASNGetChild(tbs, 3);
        // Midnight at +0800 is 16:00 UTC on the day before, and midnight at -0130 is 01:30 UTC on
        // the same day. Both signs are covered, since the offset has to be subtracted to reach
        // UTC.
        const QByteArray notBefore("210511000000+0800");
        const QByteArray notAfter("20510511000000-0130");
        MXASNSetBlockData(MXASNGetChild(validity, 0),
            reinterpret_cast<const unsigned char *>(notBefore.constData()),
            size_t(notBefore.size()));
        stAMXSN_BLOCK_HEADER *after = MXASNGetChild(validity, 1);
        // The four-digit year needs GeneralizedTime, tag 0x18; the original field is a UTCTime,
        // which has two year digits.
        after->tag = 0x18;
        MXASNSetBlockData(after, reinterpret_cast<const unsigned char *>(notAfter.constData()),
            size_t(notAfter.size()));
    });
    addSeed("validity-offsets", shifted);
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<unsigned char *>(shifted.data()), shifted.size()));
    QCOMPARE(tool.notBeforeUtc(), QDateTime(QDate(2021, 5, 10), QTime(16, 0), Qt::UTC));
    // The display value adds eight hours to 16:00 UTC and so lands on midnight of 11 May again.
    QCOMPARE(tool.notBefore(), QDateTime(QDate(2021, 5, 11), QTime(0, 0), Qt::UTC));
    QCOMPARE(tool.notAfterUtc(), QDateTime(QDate(2051, 5, 11), QTime(1, 30), Qt::UTC));

    QByteArray localTime = editCertificate(m_certs.value("rsa-v1"), [](stAMXSN_BLOCK_HEADER *tbs) {
        stAMXSN_BLOCK_HEADER *before = MXASNGetChild(MXASNGetChild(tbs, 3), 0);
        const QByteArray text("20210511000000");
        before->tag = 0x18;
        MXASNSetBlockData(
            before, reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()));
    });
    MXCertTool noZone;
    StdoutCapture quiet;
    QVERIFY(!noZone.open(reinterpret_cast<unsigned char *>(localTime.data()), localTime.size()));
}

// Rows for the two time parsers. The expected value is the UTC+08:00 wall clock labelled as UTC,
// so 00:00Z is shown as 08:00, and text at 08:00+0800 gives 08:00 as well. Two-digit years up to
// 49 belong to 20xx and those from 50 to 19xx. An invalid QDateTime stands for refused text.
void tst_CertTool::validityTexts_data()
{
    QTest::addColumn<bool>("generalized");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("shown");

    QTest::newRow("UTCTime") << false << "210511000000Z"
                             << QDateTime(QDate(2021, 5, 11), QTime(8, 0), Qt::UTC);
    QTest::newRow("UTCTime 49") << false << "490101000000Z"
                                << QDateTime(QDate(2049, 1, 1), QTime(8, 0), Qt::UTC);
    QTest::newRow("UTCTime 50") << false << "500101000000Z"
                                << QDateTime(QDate(1950, 1, 1), QTime(8, 0), Qt::UTC);
    QTest::newRow("UTCTime +0800")
        << false << "210511080000+0800" << QDateTime(QDate(2021, 5, 11), QTime(8, 0), Qt::UTC);
    QTest::newRow("GeneralizedTime")
        << true << "20510511000000Z" << QDateTime(QDate(2051, 5, 11), QTime(8, 0), Qt::UTC);
    QTest::newRow("too short") << false << "2105110000Z0" << QDateTime();
    QTest::newRow("no zone") << false << "210511000000" << QDateTime();
    QTest::newRow("generalized without zone") << true << "20510511000000" << QDateTime();
    QTest::newRow("impossible month") << true << "20511311000000Z" << QDateTime();
}

void tst_CertTool::validityTexts()
{
    QFETCH(bool, generalized);
    QFETCH(QString, text);
    QFETCH(QDateTime, shown);
    MXCertTool tool;
    QDateTime result = generalized ? tool.fromGeneralizedTime(text) : tool.fromUTCTime(text);
    QCOMPARE(result, shown);
    // A default QDateTime carries local time, so the label is checked only for accepted text.
    if (shown.isValid())
        QCOMPARE(result.timeSpec(), Qt::UTC);
}

// Checks the byte swap helper and the values of a tool that has not opened anything.
void tst_CertTool::smallHelpers()
{
    MXCertTool tool;
    unsigned char units[] = {0x4E, 0x2D, 0x65, 0x87};
    // Swaps the bytes within each pair: 4E 2D 65 87 becomes 2D 4E 87 65.
    QCOMPARE(tool.InterchangeEndianOrder(units, 4), 0);
    QCOMPARE(units[0], 0x2D);
    QCOMPARE(units[3], 0x65);
    // An odd count leaves a byte without a partner; the call returns -1 and the check after it
    // shows the buffer unchanged.
    QCOMPARE(tool.InterchangeEndianOrder(units, 3), -1);
    QCOMPARE(units[0], 0x2D);
    QCOMPARE(tool.version(), QStringLiteral("V1"));
    QCOMPARE(tool.getIssuerDN(), QStringLiteral("C=,O=,OU=,CN="));
}

// Checks the streaming SHA-1 against known digests and against Qt's own, with the same data cut
// into different pieces, since the result must not depend on how the input is split.
void tst_CertTool::sha1()
{
    // Feeds data in pieces of at most chunk bytes, the last one shorter, and returns the digest in
    // hex. chunk must be at least 1 or the loop would not advance.
    auto digest = [](const QByteArray &data, int chunk) {
        sha1_state state;
        sha1_init(&state);
        for (int pos = 0; pos < data.size(); pos += chunk)
            sha1_write(&state, reinterpret_cast<const unsigned char *>(data.constData()) + pos,
                qMin(chunk, data.size() - pos));
        // A null pointer has to be ignored even with a length of 5; the digests below match only
        // if this call adds nothing.
        sha1_write(&state, nullptr, 5);
        sha1_final(&state);
        return QByteArray(reinterpret_cast<const char *>(state.buffer), 20).toHex();
    };
    QCOMPARE(digest("abc", 3), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    QCOMPARE(digest(QByteArray(), 1), QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    QCOMPARE(digest(QByteArray(1000000, 'a'), 4096),
        QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f"));
    // Lengths around the padding boundaries, fed whole and in odd pieces.
    QByteArray data;
    // The step of 7 gives 200 different byte values, so a byte lost or put in the wrong place
    // changes the digest.
    for (int i = 0; i < 200; ++i)
        data.append(char(i * 7 + 3));
    // Padding needs at least 9 bytes in a 64-byte block, so 55 bytes still fit into one block and
    // 56 need a second; the range also covers the same step at 119 and 120.
    for (int length = 0; length <= 200; ++length) {
        const QByteArray part = data.left(length);
        const QByteArray expected
            = QCryptographicHash::hash(part, QCryptographicHash::Sha1).toHex();
        QCOMPARE(digest(part, qMax(1, length)), expected);
        // 13 does not divide 64, so pieces straddle block borders: the fifth covers bytes 52 to
        // 64. Pieces of 64 fill whole blocks instead.
        QCOMPARE(digest(part, 13), expected);
        QCOMPARE(digest(part, 64), expected);
    }
}

// A main function without a GUI application, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_CertTool)
#include "tst_certtool.moc"
