/*
 * zel-page-layer.cpp: layers that programs add to a page's content (the
 * values of a filled template, the appearance of a template's fields), and
 * leaving a template's own parts out of a copy.
 *
 * A layer is a Layer element appended to the Content of the page's
 * Content.xml, taken into the change table; its objects are written in
 * page millimetres with IDs above every ID in use (MaxUnitID is raised).
 * Texts name their font by family (a Font resource the document has, or a
 * new one that names the family without embedding it), so the text stays
 * text; pictures are PNG resources of their own.
 *
 * The form store lists the layers that show the fields' appearance:
 *
 *     <Forms Version="1">
 *       <FormPage Index="1">...</FormPage>
 *       <Appearance Page="1" Layer="57"/>     one entry per page
 *     </Forms>
 */
#include "zel-imp.h"

#include "ofd-imp.h"
#include "ofd-out.h"

#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

/* A failed step of a layer edit: the code and the reason. */
struct engine_layer_error {
    zel_result code;
    std::string why;
};

// Throws out of the whole edit, so it may run only inside a body given to engine_layer_edit, whose
// catch turns the pair into the document's last error. Outside it the exception would leave
// through an extern "C" function. Being noreturn, it lets callers use a checked value on the next
// line without an else.
[[noreturn]] void engine_layer_fail(zel_result code, const std::string &why)
{
    throw engine_layer_error{code, why};
}

// Returns the namespace prefix with its colon, so that it can be put straight before a local name:
// "ofd:Page" gives "ofd:", "Page" gives an empty string. New elements take the prefix of the
// element they join and so stay in its namespace.
std::string engine_prefix_of(pugi::xml_node root)
{
    const char *name = root.name();
    const char *colon = strrchr(name, ':');
    return colon ? std::string(name, colon - name + 1) : std::string();
}

pugi::xml_node engine_append(pugi::xml_node parent, const std::string &prefix, const char *local)
{
    pugi::xml_node c = parent.append_child((prefix + local).c_str());
    // pugixml answers an empty node instead of throwing when it cannot append. Unchecked, later
    // attributes would be dropped silently and the edit would seem to succeed; as bad_alloc it
    // reaches the last catch of engine_layer_edit.
    if (!c)
        throw std::bad_alloc();
    return c;
}

// Red is in the highest byte and alpha in the lowest: 0xFF800040 gives "255 128 0". The alpha byte
// is left out because OFD states it in an attribute of its own, not in the colour's Value.
std::string engine_rgb(uint32_t rgba)
{
    return std::to_string((rgba >> 24) & 0xff) + " " + std::to_string((rgba >> 16) & 0xff) + " " +
           std::to_string((rgba >> 8) & 0xff);
}

// A box is x, y, width, height. The corner may be negative and a width or height of 0 passes, but
// a negative one does not. isfinite has to be asked as well as the limit, as a NaN compares false
// with everything and would pass the limit alone.
bool engine_finite_box(const float box[4])
{
    for (int i = 0; i < 4; i++)
        if (!isfinite(box[i]) || fabsf(box[i]) > 100000.0f)
            return false;
    return box[2] >= 0 && box[3] >= 0;
}

std::string engine_box(const float box[4])
{
    // fz_rect holds two corners, not a size: the box {10, 20, 30, 5} becomes the rectangle 10, 20,
    // 40, 25 before it is formatted.
    return ofd_format_box(fz_make_rect(box[0], box[1], box[0] + box[2], box[1] + box[3]));
}

// What an edit works on. Both pointers are borrowed from the open document and are not freed here.
// engine_layer_page fills in all three fields, while engine_active leaves content empty, so its
// result must not be passed to engine_layer_of.
struct engine_layer_target {
    ofd_document *doc = nullptr;
    ofd_body *body = nullptr;
    std::string content; /* clean path of the page's Content.xml */
};

// Resolves a page number counted from 1 in the active body, so page 1 is pages[0]. Each failure
// throws, so a target that is returned has a document, a body and a content path.
engine_layer_target engine_layer_page(zel_document_s *d, int page)
{
    engine_layer_target t;
    t.doc = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!t.doc)
        engine_layer_fail(ZEL_ERROR_UNSUPPORTED, "page layers of a PDF document");
    t.body = ofd_active_body(t.doc);
    if (!t.body || page < 1 || page > (int)t.body->pages.size())
        engine_layer_fail(ZEL_ERROR_PAGE, "no page " + std::to_string(page));
    t.content = ofd_page_loc(t.body, t.body->pages[(size_t)page - 1]);
    if (t.content.empty())
        engine_layer_fail(ZEL_ERROR_DAMAGED, "the page names no content file");
    return t;
}

