// The component's calls as a caller sees them: what the library exports,
// the two-call rule of every output, independent output pairs, arguments it
// refuses, and its fixed answers.
#include "oestest.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace OesTest;

namespace {

const QByteArray kPin = "test-pin-1";
const QByteArray kProperty = "/Doc_0/Signs/Sign_0/Signature.xml";

const char *const kFunctions[] = {
    "OES_GetProviderInfo", "OES_GetSealList",     "OES_GetSeal",      "OES_GetSealImage",
    "OES_GetSignDateTime", "OES_GetSignMethod",   "OES_GetDigestMethod", "OES_Digest",
    "OES_GetSealInfo",     "OES_Sign",            "OES_Verify",       "OES_CancelSeal",
    "OES_GetErrMessage",   "OES_Login",           "OES_Logout",       "OES_GetSignType",
};

// GetSealInfo with every one of its eleven pairs given.
int sealInfo(const Api &api, QByteArray &seal, unsigned char **bufs, int *lens)
{
    return api.getSealInfo(uc(seal), seal.size(), bufs[0], &lens[0], bufs[1], &lens[1], bufs[2],
                           &lens[2], bufs[3], &lens[3], bufs[4], &lens[4], bufs[5], &lens[5],
                           bufs[6], &lens[6], bufs[7], &lens[7], bufs[8], &lens[8], bufs[9],
                           &lens[9], bufs[10], &lens[10]);
}

} // namespace

class tst_OesInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportsOnlyTheInterface();
    void twoCallProtocol_data();
    void twoCallProtocol();
    void sealInfoPairsAreIndependent();
    void providerInfoInTheLoadersBuffers();
    void refusedArguments_data();
    void refusedArguments();
    void sealListLayout();
    void digests();
    void fixedAnswers();
    void everyCodeHasAText();

private:
    Store *m_store = nullptr;
    Api m_api;
    oes::MadeSeal m_seal;
    QByteArray m_sealData;
    QByteArray m_digest;
    QMap<QString, Output> m_outputs;
};

