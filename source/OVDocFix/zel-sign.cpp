/*
 * zel-sign.cpp: listing the signatures of a document, their texts, the
 * places of their seals and their stored bytes.
 *
 * The texts come from Signatures.xml and Signature.xml, and from the
 * signature value: the seal's name, the signer's certificate and the signing
 * time.  The time in the value wins over Signature.xml's SignatureDateTime,
 * which writers get wrong (ofdrw__draw_param_ref.ofd writes China's time
 * with a "Z").
 */
#include "zel-sign-imp.h"

#include "zel-sign-crypto.h"
#include "zel-sign-pdf.h"

#include <string.h>

// Answers the public calls that list a document's signatures, read their texts, find where their
// seals lie and copy out their stored bytes. PDF documents are passed on to the engine_pdf
// functions; the rest works on OFD, where a handle is the address of a signature or stamp held by
// the document. Calls that take both a document and a signature look the handle up before using
// it. Texts that depend on the signature value are read on first request and kept in the
// signature. Seal rectangles are worked out afresh on each call from the stamp and the page's
// visible box.
static const char kEmpty[] = "";

// Null has two meanings for callers: with a null or closed document the error has been set here,
// while an open document of another format gives null with no error, so the caller must report
// that itself.
ofd_document *engine_sign_document(zel_document_s *d)
{
    if (!d) {
        engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null document");
        return nullptr;
    }
    if (d->closed) {
        engine_set_error(d, ZEL_ERROR_CLOSED, nullptr);
        return nullptr;
    }
    return d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
}

/* The active body's signatures, or null. */
static ofd_signatures *engine_signatures(zel_document_s *d)
{
    // Only the active body is listed, whereas engine_sign_find searches every body. A handle
    // therefore still resolves after another body becomes the active one.
    ofd_document *doc = engine_sign_document(d);
    return doc ? ofd_load_signatures(d->ctx, doc, ofd_active_body(doc)) : nullptr;
}

// The handle is only compared with the addresses in the lists and not followed until one matches,
// so an unknown pointer ends in an error. Deleted signatures are found too; callers that must not
// work on them use engine_sign_lookup.
ofd_signature *engine_sign_find(zel_document_s *d, zel_sign_s *sign)
{
    ofd_document *doc = engine_sign_document(d);
    if (doc && sign) {
        for (ofd_body *b : *doc->bodies)
            if (b->signs)
                for (ofd_signature *s : b->signs->list)
                    if (reinterpret_cast<zel_sign_s *>(s) == sign)
                        return s;
    }
    // For a null or closed document engine_sign_document has already set the more exact error,
    // which this one would overwrite.
    if (d && !d->closed)
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "not a signature of this document");
    return nullptr;
}

// Adds the deleted check to engine_sign_find. On either failure the error is already set, so a
// caller can simply return its empty result.
ofd_signature *engine_sign_lookup(zel_document_s *d, zel_sign_s *sign)
{
    ofd_signature *s = engine_sign_find(d, sign);
    if (s && s->deleted) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "signature %s was deleted", s->id.c_str());
        return nullptr;
    }
    return s;
}

/* The first signature from index i of a list that is not deleted. */
static zel_sign_s *engine_sign_from(const std::vector<ofd_signature *> &list, size_t i)
{
    for (; i < list.size(); i++)
        if (!list[i]->deleted)
            return reinterpret_cast<zel_sign_s *>(list[i]);
    return nullptr;
}

/* Reads an entry into a new buffer; null with the reason in why. */
static fz_buffer *engine_sign_read_buffer(zel_document_s *d, ofd_document *doc,
                                          const std::string &path, char *why, size_t why_size)
{
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    // buf is assigned inside fz_try, which rests on setjmp; without fz_var its value could be lost
    // after a longjmp.
    fz_var(buf);
    fz_try(ctx) buf = ofd_read_content_entry(ctx, doc->pkg, path);
    fz_catch(ctx)
    {
        // The message is copied into the caller's plain array because the caught text belongs to
        // the context. A longer message is cut to fit why_size.
        fz_strlcpy(why, fz_caught_message(ctx), why_size);
        buf = nullptr;
    }
    return buf;
}

// On failure out is left as it was and why holds the reason, so why must not be null. An empty
// path counts as a failure before the package is touched.
bool engine_sign_read(zel_document_s *d, const std::string &path, std::string *out,
                      std::string *why)
{
    ofd_document *doc = engine_sign_document(d);
    char reason[256] = "";
    if (!doc || path.empty()) {
        *why = "文件未指明";
        return false;
    }
    fz_buffer *buf = engine_sign_read_buffer(d, doc, path, reason, sizeof reason);
    if (!buf) {
        *why = reason;
        return false;
    }
    // Assigned with an explicit length since the entry may be binary and hold zero bytes. The copy
    // lets the MuPDF buffer be dropped at once.
    out->assign((const char *)buf->data, buf->len);
    fz_drop_buffer(d->ctx, buf);
    return true;
}

