/*
 * zel-sign-pdf-cms.cpp: reading and checking the values of PDF signatures
 * with OpenSSL's CMS (see zel-sign-pdf-value.h).
 *
 * The certificates a CMS carries only serve to find the signer's and to
 * build its chain: a SignerInfo whose certificate is not among them is
 * not valid, whatever else the value holds.
 *
 * No fz_try lives in this file, so OpenSSL objects are held by owners that
 * free them.
 */
#include "zel-sign-pdf-value.h"

#include "ofd-ses.h"
#include "zel-sign-crypto.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string.h>
#include <time.h>

#include <memory>

namespace {

// CMS_get1_certs hands back a stack with a reference on each certificate, so both the elements and
// the stack have to be released.
struct cms_free { void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); } };
struct certs_free { void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); } };
struct bio_free { void operator()(BIO *b) const { BIO_free(b); } };
using cms_ptr = std::unique_ptr<CMS_ContentInfo, cms_free>;
using certs_ptr = std::unique_ptr<STACK_OF(X509), certs_free>;

// Null when the bytes don't parse or hold another CMS type than signed data, so callers can go
// straight to the SignerInfos. Bytes after the first object are ignored, and the error queue is
// left empty either way.
cms_ptr read_cms(const std::string &der)
{
    const unsigned char *p = (const unsigned char *)der.data();
    cms_ptr cms(d2i_CMS_ContentInfo(nullptr, &p, (long)der.size()));
    if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        cms.reset();
    ERR_clear_error();
    return cms;
}

std::string der_of(X509 *x)
{
    // With a null pointer i2d_X509 allocates the buffer itself, which is why it is freed here; a
    // failed encoding gives an empty string.
    unsigned char *der = nullptr;
    int n = i2d_X509(x, &der);
    std::string out = n > 0 ? std::string((const char *)der, (size_t)n) : std::string();
    OPENSSL_free(der);
    return out;
}

bool asn1_seconds(const ASN1_TIME *t, int64_t *out)
{
    struct tm tm;
    // The null test matters: ASN1_TIME_to_tm takes a null time as the current time, and a missing
    // date would come out as now. On failure *out is left as it was.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return false;
    *out = (int64_t)timegm(&tm);
    return true;
}

/* The one SignerInfo of a PDF signature, and its certificate among the
 * CMS's own; null certificate when it is not there. */
CMS_SignerInfo *signer_of(CMS_ContentInfo *cms, STACK_OF(X509) *certs, X509 **cert)
{
    *cert = nullptr;
    STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms);
    // A missing stack counts as -1 and ends here too. *cert is already null by then, so a caller
    // that tests only the certificate is still right.
    if (sk_CMS_SignerInfo_num(infos) != 1)
        return nullptr;
    CMS_SignerInfo *si = sk_CMS_SignerInfo_value(infos, 0);
    // The certificate found is borrowed from certs and lives only as long as that stack. An empty
    // or null stack runs no round.
    for (int i = 0; i < sk_X509_num(certs); i++)
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, i)) == 0)
            *cert = sk_X509_value(certs, i);
    return si;
}

// Collects what can be shown about a CMS value without verifying anything; engine_pdf_check_cms
// does that separately.
void read_cms_value(const std::string &der, engine_pdf_value_info *out)
{
    cms_ptr cms = read_cms(der);
    if (!cms) {
        out->error = "签名值不是 CMS 签名数据";
        return;
    }
    certs_ptr certs(CMS_get1_certs(cms.get()));
    X509 *cert = nullptr;
    CMS_SignerInfo *si = signer_of(cms.get(), certs.get(), &cert);
    for (int i = 0; i < sk_X509_num(certs.get()); i++)
        out->certs.push_back(der_of(sk_X509_value(certs.get(), i)));
    // Set before the signer is looked at: a value with no signer, several signers or no signer
    // certificate still counts as read, with the signer fields left at their defaults.
    out->read = true;
    if (si) {
        // The signing time is taken from the signed attributes only, and stays unset when the
        // attribute is absent or is not one of the two time types.
        int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
        X509_ATTRIBUTE *attr = at >= 0 ? CMS_signed_get_attr(si, at) : nullptr;
        ASN1_TYPE *value = attr ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
        // Both time types are ASN1_STRING pointers in the same union, so reading utctime serves
        // for either; the conversion goes by the type stored in the string.
        if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME))
            out->has_time = asn1_seconds(value->value.utctime, &out->time);
    }
    if (cert) {
        out->signer_der = der_of(cert);
        sesc_cert c;
        // b only points into out->signer_der, which therefore has to be filled first and stay
        // unchanged while the certificate is read.
        ses_bytes b;
        b.data = (const unsigned char *)out->signer_der.data();
        b.size = out->signer_der.size();
        if (sesc_read_cert(b, &c)) {
            out->signer_cn = c.subject_cn;
            out->cert_from = c.not_before;
            out->cert_to = c.not_after;
        }
    }
    ERR_clear_error();
}

