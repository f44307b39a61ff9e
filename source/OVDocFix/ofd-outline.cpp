/*
 * ofd-outline.cpp: an OFD document's bookmarks (Document.xml's Bookmarks)
 * and outline (Outlines, read only).
 *
 * Files are read leniently: an unprefixed Bookmark among prefixed
 * elements, a Dest without Left or Top (read as 0), a Type in any case.
 * Bookmarks are edited in the body's own DOM (Document.xml), which the next
 * save writes.  Positions given in page pixels are written in millimetres
 * with four decimals, which brings an integer pixel back exactly.
 */
#include "zel-nav.h"

#include "ofd-imp.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Entries of an outline beyond which the rest is left out, and its depth. */
#define OFD_MAX_OUTLINE_ENTRIES 100000
// Depth counts from 0, so levels 0 to 63 are read and anything nested deeper is dropped without a
// warning. This also bounds the recursion of ofd_outline_level.
#define OFD_MAX_OUTLINE_DEPTH 64

// Null for a document of another format. The page lookups below turn that into -1 or 0, and
// ofd_body_root into an empty node.
static ofd_document *ofd_of(zel_document_s *d)
{
    return d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
}

int ofd_page_number_of_id(zel_document_s *d, uint32_t id)
{
    ofd_document *ofd = ofd_of(d);
    return ofd ? ofd_page_index_of_id(ofd_active_body(ofd), id) : -1;
}

// Takes a 0-based page number. 0 means there is no such page; the range is checked before the
// number is used as an index.
uint32_t ofd_page_id_of_number(zel_document_s *d, int number)
{
    ofd_document *ofd = ofd_of(d);
    if (!ofd)
        return 0;
    ofd_body *body = ofd_active_body(ofd);
    return number >= 0 && number < (int)body->pages.size() ? body->pages[(size_t)number].id : 0;
}

// Resets the whole destination first, so nothing of an earlier one survives when a bookmark is
// relocated. The type keeps the file's own spelling, so whoever compares it has to ignore case.
void ofd_read_dest(pugi::xml_node dest, engine_dest *out)
{
    *out = engine_dest();
    const char *type = ofd_attr(dest, "Type").value();
    out->type = *type ? type : "XYZ";
    out->page_id = ofd_attr_id(dest, "PageID");
    float v;
    out->left = isfinite(v = ofd_attr_float(dest, "Left", 0)) ? v : 0;
    out->top = isfinite(v = ofd_attr_float(dest, "Top", 0)) ? v : 0;
    out->right = isfinite(v = ofd_attr_float(dest, "Right", 0)) ? v : 0;
    out->bottom = isfinite(v = ofd_attr_float(dest, "Bottom", 0)) ? v : 0;
    // Set even for attributes that are absent, because a missing position counts as a real 0 here
    // and not as unknown.
    out->has_left = out->has_top = out->has_right = out->has_bottom = true;
    // A Zoom that is missing, zero or negative becomes 0.
    out->zoom = isfinite(v = ofd_attr_float(dest, "Zoom", 0)) && v > 0 ? v : 0;
}

// For an OFD document *body is set even when there is no DOM and the returned root is empty. For
// other formats it is left alone, so callers start it at null.
static pugi::xml_node ofd_body_root(zel_document_s *d, ofd_body **body)
{
    ofd_document *ofd = ofd_of(d);
    if (!ofd)
        return pugi::xml_node();
    *body = ofd_active_body(ofd);
    return (*body)->xml ? (*body)->xml->document_element() : pugi::xml_node();
}

void ofd_load_bookmarks(zel_document_s *d, engine_nav *nav)
{
    ofd_body *body = nullptr;
    pugi::xml_node root = ofd_body_root(d, &body);
    // A null pugixml node has no children, so a document without a root or a Bookmarks element
    // simply gives no iterations.
    for (pugi::xml_node b = ofd_child(ofd_child(root, "Bookmarks"), "Bookmark"); b;
         b = ofd_next(b, "Bookmark")) {
        fz_outline_s *node = engine_new_node(d, ENGINE_NODE_BOOKMARK);
        if (!node)
            return;
        node->owner = body;
        // This is a handle into the live DOM, not a copy. Rename, relocate and delete edit the
        // file through it.
        node->xml = b;
        node->title = ofd_attr(b, "Name").value();
        pugi::xml_node dest = ofd_child(b, "Dest");
        // A bookmark without a Dest is still listed, only without has_dest.
        if (dest) {
            ofd_read_dest(dest, &node->dest);
            node->has_dest = true;
        }
        nav->bookmarks.push_back(node);
    }
}

/* The first Goto among an Actions element's actions. */
static void ofd_outline_goto(pugi::xml_node elem, fz_outline_s *node)
{
    // A Goto with neither a Dest nor a named Bookmark does not end the search; the next Action is
    // tried. Within one Goto, Dest wins over Bookmark.
    for (pugi::xml_node a = ofd_child(ofd_child(elem, "Actions"), "Action"); a; a = ofd_next(a, "Action")) {
        pugi::xml_node go = ofd_child(a, "Goto");
        if (!go)
            continue;
        pugi::xml_node dest = ofd_child(go, "Dest");
        if (dest) {
            ofd_read_dest(dest, &node->dest);
            node->has_dest = true;
            return;
        }
        pugi::xml_node mark = ofd_child(go, "Bookmark");
        if (mark && *ofd_attr(mark, "Name").value()) {
            // Only the name is stored; it is not matched against the loaded bookmarks here.
            node->dest_bookmark = ofd_attr(mark, "Name").value();
            return;
        }
    }
}