void engine_sign_read_texts(zel_document_s *d, ofd_signature *s)
{
    if (s->texts_read)
        return;
    // Set before the reading starts, so an unreadable value or seal is not tried again at each
    // text request; whatever was found the first time stays.
    s->texts_read = true;
    std::string bytes, why, seal_bytes;
    ses_value value;
    bool parsed = engine_sign_read(d, s->value_path, &bytes, &why) &&
                  ses_parse_value((const unsigned char *)bytes.data(), bytes.size(), &value);
    sesc_cert cert;
    // The signer has to be filled in before the name, because a signature of type "Sign" takes its
    // name from it.
    if (parsed && sesc_read_cert(value.signer_cert, &cert))
        s->signer = cert.subject_cn;
    // The name comes from the seal inside the value if there is one, then from the signer for type
    // "Sign", and last from the separate seal file. If that file cannot be read or parsed, the
    // name keeps its earlier content.
    if (value.seal.present) {
        s->name = value.seal.name;
    } else if (s->type == "Sign") {
        s->name = s->signer;
    } else if (engine_sign_read(d, s->seal_path, &seal_bytes, &why)) {
        ses_seal seal;
        if (ses_parse_seal((const unsigned char *)seal_bytes.data(), seal_bytes.size(), &seal, &why))
            s->name = seal.name;
    }
    int64_t t = 0;
    char text[16];
    // The date text is parsed only when the value has no time, so t is used only after a
    // successful parse. Text that does not parse is shown unchanged instead of being lost.
    if (value.has_time || ses_parse_time(s->date_text.data(), s->date_text.size(), &t)) {
        ses_format_time(value.has_time ? value.time : t, text);
        s->date = text;
    } else {
        s->date = s->date_text;
    }
}

/* A signature's text for the interface; "" for a handle that is not one. */
static const char *engine_sign_text(zel_document_s *d, zel_sign_s *sign,
                                    const std::string ofd_signature::*field, bool from_value)
{
    ofd_signature *s = engine_sign_lookup(d, sign);
    if (!s)
        return kEmpty;
    // from_value is set for the name, signer and date, which engine_sign_read_texts fills in.
    // Version, id and type skip it and so cost no file access.
    if (from_value)
        engine_sign_read_texts(d, s);
    // The pointer leads into the signature's own string. The caller must not free it, and it holds
    // only while that string is unchanged and the signature exists.
    return (s->*field).c_str();
}

/* The seal place behind a handle: only places of loaded signatures are ever
 * handed out, so the handle is trusted as far as its signature. */
static const ofd_stamp *engine_stamp(zel_page_sign_s *place)
{
    return reinterpret_cast<const ofd_stamp *>(place);
}

/* The first place from index i of s that lies on an existing page. */
static zel_page_sign_s *engine_place_from(const ofd_signature *s, size_t i)
{
    // Stamps on pages that no longer exist are skipped, not ended on: if stamp 0's page is gone
    // and stamp 1's remains, a walk from 0 gives stamp 1.
    for (; i < s->stamps.size(); i++)
        if (ofd_page_index_of_id(s->body, s->stamps[i].page_id) >= 0)
            return reinterpret_cast<zel_page_sign_s *>(const_cast<ofd_stamp *>(&s->stamps[i]));
    return nullptr;
}

/* The place's visible rectangle in page pixels, on a page whose visible
 * box (points) is given. */
static fz_irect engine_place_rect(zel_document_s *d, fz_rect visible, const ofd_stamp *st)
{
    // The stamp area is scaled by OFD_PT_PER_MM first because the visible box is in points; the
    // two can only be intersected in one unit. Pixels come last, through the page matrix.
    fz_rect area = fz_transform_rect(ofd_stamp_area(st), fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM));
    area = fz_intersect_rect(area, visible);
    // A seal wholly outside the visible box gives an empty rectangle, which no point hits in
    // zel_get_sign.
    if (fz_is_empty_rect(area))
        return fz_empty_irect;
    return engine_round_edges(fz_transform_rect(area, engine_page_px_matrix(d, visible)));
}

