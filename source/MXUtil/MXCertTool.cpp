/*
 * Reads the fields of an X.509 certificate out of its DER bytes. open() hashes the input, builds
 * the m_asn tree and gives it to parseTBSCertificate(), which walks the fields in their fixed
 * order and hands names, validity, key and extensions to the read helpers. A helper returns false
 * at the first element it needs and cannot read; open() then closes the tree and fails, while
 * members already stored keep their values. readExtension() alone is lenient and skips what it
 * cannot decode.
 */
#include "MXCertTool.h"

#include "Log.h"
#include "MXAsn.h"
#include "MXDerCommon.h"
#include "MXSha1.h"

#include <QDebug>

#include <cstdio>

using namespace MXDer;

namespace {

// The prefix is the same for every helper, and steps such as "type" and "value" occur both in
// names and in extensions, so the word alone does not tell which walk stopped.
void walkFailed(const char *step)
{
    MXLOG_DEBUG(QStringLiteral("[MXCertTool::parseTBSCertificate] ...tbsCertificate %1 fail")
                    .arg(QLatin1String(step)));
}

QString hexLower(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

MXCertTool::MXCertTool(QObject *parent)
    : QObject(parent)
    , m_asn(new MXAsn(this))
{
}

MXCertTool::~MXCertTool()
{
    close();
}

// The fingerprint is set before any check, so it describes the bytes of the latest call even when
// that call fails; without input it is the hash of zero bytes. m_raw is set last, after the whole
// walk has succeeded.
bool MXCertTool::open(unsigned char *puchCertInfo, int iCertInfoLen)
{
    sha1_state state;
    sha1_init(&state);
    if (puchCertInfo && iCertInfoLen > 0)
        sha1_write(&state, puchCertInfo, iCertInfoLen);
    sha1_final(&state);
    m_fingerprint.clear();
    // A SHA-1 digest has 20 bytes, and %02X keeps leading zeros, so the text is always 40 digits
    // long.
    for (int i = 0; i < 20; ++i)
        m_fingerprint += QString::asprintf("%02X", state.buffer[i]);

    if (!puchCertInfo || iCertInfoLen <= 0) {
        writeOut("[MXCertTool::open] data.isEmpty");
        return false;
    }
    if (!m_asn->open(puchCertInfo, iCertInfoLen)) {
        writeOut("[MXCertTool::open] asn->open fail! ");
        qDebug("[MXCertTool::open] asn->open fail!");
        return false;
    }
    if (!m_asn->checkTag(kTagSequence)) {
        writeOut("[MXCertTool::open] asn root type is not SEQUENCE");
        qDebug("[MXCertTool::open] asn root type is not SEQUENCE!");
        m_asn->close();
        return false;
    }
    if (!parseTBSCertificate(m_asn)) {
        writeOut("[MXCertTool::open] parseTBSCertificate fail");
        qDebug("[MXCertTool::open] parseTBSCertificate fail!");
        m_asn->close();
        return false;
    }
    m_raw = QByteArray(reinterpret_cast<const char *>(puchCertInfo), iCertInfoLen);
    return true;
}

void MXCertTool::close()
{
    if (m_asn)
        m_asn->close();
}

void MXCertTool::dump()
{
    qDebug() << "asn:" << m_asn;
    m_asn->dump(0);
}

// Accepts a whole certificate or a bare TBSCertificate. The first child of a whole one is a
// SEQUENCE, so the walk goes down a level; in a bare one it is the [0] version or the serial
// INTEGER, and the walk stays on block. True means that the fields could be read and says nothing
// about the signature.
bool MXCertTool::parseTBSCertificate(MXAsnBlock *block)
{
    MXAsnBlock *tbs = block;
    if (block->getChildCount() > 0) {
        MXAsnBlock *first = block->getChild(0);
        if (first && first->checkTag(kTagSequence))
            tbs = first;
    }

    // The version is DEFAULT v1 and then absent; every later field moves up
    // by one place.
    MXAsnBlock *first = tbs->getChild(0);
    if (!first)
        return false;
    // index is the position of the serial number. With a version field it is 1, so the issuer is
    // child 3 and the public key child 6; without one it is 0 and they are children 2 and 5.
    int index = 0;
    if (first->checkTag(kTagContext0)) {
        MXAsnBlock *version = first->getChild(0, kTagInteger);
        if (!version)
            return false;
        m_version = version->toInt();
        index = 1;
    } else {
        m_version = 0;
    }

    MXAsnBlock *serial = tbs->getChild(index, kTagInteger);
    if (!serial)
        return false;
    m_serialNumber += hexLower(serial->toByteArray());

    MXAsnBlock *signature = tbs->getChild(index + 1, kTagSequence);
    MXAsnBlock *signatureOid = signature ? signature->getChild(0, kTagOid) : nullptr;
    if (!signatureOid)
        return false;
    m_algName = signatureOid->toString();

    MXAsnBlock *issuer = tbs->getChild(index + 2, kTagSequence);
    if (!issuer) {
        walkFailed("issuer");
        return false;
    }
    if (!readName(issuer, NameKind::Issuer))
        return false;

    MXAsnBlock *validity = tbs->getChild(index + 3, kTagSequence);
    if (!validity) {
        walkFailed("validity");
        return false;
    }
    if (!readValidity(validity))
        return false;

    MXAsnBlock *subject = tbs->getChild(index + 4, kTagSequence);
    if (!subject) {
        walkFailed("subject");
        return false;
    }
    if (!readName(subject, NameKind::Subject))
        return false;

    MXAsnBlock *publicKeyInfo = tbs->getChild(index + 5, kTagSequence);
    if (!publicKeyInfo) {
        walkFailed("subjectPublicKeyInfo");
        return false;
    }
    if (!readPublicKey(publicKeyInfo))
        return false;

    // What follows is optional: the unique identifiers [1] and [2] of v2
    // and v3 and the extensions [3] of v3.  A certificate without
    // extensions is complete.
    for (int i = index + 6; i < tbs->getChildCount(); ++i) {
        // Optional fields are told apart by tag and not by position, since one may be present
        // without the others. The first extension block decides the result of the whole walk.
        MXAsnBlock *optional = tbs->getChild(i);
        if (optional && optional->checkTag(kTagExtensions))
            return readExtensions(optional);
    }
    return true;
}

// A name is a SEQUENCE of SETs. The first type and value pair of each SET goes to the member its
// OID selects, and other OIDs are skipped. When a type is repeated the later value wins: OU=A
// followed by OU=B leaves "B". A name without any SET is accepted and stores nothing.
bool MXCertTool::readName(MXAsnBlock *name, NameKind kind)
{
    const bool issuer = kind == NameKind::Issuer;
    for (int i = 0; i < name->getChildCount(); ++i) {
        MXAsnBlock *rdn = name->getChild(i, kTagSet);
        if (!rdn) {
            walkFailed("relativeDistinguishedName");
            return false;
        }
        MXAsnBlock *attribute = rdn->getChild(0, kTagSequence);
        if (!attribute) {
            walkFailed("attributeTypeAndValue");
            return false;
        }
        MXAsnBlock *type = attribute->getChild(0, kTagOid);
        if (!type) {
            walkFailed("type");
            return false;
        }
        MXAsnBlock *value = attribute->getChild(1);
        if (!value) {
            if (issuer)
                walkFailed("value");
            return false;
        }
        const QString oid = type->toString();
        const QString text = decodeText(value);
        QString *field = nullptr;
        if (oid == QLatin1String("2.5.4.3"))
            field = issuer ? &m_issuerCN : &m_subjectCN;
        else if (oid == QLatin1String("2.5.4.6"))
            field = issuer ? &m_issuerC : &m_subjectC;
        else if (oid == QLatin1String("2.5.4.10"))
            field = issuer ? &m_issuerO : &m_subjectO;
        else if (oid == QLatin1String("2.5.4.11"))
            field = issuer ? &m_issuerOU : &m_subjectOU;
        else if (oid == QLatin1String("2.5.4.7"))
            field = issuer ? &m_issuerL : &m_subjectL;
        else if (oid == QLatin1String("2.5.4.8"))
            field = issuer ? &m_issuerS : &m_subjectS;
        else if (!issuer && oid == QLatin1String("1.2.840.113549.1.9.1"))
            field = &m_subjectE;
        else if (!issuer && oid == QLatin1String("0.9.2342.19200300.100.1.25"))
            field = &m_subjectDC;
        if (field)
            *field = text;
    }
    return true;
}

QDateTime MXCertTool::instantFromText(int tag, const QString &value) const
{
    // Validity times carry their zone (RFC 5280 asks for "Z"); a
    // GeneralizedTime without one would be read as this machine's time.
    if (value.isEmpty() || value.at(value.size() - 1).isDigit()) {
        // A last digit is accepted only as the end of an offset such as +0800, whose sign stands
        // five characters from the end. Texts shorter than that, the empty one included, are
        // refused before at() could run out of range.
        if (value.size() < 5
            || (value.at(value.size() - 5) != QLatin1Char('+')
                && value.at(value.size() - 5) != QLatin1Char('-')))
            return QDateTime();
    }
    return MXAsnBlock::instantFromTimeText(tag, value.toLatin1());
}

// Writes *out only on success. A wrong tag is logged as step, a text that gives no valid time as
// valueStep; a null debugLabel leaves out the line that logs the time itself.
bool MXCertTool::readValidityTime(MXAsnBlock *time, const char *valueStep, const char *step,
    const char *debugLabel, QDateTime *out)
{
    if (!time->checkTag(kTagUtcTime) && !time->checkTag(kTagGeneralizedTime)) {
        walkFailed(step);
        return false;
    }
    const QString text = time->toString();
    QDateTime instant = instantFromText(time->type(), text);
    if (!instant.isValid()) {
        walkFailed(valueStep);
        return false;
    }
    if (debugLabel) {
        const char *kind = time->checkTag(kTagUtcTime) ? "UTCTime:" : "GenTime:";
        MXLOG_DEBUG(QStringLiteral("%1 %2%3").arg(QLatin1String(debugLabel), QLatin1String(kind), text));
    }
    *out = instant;
    return true;
}

bool MXCertTool::readValidity(MXAsnBlock *validity)
{
    MXAsnBlock *notBeforeBlock = validity->getChild(0);
    if (!notBeforeBlock) {
        walkFailed("notBefore");
        return false;
    }
    if (!readValidityTime(notBeforeBlock, "notBeforeValue", "notBefore", "notBefore", &m_notBefore))
        return false;
    MXAsnBlock *notAfterBlock = validity->getChild(1);
    if (!notAfterBlock) {
        walkFailed("notAfter");
        return false;
    }
    return readValidityTime(notAfterBlock, "notAfterValue", "notAfter", nullptr, &m_notAfter);
}

bool MXCertTool::readPublicKey(MXAsnBlock *info)
{
    MXAsnBlock *algorithm = info->getChild(0, kTagSequence);
    if (!algorithm) {
        walkFailed("subjectPublicKeyInfoAlgorithm");
        return false;
    }
    MXAsnBlock *algorithmOid = algorithm->getChild(0, kTagOid);
    if (!algorithmOid) {
        walkFailed("subjectPublicKeyInfoAlgorithmOID1");
        return false;
    }
    m_publicKeyAlgorithm = algorithmOid->toString();
    // Elliptic-curve keys name their curve here by an OID, which is kept. RSA keys carry NULL,
    // which fails the tag test and is passed over without an error.
    if (algorithm->getChildCount() > 1) {
        MXAsnBlock *parameter = algorithm->getChild(1);
        if (parameter && parameter->checkTag(kTagOid))
            m_publicKeyParameter = parameter->toString();
    }
    MXAsnBlock *key = info->getChild(1, kTagBitString);
    if (!key) {
        walkFailed("subjectPublicKey");
        return false;
    }
    m_publicKey = key->toByteArray();
    return true;
}

// The [3] tag is an explicit wrapper, so its first child is the list and the extensions are the
// children of that list. A malformed entry ends the walk with false.
bool MXCertTool::readExtensions(MXAsnBlock *extensions)
{
    MXLOG_DEBUG(QStringLiteral("UNKNOWN type:%1").arg(extensions->type()));
    MXAsnBlock *list = extensions->getChild(0);
    if (!list) {
        walkFailed("unknown1");
        return false;
    }
    for (int i = 0; i < list->getChildCount(); ++i) {
        MXAsnBlock *extension = list->getChild(i, kTagSequence);
        if (!extension) {
            walkFailed("attributeTypeAndValue");
            return false;
        }
        MXAsnBlock *type = extension->getChild(0, kTagOid);
        if (!type) {
            walkFailed("type");
            return false;
        }
        // extnValue follows the identifier and the optional critical flag.
        int valueIndex = 1;
        // {OID, BOOLEAN, OCTET STRING} has its value at 2. A critical flag at its default is left
        // out of the encoding, so {OID, OCTET STRING} has its value at 1.
        if (extension->getChildCount() > 2) {
            MXAsnBlock *critical = extension->getChild(1);
            if (critical && critical->checkTag(kTagBoolean))
                valueIndex = 2;
        }
        MXAsnBlock *value = extension->getChild(valueIndex, kTagOctetString);
        if (!value) {
            walkFailed("value");
            return false;
        }
        readExtension(type->toString(), value->toByteArray());
    }
    return true;
}

// The octets of an extension hold a further DER element, so they are parsed a second time. The
// first chain of tests picks the tag that element must have and the second stores it. A new OID
// needs a branch in both, because the last else takes whatever remains for CRL distribution
// points.
void MXCertTool::readExtension(const QString &oid, const QByteArray &value)
{
    int elementTag;
    if (oid == QLatin1String("2.5.29.19")) {
        m_basicConstraints.clear();
        elementTag = kTagSequence;
    } else if (oid == QLatin1String("2.5.29.15")) {
        elementTag = kTagBitString;
    } else if (oid == QLatin1String("2.5.29.31") || oid == QLatin1String("2.5.29.35")) {
        elementTag = kTagSequence;
    } else if (oid == QLatin1String("2.5.29.14")) {
        elementTag = kTagOctetString;
    } else {
        return;
    }
    MXAsn tree;
    if (!tree.create(kTagSequence) || !tree.addBlock(value))
        return;
    MXAsnBlock *holder = tree.getChild(0, kTagSequence);
    MXAsnBlock *element = holder ? holder->getChild(0, elementTag) : nullptr;
    if (!element)
        return;

    if (oid == QLatin1String("2.5.29.19")) {
        // The contents of the BasicConstraints SEQUENCE (cA, pathLen).
        const QByteArray der = element->build();
        // Drops the tag byte and the length octets. For 30 03 01 01 ff with one length octet,
        // header is 2 and the stored text is "0101ff".
        const int header = 1 + element->header()->lengthOctetCount;
        m_basicConstraints = hexLower(der.mid(header));
    } else if (oid == QLatin1String("2.5.29.15")) {
        m_keyUsage = hexLower(element->toByteArray());
    } else if (oid == QLatin1String("2.5.29.14")) {
        m_subjectKeyId = hexLower(element->toByteArray());
    } else if (oid == QLatin1String("2.5.29.35")) {
        MXAsnBlock *keyIdentifier = element->getChild(0);
        if (keyIdentifier)
            m_authorityKeyId = hexLower(keyIdentifier->toByteArray());
    } else {
        // Goes from the first DistributionPoint through its [0] name and the [0] fullName to the
        // first GeneralName; a null at one step is carried to the end and not dereferenced.
        MXAsnBlock *point = element->getChild(0, kTagSequence);
        MXAsnBlock *pointName = point ? point->getChild(0, kTagContext0) : nullptr;
        MXAsnBlock *fullName = pointName ? pointName->getChild(0, kTagContext0) : nullptr;
        MXAsnBlock *generalName = fullName ? fullName->getChild(0) : nullptr;
        if (generalName)
            m_crlDistribution = generalName->toString();
    }
}

QString MXCertTool::decodeText(MXAsnBlock *value)
{
    QByteArray content = value->toByteArray();
    if (!value->checkTag(kTagBmpString)) {
        int zero = content.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? content : content.left(zero));
    }
    // Big-endian UTF-16; a stray last byte of an odd length is dropped.
    if (content.size() % 2)
        content.chop(1);
    // data() detaches the array, so the swap changes this copy and not the block's bytes. For 00
    // 41 4e 2d the array becomes 41 00 2d 4e, and the loop builds the units 0x0041 and 0x4e2d.
    InterchangeEndianOrder(
        reinterpret_cast<unsigned char *>(content.data()), unsigned(content.size()));
    QString text;
    for (int i = 0; i + 1 < content.size(); i += 2) {
        // After the swap each unit stands little-endian in the array.
        ushort unit = ushort(static_cast<unsigned char>(content.at(i)))
            | ushort(static_cast<unsigned char>(content.at(i + 1)) << 8);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

// An odd length returns -1 and leaves the buffer untouched; a null buffer with an even length
// returns 0.
int MXCertTool::InterchangeEndianOrder(unsigned char *buffer, unsigned int length)
{
    if (length % 2)
        return -1;
    for (unsigned int i = 0; buffer && i + 1 < length; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
    return 0;
}

// The shift moves the clock reading and leaves the UTC mark, so 16:30Z comes back as 00:30 of the
// next day. The result is for display and must not be compared with the current time.
QDateTime MXCertTool::fromUTCTime(QString value)
{
    QDateTime instant = instantFromText(kTagUtcTime, value);
    return instant.isValid() ? instant.addSecs(kPresentationOffsetSecs) : QDateTime();
}

QDateTime MXCertTool::fromGeneralizedTime(QString value)
{
    QDateTime instant = instantFromText(kTagGeneralizedTime, value);
    return instant.isValid() ? instant.addSecs(kPresentationOffsetSecs) : QDateTime();
}

// Numbers other than 0 and 1 read as "V3"; before any open() the answer is "V1", because m_version
// starts at 0.
QString MXCertTool::version() const
{
    if (m_version == 0)
        return QStringLiteral("V1");
    if (m_version == 1)
        return QStringLiteral("V2");
    return QStringLiteral("V3");
}

// The four-argument arg() fills all markers in one pass, so a "%1" inside certificate text is not
// taken for a marker. An absent attribute leaves an empty part such as "OU=".
QString MXCertTool::getIssuerDN() const
{
    return QStringLiteral("C=%1,O=%2,OU=%3,CN=%4")
        .arg(m_issuerC, m_issuerO, m_issuerOU, m_issuerCN);
}

QString MXCertTool::getSubjectDN() const
{
    return QStringLiteral("CN=%1,E=%2,O=%3,OU=%4")
        .arg(m_subjectCN, m_subjectE, m_subjectO, m_subjectOU);
}

QDateTime MXCertTool::notBefore() const
{
    return m_notBefore.isValid() ? m_notBefore.addSecs(kPresentationOffsetSecs) : QDateTime();
}

QDateTime MXCertTool::notAfter() const
{
    return m_notAfter.isValid() ? m_notAfter.addSecs(kPresentationOffsetSecs) : QDateTime();
}

QString MXCertTool::pubkey() const
{
    return hexLower(m_publicKey);
}
