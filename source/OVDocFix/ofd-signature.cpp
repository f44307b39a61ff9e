/*
 * ofd-signature.cpp: the signatures of a document (Signatures.xml and each
 * Signature.xml) and the seal pictures they show on pages.
 *
 * OFD.xml names each DocBody's Signatures.xml; it lists Signature entries
 * (ID, Type "Seal" or "Sign", BaseLoc), with MaxSignId elements that some
 * writers repeat between the entries (ofdrw__h.ofd).  A Signature.xml gives
 * the provider (as attributes, or as child elements in ofdrw__n.ofd), the
 * StampAnnot places of the seal (PageRef is a page ID: 10 is the first page
 * of ofdrw__999.ofd) and the signature value file.  Writers put these
 * elements in any order and write paths from the package root or relative
 * to the file that names them.
 *
 * The seal picture is the SESeal's, inside the value (a Seal.esl file, when
 * present, holds the same SESeal).  An "ofd" picture is a small OFD package
 * whose first page is drawn, without filling it, with its own page area
 * stretched onto the StampAnnot's Boundary (ofdrw__SignScaleError.ofd draws
 * 104 x 84 mm into 34 x 26); PNG, JPEG, BMP and GIF pictures are drawn with
 * their transparency.  Pictures without transparency of their own (OFD
 * pictures, JPEG, BMP, GIF, PNG without alpha) multiply with the page, so
 * that white lets it through.  Clip is in the Boundary's space: a seal across pages
 * shows one strip per page (ofdrw__h.ofd).  Seals are the page's widgets,
 * drawn above its annotations and never read as page text; the seals of a
 * seal's own OFD picture are not drawn.
 */
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include "ofd-ses.h"
#include "ofd-stamp-raster.h"

#include <math.h>
#include <string.h>
#include <strings.h>

/* Signatures read from one list, seal places read from one signature and
 * from all of them; the rest are ignored (real documents have a handful). */
#define OFD_MAX_SIGNATURES 1000
#define OFD_MAX_STAMPS 10000
#define OFD_MAX_DOCUMENT_STAMPS 100000

/* ---- reading ---------------------------------------------------------- */

/* Parses an entry as XML; null (with a warning) when it is missing or
 * broken.  Never throws: the list is read by plain C++ loops. */
static pugi::xml_document *ofd_try_load_xml(fz_context *ctx, ofd_package *pkg,
                                            const std::string &path, const char *what)
{
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_load_xml(ctx, pkg, path);
    fz_catch(ctx)
    {
        ofd_warn(ctx, "%s %s: %s", what, path.c_str(), fz_caught_message(ctx));
        xml = nullptr;
    }
    return xml;
}

/* A reference from a file in folder dir: relative to that folder, else from
 * the package root, whichever names an entry; "" when it climbs out of the
 * package. */
static std::string ofd_resolve_present(fz_context *ctx, ofd_package *pkg, const std::string &dir,
                                       const char *ref)
{
    std::string near = ofd_resolve(dir, ref);
    if (!near.empty() && ofd_has_entry(ctx, pkg, near))
        return near;
    std::string root = ofd_resolve("", ref);
    if (!root.empty() && ofd_has_entry(ctx, pkg, root))
        return root;
    return near;
}

/* An attribute, or the text of a child element of that name. */
static std::string ofd_attr_or_child(pugi::xml_node node, const char *name)
{
    pugi::xml_attribute a = ofd_attr(node, name);
    return a ? std::string(a.value()) : ofd_child_text(node, name);
}

static void ofd_read_stamp(ofd_signature *s, pugi::xml_node node)
{
    const ofd_limits &lim = ofd_default_limits();
    ofd_stamp st;
    st.sign = s;
    st.page_id = ofd_attr_id(node, "PageRef");
    if (!ofd_parse_box(ofd_attr(node, "Boundary").value(), &st.boundary))
        return;
    if (!ofd_parse_box(ofd_attr(node, "Clip").value(), &st.clip))
        st.clip = fz_infinite_rect;
    fz_rect b = st.boundary;
    if (st.page_id == 0 || !(b.x1 > b.x0 && b.y1 > b.y0) || fabsf(b.x0) > lim.max_page_mm ||
        fabsf(b.y0) > lim.max_page_mm || b.x1 - b.x0 > lim.max_page_mm ||
        b.y1 - b.y0 > lim.max_page_mm)
        return;
    s->stamps.push_back(st);
}