// Gives the DOM to change, not a copy to read: callers alter it in place and do not free it. A
// file without a root element counts as damaged, so callers may use document_element() unchecked.
// For reading alone, engine_read_store and engine_refs_of_file avoid this call.
pugi::xml_document *engine_edit(zel_document_s *d, engine_layer_target &t, const std::string &path)
{
    pugi::xml_document *xml = nullptr;
    ofd_guard(d->ctx, [&] { xml = ofd_edit_xml(d->ctx, t.doc, path); });
    if (!xml || !xml->document_element())
        engine_layer_fail(ZEL_ERROR_DAMAGED, path + " cannot be read");
    return xml;
}

/* The page's Layer of that ID, or an empty node. */
pugi::xml_node engine_find_layer(pugi::xml_document *xml, uint32_t id)
{
    // Only direct children of Content are looked at. A page without Content needs no check of its
    // own, as pugixml's lookups on an empty node answer empty nodes and the loop then does not
    // start.
    pugi::xml_node content = ofd_child(xml->document_element(), "Content");
    for (pugi::xml_node l = ofd_child(content, "Layer"); l; l = ofd_next(l, "Layer"))
        if (ofd_attr(l, "ID").as_uint(0) == id)
            return l;
    return pugi::xml_node();
}

// The strict form of engine_find_layer: a missing layer is an argument error. Callers use it both
// to get the node and, ignoring the result, to check an ID before they change anything.
pugi::xml_node engine_layer_of(zel_document_s *d, engine_layer_target &t, uint32_t id)
{
    pugi::xml_node layer = engine_find_layer(engine_edit(d, t, t.content), id);
    if (!layer)
        engine_layer_fail(ZEL_ERROR_ARGUMENT, "the page has no layer " + std::to_string(id));
    return layer;
}

/* `count` new IDs, claimed; the first. */
uint32_t engine_new_ids(zel_document_s *d, engine_layer_target &t, uint32_t count)
{
    uint32_t first = ofd_first_free_id(t.body);
    // Keeps first + count - 1 from wrapping round: the last ID claimed is at most 0xffffffef. A
    // first of 0 means that no ID is free. The subtraction itself relies on a small count; callers
    // here pass 1 or at most 100000.
    if (!first || first > 0xfffffff0u - count)
        engine_layer_fail(ZEL_ERROR_INTERNAL, "the document has no free object ID");
    // Claims the whole block at once: with first 101 and count 3 the IDs 101 to 103 are taken.
    // Without the claim the next call would be given the same IDs again.
    ofd_guard(d->ctx, [&] { ofd_claim_ids(d->ctx, t.doc, t.body, first + count - 1); });
    return first;
}

/* A new resource file of the body, its Res element made (in the body's
 * prefix and namespace); ofd_add_resource_file takes it. */
struct engine_new_res {
    // rel is where the resource file itself goes, base is the folder its media files are found in,
    // and prefix includes the colon. The DOM belongs to xml until a caller releases it to
    // ofd_add_resource_file; if a step throws before that, it is freed here.
    std::string rel, base, prefix;
    std::unique_ptr<pugi::xml_document> xml;
    pugi::xml_node root;
    engine_new_res(fz_context *ctx, engine_layer_target &t) : xml(new pugi::xml_document)
    {
        ofd_new_resource_paths(ctx, t.doc, t.body, &rel, &base);
        pugi::xml_node droot = t.body->xml->document_element();
        prefix = engine_prefix_of(droot);
        root = engine_append(*xml, prefix, "Res");
        // Declares the namespace for the prefix in use: "ofd:" loses its colon and gives
        // "xmlns:ofd", no prefix gives plain "xmlns". The joined string is a temporary that lives
        // to the end of this statement, so its c_str() must not be kept in a variable.
        root.append_attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix.substr(0, prefix.size() - 1)).c_str()) =
            ofd_namespace_of(droot).c_str();
        root.append_attribute("BaseLoc") = base.c_str();
    }
};

/* The Font resource to write a text in.  "@NAME" asks for an embedded font
 * whose file is NAME (0 when there is none); any other text is a family,
 * reused when the document names it without embedding, else added. */
