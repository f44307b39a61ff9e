/*
 * zel-nav.cpp: the outline, bookmark and action calls of the interface.
 *
 * Nodes stay until the document is released, so a caller holding one never
 * holds freed memory; a deleted bookmark's node is only marked dead.
 * Action lists are copies the caller releases.  Destinations are resolved
 * at each call from the page they name (an OFD page ID, a PDF page object),
 * never from a page number taken down when the file was read, so they
 * follow page edits.
 */
#include "zel-nav.h"

#include "ofd-imp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>

// Made lazily, so a document whose navigation is never asked for carries none. `d` is read at
// once, so callers check the document before they come here.
engine_nav *engine_nav_of(zel_document_s *d)
{
    if (!d->nav)
        d->nav = new (std::nothrow) engine_nav;
    return d->nav;
}

// The node is registered in `nav->nodes`, and engine_nav_release() frees it from there; whoever
// fills it in links it into the tree or list but must not delete it. `kind` is what lets the
// getters turn away a bookmark passed as an outline entry, and the reverse.
fz_outline_s *engine_new_node(zel_document_s *d, int kind)
{
    engine_nav *nav = engine_nav_of(d);
    if (!nav)
        return nullptr;
    fz_outline_s *node = new (std::nothrow) fz_outline_s;
    if (!node)
        return nullptr;
    node->kind = kind;
    nav->nodes.push_back(node);
    return node;
}

void engine_free_actions(_zel_action_s *first)
{
    while (first) {
        // The link lives inside the object, so it is read before the delete.
        _zel_action_s *next = first->next;
        delete first;
        first = next;
    }
}

// Copies through the copy constructor, so strings, regions and any media bytes are duplicated and
// the caller may release the result while the index keeps its own. An empty list gives null.
_zel_action_s *engine_copy_actions(const std::vector<_zel_action_s *> &list)
{
    _zel_action_s *first = nullptr, *last = nullptr;
    for (const _zel_action_s *a : list) {
        _zel_action_s *copy = new (std::nothrow) _zel_action_s(*a);
        // Out of memory the copy ends here, and the caller gets the actions copied so far as a
        // properly ended, shorter list.
        if (!copy)
            break;
        // The copied link belongs to the source object and must not leak into the new chain; the
        // next round sets it if another action follows.
        copy->next = nullptr;
        if (last)
            last->next = copy;
        else
            first = copy;
        last = copy;
    }
    return first;
}

// Chains the very objects of the list instead of copying them, for lists built for one call.
// Ownership moves to the caller, who ends it with zel_release_actions().
static _zel_action_s *engine_hand_out(std::vector<_zel_action_s *> &list)
{
    _zel_action_s *first = nullptr, *last = nullptr;
    for (_zel_action_s *a : list) {
        a->next = nullptr;
        if (last)
            last->next = a;
        else
            first = a;
        last = a;
    }
    // Emptied so that the vector no longer names objects the caller now owns.
    list.clear();
    return first;
}

// The tolerance of 0.001 keeps float noise from adding a whole pixel: a left edge of 10.9995 gives
// floor(11.0005) = 11 and not 10, and a right edge of 20.0005 gives ceil(19.9995) = 20 and not 21.
fz_irect engine_round_out(fz_rect r)
{
    fz_irect ir;
    ir.x0 = (int)floorf(r.x0 + 0.001f);
    ir.y0 = (int)floorf(r.y0 + 0.001f);
    ir.x1 = (int)ceilf(r.x1 - 0.001f);
    ir.y1 = (int)ceilf(r.y1 - 0.001f);
    // Edges that come in reversed collapse to an empty span: x0 = 8 and x1 = 3 become 8 and 8, so
    // the width is never negative.
    if (ir.x1 < ir.x0)
        ir.x1 = ir.x0;
    if (ir.y1 < ir.y0)
        ir.y1 = ir.y0;
    return ir;
}

