// Verification against periods and the trust folder: the signing time
// against the certificate's and the seal's periods, and the chains of the
// signer's and the maker's certificates to a root of the trust folder.
#include "oestest.h"

#include "oes-seal.h"

#include <openssl/pem.h>

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace OesTest;

namespace {

// Both tests that call `verifyValue` put this path into the signature value and pass the same path
// to the check, so a mismatch of the signed property can't be what fails a row.
const QByteArray kProperty = "/Doc_0/Signs/Sign_0/Signature.xml";

// A seal with what a test needs to sign with it and to trust it.
struct SealSet
{
    QByteArray seal;
    oes::PkeyPtr signerKey;
    oes::X509Ptr signerCert;
    // The root must stay at index 0: `chainsThroughAuthorities` tells the root from the
    // intermediate by position alone. A self-made maker is its own root and the single entry.
    std::vector<oes::X509Ptr> authorities; // root first
};

// Gives the certificate as PEM text, the form in which the tests write their trust folder files.
QByteArray pem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // `data` points into memory owned by the BIO, so the bytes are copied out before `BIO_free`
    // releases it.
    const QByteArray out(data, int(n));
    BIO_free(bio);
    return out;
}

// Signs the certificate again, with the standard SM2 user ID, as CAs that
// follow GM/T 0015 sign.
bool resignWithStandardId(X509 *cert, EVP_PKEY *issuerKey)
{
    // The user ID has to be set on the key context before `EVP_DigestSignInit`: SM2 hashes a value
    // derived from the ID ahead of the message, so a later ID would miss the digest.
    // `X509_sign_ctx` then replaces the certificate's signature in place.
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_pkey(nullptr, issuerKey, nullptr);
    bool ok = md && pctx
        && EVP_PKEY_CTX_set1_id(pctx, OES_SM2_DEFAULT_USER_ID, 16) > 0;
    if (ok) {
        EVP_MD_CTX_set_pkey_ctx(md, pctx);
        ok = EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, issuerKey) > 0
            && X509_sign_ctx(cert, md) > 0;
    }
    // A key context handed over with `EVP_MD_CTX_set_pkey_ctx` stays the caller's, so both
    // contexts are freed here. Both calls accept null, which covers a failed allocation above.
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
    return ok;
}

// A seal whose maker is certified by an intermediate authority under a
// root, or a self-made maker whose certificates carry standard-ID
// signatures.
bool buildSeal(const QString &chain, int64_t now, SealSet &out)
{
    // One period of 330 days around now serves the certificates and the seal alike, so in these
    // chains no date can be the reason for a refusal.
    const int64_t from = now - 30 * kDay, to = now + 300 * kDay;
    oes::PkeyPtr makerKey = oes::newSm2Key();
    oes::X509Ptr makerCert;
    out.signerKey = oes::newSm2Key();
    if (chain == "intermediate") {
        oes::PkeyPtr rootKey = oes::newSm2Key(), midKey = oes::newSm2Key();
        oes::X509Ptr root = oes::makeCertificate("测试根", rootKey.get(), nullptr, nullptr, from, to, true);
        oes::X509Ptr mid = oes::makeCertificate("测试中级", midKey.get(), root.get(), rootKey.get(), from, to, true);
        // The maker's certificate is made before `mid` is moved into `authorities`; after the move
        // `mid.get()` would be null.
        makerCert = oes::makeCertificate("制章者", makerKey.get(), mid.get(), midKey.get(), from, to, true);
        out.authorities.push_back(std::move(root));
        out.authorities.push_back(std::move(mid));
    } else {
        makerCert = oes::makeCertificate("制章者", makerKey.get(), nullptr, nullptr, from, to, true);
        // The self-made maker signs itself, so its own key signs again. This comes before the
        // signer's certificate is issued from it and before the seal takes its encoding.
        if (!makerCert || !resignWithStandardId(makerCert.get(), makerKey.get()))
            return false;
    }
    out.signerCert = oes::makeCertificate("签章人", out.signerKey.get(), makerCert.get(),
                                          makerKey.get(), from, to, false);
    if (!makerCert || !out.signerCert)
        return false;
    // The issuer's key signs a certificate, so the signer's is signed again with the maker's key,
    // not the signer's own.
    if (chain == "standard id" && !resignWithStandardId(out.signerCert.get(), makerKey.get()))
        return false;

    oes::SealContent content;
    content.vendorId = "test";
    content.esId = "CHAIN1";
    content.name = "链测试章";
    // The seal embeds the certificate's encoding, so this has to follow the second signature;
    // taken earlier, the seal would carry the old one.
    content.certs.push_back(oes::certificateDer(out.signerCert.get()));
    content.createDate = content.validStart = from;
    content.validEnd = to;
    const QByteArray png = stampPicture();
    content.picture.assign(png.begin(), png.end());
    const oes::Buffer info = oes::encodeSealInfo(content);
    oes::Buffer signature;
    // The maker signs the encoded seal info, and `encodeSeal` below receives the very same bytes.
    // Encoding the content afresh after signing could put bytes under the signature that it
    // doesn't cover.
    if (!oes::sm2Sign(makerKey.get(), oes::Bytes(info), signature))
        return false;
    out.seal = toQ(oes::encodeSeal(oes::Bytes(info), oes::Bytes(oes::certificateDer(makerCert.get())),
                                   oes::Bytes(signature)));
    // Moved only now, since the seal needed its encoding above. An intermediate chain leaves the
    // maker out of `authorities`: its certificate then travels in the seal alone.
    if (chain != "intermediate")
        out.authorities.push_back(std::move(makerCert));
    return true;
}

} // namespace