uint32_t engine_font_id(zel_document_s *d, engine_layer_target &t, const std::string &font)
{
    if (!t.body->res)
        engine_layer_fail(ZEL_ERROR_DAMAGED, "the document's resources cannot be read");
    const bool by_file = !font.empty() && font[0] == '@';
    const std::string want = by_file ? font.substr(1) : font;
    uint32_t found = 0;
    // Looks at every font instead of stopping at the first match, because the lowest matching ID
    // is wanted.
    for (const auto &kv : t.body->res->by_id) {
        pugi::xml_node n = kv.second.node;
        if (strcmp(ofd_local_name(n), "Font") != 0)
            continue;
        std::string file = ofd_child_text(n, "FontFile");
        bool match;
        if (by_file) {
            // Only the last part of the path is compared, so "@a.ttf" finds a FontFile of
            // "fonts/a.ttf". An embedded font is also found by its FontName.
            size_t slash = file.find_last_of('/');
            match = !file.empty() && ((slash == std::string::npos ? file : file.substr(slash + 1)) == want ||
                                      want == ofd_attr(n, "FontName").value());
        } else {
            // A font with a FontFile is passed over here even when its name fits, so a family
            // request does not end up on an embedded font.
            match = file.empty() && (want == ofd_attr(n, "FontName").value() || want == ofd_attr(n, "FamilyName").value());
        }
        if (match && (!found || kv.first < found))
            found = kv.first;
    }
    // A file name that is not found cannot be made up, so 0 goes back and zel_layer_add_text
    // reports it. Only a family goes on to the part that adds a resource.
    if (found || by_file)
        return found;
    uint32_t id = engine_new_ids(d, t, 1);
    engine_new_res res(d->ctx, t);
    pugi::xml_node f = engine_append(engine_append(res.root, res.prefix, "Fonts"), res.prefix, "Font");
    f.append_attribute("ID") = id;
    f.append_attribute("FontName") = want.c_str();
    f.append_attribute("FamilyName") = want.c_str();
    // release() hands the DOM over, so res.xml is empty afterwards and must not be used. There is
    // no media file, as this font is known by name alone.
    ofd_add_resource_file(d->ctx, t.doc, t.body, res.rel, res.xml.release(), std::string(), nullptr, 0);
    return id;
}

/* A new MultiMedia resource of the PNG's bytes; its ID. */
uint32_t engine_png_resource(zel_document_s *d, engine_layer_target &t, const unsigned char *png, size_t len)
{
    uint32_t id = engine_new_ids(d, t, 1);
    engine_new_res res(d->ctx, t);
    pugi::xml_node mm = engine_append(engine_append(res.root, res.prefix, "MultiMedias"), res.prefix, "MultiMedia");
    mm.append_attribute("ID") = id;
    mm.append_attribute("Type") = "Image";
    mm.append_attribute("Format") = "PNG";
    // The name is relative to the Res element's BaseLoc, and the bytes are stored below under that
    // same base, so the two must change together. The fixed name relies on ofd_new_resource_paths
    // giving a base that is not in use yet.
    engine_append(mm, res.prefix, "MediaFile").text().set("picture.png");
    ofd_add_resource_file(d->ctx, t.doc, t.body, res.rel, res.xml.release(), ofd_path_in(t.body->dir, res.base + "/picture.png"),
                          png, len);
    return id;
}

/* The page draws anew: parsed pages and recorded lists are forgotten. */
void engine_layer_changed(zel_document_s *d, engine_layer_target &t)
{
    // Call this after the DOM has been changed. The stamp is part of the key that
    // engine_ofd_lists_stale compares: with the body shown, stamp 4 gives key 9 and stamp 5 gives
    // 11, so a handle recorded at 4 records its lists again.
    ofd_forget_page_xml(d->ctx, t.doc);
    t.doc->display_stamp++;
}

/* Runs an edit; its failure recorded on the document. */
template <typename F> zel_result engine_layer_edit(zel_document_s *d, F &&body)
{
    // The document is checked before body runs, so bodies may use d without a test of their own.
    // The catches run from the specific to the general, and the last takes whatever is left,
    // bad_alloc above all, so that no exception crosses the C interface. Catching does not undo
    // changes made before the throw, which is why bodies check their arguments early.
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    try {
        body();
        return ZEL_OK;
    } catch (const engine_layer_error &e) {
        return engine_set_error(d, e.code, "%s", e.why.c_str());
    } catch (const ofd_error &e) {
        // Errors from the reader keep only the difference between lack of memory and damage. The
        // casts give both branches of the conditional one type.
        return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY : (zel_result)ZEL_ERROR_DAMAGED,
                                "%s", e.message);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, "out of memory");
    }
}

/* ---- the form store's list of appearance layers ------------------------ */

std::string engine_store_path(zel_document_s *d, engine_layer_target &t)
{
    // An empty path means that the body names no form store, which is how a document that is no
    // template is recognised. The form functions below therefore fail on ordinary documents
    // instead of finding an empty list.
    std::string store;
    ofd_guard(d->ctx, [&] { store = ofd_form_store_path(d->ctx, t.doc, t.body); });
    if (store.empty())
        engine_layer_fail(ZEL_ERROR_UNSUPPORTED, "the document is no template");
    return store;
}

/* The store's DOM to read: the change table's, or parsed into *held; null
 * when the store file is missing. */
