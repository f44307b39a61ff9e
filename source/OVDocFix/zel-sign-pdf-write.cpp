/*
 * zel-sign-pdf-write.cpp: sealing a PDF and deleting its seals.
 *
 * A seal is one signature field with a widget for each place; each widget
 * shows its part of the seal picture, and the field's /V dictionary holds
 * /ByteRange, /Contents (room made before signing), /M, /Name and
 * /Prop_Build /App (the provider, so that the seal finds its component
 * again).  Sealing runs in three steps:
 * 1. begin: the objects go into the document, which is written as its
 *    bytes so far followed by one update; the placeholders of /ByteRange
 *    and /Contents are found in that update and the ranges filled in;
 * 2. the caller has the seal component sign the SM3 of the ranges;
 * 3. commit: the value goes into /Contents, and the document reads those
 *    bytes from then on, its update counted as saved, so that the next
 *    save writes them unchanged and later changes follow in updates of
 *    their own; or take back: every object and key is put back as it was.
 * Nothing before the new revision changes, so earlier signatures keep
 * holding.
 */
#include "zel-sign-pdf.h"

#include "ofd-imp.h"
#include "ofd-ses.h"
#include "zel-sign-pdf-value.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

zel_result engine_save_pdf_to_fd(zel_document_s *d, int fd, bool incremental);

/* Ten digits each, as wide as any offset the ranges can need. */
static const char kRangeHolder[] = "1999999999 1999999999 1999999999";

struct engine_pdf_new_seal {
    std::string bytes;   /* the written file, ranges filled in */
    std::string content; /* what the ranges cover */
    size_t contents_at = 0, room = 0;
    pdf_obj *value = nullptr; /* the /V dictionary */
    std::vector<int> added;   /* object numbers made */
    std::vector<std::pair<int, pdf_obj *>> pages; /* page number, its /Annots before */
    pdf_obj *acroform = nullptr;                  /* the catalogue's /AcroForm before */
};

namespace {

/* The seal's picture as an image; throws like MuPDF. */
fz_image *seal_image(fz_context *ctx, const std::string &seal)
{
    ses_seal parsed;
    std::string why;
    if (!ses_parse_seal((const unsigned char *)seal.data(), seal.size(), &parsed, &why) ||
        parsed.picture.empty())
        fz_throw(ctx, FZ_ERROR_GENERIC, "印章图片无法读取");
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, parsed.picture.data, parsed.picture.size);
    fz_image *image = nullptr;
    fz_try(ctx) image = fz_new_image_from_buffer(ctx, buf);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_throw(ctx, FZ_ERROR_GENERIC, "印章图片无法读取");
    return image;
}

/* Whether the seal picture may go into the document: one stored as it is
 * (a JPEG without a mask) passes as drawing lets it through, decoded at
 * the size it is drawn; any other is decoded whole here, and so holds to
 * the pixel limit of every picture (a 20000 x 20000 PNG of 17 KB would
 * take 1.2 GB).  *why tells the refusal. */
bool seal_picture_allowed(fz_context *ctx, fz_image *image, std::string *why)
{
    const int64_t limit = ofd_default_limits().max_image_pixels;
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    const bool copied = cb && cb->params.type == FZ_IMAGE_JPEG && !image->mask;
    if ((int64_t)image->w * image->h <= limit || (copied && ofd_image_size_allowed(ctx, image)))
        return true;
    char text[200];
    snprintf(text, sizeof text, "印章图片有 %d x %d 像素，超过 %lld 像素的上限，未盖章", image->w, image->h,
             (long long)limit);
    *why = text;
    return false;
}

