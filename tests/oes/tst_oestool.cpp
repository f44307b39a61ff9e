// oes-tool from the command line: a seal made into a new store is listed,
// signs, and verifies with the tool and with the openssl command; its files
// are private; the PIN opens the key and nothing else does.
#include "oestest.h"

#include "oes-seal.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace OesTest;

namespace {

// Passed to the tool on standard input with a line end added, never as an argument.
const QByteArray kPin = "pin-for-tool";
const QString kProperty = QStringLiteral("/Doc_0/Signs/Sign_0/Signature.xml");

// The outcome of one finished program. An exit of -1 means that it did not start or ended
// abnormally, which keeps a crash apart from the codes 0, 1 and 2 that the tests expect of the
// tool.
struct Run
{
    int exit = -1;
    QByteArray out, err;
};

Run runProgram(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the channel gives the program an end of input, so one that reads to the end does not
    // wait for more.
    p.closeWriteChannel();
    // The limit is five minutes, in milliseconds; starting has its own limit of ten seconds.
    p.waitForFinished(300000);
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Run tool(const QStringList &args, const QByteArray &input = QByteArray())
{
    return runProgram(QStringLiteral(OES_TOOL), args, input);
}

// The mask keeps the permission bits with the set-id and sticky bits and drops the file type, so
// 0600 compares directly. A path that cannot be read gives -1, which no expected mode equals.
int mode(const QString &path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The tests build on one store and run in the order declared. The first expects the list to hold
// exactly one seal, so it has to come before oneStoreOnePin, which adds a second.
class tst_OesTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void madeSealSignsAndVerifies();
    void opensslAgrees();
    void oneStoreOnePin();
    void stampPicture();
    void usageErrors_data();
    void usageErrors();

private:
    // Deletes the folder with everything in it when the test object goes away.
    QTemporaryDir m_dir;
    QString m_store, m_id, m_doc, m_value;
};

void tst_OesTool::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // None of these folders exist yet, so the tool has to create the whole path.
    m_store = m_dir.path() + QStringLiteral("/home/.config/Mirvex/seals");
    const Run made = tool({ "--store", m_store, "make-seal", QStringLiteral("测试合同专用章"), "--pin-stdin" },
                          kPin + '\n');
    QVERIFY2(made.exit == 0, made.err.constData());
    // make-seal prints the id, a tab and the name. The id is kept, as the later commands choose
    // the seal by it and the store names the seal's folder after it.
    const QList<QByteArray> fields = made.out.trimmed().split('\t');
    QCOMPARE(fields.size(), 2);
    m_id = QString::fromUtf8(fields[0]);
    QCOMPARE(QString::fromUtf8(fields[1]), QStringLiteral("测试合同专用章"));
    m_doc = m_dir.path() + QStringLiteral("/Signature.xml");
    QVERIFY(MirvexTest::writeFile(m_doc, "<Signature>the signed document</Signature>"));
    m_value = m_dir.path() + QStringLiteral("/SignedValue.dat");
}

void tst_OesTool::madeSealSignsAndVerifies()
{
    const Run list = tool({ "--store", m_store, "list" });
    QCOMPARE(list.exit, 0);
    // The whole output is compared, so an extra seal or line would fail the test.
    QCOMPARE(QString::fromUtf8(list.out), m_id + QStringLiteral("\t测试合同专用章\n"));

    // The keys stay private to their owner.
    const QString folder = m_store + '/' + m_id;
    // Both folders are closed to others too, not just the key file inside them.
    QCOMPARE(mode(m_store), 0700);
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(folder + "/signer.key"), 0600);

