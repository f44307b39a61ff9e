/*
 * zel-sign-verify.cpp: verifying a signature without a seal component.
 *
 * What is checked, in the standards' terms:
 * - every Reference's CheckValue is the digest (SM3, SHA-256 or SHA-1, as
 *   the References' CheckMethod says) of the package file it names; any
 *   other method leaves the signature unchecked, never "changed";
 * - the value's dataHash (SES) or messageDigest (SignedData) is the digest
 *   of Signature.xml exactly as stored;
 * - the signature holds over the stored TBS_Sign, or over the stored signed
 *   attributes read as a SET (SignedData), with the signer certificate's key;
 * - the seal maker's signature holds over SES_SealInfo (GB/T 38540) or over
 *   SES_SealInfo, certificate and algorithm in one SEQUENCE (GM/T 0031);
 * - the signer certificate and the seal were valid at the signing time.
 * A signature passing them all is intact (ZEL_OK); it is "valid" when its
 * certificates also chain, at the signing time, to a root of the trust
 * folder, and "untrusted" otherwise.  A failed check makes it invalid; a
 * check that cannot be made (an unknown digest, no certificate) makes it
 * "cannot verify" unless another check found it invalid.
 *
 * A value of a form the engine does not read goes to the seal component
 * the caller hands over, whose OES_Verify checks it against the digest of
 * Signature.xml; the References are checked here all the same.
 */
#include "zel-sign-imp.h"

#include "zel-sign-crypto.h"
#include "zel-sign-online.h"
#include "zel-sign-pdf.h"

#include "oes_api.h"

#include <stdio.h>
#include <string.h>

#include <new>

/* References checked for one signature; a signature listing more cannot be
 * verified (real ones list a few dozen files). */
#define ENGINE_MAX_REFERENCES 10000

namespace {

/* What one verification found. */
struct engine_check {
    bool bad = false, cannot = false;
    std::string bad_reason, cannot_reason;
    std::vector<std::string> changed; /* paths as the signature names them */
    bool trusted = false;
    std::string trust_reason;
    std::string signer, seal, signtime, cert_from, cert_to;
    std::string signer_der;
    std::vector<std::string> pool; /* the value's certificates */
    std::string online;            /* the online answer, "" when not asked */
    std::vector<std::string> notes; /* what the value does oddly, checked all the same */
};

void fail(engine_check *c, const std::string &reason)
{
    if (!c->bad)
        c->bad_reason = reason;
    c->bad = true;
}

void cannot(engine_check *c, const std::string &reason)
{
    if (!c->cannot)
        c->cannot_reason = reason;
    c->cannot = true;
}

/* No GM/T 0031 signer we could confirm computes dataHash and the signature
 * the way GB/T 38540 does; a v1 value that does not hold under that reading
 * is unchecked, not proof of a change.  The version is the cause, so its
 * reason comes before any other. */
const char *const V1_UNSUPPORTED_REASON = "不支持该版本的签名值（GM/T 0031）";

void cannot_v1(engine_check *c)
{
    c->cannot_reason = V1_UNSUPPORTED_REASON;
    c->cannot = true;
}

std::string time_text(int64_t t)
{
    char text[16];
    ses_format_time(t, text);
    return text;
}

/* Base64 with whitespace ignored; false at any other stray character. */
bool base64_decode(const std::string &in, std::string *out)
{
    out->clear();
    unsigned acc = 0;
    int bits = 0, pad = 0;
    for (char ch : in) {
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else if (ch == '=') { pad++; continue; }
        else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
        else return false;
        if (pad)
            return false;
        acc = (acc << 6) | (unsigned)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back((char)((acc >> bits) & 0xff));
        }
    }
    return true;
}

pugi::xml_document *parse_xml(zel_document_s *d, const std::string &bytes, const char *what)
{
    fz_context *ctx = d->ctx;
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_parse_xml(ctx, bytes.data(), bytes.size(), what);
    fz_catch(ctx) xml = nullptr;
    return xml;
}