// Ends the life of all node handles given out for this document, dead bookmarks included, and of
// the link indexes. Action lists already handed out are not touched, since they belong to their
// callers.
void engine_nav_release(zel_document_s *d)
{
    engine_nav *nav = d->nav;
    if (!nav)
        return;
    for (fz_outline_s *node : nav->nodes)
        delete node;
    for (auto &entry : nav->links) {
        for (_zel_action_s *a : entry.second->actions)
            delete a;
        delete entry.second;
    }
    delete nav;
    // With the pointer cleared a second release does nothing, and engine_nav_of() would start
    // afresh.
    d->nav = nullptr;
}

// Must run before a page handle is freed: the index is keyed by the handle's address, and a later
// page allocated at the same address would otherwise be given the old page's links.
void engine_nav_forget_page(fz_page_s *p)
{
    engine_nav *nav = p->doc ? p->doc->nav : nullptr;
    if (!nav)
        return;
    auto it = nav->links.find(p);
    if (it == nav->links.end())
        return;
    for (_zel_action_s *a : it->second->actions)
        delete a;
    delete it->second;
    nav->links.erase(it);
}

// Rebuilds nothing itself. A raised stamp no longer matches the one kept in the link indexes, so
// zel_page_get_click_actions() gathers again when next asked. Without navigation state there is no
// index to outdate.
void engine_nav_edited(zel_document_s *d)
{
    if (d->nav)
        d->nav->stamp++;
}

/* ---- destinations ---------------------------------------------------- */

bool engine_page_space_to_px(zel_document_s *d, int number, fz_matrix *m)
{
    fz_rect box, visible;
    if (engine_page_box_points(d, number, 0, &box, &visible) != ZEL_OK)
        return false;
    // This scale serves OFD, whose units are millimetres. For PDF it is replaced below by the
    // page's own transform, which also accounts for things like rotation. The page pixel matrix is
    // then applied after it, so the order of the concatenation matters.
    fz_matrix to_points = fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM);
    if (d->format == ZEL_FORMAT_PDF) {
        fz_context *ctx = d->ctx;
        bool ok = true;
        // MuPDF reports errors with longjmp, after which a changed local is reliable only if it
        // was marked so.
        fz_var(ok);
        fz_try(ctx)
        {
            pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
            fz_rect media;
            // The call also insists on returning the page box; only the matrix is used here.
            pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, pdf, number), &media, &to_points);
        }
        // The MuPDF error stops here and becomes a plain false, so callers need no fz_try of their
        // own.
        fz_catch(ctx) ok = false;
        if (!ok)
            return false;
    }
    *m = fz_concat(to_points, engine_page_px_matrix(d, visible));
    return true;
}

/* The 0-based page a destination names, or -1. */
static int engine_dest_number(zel_document_s *d, const engine_dest &dest)
{
    // Object number 0 means the destination has no page, so it is not looked up.
    if (d->format == ZEL_FORMAT_PDF)
        return dest.page_num > 0 ? pdf_nav_page_number(d, dest.page_num) : -1;
    return ofd_page_number_of_id(d, dest.page_id);
}