pugi::xml_document *engine_read_store(zel_document_s *d, engine_layer_target &t, const std::string &store,
                                      std::unique_ptr<pugi::xml_document> *held)
{
    // The change table comes first, or edits not yet saved would be missed. A DOM from there
    // belongs to the table and *held stays empty; otherwise *held owns it and must live as long as
    // the returned pointer is used.
    if (pugi::xml_document *xml = ofd_lookup_changed_xml(t.doc->pkg, store))
        return xml;
    bool present = false;
    ofd_guard(d->ctx, [&] { present = ofd_has_entry(d->ctx, t.doc->pkg, store); });
    if (!present)
        return nullptr;
    ofd_guard(d->ctx, [&] { held->reset(ofd_load_xml(d->ctx, t.doc->pkg, store)); });
    return held->get();
}

// The counterpart of engine_layer_page for work on the whole body: no page is chosen and content
// stays empty.
engine_layer_target engine_active(zel_document_s *d)
{
    engine_layer_target t;
    t.doc = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!t.doc)
        engine_layer_fail(ZEL_ERROR_UNSUPPORTED, "templates are OFD documents");
    t.body = ofd_active_body(t.doc);
    if (!t.body)
        engine_layer_fail(ZEL_ERROR_DAMAGED, "no document body");
    return t;
}

/* The resources the objects below `root` draw with (ResourceID, Font,
 * DrawParam), walked without recursion: content may nest deeply. */
void engine_refs_below(pugi::xml_node root, std::set<uint32_t> *ids)
{
    // Goes down to the first child, else on to the next sibling, else up until an ancestor has
    // one; reaching root again ends the walk. The attributes of root itself are not looked at,
    // only those of the nodes below it.
    for (pugi::xml_node n = root.first_child(); n && n != root;) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const char *name = a.name();
            if (!strcmp(name, "ResourceID") || !strcmp(name, "Font") || !strcmp(name, "DrawParam"))
                if (uint32_t id = a.as_uint(0))
                    ids->insert(id);
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Stopping at root matters: without that test the climb would go on to root's own siblings
        // and count, for one layer, what its neighbours draw with.
        while (n != root && !n.next_sibling())
            n = n.parent();
        if (n != root)
            n = n.next_sibling();
    }
}

/* The resources that the file at `path` draws with, read as it is now. */
void engine_refs_of_file(zel_document_s *d, engine_layer_target &t, const std::string &path, std::set<uint32_t> *ids)
{
    // A page or template without a content file draws with nothing, so it adds nothing and is no
    // error.
    if (path.empty())
        return;
    // The changed DOM is preferred, so a layer just removed no longer counts as a user of its
    // resources. A DOM loaded here lives only for this call, which is enough because ids takes
    // numbers, not nodes.
    pugi::xml_document *xml = ofd_lookup_changed_xml(t.doc->pkg, path);
    std::unique_ptr<pugi::xml_document> held;
    if (!xml) {
        ofd_guard(d->ctx, [&] { held.reset(ofd_load_xml(d->ctx, t.doc->pkg, path)); });
        xml = held.get();
    }
    if (xml)
        engine_refs_below(*xml, ids);
}

/* Of `candidates`, the resources that nothing in the body draws with any
 * more: no page, template page, annotation or other resource.  A file that
 * cannot be read keeps them all. */
std::set<uint32_t> engine_unreferenced(zel_document_s *d, engine_layer_target &t, const std::set<uint32_t> &candidates)
{
    // Collects every ID still drawn with first, then tests the candidates against it. This reads
    // all pages, their annotations and all templates, so callers gather the references of several
    // layers and ask once.
    std::set<uint32_t> used;
    try {
        for (const ofd_page_ref &ref : t.body->pages) {
            engine_refs_of_file(d, t, ofd_page_loc(t.body, ref), &used);
            ofd_page_annots *store = nullptr;
            ofd_guard(d->ctx, [&] { store = ofd_load_page_annots(d->ctx, t.doc, t.body, ref.id); });
            // Annotations that could not be read might use a candidate, so the answer is the empty
            // set, which makes the caller remove nothing.
            if (!store->error.empty())
                return {};
            for (const ofd_annot *a : store->annots)
                if (!a->dead)
                    engine_refs_below(a->node, &used);
        }
        for (const ofd_template &tp : t.body->templates)
            engine_refs_of_file(d, t, tp.loc, &used);
    } catch (const ofd_error &e) {
        // Lack of memory says nothing about the file and is passed on as a failure of the edit.
        // Any other read error only means that use cannot be ruled out, so nothing is given up.
        if (e.code == FZ_ERROR_MEMORY)
            throw;
        return {};
    }
    // Resources may draw with one another, as a composite object does with a picture. There is one
    // pass only: a candidate named by another resource stays, even if that resource is itself
    // unused.
    if (t.body->res)
        for (const auto &kv : t.body->res->by_id)
            engine_refs_below(kv.second.node, &used);
    /* Only pictures and fonts: what else a layer names is left alone. */
    std::set<uint32_t> out;
    for (uint32_t id : candidates) {
        if (used.count(id) || !t.body->res)
            continue;
        auto it = t.body->res->by_id.find(id);
        if (it == t.body->res->by_id.end())
            continue;
        const char *kind = ofd_local_name(it->second.node);
        if (!strcmp(kind, "MultiMedia") || !strcmp(kind, "Font"))
            out.insert(id);
    }
    return out;
}

