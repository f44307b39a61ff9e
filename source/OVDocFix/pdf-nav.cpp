/*
 * pdf-nav.cpp: a PDF document's outline (walked here, bounded and safe
 * against cycles), the engine's bookmarks, the Link annotations of a page
 * and the open actions.
 *
 * Bookmarks are kept, in order, in the catalog's private array
 * /ZelBookmarks (entries << /Title (name) /D dest >>); each is also a named
 * destination in the catalog's /Dests, so other readers can go to it.
 * Named destinations the file had before are left alone and not listed.
 *
 * Destinations keep the page object they name; its page number is looked
 * up at each use, so they follow page edits.  MuPDF's "#page=N" link URIs
 * are never used: their numbers date from when the file was read.
 *
 * Functions that hold a fz_try keep no C++ object with a destructor on
 * their stack; what they fill lives on the heap.
 */
#include "zel-nav.h"

#include <math.h>
#include <string.h>

#include <new>

// Caps both the outline walk and the number of list entries read for bookmarks, so a huge or
// hostile structure ends in bounded time and memory.
#define PDF_NAV_MAX_OUTLINE_ENTRIES 100000
// Levels 0 to 63 are read. An entry at level 63 is still kept, but its children are not, while its
// siblings go on being read.
#define PDF_NAV_MAX_DEPTH 64
#define PDF_NAV_MAX_ANNOTS 100000

static pdf_document *pdf_nav_doc(zel_document_s *d)
{
    return pdf_document_from_fz_document(d->ctx, d->doc);
}

static pdf_obj *pdf_nav_catalog(fz_context *ctx, pdf_document *pdf)
{
    return pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
}

// Turns the object number a destination keeps into a zero-based page index, or -1 when it no
// longer leads to a page. It asks the page tree each time, so the answer holds only until the next
// page edit.
int pdf_nav_page_number(zel_document_s *d, int num)
{
    fz_context *ctx = d->ctx;
    pdf_obj *ref = nullptr;
    int number = -1;
    // MuPDF's fz_try rests on setjmp, so a local that is changed inside the block and read after a
    // throw must be marked, or it may show a stale value.
    fz_var(ref);
    fz_var(number);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_nav_doc(d);
        if (num > 0 && num < pdf_xref_len(ctx, pdf)) {
            ref = pdf_new_indirect(ctx, pdf, num, 0);
            number = pdf_lookup_page_number(ctx, pdf, ref);
        }
    }
    fz_always(ctx) pdf_drop_obj(ctx, ref);
    fz_catch(ctx) number = -1;
    // The index is checked against the engine's own page count as well, so callers never get one
    // outside that range.
    return number >= 0 && number < engine_count_pages(d) ? number : -1;
}

/* ---- destinations and actions (called inside a fz_try) -------------- */

static void pdf_nav_coord(fz_context *ctx, pdf_obj *arr, int i, float *v, bool *has)
{
    // A missing element, a null or a non-finite number leaves both the value and its flag as they
    // were. With [page /XYZ null 700 0], has_left is not set here and top becomes 700.
    pdf_obj *o = pdf_array_get(ctx, arr, i);
    if (pdf_is_number(ctx, o)) {
        float f = pdf_to_real(ctx, o);
        if (isfinite(f)) {
            *v = f;
            *has = true;
        }
    }
}

/* Reads a destination (an array, a name or string of a named destination,
 * or a dictionary with /D); false when it names no page of this file. */
