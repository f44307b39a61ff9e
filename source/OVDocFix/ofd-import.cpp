/*
 * ofd-import.cpp: inserting pages of another OFD document.
 *
 * Each page comes with everything it draws: its templates, and every
 * resource it or they use (fonts, images, colour spaces, draw parameters,
 * composite units, and what those use in turn), with their files.  Every
 * object is given a new ID above the document's MaxUnitID: the two
 * documents number their objects independently, and an ID kept from the
 * other file would find this document's object of that ID.  References
 * that lead nowhere in the other file are dropped, for the same reason.
 * Annotations and seals stay behind: they belong to the other file's
 * pages as they were signed.
 *
 * The resources join the document's DocumentRes file (ofd-res-file.cpp);
 * page resources (PageRes) are merged into it too, each under its
 * own new ID, so that pages of the other file that reuse IDs in their own
 * resource files keep their own resources.  Links to pages that come along
 * point to their new IDs; links to pages that stay behind are dropped.
 *
 * What the other file shares is copied once and stays shared: a resource
 * (by the file that declares it and its ID), a data file (by the entry it
 * names, whatever the spelling of the reference), a content file that
 * several pages name, a template, a template file several templates name.
 * A small package can name one large
 * resource file from thousands of pages; copied per page, it would grow
 * into hundreds of megabytes that every page then reads.  A resource of a
 * PageRes file is read in the scope of the first page that uses it: files
 * whose resources mean different things on different pages are not seen.
 * What the copy adds is counted as it is made, against the package's total
 * limit; beyond it the insertion is refused.
 *
 * Nothing of this document changes until every page has been read: a page
 * that cannot be read refuses the insertion.
 */
#include "ofd-imp.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

/* Attributes that name another object by its ID. */
const char *const ref_attributes[] = {"DrawParam", "Font",      "ResourceID", "Substitution",
                                      "ImageMask", "ColorSpace", "Relative",  "Thumbnail"};

bool is_ref_attribute(const char *local)
{
    for (const char *r : ref_attributes)
        if (!strcmp(r, local))
            return true;
    return false;
}

const char *local_of(const char *name)
{
    const char *colon = strrchr(name, ':');
    return colon ? colon + 1 : name;
}

/* The PageRes files of one page or template of the other file, in the
 * order listed (keys of importer::res_files): as the reader does, an ID is
 * looked up in the first that has it. */
struct page_scope {
    std::vector<const std::string *> files;
};

/* A data file of the other file to copy once the pages are read. */
struct pending_file {
    std::string from; /* its path in the other file */
    std::string to;   /* its path here */
    uint64_t counted; /* bytes charged for it */
};

/* A template that comes along: its entry in our body, its BaseLoc, and the
 * other file's TemplatePage (for its Name and ZOrder). */
struct new_template {
    ofd_template tpl;
    std::string rel;
    pugi::xml_node declared;
};

struct importer {
    fz_context *ctx = nullptr;
    ofd_document *dst = nullptr, *src = nullptr;
    ofd_body *db = nullptr, *sb = nullptr;
    uint32_t next_id = 0;
    std::string prefix;    /* of this document's elements ("ofd:") */
    std::string ns;        /* their namespace */
    std::string res_path;  /* the resource file they join (package path) */
    std::string media_rel; /* the folder of their files, relative to Document.xml */
    pugi::xml_document *res_xml = nullptr;
    std::unordered_map<uint32_t, uint32_t> doc_ids;      /* other file's document resources */
    std::unordered_map<uint32_t, uint32_t> template_ids;
    std::unordered_map<uint32_t, const ofd_template *> source_templates; /* by ID, made on first use */
    std::unordered_map<uint32_t, pugi::xml_node> template_pages;         /* TemplatePage by ID */
    std::map<std::string, size_t> template_copies; /* template file -> index in templates */
    std::unordered_map<uint32_t, uint32_t> page_ids;
    std::map<std::string, std::string> media;            /* other file's entry -> our name */
    std::map<std::string, ofd_resources *> res_files;     /* other file's PageRes files, read once */
    std::map<std::pair<std::string, uint32_t>, uint32_t> page_res_ids; /* (file, ID) -> new ID */
    std::unordered_map<std::string, size_t> page_copies;  /* content file -> index in pages */
    std::vector<pending_file> pending;
    size_t added = 0; /* bytes the copy adds to the document, as far as it went */
    std::set<std::string> taken;                         /* paths chosen here */
    std::set<std::string> media_names;
    std::vector<std::pair<std::string, pugi::xml_document *>> xml_files;
    std::vector<std::pair<std::string, fz_buffer *>> data_files;
    std::vector<new_template> templates;
    ofd_page_list pages;
    std::vector<std::string> page_rels; /* BaseLoc of each new page */

