/*
 * ofd-annot.cpp: annotations (Annotations.xml and the page annotation
 * files): reading them once per document and drawing their appearances.
 *
 * Document.xml names Annotations.xml, which lists Page elements (PageID)
 * each pointing with FileLoc to a PageAnnot file.  Every Annot there (Type
 * Link, Path, Highlight, Stamp, Watermark) may carry an Appearance: a
 * Boundary on the page and graphic units drawn inside it, like a page
 * block.  Appearances are drawn after the page content, in file order, by
 * run_page_annots, so that text extraction (which runs the content only)
 * does not read a watermark into the page text.
 *
 * Writers point FileLoc relative to the folder of Annotations.xml, some to
 * the folder of Document.xml, some with a path from the package root; and
 * real files list pages that do not exist or files that are missing.
 * Those entries are skipped.
 *
 * A page's annotations are read once per document and kept in its body by
 * the page's ID, never in a page object: every page handle of the page,
 * and printing (which loads a page of its own), draw the same annotations
 * with the same session state (hidden, deleted).  The annotation file's
 * DOM is parsed the way the writer keeps files (declaration, comments,
 * lone blanks), so that the first edit (ofd-annot-edit.cpp) hands that
 * very DOM to the document's change table.
 */
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <ctype.h>
#include <iconv.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <map>
#include <mutex>

/* ---- XML parses counted by file name ------------------------------------ */

static std::mutex ofd_parse_count_lock;
static std::map<std::string, int64_t> *ofd_parse_counts;

void ofd_count_xml_parse(const char *path)
{
    const char *slash = path ? strrchr(path, '/') : nullptr;
    const char *name = slash ? slash + 1 : path ? path : "";
    try {
        std::lock_guard<std::mutex> hold(ofd_parse_count_lock);
        if (!ofd_parse_counts)
            ofd_parse_counts = new std::map<std::string, int64_t>;
        (*ofd_parse_counts)[name]++;
    } catch (...) {
        /* A figure for benchmarks: losing one count is no failure. */
    }
}

int64_t ofd_xml_parse_count(const char *name)
{
    std::lock_guard<std::mutex> hold(ofd_parse_count_lock);
    if (!ofd_parse_counts || !name)
        return 0;
    auto it = ofd_parse_counts->find(name);
    return it == ofd_parse_counts->end() ? 0 : it->second;
}

/* ---- types, flags and dates ---------------------------------------------- */

/* Subtype names by engine type, as the engine writes them; reading also
 * accepts the aliases further down.  Types without a row have no name. */
static const struct {
    int type;
    const char *name;
} ofd_subtypes[] = {
    {0, "Text"},         {2, "FreeText"},         {3, "Line"},           {4, "Square"},
    {5, "Circle"},       {6, "Polygon"},          {7, "PolyLine"},       {8, "Highlight"},
    {9, "Underline"},    {10, "Squiggly"},        {11, "StrikeOut"},     {12, "Stamp"},
    {13, "Caret"},       {14, "Ink"},             {16, "FileAttachment"}, {17, "Sound"},
    {18, "Movie"},       {20, "Screen"},          {21, "PrinterMark"},   {22, "TrapNet"},
    {23, "Watermark"},   {24, "3D"},              {25, "AddSeal"},       {26, "Picture"},
    {27, "TextWatermark"}, {28, "PictureWatermark"}, {29, "Arrow"},      {30, "NoteBox"},
    {31, "Handwriting"}, {32, "PrintMask"},       {33, "DisplayMask"},   {34, "Cloud"},
    /* Names other writers use. */
    {4, "Rectangle"},    {5, "Ellipse"},          {14, "Pen"},           {14, "Pencil"},
    {1, "Link"},
};

const char *ofd_annot_subtype_name(int zel_type)
{
    for (const auto &s : ofd_subtypes)
        if (s.type == zel_type)
            return s.name;
    return nullptr;
}

const char *ofd_annot_standard_type(int zel_type)
{
    switch (zel_type) {
    case 1: return "Link";
    case 8: case 9: case 10: case 11: return "Highlight";
    case 12: case 25: case 26: return "Stamp";
    case 23: case 27: case 28: return "Watermark";
    default: return "Path";
    }
}

