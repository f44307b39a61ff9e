// Fixtures of the verification dialog tests: a seal component made of
// functions of the test (scripted answers of OES_GetSealInfo, counted),
// certificates made by openssl at test time, and our own component in a
// program folder of the test's.
#ifndef VERIFYTEST_H
#define VERIFYTEST_H

#include "mirvextest.h"
#include "oesloadertest.h"

#include "MXSealRecords.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <climits>
#include <cstring>

namespace VerifyTest {

// What the scripted component answers.  certLen: the certificate length
// the size query reports (INT_MIN: the certificate's own); overflowItem
// makes the reading call report one byte more than the buffer it was given
// for that item.
struct SealScript
{
    int sizeRc = 0;
    int readRc = 0;
    int certLen = INT_MIN;
    int overflowItem = -1;
    QByteArray certificate;
    QList<QByteArray> values{"SN-0001", "4", "VENDOR", "1", "测试专用章", QByteArray(),
                             "20230101000000Z", "20331231160000Z", "230101000000Z", "制章系统",
                             "1.2.156.10197.1.501"};
    int calls = 0;
    int bufferedCalls = 0;
};

inline SealScript &script()
{
    static SealScript current;
    return current;
}

inline int fakeGetSealInfo(unsigned char *, int, unsigned char *b0, int *l0, unsigned char *b1,
                           int *l1, unsigned char *b2, int *l2, unsigned char *b3, int *l3,
                           unsigned char *b4, int *l4, unsigned char *b5, int *l5,
                           unsigned char *b6, int *l6, unsigned char *b7, int *l7,
                           unsigned char *b8, int *l8, unsigned char *b9, int *l9,
                           unsigned char *b10, int *l10)
{
    SealScript &s = script();
    unsigned char *buffers[] = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10};
    int *lengths[] = {l0, l1, l2, l3, l4, l5, l6, l7, l8, l9, l10};
    ++s.calls;
    const bool filling = b0 != nullptr;
    if (filling)
        ++s.bufferedCalls;
    if (!filling && s.sizeRc)
        return s.sizeRc;
    if (filling && s.readRc)
        return s.readRc;
    for (int i = 0; i < 11; ++i) {
        const QByteArray value = i == 5 ? s.certificate : s.values.value(i);
        int length = value.size();
        const bool scriptedCert = i == 5 && s.certLen != INT_MIN;
        if (scriptedCert)
            length = s.certLen;
        if (filling) {
            const int room = *lengths[i];
            const int copied = scriptedCert ? qMax(0, s.certLen) : value.size();
            std::memcpy(buffers[i], value.constData(), size_t(qMax(0, qMin(room, copied))));
            if (i == s.overflowItem)
                length = room + 1;
        }
        *lengths[i] = length;
    }
    return 0;
}

inline int fakeErrMessage(long code, unsigned char *message, int *length)
{
    const QByteArray text = "组件错误 " + QByteArray::number(qlonglong(code));
    if (!message) {
        *length = text.size();
        return 0;
    }
    std::memcpy(message, text.constData(), size_t(qMin(*length, text.size())));
    *length = text.size();
    return 0;
}

inline stOESWrapper fakeTable()
{
    stOESWrapper table = {};
    table.getSealInfo = fakeGetSealInfo;
    table.getErrMessage = fakeErrMessage;
    return table;
}

// A row as the signature manager makes it (buffers malloc'ed).
inline stVerifySignData *makeRow(const QString &company, const QString &report,
                                 const QByteArray &seal = QByteArray("SEAL"))
{
    auto *row = new stVerifySignData;
    row->verified = report.startsWith(QLatin1String("state=valid"))
        || report.startsWith(QLatin1String("state=untrusted"));
    if (!seal.isEmpty()) {
        row->sealData = static_cast<unsigned char *>(calloc(size_t(seal.size()) + 1, 1));
        std::memcpy(row->sealData, seal.constData(), size_t(seal.size()));
        row->sealDataLen = seal.size();
    }
    row->docId = QStringLiteral("doc-id");
    row->signDate = QStringLiteral("20230115083000Z");
    row->company = company;
    row->providerName = company;
    row->report = report;
    return row;
}

// Runs openssl; its standard output, or a null array when it failed or is
// missing.
inline QByteArray openssl(const QStringList &arguments, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        return QByteArray();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return QByteArray();
    }
    const QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// A certificate in DER: "v3" self-signed with extensions, "v1" issued from
// a request, without any.  Empty when openssl is missing or failed.
inline QByteArray makeCertificate(const QString &kind, const QString &folder)
{
    const QString key = folder + "/" + kind + ".key", pem = folder + "/" + kind + ".pem",
                  der = folder + "/" + kind + ".der";
    bool made = false;
    if (kind == QLatin1String("v3")) {
        made = !openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", pem,
                         "-days", "30", "-utf8", "-subj", "/CN=测试签章人/O=Mirvex",
                         "-addext", "keyUsage=critical,digitalSignature,nonRepudiation",
                         "-addext", "basicConstraints=critical,CA:TRUE,pathlen:0",
                         "-addext", "crlDistributionPoints=URI:http://127.0.0.1/test.crl"},
                        folder)
                    .isNull();
    } else {
        const QString csr = folder + "/" + kind + ".csr";
        made = !openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key, "-out", csr, "-utf8", "-subj",
                         "/CN=旧式证书/O=Mirvex"},
                        folder)
                    .isNull()
            && !openssl({"x509", "-req", "-in", csr, "-key", key, "-days", "10", "-out", pem}, folder)
                    .isNull();
    }
    if (!made || openssl({"x509", "-in", pem, "-outform", "DER", "-out", der}, folder).isNull())
        return QByteArray();
    return MirvexTest::readFile(der);
}

// Our own component ("mirvex") as the only one a manager of this folder
// sees: the library copied into an empty program folder.
class OwnProvider
{
public:
    OwnProvider()
        : m_env("OESV2_HOME")
        , m_root(m_dir.path() + "/root")
    {
        QDir().mkpath(m_dir.path() + "/root");
        m_env.set(QFile::encodeName(m_dir.path() + "/home"));
        m_ok = OesLoaderTest::installLibrary(QStringLiteral(OES_LIBRARY), m_dir.path() + "/prog");
    }
    bool isReady() const { return m_ok; }
    std::string programFolder() const { return OesLoaderTest::toStd(m_dir.path() + "/prog"); }

private:
    QTemporaryDir m_dir;
    OesLoaderTest::EnvGuard m_env;
    OesLoaderTest::WalkRootGuard m_root;
    bool m_ok = false;
};

} // namespace VerifyTest

#endif // VERIFYTEST_H
