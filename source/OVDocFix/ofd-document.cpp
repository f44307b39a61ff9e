/*
 * ofd-document.cpp: OFD.xml, the choice of DocBody, Document.xml, the page
 * list, templates, opening and dropping the document, metadata.
 *
 * Opening reads only the package index, OFD.xml, the active Document.xml
 * and its resource files.  Pages are parsed when they are loaded, so a
 * document of a thousand pages opens as fast as one of a single page.
 */
#include "ofd-imp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Recognises an OFD document by its drop callback, which ofd_open_document_with_package sets to
// ofd_drop_document. The cast relies on the fz_document being the first part of ofd_document. A
// null pointer or another handler's document gives null.
ofd_document *ofd_document_from_fz(fz_document *doc)
{
    if (doc && doc->drop_document == ofd_drop_document)
        return reinterpret_cast<ofd_document *>(doc);
    return nullptr;
}

// Frees the body and what it owns; null is accepted. The tree goes before xml_text, because a tree
// parsed in place keeps its names and values inside that buffer.
static void ofd_drop_body(fz_context *ctx, ofd_body *body)
{
    if (!body)
        return;
    ofd_drop_images(ctx, body);
    ofd_drop_body_annots(body);
    ofd_drop_signatures(ctx, body->signs);
    ofd_drop_font_cache(ctx, body->fonts);
    ofd_drop_resources(ctx, body->res);
    for (auto &file : body->template_files)
        delete file.second.xml;
    delete body->xml;
    fz_drop_buffer(ctx, body->xml_text);
    fz_drop_buffer(ctx, body->page_text);
    delete body;
}

// Runs as the drop_document callback, also for a document whose opening failed halfway, so ofd_xml
// may still be null and bodies may be unloaded. The ofd_document itself is not freed here:
// fz_drop_document does that after the callback returns.
void ofd_drop_document(fz_context *ctx, fz_document *fzdoc)
{
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzdoc);
    ofd_forget_page_xml(ctx, doc);
    ofd_drop_glyph_shapes(ctx, doc);
    if (doc->bodies)
        for (ofd_body *b : *doc->bodies)
            ofd_drop_body(ctx, b);
    delete doc->bodies;
    delete[] doc->template_ids;
    delete doc->ofd_xml;
    ofd_drop_package(ctx, doc->pkg);
}

// The index is not checked here. It relies on ofd_read_ofd_xml refusing a package without a
// DocBody and on ofd_set_active_body checking the range before it changes active.
ofd_body *ofd_active_body(ofd_document *doc)
{
    return (*doc->bodies)[doc->active];
}

static int ofd_count_pages(fz_context *ctx, fz_document *fzdoc, int chapter)
{
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzdoc);
    return (int)ofd_active_body(doc)->pages.size();
}

/* A version or template ID as an int: the digits of the text ("3", or
 * "v3" from writers that make IDs look like names). */
static int ofd_id_number(const char *text)
{
    // Whatever precedes the first digit is skipped, a minus sign included, so "-3" gives 3 and
    // "v1.2" gives 1. Text without a digit gives -1, which ofd_read_versions takes as no usable
    // ID.
    while (*text && (*text < '0' || *text > '9'))
        text++;
    return *text ? atoi(text) : -1;
}

/* ---- Document.xml ----------------------------------------------------- */

static void ofd_read_page_area(fz_context *ctx, pugi::xml_node common, ofd_body *body)
{
    pugi::xml_node area = ofd_child(common, "PageArea");
    char text[128];
    fz_strlcpy(text, ofd_child(area, "PhysicalBox").child_value(), sizeof text);
    fz_rect box;
    // box.x0 is just scratch space here: the test is whether the text starts with a number at all.
    // An absent, empty or non-numeric PhysicalBox leaves has_page_area unset and is no error.
    if (ofd_parse_floats(text, &box.x0, 1) == 0)
        return; /* A4 by default */
    const ofd_limits &lim = ofd_default_limits();
    // Once there is a number, the whole box has to be usable or opening fails. Written as !(x1 >
    // x0), the test also refuses NaN, which a plain x1 <= x0 would let through.
    if (!ofd_parse_box(text, &box) || !(box.x1 > box.x0 && box.y1 > box.y0) ||
        box.x1 - box.x0 > lim.max_page_mm || box.y1 - box.y0 > lim.max_page_mm ||
        fabsf(box.x0) > lim.max_page_mm || fabsf(box.y0) > lim.max_page_mm)
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: unusable document PhysicalBox \"%s\"", text);
    body->page_area = box;
    body->has_page_area = true;
}

