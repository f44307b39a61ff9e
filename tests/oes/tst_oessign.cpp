// Signing with a seal of the store and verifying the value: what tampering
// makes "not valid", what makes "could not check", and when signing is
// refused.
#include "oestest.h"

#include "oes-errors.h"
#include "oes-seal.h"

#include <openssl/pem.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace OesTest;

namespace {

// The seals are added to the stores with this PIN, and init logs in with it.
const QByteArray kPin = "correct horse";
const QByteArray kProperty = "/Doc_0/Signs/Sign_0/Signature.xml";

// Flips the lowest bit of the last byte, so 0x30 becomes 0x31. The length stays the same and the
// DER headers before it still hold, which leaves a value or a seal readable with only its closing
// signature wrong. The array must not be empty, as the index is size - 1.
QByteArray flipLastByte(QByteArray der)
{
    der[der.size() - 1] = char(der.at(der.size() - 1) ^ 0x01);
    return der;
}

// A value over the given seal bytes, signed with the seal's signer key,
// without any check: tests build what OES_Sign would refuse to make.
QByteArray craftValue(const QByteArray &seal, const oes::MadeSeal &signer, const QByteArray &digest,
                      int64_t signTime, const QByteArray &property = kProperty)
{
    // The result is empty when the value cannot be made, so a test that starts from a good value
    // checks for that first.
    oes::Buffer value;
    if (!oes::makeSignatureValue(view(seal), signer.signerCert.get(), signer.signerKey.get(),
                                 property.toStdString(), view(digest), signTime, value))
        return QByteArray();
    return toQ(value);
}

} // namespace

// The tests share one store with two seals and one loaded library, whose login lasts from call to
// call. Some tests make a local Store, which the library then uses in place of the shared one, and
// leave the library logged out.
class tst_OesSign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void signThenVerify();
    void sizingCallAndFetchGiveOneValue();
    void tamperedIsNotValid_data();
    void tamperedIsNotValid();
    void unreadableCannotBeChecked_data();
    void unreadableCannotBeChecked();
    void signingRefused_data();
    void signingRefused();
    void loginNeedsEncryptedKeys();
    void unreadableKeyIsNotAWrongPin_data();
    void unreadableKeyIsNotAWrongPin();
    void copiesLogInSeparately();

private:
    Store *m_store = nullptr;
    Api m_api;
    // Both seals belong to the same store; the second serves as the wrong seal and the wrong
    // signer.
    oes::MadeSeal m_seal, m_other;
    QByteArray m_id, m_sealData, m_digest;
    // Taken once, so that every period and signing time of the tests is counted from the same
    // moment.
    int64_t m_now = 0;
};

void tst_OesSign::initTestCase()
{
    QVERIFY(m_api.load(OES_LIBRARY));
    m_store = new Store;
    m_now = oes::currentTime();
    // Both seals run from ten days ago for 365 days, so they end 355 days from now and the present
    // lies well inside.
    QVERIFY(m_store->add(sealRequest("合同专用章", m_now - 10 * kDay, 365), kPin, m_seal));
    QVERIFY(m_store->add(sealRequest("财务专用章", m_now - 10 * kDay, 365), kPin, m_other));
    m_id = QByteArray::fromStdString(m_seal.esId);
    m_sealData = toQ(m_seal.seal);
    // Any text will do, as signing and verifying see only the digest and never the document.
    m_digest = sm3("the Signature.xml of a document");
}

void tst_OesSign::cleanupTestCase()
{
    delete m_store;
}

void tst_OesSign::init()
{
    // Runs before every test function and every data row, so each starts logged in whatever the
    // one before it did. Tests about being logged out have to log out themselves.
    QCOMPARE(m_api.loginWith(kPin), OES_OK);
}