static bool pdf_nav_read_dest(fz_context *ctx, pdf_document *pdf, pdf_obj *obj, engine_dest *out)
{
    // The order of these tests matters: a name or string is first looked up, the result may be a
    // dictionary holding /D, and only then must an array remain.
    if (pdf_is_name(ctx, obj) || pdf_is_string(ctx, obj))
        obj = pdf_lookup_dest(ctx, pdf, obj);
    if (pdf_is_dict(ctx, obj))
        obj = pdf_dict_get(ctx, obj, PDF_NAME(D));
    if (!pdf_is_array(ctx, obj))
        return false;
    pdf_obj *page = pdf_array_get(ctx, obj, 0);
    if (!pdf_is_indirect(ctx, page))
        return false; /* a page number: another file's page */
    // This is the object number of the page, not its index; pdf_nav_page_number makes the index
    // when one is needed.
    out->page_num = pdf_to_num(ctx, page);
    // A missing second element reads as an empty name, which is then treated as XYZ. The FitB
    // variants are folded into their plain forms, so later code has fewer types to handle. A type
    // not known here is kept by name, without coordinates, and still counts as a destination.
    const char *type = pdf_to_name(ctx, pdf_array_get(ctx, obj, 1));
    if (!strcmp(type, "FitB"))
        type = "Fit";
    else if (!strcmp(type, "FitBH"))
        type = "FitH";
    else if (!strcmp(type, "FitBV"))
        type = "FitV";
    else if (!*type)
        type = "XYZ";
    out->type = type;
    if (!strcmp(type, "XYZ")) {
        pdf_nav_coord(ctx, obj, 2, &out->left, &out->has_left);
        pdf_nav_coord(ctx, obj, 3, &out->top, &out->has_top);
        // Zoom has no flag in the result: 0 stands for none. An absent, null, zero or negative
        // zoom therefore all end up as 0.
        bool has_zoom = false;
        pdf_nav_coord(ctx, obj, 4, &out->zoom, &has_zoom);
        if (!has_zoom || !(out->zoom > 0))
            out->zoom = 0;
    } else if (!strcmp(type, "FitH")) {
        pdf_nav_coord(ctx, obj, 2, &out->top, &out->has_top);
    } else if (!strcmp(type, "FitV")) {
        pdf_nav_coord(ctx, obj, 2, &out->left, &out->has_left);
    } else if (!strcmp(type, "FitR")) {
        // FitR lists left, bottom, right, top in that order, unlike XYZ, where top comes directly
        // after left.
        pdf_nav_coord(ctx, obj, 2, &out->left, &out->has_left);
        pdf_nav_coord(ctx, obj, 3, &out->bottom, &out->has_bottom);
        pdf_nav_coord(ctx, obj, 4, &out->right, &out->has_right);
        pdf_nav_coord(ctx, obj, 5, &out->top, &out->has_top);
    }
    return true;
}

/* The file a GoToR or Launch action names. */
static const char *pdf_nav_file(fz_context *ctx, pdf_obj *action)
{
    // The plain /F is preferred; the platform dictionaries are asked only when it is missing.
    // Looking up a key in a missing dictionary gives null, so the chain needs no checks between
    // its steps.
    pdf_obj *spec = pdf_dict_get(ctx, action, PDF_NAME(F));
    if (!spec)
        spec = pdf_dict_get(ctx, pdf_dict_gets(ctx, action, "Unix"), PDF_NAME(F));
    if (!spec)
        spec = pdf_dict_get(ctx, pdf_dict_gets(ctx, action, "Win"), PDF_NAME(F));
    if (pdf_is_string(ctx, spec))
        return pdf_to_text_string(ctx, spec);
    if (pdf_is_dict(ctx, spec)) {
        // In a file specification dictionary the Unicode name wins, and /F serves when that one is
        // empty.
        const char *uf = pdf_dict_get_text_string(ctx, spec, PDF_NAME(UF));
        return *uf ? uf : pdf_dict_get_text_string(ctx, spec, PDF_NAME(F));
    }
    return "";
}

// Fills an action that pdf_nav_action has allocated, and may throw. Keeping the work apart lets
// the allocating function free the object in one place.
static void pdf_nav_fill_action(fz_context *ctx, pdf_document *pdf, _zel_action_s *a, pdf_obj *dest,
                                pdf_obj *action);

/* A destination or an action dictionary as an action; null for what is not
 * carried out (and for a destination of no page). */