/* The digests of the files the signature lists. */
void check_references(zel_document_s *d, const ofd_signature *s, pugi::xml_node root,
                      engine_check *c)
{
    pugi::xml_node refs = ofd_child(ofd_child(root, "SignedInfo"), "References");
    std::string method = ofd_attr(refs, "CheckMethod").value();
    sesc_digest md = method.empty() ? SESC_DIGEST_SM3 : sesc_digest_by_name(method);
    if (!refs) {
        cannot(c, "签名未列出受保护的文件");
        return;
    }
    if (md == SESC_DIGEST_NONE) {
        cannot(c, "无法校验的摘要算法：" + method);
        return;
    }
    std::string dir = ofd_dirname(s->xml_path);
    int count = 0;
    for (pugi::xml_node r = ofd_child(refs, "Reference"); r; r = ofd_next(r, "Reference")) {
        if (++count > ENGINE_MAX_REFERENCES) {
            cannot(c, "签名列出的文件过多");
            return;
        }
        std::string ref = ofd_attr(r, "FileRef").value();
        std::string path = ofd_resolve(dir, ref.c_str());
        std::string bytes, why, digest, expected;
        if (path.empty() || !engine_sign_read(d, path, &bytes, &why) ||
            !sesc_digest_bytes(md, (const unsigned char *)bytes.data(), bytes.size(), &digest) ||
            !base64_decode(ofd_child_text(r, "CheckValue"), &expected) || digest != expected)
            c->changed.push_back(ref);
    }
}

} // namespace

/* The seal maker's signature; GB/T 38540 signs SES_SealInfo, GM/T 0031
 * signs SES_SealInfo, the certificate and the algorithm as one SEQUENCE
 * (ofdrw__n.ofd).  Either form is accepted for either version. */
sesc_outcome engine_sign_check_maker(const ses_seal &seal, std::string *reason)
{
    std::string joined((const char *)seal.info.data, seal.info.size);
    joined.append((const char *)seal.maker_cert_tlv.data, seal.maker_cert_tlv.size);
    joined.append((const char *)seal.maker_alg_tlv.data, seal.maker_alg_tlv.size);
    std::string sequence(1, '\x30');
    size_t n = joined.size();
    if (n < 0x80) {
        sequence.push_back((char)n);
    } else {
        std::string len;
        for (size_t v = n; v; v >>= 8)
            len.insert(len.begin(), (char)(v & 0xff));
        sequence.push_back((char)(0x80 | len.size()));
        sequence += len;
    }
    sequence += joined;
    std::string forms[2] = {std::string((const char *)seal.info.data, seal.info.size), sequence};
    if (seal.version == 1)
        std::swap(forms[0], forms[1]);
    sesc_outcome first = SESC_CANNOT;
    for (int i = 0; i < 2; i++) {
        sesc_outcome o = sesc_verify(seal.maker_alg, std::string(), seal.maker_cert,
                                     (const unsigned char *)forms[i].data(), forms[i].size(),
                                     seal.maker_signature, reason);
        if (o == SESC_VALID)
            return o;
        if (i == 0)
            first = o;
    }
    return first;
}