zel_result engine_resolve_dest(zel_document_s *d, const engine_dest &dest, engine_place *out)
{
    *out = engine_place();
    // Type and zoom are filled before the page is looked for, so a caller can still report them
    // when the page turns out to be missing.
    out->type = dest.type;
    // A zoom of 0 means none was given; NaN, infinity and negative numbers from a damaged file are
    // reduced to it, while 1.5 passes unchanged.
    out->zoom = isfinite(dest.zoom) && dest.zoom > 0 ? dest.zoom : 0;
    int number = engine_dest_number(d, dest);
    fz_matrix m;
    // The order of the tests matters: a page number of -1 must not reach the matrix lookup.
    if (number < 0 || !engine_page_space_to_px(d, number, &m)) {
        char target[64];
        if (d->format == ZEL_FORMAT_PDF)
            snprintf(target, sizeof target, "page object %d", dest.page_num);
        else
            snprintf(target, sizeof target, "PageID %u", dest.page_id);
        engine_nav *nav = engine_nav_of(d);
        // insert() reports true just for a target not seen before, so an interface asking about
        // the same broken link again and again logs it once. The error below is recorded on each
        // call regardless.
        if (nav && nav->warned.insert(target).second)
            fz_warn(d->ctx, "a destination names %s, which is no page of the document", target);
        return engine_set_error(d, ZEL_ERROR_PAGE, "the destination's %s is no page", target);
    }
    // Pages are 1-based towards the caller. Being set on success alone, the field stays 0 for a
    // destination without a page.
    out->page = number + 1;
    /* A coordinate the destination leaves open is the page's edge: it is
     * set in page pixels, after the conversion. */
    fz_point a = fz_transform_point(fz_make_point(dest.left, dest.top), m);
    fz_point b = fz_transform_point(fz_make_point(dest.right, dest.bottom), m);
    // FitR is the one type here that yields an area; the others yield a point. The name comes from
    // the file as written, so case is ignored.
    bool fitr = !fz_strcasecmp(dest.type.c_str(), "FitR");
    // Done after the conversion because 0 in the page's own space need not be its top left corner:
    // PDF user space grows upwards, so an open top converted as 0 would usually land at the foot
    // of the page.
    if (!dest.has_left)
        a.x = 0;
    if (!dest.has_top)
        a.y = 0;
    if (fitr) {
        // A missing right or bottom edge falls back to the opposite one, which leaves a rectangle
        // without width or height instead of one stretching to an unrelated point.
        if (!dest.has_right)
            b.x = a.x;
        if (!dest.has_bottom)
            b.y = a.y;
        // The conversion may flip or turn the page, so the corners are sorted again: (300, 80) and
        // (100, 20) become the rectangle from (100, 20) to (300, 80).
        fz_rect r = fz_make_rect(fminf(a.x, b.x), fminf(a.y, b.y), fmaxf(a.x, b.x), fmaxf(a.y, b.y));
        out->rect = engine_round_edges(r);
    } else {
        // A point is passed as a rectangle with both corners on it, so the callers that read x0,
        // y0 and those that read x1, y1 need no special case.
        fz_irect p = engine_round_edges(fz_make_rect(a.x, a.y, a.x, a.y));
        out->rect = p;
    }
    return ZEL_OK;
}

/* ---- nodes ------------------------------------------------------------- */

static const void *engine_nav_owner(zel_document_s *d)
{
    // An identity to compare, not an object to use through this pointer. For PDF it is the
    // document itself; for OFD it changes when another body of the package becomes active, and
    // that change is what makes the lists load again.
    if (d->format == ZEL_FORMAT_PDF)
        return d->doc;
    ofd_document *ofd = ofd_document_from_fz(d->doc);
    return ofd ? (const void *)ofd_active_body(ofd) : nullptr;
}

/* The bookmark list of the active document, read on first use (and again
 * after another document of the package became active). */
static engine_nav *engine_bookmarks(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    engine_nav *nav = engine_nav_of(d);
    if (!nav) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    const void *owner = engine_nav_owner(d);
    if (!nav->bookmarks_loaded || nav->bookmarks_owner != owner) {
        // Nodes of the previous body may still be held by callers, so they are marked and not
        // freed; engine_live_bookmark() then refuses them.
        for (fz_outline_s *n : nav->bookmarks)
            n->dead = true;
        nav->bookmarks.clear();
        nav->bookmarks_owner = owner;
        // Owner and flag are set before the loader runs, so the loader meets an emptied list
        // already marked as belonging to this body.
        nav->bookmarks_loaded = true;
        if (d->format == ZEL_FORMAT_PDF)
            pdf_nav_load_bookmarks(d, nav);
        else
            ofd_load_bookmarks(d, nav);
    }
    return nav;
}

// The gate of the bookmark calls that take a node. On false the reason is in the document's error,
// which the callers return. After true, `d->nav` exists and may be used directly.
static bool engine_live_bookmark(zel_document_s *d, fz_outline_s *node)
{
    // Comes before the node is looked at, since this call may find that the active body changed
    // and mark that very node dead.
    engine_nav *nav = engine_bookmarks(d);
    if (!nav)
        return false;
    if (!node || node->kind != ENGINE_NODE_BOOKMARK || node->dead) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "no such bookmark");
        return false;
    }
    return true;
}

// Compares byte for byte, so names differing in case are different. `except` leaves out the
// bookmark being renamed, which may keep its own name.
static bool engine_name_taken(engine_nav *nav, const char *name, const fz_outline_s *except)
{
    for (const fz_outline_s *n : nav->bookmarks)
        if (n != except && n->title == name)
            return true;
    return false;
}