static void ofd_read_templates(pugi::xml_node common, ofd_body *body)
{
    for (pugi::xml_node t = ofd_child(common, "TemplatePage"); t; t = ofd_next(t, "TemplatePage")) {
        ofd_template tpl;
        tpl.id = ofd_attr_id(t, "ID");
        tpl.loc = ofd_resolve(body->dir, ofd_attr(t, "BaseLoc").value());
        // An absent ZOrder, or one spelled differently ("foreground"), leaves the template in the
        // background.
        tpl.foreground = strcmp(ofd_attr(t, "ZOrder").value(), "Foreground") == 0;
        // An entry without an ID or a resolvable path is left out without failing the document.
        // The others keep their order in the file.
        if (tpl.id && !tpl.loc.empty())
            body->templates.push_back(tpl);
    }
}

static void ofd_read_page_list(fz_context *ctx, pugi::xml_node root, ofd_body *body)
{
    pugi::xml_node pages = ofd_child(root, "Pages");
    static const char *const names[] = {"ID", "BaseLoc"};
    /* Counted first: a list of 10,000 pages grown as read moves every
     * reference a dozen times. */
    size_t count = 0;
    // Counts all child nodes, not just Page elements, so the reservation may be somewhat larger
    // than the list.
    for (pugi::xml_node p = pages.first_child(); p; p = p.next_sibling())
        count++;
    body->pages.reserve(body->pages.size() + count);
    for (pugi::xml_node p = ofd_child(pages, "Page"); p; p = ofd_next(p, "Page")) {
        pugi::xml_attribute at[2];
        ofd_read_attrs(p, names, 2, at);
        ofd_page_ref ref;
        ref.id = ofd_id_value(at[0]);
        // Borrows the attribute's text instead of copying it: the pointer stays good as long as
        // the tree and this attribute are unchanged. ofd_page_loc turns it into a path when first
        // asked.
        ref.base = at[1].value();
        ref.serial = body->next_serial++;
        body->pages.push_back(std::move(ref));
    }
}

// Resolves a page's path on first use and caches it in ref.loc, even through a const reference; a
// null base marks it as done. The returned reference points into the page entry, so it must not be
// kept across changes to the page list.
const std::string &ofd_page_loc(const ofd_body *body, const ofd_page_ref &ref)
{
    static const std::string none;
    if (ref.base) {
        try {
            // A nonzero base_len gives the length of the text at base, which is then not read up
            // to a terminator.
            ref.loc = ref.base_len ? ofd_resolve_n(body->dir, ref.base, ref.base_len)
                                   : ofd_resolve(body->dir, ref.base);
        } catch (...) {
            // base is left set, so a later call tries again.
            return none;
        }
        ref.base = nullptr;
        ref.base_len = 0;
    }
    return ref.loc;
}

// Gives the pages paths of their own, so that they no longer depend on the text their base
// pointers borrow. It has to run while that text is still intact.
void ofd_resolve_page_locs(const ofd_body *body)
{
    for (const ofd_page_ref &ref : body->pages)
        ofd_page_loc(body, ref);
}

// Needs body->res filled, since the ID is looked up there. A missing or unknown ID, or a type
// other than GRAY and CMYK, leaves default_cs unset, and colours then fall back to RGB. The device
// colour space is borrowed from the context, so ofd_drop_body does not drop it.
static void ofd_read_default_cs(fz_context *ctx, ofd_body *body, pugi::xml_node common)
{
    pugi::xml_node dcs = ofd_child(common, "DefaultCS");
    uint32_t id = dcs ? (uint32_t)strtoul(dcs.child_value(), nullptr, 10) : 0;
    auto it = body->res->by_id.find(id);
    if (id == 0 || it == body->res->by_id.end())
        return;
    const char *type = ofd_attr(it->second.node, "Type").value();
    if (!strcmp(type, "GRAY"))
        body->default_cs = fz_device_gray(ctx);
    else if (!strcmp(type, "CMYK"))
        body->default_cs = fz_device_cmyk(ctx);
}

/* Everything of Document.xml that opening needs; throws on structural
 * faults. */