// Tests a loaded seal library from outside: each case builds seals and signatures with the `oes`
// functions, arranges files in a temporary trust folder or store, and compares the library's
// return code. The two data-driven tests share the library and the clock reading set up in
// `initTestCase`, while the two about pipes and links load a library of their own after altering
// the store.
class tst_OesTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void periodsAndTrust_data();
    void periodsAndTrust();
    void chainsThroughAuthorities_data();
    void chainsThroughAuthorities();
    void pipesInTheStoreDoNotBlock();
    void linkedKeyIsNotRead();

private:
    Api m_api;
    // Read once, so that the day offsets of all rows count from the same moment.
    int64_t m_now = 0;
};

void tst_OesTrust::initTestCase()
{
    QVERIFY(m_api.load(OES_LIBRARY));
    m_now = oes::currentTime();
}

void tst_OesTrust::periodsAndTrust_data()
{
    // Days relative to now; a certificate bound of 0 takes the seal's.
    QTest::addColumn<int>("sealFrom");
    QTest::addColumn<int>("sealTo");
    QTest::addColumn<int>("certFrom");
    QTest::addColumn<int>("certTo");
    QTest::addColumn<int>("makerTo");
    QTest::addColumn<int>("signedAt");
    QTest::addColumn<QString>("trust");
    QTest::addColumn<int>("expected");
    QTest::newRow("no trust folder") << -10 << 300 << 0 << 0 << 0 << 0 << "none" << OES_ERR_SIGNER_UNTRUSTED;
    QTest::newRow("maker's certificate in it") << -10 << 300 << 0 << 0 << 0 << 0 << "maker" << OES_OK;
    QTest::newRow("only a foreign root") << -10 << 300 << 0 << 0 << 0 << 0 << "foreign" << OES_ERR_SIGNER_UNTRUSTED;
    // The seal runs from day -10 and the certificate from day -5, so day -8 lies inside the seal's
    // period but outside the certificate's.
    QTest::newRow("signed before the certificate's start")
        << -10 << 300 << -5 << 0 << 0 << -8 << "maker" << OES_ERR_CERT_NOT_VALID_AT_SIGN_TIME;
    // The certificate ends on day -2 while the seal runs on to day 300, so signing on day -1
    // breaks the certificate's period alone.
    QTest::newRow("signed after the certificate's end")
        << -10 << 300 << 0 << -2 << 0 << -1 << "maker" << OES_ERR_CERT_NOT_VALID_AT_SIGN_TIME;
    // Periods count at the signing time, not today: day -100 lies within -400 to -35, so the dates
    // pass and only the absent root is left to report. The next row adds that root and succeeds.
    QTest::newRow("signed inside a period ended since")
        << -400 << -35 << 0 << 0 << 0 << -100 << "none" << OES_ERR_SIGNER_UNTRUSTED;
    QTest::newRow("signed inside a period ended since, trusted")
        << -400 << -35 << 0 << 0 << 0 << -100 << "maker" << OES_OK;
    // The mirror of the certificate rows: a certificate from day -20 covers day -15, but the seal
    // starts on day -10.
    QTest::newRow("signed before the seal's start")
        << -10 << 300 << -20 << 0 << 0 << -15 << "maker" << OES_ERR_SEAL_NOT_VALID_AT_SIGN_TIME;
    // The maker's certificate is in the folder, yet having ended on day -2 it can't vouch for a
    // signature of day -1. The result is an invalid chain, not an untrusted signer.
    QTest::newRow("maker's certificate ended before signing")
        << -10 << 300 << 0 << 0 << -2 << -1 << "maker" << OES_ERR_CHAIN_INVALID;
    QTest::newRow("the store's trust folder") << -10 << 300 << 0 << 0 << 0 << 0 << "store" << OES_OK;
    QTest::newRow("trust folder that does not exist")
        << -10 << 300 << 0 << 0 << 0 << 0 << "missing" << OES_ERR_SIGNER_UNTRUSTED;
    // Every software maker has the same name: both roots are trusted.
    QTest::newRow("another maker of the same name before it")
        << -10 << 300 << 0 << 0 << 0 << 0 << "same name" << OES_OK;
    // In this row and the next two the right root is present, so the refusal comes from the file
    // modes alone.
    QTest::newRow("trust folder writable by all")
        << -10 << 300 << 0 << 0 << 0 << 0 << "open folder" << OES_ERR_SIGNER_UNTRUSTED;
    QTest::newRow("trust folder writable by its group")
        << -10 << 300 << 0 << 0 << 0 << 0 << "group folder" << OES_ERR_SIGNER_UNTRUSTED;
    QTest::newRow("root file writable by all")
        << -10 << 300 << 0 << 0 << 0 << 0 << "open file" << OES_ERR_SIGNER_UNTRUSTED;
    // The pipe must be passed over without spoiling the folder: the root next to it still counts.
    QTest::newRow("named pipe beside the root")
        << -10 << 300 << 0 << 0 << 0 << 0 << "pipe" << OES_OK;
}