static _zel_action_s *pdf_nav_action(zel_document_s *d, pdf_obj *dest, pdf_obj *action)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = pdf_nav_doc(d);
    // The action holds strings, so it lives on the heap: a throw jumps past C++ destructors. The
    // nothrow form turns a failed allocation into a MuPDF error, which the callers' fz_try can
    // handle. A non-null result belongs to the caller.
    _zel_action_s *a = new (std::nothrow) _zel_action_s;
    if (!a)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    a->doc = d;
    fz_var(a);
    fz_try(ctx) pdf_nav_fill_action(ctx, pdf, a, dest, action);
    // The half-filled action is freed before the error travels on, since no list holds it yet.
    fz_catch(ctx)
    {
        delete a;
        fz_rethrow(ctx);
    }
    // Kind 0 is how the fill step reports an action that is not carried out, so callers see either
    // a usable action or null.
    if (a->kind == 0) {
        delete a;
        return nullptr;
    }
    return a;
}

static void pdf_nav_fill_action(fz_context *ctx, pdf_document *pdf, _zel_action_s *a, pdf_obj *dest,
                                pdf_obj *action)
{
    // A destination takes precedence, and action may then be null. Without either, the empty name
    // matches no branch and the kind is not touched.
    const char *s = action ? pdf_dict_get_name(ctx, action, PDF_NAME(S)) : "";
    if (dest || !strcmp(s, "GoTo")) {
        a->kind = 1;
        if (!pdf_nav_read_dest(ctx, pdf, dest ? dest : pdf_dict_get(ctx, action, PDF_NAME(D)), &a->dest))
            a->kind = 0;
    } else if (!strcmp(s, "URI")) {
        a->kind = 3;
        a->uri = pdf_dict_get_text_string(ctx, action, PDF_NAME(URI));
        // The document-wide base address is stored beside the link's own URI, not joined to it, so
        // whoever follows the link has to combine the two.
        const char *base = pdf_to_text_string(
            ctx, pdf_dict_gets(ctx, pdf_dict_get(ctx, pdf_nav_catalog(ctx, pdf), PDF_NAME(URI)), "Base"));
        if (*base) {
            a->base = base;
            a->has_base = true;
        }
    } else if (!strcmp(s, "GoToR") || !strcmp(s, "Launch")) {
        // Both action types become a URI action: a file named other.pdf gives file:other.pdf. A
        // destination inside that other file is not read, and an empty file name leaves the kind
        // unset.
        const char *file = pdf_nav_file(ctx, action);
        if (*file) {
            a->kind = 3;
            a->uri = "file:";
            a->uri += file;
        }
    }
}

static void pdf_nav_push(std::vector<_zel_action_s *> *out, _zel_action_s *a)
{
    if (a)
        out->push_back(a);
}

/* ---- page links ------------------------------------------------------- */