static void ofd_parse_body(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    pugi::xml_node root = body->xml->document_element();
    if (strcmp(ofd_local_name(root), "Document") != 0)
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: %s is not a Document", body->root.c_str());
    pugi::xml_node common = ofd_child(root, "CommonData");
    ofd_read_page_area(ctx, common, body);
    ofd_read_templates(common, body);
    body->res = new ofd_resources;
    for (pugi::xml_node r = ofd_child(common, "PublicRes"); r; r = ofd_next(r, "PublicRes"))
        ofd_load_resource_file(ctx, doc->pkg, body->res, ofd_resolve(body->dir, r.child_value()));
    for (pugi::xml_node r = ofd_child(common, "DocumentRes"); r; r = ofd_next(r, "DocumentRes"))
        ofd_load_resource_file(ctx, doc->pkg, body->res, ofd_resolve(body->dir, r.child_value()));
    // Comes after both resource loops, because the DefaultCS may be defined in either kind of
    // file.
    ofd_read_default_cs(ctx, body, common);
    // With page_text set, the page list is not taken from this tree.
    if (!body->page_text)
        ofd_read_page_list(ctx, root, body);
}

// Loads a body once; further calls return at once. loaded is set last, so a body whose parsing
// threw does not pass for a usable one.
void ofd_load_body(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    if (body->loaded)
        return;
    if (body->root.empty())
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: DocBody without a usable DocRoot");
    body->dir = ofd_dirname(body->root);
    if (!body->xml) {
        /* The tree is built in the bytes read, which the body keeps: a
         * Document.xml listing 10,000 pages is not copied again to be
         * parsed.  Bytes shared with the change table stay as they are. */
        fz_buffer *buf = ofd_read_kept_entry(ctx, doc->pkg, body->root);
        // buf changes inside the try and is read in fz_always, so it must survive the longjmp of a
        // throw.
        fz_var(buf);
        fz_try(ctx)
        {
            if (ofd_cut_page_list(ctx, body, buf)) {
                /* The body holds what it needs of buf. */
            } else if (buf->refs == 1 && !buf->shared) {
                // Parsing in place writes into the bytes, hence the test for a sole, unshared
                // owner. If it throws, buf is still set and is dropped below.
                body->xml = ofd_parse_xml_inplace(ctx, (char *)buf->data, buf->len,
                                                  body->root.c_str(), nullptr);
                body->xml_text = buf;
                // The body owns the buffer now; clearing buf keeps fz_always from dropping it.
                buf = nullptr;
            } else {
                // This parser leaves the bytes untouched and the tree does not need them
                // afterwards, so buf can be dropped.
                body->xml = ofd_parse_xml(ctx, (const char *)buf->data, buf->len, body->root.c_str());
            }
        }
        fz_always(ctx) fz_drop_buffer(ctx, buf);
        fz_catch(ctx) fz_rethrow(ctx);
    }
    ofd_parse_body(ctx, doc, body);
    body->loaded = true;
}

/* ---- OFD.xml ---------------------------------------------------------- */

/* The Document.xml of a version: its DocVersion file names a DocRoot of
 * its own.  Empty when the version cannot be used. */
static std::string ofd_version_root(fz_context *ctx, ofd_document *doc, pugi::xml_node version)
{
    // Two bases are in play: BaseLoc is resolved from the package root, but the DocRoot inside the
    // version file from that file's own directory. With BaseLoc "Doc_0/V1/Ver.xml", a DocRoot of
    // "Document.xml" means "Doc_0/V1/Document.xml".
    std::string loc = ofd_resolve("", ofd_attr(version, "BaseLoc").value());
    std::string root;
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    if (loc.empty())
        return root;
    fz_try(ctx) xml = ofd_load_xml(ctx, doc->pkg, loc);
    fz_catch(ctx)
    {
        // Running out of memory is passed on; other failures end as a warning and an empty result.
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        ofd_warn(ctx, "version file %s unreadable", loc.c_str());
    }
    if (xml) {
        std::string text = ofd_child_text(xml->document_element(), "DocRoot");
        root = ofd_resolve(ofd_dirname(loc), text.c_str());
        delete xml;
    }
    return root;
}

static void ofd_read_versions(fz_context *ctx, ofd_document *doc, pugi::xml_node docbody,
                              ofd_body *body, int want_version)
{
    pugi::xml_node versions = ofd_child(docbody, "Versions");
    for (pugi::xml_node v = ofd_child(versions, "Version"); v; v = ofd_next(v, "Version")) {
        int id = ofd_id_number(ofd_attr(v, "ID").value());
        if (id < 0)
            continue;
        body->versions.push_back(id);
        // Current is just recorded, the last one marked winning; it does not change which
        // Document.xml is opened.
        if (ofd_attr_bool(v, "Current", false))
            body->default_version = id;
        // A negative want_version keeps the DocBody's own DocRoot. So does a wanted version that
        // is not listed or cannot be used. Wanting 3 matches both "3" and "v3".
        if (want_version >= 0 && id == want_version) {
            std::string root = ofd_version_root(ctx, doc, v);
            if (!root.empty())
                body->root = root;
        }
    }
}