void tst_OesInterface::initTestCase()
{
    QVERIFY2(m_api.load(OES_LIBRARY), dlerror());
    m_store = new Store;
    QVERIFY(m_store->add(sealRequest("接口测试章", oes::currentTime() - kDay, 365), kPin, m_seal));
    m_sealData = toQ(m_seal.seal);
    m_digest = sm3("document");
    QCOMPARE(m_api.loginWith(kPin), OES_OK);

    const Api &api = m_api;
    QByteArray &seal = m_sealData;
    QByteArray id = QByteArray::fromStdString(m_seal.esId);
    QByteArray &digest = m_digest;
    m_outputs["provider name"] = [&api](unsigned char *b, int *l) {
        return api.getProviderInfo(b, l, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    m_outputs["provider version"] = [&api](unsigned char *b, int *l) {
        return api.getProviderInfo(nullptr, nullptr, nullptr, nullptr, b, l, nullptr, nullptr);
    };
    m_outputs["seal list"] = [&api](unsigned char *b, int *l) { return api.getSealList(b, l); };
    m_outputs["seal"] = [&api, id](unsigned char *b, int *l) {
        QByteArray copy = id;
        return api.getSeal(uc(copy), copy.size(), b, l);
    };
    m_outputs["seal picture"] = [&api, &seal](unsigned char *b, int *l) {
        int w = 0, h = 0;
        return api.getSealImage(uc(seal), seal.size(), 0, b, l, &w, &h);
    };
    m_outputs["sign method"] = [&api](unsigned char *b, int *l) { return api.getSignMethod(b, l); };
    m_outputs["digest method"] = [&api](unsigned char *b, int *l) { return api.getDigestMethod(b, l); };
    m_outputs["digest"] = [&api](unsigned char *b, int *l) {
        QByteArray data = "abc", method = OES_DIGEST_SM3;
        return api.digest(uc(data), data.size(), uc(method), method.size(), b, l);
    };
    for (int item = 0; item < 11; ++item) {
        m_outputs[QStringLiteral("seal info %1").arg(item + 1, 2, 10, QChar('0'))] =
            [&api, &seal, item](unsigned char *b, int *l) {
                int rc = OES_OK;
                // Through the helper's own two calls would hide the pair
                // under test; call directly with only this pair given.
                unsigned char *bufs[11] = {};
                int lens[11] = {};
                bufs[item] = b;
                lens[item] = *l;
                rc = sealInfo(api, seal, bufs, lens);
                *l = lens[item];
                return rc;
            };
    }
    m_outputs["error text"] = [&api](unsigned char *b, int *l) {
        return api.getErrMessage(OES_ERR_WRONG_PIN, b, l);
    };
    m_outputs["signature value"] = [&api, id, &digest](unsigned char *b, int *l) {
        QByteArray sealId = id, property = kProperty, d = digest;
        return api.sign(uc(sealId), sealId.size(), uc(property), property.size(), uc(d),
                        d.size(), nullptr, 0, nullptr, 0, b, l);
    };
}

void tst_OesInterface::cleanupTestCase()
{
    if (m_api.logout)
        m_api.logout();
    delete m_store;
}

void tst_OesInterface::exportsOnlyTheInterface()
{
    for (const char *name : kFunctions)
        QVERIFY2(dlsym(m_api.handle, name), name);
    // The suite resolves functions by name from several components loaded
    // side by side: nothing else of ours may be visible.
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        QSKIP("nm (binutils) is not installed");
    QProcess p;
    p.start(nm, { QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(OES_LIBRARY) });
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitCode(), 0);
    QStringList names;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', -1);
    names.sort();
    QStringList expected;
    for (const char *name : kFunctions)
        expected << QString::fromLatin1(name);
    expected.sort();
    QCOMPARE(names, expected);
}

void tst_OesInterface::twoCallProtocol_data()
{
    QTest::addColumn<QString>("output");
    for (auto it = m_outputs.constBegin(); it != m_outputs.constEnd(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

// A null buffer reports the need; a buffer of exactly that size gets the
// bytes and no terminating zero; one byte less gets nothing and the need.
void tst_OesInterface::twoCallProtocol()
{
    QFETCH(QString, output);
    const Output call = m_outputs.value(output);
    int need = -1;
    QCOMPARE(call(nullptr, &need), OES_OK);
    QVERIFY(need > 0);
    const QByteArray reference = fetch(call);
    QCOMPARE(reference.size(), need);

    QByteArray exact(need + 1, '\xAA');
    int length = need;
    QCOMPARE(call(uc(exact), &length), OES_OK);
    QCOMPARE(length, need);
    QCOMPARE(exact.left(need), reference);
    QCOMPARE(exact.at(need), '\xAA');

    QByteArray shortBuffer(need, '\x55');
    length = need - 1;
    QCOMPARE(call(uc(shortBuffer), &length), OES_ERR_BUFFER_TOO_SMALL);
    QCOMPARE(length, need);
    QCOMPARE(shortBuffer, QByteArray(need, '\x55'));
}

void tst_OesInterface::sealInfoPairsAreIndependent()
{
    int needs[11] = {};
    unsigned char *none[11] = {};
    QCOMPARE(sealInfo(m_api, m_sealData, none, needs), OES_OK);

    // Ten buffers filled while the certificate's pair only asks its size.
    QVector<QByteArray> buffers(11);
    unsigned char *bufs[11] = {};
    int lens[11] = {};
    for (int i = 0; i < 11; ++i) {
        buffers[i] = QByteArray(needs[i] + 1, '\xAA');
        bufs[i] = i == 5 ? nullptr : uc(buffers[i]);
        lens[i] = needs[i];
    }
    QCOMPARE(sealInfo(m_api, m_sealData, bufs, lens), OES_OK);
    QCOMPARE(lens[5], needs[5]);
    QCOMPARE(buffers[5], QByteArray(needs[5] + 1, '\xAA'));
    QCOMPARE(buffers[0].left(lens[0]), QByteArray::fromStdString(m_seal.esId));
    QCOMPARE(QString::fromUtf8(buffers[4].left(lens[4])), QStringLiteral("接口测试章"));
    QCOMPARE(buffers[10].left(lens[10]), QByteArray(OES_METHOD_SM2_SM3));

    // One pair one byte short: nothing is written anywhere.
    for (int i = 0; i < 11; ++i) {
        buffers[i].fill('\xAA');
        bufs[i] = uc(buffers[i]);
        lens[i] = needs[i];
    }
    lens[4] = needs[4] - 1;
    QCOMPARE(sealInfo(m_api, m_sealData, bufs, lens), OES_ERR_BUFFER_TOO_SMALL);
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(lens[i], needs[i]);
        QCOMPARE(buffers[i], QByteArray(needs[i] + 1, '\xAA'));
    }
}

// The seal-component loader passes four zero-filled 128-byte buffers with
// lengths of 0 and reads the first as a zero-terminated name.
void tst_OesInterface::providerInfoInTheLoadersBuffers()
{
    QByteArray bufs[4];
    int lens[4] = {};
    for (QByteArray &b : bufs)
        b = QByteArray(128, '\0');
    QCOMPARE(m_api.getProviderInfo(uc(bufs[0]), &lens[0], uc(bufs[1]), &lens[1], uc(bufs[2]),
                                   &lens[2], uc(bufs[3]), &lens[3]),
             OES_OK);
    QCOMPARE(QByteArray(bufs[0].constData()), QByteArray(OES_PROVIDER_NAME));
    QCOMPARE(QByteArray(bufs[1].constData()), QByteArray(OES_PROVIDER_NAME));
    QCOMPARE(lens[0], 6);
}

void tst_OesInterface::refusedArguments_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");
    const QList<QPair<const char *, int>> rows = {
        { "seal id with a negative length", OES_ERR_ARGUMENT },
        { "output without a length pointer", OES_ERR_ARGUMENT },
        { "seal info buffer without its length", OES_ERR_ARGUMENT },
        { "seal data null with a length", OES_ERR_ARGUMENT },
        { "empty seal data", OES_ERR_ARGUMENT },
        { "seal not in the store", OES_ERR_SEAL_NOT_FOUND },
        { "seal data that is no seal", OES_ERR_MALFORMED_SEAL },
        { "seal data cut short", OES_ERR_MALFORMED_SEAL },
        { "unknown digest method", OES_ERR_UNKNOWN_METHOD },
        { "signing method other than SM2", OES_ERR_UNKNOWN_METHOD },
        { "signing time in another form", OES_ERR_ARGUMENT },
        { "property with non-ASCII bytes", OES_ERR_ARGUMENT },
        { "verification without a digest", OES_ERR_ARGUMENT },
        { "online verification", OES_ERR_ONLINE_UNAVAILABLE },
        { "online flag 2", OES_ERR_ARGUMENT },
        { "cancelling a seal", OES_ERR_NOT_SUPPORTED },
        { "text of an unknown code", OES_ERR_ARGUMENT },
        { "empty PIN", OES_ERR_ARGUMENT },
    };
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].first) << i << rows[i].second;
}