/* The pictures and fonts of `refs` that nothing draws with any more leave
 * the document, their files with them: a layer's own resources go with
 * the layer. */
void engine_drop_unreferenced(zel_document_s *d, engine_layer_target &t, const std::set<uint32_t> &refs)
{
    // Call this after the layers are out of the page's DOM. While a layer is still there its own
    // objects count as users, and nothing would be found unused.
    const std::set<uint32_t> unused = engine_unreferenced(d, t, refs);
    if (!unused.empty())
        ofd_guard(d->ctx, [&] { ofd_remove_resources(d->ctx, t.doc, t.body, unused); });
}

/* Removes the layer `id` of page `page` when it is there; the resources it
 * drew with are added to `refs` when given. */
void engine_remove_layer(zel_document_s *d, int page, uint32_t id, std::set<uint32_t> *refs = nullptr)
{
    // Resolves the page again, so callers need only its number. A page out of range throws, but a
    // layer that is not there is passed over, which lets zel_document_drop_template work through a
    // list with outdated entries.
    engine_layer_target t = engine_layer_page(d, page);
    pugi::xml_document *xml = engine_edit(d, t, t.content);
    pugi::xml_node layer = engine_find_layer(xml, id);
    if (layer) {
        // The references have to be read before remove_child, which destroys the node and
        // everything below it.
        if (refs)
            engine_refs_below(layer, refs);
        layer.parent().remove_child(layer);
    }
    engine_layer_changed(d, t);
}

} // namespace

extern "C" {

ZEL_API zel_result zel_page_begin_layer(zel_document_s *d, int page, uint32_t *layer)
{
    // Cleared before anything can fail, so the caller sees 0 unless a layer was really made. The
    // null test is repeated inside the edit, where the failure can be recorded on the document.
    if (layer)
        *layer = 0;
    return engine_layer_edit(d, [&] {
        if (!layer)
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "no place for the layer's ID");
        engine_layer_target t = engine_layer_page(d, page);
        pugi::xml_document *xml = engine_edit(d, t, t.content);
        pugi::xml_node root = xml->document_element();
        std::string prefix = engine_prefix_of(root);
        pugi::xml_node content = ofd_child(root, "Content");
        // In OFD a page's Content stands before its Actions, so an existing Actions element is
        // passed along as the point of reference for the new one.
        if (!content)
            content = ofd_add_element(root, "Content", ofd_child(root, "Actions"));
        if (!content)
            throw std::bad_alloc();
        uint32_t id = engine_new_ids(d, t, 1);
        pugi::xml_node l = engine_append(content, prefix, "Layer");
        l.append_attribute("ID") = id;
        *layer = id;
        engine_layer_changed(d, t);
    });
}

// Ends the sequence of begin, add and end. The layer itself is not altered; its ID is only
// checked. The add functions do not call engine_layer_changed, so this call is what makes a page
// recorded in the meantime draw again with the new objects.
ZEL_API zel_result zel_page_end_layer(zel_document_s *d, int page, uint32_t layer)
{
    return engine_layer_edit(d, [&] {
        engine_layer_target t = engine_layer_page(d, page);
        engine_layer_of(d, t, layer);
        engine_layer_changed(d, t);
    });
}

