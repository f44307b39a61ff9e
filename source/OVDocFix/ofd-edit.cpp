/*
 * ofd-edit.cpp: deleting, inserting and moving pages of the active
 * document, and the small helpers that edits of Document.xml share.
 *
 * The page list is Document.xml's Pages element, whose Page children the
 * reader reads in order into body->pages: every edit changes both in step,
 * so that position n of the one is position n of the other.  A page's files
 * are not touched by a move; a deleted page's content file and annotation
 * file are left out of the next save (they stay readable meanwhile for page
 * handles that still show the page); a new page is a new file in the
 * document's change table (ofd-writer.cpp).
 *
 * The functions here are C++: MuPDF calls go through ofd_guard, and every
 * failure comes back as false with the reason in an ofd_error.  An edit
 * that fails changes nothing.
 */
#include "ofd-imp.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

const char *OFD_DEFAULT_NAMESPACE = "http://www.ofdspec.org/2016";

bool ofd_edit_failed(ofd_error *err, int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    err->code = code;
    vsnprintf(err->message, sizeof err->message, fmt, ap);
    va_end(ap);
    return false;
}

/* Runs an edit body, turning what it throws into the error. */
template <typename F> static bool ofd_run_edit(ofd_error *err, F &&body)
{
    try {
        body();
        return true;
    } catch (const ofd_error &e) {
        *err = e;
    } catch (...) {
        err->code = FZ_ERROR_MEMORY;
        snprintf(err->message, sizeof err->message, "out of memory");
    }
    return false;
}

std::string ofd_format_number(float v)
{
    char text[32];
    snprintf(text, sizeof text, "%.4f", v);
    char *end = text + strlen(text);
    while (end > text && end[-1] == '0')
        *--end = 0;
    if (end > text && end[-1] == '.')
        *--end = 0;
    return strcmp(text, "-0") == 0 ? "0" : text;
}

std::string ofd_format_box(fz_rect box)
{
    return ofd_format_number(box.x0) + " " + ofd_format_number(box.y0) + " " +
           ofd_format_number(box.x1 - box.x0) + " " + ofd_format_number(box.y1 - box.y0);
}

std::string ofd_namespace_of(pugi::xml_node root)
{
    const char *name = root.name();
    const char *colon = strrchr(name, ':');
    std::string attr = colon ? "xmlns:" + std::string(name, colon - name) : "xmlns";
    const char *uri = root.attribute(attr.c_str()).value();
    return *uri ? uri : OFD_DEFAULT_NAMESPACE;
}

std::string ofd_path_in(const std::string &dir, const std::string &rel)
{
    return dir.empty() ? rel : dir + "/" + rel;
}

std::string ofd_unused_path(ofd_package *pkg, const std::set<std::string> &taken,
                            const std::string &dir, const char *stem, unsigned from,
                            const char *tail)
{
    for (unsigned k = from;; k++) {
        std::string rel = stem + std::to_string(k) + tail;
        std::string path = ofd_path_in(dir, rel);
        /* The whole folder must be new: a page's files sit beside its
         * content file. */
        std::string folder = ofd_dirname(path);
        bool used = taken.count(path) || ofd_path_in_use(pkg, path);
        for (auto it = taken.lower_bound(folder + "/"); !used && it != taken.end() &&
                                                         it->compare(0, folder.size() + 1, folder + "/") == 0;
             ++it)
            used = true;
        if (!used && (folder == dir || !ofd_folder_in_use(pkg, folder)))
            return rel;
    }
}

pugi::xml_node ofd_nth_page_element(ofd_body *body, int index)
{
    if (!ofd_load_page_elements(body))
        throw std::bad_alloc();
    pugi::xml_node pages = ofd_child(body->xml->document_element(), "Pages");
    pugi::xml_node p = ofd_child(pages, "Page");
    for (int i = 0; p && i < index; i++)
        p = ofd_next(p, "Page");
    return p;
}

/* The Pages element, made after CommonData when the file has none. */
static pugi::xml_node ofd_pages_element(ofd_body *body)
{
    if (!ofd_load_page_elements(body))
        throw std::bad_alloc();
    pugi::xml_node root = body->xml->document_element();
    pugi::xml_node pages = ofd_child(root, "Pages");
    if (pages)
        return pages;
    pugi::xml_node common = ofd_child(root, "CommonData");
    pages = common ? ofd_add_element(root, "Pages", common.next_sibling())
                   : ofd_add_element(root, "Pages", pugi::xml_node());
    if (!pages)
        throw std::bad_alloc();
    return pages;
}