/* The text of a Parameter of the annotation, or null. */
static const char *ofd_annot_parameter(pugi::xml_node annot, const char *name)
{
    pugi::xml_node params = ofd_child(annot, "Parameters");
    for (pugi::xml_node p = ofd_child(params, "Parameter"); p; p = ofd_next(p, "Parameter"))
        if (!strcmp(ofd_attr(p, "Name").value(), name))
            return p.child_value();
    return nullptr;
}

/* A whole decimal number of the text (blanks around allowed). */
static bool ofd_parse_whole(const char *text, long long lo, long long hi, long long *out)
{
    if (!text)
        return false;
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        end++;
    if (*end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

int ofd_annot_read_type(pugi::xml_node annot)
{
    long long v;
    if (ofd_parse_whole(ofd_annot_parameter(annot, "zel.type"), -1, 1000, &v))
        return (int)v;
    const char *subtype = ofd_attr(annot, "Subtype").value();
    for (const auto &s : ofd_subtypes)
        if (*subtype && !strcasecmp(s.name, subtype))
            return s.type;
    const char *type = ofd_attr(annot, "Type").value();
    if (!strcmp(type, "Link"))
        return 1;
    if (!strcmp(type, "Highlight"))
        return 8;
    if (!strcmp(type, "Stamp"))
        return 12;
    if (!strcmp(type, "Watermark"))
        return 23;
    return -1;
}

bool ofd_annot_read_readonly(pugi::xml_node annot)
{
    /* The standard's default is read-only. */
    return ofd_attr_bool(annot, "ReadOnly", true);
}

/* Reads n digits; false when they are not there. */
static bool ofd_digits(const char *&p, int n, int *out)
{
    int v = 0;
    for (int i = 0; i < n; i++, p++) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
    }
    *out = v;
    return true;
}

/* "2021-05-28", "2021-05-28 12:49:35", "2021-05-28T12:49:35.5+08:00": an
 * xs:date or xs:dateTime, also with a blank for the "T".  Without a zone
 * the time is local.  False for anything else. */
bool ofd_parse_annot_date(const char *text, int64_t *out)
{
    const char *p = text;
    while (*p == ' ')
        p++;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!ofd_digits(p, 4, &y) || *p++ != '-' || !ofd_digits(p, 2, &mo) || *p++ != '-' ||
        !ofd_digits(p, 2, &d))
        return false;
    if (*p == ' ' || *p == 'T') {
        p++;
        if (!ofd_digits(p, 2, &h) || *p++ != ':' || !ofd_digits(p, 2, &mi))
            return false;
        if (*p == ':') {
            p++;
            if (!ofd_digits(p, 2, &s))
                return false;
            if (*p == '.')
                for (p++; *p >= '0' && *p <= '9'; p++) {
                }
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60)
        return false;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    bool zoned = false;
    long offset = 0;
    if (*p == 'Z') {
        zoned = true;
        p++;
    } else if (*p == '+' || *p == '-') {
        int sign = *p++ == '-' ? -1 : 1, zh, zm = 0;
        if (!ofd_digits(p, 2, &zh))
            return false;
        if (*p == ':')
            p++;
        if (*p >= '0' && *p <= '9' && !ofd_digits(p, 2, &zm))
            return false;
        zoned = true;
        offset = sign * (zh * 3600L + zm * 60L);
    }
    while (*p == ' ')
        p++;
    if (*p)
        return false;
    time_t t;
    if (zoned) {
        t = timegm(&tm);
        t -= offset;
    } else {
        tm.tm_isdst = -1;
        t = mktime(&tm);
    }
    if (t == (time_t)-1 && !(y == 1969 && mo == 12 && d == 31))
        return false;
    *out = (int64_t)t;
    return true;
}

bool ofd_annot_read_date(pugi::xml_node annot, int64_t *seconds)
{
    long long v;
    if (ofd_parse_whole(ofd_annot_parameter(annot, "zel.date"), 0, 0xffffffffLL, &v)) {
        *seconds = v;
        return true;
    }
    return ofd_parse_annot_date(ofd_attr(annot, "LastModDate").value(), seconds);
}

/* ---- reading ------------------------------------------------------------- */

/* Reads Annotations.xml once per document: every page's annotation file,
 * resolved.  A list that is named and present but cannot be read is
 * remembered, so that every page tells that its annotations are missing. */
static void ofd_load_annot_list(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    ofd_annot_list &list = body->annot_list;
    if (list.loaded)
        return;
    list.loaded = true;
    pugi::xml_node root = body->xml ? body->xml->document_element() : pugi::xml_node();
    std::string name = ofd_child_text(root, "Annotations");
    if (name.empty())
        return;
    std::string list_path = ofd_resolve(body->dir, name.c_str());
    if (list_path.empty() || !ofd_has_entry(ctx, doc->pkg, list_path)) {
        ofd_warn(ctx, "annotation list %s is missing", name.c_str());
        return;
    }
    list.path = list_path;
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_load_xml(ctx, doc->pkg, list_path);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        list.error = fz_caught_message(ctx);
        return;
    }
    pugi::xml_node annots = xml->document_element();
    for (pugi::xml_node p = ofd_child(annots, "Page"); p; p = ofd_next(p, "Page")) {
        uint32_t page_id = ofd_attr_id(p, "PageID");
        if (list.files.count(page_id))
            continue; /* the first entry of a page wins */
        std::string loc = ofd_child_text(p, "FileLoc");
        std::string a = ofd_resolve(ofd_dirname(list_path), loc.c_str());
        std::string b = ofd_resolve(body->dir, loc.c_str());
        if (!a.empty() && ofd_has_entry(ctx, doc->pkg, a))
            list.files[page_id] = a;
        else if (!b.empty() && ofd_has_entry(ctx, doc->pkg, b))
            list.files[page_id] = b;
        else
            ofd_warn(ctx, "annotation file %s of page %u is missing", loc.c_str(), page_id);
    }
    delete xml;
}