ZEL_API zel_result zel_layer_add_text(zel_document_s *d, int page, uint32_t layer, const zel_layer_text *text)
{
    return engine_layer_edit(d, [&] {
        // Sizes above 0 and up to 1000 are taken. The numbers are tested for being finite because
        // they are written as text into the XML, and a delta count other than 0 needs its array.
        if (!text || !text->text || !text->font || !engine_finite_box(text->box) || !isfinite(text->size) ||
            text->size <= 0 || text->size > 1000 || !isfinite(text->x) || !isfinite(text->y) ||
            text->delta_count < 0 || (text->delta_count && !text->deltas))
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "a text needs its box, size, font and characters");
        engine_layer_target t = engine_layer_page(d, page);
        pugi::xml_node l = engine_layer_of(d, t, layer);
        // Done before the TextObject is appended, so an unknown "@" font fails without leaving
        // half an object in the layer.
        uint32_t font = engine_font_id(d, t, text->font);
        if (!font)
            engine_layer_fail(ZEL_ERROR_ARGUMENT, std::string("the document has no font ") + text->font);
        std::string prefix = engine_prefix_of(l);
        pugi::xml_node u = engine_append(l, prefix, "TextObject");
        u.append_attribute("ID") = engine_new_ids(d, t, 1);
        u.append_attribute("Boundary") = engine_box(text->box).c_str();
        u.append_attribute("Font") = font;
        u.append_attribute("Size") = ofd_format_number(text->size).c_str();
        // 400 is OFD's default weight and is left out, as is a weight of 0 or less, which thus
        // means "not stated". Italic and Alpha are likewise written only when they differ from
        // upright and opaque.
        if (text->weight > 0 && text->weight != 400)
            u.append_attribute("Weight") = text->weight;
        if (text->italic)
            u.append_attribute("Italic") = "true";
        if ((text->rgba & 0xff) != 0xff)
            u.append_attribute("Alpha") = (unsigned)(text->rgba & 0xff);
        engine_append(u, prefix, "FillColor").append_attribute("Value") = engine_rgb(text->rgba).c_str();
        pugi::xml_node code = engine_append(u, prefix, "TextCode");
        // In OFD the start of the text counts from the corner of the Boundary, not from the
        // page's: with a box at 10, 20 and x = 2, y = 5 the first character starts at 12, 25 on
        // the page.
        code.append_attribute("X") = ofd_format_number(text->x).c_str();
        code.append_attribute("Y") = ofd_format_number(text->y).c_str();
        if (text->delta_count > 0) {
            // DeltaX is one list separated by blanks, each number the step from one character's
            // start to the next, so n numbers place n + 1 characters. Without deltas the attribute
            // is left out.
            std::string dx;
            for (int i = 0; i < text->delta_count; i++) {
                if (!isfinite(text->deltas[i]))
                    engine_layer_fail(ZEL_ERROR_ARGUMENT, "a character distance is not finite");
                dx += (i ? " " : "") + ofd_format_number(text->deltas[i]);
            }
            code.append_attribute("DeltaX") = dx.c_str();
        }
        code.text().set(text->text);
    });
}

ZEL_API zel_result zel_layer_add_png(zel_document_s *d, int page, uint32_t layer, const unsigned char *png,
                                     size_t len, const float clip[4], const float *places, int count)
{
    return engine_layer_edit(d, [&] {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // Only the eight bytes of the signature are compared; the picture is not decoded here, so
        // a damaged PNG with a good start is accepted.
        if (!png || len < 8 || memcmp(png, signature, 8) != 0)
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "the picture is no PNG");
        if (!clip || !engine_finite_box(clip) || !places || count < 1 || count > 100000)
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "a picture needs its box and places");
        // places holds four floats for each picture: x, y, width and height. All are tested before
        // the document is touched, so a bad last place does not leave the earlier ones drawn.
        for (int i = 0; i < count; i++)
            if (!engine_finite_box(places + 4 * i))
                engine_layer_fail(ZEL_ERROR_ARGUMENT, "a picture's place is out of range");
        engine_layer_target t = engine_layer_page(d, page);
        // A check only: a wrong layer ID must fail before the picture is added, or the document
        // would keep a resource that nothing draws. The node is fetched again once the resource is
        // in.
        engine_layer_of(d, t, layer);
        // One resource serves all the places, so the PNG's bytes are stored once however often the
        // picture is drawn.
        uint32_t res = engine_png_resource(d, t, png, len);
        pugi::xml_node l = engine_layer_of(d, t, layer);
        std::string prefix = engine_prefix_of(l);
        uint32_t first = engine_new_ids(d, t, (uint32_t)count);
        for (int i = 0; i < count; i++) {
            const float *p = places + 4 * i;
            pugi::xml_node u = engine_append(l, prefix, "ImageObject");
            u.append_attribute("ID") = first + (uint32_t)i;
            /* The boundary clips; the picture's unit square goes to its
             * place, from the boundary's corner. */
            u.append_attribute("Boundary") = engine_box(clip).c_str();
            // With clip {10, 10, 50, 50} and place {20, 15, 8, 6} the matrix is "8 0 0 6 10 5":
            // scaled to 8 by 6, then moved by the distance between the two corners.
            u.append_attribute("CTM") = (ofd_format_number(p[2]) + " 0 0 " + ofd_format_number(p[3]) + " " +
                                         ofd_format_number(p[0] - clip[0]) + " " + ofd_format_number(p[1] - clip[1]))
                                            .c_str();
            u.append_attribute("ResourceID") = res;
        }
    });
}

