/*
 * ofd-customtag.cpp: the custom-tag files of an OFD package (the semantic
 * tree): reading the list and its files, the page objects that tags link
 * to, and handing changed files to the writer.
 *
 * Tag files come from many writers: with a declared prefix (fp:eInvoice),
 * with an undeclared "ofd:" on ObjectRef, even with an empty prefix
 * (":eInvoice").  Elements are matched by local name, and a file that
 * cannot be read is left out and kept as it is.
 */
#include "zel-customtag-imp.h"

#include <string.h>

#define OFD_TAG_MAX_DEPTH 64

bool ofd_tags_is_reserved(pugi::xml_node elem)
{
    const char *local = ofd_local_name(elem);
    return !strcmp(local, "ObjectRef") || !strcmp(local, "ObjectData");
}

static zel_customtag_s *ofd_tags_new_node(engine_tag_store *store, zel_customtag_s *parent,
                                          pugi::xml_node elem, int file)
{
    zel_customtag_s *node = new zel_customtag_s;
    node->store = store;
    node->parent = parent;
    node->elem = elem;
    node->file = file;
    node->dead = false;
    node->name = ofd_local_name(elem);
    store->all.push_back(node);
    return node;
}

void ofd_tags_build_children(engine_tag_store *store, zel_customtag_s *node)
{
    for (pugi::xml_node c = node->elem.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || ofd_tags_is_reserved(c))
            continue;
        zel_customtag_s *child = ofd_tags_new_node(store, node, c, node->file);
        node->children.push_back(child);
        ofd_tags_build_children(store, child);
    }
}

/* Deepest element nesting below (and including) root, counted without
 * recursion. */
namespace {
struct ofd_tags_depth_walker : pugi::xml_tree_walker {
    int deepest = 0;
    bool for_each(pugi::xml_node &node) override
    {
        if (node.type() == pugi::node_element && depth() + 1 > deepest)
            deepest = depth() + 1;
        return true;
    }
};
} // namespace

static int ofd_tags_depth(pugi::xml_node root)
{
    ofd_tags_depth_walker walker;
    root.traverse(walker);
    return walker.deepest + 1;
}

static void ofd_tags_note(engine_tag_store *store, const std::string &what)
{
    if (store->problems.size() > 4096)
        return;
    if (!store->problems.empty())
        store->problems += "; ";
    store->problems += what;
}

/* Parses one tag file; null (and a note) when it cannot be used. */
static pugi::xml_document *ofd_tags_read_file(fz_context *ctx, ofd_document *doc,
                                              engine_tag_store *store, const std::string &path)
{
    pugi::xml_document *xml = nullptr;
    try {
        ofd_guard(ctx, [&] { xml = ofd_load_xml_to_write(ctx, doc->pkg, path); });
    } catch (const ofd_error &e) {
        if (e.code == FZ_ERROR_MEMORY)
            throw;
        ofd_tags_note(store, path + ": " + e.message);
        xml = nullptr;
    }
    if (!xml)
        return nullptr;
    pugi::xml_node root = xml->document_element();
    if (!root) {
        ofd_tags_note(store, path + ": no root element");
    } else if (ofd_tags_depth(root) > OFD_TAG_MAX_DEPTH) {
        ofd_tags_note(store, path + ": tags nested deeper than 64");
    } else {
        return xml;
    }
    delete xml;
    return nullptr;
}

void ofd_tags_load(fz_context *ctx, ofd_document *doc, engine_tag_store *store)
{
    ofd_body *body = ofd_active_body(doc);
    store->body = body;
    store->loaded = true;
    if (!body || !body->xml)
        return;
    std::string ref = ofd_child_text(body->xml->document_element(), "CustomTags");
    if (ref.empty())
        return;
    std::string list_path = ofd_resolve(body->dir, ref.c_str());
    if (list_path.empty()) {
        ofd_tags_note(store, "the tag list's path leaves the package");
        return;
    }
    store->list_path = list_path;
    pugi::xml_document *list = ofd_tags_read_file(ctx, doc, store, list_path);
    if (!list)
        return; /* kept as it is; the document has no readable tags */
    store->list = list;
    std::string dir = ofd_dirname(list_path);
    pugi::xml_node root = list->document_element();
    for (pugi::xml_node e = ofd_child(root, "CustomTag"); e; e = ofd_next(e, "CustomTag")) {
        std::string loc = ofd_child_text(e, "FileLoc");
        std::string path = loc.empty() ? std::string() : ofd_resolve(dir, loc.c_str());
        if (path.empty()) {
            ofd_tags_note(store, "a CustomTag without a usable FileLoc");
            continue;
        }
        pugi::xml_document *xml = ofd_tags_read_file(ctx, doc, store, path);
        if (!xml)
            continue;
        engine_tag_file f;
        f.path = path;
        f.xml = xml;
        f.entry = e;
        store->files.push_back(f);
        int index = (int)store->files.size() - 1;
        zel_customtag_s *node = ofd_tags_new_node(store, nullptr, xml->document_element(), index);
        store->roots.push_back(node);
        ofd_tags_build_children(store, node);
    }
}