// Returns the first node of a level: siblings hang on next, children on down. All levels share one
// budget through the pointer, spent in document order. With 3 left and A (children B and C)
// followed by D, the nodes A, B and C are made and D is left out.
static fz_outline_s *ofd_outline_level(zel_document_s *d, ofd_body *body, pugi::xml_node parent,
                                       int depth, int *budget)
{
    fz_outline_s *first = nullptr, *last = nullptr;
    if (depth >= OFD_MAX_OUTLINE_DEPTH)
        return nullptr;
    for (pugi::xml_node e = ofd_child(parent, "OutlineElem"); e && *budget > 0;
         e = ofd_next(e, "OutlineElem")) {
        fz_outline_s *node = engine_new_node(d, ENGINE_NODE_OUTLINE);
        if (!node)
            break;
        --*budget;
        node->owner = body;
        node->xml = e;
        node->title = ofd_attr(e, "Title").value();
        node->expanded = ofd_attr_bool(e, "Expanded", true);
        ofd_outline_goto(e, node);
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        node->down = ofd_outline_level(d, body, e, depth + 1, budget);
    }
    return first;
}

void ofd_load_outline(zel_document_s *d, engine_nav *nav)
{
    ofd_body *body = nullptr;
    pugi::xml_node root = ofd_body_root(d, &body);
    int budget = OFD_MAX_OUTLINE_ENTRIES;
    nav->outline = ofd_outline_level(d, body, ofd_child(root, "Outlines"), 0, &budget);
    if (budget <= 0)
        fz_warn(d->ctx, "ofd: the outline has more than %d entries; the rest is left out",
                OFD_MAX_OUTLINE_ENTRIES);
}

/* ---- editing ------------------------------------------------------------ */

static std::string ofd_mm_text(float mm)
{
    // The largest float has 39 digits before the point; with sign, point, four decimals and the
    // final NUL that is 46 bytes.
    char text[48];
    snprintf(text, sizeof text, "%.4f", mm);
    /* Trailing zeros say nothing. */
    char *end = text + strlen(text) - 1;
    // The point stops the loop, so zeros of the whole part survive: 12.5000 becomes 12.5, and
    // 100.0000 becomes "100." and then 100.
    while (end > text && *end == '0')
        *end-- = 0;
    if (*end == '.')
        *end = 0;
    // A tiny negative such as -0.00001 prints as -0.0000 and is trimmed to -0.
    if (!strcmp(text, "-0"))
        strcpy(text, "0");
    return text;
}

/* A page-pixel position on a 0-based page in the page's millimetres. */
static bool ofd_px_to_mm(zel_document_s *d, int number, fz_point px, fz_point *mm)
{
    fz_matrix m;
    if (!engine_page_space_to_px(d, number, &m))
        return false;
    *mm = fz_transform_point(px, fz_invert_matrix(m));
    return true;
}

/* Writes an XYZ destination into the Dest element, keeping its Zoom. */
static void ofd_write_xyz(pugi::xml_node dest, uint32_t page_id, fz_point mm)
{
    const char *keep_zoom = ofd_attr(dest, "Zoom").value();
    // The copy is needed because the loop below removes the attribute that keep_zoom points into.
    std::string zoom = keep_zoom;
    // Every attribute goes, so a destination of another type leaves no Right or Bottom behind when
    // it becomes XYZ.
    while (dest.first_attribute())
        dest.remove_attribute(dest.first_attribute());
    dest.append_attribute("Type") = "XYZ";
    dest.append_attribute("PageID") = page_id;
    dest.append_attribute("Left") = ofd_mm_text(mm.x).c_str();
    dest.append_attribute("Top") = ofd_mm_text(mm.y).c_str();
    if (!zoom.empty())
        dest.append_attribute("Zoom") = zoom.c_str();
}