// Meant for two calls: with a null buffer it only reports the size, and with a buffer *length is
// the capacity going in and the bytes written coming out. For 1200 bytes, a capacity of 1000 is an
// error and leaves *length at 1000, while 2000 succeeds and sets it to 1200.
zel_result engine_sign_copy_out(zel_document_s *d, const std::string &bytes, long *length,
                                  unsigned char *buffer)
{
    if (!buffer) {
        *length = (long)bytes.size();
        return ZEL_OK;
    }
    // The sign is tested before the cast, since -1 as a size_t would pass for an enormous
    // capacity.
    if (*length < 0 || (size_t)*length < bytes.size())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "buffer of %ld bytes for %zu", *length,
                                bytes.size());
    if (!bytes.empty())
        memcpy(buffer, bytes.data(), bytes.size());
    *length = (long)bytes.size();
    return ZEL_OK;
}

extern "C" {

ZEL_API zel_sign_s *zel_get_sign_list(zel_document_s *d)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_first(d);
    ofd_signatures *signs = engine_signatures(d);
    return signs ? engine_sign_from(signs->list, 0) : nullptr;
}

ZEL_API zel_sign_s *zel_get_sign_next(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_next(d, sign);
    /* A deleted signature still leads to the one after it, so that a walk
     * that deletes as it goes can take its next step. */
    ofd_signature *s = engine_sign_find(d, sign);
    // The error is already set here, whereas reaching the end of the list returns null without
    // one.
    if (!s)
        return nullptr;
    const std::vector<ofd_signature *> &list = s->body->signs->list;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == s)
            return engine_sign_from(list, i + 1);
    return nullptr;
}

// Pages count from 1, and x and y are pixels of that page. A page out of range or a point outside
// the seals gives null.
ZEL_API zel_sign_s *zel_get_sign(zel_document_s *d, long page, int x, int y)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_at(d, page, x, y);
    ofd_signatures *signs = engine_signatures(d);
    if (!signs || signs->list.empty())
        return nullptr;
    ofd_body *body = signs->list[0]->body;
    if (page < 1 || page > (long)body->pages.size())
        return nullptr;
    // Stamps name their page by ID, not by position, so the page number is turned into an ID once
    // before the search.
    uint32_t id = body->pages[(size_t)page - 1].id;
    fz_rect box, visible;
    if (engine_page_box_points(d, (int)page - 1, 0, &box, &visible) != ZEL_OK)
        return nullptr;
    ofd_signature *found = nullptr;
    for (ofd_signature *s : signs->list) {
        if (s->deleted)
            continue;
        for (const ofd_stamp &st : s->stamps) {
            if (st.page_id != id)
                continue;
            fz_irect r = engine_place_rect(d, visible, &st);
            // Left and top edges belong to the seal, right and bottom do not: with x0 10 and x1
            // 20, x 10 hits and x 20 misses. The search goes on after a hit, so where seals
            // overlap the last one in list order wins.
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                found = s;
        }
    }
    return reinterpret_cast<zel_sign_s *>(found);
}

ZEL_API const char *zel_sign_get_name(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "name");
    return engine_sign_text(d, sign, &ofd_signature::name, true);
}

ZEL_API const char *zel_sign_get_company(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "company");
    ofd_signature *s = engine_sign_lookup(d, sign);
    if (!s)
        return kEmpty;
    // The provider's name goes first and company is only the fallback when it is empty. Neither
    // needs the signature value.
    return s->provider_name.empty() ? s->company.c_str() : s->provider_name.c_str();
}

ZEL_API const char *zel_sign_get_version(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "version");
    return engine_sign_text(d, sign, &ofd_signature::version, false);
}

ZEL_API const char *zel_sign_get_flag(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "flag");
    return engine_sign_text(d, sign, &ofd_signature::id, false);
}

ZEL_API const char *zel_sign_get_type(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "type");
    return engine_sign_text(d, sign, &ofd_signature::type, false);
}

ZEL_API const char *zel_sign_get_signer(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "signer");
    return engine_sign_text(d, sign, &ofd_signature::signer, true);
}

ZEL_API const char *zel_sign_get_dosign_date(zel_document_s *d, zel_sign_s *sign)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_text(d, sign, "dosign_date");
    return engine_sign_text(d, sign, &ofd_signature::date, true);
}

// Without a document the handle cannot be looked up, so it must be null or belong to a signature
// that still exists. The PDF test has to come first, as the cast below holds only for OFD handles.
ZEL_API zel_page_sign_s *zel_sign_get_page_sign(zel_sign_s *sign)
{
    if (engine_pdf_is_sign(sign))
        return engine_pdf_place_first(sign);
    const ofd_signature *s = reinterpret_cast<const ofd_signature *>(sign);
    return s && !s->deleted ? engine_place_from(s, 0) : nullptr;
}

ZEL_API zel_page_sign_s *zel_page_sign_next(zel_page_sign_s *place)
{
    if (engine_pdf_is_place(place))
        return engine_pdf_place_next(place);
    if (!place)
        return nullptr;
    const ofd_stamp *st = engine_stamp(place);
    const ofd_signature *s = st->sign;
    // The stamp's index is its distance from the start of its signature's array, so stamp 2
    // continues at 3. This needs the stamps vector to stay unmoved while place handles are in use.
    return s->deleted ? nullptr : engine_place_from(s, (size_t)(st - s->stamps.data()) + 1);
}