void tst_OesSign::signThenVerify()
{
    int rc = -1;
    // No signing time is given, so the time to verify against is read back from the value further
    // down.
    const QByteArray value = signDigest(m_api, m_id, kProperty, m_digest, QByteArray(), &rc);
    QCOMPARE(rc, OES_OK);
    addSeed(QStringLiteral("mirvex.value"), value);
    addSeed(QStringLiteral("mirvex.seal"), m_sealData);

    // The value is an SES_Signature over this seal, digest and property.
    oes::SignatureValue parsed;
    // Parsing the value here checks its contents apart from the library's own verification.
    QVERIFY(oes::parseSignatureValue(view(value), parsed));
    QCOMPARE(parsed.version, int64_t(4));
    QVERIFY(parsed.seal == view(m_sealData));
    QVERIFY(parsed.dataHash == view(m_digest));
    QCOMPARE(QByteArray::fromStdString(parsed.property), kProperty);
    QCOMPARE(parsed.signAlgorithm, std::string(OES_METHOD_SM2_SM3));

    // Without a trust folder the signer cannot be trusted; all else holds.
    QCOMPARE(verifyValue(m_api, value, m_digest, kProperty, m_sealData), OES_ERR_SIGNER_UNTRUSTED);
    // Leaving the seal out must give the same result, since the value carries the seal itself.
    QCOMPARE(verifyValue(m_api, value, m_digest, kProperty), OES_ERR_SIGNER_UNTRUSTED);
    // The time text is passed back just as it stands in the value, because a time that differs is
    // a reason to refuse.
    const QByteArray signTime = QByteArray::fromStdString(parsed.timeInfo);
    QCOMPARE(verifyValue(m_api, value, m_digest, kProperty, m_sealData, signTime, OES_METHOD_SM2_SM3),
             OES_ERR_SIGNER_UNTRUSTED);
}

// SM2 signatures are random; the sizing call signs and keeps its value so
// that the buffer it sized is filled with that same value.
void tst_OesSign::sizingCallAndFetchGiveOneValue()
{
    QByteArray previous;
    // Each round signs another digest, the text "0" to "7" hashed, so a value kept from the round
    // before would fail to verify.
    for (int i = 0; i < 8; ++i) {
        QByteArray sealId = m_id, property = kProperty, digest = sm3(QByteArray::number(i));
        QByteArray method = OES_METHOD_SM2_SM3;
        int need = 0;
        // A null buffer asks only for the length, which comes back in need.
        QCOMPARE(m_api.sign(uc(sealId), sealId.size(), uc(property), property.size(), uc(digest),
                            digest.size(), uc(method), method.size(), nullptr, 0, nullptr, &need),
                 OES_OK);
        // The buffer has exactly the size told. A DER-encoded SM2 signature can vary in length, as
        // its two numbers are stored without spare leading zeros, so signing afresh in the second
        // call might not fit.
        QByteArray value(need, '\0');
        int length = need;
        QCOMPARE(m_api.sign(uc(sealId), sealId.size(), uc(property), property.size(), uc(digest),
                            digest.size(), uc(method), method.size(), nullptr, 0, uc(value), &length),
                 OES_OK);
        QCOMPARE(length, need);
        QCOMPARE(verifyValue(m_api, value, digest, property), OES_ERR_SIGNER_UNTRUSTED);
        // Asking once more for the same digest must still give the kept value, not a new
        // signature.
        QCOMPARE(signDigest(m_api, m_id, kProperty, digest), value);
        // A new digest must replace the kept value.
        QVERIFY(value != previous);
        previous = value;
    }
}

void tst_OesSign::tamperedIsNotValid_data()
{
    QTest::addColumn<QString>("change");
    // Each row has its own code, so a tampered part must be named correctly and not merely
    // refused.
    QTest::addColumn<int>("expected");
    QTest::newRow("digest") << "digest" << OES_ERR_DIGEST_MISMATCH;
    QTest::newRow("property") << "property" << OES_ERR_PROPERTY_MISMATCH;
    QTest::newRow("time") << "time" << OES_ERR_TIME_MISMATCH;
    QTest::newRow("method") << "method" << OES_ERR_METHOD_MISMATCH;
    QTest::newRow("signature byte") << "signature" << OES_ERR_SIGNATURE_INVALID;
    QTest::newRow("another seal") << "seal" << OES_ERR_SEAL_MISMATCH;
    QTest::newRow("maker-signature byte") << "maker" << OES_ERR_SEAL_SIGNATURE_INVALID;
    QTest::newRow("another seal's signer") << "signer" << OES_ERR_SIGNER_NOT_IN_SEAL;
}