/* The document's DOM changed: the next save writes it. */
static zel_result ofd_touch(zel_document_s *d)
{
    ofd_document *ofd = ofd_of(d);
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_var(rc);
    // An exception ends here as a result code. Callers change the DOM first and call this
    // afterwards, so on failure they must undo their own change.
    fz_try(ctx) ofd_touch_body(ctx, ofd, ofd_active_body(ofd));
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

static bool ofd_node_here(zel_document_s *d, fz_outline_s *node)
{
    ofd_body *body = nullptr;
    ofd_body_root(d, &body);
    // A deleted bookmark fails this test too, since ofd_bookmark_delete clears its xml handle.
    return node->xml && node->owner == body;
}

/* Where a new Bookmarks list goes among Document.xml's children. */
static pugi::xml_node ofd_bookmarks_list(pugi::xml_node root)
{
    pugi::xml_node list = ofd_child(root, "Bookmarks");
    if (list)
        return list;
    static const char *const after[] = {"Annotations", "CustomTags", "Attachments", "Extensions"};
    pugi::xml_node before;
    // Stops at the first child with one of these names, compared without prefix, so the list goes
    // ahead of whichever comes first in the file.
    for (pugi::xml_node c = root.first_child(); c && !before; c = c.next_sibling())
        for (const char *name : after)
            if (c.type() == pugi::node_element && !strcmp(ofd_local_name(c), name))
                before = c;
    return ofd_add_element(root, "Bookmarks", before);
}

zel_result ofd_bookmark_add(zel_document_s *d, engine_nav *nav, int number, fz_point px,
                            const char *name, fz_outline_s **out)
{
    ofd_body *body = nullptr;
    pugi::xml_node root = ofd_body_root(d, &body);
    fz_point mm;
    if (!root || !ofd_px_to_mm(d, number, px, &mm))
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the document cannot take a bookmark");
    fz_outline_s *node = engine_new_node(d, ENGINE_NODE_BOOKMARK);
    // The position was worked out before this point, so an unreadable page leaves the DOM
    // untouched. Each step below passes a null node on, and one test of dest covers them all.
    pugi::xml_node list = ofd_bookmarks_list(root);
    pugi::xml_node mark = list ? ofd_add_element(list, "Bookmark", pugi::xml_node()) : list;
    pugi::xml_node dest = mark ? ofd_add_element(mark, "Dest", pugi::xml_node()) : mark;
    if (!node || !dest) {
        if (mark)
            list.remove_child(mark);
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    mark.append_attribute("Name") = name;
    ofd_write_xyz(dest, ofd_page_id_of_number(d, number), mm);
    zel_result rc = ofd_touch(d);
    if (rc != ZEL_OK) {
        list.remove_child(mark);
        // The node was already created by engine_new_node but never reached nav->bookmarks, so it
        // is marked dead.
        node->dead = true;
        return rc;
    }
    node->owner = body;
    node->xml = mark;
    node->title = name;
    // Read back from the DOM rather than taken from mm, so the node holds the rounded values that
    // loading the saved file would give.
    ofd_read_dest(dest, &node->dest);
    node->has_dest = true;
    nav->bookmarks.push_back(node);
    *out = node;
    return ZEL_OK;
}

zel_result ofd_bookmark_rename(zel_document_s *d, fz_outline_s *node, const char *name)
{
    if (!ofd_node_here(d, node))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the bookmark belongs to another document");
    pugi::xml_attribute attr = ofd_attr(node->xml, "Name");
    if (!attr)
        attr = node->xml.prepend_attribute("Name");
    // Copied before the assignment, which may overwrite or release the old text.
    std::string old = attr.value();
    attr = name;
    zel_result rc = ofd_touch(d);
    if (rc != ZEL_OK) {
        attr = old.c_str();
        return rc;
    }
    node->title = name;
    return ZEL_OK;
}

zel_result ofd_bookmark_relocate(zel_document_s *d, fz_outline_s *node, int number, fz_point px)
{
    if (!ofd_node_here(d, node))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the bookmark belongs to another document");
    fz_point mm;
    if (!ofd_px_to_mm(d, number, px, &mm))
        return engine_set_error(d, ZEL_ERROR_PAGE, "page %d cannot be read", number + 1);
    pugi::xml_node dest = ofd_child(node->xml, "Dest");
    if (!dest)
        dest = ofd_add_element(node->xml, "Dest", pugi::xml_node());
    if (!dest)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    /* The old destination comes back if the change cannot be recorded. */
    pugi::xml_document saved;
    saved.append_copy(dest);
    ofd_write_xyz(dest, ofd_page_id_of_number(d, number), mm);
    zel_result rc = ofd_touch(d);
    if (rc != ZEL_OK) {
        // The copy goes in before the changed Dest is removed, because dest marks the place among
        // the siblings.
        node->xml.insert_copy_before(saved.first_child(), dest);
        node->xml.remove_child(dest);
        return rc;
    }
    ofd_read_dest(dest, &node->dest);
    node->has_dest = true;
    return ZEL_OK;
}

zel_result ofd_bookmark_delete(zel_document_s *d, fz_outline_s *node)
{
    if (!ofd_node_here(d, node))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the bookmark belongs to another document");
    pugi::xml_node list = node->xml.parent();
    // Taken before the removal, after which the node's handle can no longer be followed. Null
    // means the bookmark was last, and then the copy is appended.
    pugi::xml_node next = node->xml.next_sibling();
    pugi::xml_document saved;
    saved.append_copy(node->xml);
    list.remove_child(node->xml);
    zel_result rc = ofd_touch(d);
    if (rc != ZEL_OK) {
        // Removal destroyed the original element, so the handle must move to the restored copy or
        // later edits would use a dead node.
        node->xml = next ? list.insert_copy_before(saved.first_child(), next)
                         : list.append_copy(saved.first_child());
        return rc;
    }
    // Only the DOM and this handle change; nav->bookmarks still lists the node when this returns.
    node->xml = pugi::xml_node();
    return ZEL_OK;
}
