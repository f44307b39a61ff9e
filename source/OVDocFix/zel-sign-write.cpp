/*
 * zel-sign-write.cpp: sealing and seal deletion through the interface.
 *
 * The three sealing calls share one sequence:
 * 1. refuse what is wrong before the seal component is called at all
 *    (the component may ask its user for a PIN, or count its signatures);
 * 2. ask the component for its provider name (slot 0), signing method (6),
 *    digest method (7) and the signing time (5);
 * 3. choose the new signature's folder and IDs;
 * 4. digest every file the next save writes (slot 8) and write the new
 *    Signature.xml once;
 * 5. have the component sign the digest of those bytes (slot 10), which
 *    gives SignedValue.dat;
 * 6. only now change the document.
 * A failure in 1 to 5 leaves the document exactly as it was; a refusal of
 * the component carries the component's own text (slot 13).
 *
 * Where the seal goes, in page millimetres (page pixels x 25.4 / 96 at the
 * document model's show parameters): a single seal at (x, y); a batch seal
 * at the same place on each page of its range; a cross-page seal cut into
 * vertical strips, one per page of its range at height y, each strip flush
 * with its page's edge (Boundary shifted by the strips before it, Clip
 * selecting the strip), as ofdrw__h.ofd's first seal lies.
 */
#include "zel-sign-imp.h"
#include "zel-sign-pdf.h"
#include "zel-sign-pdf-value.h"

#include "oes_api.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

/* What a call accepts, and what the component may answer. */
#define ENGINE_MAX_SEAL (64L * 1024 * 1024)
#define ENGINE_MAX_SEAL_ID 4096L
#define ENGINE_MAX_TEXT 4096 /* methods, the time, a digest, a message */
#define ENGINE_MAX_VALUE (ENGINE_MAX_SEAL + 1024L * 1024) /* the value holds the seal */
#define ENGINE_MAX_SEAL_MM 500.0f

namespace {

/* The seal of a sealing call, checked. */
struct seal_request {
    zel_sign_interface_s *functions = nullptr;
    std::string seal, seal_id;
    float width = 0, height = 0;
};

/* One strip of a cross-page seal: its page (0-based), where it starts on
 * the seal and how much of the seal's width it is (fractions), and whether
 * it lies at the page's left edge (else at its right edge). */
struct seal_strip {
    int page;
    double from, share;
    bool left;
};

/* ---- the seal component --------------------------------------------------- */

typedef std::function<int(unsigned char *, int *)> component_call;

std::string component_text(zel_sign_interface_s *f, int code)
{
    char fallback[80];
    snprintf(fallback, sizeof fallback, "签章组件返回错误（0x%x）", (unsigned)code);
    OES_GetErrMessage_t message = f ? f->getErrMessage : nullptr;
    int length = 0;
    if (!message || message(code, nullptr, &length) != OES_OK || length <= 0 ||
        length > ENGINE_MAX_TEXT)
        return fallback;
    std::string text((size_t)length + 1, '\0');
    int got = length;
    if (message(code, (unsigned char *)&text[0], &got) != OES_OK || got < 0 || got > length)
        return fallback;
    text.resize(strnlen(text.c_str(), (size_t)got));
    return text.empty() ? std::string(fallback) : text;
}

zel_result component_refused(zel_document_s *d, zel_sign_interface_s *f, int code)
{
    std::string text = component_text(f, code);
    return engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT, "%s", text.c_str());
}

/* An output in the component's two calls: the size with a null buffer,
 * then the bytes into a zero-filled buffer one byte longer; at most `most`
 * bytes are taken. */
zel_result component_output(zel_document_s *d, zel_sign_interface_s *f, const char *what, long most,
                            const component_call &call, std::string *out)
{
    int length = 0;
    int rc = call(nullptr, &length);
    if (rc != OES_OK)
        return component_refused(d, f, rc);
    if (length < 0 || length > most)
        return engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT, "签章组件给出的%s长度不当（%d 字节）",
                                what, length);
    std::string buf((size_t)length + 1, '\0');
    int got = length;
    rc = call((unsigned char *)&buf[0], &got);
    if (rc != OES_OK)
        return component_refused(d, f, rc);
    if (got <= 0 || got > length)
        return engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT, "签章组件没有给出%s", what);
    buf.resize((size_t)got);
    out->swap(buf);
    return ZEL_OK;
}