void tst_OesSign::tamperedIsNotValid()
{
    QFETCH(QString, change);
    QFETCH(int, expected);
    // Also inside the period of the certificates, so no row can fail because of a date.
    const int64_t signTime = m_now; // inside every period
    const QByteArray good = craftValue(m_sealData, m_seal, m_digest, signTime);
    QVERIFY(!good.isEmpty());
    const QByteArray goodTime = QByteArray::fromStdString(oes::formatGeneralizedTime(signTime));
    // The good value passes with seal and time given, so the one change made below is the cause of
    // each refusal.
    QCOMPARE(verifyValue(m_api, good, m_digest, kProperty, m_sealData, goodTime),
             OES_ERR_SIGNER_UNTRUSTED);

    // Every input starts out good and the chosen row spoils one of them. In the "signer" row the
    // signature itself is sound, but it is made with the key and certificate of the other seal,
    // which this seal does not list.
    QByteArray value = good, digest = m_digest, property = kProperty, seal = m_sealData;
    // The time given beside the value must match the one signed; the "time" row moves it by just
    // 1.
    QByteArray signTimeText = goodTime, method = OES_METHOD_SM2_SM3;
    if (change == "digest")
        digest = sm3("another document");
    else if (change == "property")
        property = "/Doc_0/Signs/Sign_1/Signature.xml";
    else if (change == "time")
        signTimeText = QByteArray::fromStdString(oes::formatGeneralizedTime(signTime + 1));
    else if (change == "method")
        method = "1.2.840.10045.4.3.2"; // ECDSA with SHA-256
    else if (change == "signature")
        value = flipLastByte(good);
    else if (change == "seal")
        seal = toQ(m_other.seal);
    else if (change == "signer")
        value = craftValue(m_sealData, m_other, m_digest, signTime);
    else if (change == "maker") {
        // The signer signs over a seal whose maker signature was changed.
        seal = flipLastByte(m_sealData);
        // The changed seal is both inside the value and passed beside it, so the two still agree
        // and the result is not a seal mismatch. The signer's signature covers the changed bytes
        // and holds as well, which leaves the maker's signature as the only fault.
        value = craftValue(seal, m_seal, m_digest, signTime);
    }
    const int rc = verifyValue(m_api, value, digest, property, seal, signTimeText, method);
    QCOMPARE(rc, expected);
    // The code must also fall in the "not valid" group, which is told apart from "could not
    // check".
    QVERIFY(OES_VERIFY_NOT_VALID(rc));
}

void tst_OesSign::unreadableCannotBeChecked_data()
{
    // The rows up to "a certificate instead of a value" break the outer structure; the others keep
    // it readable and spoil one part inside.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expected");
    QTest::newRow("value cut short") << "cut" << OES_ERR_MALFORMED_VALUE;
    QTest::newRow("a byte after the value") << "trailing" << OES_ERR_MALFORMED_VALUE;
    QTest::newRow("a certificate instead of a value") << "certificate" << OES_ERR_MALFORMED_VALUE;
    QTest::newRow("seal inside unreadable") << "seal" << OES_ERR_MALFORMED_SEAL;
    QTest::newRow("version other than 4") << "version" << OES_ERR_UNSUPPORTED_VERSION;
    QTest::newRow("signer certificate unreadable") << "signer" << OES_ERR_BAD_CERTIFICATE;
}

void tst_OesSign::unreadableCannotBeChecked()
{
    QFETCH(QString, change);
    QFETCH(int, expected);
    // craftValue does not check the seal it is given, so the "seal" row can wrap five bytes that
    // are no seal in a properly signed value.
    const QByteArray good = craftValue(m_sealData, m_seal, m_digest, m_now);
    QByteArray value;
    if (change == "cut")
        value = good.left(good.size() - 20);
    else if (change == "trailing")
        value = good + '\0';
    else if (change == "certificate")
        value = toQ(oes::certificateDer(m_seal.signerCert.get()));
    else if (change == "seal")
        value = craftValue(QByteArray("\x30\x03\x02\x01\x04", 5), m_seal, m_digest, m_now);
    else if (change == "version") {
        // TBS_Sign's first element, INTEGER 4, right after the two headers.
        value = good;
        // The first match is wanted. The bound keeps it within the leading headers, since the same
        // three bytes could turn up later inside the seal; with two headers of 4 bytes each the
        // match is at 8.
        const int at = value.indexOf(QByteArray("\x02\x01\x04", 3));
        QVERIFY(at > 0 && at < 16);
        // Only the number changes, so all lengths still hold. The signature no longer matches
        // either, yet the version is what must be reported.
        value[at + 2] = '\x05';
    } else if (change == "signer") {
        // The signed part is made properly and only what follows it is junk, so reading gets as
        // far as the certificate.
        const oes::Buffer tbs = oes::encodeToSign(view(m_sealData), m_now, view(m_digest),
                                                  kProperty.toStdString());
        const QByteArray junk = "no certificate";
        value = toQ(oes::encodeSignatureValue(oes::Bytes(tbs), view(junk), view(junk)));
    }
    // No seal is passed, so nothing but the value itself can lead to the result.
    const int rc = verifyValue(m_api, value, m_digest, kProperty);
    QCOMPARE(rc, expected);
    QVERIFY(OES_VERIFY_COULD_NOT_CHECK(rc));
}