/* Deflated samples as a stream object of the dictionary; throws. */
pdf_obj *add_deflated(fz_context *ctx, pdf_document *pdf, pdf_obj *dict, const unsigned char *data,
                      size_t size)
{
    size_t packed_size = 0;
    unsigned char *packed = fz_new_deflated_data(ctx, &packed_size, data, size, FZ_DEFLATE_BEST);
    fz_buffer *buf = nullptr;
    pdf_obj *ref = nullptr;
    fz_var(buf);
    fz_var(packed);
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_data(ctx, packed, packed_size);
        packed = nullptr;
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        ref = pdf_add_stream(ctx, pdf, buf, dict, 1);
    }
    fz_always(ctx)
    {
        fz_free(ctx, packed);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

pdf_obj *new_image_dict(fz_context *ctx, pdf_document *pdf, int w, int h, pdf_obj *colorspace)
{
    pdf_obj *dict = pdf_new_dict(ctx, pdf, 7);
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
    pdf_dict_put_int(ctx, dict, PDF_NAME(Width), w);
    pdf_dict_put_int(ctx, dict, PDF_NAME(Height), h);
    pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace), colorspace);
    pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
    return dict;
}

/* The seal picture as an image object whose colours and alpha are
 * deflated.  (MuPDF stores a decoded picture, which a PNG seal is, as raw
 * samples: 900 KB for a seal of 480 by 480 pixels.)  A JPEG keeps its own
 * compression.  Colours are stored as they are in the picture, not
 * multiplied by alpha as MuPDF holds them.  Throws. */
