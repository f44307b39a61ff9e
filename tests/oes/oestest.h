// Fixtures of the seal-component tests: the component loaded with dlopen as
// the suite loads it, a seal store in a temporary folder with seals made at
// test time, and entries read from the sample OFD packages.
#ifndef OESTEST_H
#define OESTEST_H

#include "mirvextest.h"

#include "oes-maker.h"
#include "oes-store.h"
#include "oes-time.h"
#include "oes_api.h"

#include <QByteArray>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <dlfcn.h>
#include <zlib.h>

#include <functional>

namespace OesTest {

// Every function of one loaded copy of the component.
struct Api
{
    void *handle = nullptr;
    OES_GetProviderInfo_t getProviderInfo = nullptr;
    OES_GetSealList_t getSealList = nullptr;
    OES_GetSeal_t getSeal = nullptr;
    OES_GetSealImage_t getSealImage = nullptr;
    OES_GetSignDateTime_t getSignDateTime = nullptr;
    OES_GetSignMethod_t getSignMethod = nullptr;
    OES_GetDigestMethod_t getDigestMethod = nullptr;
    OES_Digest_t digest = nullptr;
    OES_GetSealInfo_t getSealInfo = nullptr;
    OES_Sign_t sign = nullptr;
    OES_Verify_t verify = nullptr;
    OES_CancelSeal_t cancelSeal = nullptr;
    OES_GetErrMessage_t getErrMessage = nullptr;
    OES_Login_t login = nullptr;
    OES_Logout_t logout = nullptr;
    OES_GetSignType_t getSignType = nullptr;

    Api() = default;
    Api(const Api &) = delete;
    Api &operator=(const Api &) = delete;
    ~Api()
    {
        if (handle)
            dlclose(handle);
    }

    template <typename T>
    bool resolve(const char *name, T &out)
    {
        out = reinterpret_cast<T>(dlsym(handle, name));
        return out != nullptr;
    }

    bool load(const char *path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        return handle && resolve("OES_GetProviderInfo", getProviderInfo)
            && resolve("OES_GetSealList", getSealList) && resolve("OES_GetSeal", getSeal)
            && resolve("OES_GetSealImage", getSealImage)
            && resolve("OES_GetSignDateTime", getSignDateTime)
            && resolve("OES_GetSignMethod", getSignMethod)
            && resolve("OES_GetDigestMethod", getDigestMethod) && resolve("OES_Digest", digest)
            && resolve("OES_GetSealInfo", getSealInfo) && resolve("OES_Sign", sign)
            && resolve("OES_Verify", verify) && resolve("OES_CancelSeal", cancelSeal)
            && resolve("OES_GetErrMessage", getErrMessage) && resolve("OES_Login", login)
            && resolve("OES_Logout", logout) && resolve("OES_GetSignType", getSignType);
    }

