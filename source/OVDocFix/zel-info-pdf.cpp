/*
 * zel-info-pdf.cpp: what a PDF says about itself, read and written where the
 * document model asks the same of OFD packages.
 *
 * - Document information is the trailer's Info dictionary: Title, Author,
 *   Subject, Keywords, Creator, Producer (the creator's version),
 *   CreationDate and ModDate, and "Abstract" and "DocUsage" as keys of
 *   those names.  Every other key is a custom metadata entry.  An XMP
 *   /Metadata stream is not read or changed (MuPDF 1.21 cannot write XMP).
 * - The identifier is the first string of the trailer's /ID, in hex.
 * - Permissions come from the encryption dictionary's /P bits; a document
 *   without encryption allows everything.
 * - View preferences come from the catalogue: /PageMode, /PageLayout,
 *   /ViewerPreferences and the destination of /OpenAction.
 * - A document carries signatures when a signature field of its form has
 *   a value: such a document is saved incrementally (zel-save.cpp).
 *
 * These helpers throw like MuPDF; texts they return are borrowed from the
 * document's objects.
 */
#include "zel-imp.h"

#include <string.h>

/* Keys of the Info dictionary that are document information, not custom
 * metadata entries. */
static const char *const engine_pdf_info_keys[] = {"Title",   "Author",       "Subject", "Keywords",
                                                   "Creator", "Producer",     "CreationDate",
                                                   "ModDate", "Trapped",      "Abstract",
                                                   "DocUsage"};

int engine_pdf_is_info_key(const char *key)
{
    for (const char *k : engine_pdf_info_keys)
        if (!strcmp(k, key))
            return 1;
    return 0;
}

pdf_obj *engine_pdf_info(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Info));
    return pdf_is_dict(ctx, info) ? info : nullptr;
}

const char *engine_pdf_text_of(fz_context *ctx, pdf_obj *obj)
{
    if (pdf_is_string(ctx, obj))
        return pdf_to_text_string(ctx, obj);
    if (pdf_is_name(ctx, obj))
        return pdf_to_name(ctx, obj);
    return nullptr;
}

const char *engine_pdf_info_text(fz_context *ctx, pdf_document *pdf, const char *key)
{
    pdf_obj *info = engine_pdf_info(ctx, pdf);
    return info ? engine_pdf_text_of(ctx, pdf_dict_gets(ctx, info, key)) : nullptr;
}

/* The Info dictionary, made (as an object of its own) when missing. */
static pdf_obj *engine_pdf_edit_info(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *info = engine_pdf_info(ctx, pdf);
    if (info)
        return info;
    /* The object is made first: in an incremental save it is the new
     * section's trailer that must name it. */
    info = pdf_add_new_dict(ctx, pdf, 8);
    fz_try(ctx) pdf_dict_put(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Info), info);
    fz_always(ctx) pdf_drop_obj(ctx, info);
    fz_catch(ctx) fz_rethrow(ctx);
    return engine_pdf_info(ctx, pdf);
}

void engine_pdf_set_info_text(fz_context *ctx, pdf_document *pdf, const char *key, const char *value)
{
    pdf_obj *info = engine_pdf_edit_info(ctx, pdf);
    pdf_obj *text = pdf_new_text_string(ctx, value);
    fz_try(ctx) pdf_dict_puts(ctx, info, key, text);
    fz_always(ctx) pdf_drop_obj(ctx, text);
    fz_catch(ctx) fz_rethrow(ctx);
}

void engine_pdf_del_info(fz_context *ctx, pdf_document *pdf, const char *key)
{
    pdf_obj *info = engine_pdf_info(ctx, pdf);
    if (info && pdf_dict_gets(ctx, info, key))
        pdf_dict_dels(ctx, info, key);
}

int engine_pdf_custom_count(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *info = engine_pdf_info(ctx, pdf);
    int n = pdf_dict_len(ctx, info), count = 0;
    for (int i = 0; i < n; i++)
        count += !engine_pdf_is_info_key(pdf_to_name(ctx, pdf_dict_get_key(ctx, info, i)));
    return count;
}