void tst_OesTrust::periodsAndTrust()
{
    QFETCH(int, sealFrom);
    QFETCH(int, sealTo);
    QFETCH(int, certFrom);
    QFETCH(int, certTo);
    QFETCH(int, makerTo);
    QFETCH(int, signedAt);
    QFETCH(QString, trust);
    QFETCH(int, expected);

    Store store;
    // The last argument is a length in days, not an end: a seal from -10 to 300 asks for 310.
    oes::SealRequest request = sealRequest("期限测试章", m_now + sealFrom * kDay, sealTo - sealFrom);
    if (certFrom)
        request.certStart = m_now + certFrom * kDay;
    if (certTo)
        request.certEnd = m_now + certTo * kDay;
    if (makerTo)
        request.makerEnd = m_now + makerTo * kDay;
    oes::MadeSeal made;
    QVERIFY(oes::makeSeal(request, made) == OES_OK);

    QTemporaryDir trustDir;
    if (trust == "maker")
        QVERIFY(MirvexTest::writeFile(trustDir.path() + "/maker.pem", pem(made.makerCert.get())));
    if (trust == "foreign") {
        oes::MadeSeal other;
        QVERIFY(oes::makeSeal(sealRequest("他人章", m_now - kDay, 30), other) == OES_OK);
        QVERIFY(MirvexTest::writeFile(trustDir.path() + "/foreign.pem", pem(other.makerCert.get())));
    }
    if (trust == "same name") {
        oes::MadeSeal other;
        QVERIFY(oes::makeSeal(sealRequest("他人章", m_now - kDay, 30), other) == OES_OK);
        // The other maker's root gets the earlier file name. A lookup by name that took the files
        // in order and stopped at the first match would try the wrong key.
        QVERIFY(MirvexTest::writeFile(trustDir.path() + "/a.pem", pem(other.makerCert.get())));
        QVERIFY(MirvexTest::writeFile(trustDir.path() + "/b.pem", pem(made.makerCert.get())));
    }
    const QByteArray folder = QFile::encodeName(trustDir.path());
    // The root is written for the mode and pipe rows before any mode changes, so a refusal can't
    // be blamed on a missing file.
    if (trust.endsWith("folder") || trust.endsWith("file") || trust == "pipe")
        QVERIFY(MirvexTest::writeFile(trustDir.path() + "/maker.pem", pem(made.makerCert.get())));
    if (trust == "open folder")
        QCOMPARE(chmod(folder.constData(), 0777), 0);
    if (trust == "group folder")
        QCOMPARE(chmod(folder.constData(), 0770), 0);
    if (trust == "open file")
        QCOMPARE(chmod(folder + "/maker.pem", 0666), 0);
    // A reader that opened the pipe would wait for a writer for ever.
    if (trust == "pipe")
        QCOMPARE(mkfifo(folder + "/0.pem", 0600), 0);
    // The excluded rows leave the variable alone here: "none" and "store" don't name a folder
    // through it, and "missing" sets it below to a path that was never created.
    if (trust != "none" && trust != "missing" && trust != "store")
        qputenv("MIRVEX_SEAL_TRUST", trustDir.path().toUtf8());
    if (trust == "missing")
        qputenv("MIRVEX_SEAL_TRUST", (trustDir.path() + "/absent").toUtf8());
    if (trust == "store") {
        QVERIFY(QDir().mkpath(store.path() + "/trust"));
        // Here the root lies in the store's own `trust` folder, under the ending `.crt` instead of
        // `.pem`, with the same PEM content.
        QVERIFY(MirvexTest::writeFile(store.path() + "/trust/root.crt", pem(made.makerCert.get())));
    }

    oes::Buffer value;
    const QByteArray digest = sm3("document");
    QVERIFY(oes::makeSignatureValue(oes::Bytes(made.seal), made.signerCert.get(), made.signerKey.get(),
                                    kProperty.toStdString(), view(digest), m_now + signedAt * kDay,
                                    value));
    QCOMPARE(verifyValue(m_api, toQ(value), digest, kProperty, toQ(made.seal)), expected);
}