// The seal counterpart of read_cms_value: it fills the same fields from the ses parser, again
// without checking a signature.
void read_seal_value(const std::string &der, engine_pdf_value_info *out)
{
    ses_value v;
    if (!ses_parse_value((const unsigned char *)der.data(), der.size(), &v)) {
        out->error = v.error;
        return;
    }
    out->read = true;
    out->seal_name = v.seal.name;
    if (v.seal.present)
        out->seal_der.assign((const char *)v.seal.der.data, v.seal.der.size);
    out->signer_der.assign((const char *)v.signer_cert.data, v.signer_cert.size);
    for (const ses_bytes &c : v.certs)
        out->certs.emplace_back((const char *)c.data, c.size);
    // The seal maker's certificate joins the value's own in the list; duplicates are not filtered
    // out.
    if (v.seal.present && !v.seal.maker_cert.empty())
        out->certs.emplace_back((const char *)v.seal.maker_cert.data, v.seal.maker_cert.size);
    out->has_time = v.has_time;
    out->time = v.time;
    sesc_cert c;
    // An unreadable certificate leaves the name and dates at their defaults, while the value still
    // counts as read.
    if (sesc_read_cert(v.signer_cert, &c)) {
        out->signer_cn = c.subject_cn;
        out->cert_from = c.not_before;
        out->cert_to = c.not_after;
    }
}

/* The signature of an SM2 signer over its signed attributes, and their
 * message digest against the content (OpenSSL 3.0's CMS checks neither
 * with the standard's SM2 ID). */
engine_pdf_outcome check_sm2(const std::string &der, const std::string &signer,
                             const std::string &content, std::string *reason)
{
    ses_value v;
    // The value is parsed a second time, with the ses parser, because it gives the raw bytes of
    // the signed attributes that sesc_verify needs.
    if (!ses_parse_value((const unsigned char *)der.data(), der.size(), &v) ||
        v.format != SES_FORMAT_SIGNED_DATA || !v.signed_attributes) {
        *reason = "SM2 签名值没有签名属性，无法验证";
        return ENGINE_PDF_CANNOT;
    }
    // A copy, since the leading tag has to change while der stays as received. Only that byte
    // differs between the two forms; length and contents are the same.
    std::string attrs((const char *)v.signed_bytes.data, v.signed_bytes.size);
    attrs[0] = '\x31'; /* [0] IMPLICIT SET OF is signed as a SET */
    ses_bytes cert;
    cert.data = (const unsigned char *)signer.data();
    cert.size = signer.size();
    sesc_outcome o = sesc_verify(v.signature_alg, v.digest_alg, cert,
                                 (const unsigned char *)attrs.data(), attrs.size(), v.signature,
                                 reason);
    // Only a definite mismatch is BAD; every other failure, where no verdict was reached, is
    // CANNOT.
    if (o != SESC_VALID)
        return o == SESC_INVALID ? ENGINE_PDF_BAD : ENGINE_PDF_CANNOT;
    // The content comes after the signature: the digest attribute proves something only once the
    // attributes holding it have verified. That order also keeps BAD (signature wrong) apart from
    // CHANGED (document differs).
    std::string digest;
    if (!sesc_digest_bytes(SESC_DIGEST_SM3, (const unsigned char *)content.data(), content.size(),
                           &digest)) {
        *reason = "内存不足";
        return ENGINE_PDF_CANNOT;
    }
    if (v.data_hash.size != digest.size() || memcmp(v.data_hash.data, digest.data(), digest.size())) {
        *reason = "文档已被修改";
        return ENGINE_PDF_CHANGED;
    }
    return ENGINE_PDF_VALID;
}

/* The message digest attribute against the content's digest. */
bool digest_matches(CMS_SignerInfo *si, const std::string &content)
{
    X509_ALGOR *dig = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &dig, nullptr);
    const ASN1_OBJECT *obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, dig);
    const EVP_MD *md = obj ? EVP_get_digestbyobj(obj) : nullptr;
    // The -3 asks for exactly one such attribute with exactly one value; a missing or repeated one
    // gives null and so a mismatch. The result belongs to si and is not freed.
    ASN1_OCTET_STRING *want = (ASN1_OCTET_STRING *)CMS_signed_get0_data_by_OBJ(
        si, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING);
    unsigned char got[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!md || !want || EVP_Digest(content.data(), content.size(), got, &n, md, nullptr) != 1)
        return false;
    // Lengths are compared first, so memcmp stays within both buffers; with SHA-256, for example,
    // n is 32 and the attribute must be 32 bytes as well.
    return ASN1_STRING_length(want) == (int)n && !memcmp(ASN1_STRING_get0_data(want), got, n);
}

