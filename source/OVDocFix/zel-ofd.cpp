/*
 * zel-ofd.cpp: what the interface asks of OFD packages in particular:
 * opening through the OFD reader, documents and versions in one package,
 * template and body-layer visibility, view preferences (a PDF's come from
 * its catalogue).
 */
#include "zel-imp.h"

#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

static ofd_document *engine_ofd(zel_document_s *d)
{
    return d && d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
}

/* The package's directory is read once: the check for OFD.xml looks at the
 * index the reader keeps, and the reader goes on with that package. */
zel_result engine_open_ofd_package(zel_document_s *d, const char *file)
{
    fz_context *ctx = d->ctx;
    fz_stream *stm = nullptr;
    ofd_package *pkg = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(stm);
    fz_var(pkg);
    fz_var(rc);
    fz_try(ctx)
    {
        stm = ofd_open_file_stream(ctx, file);
        pkg = ofd_open_package(ctx, stm);
        if (!ofd_has_entry(ctx, pkg, "OFD.xml")) {
            rc = engine_set_error(d, ZEL_ERROR_FORMAT, "%s: ZIP package without OFD.xml", file);
        } else {
            ofd_package *given = pkg;
            pkg = nullptr; /* the document owns it now, also when it fails */
            d->doc = ofd_open_document_with_package(ctx, given, d->doc_index, d->doc_version);
            d->format = ZEL_FORMAT_OFD;
        }
    }
    fz_always(ctx)
    {
        ofd_drop_package(ctx, pkg);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

int engine_ofd_document_count(zel_document_s *d)
{
    ofd_document *doc = engine_ofd(d);
    return doc ? (int)doc->bodies->size() : -1;
}

zel_result engine_ofd_set_active_document(zel_document_s *d, int index)
{
    ofd_document *doc = engine_ofd(d);
    if (!doc)
        return ZEL_ERROR_UNSUPPORTED;
    if (index < 0 || index >= (int)doc->bodies->size())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no sub-document %d", index);
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx) ofd_set_active_body(ctx, doc, index);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc == ZEL_OK)
        engine_tag_store_reset(d); /* the tags are the other body's now */
    return rc;
}

/* The body of a sub-document index, or null (with the failure recorded). */
static ofd_body *engine_ofd_body(zel_document_s *d, int index)
{
    ofd_document *doc = engine_ofd(d);
    if (!doc || index < 0 || index >= (int)doc->bodies->size())
        return nullptr;
    return (*doc->bodies)[index];
}

int engine_ofd_default_version(zel_document_s *d, int index)
{
    ofd_body *body = engine_ofd_body(d, index);
    return body ? body->default_version : -1;
}

int engine_ofd_versions(zel_document_s *d, int index, int **ids)
{
    ofd_body *body = engine_ofd_body(d, index);
    if (!body || body->versions.empty())
        return 0;
    int n = (int)body->versions.size();
    int *out = static_cast<int *>(malloc(sizeof(int) * (size_t)n));
    if (!out) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return 0;
    }
    memcpy(out, body->versions.data(), sizeof(int) * (size_t)n);
    *ids = out;
    return n;
}

/* The visibility state a handle's lists are recorded with; the state
 * belongs to the handle, never to MuPDF's page, which every handle of that
 * page (and printing, and page text) shares. */
int engine_ofd_lists_stale(fz_page_s *p)
{
    ofd_document *doc = engine_ofd(p->doc);
    if (!doc)
        return 0;
    /* 0 is "never recorded"; every recorded state is at least 1. */
    int key = ((doc->display_stamp << 1) | (p->body_hidden ? 1 : 0)) + 1;
    if (p->list_key == key)
        return 0;
    p->list_key = key;
    return 1;
}

void engine_run_print_contents(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                               fz_matrix ctm, fz_cookie *cookie, int background_templates)
{
    if (engine_ofd(d))
        ofd_run_page_print(ctx, page, dev, ctm, cookie, background_templates != 0);
    else
        fz_run_page_contents(ctx, page, dev, ctm, cookie);
}

void engine_run_handle_contents(fz_context *ctx, fz_page_s *p, fz_device *dev)
{
    if (engine_ofd(p->doc))
        ofd_run_page_layers(ctx, p->page, dev, fz_identity, nullptr, p->body_hidden != 0);
    else
        fz_run_page_contents(ctx, p->page, dev, fz_identity, engine_drawing_cookie());
}