/* Reads at most `room` seal places. */
static void ofd_read_stamps(fz_context *ctx, ofd_signature *s, pugi::xml_node parent, size_t room)
{
    size_t most = room < OFD_MAX_STAMPS ? room : OFD_MAX_STAMPS;
    for (pugi::xml_node n = ofd_child(parent, "StampAnnot"); n; n = ofd_next(n, "StampAnnot")) {
        if (s->stamps.size() >= most) {
            ofd_warn(ctx, "signature %s: more seal places than are read", s->id.c_str());
            break;
        }
        ofd_read_stamp(s, n);
    }
}

static void ofd_read_signature_xml(fz_context *ctx, ofd_document *doc, ofd_signature *s,
                                   pugi::xml_node root, size_t room)
{
    std::string dir = ofd_dirname(s->xml_path);
    pugi::xml_node info = ofd_child(root, "SignedInfo");
    pugi::xml_node provider = ofd_child(info, "Provider");
    s->provider_name = ofd_attr_or_child(provider, "ProviderName");
    s->company = ofd_attr_or_child(provider, "Company");
    s->version = ofd_attr_or_child(provider, "Version");
    s->method = ofd_child_text(info, "SignatureMethod");
    s->date_text = ofd_child_text(info, "SignatureDateTime");
    std::string value = ofd_child_text(root, "SignedValue");
    if (!value.empty())
        s->value_path = ofd_resolve_present(ctx, doc->pkg, dir, value.c_str());
    std::string seal = ofd_child_text(ofd_child(info, "Seal"), "BaseLoc");
    if (!seal.empty())
        s->seal_path = ofd_resolve_present(ctx, doc->pkg, dir, seal.c_str());
    ofd_read_stamps(ctx, s, info, room);
    if (s->stamps.empty())
        ofd_read_stamps(ctx, s, root, room);
}

static ofd_signature *ofd_read_signature(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                         pugi::xml_node entry, const std::string &list_dir,
                                         size_t room)
{
    const char *loc = ofd_attr(entry, "BaseLoc").value();
    std::string path = ofd_resolve_present(ctx, doc->pkg, list_dir, loc);
    if (path.empty()) {
        ofd_warn(ctx, "signature with an unusable BaseLoc \"%s\"", loc);
        return nullptr;
    }
    ofd_signature *s = new ofd_signature;
    s->body = body;
    s->id = ofd_attr(entry, "ID").value();
    s->type = ofd_attr(entry, "Type").value();
    if (s->type.empty())
        s->type = "Seal";
    s->xml_path = path;
    pugi::xml_document *xml = ofd_try_load_xml(ctx, doc->pkg, path, "signature");
    if (xml) {
        ofd_read_signature_xml(ctx, doc, s, xml->document_element(), room);
        delete xml;
    }
    return s;
}

/* The Signatures entry of the body's DocBody in OFD.xml, resolved. */
std::string ofd_signature_list_path(ofd_document *doc, ofd_body *body)
{
    size_t index = 0;
    while (index < doc->bodies->size() && (*doc->bodies)[index] != body)
        index++;
    pugi::xml_node b = ofd_child(doc->ofd_xml->document_element(), "DocBody");
    for (size_t i = 0; b && i < index; i++)
        b = ofd_next(b, "DocBody");
    std::string text = ofd_child_text(b, "Signatures");
    return text.empty() ? text : ofd_resolve("", text.c_str());
}