/* The encoding an XML text declares, lower-cased, or "". */
static std::string ofd_declared_encoding_of(const char *data, size_t len)
{
    std::string head(data, len < 200 ? len : 200);
    size_t end = head.find("?>");
    size_t enc = head.find("encoding");
    if (end == std::string::npos || enc == std::string::npos || enc > end)
        return std::string();
    size_t q = head.find_first_of("\"'", enc);
    size_t close = q == std::string::npos ? q : head.find(head[q], q + 1);
    if (close == std::string::npos || close > end)
        return std::string();
    std::string value = head.substr(q + 1, close - q - 1);
    for (char &c : value)
        c = (char)tolower((unsigned char)c);
    return value;
}

/* A file that declares a GB encoding as UTF-8 with a UTF-8 declaration,
 * so that its texts read right and what the engine writes into it is the
 * same encoding as the rest; empty when it needs nothing (or cannot be
 * converted, and then is read as it is). */
static std::string ofd_gb_as_utf8(const char *data, size_t len)
{
    std::string enc = ofd_declared_encoding_of(data, len);
    if (enc != "gb2312" && enc != "gbk" && enc != "gb18030")
        return std::string();
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == (iconv_t)-1)
        return std::string();
    std::string out(len * 3 + 16, '\0');
    char *in = const_cast<char *>(data), *o = &out[0];
    size_t inlen = len, outlen = out.size();
    bool ok = iconv(cd, &in, &inlen, &o, &outlen) != (size_t)-1;
    iconv_close(cd);
    if (!ok)
        return std::string();
    out.resize(out.size() - outlen);
    size_t at = out.find("encoding");
    size_t q = at == std::string::npos ? at : out.find_first_of("\"'", at);
    size_t close = q == std::string::npos ? q : out.find(out[q], q + 1);
    if (close != std::string::npos)
        out.replace(q + 1, close - q - 1, "UTF-8");
    return out;
}