pdf_obj *add_seal_picture(fz_context *ctx, pdf_document *pdf, fz_image *image,
                          std::vector<int> *added)
{
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    if (cb && cb->params.type == FZ_IMAGE_JPEG && !image->mask)
        return pdf_add_image(ctx, pdf, image);
    fz_pixmap *pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    fz_pixmap *rgb = nullptr;
    pdf_obj *dict = nullptr, *mask_dict = nullptr, *mask = nullptr, *ref = nullptr;
    unsigned char *colour = nullptr, *alpha = nullptr;
    fz_var(rgb);
    fz_var(dict);
    fz_var(mask_dict);
    fz_var(mask);
    fz_var(colour);
    fz_var(alpha);
    fz_try(ctx)
    {
        rgb = fz_pixmap_colorspace(ctx, pix) == fz_device_rgb(ctx) && fz_pixmap_components(ctx, pix) ==
                  3 + fz_pixmap_alpha(ctx, pix)
                  ? fz_keep_pixmap(ctx, pix)
                  : fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr,
                                      fz_default_color_params, 1);
        const int w = fz_pixmap_width(ctx, rgb), h = fz_pixmap_height(ctx, rgb);
        const int n = fz_pixmap_components(ctx, rgb), has_alpha = fz_pixmap_alpha(ctx, rgb);
        const size_t pixels = (size_t)w * (size_t)h;
        colour = (unsigned char *)fz_malloc(ctx, pixels * 3);
        alpha = (unsigned char *)fz_malloc(ctx, pixels ? pixels : 1);
        bool opaque = true;
        for (int y = 0; y < h; y++) {
            const unsigned char *row = fz_pixmap_samples(ctx, rgb) + (size_t)y * fz_pixmap_stride(ctx, rgb);
            for (int x = 0; x < w; x++) {
                const unsigned char *px = row + (size_t)x * n;
                const unsigned a = has_alpha ? px[3] : 255;
                const size_t at = (size_t)y * w + x;
                for (int c = 0; c < 3; c++)
                    colour[at * 3 + c] = a == 0 ? 0 : (unsigned char)std::min(255u, (px[c] * 255u + a / 2) / a);
                alpha[at] = (unsigned char)a;
                opaque = opaque && a == 255;
            }
        }
        if (!opaque) {
            mask_dict = new_image_dict(ctx, pdf, w, h, PDF_NAME(DeviceGray));
            mask = add_deflated(ctx, pdf, mask_dict, alpha, pixels);
            added->push_back(pdf_to_num(ctx, mask));
        }
        dict = new_image_dict(ctx, pdf, w, h, PDF_NAME(DeviceRGB));
        if (mask)
            pdf_dict_put(ctx, dict, PDF_NAME(SMask), mask);
        ref = add_deflated(ctx, pdf, dict, colour, pixels * 3);
    }
    fz_always(ctx)
    {
        fz_free(ctx, colour);
        fz_free(ctx, alpha);
        pdf_drop_obj(ctx, dict);
        pdf_drop_obj(ctx, mask_dict);
        pdf_drop_obj(ctx, mask);
        fz_drop_pixmap(ctx, rgb);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

/* The picture object of an earlier seal of this document with the same
 * picture, kept; null when there is none.  Sealing with one seal again
 * refers to the picture its first seal stored.  Throws. */
pdf_obj *find_seal_picture(fz_context *ctx, pdf_document *pdf, const std::vector<int> &widgets)
{
    for (int num : widgets) {
        pdf_obj *widget = pdf_load_object(ctx, pdf, num);
        pdf_obj *found = nullptr;
        fz_try(ctx)
        {
            pdf_obj *img = pdf_dict_getp(ctx, widget, "AP/N/Resources/XObject/Seal");
            if (pdf_is_indirect(ctx, img) && pdf_name_eq(ctx, pdf_dict_get(ctx, img, PDF_NAME(Subtype)),
                                                         PDF_NAME(Image)))
                found = pdf_keep_obj(ctx, img);
        }
        fz_always(ctx) pdf_drop_obj(ctx, widget);
        fz_catch(ctx) fz_rethrow(ctx);
        if (found)
            return found;
    }
    return nullptr;
}

/* The widget of one place: its part of the seal, in the page's space. */
pdf_obj *add_widget(fz_context *ctx, pdf_document *pdf, engine_pdf_new_seal *ns, pdf_obj *page,
                    pdf_obj *field, pdf_obj *image, const ofd_new_stamp &st, float w, float h)
{
    const float k = OFD_PT_PER_MM;
    fz_rect part = fz_intersect_rect(st.clip, fz_make_rect(0, 0, w, h));
    fz_rect onpage = fz_make_rect((st.boundary.x0 + part.x0) * k, (st.boundary.y0 + part.y0) * k,
                                  (st.boundary.x0 + part.x1) * k, (st.boundary.y0 + part.y1) * k);
    fz_rect media;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, page, &media, &ctm);
    fz_rect rect = fz_transform_rect(onpage, fz_invert_matrix(ctm));
    float vw = (part.x1 - part.x0) * k, vh = (part.y1 - part.y0) * k;
    fz_buffer *content = fz_new_buffer(ctx, 128);
    pdf_obj *res = nullptr, *xobj = nullptr, *widget = nullptr;
    fz_var(res);
    fz_var(xobj);
    fz_try(ctx)
    {
        fz_append_printf(ctx, content, "q %g 0 0 %g %g %g cm /Seal Do Q\n", w * k, h * k,
                         -part.x0 * k, vh - (h - part.y0) * k);
        res = pdf_new_dict(ctx, pdf, 1);
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1), "Seal", image);
        xobj = pdf_new_xobject(ctx, pdf, fz_make_rect(0, 0, vw, vh), fz_identity, res, content);
        ns->added.push_back(pdf_to_num(ctx, xobj));
        widget = pdf_add_new_dict(ctx, pdf, 8);
        ns->added.push_back(pdf_to_num(ctx, widget));
        pdf_dict_put(ctx, widget, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put(ctx, widget, PDF_NAME(Subtype), PDF_NAME(Widget));
        pdf_dict_put_rect(ctx, widget, PDF_NAME(Rect), rect);
        pdf_dict_put(ctx, widget, PDF_NAME(P), page);
        pdf_dict_put_int(ctx, widget, PDF_NAME(F), 4 | 128); /* print, locked */
        pdf_dict_put(ctx, widget, PDF_NAME(Parent), field);
        pdf_dict_put(ctx, pdf_dict_put_dict(ctx, widget, PDF_NAME(AP), 1), PDF_NAME(N), xobj);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, content);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, xobj);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, widget);
        fz_rethrow(ctx);
    }
    return widget;
}

/* A copy of an array (or an empty one) with one more item. */
pdf_obj *array_plus(fz_context *ctx, pdf_document *pdf, pdf_obj *old, pdf_obj *item)
{
    int n = pdf_array_len(ctx, old);
    pdf_obj *out = pdf_new_array(ctx, pdf, n + 1);
    for (int i = 0; i < n; i++)
        pdf_array_push(ctx, out, pdf_array_get(ctx, old, i));
    pdf_array_push(ctx, out, item);
    return out;
}