ofd_signatures *ofd_load_signatures(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    if (!body->signs)
        body->signs = new ofd_signatures;
    ofd_signatures *signs = body->signs;
    if (signs->loaded)
        return signs;
    signs->loaded = true;
    std::string path = ofd_signature_list_path(doc, body);
    if (path.empty() || !ofd_has_entry(ctx, doc->pkg, path))
        return signs;
    pugi::xml_document *xml = ofd_try_load_xml(ctx, doc->pkg, path, "signature list");
    if (!xml)
        return signs;
    std::string dir = ofd_dirname(path);
    pugi::xml_node root = xml->document_element();
    size_t stamps = 0;
    for (pugi::xml_node e = ofd_child(root, "Signature"); e; e = ofd_next(e, "Signature")) {
        if (signs->list.size() >= OFD_MAX_SIGNATURES) {
            ofd_warn(ctx, "more than %d signatures; the rest are ignored", OFD_MAX_SIGNATURES);
            break;
        }
        ofd_signature *s = ofd_read_signature(ctx, doc, body, e, dir, OFD_MAX_DOCUMENT_STAMPS - stamps);
        if (s) {
            signs->list.push_back(s);
            stamps += s->stamps.size();
        }
    }
    delete xml;
    return signs;
}

ofd_signature *ofd_append_signature(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                    const std::string &id, const std::string &type,
                                    const std::string &xml_path)
{
    ofd_signatures *signs = ofd_load_signatures(ctx, doc, body);
    size_t stamps = 0;
    for (const ofd_signature *s : signs->list)
        stamps += s->stamps.size();
    if (stamps > OFD_MAX_DOCUMENT_STAMPS)
        stamps = OFD_MAX_DOCUMENT_STAMPS;
    ofd_signature *s = new ofd_signature;
    s->body = body;
    s->id = id;
    s->type = type;
    s->xml_path = xml_path;
    signs->list.push_back(s);
    pugi::xml_document *xml = ofd_try_load_xml(ctx, doc->pkg, xml_path, "signature");
    if (xml) {
        ofd_read_signature_xml(ctx, doc, s, xml->document_element(), OFD_MAX_DOCUMENT_STAMPS - stamps);
        delete xml;
    }
    return s;
}

void ofd_drop_signatures(fz_context *ctx, ofd_signatures *signs)
{
    if (!signs)
        return;
    ofd_forget_drawn_stamps(ctx, signs);
    for (ofd_signature *s : signs->list) {
        fz_drop_image(ctx, s->image);
        ofd_forget_stamp_rasters(ctx, s->picture);
        fz_drop_display_list(ctx, s->picture);
        delete s;
    }
    delete signs;
}

int ofd_page_index_of_id(const ofd_body *body, uint32_t id)
{
    if (id == 0)
        return -1;
    for (size_t i = 0; i < body->pages.size(); i++)
        if (body->pages[i].id == id)
            return (int)i;
    return -1;
}

/* ---- the seal picture ------------------------------------------------- */

enum ofd_picture_kind { OFD_PICTURE_NONE, OFD_PICTURE_IMAGE, OFD_PICTURE_OFD };

/* Where the picture lies in an SESeal's or signature value's bytes and
 * what it is: the written type must be one a seal may have, and the bytes
 * must then be of a kind we can draw. */