// The copy comes from zel_malloc() and belongs to the caller; it includes the closing zero. Null
// when memory runs out.
static char *engine_strdup(const std::string &s)
{
    char *copy = static_cast<char *>(zel_malloc(s.size() + 1));
    if (copy)
        memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

/* A page number and position given to an edit: the 0-based page and the
 * position, or -1 (recorded). */
static int engine_edit_target(zel_document_s *d, int page, int x, int y, fz_point *point)
{
    int count = engine_count_pages(d);
    if (count < 0)
        return -1;
    // Pages are counted from 1 by the caller and from 0 inside: with 5 pages, 1 to 5 are accepted
    // and become 0 to 4. The position is not checked against the page size.
    if (page < 1 || page > count) {
        engine_set_error(d, ZEL_ERROR_PAGE, "page %d of %d", page, count);
        return -1;
    }
    *point = fz_make_point((float)x, (float)y);
    return page - 1;
}

// A bookmark name takes precedence over a destination of the entry's own. The name is looked up at
// each call, so the entry follows a bookmark that has been moved. On an error before the
// resolving, `place` keeps the caller's initial values.
static zel_result engine_outline_dest(zel_document_s *d, fz_outline_s *node, engine_place *place)
{
    if (!node->dest_bookmark.empty()) {
        /* A go-to that names a bookmark goes where that bookmark goes. */
        engine_nav *nav = engine_bookmarks(d);
        // A bookmark with the right name but no destination is passed over, so the search can
        // still end in the error below.
        if (nav)
            for (fz_outline_s *b : nav->bookmarks)
                if (b->title == node->dest_bookmark && b->has_dest)
                    return engine_resolve_dest(d, b->dest, place);
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no bookmark \"%s\"",
                                node->dest_bookmark.c_str());
    }
    if (!node->has_dest)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the entry goes nowhere");
    return engine_resolve_dest(d, node->dest, place);
}

extern "C" {

// A failure and an empty list both give 0; the document's error tells them apart.
ZEL_API int zel_bookmark_count(zel_document_s *d)
{
    engine_nav *nav = engine_bookmarks(d);
    return nav ? (int)nav->bookmarks.size() : 0;
}

// The index is a position in the current list: after the bookmark at 1 is deleted, the one that
// was at 2 is found at 1. The node handle stays the same.
ZEL_API fz_outline_s *zel_bookmark_get_by_index(zel_document_s *d, int index)
{
    engine_nav *nav = engine_bookmarks(d);
    if (!nav || index < 0 || index >= (int)nav->bookmarks.size())
        return nullptr;
    return nav->bookmarks[(size_t)index];
}

ZEL_API char *zel_bookmark_get_name(zel_document_s *d, fz_outline_s *node)
{
    return engine_live_bookmark(d, node) ? engine_strdup(node->title) : nullptr;
}

// Null stands for a bookmark without a destination as well as for an invalid one.
ZEL_API char *zel_bookmark_get_type(zel_document_s *d, fz_outline_s *node)
{
    if (!engine_live_bookmark(d, node) || !node->has_dest)
        return nullptr;
    return engine_strdup(node->dest.type);
}

ZEL_API zel_result zel_bookmark_get_pos(zel_document_s *d, fz_outline_s *node, int *page, int *x,
                                        int *y)
{
    // `d` itself may be null, and then there is no recorded error to return.
    if (!engine_live_bookmark(d, node))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!node->has_dest)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the bookmark goes nowhere");
    engine_place place;
    zel_result rc = engine_resolve_dest(d, node->dest, &place);
    // Written on failure too: a destination whose page is gone reports page 0, while `x` and `y`
    // keep what the caller had in them.
    if (page)
        *page = place.page;
    if (rc == ZEL_OK) {
        if (x)
            *x = place.rect.x0;
        if (y)
            *y = place.rect.y0;
    }
    return rc;
}

