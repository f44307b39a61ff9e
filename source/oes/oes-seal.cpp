/*
 * Parses and builds seals and signature values in DER. The parsers walk nested readers and accept
 * two layouts, version 1 and version 4, telling them apart by the tag found at the point where
 * they differ, not by the version number stored. Signatures and hashes come back as views into the
 * input, so that buffer must outlive the parsed result. The encoders write just the version 4
 * layout and insert parts that are already encoded, such as signed data, byte for byte.
 */
#include "oes-seal.h"

#include "oes-time.h"

namespace oes {

namespace {

// Names and ids are IA5String by the standards; some makers write
// UTF8String or PrintableString.
bool readText(DerReader &r, std::string &value)
{
    const unsigned char t = r.peekTag();
    if (t != tag::Ia5String && t != tag::Utf8String && t != tag::PrintableString)
        return false;
    return r.readString(t, value);
}

// Relies on parseProperty() having set the list type. Type 2 takes pairs of digest method and
// value, type 1 takes certificates as octet strings, and an empty list passes.
bool parseCertList(const Tlv &list, Seal &s)
{
    DerReader r(list);
    Tlv item;
    while (!r.atEnd()) {
        if (!r.next(item))
            return false;
        if (s.certListType == 2) {
            if (item.tag != tag::Sequence)
                return false;
            DerReader d(item);
            CertDigest digest;
            Tlv value;
            if (!readText(d, digest.type) || !d.read(tag::OctetString, value) || !d.atEnd())
                return false;
            digest.value = value.content;
            s.certDigests.push_back(digest);
        } else if (item.tag == tag::OctetString) {
            s.certs.push_back(item.content);
        } else if (s.certListType == 1) {
            return false;
        }
        // A version 1 list may hold other things (one real seal lists the
        // text "1"); they name no certificate.
    }
    return true;
}

bool parseProperty(const Tlv &property, Seal &s)
{
    DerReader r(property);
    Tlv list;
    if (!r.readInteger(s.type) || !readText(r, s.name))
        return false;
    // The list type is optional here: a list without it starts directly with its SEQUENCE, and
    // certListType keeps its initial value.
    if (r.peekTag() == tag::Integer) {
        if (!r.readInteger(s.certListType) || (s.certListType != 1 && s.certListType != 2))
            return false;
    }
    // The three times follow in fixed order as creation, start and end. They are kept as text, so
    // their form is not examined here, and leftover elements fail the parse.
    return r.read(tag::Sequence, list) && parseCertList(list, s) && r.readTime(s.createDate)
        && r.readTime(s.validStart) && r.readTime(s.validEnd) && r.atEnd();
}

bool parsePicture(const Tlv &picture, Seal &s)
{
    DerReader r(picture);
    Tlv data;
    if (!readText(r, s.pictureType) || !r.read(tag::OctetString, data)
        || !r.readInteger(s.widthMm) || !r.readInteger(s.heightMm) || !r.atEnd())
        return false;
    s.picture = data.content;
    return true;
}

bool parseSealInfo(const Tlv &info, Seal &s)
{
    DerReader r(info);
    Tlv header, property, picture, ext;
    bool hasExt = false;
    if (!r.read(tag::Sequence, header))
        return false;
    DerReader h(header);
    std::string id;
    if (!readText(h, id) || !h.readInteger(s.version) || !readText(h, s.vendorId) || !h.atEnd())
        return false;
    // The order of these reads is the order of the fields. A trailing SEQUENCE of extensions is
    // stepped over without being interpreted.
    return readText(r, s.esId) && r.read(tag::Sequence, property) && parseProperty(property, s)
        && r.read(tag::Sequence, picture) && parsePicture(picture, s)
        && r.readOptional(tag::Sequence, ext, hasExt) && r.atEnd();
}

} // namespace

// Clears s first, so nothing remains from an earlier seal. After a false result s may be partly
// filled and should not be used.
bool parseSeal(Bytes der, Seal &s)
{
    s = Seal();
    DerReader top(der);
    Tlv seal, info, cert, signInfo;
    if (!top.read(tag::Sequence, seal) || !top.atEnd())
        return false;
    s.whole = seal.whole;
    DerReader r(seal);
    if (!r.read(tag::Sequence, info) || !parseSealInfo(info, s))
        return false;
    // Keeps the tag and length along with the content, because the maker's signature covers the
    // complete encoding, as makeSeal() signs it.
    s.sealInfo = info.whole;
    // Both layouts hold certificate, algorithm and signature in the same order; version 1 wraps
    // them in one more SEQUENCE, while version 4 has the OCTET STRING directly.
    if (r.peekTag() == tag::Sequence) { // version 1: SES_SignInfo
        if (!r.read(tag::Sequence, signInfo) || !r.atEnd())
            return false;
        DerReader si(signInfo);
        if (!si.read(tag::OctetString, cert) || !si.readOid(s.signAlgorithm)
            || !si.readBits(s.makerSignature) || !si.atEnd())
            return false;
    } else if (!r.read(tag::OctetString, cert) || !r.readOid(s.signAlgorithm)
               || !r.readBits(s.makerSignature) || !r.atEnd()) {
        return false;
    }
    s.makerCert = cert.content;
    return true;
}

bool parseSignatureValue(Bytes der, SignatureValue &v)
{
    v = SignatureValue();
    DerReader top(der);
    Tlv value, tbs, seal, cert, ext;
    bool present = false;
    if (!top.read(tag::Sequence, value) || !top.atEnd())
        return false;
    DerReader r(value);
    if (!r.read(tag::Sequence, tbs))
        return false;
    // The complete element, header included, is what the signer signed; it matches the output of
    // encodeToSign().
    v.toSign = tbs.whole;
    DerReader t(tbs);
    if (!t.readInteger(v.version) || !t.read(tag::Sequence, seal))
        return false;
    v.seal = seal.whole;
    // After the seal, version 4 has a GeneralizedTime and version 1 a BIT STRING. The certificate
    // and algorithm also move: in version 4 they follow the signed part, in version 1 they are
    // inside it.
    if (t.peekTag() == tag::GeneralizedTime) { // version 4
        if (!t.readTime(v.timeInfo) || !t.readBits(v.dataHash)
            || !readText(t, v.property) || !t.readOptional(tag::Context0, ext, present) || !t.atEnd())
            return false;
        if (!r.read(tag::OctetString, cert) || !r.readOid(v.signAlgorithm) || !r.readBits(v.signature))
            return false;
        // An optional time stamp, [0] implicit or explicit.
        if (!r.atEnd() && (!r.next(ext) || (ext.tag != 0x80 && ext.tag != tag::Context0)))
            return false;
        v.signerCert = cert.content;
        // A time stamp is accepted by its tag but not stored; a further element after it fails the
        // parse.
        return r.atEnd();
    }
    Bytes time; // version 1
    if (!t.readBits(time) || !t.readBits(v.dataHash) || !readText(t, v.property)
        || !t.read(tag::OctetString, cert) || !t.readOid(v.signAlgorithm) || !t.atEnd())
        return false;
    // The bytes of the BIT STRING are taken over as text without decoding, so timeInfo has a
    // different form than in version 4.
    v.timeInfo = time.text();
    v.signerCert = cert.content;
    return r.readBits(v.signature) && r.atEnd();
}

// Builds the inner values first, since wrap() needs their finished bytes to write the length. The
// result is one whole SEQUENCE, ready to be signed and then passed to encodeSeal().
Buffer encodeSealInfo(const SealContent &c)
{
    DerWriter header;
    header.add(tag::Ia5String, std::string("ES"));
    header.integer(4);
    header.add(tag::Ia5String, c.vendorId);

    DerWriter certs;
    for (const Buffer &cert : c.certs)
        certs.add(tag::OctetString, Bytes(cert));
    DerWriter property;
    property.integer(c.type);
    // UTF8String lets the name hold Chinese text; readText() accepts it beside IA5String.
    property.add(tag::Utf8String, c.name);
    // List type 1 announces certificates as octet strings, which is how the loop above wrote them.
    property.integer(1);
    property.wrap(tag::Sequence, certs);
    property.add(tag::GeneralizedTime, formatGeneralizedTime(c.createDate));
    property.add(tag::GeneralizedTime, formatGeneralizedTime(c.validStart));
    property.add(tag::GeneralizedTime, formatGeneralizedTime(c.validEnd));

    DerWriter picture;
    picture.add(tag::Ia5String, c.pictureType);
    picture.add(tag::OctetString, Bytes(c.picture));
    picture.integer(c.widthMm);
    picture.integer(c.heightMm);

    DerWriter info;
    info.wrap(tag::Sequence, header);
    info.add(tag::Ia5String, c.esId);
    info.wrap(tag::Sequence, property);
    info.wrap(tag::Sequence, picture);
    DerWriter out;
    out.wrap(tag::Sequence, info);
    return out.bytes();
}

Buffer encodeSeal(Bytes sealInfo, Bytes makerCert, Bytes makerSignature)
{
    DerWriter seal;
    // Inserted raw, since sealInfo already carries its own SEQUENCE header and has been signed in
    // this form.
    seal.raw(sealInfo);
    seal.add(tag::OctetString, makerCert);
    // SM2 with SM3. The result needs no check because this constant is well formed.
    seal.oid("1.2.156.10197.1.501");
    seal.bits(makerSignature);
    DerWriter out;
    out.wrap(tag::Sequence, seal);
    return out.bytes();
}

Buffer encodeToSign(Bytes seal, int64_t signTime, Bytes dataHash, const std::string &property)
{
    DerWriter tbs;
    tbs.integer(4);
    // seal must be one complete SEQUENCE; parseSignatureValue() reads it back as a single element.
    tbs.raw(seal);
    // This tag directly after the seal is what leads parseSignatureValue() into its version 4
    // branch.
    tbs.add(tag::GeneralizedTime, formatGeneralizedTime(signTime));
    tbs.bits(dataHash);
    tbs.add(tag::Ia5String, property);
    DerWriter out;
    out.wrap(tag::Sequence, tbs);
    return out.bytes();
}

// toSign must be the very bytes the signature was made over, as encodeToSign() returned them.
// Certificate, algorithm and signature follow in the order the version 4 branch reads them,
// without a time stamp.
Buffer encodeSignatureValue(Bytes toSign, Bytes signerCert, Bytes signature)
{
    DerWriter value;
    value.raw(toSign);
    value.add(tag::OctetString, signerCert);
    value.oid("1.2.156.10197.1.501");
    value.bits(signature);
    DerWriter out;
    out.wrap(tag::Sequence, value);
    return out.bytes();
}

} // namespace oes