    ~importer()
    {
        delete res_xml;
        for (auto &f : xml_files)
            delete f.second;
        for (auto &f : data_files)
            fz_drop_buffer(ctx, f.second);
        for (auto &f : res_files)
            ofd_drop_resources(ctx, f.second);
    }

    /* Counts bytes the copy adds; beyond the package's total limit the
     * insertion is refused before it reads or copies more. */
    void charge(uint64_t bytes)
    {
        const size_t limit = ofd_default_limits().max_total_size;
        if (bytes <= limit - added) {
            added += (size_t)bytes;
            return;
        }
        ofd_error e = {OFD_ERROR_TOO_LARGE, ""};
        snprintf(e.message, sizeof e.message,
                 "the pages to insert would add more than %zu MiB to the document", limit >> 20);
        throw e;
    }

    uint32_t new_id()
    {
        if (next_id >= 0xfffffff0u)
            throw ofd_error{FZ_ERROR_GENERIC, "the document has no free object ID"};
        return next_id++;
    }

    pugi::xml_document *load_xml(const std::string &path)
    {
        pugi::xml_document *xml = nullptr;
        ofd_guard(ctx, [&] { xml = ofd_load_xml_to_write(ctx, src->pkg, path); });
        return xml;
    }

    std::string claim_path(const std::string &dir, const char *stem, unsigned from, const char *tail)
    {
        std::string rel = ofd_unused_path(dst->pkg, taken, dir, stem, from, tail);
        taken.insert(ofd_path_in(dir, rel));
        return rel;
    }
};

/* Calls fn on node and every node below it, in document order. */
template <typename F> void for_each_below(pugi::xml_node node, F &&fn)
{
    for (pugi::xml_node n = node; n;) {
        fn(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != node && !n.next_sibling())
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
}

/* Renames an element and its descendants to this document's prefix: a
 * copied resource may come from a file with another prefix, which the new
 * resource file does not declare. */
void set_prefix(pugi::xml_node node, const std::string &prefix)
{
    for_each_below(node, [&](pugi::xml_node n) {
        if (n.type() == pugi::node_element)
            n.set_name((prefix + local_of(n.name())).c_str());
    });
}

/* Copies a media, font or profile file of the other file once (its bytes
 * are read after the pages, when the whole copy is known to fit); its name
 * in our BaseLoc folder, or "" when the file is missing there too or too
 * large for the reader to read. */
std::string import_file(importer &im, const std::string &path)
{
    const char *stored = ofd_stored_name(im.src->pkg, path);
    uint64_t size = 0;
    /* Missing in the other file: the object draws nothing there either. */
    if (!stored || !ofd_entry_size(im.src->pkg, path, &size) ||
        size > ofd_default_limits().max_entry_size)
        return "";
    auto known = im.media.find(stored);
    if (known != im.media.end())
        return known->second;
    im.charge(size);
    std::string base = path.substr(path.rfind('/') + 1);
    std::string name = base;
    size_t dot = base.rfind('.');
    for (int k = 1; im.media_names.count(name); k++)
        name = dot == std::string::npos ? base + "_" + std::to_string(k)
                                        : base.substr(0, dot) + "_" + std::to_string(k) + base.substr(dot);
    im.media_names.insert(name);
    im.pending.push_back({path, ofd_path_in(im.db->dir, im.media_rel + "/" + name), size});
    im.media[stored] = name;
    return name;
}

/* Reads the data files the copied resources name.  One that turns out
 * unreadable is left out: what names it draws nothing, as in the other
 * file. */
void import_pending_files(importer &im)
{
    for (const pending_file &f : im.pending) {
        fz_buffer *buf = nullptr;
        try {
            ofd_guard(im.ctx, [&] { buf = ofd_read_content_entry(im.ctx, im.src->pkg, f.from); });
        } catch (const ofd_error &e) {
            if (e.code == FZ_ERROR_MEMORY)
                throw;
            continue;
        }
        try {
            /* The directory may have understated the size. */
            if (buf->len > f.counted)
                im.charge(buf->len - f.counted);
            im.data_files.push_back({f.to, buf});
        } catch (...) {
            fz_drop_buffer(im.ctx, buf);
            throw;
        }
    }
}

/* Bytes a copied element takes as XML text, roughly: names, attributes
 * and text. */
size_t xml_size(pugi::xml_node node)
{
    size_t bytes = 0;
    for_each_below(node, [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) {
            bytes += strlen(n.value());
            return;
        }
        bytes += 2 * strlen(n.name()) + 5;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            bytes += strlen(a.name()) + strlen(a.value()) + 4;
    });
    return bytes;
}