ZEL_API long zel_page_sign_get_pageno(zel_page_sign_s *place)
{
    if (engine_pdf_is_place(place))
        return engine_pdf_place_pageno(place);
    if (!place)
        return 0;
    const ofd_stamp *st = engine_stamp(place);
    // Page indexes start at 0 and the result at 1, so index 0 is reported as page 1; 0 is kept for
    // a null place or a deleted signature.
    return st->sign->deleted ? 0 : ofd_page_index_of_id(st->sign->body, st->page_id) + 1;
}

ZEL_API zel_result zel_page_sign_get_rect(zel_document_s *d, zel_page_sign_s *place, int *left,
                                          int *top, int *right, int *bottom)
{
    // Each output pointer may be null. Those given are zeroed first, so every failure below leaves
    // zeros and not old coordinates.
    int *out[4] = {left, top, right, bottom};
    for (int *p : out)
        if (p)
            *p = 0;
    if (d && d->format == ZEL_FORMAT_PDF && engine_pdf_is_place(place)) {
        int values[4];
        zel_result rc = engine_pdf_place_rect(d, place, values);
        for (int i = 0; rc == ZEL_OK && i < 4; i++)
            if (out[i])
                *out[i] = values[i];
        return rc;
    }
    ofd_document *doc = engine_sign_document(d);
    if (!doc || !place)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no seal place");
    const ofd_stamp *st = engine_stamp(place);
    // d supplies the page geometry and resolution, so a place from a body other than d's active
    // one is refused.
    if (st->sign->body != ofd_active_body(doc))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "seal place of another document");
    if (st->sign->deleted)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "seal place of a deleted signature");
    int index = ofd_page_index_of_id(st->sign->body, st->page_id);
    if (index < 0)
        return engine_set_error(d, ZEL_ERROR_PAGE, "page %u no longer exists", st->page_id);
    fz_rect box, visible;
    zel_result rc = engine_page_box_points(d, index, 0, &box, &visible);
    if (rc != ZEL_OK)
        return rc;
    fz_irect r = engine_place_rect(d, visible, st);
    int values[4] = {r.x0, r.y0, r.x1, r.y1};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = values[i];
    return ZEL_OK;
}

ZEL_API zel_result zel_get_doc_sign_data(zel_document_s *d, zel_sign_s *sign, long *length,
                                         unsigned char *buffer)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_data(d, sign, false, length, buffer);
    ofd_signature *s = engine_sign_lookup(d, sign);
    if (!s || !length)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "signature data");
    // Having no seal is a success with length 0, not an error, so callers can tell it from a seal
    // that cannot be read.
    if (s->type == "Sign") /* a signature without a seal */
        return engine_sign_copy_out(d, std::string(), length, buffer);
    std::string bytes, why;
    ses_value value;
    // The seal embedded in the value is preferred; the separate seal file is read only if the
    // value is unreadable, does not parse or holds no seal.
    if (engine_sign_read(d, s->value_path, &bytes, &why) &&
        ses_parse_value((const unsigned char *)bytes.data(), bytes.size(), &value) &&
        value.seal.present)
        return engine_sign_copy_out(d, std::string((const char *)value.seal.der.data, value.seal.der.size),
                               length, buffer);
    std::string seal;
    if (engine_sign_read(d, s->seal_path, &seal, &why))
        return engine_sign_copy_out(d, seal, length, buffer);
    // A parse error from the value is reported ahead of why, which holds the reason of the last
    // failed read.
    return engine_set_error(d, ZEL_ERROR_DAMAGED, "the seal of signature %s cannot be read: %s",
                            s->id.c_str(), value.error.empty() ? why.c_str() : value.error.c_str());
}

// Gives the value's stored bytes whole and unparsed, so it also works for a value that
// ses_parse_value would reject, and for signatures of type "Sign".
ZEL_API zel_result zel_get_doc_sign_value_dat_content(zel_document_s *d, zel_sign_s *sign,
                                                      long *length, unsigned char *buffer)
{
    if (d && d->format == ZEL_FORMAT_PDF)
        return engine_pdf_sign_data(d, sign, true, length, buffer);
    ofd_signature *s = engine_sign_lookup(d, sign);
    if (!s || !length)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "signature value");
    std::string bytes, why;
    if (!engine_sign_read(d, s->value_path, &bytes, &why))
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the value of signature %s: %s",
                                s->id.c_str(), why.c_str());
    return engine_sign_copy_out(d, bytes, length, buffer);
}

} /* extern "C" */
