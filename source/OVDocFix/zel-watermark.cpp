/*
 * zel-watermark.cpp: watermarks written into documents.
 *
 * A watermark is stored once, as a resource at its natural size and
 * unrotated: in an OFD document a CompositeGraphicUnit of a DocumentRes
 * file of its own (a TextObject in a Font named by family, not embedded,
 * or an ImageObject over a PNG MultiMedia).  Each page that carries it has
 * one annotation (Type "Watermark") whose Appearance holds a
 * CompositeObject of that unit, scaled into the box and turned about the
 * box's centre; the resource is never copied per page.  The annotation's
 * own Parameters keep what the Appearance cannot say plainly: zel.rect
 * (the unrotated box, since the Boundary is the turned box's bounds),
 * zel.res, zel.blend and zel.rotate.  PDF documents take the same calls
 * (pdf-watermark.cpp writes them).
 */
#include "zel-watermark-imp.h"

#include "ofd-imp.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

// Each add call runs the same path: argument checks, then measuring or a PNG header check, then a
// split by format that stores one resource and hands its id back. An annotation gets its watermark
// through the setters, which funnel into engine_watermark_change: it redraws with the new values
// and only then records them. Every new or deleted OFD watermark is noted in a leftovers set on
// the document. engine_watermark_prune later removes those that no live annotation draws, so an id
// has to be placed on a page before pruning runs.
#define ENGINE_WATERMARK_MAX_PT 1000.0f
#define ENGINE_WATERMARK_MAX_PNG (64u * 1024u * 1024u)
// One pixel at 96 per inch, in millimetres: a picture 96 px wide becomes a unit 25.4 mm wide.
#define ENGINE_MM_PER_PX (25.4f / 96.0f)
// Stands in when the caller names no family. Measuring and the stored FontName both fall back to
// it, so the saved widths belong to the font that is named.
static const char *const ENGINE_WATERMARK_FAMILY = "宋体";

/* ---- checks -------------------------------------------------------------- */

/* Whether a UTF-8 text holds more characters than a watermark takes; it
 * stops reading at the first one too many. */
static bool engine_text_too_long(const char *text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
    // once at its lead byte: a six-byte text of two Chinese characters counts as 2. A text of
    // exactly ZEL_WATERMARK_MAX_TEXT characters still passes.
    size_t chars = 0;
    for (const unsigned char *s = (const unsigned char *)text; *s; s++)
        if ((*s & 0xc0) != 0x80 && ++chars > ZEL_WATERMARK_MAX_TEXT)
            return true;
    return false;
}

// Rejects NaN and both infinities, so the range checks and the arithmetic that follow see only
// ordinary numbers.
static bool engine_finite_all(std::initializer_list<float> values)
{
    for (float v : values)
        if (!isfinite(v))
            return false;
    return true;
}

// The argument checks that text and picture watermarks share. Anchor, scale and rotation are only
// checked for range here: the stored resource is unrotated and at natural size, and an
// annotation's box and turn do the placing. Opacity does go into the resource.
static zel_result engine_check_placement(zel_document_s *d, int anchor, float opacity, float scale,
                                         float rotate, int *id)
{
    if (!id)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no place for the watermark's id");
    if (!engine_finite_all({opacity, scale, rotate}))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "opacity %g, scale %g, rotation %g", opacity, scale,
                                rotate);
    // Both ends are allowed: 0 is fully transparent and 1 is opaque.
    if (!(opacity >= 0.0f && opacity <= 1.0f))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "opacity %g", opacity);
    if (!(scale > 0.0f))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "scale %g", scale);
    if (anchor < 0 || anchor > 8)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "anchor %d", anchor);
    return ZEL_OK;
}

/* "#FFRRGGBB": the colour of a text watermark, fully opaque (its opacity
 * is the request's own). */
static bool engine_parse_color(const char *text, int rgb[3])
{
    // The length test comes before any indexing, so positions 1 to 8 exist in all the code below.
    // An alpha other than FF is refused rather than ignored.
    if (!text || strlen(text) != 9 || text[0] != '#' || (text[1] != 'F' && text[1] != 'f') ||
        (text[2] != 'F' && text[2] != 'f'))
        return false;
    // strtol would accept a sign or leading blanks, so all six digits are checked before it runs.
    for (int i = 3; i < 9; i++)
        if (!isxdigit((unsigned char)text[i]))
            return false;
    // Takes two digits per channel, at positions 3, 5 and 7: "#FF336699" gives 51, 102, 153.
    for (int i = 0; i < 3; i++) {
        char part[3] = {text[3 + 2 * i], text[4 + 2 * i], 0};
        rgb[i] = (int)strtol(part, nullptr, 16);
    }
    return true;
}