    // No PIN is given: what the seal says about itself can be read without opening the key.
    const Run info = tool({ "--store", m_store, "info", "--seal", m_id });
    QCOMPARE(info.exit, 0);
    const QString text = QString::fromUtf8(info.out);
    for (const QString &line : { QStringLiteral("version: 4"), QStringLiteral("vendor: mirvex"),
                                 QStringLiteral("name: 测试合同专用章"),
                                 QStringLiteral("signer certificate: 测试合同专用章"),
                                 QStringLiteral("maker: Mirvex 电子印章制作"),
                                 QStringLiteral("picture: 40 x 40 mm") })
        QVERIFY2(text.contains(line), qPrintable(text));

    const Run signedRun = tool({ "--store", m_store, "sign", "--seal", m_id, "--file", m_doc,
                                 "--property", kProperty, "--out", m_value, "--pin-stdin" },
                               kPin + '\n');
    QVERIFY2(signedRun.exit == 0, signedRun.err.constData());

    // Kept as a list because it is run three times: as it is, with a trust folder in front, and
    // with another document.
    const QStringList verify = { "--store", m_store, "verify", "--value", m_value, "--file", m_doc,
                                 "--property", kProperty, "--seal", m_id };
    const Run untrusted = tool(verify);
    // An untrusted signer still exits with 0; only the printed text tells the two valid results
    // apart.
    QCOMPARE(untrusted.exit, 0);
    QCOMPARE(untrusted.out, QByteArray("valid, signer not trusted\n"));

    const QString trust = m_dir.path() + QStringLiteral("/trust");
    QVERIFY(QDir().mkpath(trust));
    // The maker's certificate issued the signer's, so trusting it is enough to make the same value
    // fully valid.
    QVERIFY(QFile::copy(folder + "/maker.pem", trust + "/maker.pem"));
    const Run trusted = tool(QStringList { "--trust", trust } + verify);
    QCOMPARE(trusted.exit, 0);
    QCOMPARE(trusted.out, QByteArray("valid\n"));

    const QString otherDoc = m_dir.path() + QStringLiteral("/other.xml");
    QVERIFY(MirvexTest::writeFile(otherDoc, "<Signature>another document</Signature>"));
    QStringList changed = verify;
    // Replaces the path after --file and nothing else, so the refusal comes from the document
    // alone.
    changed[changed.indexOf(m_doc)] = otherDoc;
    const Run notValid = tool(changed);
    QCOMPARE(notValid.exit, 1);
    QCOMPARE(notValid.out, QByteArray("not valid\n"));
    // The result goes to standard output, the code that explains it to standard error.
    QVERIFY2(notValid.err.contains("0x3101"), notValid.err.constData());

    // The output gets a new name because m_value already exists; the last check can then show that
    // a refused signing leaves no file behind.
    const Run wrongPin = tool({ "--store", m_store, "sign", "--seal", m_id, "--file", m_doc,
                                "--property", kProperty, "--out", m_value + ".2", "--pin-stdin" },
                              "not-the-pin\n");
    QCOMPARE(wrongPin.exit, 1);
    QVERIFY2(wrongPin.err.contains("0x2002"), wrongPin.err.constData());
    QVERIFY(!QFile::exists(m_value + ".2"));
}