const char *engine_pdf_custom_at(fz_context *ctx, pdf_document *pdf, int index, const char **value)
{
    pdf_obj *info = engine_pdf_info(ctx, pdf);
    int n = pdf_dict_len(ctx, info);
    for (int i = 0; i < n && index >= 0; i++) {
        const char *key = pdf_to_name(ctx, pdf_dict_get_key(ctx, info, i));
        if (engine_pdf_is_info_key(key) || !*key || index-- > 0)
            continue;
        *value = engine_pdf_text_of(ctx, pdf_dict_get_val(ctx, info, i));
        return key;
    }
    return nullptr;
}

const char *engine_pdf_first_id(fz_context *ctx, pdf_document *pdf, size_t *len)
{
    pdf_obj *id = pdf_array_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(ID)), 0);
    if (!pdf_is_string(ctx, id))
        return nullptr;
    *len = pdf_to_str_len(ctx, id);
    return pdf_to_str_buf(ctx, id);
}

/* ---- Permissions ---------------------------------------------------------- */

int engine_pdf_permission_bits(fz_context *ctx, pdf_document *pdf)
{
    return pdf->crypt ? pdf_crypt_permissions(ctx, pdf->crypt) : ~0;
}

/* ---- View preferences ---------------------------------------------------- */

static int engine_pdf_name_index(fz_context *ctx, pdf_obj *name, const char *const *names, int count,
                                 const int *values, int fallback)
{
    if (!pdf_is_name(ctx, name))
        return fallback;
    for (int i = 0; i < count; i++)
        if (!strcmp(pdf_to_name(ctx, name), names[i]))
            return values[i];
    return fallback;
}

/* The explicit destination an open action leads to (an array), or null:
 * an array, a GoTo action's /D, or a named destination. */
static pdf_obj *engine_pdf_open_dest(fz_context *ctx, pdf_document *pdf, pdf_obj *action)
{
    pdf_obj *dest = action;
    if (pdf_is_dict(ctx, dest)) {
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, dest, PDF_NAME(S)), PDF_NAME(GoTo)))
            return nullptr;
        dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
    }
    /* A named destination may itself be a dictionary with /D. */
    for (int hops = 0; hops < 4 && dest && !pdf_is_array(ctx, dest); hops++) {
        if (pdf_is_dict(ctx, dest))
            dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
        else if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest))
            dest = pdf_lookup_dest(ctx, pdf, dest);
        else
            dest = nullptr;
    }
    return pdf_is_array(ctx, dest) ? dest : nullptr;
}

static void engine_pdf_read_open_zoom(fz_context *ctx, pdf_document *pdf, pdf_obj *root,
                                      engine_view_prefs *out)
{
    pdf_obj *dest = engine_pdf_open_dest(ctx, pdf, pdf_dict_gets(ctx, root, "OpenAction"));
    pdf_obj *kind = pdf_array_get(ctx, dest, 1);
    if (!pdf_is_name(ctx, kind))
        return;
    const char *k = pdf_to_name(ctx, kind);
    if (!strcmp(k, "XYZ")) {
        pdf_obj *zoom = pdf_array_get(ctx, dest, 4);
        float z = pdf_is_number(ctx, zoom) ? pdf_to_real(ctx, zoom) : 0.0f;
        out->zoom = z > 0 && z < 1000 ? z : 0.0f; /* 0 or null: keep the zoom */
    } else if (!strcmp(k, "Fit") || !strcmp(k, "FitB")) {
        out->zoom_mode = 3;
        out->stated |= ZEL_VPREF_ZOOMMODE;
    } else if (!strcmp(k, "FitH") || !strcmp(k, "FitBH")) {
        out->zoom_mode = 2;
        out->stated |= ZEL_VPREF_ZOOMMODE;
    } else if (!strcmp(k, "FitV") || !strcmp(k, "FitBV")) {
        out->zoom_mode = 1;
        out->stated |= ZEL_VPREF_ZOOMMODE;
    }
}