// The companion of zel_bookmark_get_pos(): the zoom and the second corner, which is a corner of
// its own for FitR. The zoom is written even when the page is missing.
ZEL_API zel_result zel_bookmark_get_pos2(zel_document_s *d, fz_outline_s *node, float *zoom, int *x,
                                         int *y)
{
    if (!engine_live_bookmark(d, node))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!node->has_dest)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the bookmark goes nowhere");
    engine_place place;
    zel_result rc = engine_resolve_dest(d, node->dest, &place);
    if (zoom)
        *zoom = place.zoom;
    if (rc == ZEL_OK) {
        if (x)
            *x = place.rect.x1;
        if (y)
            *y = place.rect.y1;
    }
    return rc;
}

ZEL_API zel_result zel_bookmark_add(zel_document_s *d, int page, int x, int y, const char *name,
                                    fz_outline_s **out)
{
    // Cleared first so that no error path leaves the caller with a stale handle.
    if (out)
        *out = nullptr;
    engine_nav *nav = engine_bookmarks(d);
    if (!nav)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!name || !*name)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a bookmark needs a name");
    // Names have to be unique because an outline entry can refer to a bookmark by name, and the
    // lookup takes the first match.
    if (engine_name_taken(nav, name, nullptr))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a bookmark \"%s\" exists", name);
    fz_point at;
    int number = engine_edit_target(d, page, x, y, &at);
    if (number < 0)
        return d->error.code;
    fz_outline_s *node = nullptr;
    // Entering the new node into `nav->bookmarks` is left to the format's function, which is why
    // it is given `nav`; nothing here adds it.
    zel_result rc = d->format == ZEL_FORMAT_PDF ? pdf_nav_bookmark_add(d, nav, number, at, name, &node)
                                                : ofd_bookmark_add(d, nav, number, at, name, &node);
    if (rc == ZEL_OK && out)
        *out = node;
    return rc;
}

ZEL_API zel_result zel_bookmark_rename(zel_document_s *d, fz_outline_s *node, const char *name)
{
    if (!engine_live_bookmark(d, node))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!name || !*name)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a bookmark needs a name");
    // Passing the node itself as the exception lets a rename to the present name through.
    if (engine_name_taken(d->nav, name, node))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a bookmark \"%s\" exists", name);
    return d->format == ZEL_FORMAT_PDF ? pdf_nav_bookmark_rename(d, node, name)
                                       : ofd_bookmark_rename(d, node, name);
}

ZEL_API zel_result zel_bookmark_relocate(zel_document_s *d, fz_outline_s *node, int page, int x,
                                         int y)
{
    if (!engine_live_bookmark(d, node))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    fz_point at;
    // Page and position go through the same checks as for a new bookmark, before the file's data
    // is touched.
    int number = engine_edit_target(d, page, x, y, &at);
    if (number < 0)
        return d->error.code;
    return d->format == ZEL_FORMAT_PDF ? pdf_nav_bookmark_relocate(d, node, number, at)
                                       : ofd_bookmark_relocate(d, node, number, at);
}

ZEL_API zel_result zel_bookmark_delete(zel_document_s *d, fz_outline_s *node)
{
    if (!engine_live_bookmark(d, node))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    zel_result rc = d->format == ZEL_FORMAT_PDF ? pdf_nav_bookmark_delete(d, node)
                                                : ofd_bookmark_delete(d, node);
    // The interface's list changes only after the format's function has succeeded, so a failed
    // delete leaves the bookmark listed and its handle usable.
    if (rc == ZEL_OK) {
        node->dead = true;
        std::vector<fz_outline_s *> &list = d->nav->bookmarks;
        for (size_t i = 0; i < list.size(); i++)
            if (list[i] == node) {
                // Erasing shifts the later entries down and keeps their order. The node's memory
                // stays with `nav->nodes`, so a caller still holding the handle gets an error and
                // not freed memory.
                list.erase(list.begin() + (long)i);
                break;
            }
    }
    return rc;
}

// Loads the tree on first use and again when the active body differs from the one it was read
// from. Null can mean an empty outline as well as a failure.
ZEL_API fz_outline_s *zel_outline_root(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    engine_nav *nav = engine_nav_of(d);
    if (!nav)
        return nullptr;
    const void *owner = engine_nav_owner(d);
    if (!nav->outline_loaded || nav->outline_owner != owner) {
        nav->outline = nullptr;
        nav->outline_owner = owner;
        nav->outline_loaded = true;
        if (d->format == ZEL_FORMAT_PDF)
            pdf_nav_load_outline(d, nav);
        else
            ofd_load_outline(d, nav);
    }
    return nav->outline;
}