/* Whether the table must be handed the DOM: on its first edit, and again
 * after a seal fixed the file's bytes and retired the DOM the table held. */
static bool ofd_tags_needs_put(ofd_document *doc, bool owned, pugi::xml_document *xml,
                               const std::string &path)
{
    return xml && (owned || ofd_lookup_changed_xml(doc->pkg, path) != xml);
}

void ofd_tags_touch(fz_context *ctx, ofd_document *doc, engine_tag_store *store, int file)
{
    if (file < 0) {
        if (ofd_tags_needs_put(doc, store->list_owned, store->list, store->list_path)) {
            store->list_owned = false; /* the table owns it even when the call throws */
            ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, store->list_path, store->list); });
        }
        return;
    }
    engine_tag_file &f = store->files[(size_t)file];
    if (ofd_tags_needs_put(doc, f.owned, f.xml, f.path)) {
        f.owned = false;
        ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, f.path, f.xml); });
    }
}

void ofd_tags_ensure_list(fz_context *ctx, ofd_document *doc, engine_tag_store *store)
{
    if (store->list)
        return;
    ofd_body *body = store->body;
    if (!body || !body->xml) {
        ofd_error e = {FZ_ERROR_GENERIC, "no document body"};
        throw e;
    }
    pugi::xml_node droot = body->xml->document_element();
    pugi::xml_node element = ofd_child(droot, "CustomTags");
    std::string path;
    if (element) {
        /* Named, but missing or unreadable: a new list takes a new name,
         * and the old file stays as it is. */
        std::string rel = ofd_unused_path(doc->pkg, {}, body->dir, "Tags/CustomTags_", 0, ".xml");
        path = ofd_path_in(body->dir, rel);
        element.text().set(rel.c_str());
    } else {
        std::string rel = "Tags/CustomTags.xml";
        path = ofd_path_in(body->dir, rel);
        if (ofd_path_in_use(doc->pkg, path)) {
            rel = ofd_unused_path(doc->pkg, {}, body->dir, "Tags/CustomTags_", 0, ".xml");
            path = ofd_path_in(body->dir, rel);
        }
        /* The schema's order: CustomTags comes after everything but
         * Extensions. */
        element = ofd_add_element(droot, "CustomTags", ofd_child(droot, "Extensions"));
        element.text().set(rel.c_str());
    }
    ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
    pugi::xml_document *list = new pugi::xml_document;
    pugi::xml_node root = list->append_child("ofd:CustomTags");
    root.append_attribute("xmlns:ofd") = OFD_DEFAULT_NAMESPACE;
    store->list = list;
    store->list_path = path;
    store->list_owned = true;
    ofd_tags_touch(ctx, doc, store, -1);
}

/* The prefix of an element's name, with its colon ("" without). */
static std::string ofd_tags_prefix(pugi::xml_node elem)
{
    const char *name = elem.name();
    const char *colon = strrchr(name, ':');
    return colon ? std::string(name, (size_t)(colon - name + 1)) : std::string();
}

/* Copies the namespace declarations in scope at `from` that `to` (a new
 * root) does not make itself, so that a tag moved to a file of its own
 * keeps the meaning of its prefixes. */
static void ofd_tags_copy_namespaces(pugi::xml_node from, pugi::xml_node to)
{
    for (pugi::xml_node n = from; n && n.type() == pugi::node_element; n = n.parent())
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (!strncmp(a.name(), "xmlns", 5) && !to.attribute(a.name()))
                to.append_attribute(a.name()) = a.value();
}