namespace {

/* dataHash / messageDigest against Signature.xml as stored. */
void check_data_hash(const ses_value &v, const ofd_signature *s, const std::string &xml,
                     engine_check *c)
{
    if (v.format == SES_FORMAT_SIGNED_DATA && !v.signed_attributes)
        return; /* the signature itself covers Signature.xml */
    sesc_digest md = sesc_signature_digest(v.signature_alg, v.digest_alg);
    std::string digest;
    if (md == SESC_DIGEST_NONE ||
        !sesc_digest_bytes(md, (const unsigned char *)xml.data(), xml.size(), &digest)) {
        cannot(c, "不支持的签名算法：" + v.signature_alg);
        return;
    }
    if (v.data_hash.size != digest.size()) {
        cannot(c, "签名值中的摘要长度不符（" + std::to_string(v.data_hash.size) + " 字节）");
        return;
    }
    if (memcmp(v.data_hash.data, digest.data(), digest.size()) == 0)
        return;
    if (v.format == SES_FORMAT_V1)
        cannot_v1(c);
    else
        c->changed.push_back("/" + s->xml_path);
}

void check_signature(const ses_value &v, const std::string &xml, engine_check *c)
{
    std::string data;
    if (v.signed_attributes) {
        data.assign((const char *)v.signed_bytes.data, v.signed_bytes.size);
        data[0] = '\x31'; /* [0] IMPLICIT SET OF is signed as a SET */
    } else if (v.format == SES_FORMAT_SIGNED_DATA) {
        data = xml;
    } else {
        data.assign((const char *)v.signed_bytes.data, v.signed_bytes.size);
    }
    std::string reason;
    sesc_outcome o = sesc_verify(v.signature_alg, v.digest_alg, v.signer_cert,
                                 (const unsigned char *)data.data(), data.size(), v.signature,
                                 &reason);
    if (o == SESC_INVALID && v.format == SES_FORMAT_V1)
        cannot_v1(c);
    else if (o == SESC_INVALID)
        fail(c, "签名验证失败：" + reason);
    else if (o == SESC_CANNOT)
        cannot(c, reason);
}

void check_times(const ses_value &v, const sesc_cert &cert, bool has_cert, bool has_time,
                 int64_t t, engine_check *c)
{
    if (!has_time) {
        cannot(c, "签章时间无法读取");
        return;
    }
    if (has_cert && (t < cert.not_before || t > cert.not_after))
        fail(c, "签章时签名证书不在有效期内");
    if (v.seal.present && (t < v.seal.valid_start || t > v.seal.valid_end))
        fail(c, "签章时印章不在有效期内");
}

void check_trust(const ses_value &v, int64_t t, engine_check *c)
{
    std::string folder = sesc_trust_folder();
    c->trusted = sesc_chain_trusted(v.signer_cert, v.certs, t, folder, &c->trust_reason);
    if (c->trusted && v.seal.present)
        c->trusted = sesc_chain_trusted(v.seal.maker_cert, v.certs, t, folder, &c->trust_reason);
}

/* The component's own text for a code; a plain one when it gives none. */
std::string component_message(zel_sign_interface_s *functions, int code)
{
    char fallback[64];
    snprintf(fallback, sizeof fallback, "签章组件验证失败（错误 0x%x）", (unsigned)code);
    OES_GetErrMessage_t message = functions->getErrMessage;
    int length = 0;
    if (!message || message(code, nullptr, &length) != OES_OK || length <= 0 || length > 4096)
        return fallback;
    std::string text((size_t)length, '\0');
    if (message(code, (unsigned char *)&text[0], &length) != OES_OK || length < 0 ||
        (size_t)length > text.size())
        return fallback;
    text.resize(strnlen(text.c_str(), (size_t)length));
    return text;
}

/* A value the engine cannot read, verified by the caller's seal component:
 * the seal inside the value, Signature.xml's path as the property, its SM3
 * as the digest, the method and the time Signature.xml names. */
void check_by_component(const ofd_signature *s, const std::string &xml, const std::string &value,
                        zel_sign_interface_s *functions, engine_check *c)
{
    OES_Verify_t verify = functions ? functions->verify : nullptr;
    std::string digest, property = "/" + s->xml_path, time;
    int64_t t = 0;
    char text[16];
    if (ses_parse_time(s->date_text.data(), s->date_text.size(), &t)) {
        ses_format_time(t, text);
        time = text;
    }
    if (!verify || !sesc_digest_bytes(SESC_DIGEST_SM3, (const unsigned char *)xml.data(), xml.size(),
                                      &digest)) {
        cannot(c, "签名值格式无法识别");
        return;
    }
    int code = verify(nullptr, 0, (unsigned char *)&property[0], (int)property.size(),
                      (unsigned char *)&digest[0], (int)digest.size(),
                      (unsigned char *)s->method.data(), (int)s->method.size(),
                      (unsigned char *)&time[0], (int)time.size(),
                      (unsigned char *)value.data(), (int)value.size(), 0);
    if (code == OES_OK) {
        c->trusted = true;
        return;
    }
    std::string message = component_message(functions, code);
    if (code == OES_ERR_SIGNER_UNTRUSTED)
        c->trust_reason = message;
    else if (OES_VERIFY_NOT_VALID(code))
        fail(c, message);
    else
        cannot(c, message);
}

/* Everything the signature value says, checked against Signature.xml. */
void check_value(zel_document_s *d, const ofd_signature *s, const std::string &xml,
                 zel_sign_interface_s *functions, engine_check *c)
{
    std::string bytes, why;
    ses_value v;
    if (!engine_sign_read(d, s->value_path, &bytes, &why)) {
        cannot(c, "签名值文件无法读取：" + why);
        return;
    }
    if (!ses_parse_value((const unsigned char *)bytes.data(), bytes.size(), &v)) {
        if (functions)
            check_by_component(s, xml, bytes, functions, c);
        else
            cannot(c, v.error);
        return;
    }
    c->seal = v.seal.name;
    if (v.odd_unused_bits)
        c->notes.push_back("non-zero unused-bits octet");
    c->signer_der.assign((const char *)v.signer_cert.data, v.signer_cert.size);
    for (const ses_bytes &b : v.certs)
        c->pool.emplace_back((const char *)b.data, b.size);
    if (v.seal.present && !v.seal.maker_cert.empty())
        c->pool.emplace_back((const char *)v.seal.maker_cert.data, v.seal.maker_cert.size);
    sesc_cert cert;
    bool has_cert = sesc_read_cert(v.signer_cert, &cert);
    if (has_cert) {
        c->signer = cert.subject_cn;
        c->cert_from = time_text(cert.not_before);
        c->cert_to = time_text(cert.not_after);
    }
    int64_t t = v.time;
    bool has_time = v.has_time || ses_parse_time(s->date_text.data(), s->date_text.size(), &t);
    if (has_time)
        c->signtime = time_text(t);
    if (v.format == SES_FORMAT_SM2) {
        cannot(c, "签名值不含签名证书，无法验证签名");
        return;
    }
    if (!has_cert) {
        /* A certificate that is there but is no certificate breaks the
         * signature; only a missing one leaves it unchecked. */
        if (v.signer_cert.empty())
            cannot(c, "签名证书无法读取");
        else
            fail(c, "签名证书无法解析");
        return;
    }
    check_data_hash(v, s, xml, c);
    check_signature(v, xml, c);
    sesc_cert maker;
    if (v.seal.present && !v.seal.maker_cert.empty() && !sesc_read_cert(v.seal.maker_cert, &maker)) {
        fail(c, "印章的制章人证书无法解析");
    } else if (v.seal.present) {
        std::string reason;
        sesc_outcome o = engine_sign_check_maker(v.seal, &reason);
        if (o == SESC_INVALID)
            fail(c, "印章的制章人签名无效");
        else if (o == SESC_CANNOT)
            cannot(c, "印章的制章人签名无法验证：" + reason);
    }
    check_times(v, cert, has_cert, has_time, t, c);
    if (!c->bad && !c->cannot && c->changed.empty())
        check_trust(v, t, c);
}

void check_signature_file(zel_document_s *d, const ofd_signature *s,
                          zel_sign_interface_s *functions, engine_check *c)
{
    std::string xml, why;
    if (!engine_sign_read(d, s->xml_path, &xml, &why)) {
        cannot(c, "签名描述文件无法读取：" + why);
        return;
    }
    pugi::xml_document *dom = parse_xml(d, xml, s->xml_path.c_str());
    if (!dom) {
        cannot(c, "签名描述文件无法解析");
        return;
    }
    check_references(d, s, dom->document_element(), c);
    delete dom;
    check_value(d, s, xml, functions, c);
}

zel_result result_of(const engine_check &c)
{
    if (c.bad)
        return ZEL_VERIFY_BAD_SIGNATURE;
    if (!c.changed.empty())
        return ZEL_VERIFY_CHANGED;
    if (c.cannot)
        return ZEL_VERIFY_CANNOT_VERIFY;
    return ZEL_OK;
}

std::string report_of(const engine_check &c)
{
    zel_result r = result_of(c);
    std::string reason = c.bad                 ? c.bad_reason
                         : !c.changed.empty()  ? std::string("文档已被修改")
                         : c.cannot            ? c.cannot_reason
                         : c.trusted           ? std::string()
                                               : c.trust_reason;
    std::string extra;
    for (const std::string &f : c.changed)
        extra += "changed=" + engine_sign_one_line(f) + "\n";
    for (const std::string &n : c.notes)
        extra += "note=" + engine_sign_one_line(n) + "\n";
    if (!c.online.empty())
        extra += "online=" + engine_sign_one_line(c.online) + "\n";
    return engine_sign_report(r, c.trusted, reason, extra, c.signer, c.seal, c.signtime, c.cert_from,
                              c.cert_to);
}

zel_result record(zel_document_s *d, ofd_signature *s, const engine_check &c)
{
    s->report = report_of(c);
    zel_result r = result_of(c);
    if (r == ZEL_VERIFY_BAD_SIGNATURE)
        return engine_set_error(d, r, "%s", c.bad_reason.c_str());
    if (r == ZEL_VERIFY_CHANGED)
        return engine_set_error(d, r, "%s", c.changed[0].c_str());
    if (r == ZEL_VERIFY_CANNOT_VERIFY)
        return engine_set_error(d, r, "%s", c.cannot_reason.c_str());
    return ZEL_OK;
}

zel_result verify(zel_document_s *d, ofd_signature *s, const engine_online_source &online,
                  zel_sign_interface_s *functions)
{
    engine_check c;
    check_signature_file(d, s, functions, &c);
    /* Online, after the offline checks pass: a revoked signer makes the
     * signature invalid, an answer that cannot be had leaves it unchecked.
     * Preparing a question leaves the offline verdict. */
    if (online.wanted() && result_of(c) == ZEL_OK) {
        engine_online_answer a = engine_online_answer_for(online, c.signer_der, c.pool);
        if (online.prepare)
            return record(d, s, c);
        /* The reason says it; the online line only when it adds to it. */
        if (a.state == ENGINE_ONLINE_GOOD)
            c.online = a.text;
        if (a.state == ENGINE_ONLINE_REVOKED)
            fail(&c, a.text);
        else if (a.state == ENGINE_ONLINE_UNKNOWN)
            cannot(&c, a.text);
    }
    return record(d, s, c);
}

engine_online_source asking(int online)
{
    engine_online_source source;
    source.ask = online != 0;
    return source;
}

} // namespace

