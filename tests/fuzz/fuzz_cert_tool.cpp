// Feeds arbitrary bytes to the certificate reader and reads every field.

#include "MXCertTool.h"

#include <QtGlobal>

#include <cstdio>

namespace {

// The initializer installs this empty handler and redirects standard output before the inputs run.
// Each input within the size limit gets a fresh MXCertTool, so no reader state carries over, and
// the getters run whatever open returned.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader reports on standard output and the debug stream; both
    // would only slow the run down.
    qInstallMessageHandler(dropMessage);
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    // The shift binds before the comparison, so the limit is 1,048,576 bytes, which also keeps the
    // int conversion below in range.
    if (size > 1 << 20)
        return 0;
    // open takes a non-const pointer, and the fuzzer's own buffer must not be modified.
    QByteArray copy(reinterpret_cast<const char *>(data), int(size));
    MXCertTool tool;
    tool.open(reinterpret_cast<unsigned char *>(copy.data()), copy.size());
    // Being volatile, the sum keeps its additions from being optimized away.
    volatile qsizetype total = 0;
    total += tool.version().size() + tool.serialNumber().size() + tool.algName().size();
    total += tool.getIssuerDN().size() + tool.getSubjectDN().size();
    total += tool.getSubjectS().size() + tool.getSubjectL().size() + tool.getSubjectDC().size();
    total += tool.getIssuerS().size() + tool.getIssuerL().size();
    total += tool.notBefore().isValid() + tool.notAfter().isValid();
    total += tool.pubkey().size() + tool.getSubjectPublicKeyAlgorithm1().size()
        + tool.getSubjectPublicKeyAlgorithm2().size();
    total += tool.getBasicConstraints().size() + tool.getKeyUsage().size()
        + tool.getCRLDistribution().size() + tool.getKeyIdentifier().size()
        + tool.getSubjectKeyIdentifier().size() + tool.getFingerPrintValue().size();
    tool.dump();
    (void)total;
    return 0;
}