static void pdf_nav_links_of(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out)
{
    fz_context *ctx = d->ctx;
    pdf_page *page = reinterpret_cast<pdf_page *>(p->page);
    fz_rect media;
    fz_matrix ctm;
    pdf_page_transform(ctx, page, &media, &ctm);
    // Joins two steps, from PDF user space to MuPDF's page space and from there to page pixels, so
    // rectangles and quads below need just one transform.
    fz_matrix to_px = fz_concat(ctm, engine_page_px_matrix(d, p->bounds));
    pdf_obj *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    int n = pdf_array_len(ctx, annots);
    if (n > PDF_NAV_MAX_ANNOTS)
        n = PDF_NAV_MAX_ANNOTS;
    for (int i = 0; i < n; i++) {
        pdf_obj *annot = pdf_array_get(ctx, annots, i);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link)))
            continue;
        pdf_obj *dest = pdf_dict_get(ctx, annot, PDF_NAME(Dest));
        // The /A action is looked at only when the annotation has no /Dest of its own.
        pdf_obj *action = dest ? nullptr : pdf_dict_get(ctx, annot, PDF_NAME(A));
        if (!dest && !action)
            continue;
        _zel_action_s *a = pdf_nav_action(d, dest, action);
        if (!a)
            continue;
        // The action joins the list before its rectangle and quads are read. If one of those reads
        // throws, pdf_nav_gather finds it there and deletes it; pushed later, it would leak.
        out->push_back(a);
        fz_rect r = pdf_to_rect(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Rect)));
        a->rect = engine_round_out(fz_transform_rect(r, to_px));
        a->has_rect = true;
        pdf_obj *quads = pdf_dict_get(ctx, annot, PDF_NAME(QuadPoints));
        // Each quad is four points, thus eight numbers, and an incomplete last one is ignored: 17
        // numbers give two quads. At most 1000 quads are taken per link.
        int q = pdf_array_len(ctx, quads) / 8;
        for (int k = 0; k < q && k < 1000; k++) {
            fz_rect box = fz_empty_rect;
            for (int j = 0; j < 4; j++) {
                fz_point pt = fz_make_point(pdf_array_get_real(ctx, quads, k * 8 + j * 2),
                                            pdf_array_get_real(ctx, quads, k * 8 + j * 2 + 1));
                pt = fz_transform_point(pt, to_px);
                // The first corner starts the box and the other three widen it, so corner order
                // does not matter. Corners at (10,20), (50,20), (10,30) and (50,30) in pixels give
                // the box 10, 20, 50, 30.
                box = j ? fz_include_point_in_rect(box, pt) : fz_make_rect(pt.x, pt.y, pt.x, pt.y);
            }
            a->regions.push_back(engine_round_out(box));
        }
    }
}

/* Runs fill inside a fz_try; on a failure what was gathered goes. */
template <typename F> static zel_result pdf_nav_gather(zel_document_s *d, std::vector<_zel_action_s *> *out, F fill)
{
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    // Remembers where the new entries begin, so a failure removes only those. If out held 2
    // actions and fill added 3 before throwing, entries 2 to 4 are deleted and the list shrinks
    // back to 2.
    size_t before = out->size();
    fz_var(rc);
    // The fill callback runs where a throw skips destructors, so callbacks capture by reference
    // and keep only plain pointers and numbers of their own.
    fz_try(ctx) fill();
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK) {
        for (size_t i = before; i < out->size(); i++)
            delete (*out)[i];
        out->resize(before);
    }
    return rc;
}

// Appends to out and keeps what it already held. The caller owns the new actions on ZEL_OK; on
// failure there are none.
zel_result pdf_nav_page_links(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out)
{
    return pdf_nav_gather(d, out, [&] { pdf_nav_links_of(d, p, out); });
}

zel_result pdf_nav_page_open_actions(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out)
{
    return pdf_nav_gather(d, out, [&] {
        pdf_page *page = reinterpret_cast<pdf_page *>(p->page);
        // /O in the page's additional actions is the one run when the page opens. A page without
        // /AA simply yields null here.
        pdf_obj *open = pdf_dict_get(d->ctx, pdf_dict_get(d->ctx, page->obj, PDF_NAME(AA)), PDF_NAME(O));
        if (pdf_is_dict(d->ctx, open))
            pdf_nav_push(out, pdf_nav_action(d, nullptr, open));
    });
}

zel_result pdf_nav_document_open_actions(zel_document_s *d, std::vector<_zel_action_s *> *out)
{
    return pdf_nav_gather(d, out, [&] {
        fz_context *ctx = d->ctx;
        pdf_obj *open = pdf_dict_gets(ctx, pdf_nav_catalog(ctx, pdf_nav_doc(d)), "OpenAction");
        // The catalog may give a bare destination array or an action dictionary, and the two go in
        // as different arguments. Anything else adds nothing and is still a success.
        if (pdf_is_array(ctx, open))
            pdf_nav_push(out, pdf_nav_action(d, open, nullptr));
        else if (pdf_is_dict(ctx, open))
            pdf_nav_push(out, pdf_nav_action(d, nullptr, open));
    });
}