/* A text output: up to its first zero byte, never empty. */
zel_result component_text_output(zel_document_s *d, zel_sign_interface_s *f, const char *what,
                                 const component_call &call, std::string *out)
{
    zel_result rc = component_output(d, f, what, ENGINE_MAX_TEXT, call, out);
    if (rc != ZEL_OK)
        return rc;
    out->resize(strnlen(out->c_str(), out->size()));
    if (out->empty())
        return engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT, "签章组件没有给出%s", what);
    return ZEL_OK;
}

/* Slot 0: four 128-byte buffers of capacity 127; the provider name is the
 * company that the signature records and that finds its component again. */
zel_result component_provider(zel_document_s *d, zel_sign_interface_s *f, ofd_new_signature *sig)
{
    unsigned char text[4][128];
    int lengths[4] = {127, 127, 127, 127};
    memset(text, 0, sizeof text);
    int rc = f->getProviderInfo(text[0], &lengths[0], text[1], &lengths[1], text[2], &lengths[2],
                                text[3], &lengths[3]);
    if (rc != OES_OK)
        return component_refused(d, f, rc);
    std::string *out[3] = {&sig->provider, &sig->company, &sig->version};
    for (int i = 0; i < 3; i++) {
        if (lengths[i] < 0 || lengths[i] > 127)
            return engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT, "签章组件给出的厂商信息过长");
        out[i]->assign((const char *)text[i], strnlen((const char *)text[i], (size_t)lengths[i]));
    }
    if (sig->provider.empty())
        return engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT, "签章组件没有给出厂商名称");
    return ZEL_OK;
}

zel_result component_methods(zel_document_s *d, zel_sign_interface_s *f, ofd_new_signature *sig)
{
    zel_result rc = component_text_output(
        d, f, "签名算法", [f](unsigned char *b, int *l) { return f->getSignMethod(b, l); },
        &sig->sign_method);
    if (rc == ZEL_OK)
        rc = component_text_output(
            d, f, "摘要算法", [f](unsigned char *b, int *l) { return f->getDigestMethod(b, l); },
            &sig->digest_method);
    if (rc == ZEL_OK)
        rc = component_text_output(
            d, f, "签章时间", [f](unsigned char *b, int *l) { return f->getSignDateTime(b, l); },
            &sig->date);
    return rc;
}

/* Slot 8: the digest of bytes by the component's digest method. */
zel_result component_digest(zel_document_s *d, zel_sign_interface_s *f, const std::string &method,
                            const unsigned char *data, size_t size, std::string *out)
{
    if (size > (size_t)INT_MAX)
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "文件过大，无法计算摘要");
    std::string m = method;
    unsigned char *bytes = const_cast<unsigned char *>(data);
    return component_output(
        d, f, "摘要", ENGINE_MAX_TEXT,
        [&](unsigned char *b, int *l) {
            return f->digest(bytes, (int)size, (unsigned char *)&m[0], (int)m.size(), b, l);
        },
        out);
}

std::string base64(const std::string &in)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = ((unsigned char)in[i] << 16) | ((unsigned char)in[i + 1] << 8) |
                     (unsigned char)in[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        if (i + 1 < in.size())
            v |= (unsigned char)in[i + 1] << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

/* ---- checks before anything is asked ------------------------------------ */

zel_result check_seal(zel_document_s *d, zel_sign_interface_s *f, const unsigned char *seal,
                      long seal_len, const char *id, long id_len, float width, float height,
                      seal_request *req)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (d->format == ZEL_FORMAT_OFD ? !ofd_document_from_fz(d->doc) : d->format != ZEL_FORMAT_PDF)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "只能对 OFD 或 PDF 文档签章");
    if (!f || !f->getProviderInfo || !f->getSignDateTime || !f->getSignMethod ||
        !f->getDigestMethod || !f->digest || !f->sign)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "签章组件缺少签章所需的函数");
    if (!seal || seal_len <= 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "没有印章数据");
    if (seal_len > ENGINE_MAX_SEAL)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "印章数据超过 64 MB");
    if (!id || id_len <= 0 || id_len > ENGINE_MAX_SEAL_ID || strnlen(id, (size_t)id_len) == 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "没有印章编号");
    if (!(width > 0 && width <= ENGINE_MAX_SEAL_MM) || !(height > 0 && height <= ENGINE_MAX_SEAL_MM))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "印章尺寸 %g × %g 毫米不在 0 到 500 毫米之间",
                                (double)width, (double)height);
    req->functions = f;
    req->seal.assign((const char *)seal, (size_t)seal_len);
    req->seal_id.assign(id, strnlen(id, (size_t)id_len));
    req->width = width;
    req->height = height;
    return ZEL_OK;
}