static ofd_picture_kind ofd_find_picture(const unsigned char *data, size_t size, bool seal_only,
                                         size_t *offset, size_t *length, std::string *why)
{
    ses_value value;
    ses_seal &seal = value.seal;
    bool ok = seal_only ? ses_parse_seal(data, size, &seal, &value.error)
                        : ses_parse_value(data, size, &value);
    /* A field the reader refuses elsewhere in the value (a certificate, a
     * time, an extension) leaves the picture readable: the seal shows, and
     * verification says what is wrong. */
    if (!ok && !ses_find_picture(data, size, &seal)) {
        *why = value.error;
        return OFD_PICTURE_NONE;
    }
    if (seal.picture.empty()) {
        *why = "no seal picture";
        return OFD_PICTURE_NONE;
    }
    static const char *const types[] = {"png", "jpg", "jpeg", "bmp", "gif", "ofd"};
    bool known = false;
    for (const char *t : types)
        known = known || !strcasecmp(seal.picture_type.c_str(), t);
    const unsigned char *p = seal.picture.data;
    size_t n = seal.picture.size;
    *offset = (size_t)(p - data);
    *length = n;
    if (!known) {
        *why = "picture type \"" + seal.picture_type + "\"";
        return OFD_PICTURE_NONE;
    }
    if (n >= 4 && !memcmp(p, "PK\3\4", 4))
        return OFD_PICTURE_OFD;
    if ((n >= 8 && !memcmp(p, "\x89PNG\r\n\x1a\n", 8)) || (n >= 3 && !memcmp(p, "\xff\xd8\xff", 3)) ||
        (n >= 2 && !memcmp(p, "BM", 2)) || (n >= 4 && !memcmp(p, "GIF8", 4)))
        return OFD_PICTURE_IMAGE;
    *why = "picture bytes of no known kind";
    return OFD_PICTURE_NONE;
}

/* Whether PNG bytes carry their own transparency: an alpha channel
 * (colour types 4 and 6) or a tRNS chunk before the image data. */
static bool ofd_png_has_alpha(const unsigned char *p, size_t n)
{
    if (n < 26)
        return false;
    if (p[25] == 4 || p[25] == 6)
        return true;
    for (size_t at = 8; at + 8 <= n;) {
        uint32_t len = (uint32_t)p[at] << 24 | (uint32_t)p[at + 1] << 16 | (uint32_t)p[at + 2] << 8 | p[at + 3];
        const unsigned char *type = p + at + 4;
        if (!memcmp(type, "tRNS", 4))
            return true;
        if (!memcmp(type, "IDAT", 4) || len > n - at - 8)
            return false;
        at += 12 + (size_t)len;
    }
    return false;
}

/* Whether a seal picture is drawn multiplied with the page: all but the
 * PNG pictures with transparency of their own.  Seals made by other
 * software are often JPEG, BMP or GIF (some GIF bytes declared "bmp") with
 * a white background that would hide the serial code or date printed
 * inside the seal. */
static bool ofd_picture_multiplies(fz_buffer *pic)
{
    const unsigned char *p = pic->data;
    size_t n = pic->len;
    if (n >= 8 && !memcmp(p, "\x89PNG\r\n\x1a\n", 8))
        return !ofd_png_has_alpha(p, n);
    return true;
}

/* Records the first page of an OFD picture (contents and annotations, not
 * its own seals) into the signature's display list; what its page leaves
 * out (a picture of its own over the pixel limit, say) is the seal's. */