/* Lists the widget in its page's /Annots, remembering the old value once. */
void list_widget(fz_context *ctx, pdf_document *pdf, engine_pdf_new_seal *ns, int number,
                 pdf_obj *page, pdf_obj *widget)
{
    bool seen = false;
    for (const auto &p : ns->pages)
        seen = seen || p.first == number;
    pdf_obj *old = pdf_dict_get(ctx, page, PDF_NAME(Annots));
    if (!seen)
        ns->pages.push_back({number, pdf_keep_obj(ctx, old)});
    pdf_obj *annots = array_plus(ctx, pdf, old, widget);
    pdf_dict_put_drop(ctx, page, PDF_NAME(Annots), annots);
}

void list_field(fz_context *ctx, pdf_document *pdf, engine_pdf_new_seal *ns, pdf_obj *field)
{
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
    pdf_obj *old = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    ns->acroform = pdf_keep_obj(ctx, old);
    pdf_obj *form = pdf_is_dict(ctx, old) ? pdf_copy_dict(ctx, old) : pdf_new_dict(ctx, pdf, 2);
    fz_try(ctx)
    {
        pdf_dict_put_drop(ctx, form, PDF_NAME(Fields),
                          array_plus(ctx, pdf, pdf_dict_get(ctx, form, PDF_NAME(Fields)), field));
        pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), 3);
        pdf_dict_put(ctx, root, PDF_NAME(AcroForm), form);
    }
    fz_always(ctx) pdf_drop_obj(ctx, form);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The /V dictionary with its placeholders; throws like MuPDF. */
pdf_obj *add_value(fz_context *ctx, pdf_document *pdf, engine_pdf_new_seal *ns,
                   const engine_pdf_seal_texts &t, size_t room)
{
    pdf_obj *v = pdf_add_new_dict(ctx, pdf, 9);
    ns->added.push_back(pdf_to_num(ctx, v));
    pdf_dict_put(ctx, v, PDF_NAME(Type), PDF_NAME(Sig));
    pdf_dict_put_name(ctx, v, PDF_NAME(Filter), "Adobe.PPKLite");
    pdf_dict_put_name(ctx, v, PDF_NAME(SubFilter), ENGINE_PDF_SEAL_SUBFILTER);
    pdf_obj *range = pdf_dict_put_array(ctx, v, PDF_NAME(ByteRange), 4);
    pdf_array_push_int(ctx, range, 0);
    for (int i = 0; i < 3; i++)
        pdf_array_push_int(ctx, range, 1999999999);
    std::string zeros(room, '\0');
    pdf_dict_put_string(ctx, v, PDF_NAME(Contents), zeros.data(), zeros.size());
    std::string date = "D:" + t.date;
    pdf_dict_put_text_string(ctx, v, PDF_NAME(M), date.c_str());
    pdf_dict_put_text_string(ctx, v, PDF_NAME(Name), t.name.c_str());
    pdf_obj *app = pdf_dict_put_dict(ctx, pdf_dict_put_dict(ctx, v, PDF_NAME(Prop_Build), 1),
                                     PDF_NAME(App), 2);
    pdf_dict_put_text_string(ctx, app, PDF_NAME(Name), t.provider.c_str());
    pdf_dict_put_text_string(ctx, app, PDF_NAME(REx), t.version.c_str());
    return v;
}

/* Builds the field, its value and its widgets with the seal's picture
 * (borrowed); throws like MuPDF.  `same_picture` lists the widgets of
 * earlier seals with this picture. */