void tst_OesTrust::chainsThroughAuthorities_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<int>("expected");
    QTest::newRow("root and intermediate in the folder") << "intermediate" << "all" << OES_OK;
    // The seal carries just the signer's and the maker's certificates, so without the folder's
    // copy of the intermediate nothing links the maker to the root.
    QTest::newRow("root without the intermediate") << "intermediate" << "root" << OES_ERR_SIGNER_UNTRUSTED;
    // An intermediate does not count as an anchor by itself: the chain has to end at a root from
    // the folder.
    QTest::newRow("intermediate alone") << "intermediate" << "intermediate" << OES_ERR_SIGNER_UNTRUSTED;
    QTest::newRow("certificates signed with the standard user ID") << "standard id" << "all" << OES_OK;
}

void tst_OesTrust::chainsThroughAuthorities()
{
    QFETCH(QString, chain);
    QFETCH(QString, trusted);
    QFETCH(int, expected);
    Store store;
    SealSet set;
    QVERIFY(buildSeal(chain, m_now, set));
    QTemporaryDir trustDir;
    for (size_t i = 0; i < set.authorities.size(); ++i) {
        const bool root = i == 0;
        // For "root" the comparison holds at index 0 only; for "intermediate" it is false ==
        // false, which holds at index 1 only.
        if (trusted == "all" || (trusted == "root") == root)
            QVERIFY(MirvexTest::writeFile(trustDir.path() + QStringLiteral("/ca%1.pem").arg(i),
                                          pem(set.authorities[i].get())));
    }
    qputenv("MIRVEX_SEAL_TRUST", trustDir.path().toUtf8());
    oes::Buffer value;
    const QByteArray digest = sm3("document");
    QVERIFY(oes::makeSignatureValue(view(set.seal), set.signerCert.get(), set.signerKey.get(),
                                    kProperty.toStdString(), view(digest), m_now, value));
    QCOMPARE(verifyValue(m_api, toQ(value), digest, kProperty, set.seal), expected);
}