static void ofd_read_ofd_xml(fz_context *ctx, ofd_document *doc, int doc_version)
{
    static const std::string name("OFD.xml");
    doc->ofd_xml = ofd_load_xml(ctx, doc->pkg, name);
    pugi::xml_node root = doc->ofd_xml->document_element();
    if (strcmp(ofd_local_name(root), "OFD") != 0)
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: OFD.xml has no OFD root");
    for (pugi::xml_node b = ofd_child(root, "DocBody"); b; b = ofd_next(b, "DocBody")) {
        ofd_body *body = new ofd_body;
        // Handed to the document before anything is read into it, so that a throw further on still
        // frees it with the document.
        doc->bodies->push_back(body);
        // An unusable DocRoot leaves root empty, which fails in ofd_load_body when this body is
        // chosen; the package's other bodies can still be opened.
        body->root = ofd_resolve("", ofd_child_text(b, "DocRoot").c_str());
        ofd_read_versions(ctx, doc, b, body, doc_version);
    }
    if (doc->bodies->empty())
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: OFD.xml has no DocBody");
}

// Returns the size the full value needs with its terminator, even if buf was too small or null,
// and -1 for an unknown key or empty value. "OFD 1.0" gives 8. A key such as "info:Title" reads
// the Title element of the document's info.
static int ofd_lookup_metadata(fz_context *ctx, fz_document *fzdoc, const char *key, char *buf,
                               int size)
{
    ofd_document *doc = reinterpret_cast<ofd_document *>(fzdoc);
    std::string value;
    if (!strcmp(key, FZ_META_FORMAT)) {
        const char *v = ofd_attr(doc->ofd_xml->document_element(), "Version").value();
        value = std::string("OFD ") + (*v ? v : "1.0");
    } else if (!strncmp(key, "info:", 5)) {
        const char *name = key + 5;
        value = ofd_child_text(ofd_lookup_doc_info(doc, -1), name);
        if (value.empty())
            return -1;
    } else {
        return -1;
    }
    if (buf && size > 0)
        fz_strlcpy(buf, value.c_str(), size);
    return (int)value.size() + 1;
}

void ofd_set_active_body(fz_context *ctx, ofd_document *doc, int index)
{
    if (index < 0 || index >= (int)doc->bodies->size())
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: no document %d in the package", index);
    // Loaded before active changes, so a body that fails to load leaves the previous one active.
    ofd_load_body(ctx, doc, (*doc->bodies)[index]);
    doc->active = index;
}

fz_document *ofd_open_document(fz_context *ctx, fz_stream *stm, int doc_index, int doc_version)
{
    return ofd_open_document_with_package(ctx, ofd_open_package(ctx, stm), doc_index, doc_version);
}

// Takes over pkg in all cases: on failure it is dropped here, directly or with the document, and
// the caller must not drop it again.
fz_document *ofd_open_document_with_package(fz_context *ctx, ofd_package *pkg, int doc_index,
                                            int doc_version)
{
    ofd_document *doc = nullptr;
    fz_try(ctx) doc = fz_new_derived_document(ctx, ofd_document);
    fz_catch(ctx)
    {
        ofd_drop_package(ctx, pkg);
        fz_rethrow(ctx);
    }
    doc->pkg = pkg;
    // The package and the drop callback are set before the second try, since its catch relies on
    // ofd_drop_document to release whatever was built so far.
    doc->super.drop_document = ofd_drop_document;
    doc->super.count_pages = ofd_count_pages;
    doc->super.load_page = ofd_load_page;
    doc->super.lookup_metadata = ofd_lookup_metadata;
    doc->bodies = new std::vector<ofd_body *>;
    doc->template_ids = new std::vector<int>[2];
    fz_try(ctx)
    {
        ofd_read_ofd_xml(ctx, doc, doc_version);
        // An index out of range opens the first document, whereas ofd_set_active_body throws for
        // one. Index 0 exists, as ofd_read_ofd_xml has just made sure of a DocBody.
        if (doc_index < 0 || doc_index >= (int)doc->bodies->size())
            doc_index = 0;
        ofd_set_active_body(ctx, doc, doc_index);
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, &doc->super);
        fz_rethrow(ctx);
    }
    return &doc->super;
}