/* The size of a file of the other file to copy as it is read; a directory
 * claiming more than the reader accepts counts as that much (the read
 * itself refuses it). */
uint64_t entry_size(importer &im, const std::string &path)
{
    uint64_t size = 0;
    ofd_entry_size(im.src->pkg, path, &size);
    return std::min<uint64_t>(size, ofd_default_limits().max_entry_size);
}

uint32_t import_ref(importer &im, page_scope *scope, uint32_t old);
uint32_t import_template(importer &im, uint32_t old);

uint32_t id_value(pugi::xml_attribute a)
{
    char *end = nullptr;
    unsigned long v = strtoul(a.value(), &end, 10);
    return end != a.value() && v <= 0xffffffffUL ? (uint32_t)v : 0;
}

/* Gives every object under root a new ID and maps its references; root's
 * own ID is left to the caller when keep_root_id is set. */
void rewrite(importer &im, pugi::xml_node root, page_scope *scope, bool keep_root_id)
{
    std::vector<pugi::xml_node> doomed;
    std::vector<std::pair<pugi::xml_node, pugi::xml_attribute>> dropped;
    for (pugi::xml_node n = root; n;) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (!strncmp(a.name(), "xmlns", 5))
                continue;
            const char *local = local_of(a.name());
            if (!strcmp(local, "ID")) {
                if (!(keep_root_id && n == root))
                    a = im.new_id();
            } else if (!strcmp(local, "TemplateID")) {
                uint32_t id = import_template(im, id_value(a));
                if (id)
                    a = id;
                else
                    doomed.push_back(n); /* a Template of nothing */
            } else if (is_ref_attribute(local)) {
                uint32_t id = import_ref(im, scope, id_value(a));
                if (id)
                    a = id;
                else
                    dropped.push_back({n, a});
            } else if (!strcmp(local, "PageID")) {
                auto it = im.page_ids.find(id_value(a));
                if (it != im.page_ids.end()) {
                    a = it->second;
                } else {
                    /* A link to a page that stays behind goes. */
                    pugi::xml_node action = n;
                    while (action && strcmp(ofd_local_name(action), "Action") != 0)
                        action = action.parent();
                    doomed.push_back(action ? action : n);
                }
            }
        }
        pugi::xml_node next = n.first_child();
        while (next && next.type() != pugi::node_element)
            next = next.next_sibling();
        if (!next) {
            for (pugi::xml_node up = n; up && up != root && !next; up = up.parent()) {
                next = up.next_sibling();
                while (next && next.type() != pugi::node_element)
                    next = next.next_sibling();
            }
        }
        n = next;
    }
    for (auto &d : dropped)
        d.first.remove_attribute(d.second);
    for (pugi::xml_node n : doomed)
        if (n.parent())
            n.parent().remove_child(n);
}

/* The group element (Fonts, MultiMedias, ...) of the new resource file. */
pugi::xml_node resource_group(importer &im, const char *local)
{
    pugi::xml_node root = im.res_xml->document_element();
    for (pugi::xml_node g = root.first_child(); g; g = g.next_sibling())
        if (!strcmp(ofd_local_name(g), local))
            return g;
    pugi::xml_node g = root.append_child((im.prefix + local).c_str());
    if (!g)
        throw std::bad_alloc();
    return g;
}

/* Copies a file that a resource names (the text of MediaFile or FontFile,
 * or a ColorSpace's Profile) and points the copy at it. */
void import_resource_files(importer &im, pugi::xml_node copy, const std::string &base)
{
    for (const char *child : {"MediaFile", "FontFile"}) {
        pugi::xml_node f = ofd_child(copy, child);
        if (!f)
            continue;
        std::string text = ofd_child_text(copy, child);
        std::string name = import_file(im, ofd_resolve(base, text.c_str()));
        /* A file missing in the other file stays missing: the object draws
         * as it did there (an image not at all, a font as a substitute). */
        if (name.empty())
            copy.remove_child(f);
        else
            f.text().set(name.c_str());
    }
    pugi::xml_attribute profile = ofd_attr(copy, "Profile");
    if (profile && *profile.value()) {
        std::string name = import_file(im, ofd_resolve(base, profile.value()));
        if (name.empty())
            copy.remove_attribute(profile);
        else
            profile = name.c_str();
    }
}

