/*
 * ofd-annot.cpp: annotations (Annotations.xml and the page annotation
 * files) and the drawing of their appearances.
 *
 * Document.xml names Annotations.xml, which lists Page elements (PageID)
 * each pointing with FileLoc to a PageAnnot file.  Every Annot there (Type
 * Link, Path, Highlight, Stamp, Watermark, ...) may carry an Appearance: a
 * Boundary on the page and graphic units drawn inside it, like a page
 * block.  Appearances are drawn after the page content, in file order, by
 * run_page_annots, so that text extraction (which runs the content only)
 * does not read a watermark into the page text.
 *
 * Writers point FileLoc relative to the folder of Annotations.xml, some to
 * the folder of Document.xml, some with a path from the package root; and
 * real files list pages that do not exist or files that are missing.
 * Those entries are skipped.
 */
#include "ofd-imp.h"

#include <string.h>

/* Annotations per page that are drawn; the rest are skipped. */
#define OFD_MAX_PAGE_ANNOTS 10000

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

static void ofd_read_annot_file(fz_context *ctx, ofd_document *doc, ofd_page_annots *out,
                                const std::string &path)
{
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_load_xml(ctx, doc->pkg, path);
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
    out->files.push_back(xml);
    pugi::xml_node root = xml->document_element();
    for (pugi::xml_node a = ofd_child(root, "Annot"); a; a = ofd_next(a, "Annot")) {
        if ((int)out->annots.size() == OFD_MAX_PAGE_ANNOTS) {
            out->error = "more than " + std::to_string(OFD_MAX_PAGE_ANNOTS) +
                         " annotations on the page; the rest are not drawn";
            break;
        }
        ofd_annot annot;
        annot.node = a;
        annot.type = ofd_attr(a, "Type").value();
        annot.visible = ofd_attr_bool(a, "Visible", true);
        out->annots.push_back(annot);
    }
}

ofd_page_annots *ofd_load_page_annots(fz_context *ctx, ofd_page *page)
{
    if (!page->annots)
        page->annots = new ofd_page_annots;
    ofd_page_annots *out = page->annots;
    if (out->loaded)
        return out;
    out->loaded = true;
    ofd_document *doc = reinterpret_cast<ofd_document *>(page->super.doc);
    ofd_body *body = page->body;
    ofd_load_annot_list(ctx, doc, body);
    if (!body->annot_list.error.empty()) {
        out->error = "annotation list cannot be read: " + body->annot_list.error;
        return out;
    }
    /* By the page's own ID: page edits move the entries of body->pages. */
    auto file = body->annot_list.files.find(page->id);
    if (file != body->annot_list.files.end())
        ofd_read_annot_file(ctx, doc, out, file->second);
    return out;
}

void ofd_drop_page_annots(fz_context *ctx, ofd_page_annots *annots)
{
    if (!annots)
        return;
    for (pugi::xml_document *x : annots->files)
        delete x;
    delete annots;
}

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

void ofd_run_page_annots(fz_context *ctx, fz_page *fzpage, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie)
{
    ofd_page *page = reinterpret_cast<ofd_page *>(fzpage);
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzpage->doc);
    ofd_page_annots *annots = ofd_load_page_annots(ctx, page);
    ofd_run run = {dev, cookie, doc, page->body, page->res, 0, 0, page, 0, 0, false};
    if (!annots->error.empty())
        ofd_report_shortfall(ctx, &run, "%s", annots->error.c_str());
    fz_matrix ctm = fz_pre_scale(transform, OFD_PT_PER_MM, OFD_PT_PER_MM);
    for (const ofd_annot &a : annots->annots) {
        if (!a.visible || ofd_run_stopped(&run))
            continue;
        pugi::xml_node appearance = ofd_child(a.node, "Appearance");
        if (!appearance)
            continue;
        fz_try(ctx) ofd_draw_appearance(ctx, &run, ctm, appearance);
        fz_catch(ctx)
        {
            int code = fz_caught(ctx);
            if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
                fz_rethrow(ctx);
            ofd_report_shortfall(ctx, &run, "annotation %u not drawn: %s",
                                 ofd_attr_id(a.node, "ID"), fz_caught_message(ctx));
        }
    }
}
