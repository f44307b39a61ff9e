/*
 * Reads the eleven items of a seal through a component's getSealInfo and turns them into texts and
 * certificate bytes. A caller picks the component with chooseComponent, passes it to read and
 * shows outcomeText for the result. read calls the component twice, first for the lengths and then
 * for the contents, and checks the lengths after each call. Nothing is kept between calls.
 */
#include "MXSealInfoReader.h"

#include "Log.h"
#include "OESPluginManager.h"

#include <QCoreApplication>

namespace {

// Items of a seal are small; a larger length is a broken or hostile answer.
const int kMaxItemBytes = 16 * 1024 * 1024;
// Also keeps the length well within int, to which it is narrowed for the component.
const long kMaxSealBytes = 64L * 1024 * 1024;
const int kItems = 11;
const int kCertificateItem = 5;

// The text ends at the first zero byte or at length, whichever comes first: "ABC" followed by
// zeros in an item of length 8 gives three characters.
QString itemText(const QByteArray &buffer, int length)
{
    return QString::fromUtf8(buffer.constData(), int(qstrnlen(buffer.constData(), uint(length))));
}

} // namespace

stOESWrapper *MXSealInfoReader::chooseComponent(OESPluginManager *manager,
                                                const QString &providerName)
{
    if (!manager)
        return nullptr;
    // A provider that is found but has no function table does not end the search; the current
    // component is tried next.
    if (const stOESInfo *found = manager->findProvider(providerName.toStdString())) {
        if (found->functions)
            return found->functions;
    }
    if (stOESWrapper *current = manager->GetCurOES())
        return current;
    const stOESInfo *own = manager->getMirvexOesInfo();
    return own ? own->functions : nullptr;
}

MXSealInfoReader::Outcome MXSealInfoReader::read(stOESWrapper *functions,
                                                 const unsigned char *sealData, long sealDataLen,
                                                 MXSealValues *out, int *code)
{
    *code = 0;
    *out = MXSealValues();
    if (!sealData || sealDataLen <= 0)
        return NoSealData;
    if (!functions || !functions->getSealInfo)
        return NoComponent;
    if (sealDataLen > kMaxSealBytes) {
        MXLOG_WARN(QStringLiteral("[MXSealInfoReader] seal data of %1 bytes refused").arg(sealDataLen));
        return ReadFailed;
    }
    // With all data pointers still null, the first call reports only the lengths.
    int lengths[kItems] = {};
    QByteArray buffers[kItems];
    unsigned char *data[kItems] = {};
    auto *seal = const_cast<unsigned char *>(sealData);
    // Captures by reference, so the same call asks for sizes first and fills the buffers once data
    // points to them.
    auto call = [&] {
        return functions->getSealInfo(seal, int(sealDataLen), data[0], &lengths[0], data[1],
                                      &lengths[1], data[2], &lengths[2], data[3], &lengths[3],
                                      data[4], &lengths[4], data[5], &lengths[5], data[6],
                                      &lengths[6], data[7], &lengths[7], data[8], &lengths[8],
                                      data[9], &lengths[9], data[10], &lengths[10]);
    };
    *code = call();
    if (*code != 0)
        return SizeQueryFailed;
    int capacity[kItems];
    for (int i = 0; i < kItems; ++i) {
        if (lengths[i] < 0 || lengths[i] > kMaxItemBytes) {
            MXLOG_WARN(QStringLiteral("[MXSealInfoReader] item %1 of length %2 refused")
                           .arg(i + 1)
                           .arg(lengths[i]));
            return ReadFailed;
        }
        // Kept apart because the second call overwrites lengths with what it wrote.
        capacity[i] = lengths[i];
        // The extra byte gives an item of length 0 a real pointer too. The buffers must not be
        // copied or resized after data() is taken, or the pointers could go stale.
        buffers[i] = QByteArray(lengths[i] + 1, '\0');
        data[i] = reinterpret_cast<unsigned char *>(buffers[i].data());
    }
    *code = call();
    if (*code != 0)
        return ReadFailed;
    for (int i = 0; i < kItems; ++i) {
        // A shorter answer than announced is fine; a longer one would claim bytes beyond the
        // buffer.
        if (lengths[i] < 0 || lengths[i] > capacity[i]) {
            MXLOG_WARN(QStringLiteral("[MXSealInfoReader] item %1 answered %2 bytes into %3")
                           .arg(i + 1)
                           .arg(lengths[i])
                           .arg(capacity[i]));
            return ReadFailed;
        }
    }
    out->number = itemText(buffers[0], lengths[0]);
    out->version = itemText(buffers[1], lengths[1]);
    out->vendor = itemText(buffers[2], lengths[2]);
    out->type = itemText(buffers[3], lengths[3]);
    out->name = itemText(buffers[4], lengths[4]);
    // Binary data may hold zero bytes, so the certificate is cut by its length and not by
    // itemText.
    out->certificate = buffers[kCertificateItem].left(lengths[kCertificateItem]);
    out->validFrom = itemText(buffers[6], lengths[6]);
    out->validTo = itemText(buffers[7], lengths[7]);
    out->madeOn = itemText(buffers[8], lengths[8]);
    out->maker = itemText(buffers[9], lengths[9]);
    out->algorithm = itemText(buffers[10], lengths[10]);
    return Read;
}

QString MXSealInfoReader::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Read: return QString();
    case NoSealData: return QCoreApplication::translate("MXSealInfoReader", "无印章");
    // Covers a missing component and both kinds of failure; only the component's code tells them
    // apart further.
    default: return QCoreApplication::translate("MXSealInfoReader", "无法读取印章信息");
    }
}
