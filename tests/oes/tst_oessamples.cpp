// The seals and signature values of real documents made by other software:
// every version 4 value verifies (signer not trusted, as no trust folder
// holds their roots), the seals of version 4 and version 1 read, and values
// of other kinds cannot be checked.
#include "oestest.h"

#include "oes-seal.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace OesTest;

namespace {

// One signature folder of one package, with the bytes the tests need from it, so that no test has
// to open the zip again.
struct SampleValue
{
    QString file;
    QString folder; // of Signature.xml, SignedValue.dat and maybe Seal.esl
    // An empty seal makes everyValueOfTheSamples take the seal out of the value instead.
    QByteArray value, signatureXml, seal;
};

// Every SignedValue.dat of the sample packages.
QList<SampleValue> sampleValues(const QString &dir)
{
    // Each signature folder gives one item, so a package signed twice adds two and an unsigned one
    // adds none.
    QList<SampleValue> out;
    // Sorting by name keeps the order of the checks the same from run to run.
    const QStringList files = QDir(dir).entryList({ QStringLiteral("*.ofd") }, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QByteArray zip = MirvexTest::readFile(dir + '/' + file);
        for (const QString &name : zipNames(zip)) {
            // The slash in the suffix asks for an entry inside a folder, whose path is cut off
            // below.
            if (!name.endsWith(QLatin1String("/SignedValue.dat")))
                continue;
            SampleValue v;
            v.file = file;
            // Sections 0 to -2 drop the last part of the path:
            // "Doc_0/Signs/Sign_0/SignedValue.dat" gives "Doc_0/Signs/Sign_0".
            v.folder = name.section('/', 0, -2);
            v.value = zipEntry(zip, name);
            v.signatureXml = zipEntry(zip, v.folder + QStringLiteral("/Signature.xml"));
            v.seal = zipEntry(zip, v.folder + QStringLiteral("/Seal.esl"));
            out << v;
        }
    }
    return out;
}

// The seal as it stands inside the signature value, not the Seal.esl beside it. The result is
// empty when the value does not parse, so a caller that needs a seal has to check for that.
QByteArray sampleSeal(const QString &file, const QString &folder)
{
    const QByteArray zip = MirvexTest::readFile(MirvexTest::samplesDir() + '/' + file);
    const QByteArray value = zipEntry(zip, folder + QStringLiteral("/SignedValue.dat"));
    oes::SignatureValue parsed;
    if (!oes::parseSignatureValue(view(value), parsed))
        return QByteArray();
    // This constructor copies the bytes, so the result outlives the local value they were parsed
    // from.
    return QByteArray(reinterpret_cast<const char *>(parsed.seal.data), int(parsed.seal.size));
}

} // namespace

class tst_OesSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyValueOfTheSamples();
    void sealInformation_data();
    void sealInformation();
    void sealPictures_data();
    void sealPictures();
    void changedSignatureXmlIsNotValid();

private:
    Api m_api;
    // Stays null when initTestCase skips or fails before making the store.
    Store *m_store = nullptr;
    QString m_dir;
};

void tst_OesSamples::initTestCase()
{
    m_dir = MirvexTest::samplesDir();
    // A skip in initTestCase skips every test of the class, so a machine without the samples
    // reports no failure.
    if (!QDir(m_dir).exists())
        QSKIP("the sample documents are not present (MIRVEX_SAMPLES)");
    QVERIFY(m_api.load(OES_LIBRARY));
    m_store = new Store; // an empty store and no trust folder
}

void tst_OesSamples::cleanupTestCase()
{
    // Qt calls this even after a skipped initTestCase; deleting a null pointer then does nothing.
    delete m_store;
}