/* The content a signature covers: the byte ranges, or for adbe.pkcs7.sha1
 * the SHA-1 of them, carried inside the value. */
engine_pdf_outcome signed_content(const std::string &subfilter, CMS_ContentInfo *cms,
                                  const std::string &ranges, std::string *content,
                                  std::string *reason)
{
    // For the detached formats the ranges are the content. VALID from this function means only
    // that the content was obtained; the signature is still to be checked by the caller.
    if (subfilter != "adbe.pkcs7.sha1") {
        *content = ranges;
        return ENGINE_PDF_VALID;
    }
    ASN1_OCTET_STRING **inside = CMS_get0_content(cms);
    unsigned char sha1[20];
    if (!inside || !*inside) {
        *reason = "签名值中没有文档摘要";
        return ENGINE_PDF_BAD;
    }
    // The chain has two links here: the ranges must hash to the 20 bytes carried inside, and those
    // bytes, not the ranges, are what the signature is then checked over.
    content->assign((const char *)ASN1_STRING_get0_data(*inside), (size_t)ASN1_STRING_length(*inside));
    EVP_Digest(ranges.data(), ranges.size(), sha1, nullptr, EVP_sha1(), nullptr);
    if (content->size() != sizeof sha1 || memcmp(content->data(), sha1, sizeof sha1)) {
        *reason = "文档已被修改";
        return ENGINE_PDF_CHANGED;
    }
    return ENGINE_PDF_VALID;
}

} // namespace

bool engine_pdf_value_is_seal(const std::string &subfilter)
{
    return subfilter == ENGINE_PDF_SEAL_SUBFILTER;
}

// Cuts the input down to its leading DER SEQUENCE, dropping what follows, such as the zero padding
// of a PDF's reserved signature space. Bytes 30 82 01 00 give k = 2, len = 256 and head = 4, so
// the first 260 bytes are kept; 30 05 keeps 7. Input that doesn't start with a SEQUENCE, or whose
// length can't be used, comes back unchanged.
std::string engine_pdf_der_prefix(const std::string &bytes)
{
    const unsigned char *p = (const unsigned char *)bytes.data();
    size_t n = bytes.size();
    if (n < 2 || p[0] != 0x30)
        return bytes;
    size_t len = p[1], head = 2;
    if (len & 0x80) {
        size_t k = len & 0x7f;
        // k == 0 is the indefinite form, which states no length. At most four length bytes are
        // taken, and they must all be present before the loop reads them.
        if (k == 0 || k > 4 || n < 2 + k)
            return bytes;
        len = 0;
        for (size_t i = 0; i < k; i++)
            len = (len << 8) | p[2 + i];
        head += k;
    }
    return head + len <= n ? bytes.substr(0, head + len) : bytes;
}

// Resets *out first, so nothing from an earlier value survives a failed read. The subfilter alone
// picks the parser.
void engine_pdf_read_value(const std::string &subfilter, const std::string &der,
                           engine_pdf_value_info *out)
{
    *out = engine_pdf_value_info();
    if (engine_pdf_value_is_seal(subfilter))
        read_seal_value(der, out);
    else
        read_cms_value(der, out);
}