static void ofd_record_ofd_picture(fz_context *ctx, ofd_signature *s, fz_buffer *pic)
{
    fz_stream *stm = nullptr;
    fz_document *nested = nullptr;
    fz_page *page = nullptr;
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr;
    fz_var(stm);
    fz_var(nested);
    fz_var(page);
    fz_var(list);
    fz_var(dev);
    fz_try(ctx)
    {
        stm = fz_open_buffer(ctx, pic);
        nested = ofd_open_document(ctx, stm, 0, -1);
        page = fz_load_page(ctx, nested, 0);
        fz_rect area = fz_bound_page(ctx, page);
        list = fz_new_display_list(ctx, area);
        dev = fz_new_list_device(ctx, list);
        ofd_clear_page_shortfall(page);
        const double work_before = engine_drawing_total();
        fz_run_page_contents(ctx, page, dev, fz_identity, engine_drawing_cookie());
        fz_run_page_annots(ctx, page, dev, fz_identity, engine_drawing_cookie());
        fz_close_device(ctx, dev);
        s->picture_work = engine_drawing_total() - work_before;
        s->picture_scale = engine_drawing_scale();
        if (engine_drawing_expired()) {
            /* Cut by the drawing's clock: not kept, read again next time. */
            s->picture_loaded = false;
        } else {
            const char *left_out = ofd_page_shortfall(page);
            if (left_out)
                s->picture_shortfall = "seal picture of signature " + s->id + ": " + left_out;
            s->picture = list;
            s->picture_area = area;
            list = nullptr;
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_display_list(ctx, list);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, nested);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The bytes that hold the picture: the value, else the seal file. */
static fz_buffer *ofd_read_picture_source(fz_context *ctx, ofd_document *doc,
                                          const std::string &path)
{
    if (path.empty() || !ofd_has_entry(ctx, doc->pkg, path))
        return nullptr;
    return ofd_read_content_entry(ctx, doc->pkg, path);
}

static ofd_picture_kind ofd_locate_picture(fz_buffer *buf, bool seal_only, size_t *offset,
                                           size_t *length, char *why, size_t why_size)
{
    std::string reason;
    ofd_picture_kind kind =
        ofd_find_picture(buf->data, buf->len, seal_only, offset, length, &reason);
    fz_strlcpy(why, reason.c_str(), why_size);
    return kind;
}

/* The seal's raster picture, held to the pixel limit of every picture:
 * its size is read from its header, and one over the limit is never
 * decoded (a 20000 x 20000 PNG of 17 KB would take 1.5 GB, and failed
 * the whole page out of memory).  It is then remembered as none, with
 * what it leaves out. */
static void ofd_make_seal_image(fz_context *ctx, ofd_signature *s, fz_buffer *pic)
{
    fz_image *img = fz_new_image_from_buffer(ctx, pic);
    if (ofd_image_size_allowed(ctx, img)) {
        s->image = img;
        return;
    }
    char why[160];
    snprintf(why, sizeof why, "seal picture of signature %s of %d x %d pixels not drawn: more than %lld pixels",
             s->id.c_str(), img->w, img->h, (long long)ofd_default_limits().max_image_pixels);
    fz_drop_image(ctx, img);
    s->picture_shortfall = why;
}

/* Decodes the signature's seal picture once; a picture that cannot be
 * drawn is remembered as none. */
static void ofd_load_seal_picture(fz_context *ctx, ofd_document *doc, ofd_signature *s)
{
    if (s->picture_loaded)
        return;
    s->picture_loaded = true;
    fz_buffer *src = nullptr, *pic = nullptr;
    ofd_picture_kind kind = OFD_PICTURE_NONE;
    char why[200] = "no signature value";
    size_t offset = 0, length = 0;
    fz_var(src);
    fz_var(pic);
    fz_var(kind);
    fz_try(ctx)
    {
        src = ofd_read_picture_source(ctx, doc, s->value_path);
        if (src)
            kind = ofd_locate_picture(src, false, &offset, &length, why, sizeof why);
        if (kind == OFD_PICTURE_NONE && !s->seal_path.empty()) {
            fz_drop_buffer(ctx, src);
            src = nullptr;
            src = ofd_read_picture_source(ctx, doc, s->seal_path);
            if (src)
                kind = ofd_locate_picture(src, true, &offset, &length, why, sizeof why);
        }
        if (kind != OFD_PICTURE_NONE)
            pic = fz_new_buffer_from_copied_data(ctx, src->data + offset, length);
        if (kind != OFD_PICTURE_NONE)
            s->picture_multiply = ofd_picture_multiplies(pic);
        if (kind == OFD_PICTURE_IMAGE)
            ofd_make_seal_image(ctx, s, pic);
        else if (kind == OFD_PICTURE_OFD)
            ofd_record_ofd_picture(ctx, s, pic);
        else
            ofd_warn(ctx, "signature %s draws no seal: %s", s->id.c_str(), why);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, pic);
        fz_drop_buffer(ctx, src);
    }
    fz_catch(ctx)
    {
        int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER) {
            s->picture_loaded = false; /* tried again at the next drawing */
            s->picture_shortfall.clear();
            fz_rethrow(ctx);
        }
        ofd_warn(ctx, "seal picture of signature %s: %s", s->id.c_str(), fz_caught_message(ctx));
    }
}