ZEL_API zel_result zel_layer_add_path(zel_document_s *d, int page, uint32_t layer, const zel_layer_path *path)
{
    return engine_layer_edit(d, [&] {
        if (!path || !path->data || !*path->data || !engine_finite_box(path->box) || !isfinite(path->line_width) ||
            path->line_width < 0 || (!path->fill && !path->stroke))
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "a path needs its box, data and a fill or a stroke");
        engine_layer_target t = engine_layer_page(d, page);
        pugi::xml_node l = engine_layer_of(d, t, layer);
        std::string prefix = engine_prefix_of(l);
        pugi::xml_node u = engine_append(l, prefix, "PathObject");
        u.append_attribute("ID") = engine_new_ids(d, t, 1);
        u.append_attribute("Boundary") = engine_box(path->box).c_str();
        // OFD strokes a path and does not fill it unless told otherwise. So a stroke needs only
        // its width, while its absence has to be stated; for the fill it is the other way round.
        if (path->stroke)
            u.append_attribute("LineWidth") = ofd_format_number(path->line_width).c_str();
        else
            u.append_attribute("Stroke") = "false";
        if (path->fill)
            u.append_attribute("Fill") = "true";
        if (path->fill)
            engine_append(u, prefix, "FillColor").append_attribute("Value") = engine_rgb(path->fill_rgba).c_str();
        if (path->stroke)
            engine_append(u, prefix, "StrokeColor").append_attribute("Value") = engine_rgb(path->stroke_rgba).c_str();
        engine_append(u, prefix, "AbbreviatedData").text().set(path->data);
    });
}

ZEL_API zel_result zel_page_remove_layer(zel_document_s *d, int page, uint32_t layer)
{
    return engine_layer_edit(d, [&] {
        engine_layer_target t = engine_layer_page(d, page);
        // engine_remove_layer ignores a missing layer, so this check is what makes a wrong ID an
        // error for the caller.
        engine_layer_of(d, t, layer);
        std::set<uint32_t> refs;
        engine_remove_layer(d, page, layer, &refs);
        engine_drop_unreferenced(d, t, refs);
    });
}

ZEL_API int zel_form_get_appearance_layers(zel_document_s *d, int **pages, uint32_t **layers)
{
    if (pages)
        *pages = nullptr;
    if (layers)
        *layers = nullptr;
    // The result is the number of entries, 0 with both arrays null when there are none, or -1 on
    // failure. Otherwise the caller owns both arrays and frees each with zel_free.
    int count = -1;
    zel_result rc = engine_layer_edit(d, [&] {
        if (!pages || !layers)
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "no place for the list");
        engine_layer_target t = engine_active(d);
        std::string store = engine_store_path(d, t);
        std::unique_ptr<pugi::xml_document> held;
        pugi::xml_document *xml = engine_read_store(d, t, store, &held);
        std::vector<int> p;
        std::vector<uint32_t> l;
        if (xml)
            for (pugi::xml_node a = ofd_child(xml->document_element(), "Appearance"); a; a = ofd_next(a, "Appearance")) {
                int page = ofd_attr(a, "Page").as_int(0);
                uint32_t id = ofd_attr(a, "Layer").as_uint(0);
                // An entry without a usable page or layer is skipped as a pair, so p and l stay
                // the same length and index i means the same entry in both.
                if (page >= 1 && id)
                    p.push_back(page), l.push_back(id);
            }
        count = (int)p.size();
        if (!count)
            return;
        *pages = static_cast<int *>(zel_malloc(sizeof(int) * p.size()));
        *layers = static_cast<uint32_t *>(zel_malloc(sizeof(uint32_t) * l.size()));
        if (!*pages || !*layers) {
            // Both go together, and the pointers are cleared again, so a failed call leaves the
            // caller nothing to free.
            zel_free(*pages), zel_free(*layers);
            *pages = nullptr, *layers = nullptr;
            throw std::bad_alloc();
        }
        memcpy(*pages, p.data(), sizeof(int) * p.size());
        memcpy(*layers, l.data(), sizeof(uint32_t) * l.size());
    });
    return rc == ZEL_OK ? count : -1;
}

// Replaces the whole list; a count of 0 empties it, and the arrays may then be null. The pairs are
// written as given, without a look at the pages, and zel_form_get_appearance_layers filters them
// on reading.
ZEL_API zel_result zel_form_set_appearance_layers(zel_document_s *d, const int *pages, const uint32_t *layers,
                                                  int count)
{
    return engine_layer_edit(d, [&] {
        if (count < 0 || (count && (!pages || !layers)))
            engine_layer_fail(ZEL_ERROR_ARGUMENT, "a list of pages and layers");
        engine_layer_target t = engine_active(d);
        std::string store = engine_store_path(d, t);
        pugi::xml_document *xml = nullptr;
        // A store made earlier but not yet saved is in the change table alone, so that is asked
        // before the package. Otherwise a second call would replace that store with a new one and
        // lose its FormPage entries.
        bool present = ofd_lookup_changed_xml(t.doc->pkg, store) != nullptr;
        if (!present)
            ofd_guard(d->ctx, [&] { present = ofd_has_entry(d->ctx, t.doc->pkg, store); });
        if (present) {
            xml = engine_edit(d, t, store);
        } else {
            xml = ofd_new_form_store();
            ofd_guard(d->ctx, [&] { ofd_put_xml(d->ctx, t.doc, store, xml); });
        }
        pugi::xml_node root = xml->document_element();
        // Looks up the first entry afresh each time, because a removed node cannot be used to find
        // its successor.
        while (pugi::xml_node a = ofd_child(root, "Appearance"))
            root.remove_child(a);
        std::string prefix = engine_prefix_of(root);
        for (int i = 0; i < count; i++) {
            pugi::xml_node a = engine_append(root, prefix, "Appearance");
            a.append_attribute("Page") = pages[i];
            a.append_attribute("Layer") = layers[i];
        }
    });
}