void tst_OesInterface::refusedArguments()
{
    QFETCH(int, row);
    QFETCH(int, expected);
    const Api &a = m_api;
    QByteArray seal = m_sealData, id = QByteArray::fromStdString(m_seal.esId);
    QByteArray digest = m_digest, property = kProperty, junk = "not a seal at all";
    QByteArray value(64, '\x30');
    QByteArray cut = seal.left(seal.size() / 2);
    unsigned char buf[64];
    int len = 0, w = 0, h = 0;
    int rc = 0;
    auto signWith = [&](QByteArray method, QByteArray time, QByteArray prop) {
        return a.sign(uc(id), id.size(), uc(prop), prop.size(), uc(digest), digest.size(),
                      uc(method), method.size(), uc(time), time.size(), nullptr, &len);
    };
    switch (row) {
    case 0: rc = a.getSeal(uc(id), -1, nullptr, &len); break;
    case 1: rc = a.getSealList(buf, nullptr); break;
    case 2:
        rc = a.getSealInfo(uc(seal), seal.size(), buf, nullptr, nullptr, &len, nullptr, &len,
                           nullptr, &len, nullptr, &len, nullptr, &len, nullptr, &len, nullptr,
                           &len, nullptr, &len, nullptr, &len, nullptr, &len);
        break;
    case 3: rc = a.getSealImage(nullptr, 10, 0, nullptr, &len, &w, &h); break;
    case 4: rc = a.getSealImage(uc(seal), 0, 0, nullptr, &len, &w, &h); break;
    case 5: {
        QByteArray other = "MX0000000000000000";
        rc = a.getSeal(uc(other), other.size(), nullptr, &len);
        break;
    }
    case 6: rc = a.getSealImage(uc(junk), junk.size(), 0, nullptr, &len, &w, &h); break;
    case 7: {
        unsigned char *bufs[11] = {};
        int lens[11] = {};
        rc = sealInfo(a, cut, bufs, lens);
        break;
    }
    case 8: {
        QByteArray method = "MD5";
        rc = a.digest(uc(junk), junk.size(), uc(method), method.size(), nullptr, &len);
        break;
    }
    case 9: rc = signWith("1.2.840.10045.4.3.2", QByteArray(), property); break;
    case 10: rc = signWith(OES_METHOD_SM2_SM3, "2024-01-01 10:00:00", property); break;
    case 11: rc = signWith(OES_METHOD_SM2_SM3, QByteArray(), "/文档/Signature.xml"); break;
    case 12: rc = verifyValue(a, value, QByteArray(), property); break;
    case 13: rc = verifyValue(a, value, digest, property, QByteArray(), QByteArray(), QByteArray(), 1); break;
    case 14: rc = verifyValue(a, value, digest, property, QByteArray(), QByteArray(), QByteArray(), 2); break;
    case 15: rc = a.cancelSeal(uc(id), id.size()); break;
    case 16: rc = a.getErrMessage(0x7777, nullptr, &len); break;
    case 17: rc = a.login(buf, 0); break;
    }
    QCOMPARE(rc, expected);
}

