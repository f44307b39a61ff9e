/*
 * Reads four facts about a seal through the component's getSealInfo and writes signature records
 * as XML text. readSeal() fills a SealFacts, and item() turns it, with a date and a verification
 * result, into one record. A caller joins header(), any number of items and footer() in that
 * order; nothing is kept between calls.
 */
#include "MXSealItemXml.h"

#include <QByteArray>
#include <QStringList>

namespace {

// Buffer sizes of the eleven items, in the component's order: seal id,
// version, vendor id, seal type, seal name, certificate (not asked for),
// validity start and end, signing date, signer, signing method.
const int kItemSizes[11] = {128, 64, 128, 64, 256, 0, 64, 64, 64, 256, 64};
// Positions in kItemSizes and in the buffers of readSeal(); the other items are fetched but not
// used.
enum { SealId = 0, SealType = 3, SealName = 4, Signer = 9 };

// Stops at the first zero byte or at the buffer's end, whichever comes first.
QString textOf(const QByteArray &buffer)
{
    return QString::fromUtf8(buffer.constData(), int(qstrnlen(buffer.constData(), uint(buffer.size()))));
}

QString element(const char *name, const QString &value)
{
    // Both values go into one arg() call, so a "%1" inside the value is not taken for a
    // placeholder.
    return QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(name), value.toHtmlEscaped());
}

} // namespace

bool MXSealItemXml::readSeal(stOESWrapper *functions, const unsigned char *sealData, long sealDataLen,
    SealFacts *facts)
{
    // The length is passed on as an int, so anything above 2147483647 is refused before the cast
    // could change it.
    if (!functions || !functions->getSealInfo || !facts || !sealData || sealDataLen <= 0
        || sealDataLen > 0x7fffffffL)
        return false;
    QByteArray buffers[11];
    int lengths[11] = {};
    unsigned char *data[11] = {};
    for (int i = 0; i < 11; ++i) {
        // The certificate's size is 0: its pointer stays null and its length 0.
        if (kItemSizes[i] == 0)
            continue;
        buffers[i] = QByteArray(kItemSizes[i], '\0');
        data[i] = reinterpret_cast<unsigned char *>(buffers[i].data());
        // A buffer of 128 bytes is offered as 127, which keeps its last byte zero.
        lengths[i] = kItemSizes[i] - 1;
    }
    auto *seal = const_cast<unsigned char *>(sealData);
    const int rc = functions->getSealInfo(seal, int(sealDataLen), data[0], &lengths[0], data[1], &lengths[1],
        data[2], &lengths[2], data[3], &lengths[3], data[4], &lengths[4], data[5], &lengths[5], data[6],
        &lengths[6], data[7], &lengths[7], data[8], &lengths[8], data[9], &lengths[9], data[10],
        &lengths[10]);
    // On failure *facts is left untouched.
    if (rc != 0)
        return false;
    // The last byte of every buffer stays zero: the text ends inside it.
    facts->sealId = textOf(buffers[SealId]);
    facts->sealType = textOf(buffers[SealType]);
    facts->sealName = textOf(buffers[SealName]);
    facts->signer = textOf(buffers[Signer]);
    return true;
}

QString MXSealItemXml::header()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Signature_OFD>\n");
}

QString MXSealItemXml::footer()
{
    return QStringLiteral("</Signature_OFD>\n");
}

// Name, user, serial number, date, type and result vary; the other elements are the same in each
// record.
QString MXSealItemXml::item(const SealFacts &facts, const QString &date, bool intact)
{
    QString text = QStringLiteral("<Item>\n");
    text += element("SignatureName", facts.sealName);
    text += element("SignatureApp", QStringLiteral("Mirvex办公套件"));
    text += element("SignatureUnit", QStringLiteral("Orvanta科技"));
    text += element("SignatureUser", facts.signer);
    text += element("SignatureKeySN", QString());
    text += element("SignatureSN", facts.sealId);
    text += element("SignatureDate", date);
    text += element("SignatureType", facts.sealType);
    for (const char *name : {"SignatureLocked", "SignatureCert", "SignatureCertContext"})
        text += element(name, QStringLiteral("False"));
    text += element("SignatureProtect", QStringLiteral("True"));
    text += element("SignatureResult", intact ? QStringLiteral("True") : QStringLiteral("False"));
    text += QStringLiteral("</Item>\n");
    return text;
}