// Checks run from the value inwards: format and property, the signer's signature, the seal maker,
// the signer's place in the seal, the seal's dates, and last the document. The first failure
// decides the outcome and the reason.
engine_pdf_outcome engine_pdf_check_seal(const std::string &der, const std::string &content,
                                         std::string *reason)
{
    ses_value v;
    if (!ses_parse_value((const unsigned char *)der.data(), der.size(), &v)) {
        *reason = v.error;
        return ENGINE_PDF_CANNOT;
    }
    if (v.format != SES_FORMAT_V4 || !v.seal.present) {
        *reason = "印章签名值不是 GB/T 38540 格式";
        return ENGINE_PDF_CANNOT;
    }
    if (v.property != ENGINE_PDF_SEAL_PROPERTY) {
        *reason = "签名属性与签名值不符";
        return ENGINE_PDF_BAD;
    }
    sesc_outcome o = sesc_verify(v.signature_alg, v.digest_alg, v.signer_cert, v.signed_bytes.data,
                                 v.signed_bytes.size, v.signature, reason);
    if (o != SESC_VALID)
        return o == SESC_INVALID ? ENGINE_PDF_BAD : ENGINE_PDF_CANNOT;
    o = engine_sign_check_maker(v.seal, reason);
    if (o != SESC_VALID)
        return o == SESC_INVALID ? ENGINE_PDF_BAD : ENGINE_PDF_CANNOT;
    bool listed = false;
    // The match is on the whole encoded certificate, so another certificate of the same person,
    // even with the same key, does not count as listed.
    for (const ses_bytes &c : v.seal.certs)
        listed = listed || (c.size == v.signer_cert.size && !memcmp(c.data, v.signer_cert.data, c.size));
    if (!listed) {
        *reason = "签章人证书不在印章的签章人列表中";
        return ENGINE_PDF_BAD;
    }
    // Both limits are inclusive, and the time compared is the one the value states; a value
    // without a time skips this step.
    if (v.has_time && (v.time < v.seal.valid_start || v.time > v.seal.valid_end)) {
        *reason = "签章时印章不在有效期内";
        return ENGINE_PDF_BAD;
    }
    std::string digest;
    sesc_digest_bytes(SESC_DIGEST_SM3, (const unsigned char *)content.data(), content.size(), &digest);
    // Being last, CHANGED here means that the signature and seal passed and only the document's
    // digest differs.
    if (v.data_hash.size != digest.size() || memcmp(v.data_hash.data, digest.data(), digest.size())) {
        *reason = "文档已被修改";
        return ENGINE_PDF_CHANGED;
    }
    return ENGINE_PDF_VALID;
}

// Decides whether the signature and the content agree. The certificate's chain and dates are not
// examined, so VALID says nothing about trust in the signer.
engine_pdf_outcome engine_pdf_check_cms(const std::string &subfilter, const std::string &der,
                                        const std::string &ranges, std::string *reason)
{
    if (subfilter != "adbe.pkcs7.detached" && subfilter != "ETSI.CAdES.detached" &&
        subfilter != "adbe.pkcs7.sha1") {
        *reason = "不支持的签名格式：" + subfilter;
        return ENGINE_PDF_CANNOT;
    }
    cms_ptr cms = read_cms(der);
    if (!cms) {
        *reason = "签名值不是 CMS 签名数据";
        return ENGINE_PDF_CANNOT;
    }
    certs_ptr certs(CMS_get1_certs(cms.get()));
    X509 *cert = nullptr;
    CMS_SignerInfo *si = signer_of(cms.get(), certs.get(), &cert);
    if (!si) {
        *reason = "签名值应有且只有一个签名人";
        return ENGINE_PDF_BAD;
    }
    if (!cert) {
        *reason = "签名值中没有签名人的证书";
        return ENGINE_PDF_BAD;
    }
    std::string content;
    engine_pdf_outcome o = signed_content(subfilter, cms.get(), ranges, &content, reason);
    if (o != ENGINE_PDF_VALID)
        return o;
    // SM2 keys leave before the OpenSSL verification below, which doesn't apply the standard's SM2
    // ID.
    if (EVP_PKEY_is_a(X509_get0_pubkey(cert), "SM2"))
        return check_sm2(der, der_of(cert), content, reason);
    // CMS_SignerInfo_verify needs the signer's key to be attached beforehand. The call takes its
    // own reference, so certs still frees its own.
    CMS_SignerInfo_set1_signer_cert(si, cert);
    // The count is -1 when there are no signed attributes at all, which selects the direct check
    // further down.
    if (CMS_signed_get_attr_count(si) >= 0) {
        // This covers only the signature over the attributes; digest_matches must follow to tie
        // them to the content.
        int ok = CMS_SignerInfo_verify(si);
        ERR_clear_error();
        if (ok != 1) {
            *reason = "签名值与签名数据不符";
            return ENGINE_PDF_BAD;
        }
        if (!digest_matches(si, content)) {
            *reason = "文档已被修改";
            return ENGINE_PDF_CHANGED;
        }
        return ENGINE_PDF_VALID;
    }
    /* No signed attributes: the signature covers the content itself. */
    std::unique_ptr<BIO, bio_free> data(BIO_new_mem_buf(content.data(), (int)content.size()));
    // The flags leave out the certificate chain and keep the content from being converted as text,
    // which would alter the bytes hashed. With no digest attribute to compare, a wrong signature
    // and altered content look alike, and both are reported as CHANGED.
    int ok = CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                        CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
    ERR_clear_error();
    if (ok != 1) {
        *reason = "签名值与文档不符";
        return ENGINE_PDF_CHANGED;
    }
    return ENGINE_PDF_VALID;
}