void tst_OesInterface::sealListLayout()
{
    Store second;
    Api api;
    QVERIFY(api.load(OES_LIBRARY));
    QCOMPARE(fetch([&](unsigned char *b, int *l) { return api.getSealList(b, l); }),
             QByteArray(2, '\0'));
    oes::MadeSeal a, b;
    oes::SealRequest ra = sealRequest("甲章", oes::currentTime(), 10), rb = ra;
    ra.esId = "A1";
    rb.esId = "B2";
    rb.name = "乙章";
    QVERIFY(second.add(ra, kPin, a));
    QVERIFY(second.add(rb, kPin, b));
    QCOMPARE(fetch([&](unsigned char *buf, int *l) { return api.getSealList(buf, l); }),
             QByteArray("A1\0甲章\0B2\0乙章\0\0", 2 + 1 + 6 + 1 + 2 + 1 + 6 + 1 + 1));
}

void tst_OesInterface::digests()
{
    auto digestOf = [&](QByteArray data, QByteArray method) {
        return fetch([&](unsigned char *b, int *l) {
                   return m_api.digest(uc(data), data.size(), uc(method), method.size(), b, l);
               })
            .toHex();
    };
    QCOMPARE(digestOf("abc", OES_DIGEST_SM3),
             QByteArray("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"));
    QCOMPARE(digestOf("abc", OES_DIGEST_SHA256),
             QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QCOMPARE(digestOf(QByteArray(), "SM3"), digestOf(QByteArray(), OES_DIGEST_SM3));
}

void tst_OesInterface::fixedAnswers()
{
    QCOMPARE(m_api.getSignType(), 0); // signing needs the PIN
    const QByteArray now = fetch([&](unsigned char *b, int *l) { return m_api.getSignDateTime(b, l); });
    QVERIFY2(QRegularExpression("^\\d{14}Z$").match(QString::fromLatin1(now)).hasMatch(), now);
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(now.left(14)), "yyyyMMddhhmmss");
    QVERIFY(qAbs(QDateTime(t.date(), t.time(), Qt::UTC).secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(fetch([&](unsigned char *b, int *l) { return m_api.getSignMethod(b, l); }),
             QByteArray("1.2.156.10197.1.501"));
    QCOMPARE(fetch([&](unsigned char *b, int *l) { return m_api.getDigestMethod(b, l); }),
             QByteArray("1.2.156.10197.1.401"));
}

void tst_OesInterface::everyCodeHasAText()
{
    const long codes[] = {
        OES_OK, OES_ERR_ARGUMENT, OES_ERR_BUFFER_TOO_SMALL, OES_ERR_OUT_OF_MEMORY,
        OES_ERR_INTERNAL, OES_ERR_NOT_SUPPORTED, OES_ERR_UNSUPPORTED_PICTURE,
        OES_ERR_UNKNOWN_METHOD, OES_ERR_MALFORMED_SEAL, OES_ERR_NOT_LOGGED_IN, OES_ERR_WRONG_PIN,
        OES_ERR_SEAL_NOT_FOUND, OES_ERR_STORE, OES_ERR_STORE_EMPTY, OES_ERR_SEAL_EXPIRED,
        OES_ERR_CERT_EXPIRED, OES_ERR_SIGNER_UNTRUSTED, OES_ERR_DIGEST_MISMATCH,
        OES_ERR_PROPERTY_MISMATCH, OES_ERR_TIME_MISMATCH, OES_ERR_METHOD_MISMATCH,
        OES_ERR_SEAL_MISMATCH, OES_ERR_SIGNATURE_INVALID, OES_ERR_SEAL_SIGNATURE_INVALID,
        OES_ERR_SIGNER_NOT_IN_SEAL, OES_ERR_CERT_NOT_VALID_AT_SIGN_TIME,
        OES_ERR_SEAL_NOT_VALID_AT_SIGN_TIME, OES_ERR_CHAIN_INVALID, OES_ERR_MALFORMED_VALUE,
        OES_ERR_UNSUPPORTED_VERSION, OES_ERR_UNSUPPORTED_ALGORITHM, OES_ERR_BAD_CERTIFICATE,
        OES_ERR_ONLINE_UNAVAILABLE,
    };
    for (long code : codes) {
        int rc = -1;
        const QByteArray text = fetch([&](unsigned char *b, int *l) { return m_api.getErrMessage(code, b, l); }, &rc);
        QCOMPARE(rc, OES_OK);
        const QString decoded = QString::fromUtf8(text);
        QVERIFY2(!decoded.isEmpty() && decoded.toUtf8() == text, qPrintable(QString::number(code, 16)));
        // Verification results tell which of the three states they are.
        if (OES_VERIFY_NOT_VALID(code))
            QVERIFY(decoded.startsWith(QStringLiteral("签章无效")));
        if (code >= 0x3200 && code <= 0x32FF)
            QVERIFY(decoded.startsWith(QStringLiteral("无法验证")));
    }
}

QTEST_GUILESS_MAIN(tst_OesInterface)
#include "tst_oesinterface.moc"