// Named pipes where the store's files belong must be passed over at once:
// opening one for reading waits for a writer that never comes.
void tst_OesTrust::pipesInTheStoreDoNotBlock()
{
    const QByteArray pin = "pipe pin";
    Store store;
    oes::MadeSeal piped, intact;
    // `b` copies `a` with its name and period, so the two IDs set next are what tells the seals
    // apart in the list.
    oes::SealRequest a = sealRequest("管道章", m_now - kDay, 30), b = a;
    a.esId = "A1";
    b.esId = "B2";
    QVERIFY(store.add(a, pin, piped));
    QVERIFY(store.add(b, pin, intact));
    const QByteArray pipedFolder = QFile::encodeName(store.sealFolder(piped));
    const QByteArray intactFolder = QFile::encodeName(store.sealFolder(intact));
    // `mkfifo` fails on a path that exists, so the regular file has to go first.
    QCOMPARE(unlink(pipedFolder + "/seal.esl"), 0);
    QCOMPARE(mkfifo(pipedFolder + "/seal.esl", 0600), 0);
    // The first seal keeps a regular key file, but with its `seal.esl` a pipe it drops out of the
    // list. That leaves this pipe as the one key a login could try.
    QCOMPARE(unlink(intactFolder + "/signer.key"), 0);
    QCOMPARE(mkfifo(intactFolder + "/signer.key", 0600), 0);

    Api api;
    QVERIFY(api.load(OES_LIBRARY));
    // Only B2 is listed. The length is given because the text holds zero bytes: 2 for the ID, 1
    // zero, 9 for three characters in UTF-8, 1 zero and 1 closing zero, 14 in all.
    QCOMPARE(fetch([&](unsigned char *buf, int *l) { return api.getSealList(buf, l); }),
             QByteArray("B2\0管道章\0\0", 2 + 1 + 9 + 1 + 1));
    // The only key is a pipe: no PIN could open it, and it is said so.
    QCOMPARE(api.loginWith(pin), OES_ERR_KEY_UNREADABLE);
}

// A key reached through a link is not read: the store's files are its own.
void tst_OesTrust::linkedKeyIsNotRead()
{
    const QByteArray pin = "link pin";
    Store store;
    oes::MadeSeal made;
    QVERIFY(store.add(sealRequest("链接章", m_now - kDay, 30), pin, made));
    const QByteArray folder = QFile::encodeName(store.sealFolder(made));
    QCOMPARE(rename(folder + "/signer.key", folder + "/../elsewhere.key"), 0);
    // A relative target is resolved from the link's own folder, so it leads to the key just moved
    // one level up. Link, key and PIN are all good, and the error can only come from refusing the
    // link.
    QCOMPARE(symlink("../elsewhere.key", folder + "/signer.key"), 0);
    Api api;
    QVERIFY(api.load(OES_LIBRARY));
    QCOMPARE(api.loginWith(pin), OES_ERR_KEY_UNREADABLE);
}

// Runs the tests on a `QCoreApplication`, so no display is needed. The `.moc` include after it is
// required because the `Q_OBJECT` class is defined in a source file.
QTEST_GUILESS_MAIN(tst_OesTrust)
#include "tst_oestrust.moc"