ZEL_API zel_result zel_document_set_appearance_visibility(zel_document_s *d, int hide)
{
    // Stays empty when showing, which clears the hidden set. When hiding it is a snapshot of the
    // list: layers listed later are not hidden until this is called again. The page numbers are
    // not needed, as object IDs are unique within the document.
    std::set<uint32_t> ids;
    if (hide) {
        int *pages = nullptr;
        uint32_t *layers = nullptr;
        int n = zel_form_get_appearance_layers(d, &pages, &layers);
        if (n < 0)
            return zel_get_last_error(d);
        // This runs outside engine_layer_edit, so an exception from the set must be caught here.
        // Setting n to -1 instead of returning lets the two arrays be freed on the same path
        // first.
        try {
            ids.insert(layers, layers + n);
        } catch (...) {
            n = -1;
        }
        zel_free(pages);
        zel_free(layers);
        if (n < 0)
            return engine_set_error(d, ZEL_ERROR_MEMORY, "out of memory");
    }
    return engine_layer_edit(d, [&] {
        engine_layer_target t = engine_active(d);
        ofd_set_hidden_layers(t.doc, ids);
        t.doc->display_stamp++; /* recorded pages draw again */
    });
}

ZEL_API zel_result zel_document_drop_template(zel_document_s *d)
{
    int *pages = nullptr;
    uint32_t *layers = nullptr;
    // The list has to be read before the edit, which removes the store it comes from. A document
    // without a store path fails here, before anything is changed.
    int n = zel_form_get_appearance_layers(d, &pages, &layers);
    if (n < 0)
        return zel_get_last_error(d);
    zel_result rc = engine_layer_edit(d, [&] {
        engine_layer_target t = engine_active(d);
        std::set<uint32_t> refs;
        // An entry may name a page that has since been removed. It is skipped, because
        // engine_layer_page would throw and stop the whole edit. Page numbers below 1 were already
        // filtered out when the list was read.
        for (int i = 0; i < n; i++)
            if (pages[i] <= (int)t.body->pages.size())
                engine_remove_layer(d, pages[i], layers[i], &refs);
        engine_drop_unreferenced(d, t, refs);
        std::string store = engine_store_path(d, t);
        /* The fields' files and the store go; so does the mark. */
        std::unique_ptr<pugi::xml_document> held;
        // Fields name their files relative to the store's folder, so those files are worked out
        // and omitted while the store can still be read, and the store goes last. When the store
        // file is missing, only the mark remains to be removed.
        if (pugi::xml_document *xml = engine_read_store(d, t, store, &held)) {
            std::string dir = ofd_dirname(store);
            for (pugi::xml_node p = ofd_child(xml->document_element(), "FormPage"); p; p = ofd_next(p, "FormPage"))
                for (pugi::xml_node f = ofd_child(p, "Field"); f; f = ofd_next(f, "Field")) {
                    const char *loc = ofd_attr(f, "BaseLoc").value();
                    if (*loc)
                        ofd_guard(d->ctx, [&] { ofd_omit_entry(d->ctx, t.doc, ofd_resolve(dir, loc)); });
                }
            ofd_guard(d->ctx, [&] { ofd_omit_entry(d->ctx, t.doc, store); });
        }
        std::string list = ofd_child_text(t.body->xml->document_element(), "Extensions");
        list = ofd_resolve(t.body->dir, list.c_str());
        pugi::xml_node root = engine_edit(d, t, list)->document_element();
        for (pugi::xml_node e = ofd_child(root, "Extension"); e;) {
            // Taken before the possible removal, since remove_child destroys e and with it the way
            // to the next element.
            pugi::xml_node next = ofd_next(e, "Extension");
            if (!strcmp(ofd_attr(e, "AppName").value(), "Mirvex.Template"))
                root.remove_child(e);
            e = next;
        }
    });
    // Reached after a failed edit as well, because engine_layer_edit lets no exception out. Keep
    // the frees outside the body, or a throw would skip them.
    zel_free(pages);
    zel_free(layers);
    return rc;
}

} /* extern "C" */