ZEL_API fz_outline_s *zel_outline_down(fz_outline_s *node)
{
    return node && node->kind == ENGINE_NODE_OUTLINE ? node->down : nullptr;
}

ZEL_API fz_outline_s *zel_outline_next(fz_outline_s *node)
{
    return node && node->kind == ENGINE_NODE_OUTLINE ? node->next : nullptr;
}

// The text belongs to the node, unlike the copy from zel_bookmark_get_name(), and must not be
// freed by the caller.
ZEL_API const char *zel_outline_get_title(fz_outline_s *node)
{
    return node && node->kind == ENGINE_NODE_OUTLINE ? node->title.c_str() : nullptr;
}

ZEL_API int zel_outline_get_expanded(fz_outline_s *node)
{
    return node && node->kind == ENGINE_NODE_OUTLINE && node->expanded ? 1 : 0;
}

ZEL_API zel_result zel_outline_get_pos(zel_document_s *d, fz_outline_s *node, int *page,
                                       int pos[2])
{
    zel_result checked = engine_check_document(d);
    if (checked != ZEL_OK)
        return checked;
    if (!node || node->kind != ENGINE_NODE_OUTLINE)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no outline entry");
    engine_place place;
    zel_result rc = engine_outline_dest(d, node, &place);
    // Page 0 is reported when the entry cannot be resolved, and `pos` is then left alone.
    if (page)
        *page = place.page;
    if (rc == ZEL_OK && pos) {
        pos[0] = place.rect.x0;
        pos[1] = place.rect.y0;
    }
    return rc;
}

/* ---- actions ------------------------------------------------------------ */

ZEL_API _zel_action_s *zel_page_get_click_actions(fz_page_s *p)
{
    if (!p || engine_check_document(p->doc) != ZEL_OK)
        return nullptr;
    zel_document_s *d = p->doc;
    engine_nav *nav = engine_nav_of(d);
    if (!nav)
        return nullptr;
    // A reference to the map's slot: the first ask creates it empty, and the assignment below
    // fills the map directly. References to elements of an unordered_map survive a rehash.
    engine_page_links *&index = nav->links[p];
    if (!index)
        index = new (std::nothrow) engine_page_links;
    if (!index)
        return nullptr;
    /* Gathered once per page; a page or annotation edit has them gathered
     * again (links of OFD pages live in annotations too). */
    const unsigned annots = engine_annot_stamp(p);
    // Both stamps must match. A new index starts at -1 while the document's stamp starts at 0, so
    // the first ask gathers; after that, page edits show in one stamp and annotation edits in the
    // other.
    if (index->stamp != nav->stamp || index->annot_stamp != annots) {
        // These can go even if a caller still holds the page's links, because callers are given
        // copies.
        for (_zel_action_s *a : index->actions)
            delete a;
        index->actions.clear();
        zel_result rc = d->format == ZEL_FORMAT_PDF ? pdf_nav_page_links(d, p, &index->actions)
                                                    : ofd_page_links(d, p, &index->actions);
        /* A page whose links cannot be read is asked again next time. */
        index->stamp = rc == ZEL_OK ? nav->stamp : -1;
        // The value taken before gathering is stored, so a change made while gathering would show
        // as a difference next time.
        index->annot_stamp = annots;
    }
    return engine_copy_actions(index->actions);
}

// Read from the document at each call and not cached, so the objects themselves are handed over.
// The readers' result is not looked at: whatever they collected is returned, and null when that is
// nothing.
ZEL_API _zel_action_s *zel_page_get_open_actions(fz_page_s *p)
{
    if (!p || engine_check_document(p->doc) != ZEL_OK)
        return nullptr;
    std::vector<_zel_action_s *> list;
    if (p->doc->format == ZEL_FORMAT_PDF)
        pdf_nav_page_open_actions(p->doc, p, &list);
    else
        ofd_page_open_actions(p->doc, p, &list);
    return engine_hand_out(list);
}