void engine_clear_shortfall(fz_page *page)
{
    ofd_clear_page_shortfall(page);
}

const char *engine_page_shortfall(fz_page *page)
{
    return ofd_page_shortfall(page);
}

int engine_page_is_large(fz_page *page)
{
    return ofd_page_in_pieces(page) ? 1 : 0;
}

bool engine_ofd_default_area(zel_document_s *d, fz_rect *points)
{
    ofd_document *doc = engine_ofd(d);
    ofd_body *body = doc ? ofd_active_body(doc) : nullptr;
    if (!body || !body->has_page_area)
        return false;
    *points = fz_transform_rect(body->page_area, fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM));
    return true;
}

/* The active document's templates of one ZOrder, as an array that stays
 * the engine's until the next such call or the close. */
static int engine_ofd_templates(zel_document_s *d, int **ids, bool foreground)
{
    if (ids)
        *ids = nullptr;
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    ofd_document *doc = engine_ofd(d);
    if (!doc)
        return 0;
    std::vector<int> &out = doc->template_ids[foreground ? 1 : 0];
    out.clear();
    for (const ofd_template &t : ofd_active_body(doc)->templates)
        if (t.foreground == foreground)
            out.push_back((int)t.id);
    if (ids && !out.empty())
        *ids = out.data();
    return (int)out.size();
}

/* The text of a VPreferences child of the active document's Document.xml,
 * trimmed into buf; false when the document has none. */
static bool engine_ofd_vpref(zel_document_s *d, const char *name, char *buf, size_t size)
{
    if (engine_check_document(d) != ZEL_OK)
        return false;
    ofd_document *doc = engine_ofd(d);
    ofd_body *body = doc ? ofd_active_body(doc) : nullptr;
    if (!body || !body->xml)
        return false;
    pugi::xml_node vp = ofd_child(body->xml->document_element(), "VPreferences");
    std::string text = ofd_child_text(vp, name);
    if (text.empty())
        return false;
    snprintf(buf, size, "%s", text.c_str());
    return true;
}

/* Index of the value in a list of OFD's names, or fallback. */
static int engine_ofd_vpref_enum(zel_document_s *d, const char *name, const char *const *values,
                                 int count, int fallback)
{
    char buf[64];
    if (!engine_ofd_vpref(d, name, buf, sizeof buf))
        return fallback;
    for (int i = 0; i < count; i++)
        if (!strcasecmp(buf, values[i]))
            return i;
    return fallback;
}

static int engine_ofd_vpref_bool(zel_document_s *d, const char *name)
{
    char buf[16];
    return engine_ofd_vpref(d, name, buf, sizeof buf) && (!strcasecmp(buf, "true") || !strcmp(buf, "1"));
}

extern "C" {

ZEL_API int zel_document_get_background_templates(zel_document_s *d, int **ids)
{
    return engine_ofd_templates(d, ids, false);
}

ZEL_API int zel_document_get_foreground_templates(zel_document_s *d, int **ids)
{
    return engine_ofd_templates(d, ids, true);
}

ZEL_API zel_result zel_document_set_template_visibility(zel_document_s *d, int id, int hide)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    ofd_document *doc = engine_ofd(d);
    if (doc) {
        for (ofd_template &t : ofd_active_body(doc)->templates) {
            if ((int)t.id != id)
                continue;
            if (t.hidden != (hide != 0)) {
                t.hidden = hide != 0;
                doc->display_stamp++; /* recorded pages draw again */
            }
            return ZEL_OK;
        }
    }
    return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no template %d", id);
}

/* ---- View preferences: an OFD document's VPreferences of Document.xml (a
 * document without them answers OFD's defaults: no page mode, one column,
 * the file name on the tab, nothing hidden, default zoom mode, zoom 0, none
 * given); a PDF's catalogue (zel-info-pdf.cpp). */

/* The OFD readers below answer fallback for a value the document does not
 * state (or states in a way the engine does not know). */
