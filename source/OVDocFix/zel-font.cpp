/*
 * zel-font.cpp: the fonts a document uses (for the properties dialog),
 * adding a font file to a document, and which installed font stands in
 * for a font name.
 *
 * An OFD document lists its fonts as Font resources of its PublicRes and
 * DocumentRes files (a font file added to it joins its DocumentRes, ofd-info.cpp); a PDF document as the /Font resources of its pages
 * (each font object once).  The list is made when the first font is asked
 * for and stays until the next such request or the close.
 */
#include "zel-convert.h"

#include "ofd-imp.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct zel_font_s {
    std::string family, name, charset, type;
};

typedef std::vector<zel_font_s> engine_font_list;

/* Lists by document; a document is used by one thread at a time, but
 * several documents may be asked from several threads. */
static pthread_mutex_t engine_fonts_mutex = PTHREAD_MUTEX_INITIALIZER;
static std::map<const zel_document_s *, engine_font_list *> *engine_fonts;

static engine_font_list *engine_lookup_fonts(const zel_document_s *d)
{
    engine_font_list *list = nullptr;
    pthread_mutex_lock(&engine_fonts_mutex);
    if (engine_fonts) {
        auto it = engine_fonts->find(d);
        if (it != engine_fonts->end())
            list = it->second;
    }
    pthread_mutex_unlock(&engine_fonts_mutex);
    return list;
}

/* Replaces the document's list (null: forgets it). */
static void engine_store_fonts(const zel_document_s *d, engine_font_list *list)
{
    engine_font_list *old = nullptr;
    pthread_mutex_lock(&engine_fonts_mutex);
    if (!engine_fonts)
        engine_fonts = new std::map<const zel_document_s *, engine_font_list *>;
    auto it = engine_fonts->find(d);
    if (it != engine_fonts->end()) {
        old = it->second;
        engine_fonts->erase(it);
    }
    if (list)
        engine_fonts->emplace(d, list);
    pthread_mutex_unlock(&engine_fonts_mutex);
    delete old;
}

void engine_forget_fonts(zel_document_s *d)
{
    engine_store_fonts(d, nullptr);
    /* The font names the document met are remembered for later runs once
     * it is done with, not once a name. */
    ofd_save_font_choices();
}

void engine_drop_shared_fonts(fz_context *ctx)
{
    engine_drop_kept_cuts(ctx);
    ofd_drop_shared_fonts(ctx);
}

/* ---- OFD ---------------------------------------------------------------- */

/* Kind of an embedded font by the extension of its name. */
static const char *engine_font_type_by_name(const std::string &path)
{
    const char *dot = strrchr(path.c_str(), '.');
    if (dot && !strcasecmp(dot, ".ttf"))
        return "TrueType";
    if (dot && !strcasecmp(dot, ".otf"))
        return "OpenType";
    if (dot && !strcasecmp(dot, ".ttc"))
        return "TrueType Collection";
    if (dot && !strcasecmp(dot, ".cff"))
        return "CFF";
    return "";
}

/* Kind of an embedded font file by its first bytes (writers name TrueType
 * subsets ".otf"), else by its name. */
static const char *engine_font_file_type(fz_context *ctx, ofd_document *doc,
                                         const std::string &path)
{
    const char *type = "";
    fz_stream *stm = nullptr;
    fz_var(stm);
    fz_var(type);
    fz_try(ctx)
    {
        /* Four bytes tell: the font itself (megabytes for a CJK font) is
         * not inflated to read them. */
        stm = ofd_open_entry(ctx, doc->pkg, path);
        unsigned char data[4];
        size_t n = fz_read(ctx, stm, data, sizeof data);
        if (n >= 4 && !memcmp(data, "OTTO", 4))
            type = "OpenType";
        else if (n >= 4 && (!memcmp(data, "\0\1\0\0", 4) || !memcmp(data, "true", 4)))
            type = "TrueType";
        else if (n >= 4 && !memcmp(data, "ttcf", 4))
            type = "TrueType Collection";
        else if (n >= 4 && data[0] == 1 && data[1] == 0)
            type = "CFF";
        else if (n >= 2 && data[0] == 0x80 && data[1] == 1)
            type = "Type1";
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        type = "";
    }
    return *type ? type : engine_font_type_by_name(path);
}