/* The texts come from documents and seal components, and a line break in
 * a seal's name must not start a line of its own ("state=valid"). */
std::string engine_sign_one_line(std::string text)
{
    for (char &ch : text)
        if ((unsigned char)ch < 0x20 || ch == 0x7f)
            ch = ' ';
    return text;
}

std::string engine_sign_report(zel_result result, bool trusted, const std::string &reason,
                               const std::string &extra, const std::string &signer,
                               const std::string &seal, const std::string &signtime,
                               const std::string &cert_from, const std::string &cert_to)
{
    const char *state = result == ZEL_OK ? (trusted ? "valid" : "untrusted")
                        : result == ZEL_VERIFY_CANNOT_VERIFY ? "cannot"
                                                             : "invalid";
    return std::string("state=") + state + "\nreason=" + engine_sign_one_line(reason) + "\n" + extra +
           "signer=" + engine_sign_one_line(signer) + "\nseal=" + engine_sign_one_line(seal) +
           "\nsigntime=" + signtime + "\ncert-from=" + cert_from + "\ncert-to=" + cert_to + "\n";
}

zel_result engine_sign_verify(zel_document_s *d, ofd_signature *s, zel_sign_interface_s *functions)
{
    return verify(d, s, asking(0), functions);
}

static zel_result verify_from(zel_document_s *d, zel_sign_interface_s *functions, zel_sign_s *sign,
                              const engine_online_source &online)
{
    if (d && !d->closed && d->format == ZEL_FORMAT_PDF) {
        engine_pdf_sign *p = engine_pdf_sign_lookup(d, sign);
        if (!p)
            return ZEL_ERROR_ARGUMENT;
        return engine_pdf_verify(d, p, functions, online);
    }
    ofd_signature *s = engine_sign_lookup(d, sign);
    if (!s)
        return d && d->closed ? ZEL_ERROR_CLOSED : ZEL_ERROR_ARGUMENT;
    return verify(d, s, online, functions);
}