/* The size a PNG's header gives, false when the bytes are no PNG. */
static bool engine_png_size(const unsigned char *data, size_t len, int *w, int *h)
{
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum). The type therefore sits at offset 12, the width at 16 and the height at 20.
    if (!data || len < 33 || memcmp(data, sig, 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    // PNG stores its numbers big-endian, whatever the byte order of the machine: 00 00 01 2C reads
    // as 300.
    auto be32 = [](const unsigned char *p) {
        return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    };
    uint32_t pw = be32(data + 16), ph = be32(data + 20);
    // The upper bound keeps the casts to int below from turning negative.
    if (pw == 0 || ph == 0 || pw > 0x7fffffff || ph > 0x7fffffff)
        return false;
    *w = (int)pw;
    *h = (int)ph;
    return true;
}

/* ---- measuring ----------------------------------------------------------- */

struct engine_text_metrics {
    // Runs parallel to advances: entry i of both describes the same character.
    std::vector<int> unicodes;
    std::vector<float> advances; /* in em */
    float width = 0;             /* em */
    // In em, with the descender negative below the baseline, so the line height is ascender minus
    // descender: 0.88 + 0.12 = 1 em.
    float ascender = 0.88f, descender = -0.12f;
};

/* Measures a line in the font that draws it (the installed font standing
 * in for the family, and for characters it lacks the same fallback the
 * renderer takes). */
static zel_result engine_measure(zel_document_s *d, const char *text, const char *family,
                                 engine_text_metrics *m)
{
    fz_context *ctx = d->ctx;
    int c;
    for (const char *s = text; *s; s += fz_chartorune(&c, s))
        ;
    // The vectors are filled outside fz_try on purpose. A C++ exception leaving an fz_try block
    // would skip its clean-up and leave the context's error stack out of balance. Sizing advances
    // here also means the loop inside fz_try only assigns and allocates nothing in C++.
    try {
        for (const char *s = text; *s;) {
            s += fz_chartorune(&c, s);
            m->unicodes.push_back(c);
        }
        m->advances.resize(m->unicodes.size());
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    fz_font *font = nullptr;
    zel_result rc = ZEL_OK;
    // fz_try is built on setjmp; without fz_var the value of font could be lost after a throw, and
    // the drop in fz_always would work on a stale pointer.
    fz_var(font);
    fz_try(ctx)
    {
        font = ofd_load_substitute_font(ctx, family && *family ? family : ENGINE_WATERMARK_FAMILY, false, false);
        m->ascender = fz_font_ascender(ctx, font);
        m->descender = fz_font_descender(ctx, font);
        ofd_font_style style = ofd_font_style_of(family ? family : "");
        for (size_t i = 0; i < m->unicodes.size(); i++) {
            // Only a glyph above 0 counts as present in the font. Otherwise the fallback font's
            // advance is taken, and half an em when there is no fallback either, so each character
            // gets a width and the total stays in step with the advances.
            int glyph = ofd_encode_character(ctx, font, m->unicodes[i]);
            float adv;
            if (glyph > 0) {
                adv = fz_advance_glyph(ctx, font, glyph, 0);
            } else {
                int fb_glyph = 0;
                fz_font *fb = ofd_load_fallback_glyph(ctx, style, m->unicodes[i], &fb_glyph);
                adv = fb ? fz_advance_glyph(ctx, fb, fb_glyph, 0) : 0.5f;
                fz_drop_font(ctx, fb);
            }
            m->advances[i] = adv;
            m->width += adv;
        }
    }
    fz_always(ctx) fz_drop_font(ctx, font);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    // A font with missing or nonsensical vertical metrics would give a flat or negative line
    // height. Anything up to 0.1 em is replaced by the default pair, so heights worked out from
    // these metrics stay positive.
    if (m->ascender - m->descender <= 0.1f) {
        m->ascender = 0.88f;
        m->descender = -0.12f;
    }
    return rc;
}

// Backs both public text size calls: measures in em, then scales by the point size turned into
// pixels. The outputs are written only on success. An empty text is accepted and gives width 0
// with the height of one line.
static zel_result engine_text_size(zel_document_s *d, const char *text, const char *family, float *w,
                                   float *h, float size)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (!text || !w || !h || !isfinite(size) || size <= 0 || size > ENGINE_WATERMARK_MAX_PT)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "text size of %g pt", size);
    engine_text_metrics m;
    rc = engine_measure(d, text, family, &m);
    if (rc != ZEL_OK)
        return rc;
    float px = size * ZEL_PX_PER_PT;
    *w = m.width * px;
    *h = (m.ascender - m.descender) * px;
    return ZEL_OK;
}

/* ---- the OFD resource ------------------------------------------------------ */

struct engine_xml_names {
    // How the document spells its element names: prefix keeps its colon so that it can be put
    // straight before a local name, xmlns is the name of the declaring attribute, and ns is its
    // value.
    std::string prefix, xmlns, ns;
};

// Copies the naming of the active document's root element, so that a new resource file uses the
// same namespace and prefix. A root "ofd:Document" gives prefix "ofd:" and attribute "xmlns:ofd";
// a root without a prefix gives an empty prefix and plain "xmlns".
static engine_xml_names engine_names_of(ofd_body *body)
{
    pugi::xml_node droot = body->xml->document_element();
    const char *rn = droot.name();
    const char *colon = strrchr(rn, ':');
    engine_xml_names n;
    n.prefix = colon ? std::string(rn, colon - rn + 1) : std::string();
    n.xmlns = n.prefix.empty() ? "xmlns" : "xmlns:" + n.prefix.substr(0, n.prefix.size() - 1);
    n.ns = ofd_namespace_of(droot);
    return n;
}

// pugixml reports a failed append with an empty node, and later calls on that node would silently
// do nothing. Throwing instead makes the whole build fail, so no resource file with gaps is
// produced.
static pugi::xml_node engine_child(pugi::xml_node parent, const engine_xml_names &n, const char *local)
{
    pugi::xml_node c = parent.append_child((n.prefix + local).c_str());
    if (!c)
        throw std::bad_alloc();
    return c;
}

/* What the unit holds, in millimetres. */
struct engine_wm_content {
    bool text = true;
    float width = 0, height = 0; /* the unit */
    /* text */
    std::string family, line;
    // The baseline is measured downwards from the top of the unit, unlike the PDF content, where
    // it is counted up from the bottom.
    float size = 0, baseline = 0;
    // The steps from one character to the next, so one fewer than there are characters; empty for
    // a single character.
    std::vector<float> deltas;
    int rgb[3] = {0, 0, 0};
    /* both */
    int alpha = 255;
    /* picture */
    std::string media;
};

