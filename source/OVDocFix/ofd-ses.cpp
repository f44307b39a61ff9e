/*
 * ofd-ses.cpp: reading SES_Signature (v4 and v1), SignedData and bare SM2
 * signature values, and the SESeal with its picture.
 *
 * The values are parsed into an ASN.1 tree (MXAsnTree.c, compiled into the
 * engine).  The tree stops quietly at a child it cannot read and keeps what
 * came before, so a parse is only accepted when every element of the tree
 * covers its stored bytes exactly; after that every element is walked with
 * its stored bytes beside it, and each structure demands its tags and its
 * number of children.
 */
#include "ofd-ses.h"

#include "MXAsnTree.h"

#include <stdio.h>
#include <string.h>

namespace {

// These are whole identifier octets, class and constructed bit (0x20) included, so they compare
// directly with a node's tag and with the first stored byte of an element.
enum {
    TAG_INTEGER = 0x02,
    TAG_BIT_STRING = 0x03,
    TAG_OCTET_STRING = 0x04,
    TAG_OID = 0x06,
    TAG_UTF8 = 0x0c,
    TAG_PRINTABLE = 0x13,
    TAG_IA5 = 0x16,
    TAG_UTC_TIME = 0x17,
    TAG_GENERALIZED_TIME = 0x18,
    TAG_BMP = 0x1e,
    TAG_SEQUENCE = 0x30,
    TAG_SET = 0x31,
    TAG_CONTEXT_0 = 0xa0,
    TAG_CONTEXT_1 = 0xa1,
    TAG_CONTEXT_0_PRIMITIVE = 0x80
};

/* Values larger than this are no signatures (the package's entry limit is
 * larger, but a seal picture of more than 16 MiB is not a seal). */
const size_t kMaxValueSize = 32u << 20;
/* Certificates taken from one list. */
const size_t kMaxCerts = 16;

/* One element: its tree node and its bytes as stored. */
struct ses_el {
    const stAMXSN_BLOCK_HEADER *node = nullptr;
    // Points into the caller's data, not into the tree. That is why results stay usable after the
    // tree is deleted, for as long as the caller keeps the data.
    const unsigned char *p = nullptr;
    size_t len = 0; /* the whole element */
    size_t hdr = 0; /* identifier and length octets */