/* Inserts a new Page element so that it becomes the index-th. */
static pugi::xml_node ofd_insert_page_element(ofd_body *body, int index)
{
    pugi::xml_node pages = ofd_pages_element(body);
    pugi::xml_node at = ofd_nth_page_element(body, index);
    pugi::xml_node el = ofd_add_element(pages, "Page", at);
    if (!el)
        throw std::bad_alloc();
    return el;
}

pugi::xml_node ofd_add_page_element(ofd_body *body, int index, uint32_t id, const std::string &rel)
{
    pugi::xml_node el = ofd_insert_page_element(body, index);
    el.append_attribute("ID") = id;
    el.append_attribute("BaseLoc") = rel.c_str();
    return el;
}

pugi::xml_node ofd_add_common_element(ofd_body *body, const char *local)
{
    /* CommonData's children come in this order. */
    static const char *const order[] = {"MaxUnitID",    "PageArea",  "PublicRes",
                                        "DocumentRes", "TemplatePage", "DefaultCS"};
    pugi::xml_node root = body->xml->document_element();
    pugi::xml_node common = ofd_child(root, "CommonData");
    if (!common)
        common = ofd_add_element(root, "CommonData", root.first_child());
    int rank = 0;
    while (rank < 6 && strcmp(order[rank], local) != 0)
        rank++;
    pugi::xml_node after;
    for (pugi::xml_node c = common.first_child(); c; c = c.next_sibling()) {
        for (int r = 0; r <= rank && r < 6; r++)
            if (c.type() == pugi::node_element && strcmp(ofd_local_name(c), order[r]) == 0)
                after = c;
    }
    pugi::xml_node el = ofd_add_element(common, local, after ? after.next_sibling() : common.first_child());
    if (!el)
        throw std::bad_alloc();
    return el;
}

/* ---- delete ------------------------------------------------------------ */

/* The annotation list's path, or "" when the document has none. */
static std::string ofd_annotation_list(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    std::string list = ofd_child_text(body->xml->document_element(), "Annotations");
    std::string path = list.empty() ? list : ofd_resolve(body->dir, list.c_str());
    bool present = false;
    if (!path.empty())
        ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, doc->pkg, path); });
    return present ? path : std::string();
}

/* Takes the page's entries out of the annotation list and leaves their
 * files out of the next save.  A list that cannot be read stays as it is:
 * the entry of a page that no longer exists is ignored by every reader. */
static void ofd_drop_page_annotations(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                      uint32_t page_id)
{
    std::string list = ofd_annotation_list(ctx, doc, body);
    if (list.empty())
        return;
    /* Looked at read-only first, so that a list without the page keeps
     * its stored bytes. */
    bool listed = false;
    pugi::xml_document *peek = nullptr;
    try {
        ofd_guard(ctx, [&] { peek = ofd_load_xml(ctx, doc->pkg, list); });
    } catch (const ofd_error &e) {
        if (e.code == FZ_ERROR_MEMORY)
            throw;
        return;
    }
    for (pugi::xml_node p = ofd_child(peek->document_element(), "Page"); p; p = ofd_next(p, "Page"))
        listed = listed || ofd_attr_id(p, "PageID") == page_id;
    delete peek;
    if (!listed)
        return;
    pugi::xml_document *xml = nullptr;
    ofd_guard(ctx, [&] { xml = ofd_edit_xml(ctx, doc, list); });
    std::vector<pugi::xml_node> gone;
    pugi::xml_node root = xml->document_element();
    for (pugi::xml_node p = ofd_child(root, "Page"); p; p = ofd_next(p, "Page")) {
        if (ofd_attr_id(p, "PageID") != page_id)
            continue;
        gone.push_back(p);
        std::string loc = ofd_child_text(p, "FileLoc");
        /* Where the reader looks: beside the list, else beside Document.xml. */
        for (const std::string &file : {ofd_resolve(ofd_dirname(list), loc.c_str()),
                                        ofd_resolve(body->dir, loc.c_str())}) {
            bool present = false;
            if (!file.empty())
                ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, doc->pkg, file); });
            if (present) {
                ofd_guard(ctx, [&] { ofd_omit_entry(ctx, doc, file); });
                break;
            }
        }
    }
    for (pugi::xml_node p : gone)
        root.remove_child(p);
}