ZEL_API int zel_page_has_open_actions(fz_page_s *p)
{
    if (!p || engine_check_document(p->doc) != ZEL_OK)
        return 0;
    if (p->doc->format != ZEL_FORMAT_PDF)
        return ofd_page_has_open_actions(p->doc, p) ? 1 : 0;
    // PDF has no ready answer, so the list is built, looked at and freed again; asking costs as
    // much as fetching the actions.
    std::vector<_zel_action_s *> list;
    pdf_nav_page_open_actions(p->doc, p, &list);
    const int some = list.empty() ? 0 : 1;
    for (_zel_action_s *a : list)
        delete a;
    return some;
}

ZEL_API _zel_action_s *zel_document_get_open_actions(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    std::vector<_zel_action_s *> list;
    if (d->format == ZEL_FORMAT_PDF)
        pdf_nav_document_open_actions(d, &list);
    else
        ofd_document_open_actions(d, &list);
    return engine_hand_out(list);
}

ZEL_API _zel_action_s *zel_outline_to_actions(zel_document_s *d, fz_outline_s *node)
{
    // Bookmark nodes are refused here; their destinations are read with zel_bookmark_get_pos().
    if (engine_check_document(d) != ZEL_OK || !node || node->kind != ENGINE_NODE_OUTLINE)
        return nullptr;
    std::vector<_zel_action_s *> list;
    if (d->format == ZEL_FORMAT_PDF)
        pdf_nav_outline_actions(d, node, &list);
    else if (node->xml)
        ofd_read_actions(d, ofd_child(node->xml, "Actions"), nullptr, &list);
    return engine_hand_out(list);
}

ZEL_API _zel_action_s *zel_action_next(_zel_action_s *a)
{
    return a ? a->next : nullptr;
}

// Expects the head of the list. Given an action from the middle it would free the tail and leave
// the one before it pointing at freed memory.
ZEL_API void zel_release_actions(_zel_action_s *first)
{
    engine_free_actions(first);
}

ZEL_API int zel_action_get_type(_zel_action_s *a)
{
    return a ? a->kind : 0;
}

ZEL_API zel_result zel_action_get_region_area_count(_zel_action_s *a, uint32_t *count)
{
    // Zeroed before the checks, so a loop over the count does nothing after an error.
    if (count)
        *count = 0;
    if (!a || !count)
        return ZEL_ERROR_ARGUMENT;
    *count = (uint32_t)a->regions.size();
    return ZEL_OK;
}

// The four numbers are edges, not a size: 10, 20, 110, 50 is an area 100 wide and 30 high.
static void engine_put_rect(fz_irect r, int32_t rect[4])
{
    rect[0] = r.x0;
    rect[1] = r.y0;
    rect[2] = r.x1;
    rect[3] = r.y1;
}

ZEL_API zel_result zel_action_get_region_area(_zel_action_s *a, uint32_t index, int32_t rect[4])
{
    if (!a || !rect || index >= a->regions.size())
        return ZEL_ERROR_ARGUMENT;
    engine_put_rect(a->regions[index], rect);
    return ZEL_OK;
}

ZEL_API zel_result zel_action_get_rect(_zel_action_s *a, int32_t rect[4])
{
    // An action without a rectangle is an error, so it cannot be mistaken for one with an area at
    // 0, 0.
    if (!a || !rect || !a->has_rect)
        return ZEL_ERROR_ARGUMENT;
    engine_put_rect(a->rect, rect);
    return ZEL_OK;
}

