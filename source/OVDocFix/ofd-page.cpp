/*
 * ofd-page.cpp: loading a page, its area, the order of templates and
 * layers, and drawing graphic units.
 *
 * A page draws, in this order: its Background templates, its layers
 * (Background, then Body and Custom, then Foreground, each kind in file
 * order), then its Foreground templates.  Every graphic unit is drawn in
 * the same steps: read it, resolve its references, put its Boundary offset
 * and CTM on the matrix, push its Boundary and Clips, open a group when its
 * Alpha covers several objects, draw, then close and pop in fz_always so
 * that a failing unit never leaves the device unbalanced.
 */
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum ofd_layer_kind { OFD_LAYER_BACKGROUND, OFD_LAYER_BODY, OFD_LAYER_FOREGROUND };

static fz_rect ofd_bound_page(fz_context *ctx, fz_page *fzpage)
{
    ofd_page *page = reinterpret_cast<ofd_page *>(fzpage);
    return fz_transform_rect(page->area, fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM));
}

static void ofd_drop_page_imp(fz_context *ctx, fz_page *fzpage)
{
    ofd_page *page = reinterpret_cast<ofd_page *>(fzpage);
    ofd_drop_resources(ctx, page->res);
    delete page->dir;
    delete page->loc;
}

static ofd_page *ofd_page_from_fz(fz_page *fzpage)
{
    if (fzpage && fzpage->drop_page == ofd_drop_page_imp)
        return reinterpret_cast<ofd_page *>(fzpage);
    return nullptr;
}

/* ---- what a page leaves out -------------------------------------------
 * A page over one of its budgets, or with an object that cannot be read,
 * is drawn as far as it goes; the page remembers the first reason, so that
 * the engine can tell its caller that the picture is not the whole page. */

const char *ofd_page_shortfall(fz_page *fzpage)
{
    ofd_page *page = ofd_page_from_fz(fzpage);
    return page && page->shortfall[0] ? page->shortfall : nullptr;
}

bool ofd_page_in_pieces(fz_page *fzpage)
{
    ofd_page *page = ofd_page_from_fz(fzpage);
    return page && page->in_pieces;
}

void ofd_clear_page_shortfall(fz_page *fzpage)
{
    if (ofd_page *page = ofd_page_from_fz(fzpage))
        page->shortfall[0] = 0;
}