static void engine_list_ofd_fonts(fz_context *ctx, ofd_document *doc, engine_font_list *out)
{
    ofd_body *body = ofd_active_body(doc);
    if (!body || !body->res)
        return;
    for (pugi::xml_document *file : body->res->files) {
        pugi::xml_node root = file->document_element();
        std::string base = ofd_attr(root, "BaseLoc").value();
        for (pugi::xml_node fonts = ofd_child(root, "Fonts"); fonts; fonts = ofd_next(fonts, "Fonts")) {
            for (pugi::xml_node f = ofd_child(fonts, "Font"); f; f = ofd_next(f, "Font")) {
                zel_font_s font;
                font.name = ofd_attr(f, "FontName").value();
                font.family = ofd_attr(f, "FamilyName").value();
                if (font.family.empty())
                    font.family = font.name;
                /* The format's default character set. */
                font.charset = ofd_attr(f, "Charset") ? ofd_attr(f, "Charset").value() : "unicode";
                uint32_t id = ofd_attr_id(f, "ID");
                auto it = body->res->by_id.find(id);
                std::string file_ref = ofd_child_text(f, "FontFile");
                if (file_ref.empty() || it == body->res->by_id.end())
                    font.type = "System";
                else
                    font.type = engine_font_file_type(
                        ctx, doc, ofd_resolve(it->second.base, file_ref.c_str()));
                out->push_back(font);
            }
        }
    }
}

/* ---- PDF ---------------------------------------------------------------- */

/* "ABCDEF+Name" is a subset of Name. */
static std::string engine_strip_subset(const char *name)
{
    const char *plus = strchr(name, '+');
    return plus && plus - name == 6 ? std::string(plus + 1) : std::string(name);
}

static void engine_add_pdf_font(fz_context *ctx, pdf_obj *font, engine_font_list *out)
{
    zel_font_s f;
    f.name = engine_strip_subset(pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont))));
    f.type = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)));
    pdf_obj *desc = pdf_dict_get(ctx, font, PDF_NAME(FontDescriptor));
    if (!desc) {
        pdf_obj *descendants = pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts));
        desc = pdf_dict_get(ctx, pdf_array_get(ctx, descendants, 0), PDF_NAME(FontDescriptor));
    }
    pdf_obj *family = pdf_dict_gets(ctx, desc, "FontFamily");
    f.family = pdf_is_string(ctx, family) ? pdf_to_text_string(ctx, family) : f.name;
    pdf_obj *enc = pdf_dict_get(ctx, font, PDF_NAME(Encoding));
    f.charset = pdf_is_name(ctx, enc) ? pdf_to_name(ctx, enc) : "";
    out->push_back(f);
}

static void engine_list_pdf_fonts(fz_context *ctx, pdf_document *pdf, engine_font_list *out)
{
    std::set<int> seen;
    int pages = pdf_count_pages(ctx, pdf);
    for (int i = 0; i < pages; i++) {
        pdf_obj *page = pdf_lookup_page_obj(ctx, pdf, i);
        pdf_obj *res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
        int n = pdf_dict_len(ctx, fonts);
        for (int k = 0; k < n; k++) {
            pdf_obj *font = pdf_dict_get_val(ctx, fonts, k);
            int num = pdf_to_num(ctx, font);
            if (num > 0 && !seen.insert(num).second)
                continue;
            engine_add_pdf_font(ctx, font, out);
        }
    }
}