zel_result pdf_nav_outline_actions(zel_document_s *d, fz_outline_s *node, std::vector<_zel_action_s *> *out)
{
    // An outline entry stored directly inside another object has number 0, so it cannot be fetched
    // again and yields no actions.
    if (node->pdf_num <= 0)
        return ZEL_OK;
    fz_context *ctx = d->ctx;
    pdf_obj *item = nullptr;
    fz_var(item);
    zel_result rc = pdf_nav_gather(d, out, [&] {
        // Rebuilds a reference from the stored number, so the actions are read from the file as it
        // is now. The variable sits outside the callback so that the reference is dropped after
        // both success and failure.
        item = pdf_new_indirect(ctx, pdf_nav_doc(d), node->pdf_num, 0);
        pdf_obj *dest = pdf_dict_get(ctx, item, PDF_NAME(Dest));
        pdf_obj *action = dest ? nullptr : pdf_dict_get(ctx, item, PDF_NAME(A));
        if (dest || pdf_is_dict(ctx, action))
            pdf_nav_push(out, pdf_nav_action(d, dest, action));
    });
    pdf_drop_obj(ctx, item);
    return rc;
}

/* ---- outline ------------------------------------------------------------ */

struct pdf_nav_walk {
    // One list serves the whole walk, not one level, so a child that points back to an ancestor is
    // caught as well as a loop among siblings.
    std::vector<int> seen; /* object numbers met, sorted */
    int budget = PDF_NAV_MAX_OUTLINE_ENTRIES;
};

// Returns false for a number already met. The list must stay sorted for the binary search: with 3
// and 9 stored, 5 goes between them, and a second 5 is then refused.
static bool pdf_nav_first_visit(pdf_nav_walk *walk, int num)
{
    auto it = std::lower_bound(walk->seen.begin(), walk->seen.end(), num);
    if (it != walk->seen.end() && *it == num)
        return false;
    walk->seen.insert(it, num);
    return true;
}

// Siblings are followed in a loop and children by recursion, so only nesting uses up the call
// stack. The walk's budget and list of met objects are shared by all levels.
static fz_outline_s *pdf_nav_outline_level(zel_document_s *d, pdf_obj *item, int depth,
                                           pdf_nav_walk *walk)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = pdf_nav_doc(d);
    fz_outline_s *first = nullptr, *last = nullptr;
    if (depth >= PDF_NAV_MAX_DEPTH)
        return nullptr;
    while (pdf_is_dict(ctx, item) && walk->budget > 0) {
        int num = pdf_to_num(ctx, item);
        // A direct dictionary has number 0 and cannot be recognised on a second visit; for those,
        // the budget and the depth limit end the walk.
        if (num > 0 && !pdf_nav_first_visit(walk, num))
            break; /* a cycle */
        walk->budget--;
        fz_outline_s *node = engine_new_node(d, ENGINE_NODE_OUTLINE);
        if (!node)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        node->owner = d->doc;
        node->pdf_num = num;
        node->title = pdf_dict_get_text_string(ctx, item, PDF_NAME(Title));
        // A positive /Count marks an entry shown open. A negative or missing one leaves it
        // collapsed.
        node->expanded = pdf_dict_get_int(ctx, item, PDF_NAME(Count)) > 0;
        pdf_obj *dest = pdf_dict_get(ctx, item, PDF_NAME(Dest));
        pdf_obj *action = pdf_dict_get(ctx, item, PDF_NAME(A));
        // Only a GoTo action is resolved during the walk. Other kinds, such as URI, are read on
        // demand by pdf_nav_outline_actions through pdf_num.
        if (!dest && pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
            dest = pdf_dict_get(ctx, action, PDF_NAME(D));
        if (dest)
            node->has_dest = pdf_nav_read_dest(ctx, pdf, dest, &node->dest);
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        // Children are read before the next sibling, so when the budget runs out it is the end of
        // the outline in reading order that is missing.
        node->down = pdf_nav_outline_level(d, pdf_dict_get(ctx, item, PDF_NAME(First)), depth + 1, walk);
        item = pdf_dict_get(ctx, item, PDF_NAME(Next));
    }
    return first;
}