/* Copies a resource under a new ID, which goes into `slot` first: the
 * resource's own references may lead back to it (DrawParams may name each
 * other). */
uint32_t import_resource(importer &im, const ofd_resource &r, page_scope *scope, uint32_t &slot)
{
    uint32_t id = im.new_id();
    slot = id;
    im.charge(xml_size(r.node));
    pugi::xml_node copy =
        resource_group(im, ofd_local_name(r.node.parent())).append_copy(r.node);
    if (!copy)
        throw std::bad_alloc();
    set_prefix(copy, im.prefix);
    ofd_attr(copy, "ID") = id;
    import_resource_files(im, copy, r.base);
    rewrite(im, copy, scope, true);
    return id;
}

/* The new ID of what an ID of the other file names from a page (page
 * resources first, then the document's), copied on first use; 0 when it
 * names nothing there. */
uint32_t import_ref(importer &im, page_scope *scope, uint32_t old)
{
    if (!old)
        return 0;
    for (const std::string *file : scope ? scope->files : std::vector<const std::string *>()) {
        const ofd_resources *res = im.res_files[*file];
        auto it = res->by_id.find(old);
        if (it == res->by_id.end())
            continue;
        auto slot = im.page_res_ids.emplace(std::make_pair(*file, old), 0);
        if (!slot.second)
            return slot.first->second;
        return import_resource(im, it->second, scope, slot.first->second);
    }
    auto it = im.sb->res->by_id.find(old);
    if (it == im.sb->res->by_id.end())
        return 0;
    auto slot = im.doc_ids.emplace(old, 0);
    if (!slot.second)
        return slot.first->second;
    /* A document resource means the same on every page: its own
     * references are read in the document's scope. */
    return import_resource(im, it->second, nullptr, slot.first->second);
}

/* Loads the PageRes files a page or template names into its scope and
 * takes them out of the copy: their resources go into the new file. */
void load_page_scope(importer &im, pugi::xml_node root, const std::string &dir, page_scope *scope)
{
    std::vector<pugi::xml_node> listed;
    for (pugi::xml_node r = ofd_child(root, "PageRes"); r; r = ofd_next(r, "PageRes"))
        listed.push_back(r);
    for (pugi::xml_node r : listed) {
        std::string path = ofd_resolve(dir, r.child_value());
        root.remove_child(r);
        if (path.empty())
            continue;
        auto file = im.res_files.emplace(path, nullptr);
        if (file.second) {
            file.first->second = new ofd_resources;
            ofd_guard(im.ctx, [&] {
                ofd_load_resource_file(im.ctx, im.src->pkg, file.first->second, path);
            });
        }
        const std::string *key = &file.first->first;
        if (std::find(scope->files.begin(), scope->files.end(), key) == scope->files.end())
            scope->files.push_back(key);
    }
}

/* Indexes the other file's templates and their TemplatePage declarations
 * by ID once: looking each up by a walk of the lists made thousands of
 * templates cost their square. */
void index_templates(importer &im)
{
    if (!im.source_templates.empty() || im.sb->templates.empty())
        return;
    for (const ofd_template &t : im.sb->templates)
        im.source_templates.emplace(t.id, &t); /* the first of an ID, as the reader takes */
    pugi::xml_node common = ofd_child(im.sb->xml->document_element(), "CommonData");
    for (pugi::xml_node t = ofd_child(common, "TemplatePage"); t; t = ofd_next(t, "TemplatePage"))
        im.template_pages.emplace(ofd_attr_id(t, "ID"), t);
}