void tst_OesSamples::everyValueOfTheSamples()
{
    // The loop checks nothing when no package is found, so the counts compared at the end are what
    // proves that the samples were really read.
    int version4 = 0, version1 = 0, others = 0;
    for (const SampleValue &v : sampleValues(m_dir)) {
        const QString where = v.file + ':' + v.folder;
        // Turns a place such as "a.ofd:Doc_0/Signs/Sign_0" into the flat name
        // "a.ofd_Doc_0_Signs_Sign_0", which has no path separator left.
        const QString seedName = QString(where).replace('/', '_').replace(':', '_');
        addSeed(seedName + ".value", v.value);
        oes::SignatureValue parsed;
        // The digest covers the bytes of Signature.xml exactly as stored in the zip; the property
        // is that entry's path with a slash in front.
        QByteArray digest = sm3(v.signatureXml);
        QByteArray property = '/' + v.folder.toUtf8() + "/Signature.xml";
        // Verification runs before the value is parsed here, so values that the parser refuses go
        // through the library too.
        const int rc = verifyValue(m_api, v.value, digest, property, v.seal);
        if (!oes::parseSignatureValue(view(v.value), parsed)) {
            // GB/T 35275 signatures and bare SM2 values are not seals.
            QVERIFY2(OES_VERIFY_COULD_NOT_CHECK(rc), qPrintable(where));
            ++others;
            continue;
        }
        // A Seal.esl of the package is preferred; otherwise the seal embedded in the value is
        // used, which makes the second verification below differ from the first by passing a seal
        // at all.
        const QByteArray seal = v.seal.isEmpty()
            ? QByteArray(reinterpret_cast<const char *>(parsed.seal.data), int(parsed.seal.size))
            : v.seal;
        addSeed(seedName + ".seal", seal);
        if (parsed.version == 1) {
            // A version 1 value parses, yet verifying it is refused by version, so the checks
            // meant for version 4 are skipped.
            QCOMPARE(rc, OES_ERR_UNSUPPORTED_VERSION);
            ++version1;
            continue;
        }
        QCOMPARE(parsed.version, int64_t(4));
        // This is the best result possible here: the other tests show that a wrong digest,
        // property, seal or signature gives a code of its own.
        QVERIFY2(rc == OES_ERR_SIGNER_UNTRUSTED,
                 qPrintable(where + QStringLiteral(": 0x%1").arg(rc, 0, 16)));
        // The embedded seal is the seal: giving it changes nothing.
        QCOMPARE(verifyValue(m_api, v.value, digest, property, seal), OES_ERR_SIGNER_UNTRUSTED);
        ++version4;
    }
    // These two counts are exact, so adding a sample of either version means changing them; values
    // of other kinds only have a lower bound.
    QCOMPARE(version4, 6);
    QCOMPARE(version1, 1);
    QVERIFY(others >= 2);
}

void tst_OesSamples::sealInformation_data()
{
    QTest::addColumn<QString>("file");
    // The position in the list is the item number passed to the library, so each row needs eleven
    // strings in this order.
    QTest::addColumn<QStringList>("expected"); // the eleven items, the certificate as its CN
    QTest::newRow("v4 ofdrw__1") << "ofdrw__1.ofd"
        << QStringList { "33010600000001", "4", "GOMAIN", "3", "国家税务总局浙江省税务局",
                         "浙江省税务监制章电子证书", "20191023160000Z", "20230528160000Z",
                         "20191024000000Z", "国家税务总局电子印章制作系统", "1.2.156.10197.1.501" };
    QTest::newRow("v4 ofdrw__h") << "ofdrw__h.ofd"
        << QStringList { "51f044b76510434e9bc67a1185c2fba5", "4", "OFDR&WTest", "3",
                         "OFD R&W 测试用印章", "Test Certificate", "20200422020900Z",
                         "20220422020900Z", "20200422020900Z", "Test Certificate",
                         "1.2.156.10197.1.501" };
    // Version 1 dates are UTCTime; this seal lists the text "1" where a
    // certificate belongs.
    QTest::newRow("v1 ofdrw__n") << "ofdrw__n.ofd"
        << QStringList { "esID", "1", "dms360.cn", "1", "某某省人力资源和社会测试章", "",
                         "191218125346Z", "291218125346Z", "191218125346Z", "www.dms360.cn",
                         "1.2.156.10197.1.501" };
}