    explicit operator bool() const { return node != nullptr; }
    // An element without a node has tag -1, which equals none of the tags above. As -1 also has
    // bit 0x20 set, children_of tests the node as well.
    int tag() const { return node ? node->tag : -1; }
    ses_bytes whole() const { return {p, len}; }
    ses_bytes content() const { return {p + hdr, len - hdr}; }
};

// Needs two readable bytes. A length octet below 0x80 is the length itself; otherwise its low
// seven bits count the length octets that follow, so 30 82 01 00 has a header of 2 + 2 = 4 bytes.
size_t header_length(const unsigned char *p)
{
    return p[1] < 0x80 ? 2 : 2 + (size_t)(p[1] & 0x7f);
}

/* Whether the tree node stands for exactly the element at p (len bytes),
 * children included. */
bool covers_exactly(const stAMXSN_BLOCK_HEADER *node, const unsigned char *p, size_t len)
{
    // The length computed from the bytes must equal len, so bytes trailing after the element are
    // refused as well as missing ones.
    if (!node || len < 2 || MXASNCalcBlockLength(p, len) != len || p[0] != node->tag)
        return false;
    size_t hdr = header_length(p);
    // A primitive element has no children to walk, so its stored length must agree with the
    // node's.
    if (!(node->tag & 0x20))
        return node->dataLength == len - hdr && !node->firstChild;
    // The children must fill the content without a gap. For 30 06 02 01 05 02 01 07, pos goes 2,
    // 5, 8 and ends at len; had the tree stopped after the first INTEGER, pos would end at 5 and
    // the value would be refused.
    size_t pos = hdr;
    for (const stAMXSN_CHILD_ENTRY *e = node->firstChild; e; e = e->next) {
        if (pos >= len)
            return false;
        size_t n = MXASNCalcBlockLength(p + pos, len - pos);
        if (n == 0 || !covers_exactly(e->child, p + pos, n))
            return false;
        pos += n;
    }
    return pos == len;
}

// Pairs each child node with its stored bytes. It may be used only on a tree that covers_exactly
// has accepted, as the lengths are computed again here without being checked. A primitive or empty
// element gives an empty list.
std::vector<ses_el> children_of(const ses_el &e)
{
    std::vector<ses_el> out;
    if (!e || !(e.tag() & 0x20))
        return out;
    size_t pos = e.hdr;
    for (const stAMXSN_CHILD_ENTRY *c = e.node->firstChild; c; c = c->next) {
        ses_el child;
        child.node = c->child;
        // A child begins where its predecessors end; its position is the running sum of their
        // stored lengths.
        child.p = e.p + pos;
        child.len = MXASNCalcBlockLength(child.p, e.len - pos);
        child.hdr = header_length(child.p);
        out.push_back(child);
        pos += child.len;
    }
    return out;
}

/* The children of a constructed element with the given tag, when their
 * number lies in [lo, hi]; false otherwise (with the reason). */
bool expect(const ses_el &e, int tag, size_t lo, size_t hi, std::vector<ses_el> *kids,
            std::string *error, const char *what)
{
    // With a wrong tag *kids is left as it was. After success callers may index up to lo - 1
    // without looking at the size, and they rely on that throughout.
    if (e.tag() != tag) {
        *error = std::string(what) + " 的类型不符";
        return false;
    }
    *kids = children_of(e);
    if (kids->size() < lo || kids->size() > hi) {
        *error = std::string(what) + " 的成员数不符";
        return false;
    }
    return true;
}

// The string types are interchangeable wherever a structure wants text, since writers differ in
// which they use; text_of reads exactly these.
bool is_string_tag(int tag)
{
    return tag == TAG_UTF8 || tag == TAG_PRINTABLE || tag == TAG_IA5 || tag == TAG_BMP;
}

// Three bytes are enough because c comes from one 16-bit unit of a BMPString. 0x5370 becomes e5 8d
// b0.
void append_utf8(std::string &out, unsigned c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xc0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3f));
    } else {
        out += (char)(0xe0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
}

/* A string element as UTF-8 (BMPString converted); "" for other types. */
std::string text_of(const ses_el &e)
{
    if (!is_string_tag(e.tag()))
        return std::string();
    ses_bytes c = e.content();
    // The stored text has no terminator, hence the bounded search; text after a zero byte is
    // dropped.
    if (e.tag() != TAG_BMP)
        return std::string((const char *)c.data, strnlen((const char *)c.data, c.size));
    std::string out;
    // Units are two bytes, high byte first. The loop condition leaves out a single odd byte at the
    // end.
    for (size_t i = 0; i + 1 < c.size; i += 2)
        append_utf8(out, (unsigned)(c.data[i] << 8 | c.data[i + 1]));
    return out;
}

// Returns an empty string both for another type and for an identifier that cannot be written out.
// Callers test for empty and need no separate error flag.
std::string oid_of(const ses_el &e)
{
    if (e.tag() != TAG_OID)
        return std::string();
    char text[MXASN_OID_TEXT_MAX + 1];
    // capacity goes in as the buffer size and is used afterwards as the length of the text; it
    // must leave room for the terminator set below.
    size_t capacity = sizeof text;
    ses_bytes c = e.content();
    if (!MXASNGetOIDName(c.data, c.size, text, &capacity) || capacity >= sizeof text)
        return std::string();
    text[capacity] = 0;
    return text;
}

/* A small INTEGER; false for another type or one beyond 32 bits. */
bool int_of(const ses_el &e, int *out)
{
    ses_bytes c = e.content();
    if (e.tag() != TAG_INTEGER || c.size == 0 || c.size > 4)
        return false;
    uint64_t u = 0;
    for (size_t i = 0; i < c.size; i++)
        u = (u << 8) | c.data[i];
    // INTEGER is two's complement in as many octets as are stored, so a set top bit means
    // subtracting 256 to the power of the size: ff is 255 - 256 = -1, while 00 80 is 128.
    int64_t v = (c.data[0] & 0x80) ? (int64_t)u - ((int64_t)1 << (8 * c.size)) : (int64_t)u;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = (int)v;
    return true;
}

/* The octets of a BIT STRING that holds a hash or a signature: whole
 * bytes whatever its unused-bits octet says (real signers write 1, 2, 3
 * or 7 there; *odd notes it).  An octet above 7 is no BIT STRING. */
bool bits_of(const ses_el &e, ses_bytes *out, bool *odd)
{
    ses_bytes c = e.content();
    if (e.tag() != TAG_BIT_STRING || c.size < 1 || c.data[0] > 7)
        return false;
    // The flag is only ever set, never cleared, so one flag can collect the answer over several
    // BIT STRINGs of a value.
    if (c.data[0] != 0)
        *odd = true;
    *out = {c.data + 1, c.size - 1};
    return true;
}

/* A time: UTCTime, GeneralizedTime, or its text inside a string (GM/T 0031
 * writers put "2020-01-25T07:31:56.377Z" into a BIT STRING). */
bool time_of(const ses_el &e, int64_t *out)
{
    ses_bytes c = e.content();
    switch (e.tag()) {
    case TAG_UTC_TIME:
    case TAG_GENERALIZED_TIME:
    case TAG_IA5:
    case TAG_PRINTABLE:
    case TAG_UTF8:
    case TAG_OCTET_STRING:
        return ses_parse_time((const char *)c.data, c.size, out);
    // The first octet counts unused bits and is not part of the text. Unlike in bits_of it must be
    // 0 here.
    case TAG_BIT_STRING:
        return c.size > 1 && c.data[0] == 0 &&
               ses_parse_time((const char *)c.data + 1, c.size - 1, out);
    default:
        return false;
    }
}

/* ---- SESeal -------------------------------------------------------- */

bool parse_seal_property(const ses_el &e, ses_seal *seal, std::string *error)
{
    /* v4: type, name, certListType, certList, createDate, validStart,
     * validEnd; v1: the same without certListType. */
    std::vector<ses_el> k;
    if (!expect(e, TAG_SEQUENCE, 6, 7, &k, error, "SES_ESPropertyInfo"))
        return false;
    // Index of certList, from which the later members are counted. With 7 members list is 3 and
    // the validity is k[5] and k[6]; with 6 it is 2 and the validity is k[4] and k[5]. createDate
    // at list + 1 is not read.
    size_t list = k.size() == 7 ? 3 : 2;
    // v1 has no certListType, so the default of 1 makes its list be read as certificates.
    int list_type = 1;
    if (!int_of(k[0], &seal->type) || !is_string_tag(k[1].tag()) ||
        (k.size() == 7 && !int_of(k[2], &list_type)) || k[list].tag() != TAG_SEQUENCE) {
        *error = "SES_ESPropertyInfo 的成员类型不符";
        return false;
    }
    seal->name = text_of(k[1]);
    // A list of another type is accepted but yields no certificates. Entries that are no OCTET
    // STRING, and those beyond kMaxCerts, are passed over without an error.
    if (list_type == 1)
        for (const ses_el &c : children_of(k[list]))
            if (c.tag() == TAG_OCTET_STRING && seal->certs.size() < kMaxCerts)
                seal->certs.push_back(c.content());
    // Both ends of the validity are required: a seal with one unreadable time is refused as a
    // whole, whereas an unreadable signing time only leaves has_time false.
    seal->has_validity = time_of(k[list + 2], &seal->valid_start) &&
                         time_of(k[list + 3], &seal->valid_end);
    if (!seal->has_validity) {
        *error = "印章有效期无法读取";
        return false;
    }
    return true;
}

// Also serves find_picture_info as the test of a candidate. A failed call may leave the width
// behind, but a successful one sets all four picture fields, so nothing from an earlier candidate
// survives.
bool parse_seal_picture(const ses_el &e, ses_seal *seal, std::string *error)
{
    std::vector<ses_el> k;
    if (!expect(e, TAG_SEQUENCE, 4, 4, &k, error, "SES_ESPictrueInfo"))
        return false;
    if (!is_string_tag(k[0].tag()) || k[1].tag() != TAG_OCTET_STRING ||
        !int_of(k[2], &seal->picture_width) || !int_of(k[3], &seal->picture_height)) {
        *error = "SES_ESPictrueInfo 的成员类型不符";
        return false;
    }
    seal->picture_type = text_of(k[0]);
    seal->picture = k[1].content();
    return true;
}

bool parse_seal_info(const ses_el &e, ses_seal *seal, std::string *error)
{
    std::vector<ses_el> k, header;
    if (!expect(e, TAG_SEQUENCE, 4, 5, &k, error, "SES_SealInfo") ||
        !expect(k[0], TAG_SEQUENCE, 3, 3, &header, error, "SES_Header"))
        return false;
    // The header's version must be an INTEGER but its value is not used; the version of a seal
    // comes from its shape in parse_seal_element.
    int header_version = 0;
    if (!is_string_tag(header[0].tag()) || !int_of(header[1], &header_version) ||
        !is_string_tag(header[2].tag()) || !is_string_tag(k[1].tag())) {
        *error = "SES_SealInfo 的成员类型不符";
        return false;
    }
    if (k.size() == 5 && k[4].tag() != TAG_SEQUENCE) {
        *error = "SES_SealInfo 的扩展数据类型不符";
        return false;
    }
    seal->vendor = text_of(header[2]);
    seal->id = text_of(k[1]);
    // Kept with identifier and length octets, because the maker's signature is made over the
    // stored element.
    seal->info = e.whole();
    return parse_seal_property(k[2], seal, error) && parse_seal_picture(k[3], seal, error);
}

/* The maker's part: v4 keeps certificate, algorithm and signature in the
 * SESeal itself, v1 in a SES_SignInfo sequence. */
bool parse_seal_maker(const ses_el &cert, const ses_el &alg, const ses_el &sig, ses_seal *seal,
                      std::string *error)
{
    // The algorithm is read first because an empty result is one of the failures tested next.
    seal->maker_alg = oid_of(alg);
    if (cert.tag() != TAG_OCTET_STRING || seal->maker_alg.empty() ||
        !bits_of(sig, &seal->maker_signature, &seal->odd_unused_bits)) {
        *error = "印章的制章人签名信息类型不符";
        return false;
    }
    // The certificate is kept twice: the content is the DER certificate itself, while the whole
    // element, like that of the algorithm, keeps its own tag and length.
    seal->maker_cert = cert.content();
    seal->maker_cert_tlv = cert.whole();
    seal->maker_alg_tlv = alg.whole();
    return true;
}

bool parse_seal_element(const ses_el &e, ses_seal *seal, std::string *error)
{
    std::vector<ses_el> k;
    // The range 2 to 4 lets a seal of three members through to the last branch below, which
    // refuses it.
    if (!expect(e, TAG_SEQUENCE, 2, 4, &k, error, "SESeal") ||
        !parse_seal_info(k[0], seal, error))
        return false;
    // Four members mean that certificate, algorithm and signature stand beside SES_SealInfo (v4);
    // two mean that they are wrapped in one sequence (v1).
    if (k.size() == 4) {
        seal->version = 4;
        if (!parse_seal_maker(k[1], k[2], k[3], seal, error))
            return false;
    } else if (k.size() == 2) {
        std::vector<ses_el> sign_info;
        seal->version = 1;
        if (!expect(k[1], TAG_SEQUENCE, 3, 3, &sign_info, error, "SES_SignInfo") ||
            !parse_seal_maker(sign_info[0], sign_info[1], sign_info[2], seal, error))
            return false;
    } else {
        *error = "SESeal 的成员数不符";
        return false;
    }
    seal->der = e.whole();
    // Set last, so that present is true only for a seal that was read completely.
    seal->present = true;
    return true;
}

/* ---- SES_Signature ------------------------------------------------- */

bool parse_v4(const std::vector<ses_el> &top, ses_value *out)
{
    /* SES_Signature: TBS_Sign, cert, signatureAlgorithm, signature [, [0]
     * timeStamp]; TBS_Sign: version, eseal, timeInfo, dataHash,
     * propertyInfo [, [0] extDatas]. */
    std::vector<ses_el> tbs;
    std::string &error = out->error;
    if (!expect(top[0], TAG_SEQUENCE, 5, 6, &tbs, &error, "TBS_Sign"))
        return false;
    int version = 0;
    out->signature_alg = oid_of(top[2]);
    // The version only has to be an INTEGER. The optional timeStamp and extDatas are checked for
    // their tags and otherwise ignored.
    if (!int_of(tbs[0], &version) || top[1].tag() != TAG_OCTET_STRING ||
        out->signature_alg.empty() || !bits_of(top[3], &out->signature, &out->odd_unused_bits) ||
        (top.size() == 5 && top[4].tag() != TAG_CONTEXT_0)) {
        error = "SES_Signature 的成员类型不符";
        return false;
    }
    if (!parse_seal_element(tbs[1], &out->seal, &error))
        return false;
    if (!bits_of(tbs[3], &out->data_hash, &out->odd_unused_bits) || !is_string_tag(tbs[4].tag()) ||
        (tbs.size() == 6 && tbs[5].tag() != TAG_CONTEXT_0)) {
        error = "TBS_Sign 的成员类型不符";
        return false;
    }
    // An unreadable time does not fail the value; has_time tells the caller whether time means
    // anything.
    out->has_time = time_of(tbs[2], &out->time);
    out->property = text_of(tbs[4]);
    out->signed_bytes = top[0].whole();
    // The certificate is wrapped in an OCTET STRING, so its content is the DER. In a SignedData
    // the element itself is the certificate, and pick_signer_cert takes it whole.
    out->signer_cert = top[1].content();
    out->format = SES_FORMAT_V4;
    return true;
}

// Certificate and algorithm are the last two members of TBS_Sign here and so lie inside
// signed_bytes, which in v4 they do not.
bool parse_v1(const std::vector<ses_el> &top, ses_value *out)
{
    /* SES_Signature: TBS_Sign, signature; TBS_Sign: version, eseal,
     * timeInfo, dataHash, propertyInfo, cert, signatureAlgorithm. */
    std::vector<ses_el> tbs;
    std::string &error = out->error;
    if (!expect(top[0], TAG_SEQUENCE, 7, 7, &tbs, &error, "TBS_Sign"))
        return false;
    int version = 0;
    out->signature_alg = oid_of(tbs[6]);
    if (!int_of(tbs[0], &version) || !bits_of(top[1], &out->signature, &out->odd_unused_bits) ||
        !bits_of(tbs[3], &out->data_hash, &out->odd_unused_bits) || !is_string_tag(tbs[4].tag()) ||
        tbs[5].tag() != TAG_OCTET_STRING || out->signature_alg.empty()) {
        error = "TBS_Sign 的成员类型不符";
        return false;
    }
    if (!parse_seal_element(tbs[1], &out->seal, &error))
        return false;
    out->has_time = time_of(tbs[2], &out->time);
    out->property = text_of(tbs[4]);
    out->signed_bytes = top[0].whole();
    out->signer_cert = tbs[5].content();
    out->format = SES_FORMAT_V1;
    return true;
}

/* ---- SignedData ---------------------------------------------------- */

/* A certificate's serial number and issuer elements, as stored. */
bool cert_issuer_serial(const ses_el &cert, ses_bytes *issuer, ses_bytes *serial)
{
    std::vector<ses_el> c = children_of(cert);
    if (cert.tag() != TAG_SEQUENCE || c.size() != 3 || c[0].tag() != TAG_SEQUENCE)
        return false;
    std::vector<ses_el> tbs = children_of(c[0]);
    // The version at the head of a certificate's body is optional and tagged [0]. With it the
    // serial number is tbs[1] and the issuer tbs[3]; without it they are tbs[0] and tbs[2].
    size_t i = !tbs.empty() && tbs[0].tag() == TAG_CONTEXT_0 ? 1 : 0;
    if (tbs.size() < i + 3 || tbs[i].tag() != TAG_INTEGER || tbs[i + 2].tag() != TAG_SEQUENCE)
        return false;
    *serial = tbs[i].whole();
    *issuer = tbs[i + 2].whole();
    return true;
}

// The size is compared first, and memcmp is not called for two empty ranges, whose pointers may be
// null.
bool same_bytes(ses_bytes a, ses_bytes b)
{
    return a.size == b.size && (a.size == 0 || memcmp(a.data, b.data, a.size) == 0);
}

/* The signer's certificate: the one the signer's issuer and serial number
 * name, else the first. */
void pick_signer_cert(const std::vector<ses_el> &certs, const ses_el &sid, ses_value *out)
{
    std::vector<ses_el> want = children_of(sid);
    for (const ses_el &c : certs) {
        ses_bytes issuer, serial;
        // Only an issuer and serial number pair can match. Whole elements are compared byte by
        // byte, so an issuer encoded in another way does not match. A signer named by key
        // identifier falls through to the first certificate.
        if (sid.tag() == TAG_SEQUENCE && want.size() == 2 && cert_issuer_serial(c, &issuer, &serial) &&
            same_bytes(issuer, want[0].whole()) && same_bytes(serial, want[1].whole())) {
            out->signer_cert = c.whole();
            return;
        }
    }
    // Without any certificates signer_cert stays empty, and that is not an error here.
    if (!certs.empty())
        out->signer_cert = certs[0].whole();
}

bool parse_signed_attributes(const ses_el &attrs, ses_value *out)
{
    for (const ses_el &a : children_of(attrs)) {
        std::vector<ses_el> k = children_of(a);
        if (a.tag() != TAG_SEQUENCE || k.size() != 2 || k[1].tag() != TAG_SET) {
            out->error = "签名属性的类型不符";
            return false;
        }
        std::vector<ses_el> values = children_of(k[1]);
        std::string oid = oid_of(k[0]);
        // An attribute with no value or several is skipped; an attribute of the wrong shape,
        // tested above, fails the value.
        if (values.size() != 1)
            continue;
        // The first identifier is messageDigest, the second below is signingTime. If one occurs
        // twice, the later one wins.
        if (oid == "1.2.840.113549.1.9.4" && values[0].tag() == TAG_OCTET_STRING)
            out->data_hash = values[0].content();
        else if (oid == "1.2.840.113549.1.9.5")
            out->has_time = time_of(values[0], &out->time);
    }
    // Kept with the stored [0] tag. The signature is computed over the same bytes with a SET tag
    // in its place, and signed_attributes tells the verifier to make that change.
    out->signed_bytes = attrs.whole();
    out->signed_attributes = true;
    return true;
}

bool parse_signer_info(const ses_el &info, const std::vector<ses_el> &certs, ses_value *out)
{
    /* version, sid, digestAlgorithm [, [0] signedAttrs], signatureAlgorithm,
     * signature [, [1] unsignedAttrs] */
    std::vector<ses_el> k;
    if (!expect(info, TAG_SEQUENCE, 5, 7, &k, &out->error, "SignerInfo"))
        return false;
    // i becomes the index of signatureAlgorithm: 3, or 4 when signed attributes stand before it.
    // k[3] exists because at least 5 members were demanded.
    size_t i = 3;
    int version = 0;
    bool attrs = k[3].tag() == TAG_CONTEXT_0;
    if (attrs)
        i++;
    // Members from signatureAlgorithm on: 2, or 3 with unsigned attributes. Five members with
    // signed attributes leave only 1, and the test of rest must come before k[i + 1] is read, as
    // that would lie past the end.
    size_t rest = k.size() - i;
    if (!int_of(k[0], &version) ||
        (k[1].tag() != TAG_SEQUENCE && k[1].tag() != TAG_CONTEXT_0_PRIMITIVE) ||
        k[2].tag() != TAG_SEQUENCE || rest < 2 || rest > 3 || k[i].tag() != TAG_SEQUENCE ||
        k[i + 1].tag() != TAG_OCTET_STRING || (rest == 3 && k[i + 2].tag() != TAG_CONTEXT_1)) {
        out->error = "SignerInfo 的成员类型不符";
        return false;
    }
    std::vector<ses_el> digest = children_of(k[2]), sig_alg = children_of(k[i]);
    // An AlgorithmIdentifier is a sequence that begins with the OID; its parameters are ignored.
    out->digest_alg = digest.empty() ? std::string() : oid_of(digest[0]);
    out->signature_alg = sig_alg.empty() ? std::string() : oid_of(sig_alg[0]);
    if (out->digest_alg.empty() || out->signature_alg.empty()) {
        out->error = "SignerInfo 的算法标识无法读取";
        return false;
    }
    out->signature = k[i + 1].content();
    pick_signer_cert(certs, k[1], out);
    // Without signed attributes signed_bytes and data_hash stay empty and signed_attributes stays
    // false.
    return !attrs || parse_signed_attributes(k[3], out);
}

bool parse_signed_data(const std::vector<ses_el> &top, ses_value *out)
{
    std::string type = oid_of(top[0]);
    if (type != "1.2.156.10197.6.1.4.2.2" && type != "1.2.840.113549.1.7.2") {
        out->error = "签名值的内容类型未知：" + type;
        return false;
    }
    std::vector<ses_el> wrap, sd;
    if (!expect(top[1], TAG_CONTEXT_0, 1, 1, &wrap, &out->error, "SignedData") ||
        !expect(wrap[0], TAG_SEQUENCE, 4, 6, &sd, &out->error, "SignedData"))
        return false;
    int version = 0;
    // i walks over the optional members: certificates [0], then revocation lists [1], and must
    // arrive at the signer infos as the last member. sd[3] exists because at least 4 members were
    // demanded.
    size_t i = 3;
    std::vector<ses_el> certs;
    if (sd[i].tag() == TAG_CONTEXT_0) {
        for (const ses_el &c : children_of(sd[i]))
            if (c.tag() == TAG_SEQUENCE && certs.size() < kMaxCerts)
                certs.push_back(c);
        i++;
    }
    if (i < sd.size() && sd[i].tag() == TAG_CONTEXT_1)
        i++;
    std::vector<ses_el> infos;
    // The test of i + 1 against the size comes before sd[i] is used. A value with certificates but
    // no signer infos has i = 4 and size 4, and is refused there.
    if (!int_of(sd[0], &version) || sd[1].tag() != TAG_SET || sd[2].tag() != TAG_SEQUENCE ||
        i + 1 != sd.size() || !expect(sd[i], TAG_SET, 1, 64, &infos, &out->error, "SignerInfos")) {
        // expect may already have given a more exact reason, which is kept.
        if (out->error.empty())
            out->error = "SignedData 的成员类型不符";
        return false;
    }
    for (const ses_el &c : certs)
        out->certs.push_back(c.whole());
    // Up to 64 signers are accepted, but only the first is read.
    if (!parse_signer_info(infos[0], certs, out))
        return false;
    out->format = SES_FORMAT_SIGNED_DATA;
    return true;
}

// Chooses the form by the number and tags of the outer members alone. The two-member forms differ
// in their first member: an OID for SignedData, an INTEGER for a bare signature, a SEQUENCE for
// v1.
bool parse_top(const ses_el &root, ses_value *out)
{
    std::vector<ses_el> top;
    if (!expect(root, TAG_SEQUENCE, 2, 5, &top, &out->error, "签名值"))
        return false;
    if (top.size() == 2 && top[0].tag() == TAG_OID)
        return parse_signed_data(top, out);
    if (top.size() == 2 && top[0].tag() == TAG_INTEGER && top[1].tag() == TAG_INTEGER) {
        // The whole SEQUENCE of the two integers is the signature. It names no algorithm, so SM2
        // with SM3 is assumed.
        out->signature = root.whole();
        out->signature_alg = SES_OID_SM2_SM3;
        out->format = SES_FORMAT_SM2;
        return true;
    }
    if (top[0].tag() == TAG_SEQUENCE && top.size() == 2)
        return parse_v1(top, out);
    if (top[0].tag() == TAG_SEQUENCE && (top.size() == 4 || top.size() == 5))
        return parse_v4(top, out);
    out->error = "签名值格式无法识别";
    return false;
}

/* Parses data into a tree that must cover it exactly; null otherwise. */
stAMXSN_BLOCK_HEADER *parse_tree(const unsigned char *data, size_t size, std::string *error)
{
    if (!data || size < 2 || size > kMaxValueSize) {
        *error = size > kMaxValueSize ? "签名值过大" : "签名值为空";
        return nullptr;
    }
    // The caller owns the returned tree and must free it with MXASNDeleteBlock; on failure it is
    // freed here.
    stAMXSN_BLOCK_HEADER *tree = MXASNAddByData(nullptr, data, size);
    if (!tree || !covers_exactly(tree, data, size)) {
        MXASNDeleteBlock(tree);
        *error = "签名值不是完整的 DER 结构";
        return nullptr;
    }
    return tree;
}

// data and size must be those the tree was parsed from, since all positions of children are
// derived from them.
ses_el root_of(stAMXSN_BLOCK_HEADER *tree, const unsigned char *data, size_t size)
{
    ses_el root;
    root.node = tree;
    root.p = data;
    root.len = size;
    root.hdr = header_length(data);
    return root;
}

/* Depth-first search for the first element shaped as SES_ESPictrueInfo;
 * depth is bounded as the tree's own nesting is. */
bool find_picture_info(const ses_el &e, int depth, ses_seal *seal)
{
    if (depth > 64 || !(e.tag() & 0x20))
        return false;
    std::vector<ses_el> k = children_of(e);
    std::string ignored;
    // The cheap tests of shape come first; parse_seal_picture then checks the remaining types. Its
    // message is dropped because a mismatch just means that the search goes on.
    if (e.tag() == TAG_SEQUENCE && k.size() == 4 && k[1].tag() == TAG_OCTET_STRING &&
        k[1].content().size > 0 && parse_seal_picture(e, seal, &ignored))
        return true;
    // An element is tried before its children and the children in stored order, so the first match
    // in the data wins. Contents of an OCTET STRING are not searched.
    for (const ses_el &c : k)
        if (find_picture_info(c, depth + 1, seal))
            return true;
    return false;
}

} // namespace