// Builds the resource file's DOM with three consecutive IDs: first for the font or picture, first
// + 1 for the unit, first + 2 for the object inside it. With first = 101 the unit is 102, and that
// is the id callers receive. The DOM is allocated with new and passed to the caller; it is deleted
// here only when building throws.
static pugi::xml_document *engine_wm_resource_xml(ofd_body *body, const std::string &base, uint32_t first,
                                                  const engine_wm_content &c)
{
    engine_xml_names n = engine_names_of(body);
    pugi::xml_document *xml = new pugi::xml_document;
    try {
        pugi::xml_node res = engine_child(*xml, n, "Res");
        res.append_attribute(n.xmlns.c_str()) = n.ns.c_str();
        res.append_attribute("BaseLoc") = base.c_str();
        /* The Res schema's order: Fonts, MultiMedias, CompositeGraphicUnits. */
        if (c.text) {
            pugi::xml_node font = engine_child(engine_child(res, n, "Fonts"), n, "Font");
            font.append_attribute("ID") = first;
            font.append_attribute("FontName") = c.family.c_str();
            font.append_attribute("FamilyName") = c.family.c_str();
        } else {
            pugi::xml_node mm = engine_child(engine_child(res, n, "MultiMedias"), n, "MultiMedia");
            mm.append_attribute("ID") = first;
            mm.append_attribute("Type") = "Image";
            mm.append_attribute("Format") = "PNG";
            engine_child(mm, n, "MediaFile").text().set(c.media.c_str());
        }
        pugi::xml_node unit = engine_child(engine_child(res, n, "CompositeGraphicUnits"), n, "CompositeGraphicUnit");
        // The unit has to follow its font or picture directly: engine_drop_watermark looks at the
        // ID just before the unit to find what belongs to it.
        unit.append_attribute("ID") = first + 1;
        // The natural size is read back by engine_watermark_draw, which divides the box by it to
        // get the scale.
        unit.append_attribute("Width") = ofd_format_number(c.width).c_str();
        unit.append_attribute("Height") = ofd_format_number(c.height).c_str();
        pugi::xml_node content = engine_child(unit, n, "Content");
        std::string box = ofd_format_box(fz_make_rect(0, 0, c.width, c.height));
        if (c.text) {
            pugi::xml_node t = engine_child(content, n, "TextObject");
            t.append_attribute("ID") = first + 2;
            t.append_attribute("Boundary") = box.c_str();
            t.append_attribute("Font") = first;
            t.append_attribute("Size") = ofd_format_number(c.size).c_str();
            pugi::xml_node fill = engine_child(t, n, "FillColor");
            fill.append_attribute("Value") =
                (std::to_string(c.rgb[0]) + " " + std::to_string(c.rgb[1]) + " " + std::to_string(c.rgb[2])).c_str();
            fill.append_attribute("Alpha") = c.alpha;
            pugi::xml_node code = engine_child(t, n, "TextCode");
            code.append_attribute("X") = "0";
            code.append_attribute("Y") = ofd_format_number(c.baseline).c_str();
            // A single character has no step to a next one, so the attribute is left out rather
            // than written empty.
            if (!c.deltas.empty()) {
                std::string dx;
                for (size_t i = 0; i < c.deltas.size(); i++)
                    dx += (i ? " " : "") + ofd_format_number(c.deltas[i]);
                code.append_attribute("DeltaX") = dx.c_str();
            }
            code.text().set(c.line.c_str());
        } else {
            pugi::xml_node img = engine_child(content, n, "ImageObject");
            img.append_attribute("ID") = first + 2;
            img.append_attribute("Boundary") = box.c_str();
            // An OFD image fills a unit square before its CTM applies, so the matrix carries the
            // width and height to stretch it over the whole unit.
            img.append_attribute("CTM") = (ofd_format_number(c.width) + " 0 0 " + ofd_format_number(c.height) + " 0 0").c_str();
            img.append_attribute("ResourceID") = first;
            // An opaque picture needs no Alpha, since 255 is the default in OFD.
            if (c.alpha < 255)
                img.append_attribute("Alpha") = c.alpha;
        }
    } catch (...) {
        delete xml;
        throw;
    }
    return xml;
}

/* Adds the resource file (and the PNG) to the active document; the unit's
 * ID, or 0 with the reason. */
static uint32_t engine_ofd_add_watermark(zel_document_s *d, engine_wm_content c, const unsigned char *png,
                                         size_t len, ofd_error *err)
{
    fz_context *ctx = d->ctx;
    ofd_document *doc = ofd_document_from_fz(d->doc);
    ofd_body *body = ofd_active_body(doc);
    uint32_t unit_id = 0;
    try {
        uint32_t first = ofd_first_free_id(body);
        // Leaves room above first: first + 1 and first + 2 are used as well and must not wrap
        // round.
        if (!first || first > 0xfffffff0u)
            return ofd_edit_failed(err, FZ_ERROR_GENERIC, "the document has no free object ID"), 0;
        std::string rel, base;
        ofd_new_resource_paths(ctx, doc, body, &rel, &base);
        // The file name has to be set before the path and the XML are built, since both take it
        // from c.media.
        if (!c.text)
            c.media = "watermark.png";
        std::string png_path = ofd_path_in(body->dir, base + "/" + c.media);
        ofd_add_resource_file(ctx, doc, body, rel, engine_wm_resource_xml(body, base, first, c), png_path,
                              c.text ? nullptr : png, len);
        // IDs are claimed only after the resource file has been added, up to the last one used, so
        // the next watermark starts behind all three.
        ofd_guard(ctx, [&] { ofd_claim_ids(ctx, doc, body, first + 2); });
        unit_id = first + 1;
    } catch (const ofd_error &e) {
        *err = e;
        return 0;
    } catch (...) {
        ofd_edit_failed(err, FZ_ERROR_MEMORY, "out of memory");
        return 0;
    }
    return unit_id;
}

