/*
 * ofd-link.cpp: the actions of an OFD document: CLICK actions of graphic
 * units in the page content and in annotation appearances (the links), a
 * page's PO actions, the document's DO actions and an outline entry's.
 *
 * A unit keeps its actions when it is not visible: link annotations are
 * commonly invisible paths over the text they link.  A link's rectangle is
 * the unit's Boundary moved by the Boundary origins of the units and
 * appearance around it, rounded outward to page pixels; its Region areas,
 * given in the unit's own space, are mapped alike.
 */
#include "zel-nav.h"

#include "ofd-imp.h"

#include <math.h>
#include <string.h>

#include <new>

/* Placement of the actions being read: millimetres of the page to page
 * pixels, and the origin of the unit's parent on the page. */
struct ofd_link_place {
    fz_matrix to_px = fz_identity;
    fz_point origin = {0, 0};
    bool mapped = false; /* rectangles and regions are taken */
};

static bool ofd_event_is(pugi::xml_node action, const char *event)
{
    if (!event)
        return true;
    return !fz_strcasecmp(ofd_attr(action, "Event").value(), event);
}

/* Bounding box of a Region's Area: its Start and every point of its
 * drawing commands, in millimetres. */
static bool ofd_area_box(pugi::xml_node area, fz_rect *box)
{
    bool any = false;
    fz_rect r = fz_empty_rect;
    auto take = [&](const char *text) {
        float xy[2];
        if (ofd_parse_floats(text, xy, 2) == 2 && isfinite(xy[0]) && isfinite(xy[1])) {
            r = any ? fz_include_point_in_rect(r, fz_make_point(xy[0], xy[1]))
                    : fz_make_rect(xy[0], xy[1], xy[0], xy[1]);
            any = true;
        }
    };
    take(ofd_attr(area, "Start").value());
    int steps = 0;
    for (pugi::xml_node c = area.first_child(); c && steps < 10000; c = c.next_sibling(), steps++)
        for (const char *point : {"Point1", "Point2", "Point3", "EndPoint"})
            if (ofd_attr(c, point))
                take(ofd_attr(c, point).value());
    *box = r;
    return any;
}

static _zel_action_s *ofd_new_action(zel_document_s *d, int kind)
{
    _zel_action_s *a = new (std::nothrow) _zel_action_s;
    if (a) {
        a->doc = d;
        a->kind = kind;
    }
    return a;
}

static int ofd_movie_operator(const char *op)
{
    static const char *const names[] = {"Play", "Stop", "Pause", "Resume"};
    for (int i = 0; i < 4; i++)
        if (!fz_strcasecmp(op, names[i]))
            return i;
    return 0;
}

/* One Action element: its action, or null for a kind this reader does not
 * carry out. */
static _zel_action_s *ofd_read_action(zel_document_s *d, pugi::xml_node action)
{
    for (pugi::xml_node c = action.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char *name = ofd_local_name(c);
        _zel_action_s *a = nullptr;
        if (!strcmp(name, "Goto")) {
            pugi::xml_node dest = ofd_child(c, "Dest");
            pugi::xml_node mark = ofd_child(c, "Bookmark");
            if (!dest && !mark)
                continue;
            if (!(a = ofd_new_action(d, 1)))
                return nullptr;
            if (dest) {
                ofd_read_dest(dest, &a->dest);
            } else {
                a->by_bookmark = true;
                a->bookmark = ofd_attr(mark, "Name").value();
            }
        } else if (!strcmp(name, "URI")) {
            if (!(a = ofd_new_action(d, 3)))
                return nullptr;
            a->uri = ofd_attr(c, "URI").value();
            if (ofd_attr(c, "Base")) {
                a->base = ofd_attr(c, "Base").value();
                a->has_base = !a->base.empty();
            }
        } else if (!strcmp(name, "GotoA")) {
            if (!(a = ofd_new_action(d, 2)))
                return nullptr;
            a->attachment_id = ofd_attr_id(c, "AttachID");
            a->new_window = ofd_attr_bool(c, "NewWindow", true);
        } else if (!strcmp(name, "Sound")) {
            if (!(a = ofd_new_action(d, 4)))
                return nullptr;
            a->resource_id = ofd_attr_id(c, "ResourceID");
            a->volume = ofd_attr_int(c, "Volume", 100, 0, 100);
            a->repeat = ofd_attr_bool(c, "Repeat", false) ? 1 : 0;
            a->synchronous = ofd_attr_bool(c, "Synchronous", false) ? 1 : 0;
        } else if (!strcmp(name, "Movie")) {
            if (!(a = ofd_new_action(d, 5)))
                return nullptr;
            a->resource_id = ofd_attr_id(c, "ResourceID");
            a->movie_op = ofd_movie_operator(ofd_attr(c, "Operator").value());
        }
        if (a)
            return a;
    }
    return nullptr;
}