void tst_OesSign::signingRefused_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("expected");
    QTest::newRow("without login") << "no login" << OES_ERR_NOT_LOGGED_IN;
    QTest::newRow("after a wrong PIN") << "wrong pin" << OES_ERR_NOT_LOGGED_IN;
    QTest::newRow("after logout") << "logout" << OES_ERR_NOT_LOGGED_IN;
    QTest::newRow("seal not in the store") << "unknown seal" << OES_ERR_SEAL_NOT_FOUND;
    QTest::newRow("time after the seal's end") << "late" << OES_ERR_SEAL_EXPIRED;
    QTest::newRow("time before the seal's start") << "early" << OES_ERR_SEAL_EXPIRED;
    QTest::newRow("certificate ended before the seal") << "cert ended" << OES_ERR_CERT_EXPIRED;
}

void tst_OesSign::signingRefused()
{
    QFETCH(QString, state);
    QFETCH(int, expected);
    // While this store lives the library works on it and not on m_store, so the shared seals
    // cannot be found.
    Store store;
    oes::MadeSeal seal;
    // The seal runs from 10 days ago to 10 days ahead, but its certificate already ended 5 days
    // ago. Day +11 is therefore after the seal, day -11 before it, and day -1 inside the seal's
    // period but after the certificate's. On day +11 both have ended, and the seal is the one to
    // be reported.
    oes::SealRequest request = sealRequest("限期章", m_now - 10 * kDay, 20);
    request.certEnd = m_now - 5 * kDay;
    QVERIFY(store.add(request, kPin, seal));
    // Loading the same file again gives the same library: start logged out.
    const Api &api = m_api;
    QCOMPARE(api.logout(), OES_OK);

    QByteArray id = QByteArray::fromStdString(seal.esId), time;
    if (state != "no login")
        QCOMPARE(api.loginWith(kPin), OES_OK);
    // The login before this one succeeded, so the row shows that a failed login also ends an
    // earlier good one.
    if (state == "wrong pin")
        QCOMPARE(api.loginWith("correct horse?"), OES_ERR_WRONG_PIN);
    if (state == "logout")
        QCOMPARE(api.logout(), OES_OK);
    if (state == "unknown seal")
        id = QByteArray::fromStdString(m_seal.esId); // a seal of another store
    if (state == "late")
        time = QByteArray::fromStdString(oes::formatGeneralizedTime(m_now + 11 * kDay));
    if (state == "early")
        time = QByteArray::fromStdString(oes::formatGeneralizedTime(m_now - 11 * kDay));
    if (state == "cert ended")
        time = QByteArray::fromStdString(oes::formatGeneralizedTime(m_now - kDay));
    int rc = -1;
    // The same call serves every row; only the login state, the seal id or the time differs.
    const QByteArray value = signDigest(api, id, kProperty, m_digest, time, &rc);
    QCOMPARE(rc, expected);
    QVERIFY(value.isEmpty());
    // Ends the login before the local store goes away.
    api.logout();
}

// Login opens only keys stored encrypted: a plain key would open with any
// PIN, and a store without seals has nothing to open.
void tst_OesSign::loginNeedsEncryptedKeys()
{
    Store store;
    const Api &api = m_api;
    // Even the usual PIN gets this answer, as no key is there to try it on.
    QCOMPARE(api.loginWith(kPin), OES_ERR_STORE_EMPTY);

    oes::MadeSeal seal;
    QVERIFY(store.add(sealRequest("明文章", m_now - kDay, 30), kPin, seal));
    const QString keyPath = store.sealFolder(seal) + "/signer.key";
    // The store wrote an encrypted key; it is removed so that the same key can take its place
    // unencrypted.
    QVERIFY(QFile::remove(keyPath));
    FILE *f = fopen(QFile::encodeName(keyPath).constData(), "w");
    QVERIFY(f);
    // With no cipher given, OpenSSL writes the private key in plain form and asks for no password.
    QVERIFY(PEM_write_PrivateKey(f, seal.signerKey.get(), nullptr, nullptr, 0, nullptr, nullptr));
    fclose(f);
    // The PIN the seal was made with is refused just like an arbitrary one, because neither is
    // needed to read a plain key.
    QCOMPARE(api.loginWith(kPin), OES_ERR_WRONG_PIN);
    QCOMPARE(api.loginWith("anything at all"), OES_ERR_WRONG_PIN);
}