/* The page count of a usable document; -1 with the failure recorded. */
int page_count(zel_document_s *d)
{
    return engine_count_pages(d);
}

/* Pages of "all", "odd", "even" or a list such as "1,3-5" (0-based, each
 * once, in the order named); every page named must exist. */
zel_result parse_range(zel_document_s *d, const char *text, int count, std::vector<int> *pages)
{
    std::string t = text ? text : "";
    size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    std::vector<int> out;
    if (t == "all" || t == "odd" || t == "even") {
        for (int p = t == "even" ? 1 : 0; p < count; p += t == "all" ? 1 : 2)
            out.push_back(p);
    } else {
        size_t at = 0;
        while (at <= t.size()) {
            size_t comma = t.find(',', at);
            std::string piece = t.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma == std::string::npos ? t.size() + 1 : comma + 1;
            if (piece.find_first_not_of(" \t") == std::string::npos)
                continue;
            long lo = 0, hi = 0;
            char tail[2];
            if (sscanf(piece.c_str(), " %ld - %ld %1s", &lo, &hi, tail) == 2) {
            } else if (sscanf(piece.c_str(), " %ld %1s", &lo, tail) == 1 &&
                       piece.find('-') == std::string::npos) {
                hi = lo;
            } else {
                return engine_set_error(d, ZEL_ERROR_ARGUMENT, "页面范围“%s”无法识别", t.c_str());
            }
            if (lo > hi || lo < 1 || hi > count)
                return engine_set_error(d, ZEL_ERROR_PAGE, "页面范围“%s”超出文档的 %d 页", t.c_str(),
                                        count);
            for (long p = lo; p <= hi; p++) {
                bool seen = false;
                for (int q : out)
                    seen = seen || q == (int)p - 1;
                if (!seen)
                    out.push_back((int)p - 1);
            }
        }
    }
    if (out.empty())
        return engine_set_error(d, ZEL_ERROR_PAGE, "页面范围“%s”不含任何页", t.c_str());
    pages->swap(out);
    return ZEL_OK;
}

/* ---- geometry --------------------------------------------------------------- */

/* A point of page pixels in the page's millimetres, and the page's visible
 * box in millimetres. */
zel_result page_mm(zel_document_s *d, int index, float x, float y, fz_point *at, fz_rect *page)
{
    fz_rect box, visible;
    zel_result rc = engine_page_box_points(d, index, 0, &box, &visible);
    if (rc != ZEL_OK)
        return rc;
    fz_matrix to_points = fz_invert_matrix(engine_page_px_matrix(d, visible));
    fz_point p = fz_transform_point(fz_make_point(x, y), to_points);
    at->x = p.x / OFD_PT_PER_MM;
    at->y = p.y / OFD_PT_PER_MM;
    *page = fz_make_rect(visible.x0 / OFD_PT_PER_MM, visible.y0 / OFD_PT_PER_MM,
                         visible.x1 / OFD_PT_PER_MM, visible.y1 / OFD_PT_PER_MM);
    return ZEL_OK;
}

/* The whole seal at (x, y) on each page. */
zel_result place_whole(zel_document_s *d, const std::vector<int> &pages, int x, int y,
                       const seal_request &req, std::vector<ofd_new_stamp> *stamps)
{
    for (int index : pages) {
        fz_point at;
        fz_rect page;
        zel_result rc = page_mm(d, index, (float)x, (float)y, &at, &page);
        if (rc != ZEL_OK)
            return rc;
        ofd_new_stamp st;
        st.page = index;
        st.boundary = fz_make_rect(at.x, at.y, at.x + req.width, at.y + req.height);
        stamps->push_back(st);
    }
    return ZEL_OK;
}