static void ofd_read_actions_at(zel_document_s *d, pugi::xml_node actions, const char *event,
                                const ofd_link_place &place, const fz_rect *unit,
                                std::vector<_zel_action_s *> *out)
{
    int count = 0;
    const int max = ofd_default_limits().max_page_objects;
    for (pugi::xml_node act = ofd_child(actions, "Action"); act && count < max;
         act = ofd_next(act, "Action"), count++) {
        if (!ofd_event_is(act, event))
            continue;
        _zel_action_s *a = ofd_read_action(d, act);
        if (!a)
            continue;
        if (place.mapped) {
            fz_rect r = fz_translate_rect(*unit, place.origin.x, place.origin.y);
            a->rect = engine_round_out(fz_transform_rect(r, place.to_px));
            a->has_rect = true;
            int areas = 0;
            for (pugi::xml_node area = ofd_child(ofd_child(act, "Region"), "Area"); area && areas < 1000;
                 area = ofd_next(area, "Area"), areas++) {
                fz_rect box;
                if (!ofd_area_box(area, &box))
                    continue;
                /* Region areas lie in the unit's own space, as its drawing. */
                box = fz_translate_rect(box, place.origin.x + unit->x0, place.origin.y + unit->y0);
                a->regions.push_back(engine_round_out(fz_transform_rect(box, place.to_px)));
            }
        }
        out->push_back(a);
    }
}

void ofd_read_actions(zel_document_s *d, pugi::xml_node actions, const char *event,
                      std::vector<_zel_action_s *> *out)
{
    ofd_read_actions_at(d, actions, event, ofd_link_place(), nullptr, out);
}

/* Walks graphic units below `parent`, taking the CLICK actions of each. */
static void ofd_collect_units(zel_document_s *d, pugi::xml_node parent, ofd_link_place place,
                              int depth, int *budget, std::vector<_zel_action_s *> *out)
{
    if (depth > ofd_default_limits().max_depth)
        return;
    for (pugi::xml_node c = parent.first_child(); c && *budget > 0; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        --*budget;
        const char *name = ofd_local_name(c);
        if (!strcmp(name, "Actions") || !strcmp(name, "AbbreviatedData") || !strcmp(name, "TextCode"))
            continue;
        fz_rect boundary;
        bool has_box = ofd_parse_box(ofd_attr(c, "Boundary").value(), &boundary);
        pugi::xml_node actions = ofd_child(c, "Actions");
        if (actions && has_box)
            ofd_read_actions_at(d, actions, "CLICK", place, &boundary, out);
        ofd_link_place inner = place;
        if (has_box) {
            inner.origin.x += boundary.x0;
            inner.origin.y += boundary.y0;
        }
        ofd_collect_units(d, c, inner, depth + 1, budget, out);
    }
}

/* ---- reading the files ------------------------------------------------- */

static ofd_page *ofd_page_of(zel_document_s *d, fz_page_s *p)
{
    return d->format == ZEL_FORMAT_OFD && p->page ? reinterpret_cast<ofd_page *>(p->page) : nullptr;
}

/* A page's Content.xml as a tree: the one drawing reads, held from MuPDF's
 * store, or for a page read in pieces (no whole tree is kept) a parse of
 * its own. */
struct ofd_page_content {
    ofd_page_dom *held = nullptr;
    pugi::xml_document *own = nullptr;
    const pugi::xml_document *tree = nullptr;
};

static void ofd_page_content_drop(fz_context *ctx, ofd_page_content *content)
{
    ofd_drop_page_tree(ctx, content->held);
    delete content->own;
    *content = ofd_page_content();
}

/* The page's Content.xml, unless `content` is null, and its annotations;
 * on failure neither is left. */