    int loginWith(const QByteArray &pin) const
    {
        QByteArray copy = pin;
        return login(reinterpret_cast<unsigned char *>(copy.data()), copy.size());
    }
};

inline unsigned char *uc(QByteArray &b)
{
    return b.isEmpty() ? nullptr : reinterpret_cast<unsigned char *>(b.data());
}

using Output = std::function<int(unsigned char *, int *)>;

// The two calls of an output: the size with a null buffer, then the bytes
// into a buffer one byte longer.  *rc gets the first failure.
inline QByteArray fetch(const Output &call, int *rc = nullptr)
{
    int length = 0;
    int result = call(nullptr, &length);
    QByteArray out;
    if (result == OES_OK) {
        out = QByteArray(length + 1, '\0');
        result = call(reinterpret_cast<unsigned char *>(out.data()), &length);
        out.truncate(result == OES_OK ? length : 0);
    }
    if (rc)
        *rc = result;
    return out;
}

inline int verifyValue(const Api &api, QByteArray value, QByteArray digest, QByteArray property,
                       QByteArray seal = QByteArray(), QByteArray time = QByteArray(),
                       QByteArray method = QByteArray(), int online = 0)
{
    return api.verify(uc(seal), seal.size(), uc(property), property.size(), uc(digest),
                      digest.size(), uc(method), method.size(), uc(time), time.size(), uc(value),
                      value.size(), online);
}

inline QByteArray signDigest(const Api &api, QByteArray sealId, QByteArray property,
                             QByteArray digest, QByteArray time = QByteArray(), int *rc = nullptr)
{
    QByteArray method = OES_METHOD_SM2_SM3;
    return fetch(
        [&](unsigned char *buf, int *len) {
            return api.sign(uc(sealId), sealId.size(), uc(property), property.size(), uc(digest),
                            digest.size(), uc(method), method.size(), uc(time), time.size(), buf,
                            len);
        },
        rc);
}

inline QByteArray sealInfoItem(const Api &api, QByteArray seal, int item, int *rc = nullptr)
{
    return fetch(
        [&](unsigned char *buf, int *len) {
            unsigned char *bufs[11] = {};
            int lens[11] = {};
            int *lenPtrs[11];
            for (int i = 0; i < 11; ++i)
                lenPtrs[i] = &lens[i];
            bufs[item] = buf;
            lens[item] = *len;
            const int r = api.getSealInfo(uc(seal), seal.size(), bufs[0], lenPtrs[0], bufs[1],
                                          lenPtrs[1], bufs[2], lenPtrs[2], bufs[3], lenPtrs[3],
                                          bufs[4], lenPtrs[4], bufs[5], lenPtrs[5], bufs[6],
                                          lenPtrs[6], bufs[7], lenPtrs[7], bufs[8], lenPtrs[8],
                                          bufs[9], lenPtrs[9], bufs[10], lenPtrs[10]);
            *len = lens[item];
            return r;
        },
        rc);
}

inline QByteArray toQ(const oes::Buffer &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

inline oes::Bytes view(const QByteArray &b)
{
    return oes::Bytes(reinterpret_cast<const unsigned char *>(b.constData()), size_t(b.size()));
}

inline QByteArray sm3(const QByteArray &data)
{
    oes::Buffer out;
    oes::digestByMethod(OES_DIGEST_SM3, view(data), out);
    return toQ(out);
}

// A small PNG for seals made by the tests.
inline QByteArray stampPicture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

const int64_t kDay = 86400;

// A seal valid from validStart for the given days.
inline oes::SealRequest sealRequest(const std::string &name, int64_t validStart, int64_t days)
{
    oes::SealRequest r;
    r.name = name;
    r.validStart = validStart;
    r.validEnd = validStart + days * kDay;
    const QByteArray png = stampPicture();
    r.picture.assign(png.begin(), png.end());
    return r;
}

// A seal store in a temporary folder: MIRVEX_SEAL_STORE points at it and
// MIRVEX_SEAL_TRUST is unset while it lives.
class Store
{
public:
    Store()
    {
        m_oldStore = qgetenv("MIRVEX_SEAL_STORE");
        m_oldTrust = qgetenv("MIRVEX_SEAL_TRUST");
        qputenv("MIRVEX_SEAL_STORE", path().toUtf8());
        qunsetenv("MIRVEX_SEAL_TRUST");
    }
    ~Store()
    {
        restore("MIRVEX_SEAL_STORE", m_oldStore);
        restore("MIRVEX_SEAL_TRUST", m_oldTrust);
    }
    QString path() const { return m_dir.path() + QStringLiteral("/seals"); }

    // Makes a seal and writes it into the store with the PIN.  The key is
    // encrypted with few PBKDF2 rounds, which keeps logins fast under the
    // sanitizers.
    bool add(const oes::SealRequest &request, const QByteArray &pin, oes::MadeSeal &made)
    {
        return oes::makeSeal(request, made) == OES_OK
            && oes::writeSealFolder(path().toStdString(), made.esId, oes::Bytes(made.seal),
                                    made.signerCert.get(), made.makerCert.get(),
                                    made.signerKey.get(), view(pin), 1000)
            == OES_OK;
    }
    QString sealFolder(const oes::MadeSeal &made) const
    {
        return path() + '/' + QString::fromStdString(made.esId);
    }
    QString tempPath() const { return m_dir.path(); }

private:
    static void restore(const char *name, const QByteArray &old)
    {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldStore, m_oldTrust;
};

// Walks the central directory of a ZIP archive (an OFD package); visit
// gets each entry's name, method, sizes and local header offset and ends
// the walk by returning true.
template <typename Visit>
inline void walkZip(const QByteArray &zip, Visit visit)
{
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    const int end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return;
    int at = int(u32(end + 16));
    for (int i = 0, n = u16(end + 10); i < n && at + 46 <= zip.size(); ++i) {
        const int nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        if (visit(name, int(u16(at + 10)), u32(at + 20), u32(at + 24), int(u32(at + 42))))
            return;
        at += 46 + nameLen + extraLen + commentLen;
    }
}

inline QStringList zipNames(const QByteArray &zip)
{
    QStringList names;
    walkZip(zip, [&](const QString &name, int, quint32, quint32, int) {
        names << name;
        return false;
    });
    return names;
}

// One entry of a ZIP archive, stored or deflated; empty when absent.
inline QByteArray zipEntry(const QByteArray &zip, const QString &wanted)
{
    QByteArray result;
    walkZip(zip, [&](const QString &name, int method, quint32 compressed, quint32 size, int local) {
        if (name != wanted || local + 30 > zip.size())
            return false;
        auto u16 = [&](int at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
        const int data = local + 30 + u16(local + 26) + u16(local + 28);
        const QByteArray raw = zip.mid(data, int(compressed));
        if (method == 0) {
            result = raw;
            return true;
        }
        QByteArray out(int(size), '\0');
        z_stream z {};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return true;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc == Z_STREAM_END)
            result = out;
        return true;
    });
    return result;
}

// Inputs the component reads go to the seed corpus of its fuzz target.
inline void addSeed(const QString &name, const QByteArray &data)
{
    const QString dir = qEnvironmentVariable(
        "MIRVEX_FUZZ_CORPUS", QStringLiteral(MIRVEX_BIN_DIR "/../tests/fuzz/corpus"));
    QDir().mkpath(dir + QStringLiteral("/oes"));
    MirvexTest::writeFile(dir + QStringLiteral("/oes/") + name, data);
}

} // namespace OesTest

#endif