uint32_t import_template(importer &im, uint32_t old)
{
    auto known = im.template_ids.find(old);
    if (known != im.template_ids.end())
        return known->second;
    index_templates(im);
    auto found = im.source_templates.find(old);
    if (!old || found == im.source_templates.end())
        return 0;
    const ofd_template *tpl = found->second;
    uint32_t id = im.new_id();
    im.template_ids[old] = id;
    new_template made;
    made.tpl.id = id;
    made.tpl.foreground = tpl->foreground;
    auto declared = im.template_pages.find(old);
    if (declared != im.template_pages.end())
        made.declared = declared->second;
    /* Its entry in Document.xml. */
    im.charge(xml_size(made.declared) + 32);
    /* Templates that name one file there share its copy here (the file is
     * known by its stored entry, whatever the spelling of the reference). */
    const char *stored = ofd_stored_name(im.src->pkg, tpl->loc);
    const std::string key = stored ? std::string(stored) : tpl->loc;
    auto copied = im.template_copies.find(key);
    if (copied != im.template_copies.end()) {
        made.rel = im.templates[copied->second].rel;
        made.tpl.loc = im.templates[copied->second].tpl.loc;
        im.templates.push_back(made);
        return id;
    }
    im.charge(entry_size(im, tpl->loc));
    pugi::xml_document *xml = im.load_xml(tpl->loc);
    im.xml_files.push_back({std::string(), xml});
    size_t slot = im.xml_files.size() - 1;
    made.rel = im.claim_path(im.db->dir, "Tpls/Tpl_",
                             (unsigned)(im.db->templates.size() + im.templates.size()), "/Content.xml");
    made.tpl.loc = ofd_path_in(im.db->dir, made.rel);
    im.xml_files[slot].first = made.tpl.loc;
    /* Known before its own references are followed: a template file may
     * name templates that name it. */
    im.template_copies[key] = im.templates.size();
    im.templates.push_back(made);
    page_scope scope;
    load_page_scope(im, xml->document_element(), ofd_dirname(tpl->loc), &scope);
    rewrite(im, xml->document_element(), &scope, false);
    return id;
}

/* Reads one page of the other file into a new content file; id is its
 * new ID. */
void import_page(importer &im, const ofd_page_ref &ref, uint32_t id)
{
    const std::string &loc = ofd_page_loc(im.sb, ref);
    if (loc.empty())
        throw ofd_error{FZ_ERROR_SYNTAX, "a page of the inserted file has no content file"};
    ofd_page_ref made;
    made.id = id;
    /* Pages that share a content file there share its copy here. */
    auto copied = im.page_copies.find(loc);
    if (copied != im.page_copies.end()) {
        made.loc = im.pages[copied->second].loc;
        std::string rel = im.page_rels[copied->second];
        im.page_rels.push_back(rel);
        im.pages.push_back(made);
        return;
    }
    im.charge(entry_size(im, loc));
    pugi::xml_document *xml = im.load_xml(loc);
    im.xml_files.push_back({std::string(), xml});
    size_t slot = im.xml_files.size() - 1;
    pugi::xml_node root = xml->document_element();
    page_scope scope;
    load_page_scope(im, root, ofd_dirname(loc), &scope);
    rewrite(im, root, &scope, false);
    /* A page without a size of its own had the other document's default. */
    pugi::xml_node area = ofd_child(root, "Area");
    if (!ofd_child(area, "PhysicalBox")) {
        std::string prefix(root.name(), strlen(root.name()) - strlen(local_of(root.name())));
        if (!area)
            area = root.insert_child_before((prefix + "Area").c_str(), ofd_child(root, "Content"));
        if (!area)
            area = root.append_child((prefix + "Area").c_str());
        area.prepend_child((prefix + "PhysicalBox").c_str())
            .text()
            .set(ofd_format_box(im.sb->page_area).c_str());
    }
    std::string rel = im.claim_path(im.db->dir, "Pages/Page_",
                                    (unsigned)(im.db->pages.size() + im.pages.size()),
                                    "/Content.xml");
    im.xml_files[slot].first = ofd_path_in(im.db->dir, rel);
    made.loc = im.xml_files[slot].first;
    im.page_copies[loc] = im.pages.size();
    im.pages.push_back(made);
    im.page_rels.push_back(rel);
}

/* Reads everything the pages need; nothing of this document changes. */
void import_prepare(importer &im, const std::vector<int> &indexes)
{
    pugi::xml_node droot = im.db->xml->document_element();
    const char *rn = droot.name();
    im.prefix = std::string(rn, strlen(rn) - strlen(local_of(rn)));
    im.ns = ofd_namespace_of(droot);
    /* The resources join the document's DocumentRes; their files keep a
     * folder of their own below its base. */
    ofd_new_resource_paths(im.ctx, im.dst, im.db, &im.res_path, &im.media_rel);
    im.res_xml = new pugi::xml_document;
    pugi::xml_node res = im.res_xml->append_child((im.prefix + "Res").c_str());
    std::string xmlns =
        im.prefix.empty() ? "xmlns" : "xmlns:" + im.prefix.substr(0, im.prefix.size() - 1);
    res.append_attribute(xmlns.c_str()) = im.ns.c_str();
    res.append_attribute("BaseLoc") = im.media_rel.c_str();
    /* New page IDs first: links between pages that come along follow them.
     * (Pages that share an ID in an untidy file still get one each.) */
    std::vector<uint32_t> ids;
    for (int i : indexes) {
        ids.push_back(im.new_id());
        im.page_ids.emplace(im.sb->pages[(size_t)i].id, ids.back());
    }
    for (size_t k = 0; k < indexes.size(); k++)
        import_page(im, im.sb->pages[(size_t)indexes[k]], ids[k]);
    import_pending_files(im);
}