// Turns an edit error into the interface's result: out of memory stays its own code, everything
// else counts as a damaged document. The message goes through "%s" so that a percent sign in it is
// not read as a format.
static zel_result engine_watermark_failed(zel_document_s *d, const ofd_error &e)
{
    return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY : (zel_result)ZEL_ERROR_DAMAGED,
                            "%s", e.message);
}

/* The composite unit `id` of the active document, or an empty node. */
static pugi::xml_node engine_ofd_unit(zel_document_s *d, uint32_t id)
{
    ofd_body *body = ofd_active_body(ofd_document_from_fz(d->doc));
    if (!body || !body->res)
        return pugi::xml_node();
    // The kind is checked too, because by_id also holds fonts and pictures: the ID of a
    // watermark's own font must not pass as a watermark.
    auto it = body->res->by_id.find(id);
    if (it == body->res->by_id.end() || strcmp(ofd_local_name(it->second.node), "CompositeGraphicUnit") != 0)
        return pugi::xml_node();
    return it->second.node;
}

/* ---- the annotation ---------------------------------------------------- */

static bool engine_is_watermark_annot(const zel_annot_s *a)
{
    return a->type == ZEL_ANNOT_TEXT_WATERMARK || a->type == ZEL_ANNOT_PICTURE_WATERMARK;
}

// The gate in front of the watermark setters: a non-null annotation, a usable document, not
// deleted, and of one of the two watermark types. Later code can then follow a->page->doc without
// checking again.
static zel_result engine_check_watermark_annot(zel_annot_s *a)
{
    if (!a)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null annotation");
    zel_result rc = engine_check_document(a->page->doc);
    if (rc != ZEL_OK)
        return rc;
    if (a->dead)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "the annotation was deleted");
    if (!engine_is_watermark_annot(a))
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "annotation of type %d is no watermark",
                                a->type);
    return ZEL_OK;
}

/* Draws the watermark into its box; nothing while it lacks its resource or
 * its box. */