// Answers in one of two forms, by bookmark name or by place, and writes just the outputs of that
// form. A caller should set `bookmark` to null beforehand to see which one it got.
ZEL_API zel_result zel_action_get_dest(_zel_action_s *a, const char **type, int *page,
                                       int32_t rect[4], float *zoom, const char **bookmark)
{
    if (!a || a->kind != 1)
        return ZEL_ERROR_ARGUMENT;
    if (a->by_bookmark) {
        // The name is returned unresolved; type, page, zoom and rectangle are left as they were.
        if (bookmark)
            *bookmark = a->bookmark.c_str();
        return ZEL_OK;
    }
    zel_result checked = engine_check_document(a->doc);
    if (checked != ZEL_OK)
        return checked;
    engine_place place;
    zel_result rc = engine_resolve_dest(a->doc, a->dest, &place);
    // Kept in the action because `place` ends with this call and the caller receives a pointer to
    // the text. Another call on the same action may invalidate that pointer.
    a->dest_type = place.type;
    if (type)
        *type = a->dest_type.c_str();
    // The outputs are written even when resolving failed: a missing page gives page 0 and an
    // all-zero rectangle along with the error code.
    if (page)
        *page = place.page;
    if (zoom)
        *zoom = place.zoom;
    if (rect)
        engine_put_rect(place.rect, rect);
    return rc;
}

ZEL_API zel_result zel_action_get_uri(_zel_action_s *a, const char **uri, const char **base)
{
    if (!a || a->kind != 3)
        return ZEL_ERROR_ARGUMENT;
    if (uri)
        *uri = a->uri.c_str();
    // Null says the action has no base, which an empty string could not tell from an empty one.
    // Both texts belong to the action and end with it.
    if (base)
        *base = a->has_base ? a->base.c_str() : nullptr;
    return ZEL_OK;
}

ZEL_API zel_result zel_action_get_attachment_info(_zel_action_s *a, uint32_t *id,
                                                  uint32_t *new_window)
{
    if (!a || a->kind != 2)
        return ZEL_ERROR_ARGUMENT;
    if (id)
        *id = a->attachment_id;
    if (new_window)
        *new_window = a->new_window ? 1 : 0;
    return ZEL_OK;
}

// Shared by the sound and movie getters: checks the kind and reads the media file on the first
// ask. The bytes stay in this action, so further calls on it do not read the file again, but
// another copy of the same action reads its own.
static zel_result engine_media(_zel_action_s *a, int kind)
{
    if (!a || a->kind != kind)
        return ZEL_ERROR_ARGUMENT;
    zel_result checked = engine_check_document(a->doc);
    if (checked != ZEL_OK)
        return checked;
    if (!a->media_read) {
        zel_result rc = ofd_read_media(a->doc, a);
        if (rc != ZEL_OK)
            return rc;
        // Set only after a successful read, so a failure is tried again at the next call.
        a->media_read = true;
    }
    // The getters report the length as int32_t. 2147483647 bytes still fit; one more would turn
    // negative, so it is refused here.
    if (a->media_data.size() > (size_t)INT32_MAX)
        return engine_set_error(a->doc, ZEL_ERROR_TOO_LARGE, "media file of %zu bytes",
                                a->media_data.size());
    return ZEL_OK;
}

ZEL_API zel_result zel_action_get_sound(_zel_action_s *a, const unsigned char **data,
                                        int32_t *length, int32_t *volume, int32_t *repeat,
                                        int32_t *synchronous, const char **name)
{
    zel_result rc = engine_media(a, 4);
    if (rc != ZEL_OK)
        return rc;
    // Points into the action's own buffer: it is valid until the action is released, and the bytes
    // must be taken by `length`, since media data may contain zeros.
    if (data)
        *data = reinterpret_cast<const unsigned char *>(a->media_data.data());
    if (length)
        *length = (int32_t)a->media_data.size();
    if (volume)
        *volume = a->volume;
    if (repeat)
        *repeat = a->repeat;
    if (synchronous)
        *synchronous = a->synchronous;
    if (name)
        *name = a->media_name.c_str();
    return ZEL_OK;
}

ZEL_API zel_result zel_action_get_movie(_zel_action_s *a, const unsigned char **data,
                                        int32_t *length, int64_t *op, const char **name)
{
    // Kind 5 is required, so a sound action is refused before its file is read.
    zel_result rc = engine_media(a, 5);
    if (rc != ZEL_OK)
        return rc;
    if (data)
        *data = reinterpret_cast<const unsigned char *>(a->media_data.data());
    if (length)
        *length = (int32_t)a->media_data.size();
    if (op)
        *op = a->movie_op;
    if (name)
        *name = a->media_name.c_str();
    return ZEL_OK;
}

} /* extern "C" */