void engine_pdf_read_view_prefs(fz_context *ctx, pdf_document *pdf, engine_view_prefs *out)
{
    static const char *const modes[] = {"UseNone", "FullScreen", "UseOutlines", "UseThumbs",
                                        "UseOC",   "UseAttachments"};
    static const int mode_values[] = {0, 1, 2, 3, 5, 6};
    static const char *const layouts[] = {"SinglePage",   "OneColumn",     "TwoPageLeft",
                                          "TwoColumnLeft", "TwoPageRight", "TwoColumnRight"};
    static const int layout_values[] = {0, 1, 2, 3, 4, 5};
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
    out->page_mode = engine_pdf_name_index(ctx, pdf_dict_get(ctx, root, PDF_NAME(PageMode)), modes, 6,
                                           mode_values, -1);
    if (out->page_mode < 0)
        out->page_mode = 0;
    else
        out->stated |= ZEL_VPREF_PAGEMODE;
    /* Without a layout the pages scroll in one column, as every reader
     * shows them (a PDF's nominal default is one page at a time). */
    out->page_layout = engine_pdf_name_index(ctx, pdf_dict_gets(ctx, root, "PageLayout"), layouts,
                                             6, layout_values, -1);
    if (out->page_layout < 0)
        out->page_layout = 1;
    else
        out->stated |= ZEL_VPREF_PAGELAYOUT;
    pdf_obj *prefs = pdf_dict_gets(ctx, root, "ViewerPreferences");
    out->tab_display = pdf_to_bool(ctx, pdf_dict_gets(ctx, prefs, "DisplayDocTitle")) ? 1 : 0;
    out->hide_toolbar = pdf_to_bool(ctx, pdf_dict_gets(ctx, prefs, "HideToolbar")) ? 1 : 0;
    out->hide_menubar = pdf_to_bool(ctx, pdf_dict_gets(ctx, prefs, "HideMenubar")) ? 1 : 0;
    out->hide_window = pdf_to_bool(ctx, pdf_dict_gets(ctx, prefs, "HideWindowUI")) ? 1 : 0;
    engine_pdf_read_open_zoom(ctx, pdf, root, out);
}

/* ---- Signatures ------------------------------------------------------------ */

/* Whether a field below `field` (itself included) is a signature field
 * with a value.  The walk is bounded: form trees can be cyclic. */
static int engine_pdf_signed_field(fz_context *ctx, pdf_obj *field, int depth, int *budget)
{
    if (depth > 32 || --*budget < 0 || !pdf_is_dict(ctx, field))
        return 0;
    if (pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Sig)) &&
        pdf_is_dict(ctx, pdf_dict_get(ctx, field, PDF_NAME(V))))
        return 1;
    pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
    int n = pdf_array_len(ctx, kids);
    for (int i = 0; i < n; i++)
        if (engine_pdf_signed_field(ctx, pdf_array_get(ctx, kids, i), depth + 1, budget))
            return 1;
    return 0;
}

int engine_pdf_has_signatures(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields");
    int n = pdf_array_len(ctx, fields);
    int budget = 100000;
    for (int i = 0; i < n; i++)
        if (engine_pdf_signed_field(ctx, pdf_array_get(ctx, fields, i), 0, &budget))
            return 1;
    return 0;
}

bool engine_pdf_view_prefs(zel_document_s *d, engine_view_prefs *out)
{
    if (!d || d->closed || d->format != ZEL_FORMAT_PDF)
        return false;
    fz_context *ctx = d->ctx;
    engine_view_prefs read;
    fz_var(read);
    fz_try(ctx) engine_pdf_read_view_prefs(ctx, pdf_document_from_fz_document(ctx, d->doc), &read);
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
        read = engine_view_prefs();
    }
    *out = read;
    return true;
}
