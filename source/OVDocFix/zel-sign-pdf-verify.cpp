/*
 * zel-sign-pdf-verify.cpp: verifying a PDF signature.
 *
 * What is checked:
 * - /ByteRange is [0 a b c]: it starts at the file's start, its two ranges
 *   neither overlap nor reach past the end, the one gap between them is
 *   exactly this signature's /Contents string, and the second range ends a
 *   revision of the file (at its "%%EOF");
 * - the value holds over those bytes (zel-sign-pdf-cms.cpp);
 * - the signer's certificate was valid at the signing time (the value's
 *   signing time, else /M);
 * - "valid" needs a chain, at the signing time, to a root of the trust
 *   folder; without one the signature is intact but "untrusted".
 * A signature followed by later revisions stays valid for its own; the
 * report then says the document was changed after signing and what kind
 * of change the later revisions made (zel-sign-pdf-revision.cpp).
 */
#include "zel-sign-pdf.h"

#include "zel-sign-imp.h"

#include "zel-sign-crypto.h"
#include "zel-sign-online.h"
#include "zel-sign-pdf-revision.h"
#include "zel-sign-pdf-value.h"

#include "ofd-ses.h"

#include <string.h>

namespace {

struct pdf_check {
    bool bad = false, cannot = false, changed = false;
    std::string reason;
    bool trusted = false;
    std::string trust_reason;
    std::string signer, seal, signtime, cert_from, cert_to;
    std::string after; /* the kinds of later change, "" when none */
    std::string signer_der;
    std::vector<std::string> pool; /* the value's certificates */
    std::string online;            /* the online answer, "" when not asked */
};

void set_state(pdf_check *c, engine_pdf_outcome o, const std::string &reason)
{
    if (c->bad || c->changed || c->cannot)
        return;
    c->bad = o == ENGINE_PDF_BAD;
    c->changed = o == ENGINE_PDF_CHANGED;
    c->cannot = o == ENGINE_PDF_CANNOT;
    c->reason = reason;
}

std::string time_text(int64_t t)
{
    char text[16];
    ses_format_time(t, text);
    return text;
}

/* Whether file[from, to) is the hex string "<...>" of the value. */
bool gap_is_contents(const std::string &file, size_t from, size_t to, const std::string &value)
{
    if (to - from != value.size() * 2 + 2 || file[from] != '<' || file[to - 1] != '>')
        return false;
    for (size_t i = 0; i < value.size(); i++) {
        int hi = ofd_hex_digit((unsigned char)file[from + 1 + 2 * i]),
            lo = ofd_hex_digit((unsigned char)file[from + 2 + 2 * i]);
        if (hi < 0 || lo < 0 || (char)(hi * 16 + lo) != value[i])
            return false;
    }
    return true;
}

/* Whether the bytes before `end` close a revision: "%%EOF" and an
 * optional line end. */
bool ends_revision(const std::string &file, size_t end)
{
    size_t at = end;
    while (at > 0 && (file[at - 1] == '\r' || file[at - 1] == '\n' || file[at - 1] == ' '))
        at--;
    return at >= 5 && file.compare(at - 5, 5, "%%EOF") == 0;
}

/* The signed bytes after the byte range's checks; false with the reason. */
bool signed_bytes(const engine_pdf_sign *s, const std::string &file, std::string *out,
                  size_t *end, std::string *why)
{
    const std::vector<int64_t> &r = s->range;
    if (!s->range_ok || r.size() != 4) {
        *why = "签名的字节范围格式错误";
        return false;
    }
    if (r[0] != 0) {
        *why = "签名的字节范围不从文件开头开始";
        return false;
    }
    if (r[1] <= 0 || r[2] < r[1] || r[3] < 0) {
        *why = "签名的字节范围相互重叠";
        return false;
    }
    if (r[2] > (int64_t)file.size() || r[3] > (int64_t)file.size() - r[2]) {
        *why = "签名的字节范围超出文件末尾";
        return false;
    }
    if (!gap_is_contents(file, (size_t)r[1], (size_t)r[2], s->contents)) {
        *why = "签名的字节范围留有签名值以外的空隙";
        return false;
    }
    *end = (size_t)(r[2] + r[3]);
    if (*end < file.size() && !ends_revision(file, *end)) {
        *why = "签名的字节范围不是文件的一个完整版本";
        return false;
    }
    out->assign(file, 0, (size_t)r[1]);
    out->append(file, (size_t)r[2], (size_t)r[3]);
    return true;
}

/* The signing time: the value's, else /M. */
bool signing_time(zel_document_s *d, const engine_pdf_sign *s, const engine_pdf_value_info &info,
                  int64_t *t)
{
    if (info.has_time) {
        *t = info.time;
        return true;
    }
    fz_context *ctx = d->ctx;
    int64_t m = 0;
    fz_try(ctx) m = pdf_parse_date(ctx, s->m_date.c_str());
    fz_catch(ctx) m = 0;
    *t = m;
    return m > 0;
}

void check_signer(zel_document_s *d, const engine_pdf_sign *s, const engine_pdf_value_info &info,
                  pdf_check *c)
{
    int64_t t = 0;
    bool has_time = signing_time(d, s, info, &t);
    if (has_time)
        c->signtime = time_text(t);
    if (!info.signer_der.empty()) {
        c->cert_from = time_text(info.cert_from);
        c->cert_to = time_text(info.cert_to);
    }
    if (!has_time) {
        set_state(c, ENGINE_PDF_CANNOT, "签名时间无法读取");
        return;
    }
    if (t < info.cert_from || t > info.cert_to) {
        set_state(c, ENGINE_PDF_BAD, "签名时签名证书不在有效期内");
        return;
    }
    if (c->bad || c->changed || c->cannot)
        return;
    std::vector<ses_bytes> others;
    for (const std::string &der : info.certs) {
        ses_bytes b;
        b.data = (const unsigned char *)der.data();
        b.size = der.size();
        others.push_back(b);
    }
    ses_bytes leaf;
    leaf.data = (const unsigned char *)info.signer_der.data();
    leaf.size = info.signer_der.size();
    c->trusted = sesc_chain_trusted(leaf, others, t, sesc_trust_folder(), &c->trust_reason);
}

void check(zel_document_s *d, engine_pdf_sign *s, pdf_check *c)
{
    std::string file, content, why;
    size_t end = 0;
    if (!engine_pdf_file_bytes(d, &file)) {
        set_state(c, ENGINE_PDF_CANNOT, "文件无法读取");
        return;
    }
    if (!signed_bytes(s, file, &content, &end, &why)) {
        set_state(c, ENGINE_PDF_BAD, why);
        return;
    }
    std::string value = engine_pdf_sign_value(s);
    engine_pdf_value_info info;
    engine_pdf_read_value(s->subfilter, value, &info);
    c->signer = info.signer_cn;
    c->seal = info.seal_name;
    c->signer_der = info.signer_der;
    c->pool = info.certs;
    engine_pdf_outcome o;
    if (engine_pdf_value_is_seal(s->subfilter))
        o = engine_pdf_check_seal(value, content, &why);
    else
        o = engine_pdf_check_cms(s->subfilter, value, content, &why);
    if (o != ENGINE_PDF_VALID)
        set_state(c, o, why);
    if (o == ENGINE_PDF_VALID || o == ENGINE_PDF_CHANGED)
        check_signer(d, s, info, c);
    if (end < file.size() && !c->bad && !c->changed)
        c->after = engine_pdf_later_changes(d, file, end);
}

zel_result result_of(const pdf_check &c)
{
    if (c.bad)
        return ZEL_VERIFY_BAD_SIGNATURE;
    if (c.changed)
        return ZEL_VERIFY_CHANGED;
    if (c.cannot)
        return ZEL_VERIFY_CANNOT_VERIFY;
    return ZEL_OK;
}

std::string report_of(const pdf_check &c)
{
    zel_result r = result_of(c);
    std::string reason = r != ZEL_OK ? c.reason : c.trusted ? std::string() : c.trust_reason;
    std::string extra;
    if (!c.after.empty())
        extra += "modified=document changed after signing: " + c.after + "\n";
    if (!c.online.empty())
        extra += "online=" + engine_sign_one_line(c.online) + "\n";
    return engine_sign_report(r, c.trusted, reason, extra, c.signer, c.seal, c.signtime, c.cert_from,
                              c.cert_to);
}

} // namespace

zel_result engine_pdf_verify(zel_document_s *d, engine_pdf_sign *s,
                             zel_sign_interface_s *functions, const engine_online_source &online)
{
    pdf_check c;
    (void)functions; /* every PDF value form is read by the engine itself */
    check(d, s, &c);
    if (online.wanted() && result_of(c) == ZEL_OK && !online.prepare) {
        engine_online_answer a = engine_online_answer_for(online, c.signer_der, c.pool);
        /* The reason says it; the online line only when it adds to it. */
        if (a.state == ENGINE_ONLINE_GOOD)
            c.online = a.text;
        if (a.state == ENGINE_ONLINE_REVOKED)
            set_state(&c, ENGINE_PDF_BAD, a.text);
        else if (a.state == ENGINE_ONLINE_UNKNOWN)
            set_state(&c, ENGINE_PDF_CANNOT, a.text);
    }
    if (online.prepare && result_of(c) == ZEL_OK)
        engine_online_answer_for(online, c.signer_der, c.pool);
    s->report = report_of(c);
    zel_result r = result_of(c);
    if (r != ZEL_OK)
        return engine_set_error(d, r, "%s", c.reason.c_str());
    return ZEL_OK;
}