int ofd_tags_new_file(fz_context *ctx, ofd_document *doc, engine_tag_store *store,
                      pugi::xml_node root, const char *type_id, pugi::xml_node anchor, bool after)
{
    ofd_tags_ensure_list(ctx, doc, store);
    std::string dir = ofd_dirname(store->list_path);
    /* A free name: in neither the package nor the change table, and named
     * by no entry of the list (an entry whose file is missing keeps its
     * name, so that nothing else answers to it). */
    std::set<std::string> listed;
    for (pugi::xml_node e = ofd_child(store->list->document_element(), "CustomTag"); e;
         e = ofd_next(e, "CustomTag")) {
        std::string loc = ofd_child_text(e, "FileLoc");
        if (!loc.empty())
            listed.insert(ofd_resolve(dir, loc.c_str()));
    }
    std::string rel;
    for (unsigned k = (unsigned)store->files.size();; k++) {
        rel = "Tag_" + std::to_string(k) + ".xml";
        std::string candidate = ofd_path_in(dir, rel);
        if (!listed.count(candidate) && !ofd_path_in_use(doc->pkg, candidate))
            break;
    }
    std::string path = ofd_path_in(dir, rel);

    pugi::xml_document *xml = new pugi::xml_document;
    pugi::xml_node copy = xml->append_copy(root);
    ofd_tags_copy_namespaces(root.parent(), copy);

    pugi::xml_node list = store->list->document_element();
    std::string prefix = ofd_tags_prefix(list);
    std::string entry_name = prefix + "CustomTag";
    pugi::xml_node entry = !anchor ? list.append_child(entry_name.c_str())
                           : after ? list.insert_child_after(entry_name.c_str(), anchor)
                                   : list.insert_child_before(entry_name.c_str(), anchor);
    entry.append_attribute("TypeID") = type_id ? type_id : "";
    entry.append_child((prefix + "FileLoc").c_str()).text().set(rel.c_str());

    engine_tag_file f;
    f.path = path;
    f.xml = xml;
    f.entry = entry;
    store->files.push_back(f);
    int index = (int)store->files.size() - 1;
    ofd_tags_touch(ctx, doc, store, -1);
    ofd_tags_touch(ctx, doc, store, index);
    return index;
}

engine_tag_content *ofd_tags_content(fz_context *ctx, ofd_document *doc, engine_tag_store *store,
                                     const std::string &path)
{
    auto it = store->contents.find(path);
    if (it != store->contents.end())
        return it->second.xml ? &it->second : nullptr;
    engine_tag_content &c = store->contents[path];
    try {
        ofd_guard(ctx, [&] { c.xml = ofd_load_xml(ctx, doc->pkg, path); });
    } catch (const ofd_error &e) {
        if (e.code == FZ_ERROR_MEMORY)
            throw;
        c.xml = nullptr;
    }
    if (!c.xml)
        return nullptr;
    /* Every element with an ID under the content, in document order; the
     * first of a (broken) repeated ID wins. */
    pugi::xml_node content = ofd_child(c.xml->document_element(), "Content");
    for (pugi::xml_node n = content.first_child(); n;) {
        if (n.type() == pugi::node_element) {
            uint32_t id = ofd_attr_id(n, "ID");
            if (id && !c.by_id.count(id))
                c.by_id.emplace(id, n);
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != content && !n.next_sibling())
            n = n.parent();
        if (!n || n == content)
            break;
        n = n.next_sibling();
    }
    return &c;
}

pugi::xml_node ofd_tags_find_object(fz_context *ctx, ofd_document *doc, engine_tag_store *store,
                                    int index, uint32_t id)
{
    ofd_body *body = store->body;
    if (!body || index < 0 || index >= (int)body->pages.size() || id == 0)
        return pugi::xml_node();
    engine_tag_content *page = ofd_tags_content(ctx, doc, store, ofd_page_loc(body, body->pages[(size_t)index]));
    if (!page)
        return pugi::xml_node();
    auto hit = page->by_id.find(id);
    if (hit != page->by_id.end())
        return hit->second;
    pugi::xml_node proot = page->xml->document_element();
    for (pugi::xml_node t = ofd_child(proot, "Template"); t; t = ofd_next(t, "Template")) {
        uint32_t tid = ofd_attr_id(t, "TemplateID");
        for (const ofd_template &tpl : body->templates) {
            if (tpl.id != tid)
                continue;
            engine_tag_content *c = ofd_tags_content(ctx, doc, store, tpl.loc);
            if (!c)
                continue;
            auto found = c->by_id.find(id);
            if (found != c->by_id.end())
                return found->second;
        }
    }
    return pugi::xml_node();
}

bool engine_tag_name_ok(const char *name)
{
    if (!name || !*name)
        return false;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
        unsigned char c = *p;
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (p == (const unsigned char *)name ? !letter : !(letter || other))
            return false;
    }
    return true;
}