/* Parses a page's annotation file the way the writer keeps files. */
static pugi::xml_document *ofd_load_annot_file(fz_context *ctx, ofd_package *pkg,
                                               const std::string &path)
{
    const unsigned keep = pugi::parse_declaration | pugi::parse_comments | pugi::parse_ws_pcdata_single;
    fz_buffer *buf = ofd_read_content_entry(ctx, pkg, path);
    std::string *utf8 = nullptr;
    try {
        utf8 = new std::string(ofd_gb_as_utf8((const char *)buf->data, buf->len));
    } catch (...) {
        utf8 = nullptr;
    }
    if (!utf8) {
        fz_drop_buffer(ctx, buf);
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory reading %s", path.c_str());
    }
    const char *data = utf8->empty() ? (const char *)buf->data : utf8->data();
    size_t len = utf8->empty() ? buf->len : utf8->size();
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_parse_xml(ctx, data, len, path.c_str(), keep);
    fz_always(ctx)
    {
        delete utf8;
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return xml;
}

static uint32_t ofd_max_id_in(pugi::xml_node node)
{
    uint32_t max = 0;
    for (pugi::xml_node n = node; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        uint32_t id = ofd_attr_id(n, "ID");
        max = id > max ? id : max;
        uint32_t inner = ofd_max_id_in(n.first_child());
        max = inner > max ? inner : max;
    }
    return max;
}

void ofd_annot_read_flags(ofd_annot *a)
{
    a->type = ofd_attr(a->node, "Type").value();
    a->zel_type = ofd_annot_read_type(a->node);
    a->visible = ofd_attr_bool(a->node, "Visible", true);
    a->print = ofd_attr_bool(a->node, "Print", true);
    const char *blend = ofd_annot_parameter(a->node, "zel.blend");
    a->under = (a->zel_type == 27 || a->zel_type == 28) && blend && !strcmp(blend, "1");
}

static void ofd_read_annot_file(fz_context *ctx, ofd_document *doc, ofd_page_annots *out,
                                const std::string &path)
{
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_load_annot_file(ctx, doc->pkg, path);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        out->error = "annotations of the page cannot be read: " + path + ": " +
                     fz_caught_message(ctx);
        xml = nullptr;
    }
    if (!xml)
        return;
    out->path = path;
    out->xml = xml;
    pugi::xml_node root = xml->document_element();
    out->max_id = ofd_max_id_in(root);
    for (pugi::xml_node a = ofd_child(root, "Annot"); a; a = ofd_next(a, "Annot")) {
        if ((int)out->annots.size() == OFD_MAX_PAGE_ANNOTS) {
            out->error = "more than " + std::to_string(OFD_MAX_PAGE_ANNOTS) +
                         " annotations on the page; the rest are not drawn";
            break;
        }
        ofd_annot *annot = new ofd_annot;
        annot->node = a;
        ofd_annot_read_flags(annot);
        out->annots.push_back(annot);
    }
}

ofd_page_annots *ofd_load_page_annots(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                      uint32_t page_id)
{
    if (!body->page_annots)
        body->page_annots = new std::unordered_map<uint32_t, ofd_page_annots *>;
    ofd_page_annots *&slot = (*body->page_annots)[page_id];
    if (!slot)
        slot = new ofd_page_annots;
    ofd_page_annots *out = slot;
    if (out->loaded)
        return out;
    out->loaded = true;
    ofd_load_annot_list(ctx, doc, body);
    if (!body->annot_list.error.empty()) {
        out->error = "annotation list cannot be read: " + body->annot_list.error;
        return out;
    }
    auto file = body->annot_list.files.find(page_id);
    if (file != body->annot_list.files.end())
        ofd_read_annot_file(ctx, doc, out, file->second);
    return out;
}

void ofd_drop_body_annots(ofd_body *body)
{
    if (!body->page_annots)
        return;
    for (auto &kv : *body->page_annots) {
        ofd_page_annots *a = kv.second;
        for (ofd_annot *annot : a->annots)
            delete annot;
        if (!a->in_table)
            delete a->xml;
        delete a;
    }
    delete body->page_annots;
    body->page_annots = nullptr;
}

/* ---- drawing ------------------------------------------------------------- */