bool ofd_delete_page(fz_context *ctx, ofd_document *doc, int index, ofd_error *err)
{
    ofd_body *body = ofd_active_body(doc);
    if (index < 0 || index >= (int)body->pages.size() || body->pages.size() < 2)
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no page %d to delete", index + 1);
    return ofd_run_edit(err, [&] {
        ofd_resolve_page_locs(body);
        ofd_page_ref ref = body->pages[(size_t)index];
        pugi::xml_node el = ofd_nth_page_element(body, index);
        ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
        ofd_drop_page_annotations(ctx, doc, body, ref.id);
        el.parent().remove_child(el);
        body->pages.erase(body->pages.begin() + index);
        /* A content file that another page or a template also names stays. */
        bool shared = ref.loc.empty();
        for (const ofd_page_ref &p : body->pages)
            shared = shared || ofd_page_loc(body, p) == ref.loc.str();
        for (const ofd_template &t : body->templates)
            shared = shared || t.loc == ref.loc.str();
        if (!shared)
            ofd_guard(ctx, [&] { ofd_omit_entry(ctx, doc, ref.loc); });
    });
}

/* ---- insert an empty page ------------------------------------------------ */

bool ofd_insert_blank_page(fz_context *ctx, ofd_document *doc, int index, fz_rect area,
                           ofd_error *err)
{
    ofd_body *body = ofd_active_body(doc);
    if (index < 0 || index > (int)body->pages.size())
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no position %d", index + 1);
    uint32_t id = ofd_first_free_id(body);
    if (!id)
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "the document has no free object ID");
    std::string loc;
    pugi::xml_node el;
    return ofd_run_edit(err, [&] {
        std::string rel = ofd_unused_path(doc->pkg, {}, body->dir, "Pages/Page_",
                                          (unsigned)body->pages.size(), "/Content.xml");
        loc = ofd_path_in(body->dir, rel);
        pugi::xml_node root = body->xml->document_element();
        const char *rn = root.name();
        const char *colon = strrchr(rn, ':');
        std::string prefix = colon ? std::string(rn, colon - rn + 1) : std::string();
        pugi::xml_document *page = new pugi::xml_document;
        pugi::xml_node p = page->append_child((prefix + "Page").c_str());
        p.append_attribute(colon ? ("xmlns:" + prefix.substr(0, prefix.size() - 1)).c_str() : "xmlns") =
            ofd_namespace_of(root).c_str();
        p.append_child((prefix + "Area").c_str())
            .append_child((prefix + "PhysicalBox").c_str())
            .text()
            .set(ofd_format_box(area).c_str());
        ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
        el = ofd_add_page_element(body, index, id, rel);
        try {
            ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, loc, page); });
            ofd_page_ref ref;
            ref.id = id;
            ref.loc = loc;
            ref.serial = body->next_serial++;
            body->pages.insert(body->pages.begin() + index, ref);
        } catch (...) {
            el.parent().remove_child(el);
            ofd_forget_change(ctx, doc->pkg, loc);
            throw;
        }
        ofd_guard(ctx, [&] { ofd_claim_ids(ctx, doc, body, id); });
    });
}

/* ---- move -------------------------------------------------------------- */

bool ofd_move_page(fz_context *ctx, ofd_document *doc, int from, int to, ofd_error *err)
{
    ofd_body *body = ofd_active_body(doc);
    int count = (int)body->pages.size();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "cannot move page %d to %d", from + 1, to + 1);
    if (from == to)
        return true;
    return ofd_run_edit(err, [&] {
        ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
        pugi::xml_node el = ofd_nth_page_element(body, from);
        /* Among the other pages, the one it goes before (none: the end). */
        pugi::xml_node before = ofd_nth_page_element(body, to < from ? to : to + 1);
        pugi::xml_node pages = el.parent();
        if (before)
            pages.insert_move_before(el, before);
        else
            pages.insert_move_after(el, ofd_nth_page_element(body, count - 1));
        ofd_page_ref ref = body->pages[(size_t)from];
        body->pages.erase(body->pages.begin() + from);
        body->pages.insert(body->pages.begin() + to, ref);
    });
}
