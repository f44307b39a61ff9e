// Certificates for the tests that talk TLS to the loopback server of
// httptestserver.h, made at test time with the openssl command (no key is
// ever committed).  makeTlsFiles(dir) writes, as NAME.pem and NAME.key:
//   ca, otherca   two self-signed test roots
//   good          127.0.0.1, signed by ca
//   untrusted     127.0.0.1, signed by otherca
//   wronghost     wrong.example, signed by ca
//   expired       127.0.0.1, signed by ca, already expired
// and trusted.pem: ca followed by the untrusted server certificate (a
// server certificate in the trusted file is no root and must not become one).
#ifndef TESTCERTS_H
#define TESTCERTS_H

#include "mirvextest.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace HttpTest {

inline bool runOpenssl(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// False when the openssl command is missing or fails; callers QSKIP then.
inline bool makeTlsFiles(const QString &dir)
{
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        return false;
    QDir().mkpath(dir);
    MirvexTest::writeFile(
        dir + "/good.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    MirvexTest::writeFile(
        dir + "/wrong.ext", "subjectAltName=DNS:wrong.example\nbasicConstraints=CA:FALSE\n");
    const auto ca = [&](const QString &name) {
        return runOpenssl(
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", name + ".key", "-out", name + ".pem", "-subj", "/CN=Mirvex test " + name,
                "-days", "2"},
            dir);
    };
    const auto leaf = [&](const QString &name, const QString &cn, const QString &ca,
                          const QString &ext, const QString &days) {
        return runOpenssl(
                   {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + cn},
                   dir)
            && runOpenssl(
                {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-out", name + ".pem", "-days", days, "-extfile", ext},
                dir);
    };
    if (!ca("ca") || !ca("otherca") || !leaf("good", "127.0.0.1", "ca", "good.ext", "2")
        || !leaf("untrusted", "127.0.0.1", "otherca", "good.ext", "2")
        || !leaf("wronghost", "wrong.example", "ca", "wrong.ext", "2")
        || !leaf("expired", "127.0.0.1", "ca", "good.ext", "-1"))
        return false;
    return MirvexTest::writeFile(dir + "/trusted.pem",
        MirvexTest::readFile(dir + "/ca.pem") + MirvexTest::readFile(dir + "/untrusted.pem"));
}

} // namespace HttpTest

#endif // TESTCERTS_H