void pdf_nav_load_outline(zel_document_s *d, engine_nav *nav)
{
    fz_context *ctx = d->ctx;
    // On the heap because it owns a vector, whose destructor a throw would skip; it is deleted
    // below on both paths.
    pdf_nav_walk *walk = new (std::nothrow) pdf_nav_walk;
    if (!walk)
        return;
    fz_try(ctx)
    {
        pdf_obj *outlines = pdf_dict_get(ctx, pdf_nav_catalog(ctx, pdf_nav_doc(d)), PDF_NAME(Outlines));
        nav->outline = pdf_nav_outline_level(d, pdf_dict_get(ctx, outlines, PDF_NAME(First)), 0, walk);
    }
    fz_catch(ctx)
    {
        /* What was read before the failure stays reachable only if it was
         * linked; the nodes themselves go with the document. */
        engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    }
    if (walk->budget <= 0)
        fz_warn(ctx, "the outline has more than %d entries; the rest is left out",
                PDF_NAV_MAX_OUTLINE_ENTRIES);
    delete walk;
}

/* ---- bookmarks ----------------------------------------------------------- */

void pdf_nav_load_bookmarks(zel_document_s *d, engine_nav *nav)
{
    fz_context *ctx = d->ctx;
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_nav_doc(d);
        pdf_obj *list = pdf_dict_gets(ctx, pdf_nav_catalog(ctx, pdf), "ZelBookmarks");
        // A file without the private array gives length 0, and so no bookmarks and no error.
        int n = pdf_array_len(ctx, list);
        for (int i = 0; i < n && i < PDF_NAV_MAX_OUTLINE_ENTRIES; i++) {
            pdf_obj *entry = pdf_array_get(ctx, list, i);
            if (!pdf_is_dict(ctx, entry))
                continue;
            fz_outline_s *node = engine_new_node(d, ENGINE_NODE_BOOKMARK);
            if (!node)
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
            node->owner = d->doc;
            // Later edits find the entry by this number. An entry held directly in the array gets
            // 0, and pdf_nav_entry then refuses to change it.
            node->pdf_num = pdf_to_num(ctx, entry);
            node->title = pdf_dict_get_text_string(ctx, entry, PDF_NAME(Title));
            // A bookmark whose destination names no page stays listed, with has_dest false, so it
            // can still be renamed, moved or deleted.
            node->has_dest = pdf_nav_read_dest(ctx, pdf, pdf_dict_get(ctx, entry, PDF_NAME(D)), &node->dest);
            nav->bookmarks.push_back(node);
        }
    }
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
}

/* A new XYZ destination array (indirect) at a page-pixel position. */
static pdf_obj *pdf_nav_new_xyz(zel_document_s *d, int number, fz_point px, float zoom)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = pdf_nav_doc(d);
    fz_matrix m;
    // The matrix takes user space to pixels, so its inverse below turns the pixel position into
    // the coordinates a destination stores.
    if (!engine_page_space_to_px(d, number, &m))
        fz_throw(ctx, FZ_ERROR_GENERIC, "page %d cannot be read", number + 1);
    fz_point user = fz_transform_point(px, fz_invert_matrix(m));
    pdf_obj *arr = pdf_new_array(ctx, pdf, 5);
    fz_try(ctx)
    {
        // The page goes in as its object, not as an index, because pdf_nav_read_dest accepts only
        // a reference and the destination must survive page edits.
        pdf_array_push(ctx, arr, pdf_lookup_page_obj(ctx, pdf, number));
        pdf_array_push(ctx, arr, PDF_NAME(XYZ));
        pdf_array_push_real(ctx, arr, user.x);
        pdf_array_push_real(ctx, arr, user.y);
        // A null zoom tells readers to keep their current one. Zoom 1.5 ends the array with 1.5,
        // while 0 ends it with null.
        if (zoom > 0)
            pdf_array_push_real(ctx, arr, zoom);
        else
            pdf_array_push(ctx, arr, PDF_NULL);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, arr);
        fz_rethrow(ctx);
    }
    // The destination becomes an object of its own, because pdf_nav_drop_named compares object
    // numbers. The caller drops the returned reference.
    pdf_obj *ref = pdf_add_object(ctx, pdf, arr);
    pdf_drop_obj(ctx, arr);
    return ref;
}