void build(fz_context *ctx, pdf_document *pdf, engine_pdf_new_seal *ns, fz_image *image,
           const engine_pdf_seal_texts &t, const std::vector<ofd_new_stamp> &stamps, float w,
           float h, const std::vector<int> &same_picture)
{
    pdf_obj *image_ref = nullptr, *field = nullptr;
    fz_var(image_ref);
    fz_var(field);
    fz_try(ctx)
    {
        image_ref = find_seal_picture(ctx, pdf, same_picture);
        if (!image_ref) {
            image_ref = add_seal_picture(ctx, pdf, image, &ns->added);
            ns->added.push_back(pdf_to_num(ctx, image_ref));
        }
        ns->value = add_value(ctx, pdf, ns, t, ns->room);
        field = pdf_add_new_dict(ctx, pdf, 4);
        ns->added.push_back(pdf_to_num(ctx, field));
        pdf_dict_put(ctx, field, PDF_NAME(FT), PDF_NAME(Sig));
        pdf_dict_put_text_string(ctx, field, PDF_NAME(T), t.field.c_str());
        pdf_dict_put(ctx, field, PDF_NAME(V), ns->value);
        pdf_obj *kids = pdf_dict_put_array(ctx, field, PDF_NAME(Kids), (int)stamps.size());
        for (const ofd_new_stamp &st : stamps) {
            pdf_obj *page = pdf_lookup_page_obj(ctx, pdf, st.page);
            pdf_obj *widget = add_widget(ctx, pdf, ns, page, field, image_ref, st, w, h);
            pdf_array_push(ctx, kids, widget);
            list_widget(ctx, pdf, ns, st.page, page, widget);
            pdf_drop_obj(ctx, widget);
        }
        list_field(ctx, pdf, ns, field);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, image_ref);
        pdf_drop_obj(ctx, field);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The document written as it is now, with one update after its bytes. */
zel_result write_update(zel_document_s *d, std::string *out)
{
    int fd = memfd_create("mirvex-seal", MFD_CLOEXEC);
    if (fd < 0)
        return engine_set_error(d, ZEL_ERROR_SAVE, "cannot make a memory file");
    zel_result rc = engine_save_pdf_to_fd(d, fd, true);
    off_t size = rc == ZEL_OK ? lseek(fd, 0, SEEK_END) : -1;
    if (rc == ZEL_OK && size > 0) {
        out->resize((size_t)size);
        if (pread(fd, &(*out)[0], (size_t)size, 0) != size)
            rc = engine_set_error(d, ZEL_ERROR_SAVE, "cannot read the written update back");
    }
    close(fd);
    return rc;
}

/* Finds the placeholders in the update and fills in the byte ranges. */
zel_result fill_ranges(zel_document_s *d, engine_pdf_new_seal *ns, size_t base)
{
    std::string &b = ns->bytes;
    size_t holder = b.find(kRangeHolder, base);
    std::string hex = "<" + std::string(ns->room * 2, '0') + ">";
    size_t at = b.find(hex, base);
    if (holder == std::string::npos || at == std::string::npos)
        return engine_set_error(d, ZEL_ERROR_INTERNAL, "the signature's placeholders were not written");
    size_t after = at + hex.size();
    char text[64];
    snprintf(text, sizeof text, "%zu %zu %zu", at, after, b.size() - after);
    std::string filled(text);
    filled.resize(strlen(kRangeHolder), ' ');
    b.replace(holder, filled.size(), filled);
    ns->contents_at = at;
    ns->content = b.substr(0, at) + b.substr(after);
    return ZEL_OK;
}

void take_back(fz_context *ctx, pdf_document *pdf, engine_pdf_new_seal *ns)
{
    fz_try(ctx)
    {
        for (const auto &p : ns->pages) {
            pdf_obj *page = pdf_lookup_page_obj(ctx, pdf, p.first);
            if (p.second)
                pdf_dict_put(ctx, page, PDF_NAME(Annots), p.second);
            else
                pdf_dict_del(ctx, page, PDF_NAME(Annots));
        }
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        if (ns->acroform)
            pdf_dict_put(ctx, root, PDF_NAME(AcroForm), ns->acroform);
        else
            pdf_dict_del(ctx, root, PDF_NAME(AcroForm));
        for (int num : ns->added)
            if (num > 0)
                pdf_delete_object(ctx, pdf, num);
    }
    fz_catch(ctx) fz_warn(ctx, "a failed seal could not be taken back whole");
}

void drop_seal(fz_context *ctx, engine_pdf_new_seal *ns)
{
    for (const auto &p : ns->pages)
        pdf_drop_obj(ctx, p.second);
    pdf_drop_obj(ctx, ns->acroform);
    pdf_drop_obj(ctx, ns->value);
    delete ns;
}

/* The document reads the sealed bytes from now on, their update saved. */
void adopt(fz_context *ctx, pdf_document *pdf, const std::string &bytes)
{
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)bytes.data(),
                                                    bytes.size());
    fz_stream *stm = nullptr;
    fz_try(ctx) stm = fz_open_buffer(ctx, buf);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    size_t at = bytes.rfind("startxref");
    fz_drop_stream(ctx, pdf->file);
    pdf->file = stm;
    pdf->file_size = pdf->file_length = (int64_t)bytes.size();
    if (at != std::string::npos)
        pdf->startxref = strtoll(bytes.c_str() + at + 9, nullptr, 10);
    pdf->num_incremental_sections = 0;
}