/* ---- drawing ---------------------------------------------------------- */

fz_rect ofd_stamp_area(const ofd_stamp *st)
{
    fz_rect b = st->boundary;
    if (fz_is_infinite_rect(st->clip))
        return b;
    fz_rect c = st->clip;
    return fz_intersect_rect(b, fz_make_rect(b.x0 + c.x0, b.y0 + c.y0, b.x0 + c.x1, b.y0 + c.y1));
}

static void ofd_draw_stamp_picture(fz_context *ctx, fz_device *dev, fz_matrix ctm,
                                   const ofd_signature *s, fz_rect b)
{
    if (s->image) {
        fz_matrix m = fz_concat(fz_concat(fz_scale(b.x1 - b.x0, b.y1 - b.y0), fz_translate(b.x0, b.y0)),
                                ctm);
        fz_fill_image(ctx, dev, s->image, m, 1, fz_default_color_params);
        return;
    }
    fz_rect a = s->picture_area;
    if (!(a.x1 > a.x0 && a.y1 > a.y0))
        return;
    fz_matrix m = fz_translate(-a.x0, -a.y0);
    m = fz_concat(m, fz_scale((b.x1 - b.x0) / (a.x1 - a.x0), (b.y1 - b.y0) / (a.y1 - a.y0)));
    m = fz_concat(m, fz_translate(b.x0, b.y0));
    fz_matrix shown = fz_concat(m, ctm);
    /* Drawn into pixels inside the isolated group: from the kept pixels
     * when the device allows it. */
    fz_irect box;
    fz_image *raster = s->picture_multiply ? ofd_keep_stamp_raster(ctx, s->picture, shown, &box) : nullptr;
    if (raster) {
        fz_matrix place = fz_make_matrix((float)(box.x1 - box.x0), 0, 0, (float)(box.y1 - box.y0),
                                         (float)box.x0, (float)box.y0);
        fz_try(ctx) fz_fill_image(ctx, dev, raster, place, 1, fz_default_color_params);
        fz_always(ctx) fz_drop_image(ctx, raster);
        fz_catch(ctx) fz_rethrow(ctx);
        return;
    }
    fz_run_display_list(ctx, s->picture, dev, shown, fz_infinite_rect, engine_drawing_cookie());
}

/* What drawing the seal's picture from its vectors weighs at placement st:
 * its recorded weight, by the square of its scale there to the scale it
 * was recorded at. */
static double ofd_stamp_work(const ofd_signature *s, const ofd_stamp *st, fz_matrix ctm)
{
    fz_rect a = s->picture_area, b = st->boundary;
    if (!s->picture || !(s->picture_scale > 0) || !(a.x1 > a.x0 && a.y1 > a.y0))
        return 0;
    const double sx = (b.x1 - b.x0) / (a.x1 - a.x0), sy = (b.y1 - b.y0) / (a.y1 - a.y0);
    const double scale = sqrt(fabs(sx * sy * ((double)ctm.a * ctm.d - (double)ctm.b * ctm.c)));
    const double ratio = scale / s->picture_scale;
    const double work = s->picture_work * ratio * ratio;
    return isfinite(work) ? work : 0;
}

/* Draws one placement of a seal; a placement drawn before over the same
 * pixels of the same pixmap is copied back instead (ofd-stamp-raster.h). */