/* The catalog's dictionary or array under key, made when missing. */
static pdf_obj *pdf_nav_catalog_entry(fz_context *ctx, pdf_document *pdf, const char *key, bool array)
{
    // The result is borrowed from the catalog and must not be dropped. A value of the wrong type
    // under the key is replaced by a new, empty container.
    pdf_obj *catalog = pdf_nav_catalog(ctx, pdf);
    pdf_obj *obj = pdf_dict_gets(ctx, catalog, key);
    if (array ? pdf_is_array(ctx, obj) : pdf_is_dict(ctx, obj))
        return obj;
    obj = array ? pdf_new_array(ctx, pdf, 4) : pdf_new_dict(ctx, pdf, 4);
    pdf_dict_puts_drop(ctx, catalog, key, obj);
    return obj;
}

/* Takes the named destination `name` out of /Dests when it is ours (the
 * entry's own destination). */
static void pdf_nav_drop_named(fz_context *ctx, pdf_document *pdf, const char *name, pdf_obj *dest)
{
    pdf_obj *dests = pdf_dict_get(ctx, pdf_nav_catalog(ctx, pdf), PDF_NAME(Dests));
    pdf_obj *named = pdf_dict_gets(ctx, dests, name);
    // A shared name is not enough; the object must match too. If two bookmarks are called Notes,
    // with destinations 12 and then 15, /Dests holds 15, and deleting the first leaves it alone.
    // The test for a number above 0 keeps two direct objects, both 0, from passing as equal.
    if (named && dest && pdf_to_num(ctx, named) == pdf_to_num(ctx, dest) && pdf_to_num(ctx, dest) > 0)
        pdf_dict_dels(ctx, dests, name);
}

static pdf_obj *pdf_nav_entry(zel_document_s *d, fz_outline_s *node)
{
    // An object number has meaning only within its own file, hence the owner test. The reference
    // returned is new, and the caller drops it.
    if (node->pdf_num <= 0 || node->owner != d->doc)
        fz_throw(d->ctx, FZ_ERROR_GENERIC, "the bookmark is not the engine's own");
    return pdf_new_indirect(d->ctx, pdf_nav_doc(d), node->pdf_num, 0);
}

zel_result pdf_nav_bookmark_add(zel_document_s *d, engine_nav *nav, int number, fz_point px,
                                const char *name, fz_outline_s **out)
{
    fz_context *ctx = d->ctx;
    fz_outline_s *node = engine_new_node(d, ENGINE_NODE_BOOKMARK);
    if (!node)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    node->dead = true; /* until it is in the file */
    pdf_obj *dest = nullptr, *entry = nullptr, *ref = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(dest);
    fz_var(entry);
    fz_var(ref);
    fz_var(rc);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_nav_doc(d);
        // Done before the catalog is touched, so an unreadable page fails without leaving a list
        // or name behind.
        dest = pdf_nav_new_xyz(d, number, px, 0);
        entry = pdf_new_dict(ctx, pdf, 2);
        pdf_dict_put_text_string(ctx, entry, PDF_NAME(Title), name);
        pdf_dict_put(ctx, entry, PDF_NAME(D), dest);
        ref = pdf_add_object(ctx, pdf, entry);
        pdf_obj *list = pdf_nav_catalog_entry(ctx, pdf, "ZelBookmarks", true);
        pdf_obj *dests = pdf_nav_catalog_entry(ctx, pdf, "Dests", false);
        pdf_array_push(ctx, list, ref);
        pdf_dict_puts(ctx, dests, name, dest);
        node->pdf_num = pdf_to_num(ctx, ref);
        // The node's destination is read back from what was written, so it matches what a later
        // load of the file would give.
        node->has_dest = pdf_nav_read_dest(ctx, pdf, dest, &node->dest);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dest);
        pdf_drop_obj(ctx, entry);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    // After a failure the node stays dead and out of the bookmark list, and out is not written.
    if (rc != ZEL_OK)
        return rc;
    node->dead = false;
    node->owner = d->doc;
    node->title = name;
    nav->bookmarks.push_back(node);
    *out = node;
    return ZEL_OK;
}