extern "C" {

ZEL_API zel_result zel_verify(zel_document_s *d, zel_sign_interface_s *functions,
                              zel_sign_s *sign, int online)
{
    return verify_from(d, functions, sign, asking(online));
}

ZEL_API zel_online_s *zel_online_prepare(zel_document_s *d, zel_sign_interface_s *functions, zel_sign_s *sign)
{
    zel_online_s *request = new (std::nothrow) zel_online_s;
    if (!request)
        return nullptr;
    engine_online_source source;
    source.prepare = request;
    if (verify_from(d, functions, sign, source) != ZEL_OK || request->signer.empty()) {
        delete request;
        return nullptr;
    }
    return request;
}

ZEL_API zel_result zel_verify_answered(zel_document_s *d, zel_sign_interface_s *functions, zel_sign_s *sign,
                                       const zel_online_s *request)
{
    static const zel_online_s never_asked;
    engine_online_source source;
    source.given = request ? request : &never_asked;
    return verify_from(d, functions, sign, source);
}

static char *engine_report_copy(zel_document_s *d, const std::string &report)
{
    char *out = static_cast<char *>(malloc(report.size() + 1));
    if (!out) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    memcpy(out, report.c_str(), report.size() + 1);
    return out;
}

ZEL_API char *zel_verify_get_report(zel_document_s *d, zel_sign_s *sign)
{
    if (d && !d->closed && d->format == ZEL_FORMAT_PDF) {
        engine_pdf_sign *p = engine_pdf_sign_lookup(d, sign);
        if (!p)
            return nullptr;
        if (p->report.empty())
            engine_pdf_verify(d, p, nullptr, engine_online_source());
        return engine_report_copy(d, p->report);
    }
    ofd_signature *s = engine_sign_lookup(d, sign);
    if (!s)
        return nullptr;
    if (s->report.empty())
        verify(d, s, asking(0), nullptr);
    return engine_report_copy(d, s->report);
}

} /* extern "C" */