bool ses_find_picture(const unsigned char *data, size_t size, ses_seal *out)
{
    *out = ses_seal();
    std::string error;
    stAMXSN_BLOCK_HEADER *tree = parse_tree(data, size, &error);
    if (!tree)
        return false;
    bool ok = find_picture_info(root_of(tree, data, size), 0, out);
    // The picture found points into data, so the tree can go before the result is used.
    MXASNDeleteBlock(tree);
    if (!ok)
        *out = ses_seal();
    return ok;
}

bool ses_parse_value(const unsigned char *data, size_t size, ses_value *out)
{
    *out = ses_value();
    stAMXSN_BLOCK_HEADER *tree = parse_tree(data, size, &out->error);
    if (!tree)
        return false;
    bool ok = parse_top(root_of(tree, data, size), out);
    MXASNDeleteBlock(tree);
    if (!ok) {
        // The reason is copied out first because resetting *out clears it. A failed parse thus
        // returns nothing but its error, with no half-filled fields.
        std::string error = out->error;
        *out = ses_value();
        out->error = error.empty() ? "签名值格式无法识别" : error;
        return false;
    }
    // The seal keeps its own flag; here the value's flag comes to cover the seal's maker signature
    // as well.
    out->odd_unused_bits = out->odd_unused_bits || out->seal.odd_unused_bits;
    // The certificates listed in the seal come first and the maker's last. For a SignedData or a
    // bare signature the seal is empty and certs stays as it was.
    out->certs.insert(out->certs.begin(), out->seal.certs.begin(), out->seal.certs.end());
    if (!out->seal.maker_cert.empty())
        out->certs.push_back(out->seal.maker_cert);
    return true;
}

// error must not be null. It is written only on failure and not cleared on success, so the return
// value decides.
bool ses_parse_seal(const unsigned char *data, size_t size, ses_seal *out, std::string *error)
{
    *out = ses_seal();
    stAMXSN_BLOCK_HEADER *tree = parse_tree(data, size, error);
    if (!tree)
        return false;
    bool ok = parse_seal_element(root_of(tree, data, size), out, error);
    MXASNDeleteBlock(tree);
    if (!ok)
        *out = ses_seal();
    return ok;
}