static zel_result ofd_page_files(zel_document_s *d, ofd_page *page, ofd_page_content *content,
                                 ofd_page_annots **annots)
{
    fz_context *ctx = d->ctx;
    ofd_document *doc = reinterpret_cast<ofd_document *>(page->super.doc);
    zel_result rc = ZEL_OK;
    fz_var(rc);
    fz_try(ctx)
    {
        if (content) {
            content->tree = ofd_keep_page_tree(ctx, page, &content->held);
            if (!content->tree)
                content->tree = content->own = ofd_load_content_xml(ctx, doc->pkg, *page->loc);
        }
        if (annots)
            *annots = ofd_load_page_annots(ctx, doc, page->body, page->id);
    }
    fz_catch(ctx)
    {
        if (content)
            ofd_page_content_drop(ctx, content);
        rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    }
    return rc;
}

zel_result ofd_page_links(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out)
{
    ofd_page *page = ofd_page_of(d, p);
    if (!page)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "not an OFD page");
    ofd_page_content content;
    ofd_page_annots *annots = nullptr;
    /* A page whose file names no Actions has no links in its content:
     * its tree is not walked, nor a large page's file read again (that
     * took a quarter of a second). */
    zel_result rc = ofd_page_files(d, page, page->names_actions ? &content : nullptr, &annots);
    if (rc != ZEL_OK)
        return rc;
    ofd_link_place place;
    place.mapped = true;
    place.to_px = fz_concat(fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM), engine_page_px_matrix(d, p->bounds));
    /* The page's own area may start elsewhere than at 0. */
    int budget = ofd_default_limits().max_page_objects;
    if (content.tree)
        ofd_collect_units(d, ofd_child(content.tree->document_element(), "Content"), place, 0, &budget, out);
    ofd_page_content_drop(d->ctx, &content);
    if (annots)
        for (const ofd_annot *a : annots->annots) {
            /* Deleted annotations, and those hidden for this session, take
             * no clicks. */
            if (!a || a->dead || a->hidden)
                continue;
            pugi::xml_node appearance = ofd_child(a->node, "Appearance");
            fz_rect box;
            if (!appearance || !ofd_parse_box(ofd_attr(appearance, "Boundary").value(), &box))
                continue;
            ofd_link_place inner = place;
            inner.origin = fz_make_point(box.x0, box.y0);
            ofd_collect_units(d, appearance, inner, 0, &budget, out);
        }
    return ZEL_OK;
}

zel_result ofd_page_open_actions(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out)
{
    ofd_page *page = ofd_page_of(d, p);
    if (!page)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "not an OFD page");
    if (!page->open_actions)
        return ZEL_OK;
    ofd_page_content content;
    zel_result rc = ofd_page_files(d, page, &content, nullptr);
    if (rc != ZEL_OK)
        return rc;
    ofd_read_actions(d, ofd_child(content.tree->document_element(), "Actions"), "PO", out);
    ofd_page_content_drop(d->ctx, &content);
    return ZEL_OK;
}

bool ofd_page_has_open_actions(zel_document_s *d, fz_page_s *p)
{
    ofd_page *page = ofd_page_of(d, p);
    return page && page->open_actions;
}

zel_result ofd_document_open_actions(zel_document_s *d, std::vector<_zel_action_s *> *out)
{
    ofd_document *doc = ofd_document_from_fz(d->doc);
    if (!doc)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "not an OFD document");
    ofd_body *body = ofd_active_body(doc);
    if (body->xml)
        ofd_read_actions(d, ofd_child(body->xml->document_element(), "Actions"), "DO", out);
    return ZEL_OK;
}

/* Reads an entry whole (a new buffer), or null with the failure recorded. */
static fz_buffer *ofd_read_file(zel_document_s *d, ofd_document *doc, const std::string &path)
{
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx) buf = ofd_read_entry(ctx, doc->pkg, path);
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
        buf = nullptr;
    }
    return buf;
}

zel_result ofd_read_media(zel_document_s *d, _zel_action_s *a)
{
    ofd_document *doc = ofd_document_from_fz(d->doc);
    if (!doc)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "media of a PDF document");
    ofd_body *body = ofd_active_body(doc);
    if (!body->res || !body->res->by_id.count(a->resource_id))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no media resource %u", a->resource_id);
    const ofd_resource &r = body->res->by_id[a->resource_id];
    std::string file = ofd_child_text(r.node, "MediaFile");
    std::string path = file.empty() ? file : ofd_resolve(r.base, file.c_str());
    if (path.empty())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "media resource %u has no file", a->resource_id);
    fz_buffer *buf = ofd_read_file(d, doc, path);
    if (!buf)
        return d->error.code;
    a->media_data.assign(reinterpret_cast<const char *>(buf->data), buf->len);
    fz_drop_buffer(d->ctx, buf);
    size_t slash = path.rfind('/');
    a->media_name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ZEL_OK;
}