void ofd_report_shortfall(fz_context *ctx, ofd_run *run, const char *fmt, ...)
{
    char msg[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    ofd_warn(ctx, "%s", msg);
    if (run->page && !run->page->shortfall[0])
        fz_strlcpy(run->page->shortfall, msg, sizeof run->page->shortfall);
    if (run->shortfall_out && run->shortfall_size && !run->shortfall_out[0])
        fz_strlcpy(run->shortfall_out, msg, run->shortfall_size);
}

/* ---- graphic units ---------------------------------------------------- */

static void ofd_draw_unit(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                          const ofd_line *inherited);

/* Composite units that use each other multiply: a file of a few kilobytes
 * can ask for billions of path commands.  The drawing's clock ends them
 * between objects. */

struct ofd_composite_costs {
};

void ofd_drop_composite_costs(ofd_run *run)
{
    delete run->composite_costs;
    run->composite_costs = nullptr;
}

static void ofd_draw_composite(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                               const ofd_line *inherited)
{
    uint32_t id = ofd_attr_id(unit, "ResourceID");
    const ofd_resource *r = ofd_lookup_resource(run, id);
    if (!r || strcmp(ofd_local_name(r->node), "CompositeGraphicUnit") != 0) {
        ofd_warn(ctx, "no composite unit %u", id);
        return;
    }
    pugi::xml_node content = ofd_child(r->node, "Content");
    if (run->forms && ofd_draw_unit_form(ctx, run, ctm, r->node, content, inherited))
        return;
    ofd_draw_children(ctx, run, ctm, content, inherited);
}

/* Where a unit may draw on the device: its Boundary, or the whole page
 * when it has none. */
static fz_rect ofd_unit_device_box(pugi::xml_node unit, fz_matrix ctm)
{
    fz_rect box;
    if (!ofd_parse_box(ofd_attr(unit, "Boundary").value(), &box) || !(box.x1 > box.x0 && box.y1 > box.y0))
        return fz_infinite_rect;
    return fz_transform_rect(box, ctm);
}

/* Draws one unit inside its clips; the caller handles its failure. */
static void ofd_draw_clipped_unit(fz_context *ctx, ofd_run *run, fz_matrix ctm,
                                  pugi::xml_node unit, const char *kind,
                                  const ofd_line *inherited, const pugi::xml_attribute *path_at)
{
    /* A path knows where it paints, and leaves out a Boundary clip that
     * would change nothing. */
    if (path_at) {
        ofd_draw_path_unit(ctx, run, ctm, unit, inherited, path_at);
        return;
    }
    fz_matrix unit_ctm;
    int clips = ofd_push_unit_clips(ctx, run, ctm, unit, &unit_ctm);
    fz_var(clips);
    int group = 0;
    double group_bytes = 0;
    fz_var(group);
    fz_var(group_bytes);
    fz_try(ctx)
    {
        if (!strcmp(kind, "ImageObject")) {
            ofd_draw_image_object(ctx, run, unit_ctm, unit);
        } else if (!strcmp(kind, "TextObject")) {
            ofd_draw_text_object(ctx, run, unit_ctm, unit, inherited);
        } else if (!strcmp(kind, "CompositeObject")) {
            /* Alpha applies to the composite as a whole: one group. */
            float alpha = fz_clamp(ofd_attr_float(unit, "Alpha", 255) / 255.0f, 0, 1);
            const fz_rect box = ofd_unit_device_box(unit, ctm);
            /* Groups nested in groups each hold a picture of their area:
             * one that would hold too much with them is not drawn. */
            if (alpha < 1 && !ofd_group_fits(run, box, &group_bytes)) {
                engine_drawing_note_held_back();
                ofd_report_shortfall(ctx, run, "object %u not drawn: its group and those in force would hold "
                                     "more than %.0f MiB of pixels", ofd_attr_id(unit, "ID"),
                                     ofd_held_bytes_limit(engine_drawing_pixels()) / (1024 * 1024));
                group_bytes = 0;
            } else {
                /* A group is a picture of the area it may cover, made and
                 * blended once more. */
                if (alpha < 1 && ofd_charge_group(ctx, run, box, alpha)) {
                    fz_begin_group(ctx, run->dev, fz_infinite_rect, nullptr, 0, 0, FZ_BLEND_NORMAL,
                                   alpha);
                    group = 1;
                    run->group_bytes += group_bytes;
                }
                if (!ofd_run_stopped(run))
                    ofd_draw_composite(ctx, run, unit_ctm, unit, inherited);
            }
        }
        /* TextObject and other kinds are drawn by their own files or not
         * at all; an unknown element is skipped. */
    }
    fz_always(ctx)
    {
        if (group) {
            fz_end_group(ctx, run->dev);
            run->group_bytes -= group_bytes;
        }
        ofd_pop_unit_clips(ctx, run, clips);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

static void ofd_draw_unit(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                          const ofd_line *inherited)
{
    const char *kind = ofd_local_name(unit);
    /* A path's attributes are read once, Visible with the rest. */
    pugi::xml_attribute path_at[OFD_PATH_ATTRS];
    const bool path = !strcmp(kind, "PathObject");
    if (path)
        ofd_read_path_attrs(unit, path_at);
    if (path ? !ofd_path_visible(path_at) : !ofd_attr_bool(unit, "Visible", true))
        return;
    if (++run->objects > ofd_default_limits().max_page_objects) {
        /* Nothing more is drawn: composite units that use each other many
         * times cannot keep the page busy. */
        ofd_report_shortfall(ctx, run, "page cut short: more than %d objects",
                             ofd_default_limits().max_page_objects);
        run->cut = true;
        return;
    }
    ofd_run_check_clock(ctx, run);
    if (run->cut)
        return;
    if (!strcmp(kind, "PageBlock")) {
        ofd_draw_children(ctx, run, ctm, unit, inherited);
        return;
    }
    fz_try(ctx) ofd_draw_clipped_unit(ctx, run, ctm, unit, kind, inherited, path ? path_at : nullptr);
    fz_catch(ctx)
    {
        int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
            fz_rethrow(ctx);
        ofd_report_shortfall(ctx, run, "%s %u not drawn: %s", kind, ofd_attr_id(unit, "ID"),
                             fz_caught_message(ctx));
    }
}

void ofd_draw_children(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node parent,
                       const ofd_line *inherited, const ofd_children_progress *progress)
{
    /* Only this block is refused: the rest of the page is drawn. */
    if (run->depth >= ofd_default_limits().max_depth) {
        ofd_report_shortfall(ctx, run, "blocks nested deeper than %d not drawn",
                             ofd_default_limits().max_depth);
        return;
    }
    run->depth++;
    size_t count = 0, done = 0;
    double noted = 0;
    if (progress) {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            count += c.type() == pugi::node_element;
        noted = engine_drawing_total();
    }
    for (pugi::xml_node c = parent.first_child(); c && !ofd_run_stopped(run); c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        ofd_draw_unit(ctx, run, ctm, c, inherited);
        if (!progress)
            continue;
        /* Told every 16 units, and after any unit heavy by itself: units
         * of a tenth of a second each would otherwise run for seconds
         * between two looks. */
        const double total = engine_drawing_total();
        if ((++done & 15) == 0 || total - noted >= OFD_HEAVY_UNIT_WORK) {
            progress->note(run, progress->arg, done, count);
            noted = total;
        }
    }
    run->depth--;
}

/* ---- layers and templates --------------------------------------------- */

static ofd_layer_kind ofd_layer_kind_of(pugi::xml_node layer)
{
    const char *type = ofd_attr(layer, "Type").value();
    if (!strcmp(type, "Background"))
        return OFD_LAYER_BACKGROUND;
    if (!strcmp(type, "Foreground"))
        return OFD_LAYER_FOREGROUND;
    return OFD_LAYER_BODY;
}

static void ofd_draw_layers(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node page,
                            bool skip_body)
{
    pugi::xml_node content = ofd_child(page, "Content");
    for (int kind = OFD_LAYER_BACKGROUND; kind <= OFD_LAYER_FOREGROUND; kind++) {
        if (skip_body && kind == OFD_LAYER_BODY)
            continue;
        for (pugi::xml_node l = ofd_child(content, "Layer"); l; l = ofd_next(l, "Layer")) {
            if (ofd_layer_kind_of(l) != kind || ofd_run_stopped(run) || ofd_layer_is_hidden(run->doc, l))
                continue;
            ofd_line line;
            ofd_apply_draw_param(ctx, run, ofd_attr_id(l, "DrawParam"), &line);
            if (!ofd_draw_layer_pieces(ctx, run, ctm, l, &line))
                ofd_draw_children(ctx, run, ctm, l, &line);
        }
    }
}

static ofd_template *ofd_find_template(ofd_body *body, uint32_t id)
{
    for (ofd_template &t : body->templates)
        if (t.id == id)
            return &t;
    return nullptr;
}

/* The template's content, parsed on first use of its file: templates that
 * name the same file (thousands of them, in a hostile package) share one
 * parse.  A file that cannot be read leaves the page short. */
static pugi::xml_node ofd_template_root(fz_context *ctx, ofd_run *run, ofd_template *tpl)
{
    auto found = run->body->template_files.find(tpl->loc);
    if (found == run->body->template_files.end()) {
        pugi::xml_document *xml = nullptr;
        fz_var(xml);
        fz_try(ctx) xml = ofd_load_content_xml(ctx, run->doc->pkg, tpl->loc);
        fz_catch(ctx)
        {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY)
                fz_rethrow(ctx);
        }
        ofd_template_file &file = run->body->template_files[tpl->loc];
        file.xml = xml;
        if (!xml)
            file.error = fz_caught_message(ctx);
        found = run->body->template_files.find(tpl->loc);
    }
    if (!found->second.xml) {
        ofd_report_shortfall(ctx, run, "template %u not drawn: %s", tpl->id,
                             found->second.error.c_str());
        return pugi::xml_node();
    }
    return found->second.xml->document_element();
}

static void ofd_draw_templates(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node page,
                               bool foreground)
{
    for (pugi::xml_node t = ofd_child(page, "Template"); t; t = ofd_next(t, "Template")) {
        ofd_template *tpl = ofd_find_template(run->body, ofd_attr_id(t, "TemplateID"));
        if (!tpl) {
            ofd_warn(ctx, "no template %u", ofd_attr_id(t, "TemplateID"));
            continue;
        }
        /* The page's ZOrder wins over the template's own. */
        const char *z = ofd_attr(t, "ZOrder").value();
        bool fg = *z ? strcmp(z, "Foreground") == 0 : tpl->foreground;
        if (fg != foreground || tpl->hidden || ofd_run_stopped(run))
            continue;
        pugi::xml_node root = ofd_template_root(ctx, run, tpl);
        if (root)
            ofd_draw_layers(ctx, run, ctm, root, false);
    }
}

/* ---- the page's XML in MuPDF's store ---------------------------------- */

/* A page's parsed Content.xml lives in MuPDF's store, keyed by its body and
 * its content file, so that the store's size bounds how many parsed pages
 * stay in memory however many page handles are open; a page whose XML was
 * evicted parses it again when it is drawn.  Pages that name one content
 * file (generated forms repeat one page) share one parse.  The key is the
 * file, never the page's position: page edits move pages, and a DOM stored
 * under a position would later be found for whatever page has moved there.
 * The store only ever holds a parse of the file's bytes as the document
 * reads them: the XML a document edits is kept in its change table
 * (ofd-writer.cpp), which ofd_read_entry reads first, and replacing any
 * file forgets the document's parsed pages. */
struct ofd_page_dom {
    fz_storable storable;
    pugi::xml_document *xml;
    fz_buffer *text; /* the file's bytes, which xml was parsed in; or null */
    ofd_page_pieces *pieces; /* a large page's layers, kept as text; or null */
    bool names_actions; /* the file may hold an Actions element (false: none) */
};

/* Whether a content file's bytes may hold an element named Actions: false
 * only when the text is ASCII-based (an element's name is then its bytes)
 * and the name is nowhere in it. */
static bool ofd_text_may_name_actions(const unsigned char *data, size_t len)
{
    if (len < 2 || data[0] == 0xfe || data[0] == 0xff || !data[0] || !data[1])
        return true;
    return memmem(data, len, "Actions", 7) != nullptr;
}

struct ofd_page_key {
    int refs;
    const ofd_document *doc;
    const ofd_body *body;
    uint32_t content; /* ofd_body::content_keys */
};

static int ofd_page_key_hash(fz_context *ctx, fz_store_hash *hash, void *key)
{
    ofd_page_key *k = static_cast<ofd_page_key *>(key);
    hash->u.pi.ptr = k->body;
    hash->u.pi.i = (int)k->content;
    return 1;
}

/* Keys are counted atomically: the store is shared by every thread's
 * context.  (MuPDF's own counting helpers need its debug build's locks.) */
static void *ofd_page_key_keep(fz_context *ctx, void *key)
{
    ofd_page_key *k = static_cast<ofd_page_key *>(key);
    __atomic_add_fetch(&k->refs, 1, __ATOMIC_RELAXED);
    return k;
}

static void ofd_page_key_drop(fz_context *ctx, void *key)
{
    ofd_page_key *k = static_cast<ofd_page_key *>(key);
    if (__atomic_sub_fetch(&k->refs, 1, __ATOMIC_ACQ_REL) == 0)
        fz_free(ctx, k);
}

static int ofd_page_key_cmp(fz_context *ctx, void *a, void *b)
{
    ofd_page_key *ka = static_cast<ofd_page_key *>(a), *kb = static_cast<ofd_page_key *>(b);
    return !(ka->body == kb->body && ka->content == kb->content);
}

static void ofd_page_key_format(fz_context *ctx, char *buf, size_t size, void *key)
{
    fz_snprintf(buf, size, "(ofd page content %u)", static_cast<ofd_page_key *>(key)->content);
}

static const fz_store_type ofd_page_store_type = {
    "ofd_page_dom", ofd_page_key_hash, ofd_page_key_keep, ofd_page_key_drop,
    ofd_page_key_cmp, ofd_page_key_format, nullptr};

static void ofd_drop_page_dom(fz_context *ctx, fz_storable *s)
{
    ofd_page_dom *dom = reinterpret_cast<ofd_page_dom *>(s);
    delete dom->xml;
    fz_drop_buffer(ctx, dom->text);
    ofd_drop_page_pieces(dom->pieces);
    fz_free(ctx, dom);
}

static int ofd_page_key_of_doc(fz_context *ctx, void *doc, void *key)
{
    return static_cast<ofd_page_key *>(key)->doc == doc;
}

void ofd_forget_page_xml(fz_context *ctx, ofd_document *doc)
{
    fz_filter_store(ctx, ofd_page_key_of_doc, doc, &ofd_page_store_type);
}

/* Parses the outline of a page whose layers were cut out of its text; the
 * layers' pieces are read again from the file when they are drawn.  False
 * (and nothing parsed) when the outline's layers are not the ones cut. */
static bool ofd_parse_page_outline(fz_context *ctx, ofd_page_dom *dom, const char *what, size_t *held)
{
    ofd_page_pieces *pieces = dom->pieces;
    dom->xml = ofd_parse_xml_measured(ctx, pieces->outline.data(), pieces->outline.size(), what, held);
    std::string().swap(pieces->outline);
    bool named = ofd_match_page_pieces(pieces, dom->xml->document_element());
    if (!named) {
        /* Never expected: the layers are then drawn from a whole parse. */
        delete dom->xml;
        dom->xml = nullptr;
        return false;
    }
    try {
        pieces->loc = what;
    } catch (...) {
        named = false;
    }
    if (!named)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    *held += pieces->loc.capacity() + pieces->nodes.capacity() * sizeof(void *);
    for (const auto &layer : pieces->layers)
        *held += sizeof layer + layer.capacity() * sizeof layer[0];
    return true;
}

/* The parsed Content.xml of a page (a kept reference, dropped with
 * fz_drop_storable): from the store, or read and stored. */
static ofd_page_dom *ofd_load_page_dom(fz_context *ctx, ofd_page *page)
{
    ofd_document *doc = reinterpret_cast<ofd_document *>(page->super.doc);
    ofd_page_key probe = {1, doc, page->body, page->content_key};
    ofd_page_dom *dom = static_cast<ofd_page_dom *>(
        fz_find_item(ctx, ofd_drop_page_dom, &probe, &ofd_page_store_type));
    if (dom)
        return dom;
    const std::string &loc = *page->loc;
    /* A large page is cut as it is read, and never held whole. */
    ofd_page_pieces *pieces = ofd_cut_page_entry(ctx, doc->pkg, loc);
    fz_buffer *buf = nullptr;
    ofd_page_key *key = nullptr;
    fz_var(dom);
    fz_var(key);
    fz_var(buf);
    fz_var(pieces);
    fz_try(ctx)
    {
        dom = fz_malloc_struct(ctx, ofd_page_dom);
        FZ_INIT_STORABLE(dom, 1, ofd_drop_page_dom);
        size_t held = 0;
        dom->pieces = pieces;
        pieces = nullptr;
        if (dom->pieces && !ofd_parse_page_outline(ctx, dom, loc.c_str(), &held)) {
            ofd_drop_page_pieces(dom->pieces);
            dom->pieces = nullptr;
        }
        if (dom->pieces) {
            dom->names_actions = dom->pieces->names_actions;
        } else {
            buf = ofd_read_content_entry(ctx, doc->pkg, loc);
            dom->names_actions = ofd_text_may_name_actions(buf->data, buf->len);
        }
        /* A small page's tree is built in the bytes just read, which it
         * then keeps, rather than in a copy of them.  Bytes shared with
         * others (a file the document changed) are parsed from a copy, as
         * they must stay as they are. */
        if (!dom->pieces && buf->refs == 1 && !buf->shared) {
            dom->xml = ofd_parse_xml_inplace(ctx, (char *)buf->data, buf->len, loc.c_str(), &held);
            dom->text = buf;
            buf = nullptr;
            held += dom->text->cap;
        } else if (!dom->pieces) {
            dom->xml = ofd_parse_xml_measured(ctx, (const char *)buf->data, buf->len,
                                              loc.c_str(), &held);
        }
        key = fz_malloc_struct(ctx, ofd_page_key);
        *key = probe;
        /* Charged what the parse holds, so that the store's limit holds
         * for memory: a page of a few kilobytes of text takes one 32 KiB
         * block of pugixml's and a copy of its text. */
        void *existing = fz_store_item(ctx, key, dom, held + sizeof *dom + sizeof *key,
                                       &ofd_page_store_type);
        if (existing) {
            fz_drop_storable(ctx, &dom->storable);
            dom = static_cast<ofd_page_dom *>(existing);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        ofd_drop_page_pieces(pieces);
        if (key)
            ofd_page_key_drop(ctx, key);
    }
    fz_catch(ctx)
    {
        if (dom)
            fz_drop_storable(ctx, &dom->storable);
        fz_rethrow(ctx);
    }
    return dom;
}

const pugi::xml_document *ofd_keep_page_tree(fz_context *ctx, ofd_page *page, ofd_page_dom **held)
{
    *held = nullptr;
    if (page->in_pieces)
        return nullptr;
    ofd_page_dom *dom = ofd_load_page_dom(ctx, page);
    if (dom->pieces || !dom->xml) {
        fz_drop_storable(ctx, &dom->storable);
        return nullptr;
    }
    *held = dom;
    return dom->xml;
}

void ofd_drop_page_tree(fz_context *ctx, ofd_page_dom *held)
{
    if (held)
        fz_drop_storable(ctx, &held->storable);
}

static void ofd_run_page_parts(fz_context *ctx, fz_page *fzpage, fz_device *dev, fz_matrix transform,
                               fz_cookie *cookie, bool hide_body, bool background_templates)
{
    ofd_page *page = reinterpret_cast<ofd_page *>(fzpage);
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzpage->doc);
    ofd_trim_images(ctx, doc);
    ofd_run run = {dev, cookie, doc, page->body, page->res, 0, 0, page, 0, 0, false};
    ofd_run_set_page(ctx, &run, fzpage, transform);
    run.forms = ofd_unit_forms_for(dev);
    fz_matrix ctm = fz_pre_scale(transform, OFD_PT_PER_MM, OFD_PT_PER_MM);
    ofd_page_dom *dom = ofd_load_page_dom(ctx, page);
    fz_var(run);
    fz_try(ctx)
    {
        const ofd_resources *lost = !page->body->res->unreadable.empty() ? page->body->res
                                    : page->res && !page->res->unreadable.empty() ? page->res
                                                                                   : nullptr;
        if (lost)
            ofd_report_shortfall(ctx, &run, "resources cannot be read: %s",
                                 lost->unreadable.c_str());
        pugi::xml_node root = dom->xml->document_element();
        if (background_templates)
            ofd_draw_templates(ctx, &run, ctm, root, false);
        run.pieces = dom->pieces;
        ofd_draw_layers(ctx, &run, ctm, root, hide_body);
        ofd_draw_templates(ctx, &run, ctm, root, true);
    }
    fz_always(ctx)
    {
        ofd_run_release(ctx, &run);
        fz_drop_storable(ctx, &dom->storable);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void ofd_run_page_layers(fz_context *ctx, fz_page *fzpage, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie, bool hide_body)
{
    ofd_run_page_parts(ctx, fzpage, dev, transform, cookie, hide_body, true);
}

void ofd_run_page_print(fz_context *ctx, fz_page *fzpage, fz_device *dev, fz_matrix transform,
                        fz_cookie *cookie, bool background_templates)
{
    ofd_run_page_parts(ctx, fzpage, dev, transform, cookie, false, background_templates);
}

static void ofd_run_page_contents(fz_context *ctx, fz_page *fzpage, fz_device *dev,
                                  fz_matrix transform, fz_cookie *cookie)
{
    ofd_run_page_layers(ctx, fzpage, dev, transform, cookie, false);
}

/* ---- loading ---------------------------------------------------------- */

static void ofd_read_page_area(fz_context *ctx, ofd_page *page, pugi::xml_node root)
{
    char text[128];
    fz_strlcpy(text, ofd_child(ofd_child(root, "Area"), "PhysicalBox").child_value(), sizeof text);
    fz_rect box;
    if (ofd_parse_floats(text, &box.x0, 1) == 0)
        return; /* the document's PageArea */
    const ofd_limits &lim = ofd_default_limits();
    if (!ofd_parse_box(text, &box) || !(box.x1 > box.x0 && box.y1 > box.y0) ||
        box.x1 - box.x0 > lim.max_page_mm || box.y1 - box.y0 > lim.max_page_mm ||
        fabsf(box.x0) > lim.max_page_mm || fabsf(box.y0) > lim.max_page_mm)
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: unusable page PhysicalBox \"%s\"", text);
    page->area = box;
}

/* Reads what a page handle keeps: its area and its resource files. */
static void ofd_read_page_head(fz_context *ctx, ofd_document *doc, ofd_page *page,
                               pugi::xml_node root)
{
    ofd_read_page_area(ctx, page, root);
    for (pugi::xml_node r = ofd_child(root, "PageRes"); r; r = ofd_next(r, "PageRes")) {
        if (!page->res)
            page->res = new ofd_resources;
        ofd_load_resource_file(ctx, doc->pkg, page->res, ofd_resolve(*page->dir, r.child_value()), true);
    }
}

/* The number of a content file in its body, given on first use; 0 when
 * memory runs out.  Never throws. */
static uint32_t ofd_content_key(ofd_body *body, const std::string &loc)
{
    try {
        auto it = body->content_keys.emplace(loc, (uint32_t)body->content_keys.size() + 1).first;
        return it->second;
    } catch (...) {
        return 0;
    }
}

static void ofd_parse_page(fz_context *ctx, ofd_document *doc, ofd_page *page,
                           const ofd_page_ref &ref)
{
    const std::string &loc = ofd_page_loc(page->body, ref);
    if (loc.empty())
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: page %u has no content file", ref.id);
    page->content_key = ofd_content_key(page->body, loc);
    if (!page->content_key)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    page->loc = new std::string(loc);
    page->dir = new std::string(ofd_dirname(loc));
    ofd_page_dom *dom = ofd_load_page_dom(ctx, page);
    page->in_pieces = dom->pieces != nullptr;
    /* Noted while the tree is at hand: asking for a page's open actions,
     * which a viewer does for every page it shows, then reads the file
     * again only for a page that has some. */
    page->open_actions = ofd_child(dom->xml->document_element(), "Actions") != nullptr;
    page->names_actions = dom->names_actions;
    fz_try(ctx) ofd_read_page_head(ctx, doc, page, dom->xml->document_element());
    fz_always(ctx) fz_drop_storable(ctx, &dom->storable);
    fz_catch(ctx) fz_rethrow(ctx);
}

fz_page *ofd_load_page(fz_context *ctx, fz_document *fzdoc, int chapter, int number)
{
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzdoc);
    ofd_body *body = ofd_active_body(doc);
    if (number < 0 || number >= (int)body->pages.size())
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: no page %d", number + 1);
    ofd_page *page = fz_new_derived_page(ctx, ofd_page, fzdoc);
    page->super.drop_page = ofd_drop_page_imp;
    page->super.bound_page = ofd_bound_page;
    page->super.run_page_contents = ofd_run_page_contents;
    page->super.run_page_annots = ofd_run_page_annots;
    page->super.run_page_widgets = ofd_run_page_widgets;
    page->body = body;
    page->id = body->pages[number].id;
    page->serial = body->pages[number].serial;
    page->area = body->page_area;
    /* MuPDF shares an open page by its number; with several documents in
     * the package the same number means different pages, so such pages are
     * never shared. */
    if (doc->bodies->size() > 1)
        page->super.incomplete = 1;
    fz_try(ctx) ofd_parse_page(ctx, doc, page, body->pages[number]);
    fz_catch(ctx)
    {
        fz_drop_page(ctx, &page->super);
        fz_rethrow(ctx);
    }
    return &page->super;
}