/* The strips of a cross-page seal over the range's pages.  The shares are
 * ours (docs/engine.md): see zel_crosspage_sign in zel.h. */
zel_result cross_strips(zel_document_s *d, const std::vector<int> &pages, int kind, float s, int k,
                        const char *list, std::vector<seal_strip> *out)
{
    const size_t n = pages.size();
    if ((kind == 0 || kind == 1 || kind == 3) && !(s > 0 && s < 1))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "首页比例 %g 不在 0 到 1 之间", (double)s);
    if ((kind == 3 || kind == 4) && k < 1)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "每组页数 %d 不能小于 1", k);
    auto groups = [&](size_t first, double from, double whole) {
        for (size_t g = first; g < n; g += (size_t)k) {
            size_t m = n - g < (size_t)k ? n - g : (size_t)k;
            for (size_t j = 0; j < m; j++)
                out->push_back({pages[g + j], from + whole * (double)j / (double)m, whole / (double)m, false});
        }
    };
    switch (kind) {
    case 0:
        for (size_t i = 0; i + 1 < n; i += 2) {
            out->push_back({pages[i], 0, s, false});
            out->push_back({pages[i + 1], s, 1 - s, true});
        }
        if (n % 2) { /* the last page pairs with the one before it */
            out->push_back({pages[n - 2], 0, s, false});
            out->push_back({pages[n - 1], s, 1 - s, true});
        }
        return ZEL_OK;
    case 1:
        out->push_back({pages[0], 0, s, false});
        for (size_t i = 1; i < n; i++)
            out->push_back({pages[i], s + (1 - s) * (double)(i - 1) / (double)(n - 1),
                            (1 - s) / (double)(n - 1), false});
        return ZEL_OK;
    case 2:
        for (size_t i = 0; i < n; i++)
            out->push_back({pages[i], (double)i / (double)n, 1.0 / (double)n, false});
        return ZEL_OK;
    case 3:
        out->push_back({pages[0], 0, s, false});
        groups(1, s, 1 - s);
        return ZEL_OK;
    case 4:
        groups(0, 0, 1);
        return ZEL_OK;
    default:
        break;
    }
    /* 5: "page-share" items. */
    std::string text = list ? list : "";
    double from = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? text.size() + 1 : comma + 1;
        long page = 0;
        double share = 0;
        int used = 0;
        if (sscanf(item.c_str(), " %ld - %lf %n", &page, &share, &used) != 2 ||
            (size_t)used != item.size() || !isfinite(share) || share <= 0 || share > 1)
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "骑缝章分配“%s”无法识别", item.c_str());
        int index = -1;
        for (int p : pages)
            if (p == (int)page - 1)
                index = p;
        if (index < 0)
            return engine_set_error(d, ZEL_ERROR_PAGE, "骑缝章分配中的第 %ld 页不在页面范围内", page);
        for (const seal_strip &st : *out)
            if (st.page == index)
                return engine_set_error(d, ZEL_ERROR_ARGUMENT, "骑缝章分配中第 %ld 页重复", page);
        if (from + share > 1 + 1e-6)
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "骑缝章分配的比例之和超过 1");
        out->push_back({index, from, share, false});
        from += share;
    }
    if (out->size() < 2)
        return engine_set_error(d, ZEL_ERROR_PAGE, "骑缝章至少要分配到两页");
    return ZEL_OK;
}

zel_result place_strips(zel_document_s *d, const std::vector<seal_strip> &strips, int y,
                        const seal_request &req, std::vector<ofd_new_stamp> *stamps)
{
    for (const seal_strip &strip : strips) {
        fz_point at;
        fz_rect page;
        zel_result rc = page_mm(d, strip.page, 0, (float)y, &at, &page);
        if (rc != ZEL_OK)
            return rc;
        float from = (float)(strip.from * req.width);
        float wide = (float)(strip.share * req.width);
        float x = strip.left ? page.x0 - from : page.x1 - from - wide;
        ofd_new_stamp st;
        st.page = strip.page;
        st.boundary = fz_make_rect(x, at.y, x + req.width, at.y + req.height);
        st.clip = fz_make_rect(from, 0, from + wide, req.height);
        stamps->push_back(st);
    }
    return ZEL_OK;
}