/* A new list of the document's fonts; null after a failure (recorded). */
static engine_font_list *engine_list_fonts(zel_document_s *d)
{
    engine_font_list *list = new engine_font_list;
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        ofd_document *ofd = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
        if (ofd)
            engine_list_ofd_fonts(ctx, ofd, list);
        pdf_document *pdf = d->format == ZEL_FORMAT_PDF ? pdf_document_from_fz_document(ctx, d->doc)
                                                          : nullptr;
        if (pdf)
            engine_list_pdf_fonts(ctx, pdf, list);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK) {
        delete list;
        return nullptr;
    }
    return list;
}

static const char *engine_font_text(zel_document_s *d, zel_font_s *f, std::string zel_font_s::*field)
{
    return d && !d->closed && f ? (f->*field).c_str() : nullptr;
}

extern "C" {

ZEL_API zel_font_s *zel_font_get_font(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    engine_font_list *list = engine_list_fonts(d);
    engine_store_fonts(d, list);
    return list && !list->empty() ? &(*list)[0] : nullptr;
}

ZEL_API zel_font_s *zel_font_next(zel_document_s *d, zel_font_s *font)
{
    engine_font_list *list = d && !d->closed && font ? engine_lookup_fonts(d) : nullptr;
    if (!list || list->empty() || font < &(*list)[0] || font >= &(*list)[0] + list->size())
        return nullptr;
    size_t next = (size_t)(font - &(*list)[0]) + 1;
    return next < list->size() ? &(*list)[next] : nullptr;
}

ZEL_API const char *zel_font_get_family(zel_document_s *d, zel_font_s *font)
{
    return engine_font_text(d, font, &zel_font_s::family);
}

ZEL_API const char *zel_font_get_name(zel_document_s *d, zel_font_s *font)
{
    return engine_font_text(d, font, &zel_font_s::name);
}

ZEL_API const char *zel_font_get_charset(zel_document_s *d, zel_font_s *font)
{
    return engine_font_text(d, font, &zel_font_s::charset);
}

ZEL_API const char *zel_font_get_type(zel_document_s *d, zel_font_s *font)
{
    return engine_font_text(d, font, &zel_font_s::type);
}

ZEL_API zel_result zel_font_find_substitute(const char *name, int bold, int italic, char **path,
                                            int *index)
{
    if (path)
        *path = nullptr;
    if (index)
        *index = 0;
    if (!name || !path)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null name or path");
    ofd_font_match m = ofd_match_system_font(name, bold != 0, italic != 0);
    if (m.file.empty())
        return engine_set_error(nullptr, ZEL_ERROR_UNSUPPORTED,
                                "no installed font for \"%s\"; the built-in font stands in", name);
    *path = strdup(m.file.c_str());
    if (!*path)
        return engine_set_error(nullptr, ZEL_ERROR_MEMORY, nullptr);
    if (index)
        *index = m.index;
    return ZEL_OK;
}

ZEL_API int zel_font_ascii_half_em(const char *name)
{
    /* As ofd-text.cpp draws them: the Chinese system fonts' styles. */
    return name && ofd_font_style_of(name) <= OFD_FONT_BIAOSONG ? 1 : 0;
}

} /* extern "C" */

extern "C" ZEL_API int zel_add_font_res(zel_document_s *d, const char *name, const char *data,
                                        int length)
{
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    if (!name || !data || length <= 0) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "no name or font data");
        return 0;
    }
    ofd_document *doc = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!doc) {
        engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "font files are added to OFD documents only");
        return 0;
    }
    ofd_error e = {0, ""};
    uint32_t id = ofd_add_font_file(d->ctx, doc, name, reinterpret_cast<const unsigned char *>(data),
                                    (size_t)length, &e);
    if (!id || id > 0x7fffffffu) {
        engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY : (zel_result)ZEL_ERROR_ARGUMENT, "%s",
                         e.message);
        return 0;
    }
    return (int)id;
}