static void ofd_draw_stamp(fz_context *ctx, ofd_document *doc, const ofd_signatures *signs,
                           fz_device *dev, fz_matrix ctm, const ofd_stamp *st)
{
    ofd_signature *s = st->sign;
    ofd_load_seal_picture(ctx, doc, s);
    fz_rect area = ofd_stamp_area(st);
    if ((!s->image && !s->picture) || fz_is_empty_rect(area))
        return;
    fz_rect shown = fz_transform_rect(area, ctm);
    ofd_stamp_backdrop *backdrop = nullptr;
    if (ofd_put_back_drawn_stamp(ctx, signs, st, shown, ctm, &backdrop))
        return;
    fz_path *path = nullptr;
    int clipped = 0, grouped = 0;
    fz_var(path);
    fz_var(clipped);
    fz_var(grouped);
    fz_try(ctx)
    {
        path = fz_new_path(ctx);
        fz_rectto(ctx, path, area.x0, area.y0, area.x1, area.y1);
        fz_clip_path(ctx, dev, path, 0, ctm, shown);
        clipped = 1;
        if (s->picture_multiply) {
            fz_begin_group(ctx, dev, shown, nullptr, 1, 0, FZ_BLEND_MULTIPLY, 1);
            grouped = 1;
        }
        ofd_draw_stamp_picture(ctx, dev, ctm, s, st->boundary);
    }
    fz_always(ctx)
    {
        if (grouped)
            fz_end_group(ctx, dev);
        if (clipped)
            fz_pop_clip(ctx, dev);
        fz_drop_path(ctx, path);
    }
    fz_catch(ctx)
    {
        ofd_drop_stamp_backdrop(ctx, backdrop);
        fz_rethrow(ctx);
    }
    ofd_keep_drawn_stamp(ctx, backdrop);
}

/* Tells the page, and the seals being drawn as pixels, what a seal left
 * out: the page is then reported incomplete, as for any object. */
static void ofd_report_seal_shortfall(fz_context *ctx, ofd_page *page, const char *reason)
{
    ofd_warn(ctx, "%s", reason);
    if (!page->shortfall[0])
        fz_strlcpy(page->shortfall, reason, sizeof page->shortfall);
    ofd_note_seal_shortfall(reason);
}

void ofd_run_page_widgets(fz_context *ctx, fz_page *fzpage, fz_device *dev, fz_matrix transform,
                          fz_cookie *cookie)
{
    ofd_page *page = reinterpret_cast<ofd_page *>(fzpage);
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzpage->doc);
    ofd_body *body = page->body;
    /* By the page's own ID: page edits move the entries of body->pages. */
    uint32_t id = page->id;
    ofd_signatures *signs = ofd_load_signatures(ctx, doc, body);
    fz_matrix ctm = fz_pre_scale(transform, OFD_PT_PER_MM, OFD_PT_PER_MM);
    for (size_t i = 0; i < signs->list.size(); i++) {
        ofd_signature *s = signs->list[i];
        if (s->deleted)
            continue;
        bool foreseen = false;
        for (size_t j = 0; j < s->stamps.size(); j++) {
            if (s->stamps[j].page_id != id || (cookie && cookie->abort))
                continue;
            /* Once its picture is read, all the seal's placements on the
             * page are the drawing's work, foreseen before the first is
             * drawn: a seal placed thousands of times ends the drawing as
             * early as a page of that much work would. */
            if (!foreseen && s->picture) {
                double work = 0;
                for (size_t k = j; k < s->stamps.size(); k++)
                    if (s->stamps[k].page_id == id)
                        work += ofd_stamp_work(s, &s->stamps[k], ctm);
                engine_drawing_foresee(work);
                foreseen = true;
            }
            fz_try(ctx) ofd_draw_stamp(ctx, doc, signs, dev, ctm, &s->stamps[j]);
            fz_catch(ctx)
            {
                int code = fz_caught(ctx);
                if (code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
                    fz_rethrow(ctx);
                /* Seals are drawn last: one that cannot get the memory it
                 * needs is left out, and the page it stands on kept. */
                char why[160];
                snprintf(why, sizeof why, "seal of signature %s not drawn: %s", s->id.c_str(),
                         fz_caught_message(ctx));
                if (code == FZ_ERROR_MEMORY)
                    ofd_report_seal_shortfall(ctx, page, why);
                else
                    ofd_warn(ctx, "%s", why);
            }
            if (!s->picture_shortfall.empty())
                ofd_report_seal_shortfall(ctx, page, s->picture_shortfall.c_str());
        }
    }
}