/* MuPDF reads a page's widgets when it loads the page: the page handles
 * drawn so far load their page again, so that they show the seals as they
 * are now.  (After page edits a handle's number may name another page;
 * those handles keep what they have.) */
void reload_pages(zel_document_s *d)
{
    if (d->pages_edited)
        return;
    fz_context *ctx = d->ctx;
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
    for (fz_page *p = d->doc->open, *next; p; p = next) {
        next = p->next;
        p->prev = nullptr;
        p->next = nullptr;
    }
    d->doc->open = nullptr;
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
    for (fz_page_s *h = d->recorded; h; h = h->next_recorded) {
        fz_page *fresh = nullptr;
        fz_try(ctx) fresh = fz_load_page(ctx, d->doc, h->number);
        fz_catch(ctx) fresh = nullptr;
        if (fresh) {
            fz_drop_page(ctx, h->page);
            h->page = fresh;
        }
    }
}

/* The widgets of the document's seals whose picture is the new seal's. */
std::vector<int> widgets_of_same_picture(zel_document_s *d, const std::string &seal)
{
    std::vector<int> out;
    ses_seal mine;
    std::string why;
    if (!ses_parse_seal((const unsigned char *)seal.data(), seal.size(), &mine, &why) || mine.picture.empty())
        return out;
    for (engine_pdf_sign *s : engine_pdf_signs(d)) {
        if (s->deleted || s->subfilter != ENGINE_PDF_SEAL_SUBFILTER)
            continue;
        const std::string value = engine_pdf_sign_value(s);
        ses_value v;
        if (!ses_parse_value((const unsigned char *)value.data(), value.size(), &v) ||
            v.seal.picture.size != mine.picture.size ||
            memcmp(v.seal.picture.data, mine.picture.data, mine.picture.size) != 0)
            continue;
        for (const engine_pdf_place *p : s->places)
            out.push_back(p->widget);
    }
    return out;
}

} // namespace

engine_pdf_new_seal *engine_pdf_seal_begin(zel_document_s *d, const std::string &seal,
                                           const engine_pdf_seal_texts &texts,
                                           const std::vector<ofd_new_stamp> &stamps, float width,
                                           float height)
{
    fz_context *ctx = d->ctx;
    std::string file;
    if (!engine_pdf_file_bytes(d, &file))
        return nullptr;
    pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
    if (pdf->crypt || !pdf_can_be_saved_incrementally(ctx, pdf)) {
        engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "加密或已修复的 PDF 文档无法以增量方式签章");
        return nullptr;
    }
    /* The picture is measured before anything goes into the document. */
    fz_image *image = nullptr;
    fz_var(image);
    fz_try(ctx) image = seal_image(ctx, seal);
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
        return nullptr;
    }
    std::string refused;
    if (!seal_picture_allowed(ctx, image, &refused)) {
        fz_drop_image(ctx, image);
        engine_set_error(d, ZEL_ERROR_TOO_LARGE, "%s", refused.c_str());
        return nullptr;
    }
    const std::vector<int> same_picture = widgets_of_same_picture(d, seal);
    engine_pdf_new_seal *ns = new engine_pdf_new_seal;
    ns->room = seal.size() + 16384; /* the value holds the seal, a certificate and a signature */
    zel_result rc = ZEL_OK;
    fz_var(rc);
    fz_try(ctx) build(ctx, pdf, ns, image, texts, stamps, width, height, same_picture);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    fz_drop_image(ctx, image);
    if (rc == ZEL_OK)
        rc = write_update(d, &ns->bytes);
    if (rc == ZEL_OK)
        rc = fill_ranges(d, ns, file.size());
    if (rc != ZEL_OK) {
        engine_pdf_seal_abort(d, ns);
        return nullptr;
    }
    return ns;
}