/* Puts the prepared pages, files and list entries into this document. */
void import_commit(importer &im, int index)
{
    fz_context *ctx = im.ctx;
    ofd_document *dst = im.dst;
    ofd_body *db = im.db;
    db->pages.reserve(db->pages.size() + im.pages.size());
    db->templates.reserve(db->templates.size() + im.templates.size());
    bool has_res = im.res_xml->document_element().first_child();
    ofd_guard(ctx, [&] { ofd_touch_body(ctx, dst, db); });
    std::vector<pugi::xml_node> nodes;
    std::vector<std::string> paths;
    try {
        for (const new_template &t : im.templates) {
            pugi::xml_node el = ofd_add_common_element(db, "TemplatePage");
            nodes.push_back(el);
            el.append_attribute("ID") = t.tpl.id;
            if (pugi::xml_attribute name = ofd_attr(t.declared, "Name"))
                el.append_attribute("Name") = name.value();
            if (pugi::xml_attribute z = ofd_attr(t.declared, "ZOrder"))
                el.append_attribute("ZOrder") = z.value();
            el.append_attribute("BaseLoc") = t.rel.c_str();
        }
        for (size_t i = 0; i < im.pages.size(); i++)
            nodes.push_back(ofd_add_page_element(db, index + (int)i, im.pages[i].id, im.page_rels[i]));
        for (auto &f : im.xml_files) {
            pugi::xml_document *xml = f.second;
            f.second = nullptr; /* the change table owns it now, even on failure */
            paths.push_back(f.first);
            ofd_guard(ctx, [&] { ofd_put_xml(ctx, dst, f.first, xml); });
        }
        for (auto &f : im.data_files) {
            paths.push_back(f.first);
            ofd_guard(ctx, [&] { ofd_put_data(ctx, dst, f.first, f.second); });
        }
        if (has_res) {
            pugi::xml_document *xml = im.res_xml;
            im.res_xml = nullptr; /* taken, and taken back on failure, by the call */
            ofd_add_resource_file(ctx, dst, db, im.res_path, xml, std::string(), nullptr, 0);
        }
    } catch (...) {
        for (pugi::xml_node n : nodes)
            n.parent().remove_child(n);
        for (const std::string &p : paths)
            ofd_forget_change(ctx, dst->pkg, p);
        throw;
    }
    /* Room was reserved and the entries move: nothing below can fail. */
    for (new_template &t : im.templates)
        db->templates.push_back(std::move(t.tpl));
    for (ofd_page_ref &p : im.pages)
        p.serial = db->next_serial++;
    db->pages.insert(db->pages.begin() + index, std::make_move_iterator(im.pages.begin()),
                     std::make_move_iterator(im.pages.end()));
    ofd_guard(ctx, [&] { ofd_claim_ids(ctx, dst, db, im.next_id - 1); });
}

} // namespace

bool ofd_import_pages(fz_context *ctx, ofd_document *dst, ofd_document *src,
                      const std::vector<int> &indexes, int index, ofd_error *err)
{
    ofd_body *db = ofd_active_body(dst);
    ofd_body *sb = ofd_active_body(src);
    if (index < 0 || index > (int)db->pages.size())
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no position %d", index + 1);
    for (int i : indexes)
        if (i < 0 || i >= (int)sb->pages.size())
            return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no page %d in the file", i + 1);
    uint32_t first = ofd_first_free_id(db);
    if (!first)
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "the document has no free object ID");
    try {
        importer im;
        im.ctx = ctx;
        im.dst = dst;
        im.src = src;
        im.db = db;
        im.sb = sb;
        im.next_id = first;
        import_prepare(im, indexes);
        import_commit(im, index);
        return true;
    } catch (const ofd_error &e) {
        *err = e;
    } catch (...) {
        err->code = FZ_ERROR_MEMORY;
        snprintf(err->message, sizeof err->message, "out of memory");
    }
    return false;
}