/* ---- the sequence -------------------------------------------------------- */

zel_result ofd_failed(zel_document_s *d, const ofd_error &e, zel_result code)
{
    return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY : code, "%s",
                            e.message);
}

/* Drops every recorded page picture, so that the seals show as they are. */
void forget_pictures(zel_document_s *d)
{
    while (d->recorded)
        engine_forget_lists(d->recorded);
}

struct digest_state {
    zel_document_s *d;
    zel_sign_interface_s *f;
    const std::string *method;
    std::vector<std::pair<std::string, std::string>> checks;
    zel_result rc = ZEL_OK;
};

bool digest_file(void *state, const std::string &path, const unsigned char *data, size_t size,
                 ofd_error *err)
{
    digest_state *st = static_cast<digest_state *>(state);
    std::string digest;
    st->rc = component_digest(st->d, st->f, *st->method, data, size, &digest);
    if (st->rc != ZEL_OK) {
        err->code = FZ_ERROR_GENERIC;
        snprintf(err->message, sizeof err->message, "%s", path.c_str());
        return false;
    }
    st->checks.push_back({path, base64(digest)});
    return true;
}

/* Slots 8 and 10: the digest of the signed bytes by the component's
 * digest method, signed with the seal under the property. */
zel_result component_sign(zel_document_s *d, const seal_request &req, const ofd_new_signature &sig,
                          std::string property, const std::string &signed_bytes, std::string *value)
{
    zel_sign_interface_s *f = req.functions;
    std::string digest;
    zel_result rc = component_digest(d, f, sig.digest_method, (const unsigned char *)signed_bytes.data(),
                                     signed_bytes.size(), &digest);
    if (rc != ZEL_OK)
        return rc;
    std::string id = req.seal_id, method = sig.sign_method, date = sig.date;
    return component_output(
        d, f, "签名值", ENGINE_MAX_VALUE,
        [&](unsigned char *b, int *l) {
            return f->sign((unsigned char *)&id[0], (int)id.size(), (unsigned char *)&property[0],
                           (int)property.size(), (unsigned char *)&digest[0], (int)digest.size(),
                           (unsigned char *)&method[0], (int)method.size(),
                           (unsigned char *)&date[0], (int)date.size(), b, l);
        },
        value);
}

/* A field name no signature of the document has yet. */
std::string new_field_name(zel_document_s *d)
{
    const std::vector<engine_pdf_sign *> &list = engine_pdf_signs(d);
    for (size_t n = list.size() + 1;; n++) {
        std::string name = "Seal" + std::to_string(n);
        bool taken = false;
        for (const engine_pdf_sign *s : list)
            taken = taken || s->field_name == name;
        if (!taken)
            return name;
    }
}

/* A PDF seal: the same questions to the component, then the SM3 of the
 * byte ranges of the new revision signed with the property
 * ENGINE_PDF_SEAL_PROPERTY (zel-sign-pdf-write.cpp). */
zel_result seal_pdf(zel_document_s *d, const seal_request &req, const std::vector<ofd_new_stamp> &stamps)
{
    zel_sign_interface_s *f = req.functions;
    ofd_new_signature sig;
    zel_result rc = component_provider(d, f, &sig);
    if (rc == ZEL_OK)
        rc = component_methods(d, f, &sig);
    if (rc != ZEL_OK)
        return rc;
    engine_pdf_seal_texts texts;
    ses_seal parsed;
    std::string why;
    if (ses_parse_seal((const unsigned char *)req.seal.data(), req.seal.size(), &parsed, &why))
        texts.name = parsed.name;
    texts.field = new_field_name(d);
    texts.provider = sig.provider;
    texts.version = sig.version;
    texts.date = sig.date;
    engine_pdf_new_seal *ns = engine_pdf_seal_begin(d, req.seal, texts, stamps, req.width, req.height);
    if (!ns)
        return d->error.code;
    std::string value;
    rc = component_sign(d, req, sig, ENGINE_PDF_SEAL_PROPERTY, engine_pdf_seal_content(ns), &value);
    if (rc != ZEL_OK) {
        engine_pdf_seal_abort(d, ns);
        return rc;
    }
    rc = engine_pdf_seal_commit(d, ns, value);
    if (rc == ZEL_OK)
        forget_pictures(d);
    return rc;
}