static int engine_ofd_pagemode(zel_document_s *d, int fallback)
{
    static const char *const modes[] = {"None",      "FullScreen", "UseOutlines", "UseThumbs",
                                        "UseCustomTags", "UseLayers", "UseAttatchs", "UseBookmarks"};
    /* "UseAttachs" is how some writers spell the attachments mode. */
    char buf[32];
    if (engine_ofd_vpref(d, "PageMode", buf, sizeof buf) && !strcasecmp(buf, "UseAttachs"))
        return 6;
    return engine_ofd_vpref_enum(d, "PageMode", modes, 8, fallback);
}

static int engine_ofd_pagelayout(zel_document_s *d, int fallback)
{
    static const char *const layouts[] = {"OnePage",  "OneColumn",  "TwoPageL",
                                          "TwoColumnL", "TwoPageR", "TwoColumnR"};
    return engine_ofd_vpref_enum(d, "PageLayout", layouts, 6, fallback);
}

static int engine_ofd_zoommode(zel_document_s *d, int fallback)
{
    static const char *const modes[] = {"Default", "FitHeight", "FitWidth", "FitRect"};
    return engine_ofd_vpref_enum(d, "ZoomMode", modes, 4, fallback);
}

ZEL_API int zel_document_vperferences_get_pagemode(zel_document_s *d)
{
    engine_view_prefs pdf;
    if (engine_pdf_view_prefs(d, &pdf))
        return pdf.page_mode;
    return engine_ofd_pagemode(d, 0);
}

ZEL_API int zel_document_vperferences_get_pagelayout(zel_document_s *d)
{
    engine_view_prefs pdf;
    if (engine_pdf_view_prefs(d, &pdf))
        return pdf.page_layout;
    return engine_ofd_pagelayout(d, 1);
}

ZEL_API int zel_document_vperferences_get_tabdisplay(zel_document_s *d)
{
    engine_view_prefs pdf;
    if (engine_pdf_view_prefs(d, &pdf))
        return pdf.tab_display;
    static const char *const tabs[] = {"FileName", "DocTitle"};
    return engine_ofd_vpref_enum(d, "TabDisplay", tabs, 2, 0);
}

ZEL_API int zel_document_vperferences_get_hidetoolbar(zel_document_s *d)
{
    engine_view_prefs pdf;
    return engine_pdf_view_prefs(d, &pdf) ? pdf.hide_toolbar : engine_ofd_vpref_bool(d, "HideToolbar");
}

ZEL_API int zel_document_vperferences_get_hidemenubar(zel_document_s *d)
{
    engine_view_prefs pdf;
    return engine_pdf_view_prefs(d, &pdf) ? pdf.hide_menubar : engine_ofd_vpref_bool(d, "HideMenubar");
}

ZEL_API int zel_document_vperferences_get_hidewindow(zel_document_s *d)
{
    engine_view_prefs pdf;
    return engine_pdf_view_prefs(d, &pdf) ? pdf.hide_window : engine_ofd_vpref_bool(d, "HideWindowUI");
}

ZEL_API int zel_document_vperferences_get_zoommode(zel_document_s *d)
{
    engine_view_prefs pdf;
    if (engine_pdf_view_prefs(d, &pdf))
        return pdf.zoom_mode;
    return engine_ofd_zoommode(d, 0);
}

ZEL_API int zel_document_vperferences_get_stated(zel_document_s *d)
{
    engine_view_prefs pdf;
    if (engine_pdf_view_prefs(d, &pdf))
        return pdf.stated;
    int stated = 0;
    if (engine_ofd_pagemode(d, -1) >= 0)
        stated |= ZEL_VPREF_PAGEMODE;
    if (engine_ofd_pagelayout(d, -1) >= 0)
        stated |= ZEL_VPREF_PAGELAYOUT;
    if (engine_ofd_zoommode(d, -1) >= 0)
        stated |= ZEL_VPREF_ZOOMMODE;
    return stated;
}

ZEL_API float zel_document_vperferences_get_zoom(zel_document_s *d)
{
    engine_view_prefs pdf;
    if (engine_pdf_view_prefs(d, &pdf))
        return pdf.zoom;
    char buf[32];
    if (!engine_ofd_vpref(d, "Zoom", buf, sizeof buf))
        return 0.0f;
    float zoom = strtof(buf, nullptr);
    return isfinite(zoom) && zoom > 0 ? zoom : 0.0f;
}

} /* extern "C" */