zel_result pdf_nav_bookmark_rename(zel_document_s *d, fz_outline_s *node, const char *name)
{
    fz_context *ctx = d->ctx;
    pdf_obj *entry = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(entry);
    fz_var(rc);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_nav_doc(d);
        entry = pdf_nav_entry(d, node);
        pdf_obj *dest = pdf_dict_get(ctx, entry, PDF_NAME(D));
        // Has to run while node->title still holds the old name, as that is the key to remove.
        // Renaming to the same name works too: the key is removed and put back below.
        pdf_nav_drop_named(ctx, pdf, node->title.c_str(), dest);
        pdf_dict_put_text_string(ctx, entry, PDF_NAME(Title), name);
        if (dest)
            pdf_dict_puts(ctx, pdf_nav_catalog_entry(ctx, pdf, "Dests", false), name, dest);
    }
    fz_always(ctx) pdf_drop_obj(ctx, entry);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    // The title in memory changes only once the file has the new one, so the two keep agreeing
    // after an error.
    if (rc == ZEL_OK)
        node->title = name;
    return rc;
}

zel_result pdf_nav_bookmark_relocate(zel_document_s *d, fz_outline_s *node, int number, fz_point px)
{
    fz_context *ctx = d->ctx;
    pdf_obj *entry = nullptr, *dest = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(entry);
    fz_var(dest);
    fz_var(rc);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_nav_doc(d);
        entry = pdf_nav_entry(d, node);
        // Made first, so a bad page number throws while the old destination is still in place. The
        // zoom the bookmark had is carried over to the new position.
        dest = pdf_nav_new_xyz(d, number, px, node->has_dest ? node->dest.zoom : 0);
        // Must come before /D is replaced: the old /D is what shows that the named destination
        // belongs to this entry.
        pdf_nav_drop_named(ctx, pdf, node->title.c_str(), pdf_dict_get(ctx, entry, PDF_NAME(D)));
        pdf_dict_put(ctx, entry, PDF_NAME(D), dest);
        pdf_dict_puts(ctx, pdf_nav_catalog_entry(ctx, pdf, "Dests", false), node->title.c_str(), dest);
        node->has_dest = pdf_nav_read_dest(ctx, pdf, dest, &node->dest);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, entry);
        pdf_drop_obj(ctx, dest);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

// Changes the file only: the node and the engine's bookmark list are left as they are, for the
// caller to update.
zel_result pdf_nav_bookmark_delete(zel_document_s *d, fz_outline_s *node)
{
    fz_context *ctx = d->ctx;
    pdf_obj *entry = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(entry);
    fz_var(rc);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_nav_doc(d);
        entry = pdf_nav_entry(d, node);
        pdf_nav_drop_named(ctx, pdf, node->title.c_str(), pdf_dict_get(ctx, entry, PDF_NAME(D)));
        pdf_obj *list = pdf_dict_gets(ctx, pdf_nav_catalog(ctx, pdf), "ZelBookmarks");
        // Runs backwards so that a removal does not shift entries still to be checked, and takes
        // out repeats too: removing 7 from 7, 9, 7 leaves just 9.
        for (int i = pdf_array_len(ctx, list) - 1; i >= 0; i--)
            if (pdf_to_num(ctx, pdf_array_get(ctx, list, i)) == node->pdf_num)
                pdf_array_delete(ctx, list, i);
    }
    fz_always(ctx) pdf_drop_obj(ctx, entry);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}