static zel_result engine_watermark_draw(zel_annot_s *a, fz_rect px, uint32_t res, int blend, float rotate)
{
    engine_annot_page *pg = a->page;
    zel_document_s *d = pg->doc;
    // A missing resource or an empty box counts as success, so the setters can come in any order.
    // With the id set first, the empty box draws nothing and the id is just remembered; the later
    // set_rect then has both and draws.
    if (!res || !(px.x1 > px.x0 && px.y1 > px.y0))
        return ZEL_OK;
    pugi::xml_node unit = engine_ofd_unit(d, res);
    if (!unit)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no watermark resource %u", res);
    float uw = ofd_attr_float(unit, "Width", 0), uh = ofd_attr_float(unit, "Height", 0);
    // Both sizes are divisors below, so a zero, negative or missing one has to stop here.
    if (!(uw > 0 && uh > 0))
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "watermark resource %u has no size", res);
    fz_rect box = fz_transform_rect(px, pg->from_px); /* millimetres */
    float bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    fz_point centre = fz_make_point((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
    fz_matrix turn = fz_rotate(rotate);
    // Turns the box about the origin to find the extent it covers: a 40 x 20 mm box turned by 90
    // degrees covers 20 x 40. Moved to the box's centre, that extent becomes the annotation's
    // Boundary.
    fz_rect turned = fz_transform_rect(fz_make_rect(-bw / 2, -bh / 2, bw / 2, bh / 2), turn);
    fz_rect bounds = fz_make_rect(centre.x + turned.x0, centre.y + turned.y0, centre.x + turned.x1,
                                  centre.y + turned.y1);
    // The steps apply in the order written: scale the unit to the box, put its centre at the
    // origin, turn, then shift into the Boundary's own coordinates. Take an 80 x 40 unit in a 40 x
    // 20 box at 90 degrees: scale 0.5, shift by (-20, -10), turn, shift by (10, 20). The unit's
    // corner (0, 0) ends at (20, 0), the top right of the 20 x 40 Boundary. Turning before
    // centring would swing the watermark about its corner.
    fz_matrix ctm = fz_scale(bw / uw, bh / uh);
    ctm = fz_concat(ctm, fz_translate(-bw / 2, -bh / 2));
    ctm = fz_concat(ctm, turn);
    ctm = fz_concat(ctm, fz_translate(centre.x - bounds.x0, centre.y - bounds.y0));
    ofd_error e = {0, ""};
    bool ok;
    try {
        // These four values are what engine_watermark_read takes back. The unturned box is stored
        // in millimetres, not pixels, so reading has to transform it.
        std::vector<std::pair<std::string, std::string>> params = {
            {"zel.rect", ofd_format_box(box)},
            {"zel.res", std::to_string(res)},
            {"zel.blend", std::to_string(blend)},
            {"zel.rotate", ofd_format_number(rotate)},
        };
        ok = ofd_annot_draw_composite(d->ctx, pg->ofd_doc, pg->body, pg->store, a->ofd, bounds, ctm, res, params, &e);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    return ok ? (zel_result)ZEL_OK : engine_watermark_failed(d, e);
}

/* Draws with the new values and keeps them when that worked. */
static zel_result engine_watermark_change(zel_annot_s *a, fz_rect px, uint32_t res, int blend, float rotate)
{
    // Drawing comes first: when it fails, the record keeps its old box, resource, blend mode and
    // turn, and the page's stamp does not move.
    zel_result rc = a->page->doc->format == ZEL_FORMAT_OFD ? engine_watermark_draw(a, px, res, blend, rotate)
                                                           : engine_pdf_watermark_draw(a, px, res, blend, rotate);
    if (rc != ZEL_OK)
        return rc;
    a->rect = px;
    a->wm_res = res;
    a->wm_blend = blend;
    a->wm_rotate = rotate;
    a->page->stamp++;
    return ZEL_OK;
}

// The text of the first Parameter with this name. An absent one gives an empty string, which the
// numeric callers turn into 0.
static std::string engine_parameter(pugi::xml_node annot, const char *name)
{
    pugi::xml_node params = ofd_child(annot, "Parameters");
    for (pugi::xml_node p = ofd_child(params, "Parameter"); p; p = ofd_next(p, "Parameter"))
        if (!strcmp(ofd_attr(p, "Name").value(), name))
            return p.text().get();
    return std::string();
}

// The reverse of the parameters written by engine_watermark_draw, with the box brought back to
// page pixels. If zel.rect does not parse, the rectangle already in the record stays. A missing
// zel.res gives 0, the value for "no resource yet", and any blend text other than "1" reads as 0.
void engine_watermark_read(zel_annot_s *a)
{
    pugi::xml_node node = a->ofd->node;
    fz_rect box;
    if (ofd_parse_box(engine_parameter(node, "zel.rect").c_str(), &box))
        a->rect = fz_transform_rect(box, a->page->to_px);
    a->wm_res = (uint32_t)strtoul(engine_parameter(node, "zel.res").c_str(), nullptr, 10);
    a->wm_blend = engine_parameter(node, "zel.blend") == "1" ? 1 : 0;
    float r = strtof(engine_parameter(node, "zel.rotate").c_str(), nullptr);
    a->wm_rotate = isfinite(r) ? r : 0;
}

// Moves or resizes the box; resource, blend mode and turn are passed on unchanged, so the whole
// appearance is rebuilt from the record.
zel_result engine_watermark_set_rect(zel_annot_s *a, fz_rect px)
{
    return engine_watermark_change(a, px, a->wm_res, a->wm_blend, a->wm_rotate);
}

/* ---- resources nothing uses ------------------------------------------------ */

static void engine_watermark_note(zel_document_s *d, uint32_t id)
{
    // An entry is only a candidate for removal, not a verdict: engine_watermark_prune checks for
    // real use first. Being a set, it takes the same id many times without harm. The model is
    // created on first need, since a watermark can be added before any annotation was touched.
    try {
        if (!d->annots)
            d->annots = new engine_annot_model;
        d->annots->watermark_leftovers.insert(id);
    } catch (...) {
        /* Not noted: the resource merely stays in the file. */
    }
}

// Other pages may still draw the same resource, so deleting one annotation only notes the id and
// removes nothing itself.
void engine_watermark_deleted(zel_annot_s *a)
{
    if (a->wm_res)
        engine_watermark_note(a->page->doc, a->wm_res);
}

/* The composite resources that the annotations of the active document
 * draw, live ones only. */
static void engine_used_composites(fz_context *ctx, ofd_document *doc, ofd_body *body, std::set<uint32_t> *used)
{
    // Goes through every page of the document, because one resource may serve many pages. Deleted
    // annotations are passed over, so they do not keep a resource alive.
    for (const ofd_page_ref &ref : body->pages) {
        ofd_page_annots *store = nullptr;
        ofd_guard(ctx, [&] { store = ofd_load_page_annots(ctx, doc, body, ref.id); });
        for (const ofd_annot *a : store->annots) {
            if (a->dead)
                continue;
            pugi::xml_node ap = ofd_child(a->node, "Appearance");
            // Walks the tree without recursion: down to the first child, otherwise on to the next
            // sibling, climbing until there is one. Reaching ap again ends the walk. An Appearance
            // without children skips the loop.
            for (pugi::xml_node u = ap.first_child(); u && u != ap; ) {
                if (uint32_t id = ofd_attr_id(u, "ResourceID"))
                    used->insert(id);
                /* Depth first through the whole Appearance. */
                if (u.first_child()) {
                    u = u.first_child();
                    continue;
                }
                while (u != ap && !u.next_sibling())
                    u = u.parent();
                if (u != ap)
                    u = u.next_sibling();
            }
            // The id in the parameters counts as use as well, even if the Appearance does not
            // refer to it.
            if (uint32_t named = (uint32_t)strtoul(engine_parameter(a->node, "zel.res").c_str(), nullptr, 10))
                used->insert(named);
        }
    }
}

// Drops the pending change first, then omits the entry if the package has one at that path. For a
// file that exists only as a pending change, the first step is enough.
static void engine_drop_entry(fz_context *ctx, ofd_document *doc, const std::string &path)
{
    ofd_forget_change(ctx, doc->pkg, path);
    if (ofd_has_entry(ctx, doc->pkg, path))
        ofd_omit_entry(ctx, doc, path);
}

/* Takes one unused watermark resource out of the document: the unit, its
 * own font or picture (the ID before it, as this engine writes them) and
 * the picture's file; a resource file left empty goes too. */
static void engine_drop_watermark(fz_context *ctx, ofd_document *doc, ofd_body *body, uint32_t unit)
{
    if (!body->res)
        return;
    std::set<uint32_t> ids{unit};
    // The preceding ID is taken along only if it really is a Font or MultiMedia. For unit 102, a
    // Font 101 goes with it; if 101 is anything else, or absent, only the unit is removed.
    auto own = body->res->by_id.find(unit - 1);
    if (own != body->res->by_id.end()) {
        const char *kind = ofd_local_name(own->second.node);
        if (!strcmp(kind, "Font") || !strcmp(kind, "MultiMedia"))
            ids.insert(unit - 1);
    }
    ofd_remove_resources(ctx, doc, body, ids);
}

/* ---- annotation files left empty ------------------------------------------ */

/* Whether the page's annotation file was edited in this session and holds
 * no annotation now, and no other page names it. */
static bool engine_annot_file_emptied(ofd_document *doc, ofd_body *body, uint32_t page_id,
                                      const ofd_page_annots *store)
{
    // Only a file held as an edited DOM, with a known path and no loading error, qualifies. A file
    // that was empty from the start and never edited is left alone.
    if (!store->in_table || !store->xml || store->path.empty() || !store->error.empty())
        return false;
    /* A seal fixed the file's bytes since: they are the seal's now. */
    if (ofd_lookup_changed_xml(doc->pkg, store->path) != store->xml)
        return false;
    if (ofd_child(store->xml->document_element(), "Annot"))
        return false;
    // Several pages may share one annotation file; it has to stay while another page's entry still
    // names it.
    for (const auto &kv : body->annot_list.files)
        if (kv.first != page_id && kv.second == store->path)
            return false;
    return true;
}

/* The list's entry of the page that names `path`, or an empty node. */
static pugi::xml_node engine_annot_list_entry(ofd_body *body, pugi::xml_node list, uint32_t page_id,
                                              const std::string &path)
{
    const std::string &list_path = body->annot_list.path;
    for (pugi::xml_node p = ofd_child(list, "Page"); p; p = ofd_next(p, "Page")) {
        if (ofd_attr_id(p, "PageID") != page_id)
            continue;
        std::string loc = ofd_child_text(p, "FileLoc");
        // A FileLoc is accepted relative to the list's own folder or to the document's folder, so
        // an entry is found whichever way it was written.
        if (ofd_resolve(ofd_dirname(list_path), loc.c_str()) == path || ofd_resolve(body->dir, loc.c_str()) == path)
            return p;
    }
    return pugi::xml_node();
}

/* Takes annotation files that edits left without an annotation out of the
 * package, with their entries in the annotation list; the list itself
 * stays, and every other file keeps its bytes. */
static void engine_drop_emptied_annot_files(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    if (!body->page_annots || body->annot_list.path.empty() || !body->annot_list.error.empty())
        return;
    for (auto &kv : *body->page_annots) {
        ofd_page_annots *store = kv.second;
        if (!engine_annot_file_emptied(doc, body, kv.first, store))
            continue;
        /* The list is taken into the change table only when it has the
         * entry: otherwise its bytes stay as they are. */
        pugi::xml_document *list = ofd_lookup_changed_xml(doc->pkg, body->annot_list.path);
        if (!list) {
            pugi::xml_document *probe = nullptr;
            ofd_guard(ctx, [&] { probe = ofd_load_xml(ctx, doc->pkg, body->annot_list.path); });
            // The node found belongs to probe and dies with it, so only a yes or no is kept. The
            // entry is looked up again in the editable DOM below.
            bool named = probe && engine_annot_list_entry(body, probe->document_element(), kv.first, store->path);
            delete probe;
            if (!named)
                continue;
            ofd_guard(ctx, [&] { list = ofd_edit_xml(ctx, doc, body->annot_list.path); });
        }
        pugi::xml_node entry = engine_annot_list_entry(body, list->document_element(), kv.first, store->path);
        if (!entry)
            continue;
        list->document_element().remove_child(entry);
        // The path is copied because the store's own is cleared before the file is dropped. The
        // store lets go of its DOM first; dropping the entry frees that DOM, and a pointer left in
        // the store would dangle.
        std::string path = store->path;
        /* The change table owns the DOM and lets it go here. */
        store->xml = nullptr;
        store->in_table = false;
        store->path.clear();
        body->annot_list.files.erase(kv.first);
        ofd_guard(ctx, [&] { engine_drop_entry(ctx, doc, path); });
    }
}

// Tidies an OFD document in two independent passes: emptied annotation files first, then watermark
// resources without a user. Each has its own try, so a failure in the first does not stop the
// second, and neither failure reaches the caller.
void engine_watermark_prune(zel_document_s *d)
{
    if (d->format != ZEL_FORMAT_OFD)
        return;
    fz_context *ctx = d->ctx;
    ofd_document *doc = ofd_document_from_fz(d->doc);
    ofd_body *body = ofd_active_body(doc);
    try {
        engine_drop_emptied_annot_files(ctx, doc, body);
    } catch (...) {
        /* Left as they are: an empty annotation file is still a sound one. */
    }
    if (!d->annots || d->annots->watermark_leftovers.empty())
        return;
    try {
        // The full set of used ids is gathered before the first removal. If reading any page
        // throws, control leaves for the catch with no resource dropped on partial knowledge.
        std::set<uint32_t> used;
        engine_used_composites(ctx, doc, body, &used);
        for (uint32_t unit : d->annots->watermark_leftovers)
            if (!used.count(unit))
                engine_drop_watermark(ctx, doc, body, unit);
        // Reached only when every candidate was dealt with; after a failure the ids stay noted for
        // another call. A resource still in use leaves the set too, and comes back when an
        // annotation drawing it is deleted.
        d->annots->watermark_leftovers.clear();
    } catch (...) {
        /* Left as it is: an unused resource costs room, not data. */
    }
}

/* ---- the interface --------------------------------------------------------- */

static zel_result engine_check_writable(zel_document_s *d)
{
    // Comes after the argument checks in the add calls, so a wrong argument is reported as such
    // whatever the format.
    zel_result rc = engine_check_document(d);
    if (rc == ZEL_OK && d->format != ZEL_FORMAT_OFD && d->format != ZEL_FORMAT_PDF)
        rc = engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "watermarks are written into OFD and PDF documents");
    return rc;
}

/* The PDF form of a measured text: points, each character at its own
 * advance. */
static zel_result engine_pdf_add_text(zel_document_s *d, const engine_text_metrics &m, int size, const int rgb[3],
                                      float opacity, int *id)
{
    engine_pdf_wm_content c;
    try {
        c.text = true;
        c.size = (float)size;
        c.width = m.width * c.size;
        c.height = (m.ascender - m.descender) * c.size;
        // The descender is negative, so this is a positive distance up from the bottom edge: -0.12
        // em at 50 pt puts the baseline 6 pt up.
        c.baseline = -m.descender * c.size;
        c.unicodes = m.unicodes;
        // Each character starts where the advances before it end: advances of 1, 0.5 and 1 em at
        // 40 pt give x = 0, 40, 60 and a width of 100.
        float x = 0;
        for (float adv : m.advances) {
            c.xs.push_back(x);
            x += adv * c.size;
        }
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    for (int i = 0; i < 3; i++)
        c.rgb[i] = (float)rgb[i] / 255.0f;
    c.opacity = opacity;
    int made = engine_pdf_add_watermark(d, c);
    // engine_pdf_add_watermark has already recorded why it failed, so that error is passed on
    // instead of a new one.
    if (!made)
        return zel_get_last_error(d);
    *id = made;
    return ZEL_OK;
}

extern "C" {

// Checks everything first, measures the text once, then stores it in the form the document's
// format needs. *id is written only on success.
ZEL_API zel_result zel_document_add_text_watermark(zel_document_s *d, const char *text, const char *family,
                                                   int size, int anchor, int xOffset, int yOffset,
                                                   const char *color, const char *pages,
                                                   const char *creator, float opacity, float scale,
                                                   float rotate, int *id)
{
    (void)xOffset, (void)yOffset, (void)pages, (void)creator;
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    rc = engine_check_placement(d, anchor, opacity, scale, rotate, id);
    if (rc != ZEL_OK)
        return rc;
    if (!text || !*text)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a text watermark needs a text");
    if (engine_text_too_long(text))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a watermark text of more than %d characters",
                                ZEL_WATERMARK_MAX_TEXT);
    // Whole points from 1 to 1000.
    if (size <= 0 || size > (int)ENGINE_WATERMARK_MAX_PT)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "font size %d pt", size);
    engine_wm_content c;
    if (!engine_parse_color(color, c.rgb))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "colour \"%s\"", color ? color : "");
    rc = engine_check_writable(d);
    if (rc != ZEL_OK)
        return rc;
    engine_text_metrics m;
    rc = engine_measure(d, text, family, &m);
    if (rc != ZEL_OK)
        return rc;
    // A text made only of characters without an advance would give a unit of zero width, which
    // could not be scaled into a box later. It is refused before the formats part.
    if (!(m.width > 0))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the text has no width");
    if (d->format == ZEL_FORMAT_PDF)
        return engine_pdf_add_text(d, m, size, c.rgb, opacity, id);
    try {
        c.text = true;
        c.family = family && *family ? family : ENGINE_WATERMARK_FAMILY;
        c.line = text;
        // Points to millimetres: 36 pt become 12.7 mm. Width, height, baseline and steps all
        // multiply em values by this size, so they share one unit.
        c.size = (float)size * 25.4f / 72.0f;
        c.width = m.width * c.size;
        c.height = (m.ascender - m.descender) * c.size;
        c.baseline = m.ascender * c.size;
        // Leaves out the last advance, after which nothing follows: advances of 1, 0.5 and 1 em at
        // 25.4 mm give steps 25.4 and 12.7. The condition is written with i + 1 so that an empty
        // list cannot wrap below zero.
        for (size_t i = 0; i + 1 < m.advances.size(); i++)
            c.deltas.push_back(m.advances[i] * c.size);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    if (!(c.width > 0))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the text has no width");
    // Rounds to the nearest step: opacity 0.5 gives 127.5 + 0.5 = 128.
    c.alpha = (int)(opacity * 255.0f + 0.5f);
    ofd_error e = {0, ""};
    uint32_t made = engine_ofd_add_watermark(d, c, nullptr, 0, &e);
    if (!made)
        return engine_watermark_failed(d, e);
    // A new resource starts without a user, so it is noted at once. If no annotation ever draws
    // it, pruning takes it out again.
    engine_watermark_note(d, made);
    *id = (int)made;
    return ZEL_OK;
}

ZEL_API zel_result zel_document_add_picture_watermark(zel_document_s *d, const unsigned char *png,
                                                      size_t len, int width, int height, int anchor,
                                                      int xOffset, int yOffset, const char *pages,
                                                      const char *creator, float opacity, float scale,
                                                      float rotate, int *id)
{
    (void)xOffset, (void)yOffset, (void)pages, (void)creator;
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    rc = engine_check_placement(d, anchor, opacity, scale, rotate, id);
    if (rc != ZEL_OK)
        return rc;
    // The length is checked before the bytes are looked at; a picture of exactly 64 MiB is still
    // taken.
    if (len > ENGINE_WATERMARK_MAX_PNG)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "picture of %zu bytes", len);
    int pw = 0, ph = 0;
    if (!engine_png_size(png, len, &pw, &ph))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the picture is no PNG");
    // The caller's size has to match the PNG header, because the natural size below is worked out
    // from width and height.
    if (pw != width || ph != height)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the picture is %d x %d, not %d x %d", pw, ph, width,
                                height);
    rc = engine_check_writable(d);
    if (rc != ZEL_OK)
        return rc;
    if (d->format == ZEL_FORMAT_PDF) {
        engine_pdf_wm_content pc;
        pc.text = false;
        // Pixels at 96 per inch to points at 72 per inch: 96 px become 72 pt, the same real size
        // as the 25.4 mm of the OFD form.
        pc.width = (float)width * 72.0f / 96.0f;
        pc.height = (float)height * 72.0f / 96.0f;
        pc.opacity = opacity;
        // Only the pointer is handed on here, so the caller's bytes have to stay valid for the
        // length of this call.
        pc.png = png;
        pc.png_len = len;
        int made = engine_pdf_add_watermark(d, pc);
        if (!made)
            return zel_get_last_error(d);
        *id = made;
        return ZEL_OK;
    }
    engine_wm_content c;
    c.text = false;
    c.width = (float)width * ENGINE_MM_PER_PX;
    c.height = (float)height * ENGINE_MM_PER_PX;
    c.alpha = (int)(opacity * 255.0f + 0.5f);
    ofd_error e = {0, ""};
    uint32_t made = engine_ofd_add_watermark(d, c, png, len, &e);
    if (!made)
        return engine_watermark_failed(d, e);
    engine_watermark_note(d, made);
    *id = (int)made;
    return ZEL_OK;
}