zel_result seal(zel_document_s *d, const seal_request &req, const std::vector<ofd_new_stamp> &stamps)
{
    if (d->format == ZEL_FORMAT_PDF)
        return seal_pdf(d, req, stamps);
    fz_context *ctx = d->ctx;
    ofd_document *doc = ofd_document_from_fz(d->doc);
    zel_sign_interface_s *f = req.functions;
    ofd_new_signature sig;
    sig.seal = req.seal;
    sig.stamps = stamps;
    zel_result rc = component_provider(d, f, &sig);
    if (rc == ZEL_OK)
        rc = component_methods(d, f, &sig);
    if (rc != ZEL_OK)
        return rc;

    ofd_sign_plan plan;
    ofd_error err = {0, ""};
    if (!ofd_plan_signature(ctx, doc, stamps.size(), &plan, &err))
        return ofd_failed(d, err, ZEL_ERROR_DAMAGED);
    digest_state st;
    st.d = d;
    st.f = f;
    st.method = &sig.digest_method;
    if (!ofd_visit_signed_files(ctx, doc, plan, digest_file, &st, &err))
        return st.rc != ZEL_OK ? st.rc : ofd_failed(d, err, ZEL_ERROR_DAMAGED);
    const std::string xml = ofd_signature_file(plan, sig, st.checks);

    std::string value;
    rc = component_sign(d, req, sig, "/" + plan.folder + "/Signature.xml", xml, &value);
    if (rc != ZEL_OK)
        return rc;

    if (!ofd_commit_signature(ctx, doc, plan, sig, xml, value, &err))
        return ofd_failed(d, err, ZEL_ERROR_INTERNAL);
    forget_pictures(d);
    return ZEL_OK;
}

zel_result out_of_memory(zel_document_s *d)
{
    return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
}

} // namespace

extern "C" {

ZEL_API zel_result zel_simple_sign(zel_document_s *d, zel_sign_interface_s *functions,
                                   unsigned char *sealData, long sealDataLen, const char *sealId,
                                   long sealIdLen, float width, float height, int x, int y,
                                   long page)
{
    try {
        seal_request req;
        zel_result rc = check_seal(d, functions, sealData, sealDataLen, sealId, sealIdLen, width,
                                   height, &req);
        if (rc != ZEL_OK)
            return rc;
        int count = page_count(d);
        if (count < 0)
            return d->error.code;
        if (page < 1 || page > count)
            return engine_set_error(d, ZEL_ERROR_PAGE, "第 %ld 页不存在（文档共 %d 页）", page, count);
        std::vector<ofd_new_stamp> stamps;
        rc = place_whole(d, {(int)page - 1}, x, y, req, &stamps);
        return rc != ZEL_OK ? rc : seal(d, req, stamps);
    } catch (...) {
        return out_of_memory(d);
    }
}

ZEL_API zel_result zel_batch_sign(zel_document_s *d, zel_sign_interface_s *functions,
                                  unsigned char *sealData, long sealDataLen, const char *sealId,
                                  long sealIdLen, float width, float height, int x, int y,
                                  const char *pages)
{
    try {
        seal_request req;
        zel_result rc = check_seal(d, functions, sealData, sealDataLen, sealId, sealIdLen, width,
                                   height, &req);
        if (rc != ZEL_OK)
            return rc;
        int count = page_count(d);
        if (count < 0)
            return d->error.code;
        std::vector<int> list;
        std::vector<ofd_new_stamp> stamps;
        rc = parse_range(d, pages, count, &list);
        if (rc == ZEL_OK)
            rc = place_whole(d, list, x, y, req, &stamps);
        return rc != ZEL_OK ? rc : seal(d, req, stamps);
    } catch (...) {
        return out_of_memory(d);
    }
}

ZEL_API zel_result zel_crosspage_sign(zel_document_s *d, zel_sign_interface_s *functions,
                                      unsigned char *sealData, long sealDataLen,
                                      const char *sealId, long sealIdLen, float width,
                                      float height, float firstShare, int y, int rangeKind,
                                      int distribution, int step, const char *shares)
{
    try {
        seal_request req;
        zel_result rc = check_seal(d, functions, sealData, sealDataLen, sealId, sealIdLen, width,
                                   height, &req);
        if (rc != ZEL_OK)
            return rc;
        if (rangeKind < 0 || rangeKind > 2)
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "页面范围类型 %d 无效", rangeKind);
        if (distribution < 0 || distribution > 5)
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "骑缝章分配方式 %d 无效", distribution);
        int count = page_count(d);
        if (count < 0)
            return d->error.code;
        std::vector<int> pages;
        for (int p = rangeKind == 2 ? 1 : 0; p < count; p += rangeKind == 0 ? 1 : 2)
            pages.push_back(p);
        if (pages.size() < 2)
            return engine_set_error(d, ZEL_ERROR_PAGE, "骑缝章的页面范围不足两页");
        std::vector<seal_strip> strips;
        std::vector<ofd_new_stamp> stamps;
        rc = cross_strips(d, pages, distribution, firstShare, step, shares, &strips);
        if (rc == ZEL_OK)
            rc = place_strips(d, strips, y, req, &stamps);
        return rc != ZEL_OK ? rc : seal(d, req, stamps);
    } catch (...) {
        return out_of_memory(d);
    }
}