// What the provider signs and stores, the standard tools read.
void tst_OesTool::opensslAgrees()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("the openssl command is not installed");
    const QString folder = m_store + '/' + m_id;
    // Makes the value when this test is run alone; otherwise the one from madeSealSignsAndVerifies
    // is used.
    if (!QFile::exists(m_value))
        QVERIFY(tool({ "--store", m_store, "sign", "--seal", m_id, "--file", m_doc, "--property",
                       kProperty, "--out", m_value, "--pin-stdin" },
                     kPin + '\n').exit == 0);

    // TBS_Sign and the signer's signature, taken out of the value.
    const QByteArray value = MirvexTest::readFile(m_value);
    oes::SignatureValue parsed;
    QVERIFY(oes::parseSignatureValue(view(value), parsed));
    const QString tbs = m_dir.path() + "/tbs.der", sig = m_dir.path() + "/sig.der",
                  pub = m_dir.path() + "/signer-pub.pem";
    // Written out byte for byte as found in the value, because the signature covers exactly this
    // encoding.
    QVERIFY(MirvexTest::writeFile(tbs, QByteArray(reinterpret_cast<const char *>(parsed.toSign.data), int(parsed.toSign.size))));
    QVERIFY(MirvexTest::writeFile(sig, QByteArray(reinterpret_cast<const char *>(parsed.signature.data), int(parsed.signature.size))));
    // pkeyutl is given a bare public key here, so the key is first taken out of the signer's
    // certificate.
    const Run key = runProgram(openssl, { "x509", "-in", folder + "/signer.pem", "-pubkey", "-noout", "-out", pub });
    QCOMPARE(key.exit, 0);
    // With -rawin openssl hashes the data itself using SM3. SM2 mixes the signer's ID into that
    // hash, so a different distid would make a good signature fail. The list ends with "-in" so
    // that each run only adds its file.
    const QStringList pkeyutl = { "pkeyutl", "-verify", "-rawin", "-digest", "sm3", "-pkeyopt",
                                  "distid:1234567812345678", "-pubin", "-inkey", pub, "-sigfile", sig, "-in" };
    const Run good = runProgram(openssl, pkeyutl + QStringList { tbs });
    QVERIFY2(good.exit == 0 && good.out.contains("Signature Verified Successfully"), good.out + good.err);
    QByteArray changed = MirvexTest::readFile(tbs);
    // One changed bit under the same signature must fail, which shows that the success before it
    // was a real check.
    changed[changed.size() - 1] = char(changed.at(changed.size() - 1) ^ 1);
    QVERIFY(MirvexTest::writeFile(tbs + ".changed", changed));
    QVERIFY(runProgram(openssl, pkeyutl + QStringList { tbs + ".changed" }).exit != 0);

    // The maker's certificate is given as the only CA file, so success shows that it issued the
    // signer's certificate.
    const Run chain = runProgram(openssl, { "verify", "-CAfile", folder + "/maker.pem", folder + "/signer.pem" });
    QVERIFY2(chain.exit == 0, chain.out + chain.err);

    const QString keyFile = folder + "/signer.key";
    // The exact PIN must open the key while a wrong and an empty one must not. A key stored
    // unencrypted would open with all three.
    QCOMPARE(runProgram(openssl, { "pkey", "-in", keyFile, "-noout", "-passin", "pass:" + QString::fromUtf8(kPin) }).exit, 0);
    QVERIFY(runProgram(openssl, { "pkey", "-in", keyFile, "-noout", "-passin", "pass:wrong-pin" }).exit != 0);
    QVERIFY(runProgram(openssl, { "pkey", "-in", keyFile, "-noout", "-passin", "pass:" }).exit != 0);
}

// A second seal joins the store only with the PIN of the seals already
// there, so that one login opens them all.
void tst_OesTool::oneStoreOnePin()
{
    // The PIN is usable in itself but differs from that of the first seal, so the tool must refuse
    // it as a wrong PIN.
    const Run refused = tool({ "--store", m_store, "make-seal", QStringLiteral("财务专用章"), "--pin-stdin" },
                             "another-pin\n");
    QCOMPARE(refused.exit, 1);
    QVERIFY2(refused.err.contains("0x2002"), refused.err.constData());
    const Run added = tool({ "--store", m_store, "make-seal", QStringLiteral("财务专用章"), "--pin-stdin" },
                           kPin + '\n');
    QVERIFY2(added.exit == 0, added.err.constData());
    // One seal from initTestCase and one added here make two lines, so the refused attempt left
    // nothing in the list.
    QCOMPARE(tool({ "--store", m_store, "list" }).out.count('\n'), 2);
    // A new store has no seals whose PIN could disagree, so it is the PIN of five characters
    // itself that is refused.
    const Run shortPin = tool({ "--store", m_dir.path() + "/fresh", "make-seal", "X", "--pin-stdin" }, "12345\n");
    QCOMPARE(shortPin.exit, 1);
}