void tst_OesSamples::sealInformation()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    const QByteArray seal = sampleSeal(file, QStringLiteral("Doc_0/Signs/Sign_0"));
    QVERIFY(!seal.isEmpty());
    // Each item is asked for on its own, and every one must succeed, even where its text is
    // expected to be empty.
    for (int item = 0; item < 11; ++item) {
        int rc = -1;
        const QByteArray bytes = sealInfoItem(m_api, seal, item, &rc);
        QCOMPARE(rc, OES_OK);
        QString text = QString::fromUtf8(bytes);
        if (item == 5) {
            oes::X509Ptr cert = oes::readCertificate(view(bytes));
            // Bytes that are there must parse as a certificate and missing bytes must not. Without
            // this, an unreadable certificate would become an empty name and pass for the row that
            // expects none.
            QCOMPARE(bool(cert), !bytes.isEmpty());
            text = cert ? QString::fromStdString(oes::certificateCommonName(cert.get())) : QString();
        }
        QCOMPARE(text, expected.at(item));
    }
}

void tst_OesSamples::sealPictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("expectedRc");
    // Serves for the height as well, as both samples with a readable picture are square in
    // millimetres.
    QTest::addColumn<int>("widthMm");
    QTest::addColumn<int>("pixels");
    // An "ofd" picture is a small OFD document, not a picture.
    QTest::newRow("ofd picture of ofdrw__999") << "ofdrw__999.ofd" << OES_ERR_UNSUPPORTED_PICTURE << 0 << 0;
    // The zeros are never compared: the test returns once the expected refusal is confirmed.
    QTest::newRow("ofd picture of ofdrw__1") << "ofdrw__1.ofd" << OES_ERR_UNSUPPORTED_PICTURE << 0 << 0;
    QTest::newRow("PNG of ofdrw__h") << "ofdrw__h.ofd" << OES_OK << 40 << 400;
    QTest::newRow("PNG of the v1 seal of ofdrw__n") << "ofdrw__n.ofd" << OES_OK << 33 << 125;
}

void tst_OesSamples::sealPictures()
{
    QFETCH(QString, file);
    QFETCH(int, expectedRc);
    QFETCH(int, widthMm);
    QFETCH(int, pixels);
    QByteArray seal = sampleSeal(file, QStringLiteral("Doc_0/Signs/Sign_0"));
    int w = 0, h = 0, rc = -1;
    // The lambda adds the seal and the places for the size to the buffer and length that fetch
    // hands it.
    const QByteArray picture = fetch(
        [&](unsigned char *b, int *l) { return m_api.getSealImage(uc(seal), seal.size(), 0, b, l, &w, &h); },
        &rc);
    QCOMPARE(rc, expectedRc);
    if (rc != OES_OK)
        return;
    QCOMPARE(w, widthMm);
    QCOMPARE(h, widthMm);
    QImage image;
    // The size in millimetres comes from the seal call, the size in pixels only from decoding the
    // picture itself.
    QVERIFY(image.loadFromData(picture));
    QCOMPARE(image.width(), pixels);
}

void tst_OesSamples::changedSignatureXmlIsNotValid()
{
    const QByteArray zip = MirvexTest::readFile(m_dir + QStringLiteral("/ofdrw__999.ofd"));
    const QString folder = QStringLiteral("Doc_0/Signs/Sign_0");
    const QByteArray value = zipEntry(zip, folder + "/SignedValue.dat");
    QByteArray xml = zipEntry(zip, folder + "/Signature.xml");
    const QByteArray property = "/Doc_0/Signs/Sign_0/Signature.xml";
    // The untouched XML must pass first, so that the next result can come only from the changed
    // letter.
    QCOMPARE(verifyValue(m_api, value, sm3(xml), property), OES_ERR_SIGNER_UNTRUSTED);
    // Changes the case of one letter and keeps the length. If the text were not found, the digest
    // would stay the same and the last comparison would fail, so the test cannot pass by accident.
    xml.replace("KingGrid", "KingGriD");
    QCOMPARE(verifyValue(m_api, value, sm3(xml), property), OES_ERR_DIGEST_MISMATCH);
}

// A QCoreApplication is enough, as QImage decodes pictures without a GUI application.
QTEST_GUILESS_MAIN(tst_OesSamples)
#include "tst_oessamples.moc"