ZEL_API zel_result zel_delete_sign(zel_document_s *d, zel_sign_interface_s *functions,
                                   zel_sign_s *sign)
{
    (void)functions; /* removing a seal asks nothing of its component */
    try {
        zel_result rc = engine_check_document(d);
        if (rc != ZEL_OK)
            return rc;
        if (d->format == ZEL_FORMAT_PDF) {
            engine_pdf_sign *p = engine_pdf_sign_lookup(d, sign);
            rc = p ? engine_pdf_delete_sign(d, p) : (zel_result)ZEL_ERROR_ARGUMENT;
            if (rc == ZEL_OK)
                forget_pictures(d);
            return rc;
        }
        ofd_signature *s = engine_sign_lookup(d, sign);
        if (!s)
            return ZEL_ERROR_ARGUMENT;
        fz_context *ctx = d->ctx;
        ofd_document *doc = ofd_document_from_fz(d->doc);
        std::vector<std::string> files;
        ofd_files_deletion_changes(ctx, doc, s, &files);
        /* Another seal that holds now and covers one of those files would
         * break: it has to go first. */
        for (ofd_signature *other : s->body->signs->list) {
            if (other == s || other->deleted)
                continue;
            std::string covered = ofd_signature_covers(ctx, doc, other, files);
            if (covered.empty() || engine_sign_verify(d, other, nullptr) != ZEL_OK)
                continue;
            engine_sign_read_texts(d, other);
            return engine_set_error(d, ZEL_ERROR_SEAL_COVERED,
                                    "签章“%s”（编号 %s）保护着本签章的文件 /%s，请先删除该签章",
                                    other->name.c_str(), other->id.c_str(), covered.c_str());
        }
        ofd_error err = {0, ""};
        if (!ofd_remove_signature(ctx, doc, s, &err))
            return ofd_failed(d, err, ZEL_ERROR_INTERNAL);
        forget_pictures(d);
        engine_clear_error(d);
        return ZEL_OK;
    } catch (...) {
        return out_of_memory(d);
    }
}

ZEL_API int zel_sign_broken_by_sealing(zel_document_s *d, zel_sign_s *sign)
{
    try {
        if (d && d->format == ZEL_FORMAT_PDF)
            return 0; /* a PDF seal never changes an earlier revision */
        ofd_signature *s = engine_sign_lookup(d, sign);
        if (!s)
            return 0;
        ofd_document *doc = ofd_document_from_fz(d->doc);
        std::vector<std::string> files;
        ofd_files_sealing_changes(d->ctx, doc, &files);
        return ofd_signature_covers(d->ctx, doc, s, files).empty() ? 0 : 1;
    } catch (...) {
        out_of_memory(d);
        return 0;
    }
}

} /* extern "C" */