void tst_OesTool::stampPicture()
{
    // The library is loaded into this process and has no --store option, so the variable tells it
    // which store to use. It is removed again after the last library call.
    qputenv("MIRVEX_SEAL_STORE", m_store.toUtf8());
    Api api;
    QVERIFY(api.load(OES_LIBRARY));
    QByteArray id = m_id.toUtf8();
    int rc = -1;
    // Neither the seal nor its picture needs a login, so none is made here.
    QByteArray seal = fetch([&](unsigned char *b, int *l) { return api.getSeal(uc(id), id.size(), b, l); }, &rc);
    QCOMPARE(rc, OES_OK);
    int w = 0, h = 0;
    const QByteArray png = fetch(
        [&](unsigned char *b, int *l) { return api.getSealImage(uc(seal), seal.size(), 0, b, l, &w, &h); }, &rc);
    QCOMPARE(rc, OES_OK);
    qunsetenv("MIRVEX_SEAL_STORE");
    QCOMPARE(w, 40);
    QImage image;
    QVERIFY(image.loadFromData(png, "PNG"));
    // 480 pixels for 40 mm make 12 pixels to the millimetre.
    QCOMPARE(image.size(), QSize(480, 480));
    // A round stamp: clear corners, a red ring and a red star in the middle.
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(image.pixel(477, 477)), 0);
    // The centre lies on the star; the other two points lie on the ring, 14 pixels in from the top
    // edge and from the left edge. The colours are held to limits and not to exact values.
    for (const QPoint &p : { QPoint(240, 240), QPoint(240, 6 + 8), QPoint(6 + 8, 240) }) {
        const QRgb c = image.pixel(p);
        QVERIFY2(qAlpha(c) > 200 && qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80,
                 qPrintable(QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y())));
    }
    // The name puts red on the upper arc, not on the lower one (between the
    // star and the ring).
    auto redIn = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 60; ++y)
            for (int x = 180; x < 300; ++x)
                n += qAlpha(image.pixel(x, y)) > 128;
        return n;
    };
    // Rows 40 to 99 must hold part of the name, and rows 370 to 429 must be quite empty.
    QVERIFY(redIn(40) > 500);
    QCOMPARE(redIn(370), 0);
}

void tst_OesTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList {};
    QTest::newRow("unknown command") << QStringList { "stamp" };
    // The arguments of a running program can be seen in the process list, so a PIN is taken from
    // standard input only.
    QTest::newRow("PIN as an argument") << QStringList { "sign", "--pin", "123456" };
    QTest::newRow("option without its value") << QStringList { "info", "--seal" };
    QTest::newRow("make-seal without a name") << QStringList { "make-seal", "--pin-stdin" };
    QTest::newRow("sign without --out") << QStringList { "sign", "--seal", "A", "--digest", "00", "--property", "p" };
    // Both options say what was signed, so giving the two together leaves it open which one
    // counts.
    QTest::newRow("both --digest and --file") << QStringList { "verify", "--value", "v", "--digest", "00", "--file", "f", "--property", "p" };
    // The text has an even length, so it is the characters and not the count that make it wrong.
    QTest::newRow("digest not hexadecimal") << QStringList { "verify", "--value", "v", "--digest", "xyz0", "--property", "p" };
}

void tst_OesTool::usageErrors()
{
    QFETCH(QStringList, args);
    // The store path does not exist and must still not exist afterwards: a wrong command line is
    // refused before anything is created.
    const Run r = tool(QStringList { "--store", m_dir.path() + "/unused" } + args);
    // Wrong usage exits with 2, apart from the 1 of a command that was understood but failed.
    QCOMPARE(r.exit, 2);
    QVERIFY(r.err.contains("usage: oes-tool"));
    QVERIFY(!QFileInfo::exists(m_dir.path() + "/unused"));
}

QTEST_GUILESS_MAIN(tst_OesTool)
#include "tst_oestool.moc"