// The same measure as zel_calc_text_size_family, with the default family fixed.
ZEL_API zel_result zel_calc_text_size(zel_document_s *d, const char *text, float *width, float *height, float size)
{
    return engine_text_size(d, text, ENGINE_WATERMARK_FAMILY, width, height, size);
}

ZEL_API zel_result zel_calc_text_size_family(zel_document_s *d, const char *text, const char *family,
                                             float *width, float *height, float size)
{
    return engine_text_size(d, text, family, width, height, size);
}

// Plain scaling in whatever unit the caller uses, without regard to rotation. Zero sizes are
// allowed; a scale of zero is not.
ZEL_API zel_result zel_calc_watermark_size(zel_document_s *d, float *outWidth, float *outHeight, float width,
                                           float height, float scale, float unused)
{
    (void)unused;
    if (!outWidth || !outHeight || !engine_finite_all({width, height, scale}) || width < 0 || height < 0 ||
        !(scale > 0))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "watermark size %g x %g at %g", width, height, scale);
    *outWidth = width * scale;
    *outHeight = height * scale;
    return ZEL_OK;
}

ZEL_API zel_result zel_annot_set_composite_id(zel_annot_s *a, int id)
{
    zel_result rc = engine_check_watermark_annot(a);
    if (rc != ZEL_OK)
        return rc;
    zel_document_s *d = a->page->doc;
    // The id is looked up here although the OFD drawing does so too: without a box, drawing
    // returns before its own lookup, and an unknown id would be kept in the record.
    bool known = d->format == ZEL_FORMAT_OFD ? (bool)engine_ofd_unit(d, (uint32_t)id) : engine_pdf_watermark_known(d, id);
    if (id <= 0 || !known)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "no watermark resource %d", id);
    return engine_watermark_change(a, a->rect, (uint32_t)id, a->wm_blend, a->wm_rotate);
}