const std::string &engine_pdf_seal_content(const engine_pdf_new_seal *ns)
{
    return ns->content;
}

zel_result engine_pdf_seal_commit(zel_document_s *d, engine_pdf_new_seal *ns, const std::string &value)
{
    if (value.size() > ns->room) {
        zel_result rc = engine_set_error(d, ZEL_ERROR_SEAL_COMPONENT,
                                         "签名值（%zu 字节）超过为它预留的 %zu 字节", value.size(),
                                         ns->room);
        engine_pdf_seal_abort(d, ns);
        return rc;
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string padded = value + std::string(ns->room - value.size(), '\0');
    for (size_t i = 0; i < value.size(); i++) {
        ns->bytes[ns->contents_at + 1 + 2 * i] = digits[(unsigned char)value[i] >> 4];
        ns->bytes[ns->contents_at + 2 + 2 * i] = digits[(unsigned char)value[i] & 15];
    }
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    size_t after = ns->contents_at + ns->room * 2 + 2;
    fz_try(ctx)
    {
        pdf_obj *range = pdf_dict_put_array(ctx, ns->value, PDF_NAME(ByteRange), 4);
        pdf_array_push_int(ctx, range, 0);
        pdf_array_push_int(ctx, range, (int64_t)ns->contents_at);
        pdf_array_push_int(ctx, range, (int64_t)after);
        pdf_array_push_int(ctx, range, (int64_t)(ns->bytes.size() - after));
        pdf_dict_put_string(ctx, ns->value, PDF_NAME(Contents), padded.data(), padded.size());
        adopt(ctx, pdf_document_from_fz_document(ctx, d->doc), ns->bytes);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    if (rc != ZEL_OK) {
        engine_pdf_seal_abort(d, ns);
        return rc;
    }
    drop_seal(ctx, ns);
    engine_pdf_signs_changed(d);
    reload_pages(d);
    return ZEL_OK;
}

void engine_pdf_seal_abort(zel_document_s *d, engine_pdf_new_seal *ns)
{
    fz_context *ctx = d->ctx;
    take_back(ctx, pdf_document_from_fz_document(ctx, d->doc), ns);
    drop_seal(ctx, ns);
}

namespace {

/* Takes the item whose object number is num out of an array. */
void remove_ref(fz_context *ctx, pdf_obj *array, int num)
{
    for (int i = pdf_array_len(ctx, array) - 1; i >= 0; i--)
        if (pdf_to_num(ctx, pdf_array_get(ctx, array, i)) == num)
            pdf_array_delete(ctx, array, i);
}

int64_t range_end(const engine_pdf_sign *s)
{
    return s->range.size() == 4 ? s->range[2] + s->range[3] : 0;
}

} // namespace

zel_result engine_pdf_delete_sign(zel_document_s *d, engine_pdf_sign *s)
{
    for (engine_pdf_sign *other : engine_pdf_signs(d)) {
        if (other == s || other->deleted || range_end(other) <= range_end(s) ||
            engine_pdf_verify(d, other, nullptr, engine_online_source()) != ZEL_OK)
            continue;
        engine_pdf_sign_read_texts(d, other);
        return engine_set_error(d, ZEL_ERROR_SEAL_COVERED, "签章“%s”（%s）保护着本签章，请先删除该签章",
                                other->name.c_str(), other->field_name.c_str());
    }
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        pdf_obj *field = pdf_load_object(ctx, pdf, s->field);
        pdf_obj *parent = pdf_dict_get(ctx, field, PDF_NAME(Parent));
        pdf_obj *list = parent ? pdf_dict_get(ctx, parent, PDF_NAME(Kids))
                               : pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields");
        pdf_drop_obj(ctx, field);
        remove_ref(ctx, list, s->field);
        for (const engine_pdf_place *p : s->places)
            if (p->page >= 0)
                remove_ref(ctx, pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, p->page), PDF_NAME(Annots)),
                           p->widget);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    if (rc == ZEL_OK) {
        s->deleted = true;
        reload_pages(d);
    }
    return rc;
}