/* Draws one Appearance: its units inside its Boundary. */
static void ofd_draw_appearance(fz_context *ctx, ofd_run *run, fz_matrix ctm,
                                pugi::xml_node appearance)
{
    fz_matrix inner;
    int clips = ofd_push_unit_clips(ctx, run, ctm, appearance, &inner);
    fz_try(ctx)
    {
        ofd_line line;
        ofd_draw_children(ctx, run, inner, appearance, &line);
    }
    fz_always(ctx) ofd_pop_unit_clips(ctx, run, clips);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* Whether an annotation shows in a picture: on screen when Visible; in
 * print when Print, and Visible or a print mask (made to be printed and
 * not shown).  Hidden and deleted ones never. */
static bool ofd_annot_drawn(const ofd_annot *a, bool print)
{
    if (a->dead || a->hidden)
        return false;
    if (!print)
        return a->visible;
    return a->print && (a->visible || a->zel_type == 32);
}

void ofd_run_annot_layer(fz_context *ctx, fz_page *fzpage, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie, bool print, ofd_annot_layer layer)
{
    ofd_page *page = reinterpret_cast<ofd_page *>(fzpage);
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzpage->doc);
    ofd_page_annots *annots = ofd_load_page_annots(ctx, doc, page->body, page->id);
    ofd_trim_images(ctx, doc);
    ofd_run run = {dev, cookie, doc, page->body, page->res, 0, 0, page, 0, 0, false};
    ofd_run_set_page(ctx, &run, fzpage, transform);
    run.forms = ofd_unit_forms_for(dev);
    fz_var(run);
    if (!annots->error.empty())
        ofd_report_shortfall(ctx, &run, "%s", annots->error.c_str());
    fz_matrix ctm = fz_pre_scale(transform, OFD_PT_PER_MM, OFD_PT_PER_MM);
    for (const ofd_annot *a : annots->annots) {
        if (!ofd_annot_drawn(a, print) || ofd_run_stopped(&run) || a->under != (layer == OFD_ANNOTS_UNDER))
            continue;
        pugi::xml_node appearance = ofd_child(a->node, "Appearance");
        if (!appearance)
            continue;
        /* A highlight is multiplied with the page under it, so that the
         * text stays readable however opaque the colour is.  OFD has no
         * blend attribute: other readers may draw it plainly. */
        fz_rect group = fz_empty_rect;
        if (a->zel_type == 8 && ofd_parse_box(ofd_attr(appearance, "Boundary").value(), &group))
            group = fz_transform_rect(group, ctm);
        bool blend = !fz_is_empty_rect(group);
        /* The group is a picture of the highlight's area blended back: one
         * too heavy leaves the highlight out. */
        if (blend && !ofd_charge_group(ctx, &run, group))
            continue;
        bool began = false;
        fz_var(blend);
        fz_var(began);
        fz_try(ctx)
        {
            if (blend) {
                fz_begin_group(ctx, dev, group, nullptr, 0, 0, FZ_BLEND_MULTIPLY, 1);
                began = true;
            }
            const double before = engine_drawing_noted();
            ofd_draw_appearance(ctx, &run, ctm, appearance);
            if (blend)
                engine_drawing_foresee(ofd_blend_extra_work(engine_drawing_noted() - before));
        }
        fz_always(ctx)
        {
            if (began)
                fz_end_group(ctx, dev);
        }
        fz_catch(ctx)
        {
            int code = fz_caught(ctx);
            if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER) {
                ofd_run_release(ctx, &run);
                fz_rethrow(ctx);
            }
            ofd_report_shortfall(ctx, &run, "annotation %u not drawn: %s",
                                 ofd_attr_id(a->node, "ID"), fz_caught_message(ctx));
        }
    }
    ofd_run_release(ctx, &run);
}

void ofd_run_annots(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                    fz_cookie *cookie, bool print)
{
    ofd_run_annot_layer(ctx, page, dev, transform, cookie, print, OFD_ANNOTS_UNDER);
    ofd_run_annot_layer(ctx, page, dev, transform, cookie, print, OFD_ANNOTS_ABOVE);
}

void ofd_run_page_annots(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie)
{
    ofd_run_annots(ctx, page, dev, transform, cookie, false);
}