ZEL_API zel_result zel_annot_set_blend_mode(zel_annot_s *a, int mode)
{
    zel_result rc = engine_check_watermark_annot(a);
    if (rc != ZEL_OK)
        return rc;
    if (mode != 0 && mode != 1)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "blend mode %d", mode);
    // Only 0 and 1 get this far. The mode is kept with the annotation, not in the resource, so
    // pages sharing one watermark can differ in it.
    return engine_watermark_change(a, a->rect, a->wm_res, mode, a->wm_rotate);
}

ZEL_API zel_result zel_annot_set_rotate(zel_annot_s *a, float degrees)
{
    /* Another annotation the engine draws turns its picture parts. */
    if (a && !engine_is_watermark_annot(a))
        return engine_annot_set_rotate(a, degrees);
    // A null annotation skips the branch above and is reported here.
    zel_result rc = engine_check_watermark_annot(a);
    if (rc != ZEL_OK)
        return rc;
    if (!isfinite(degrees) || fabsf(degrees) > 1e6f)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "rotation %g", degrees);
    // Keeps the turn within one circle and its sign: 450 becomes 90, and -450 becomes -90.
    return engine_watermark_change(a, a->rect, a->wm_res, a->wm_blend, fmodf(degrees, 360.0f));
}

// Answers 1 or 0 only; a failed check, an unsupported format or an error while reading also gives
// 0, so 0 alone does not prove that there is no watermark.
ZEL_API int zel_document_has_watermark(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    if (d->format == ZEL_FORMAT_PDF)
        return engine_pdf_has_watermark(d);
    if (d->format != ZEL_FORMAT_OFD)
        return 0;
    fz_context *ctx = d->ctx;
    ofd_document *doc = ofd_document_from_fz(d->doc);
    ofd_body *body = ofd_active_body(doc);
    int found = 0;
    fz_var(found);
    fz_try(ctx)
    {
        // The flag ends the page loop instead of a return, since returning from inside fz_try
        // would leave the context's error stack unbalanced.
        for (size_t i = 0; i < body->pages.size() && !found; i++) {
            ofd_page_annots *store = ofd_load_page_annots(ctx, doc, body, body->pages[i].id);
            for (const ofd_annot *a : store->annots)
                if (!a->dead && (a->zel_type == ZEL_ANNOT_TEXT_WATERMARK || a->zel_type == ZEL_ANNOT_PICTURE_WATERMARK))
                    found = 1;
        }
    }
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_MEMORY);
        found = 0;
    }
    return found;
}

} /* extern "C" */