// A key file that is not a regular file, or cannot be read, is said to be
// so: no PIN could open it.  A named pipe is not waited on.
void tst_OesSign::unreadableKeyIsNotAWrongPin_data()
{
    QTest::addColumn<QString>("kind");
    // In each row the signer key is removed first and something else may be put at its path; for
    // "missing" nothing is.
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("missing") << "missing";
    QTest::newRow("larger than any key") << "large";
}

void tst_OesSign::unreadableKeyIsNotAWrongPin()
{
    QFETCH(QString, kind);
    Store store;
    oes::MadeSeal seal;
    QVERIFY(store.add(sealRequest("管道章", m_now - kDay, 30), kPin, seal));
    const QString keyPath = store.sealFolder(seal) + "/signer.key";
    QVERIFY(QFile::remove(keyPath));
    const QByteArray native = QFile::encodeName(keyPath);
    // Opening a named pipe for reading normally blocks until a writer comes. None ever does here,
    // so a login that simply opened the file would hang the test.
    if (kind == "fifo")
        QCOMPARE(mkfifo(native.constData(), 0600), 0);
    if (kind == "folder")
        QVERIFY(QDir().mkdir(keyPath));
    if (kind == "large") {
        QFile big(keyPath);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 64 << 20 is 67108864 bytes; the length is set without writing any contents.
        QVERIFY(big.resize(qint64(64) << 20));
    }
    const Api &api = m_api;
    // The PIN is the right one, so blaming it would mislead the user.
    QCOMPARE(api.loginWith(kPin), OES_ERR_KEY_UNREADABLE);
    int rc = -1;
    const QByteArray told = fetch([&](unsigned char *b, int *l) { return api.getErrMessage(OES_ERR_KEY_UNREADABLE, b, l); }, &rc);
    QCOMPARE(rc, OES_OK);
    // The message must speak of the key file, not of the PIN.
    QCOMPARE(QString::fromUtf8(told), QStringLiteral("印章私钥文件不是普通文件或无法读取"));

    // Beside a seal whose key is there, a wrong PIN is still a wrong PIN.
    oes::MadeSeal other;
    // The store now holds one unreadable key and one good key. The good one decides the answer: a
    // wrong PIN is reported as such, and the right PIN logs in despite its neighbour.
    QVERIFY(store.add(sealRequest("好章", m_now - kDay, 30), kPin, other));
    QCOMPARE(api.loginWith("correct horse?"), OES_ERR_WRONG_PIN);
    QCOMPARE(api.loginWith(kPin), OES_OK);
    api.logout();
}

// The program folder's copy and the plug-in folder's copy are separate
// libraries: logging into one does not unlock the other.
void tst_OesSign::copiesLogInSeparately()
{
    // init logged in through m_api, and own loads the same file and so shares that library's
    // state. Without this logout own would already be logged in.
    m_api.logout();
    Api own, listed;
    QVERIFY(own.load(OES_LIBRARY));
    QVERIFY2(listed.load(OES_PLUGIN_LIBRARY), dlerror());
    // dlopen gives the same handle for a library already loaded, so different handles show that
    // there are two copies, each with its own state.
    QVERIFY(own.handle != listed.handle);
    QCOMPARE(listed.loginWith(kPin), OES_OK);
    int rc = -1;
    // Both copies get the same request on the same store, so only the login can make the
    // difference.
    signDigest(own, m_id, kProperty, m_digest, QByteArray(), &rc);
    QCOMPARE(rc, OES_ERR_NOT_LOGGED_IN);
    signDigest(listed, m_id, kProperty, m_digest, QByteArray(), &rc);
    QCOMPARE(rc, OES_OK);
    // init and cleanupTestCase do not reach this copy, so its login is ended here.
    listed.logout();
}

QTEST_GUILESS_MAIN(tst_OesSign)
#include "tst_oessign.moc"
