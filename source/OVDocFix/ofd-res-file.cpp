/*
 * ofd-res-file.cpp: where a document's new resources go.
 *
 * Fonts, pictures, draw parameters and composite units that edits add go
 * into the document's own DocumentRes file: the first one Document.xml
 * lists that the package holds and that can be read.  A document without
 * one gets a single new "DocumentRes.xml" (beside any PublicRes), and later
 * additions join it.  Readers that look at one DocumentRes per document see
 * everything, and a document edited many times keeps one resource file.
 * The data files of each addition go into a folder of their own ("Added_N")
 * below the DocumentRes file's BaseLoc folder, so no two additions share a
 * name.
 *
 * Reading still takes every PublicRes and DocumentRes a document lists:
 * other producers write several.
 *
 * Everything goes through the change table (ofd-writer.cpp).  A failed
 * addition takes back the elements it appended and the files it stored,
 * and a resource file it had only begun to edit reads as stored again.
 */
#include "ofd-imp.h"

#include <string.h>

#include <memory>

namespace {

/* The Res element's groups, in the order the schema gives them. */
const char *const res_groups[] = {"ColorSpaces", "DrawParams", "Fonts", "MultiMedias", "CompositeGraphicUnits"};
const int res_group_count = (int)(sizeof(res_groups) / sizeof(res_groups[0]));

int group_rank(const char *local)
{
    for (int r = 0; r < res_group_count; r++)
        if (!strcmp(res_groups[r], local))
            return r;
    return res_group_count;
}

/* The folder a resource file's references are relative to. */
std::string res_base_of(pugi::xml_node root, const std::string &path)
{
    std::string base = ofd_resolve(ofd_dirname(path), ofd_attr(root, "BaseLoc").value());
    return base.empty() ? ofd_dirname(path) : base;
}

/* `path` relative to `dir` when it lies in it (or is it: ""); false when it
 * lies elsewhere. */
bool relative_to(const std::string &dir, const std::string &path, std::string *rel)
{
    if (dir.empty() || path == dir) {
        *rel = path == dir ? std::string() : path;
        return true;
    }
    if (path.compare(0, dir.size() + 1, dir + "/") != 0)
        return false;
    *rel = path.substr(dir.size() + 1);
    return true;
}

/* The resource file new resources join: its package path and its base
 * folder; false when the body lists none that the package holds and that
 * reads as a Res file whose base lies in the body's folder. */
bool current_document_res(fz_context *ctx, ofd_document *doc, ofd_body *body, std::string *path,
                          std::string *base)
{
    pugi::xml_node common = ofd_child(body->xml->document_element(), "CommonData");
    for (pugi::xml_node r = ofd_child(common, "DocumentRes"); r; r = ofd_next(r, "DocumentRes")) {
        std::string p = ofd_resolve(body->dir, r.child_value());
        if (p.empty() || !ofd_path_in_use(doc->pkg, p) || ofd_entry_omitted(doc->pkg, p))
            continue;
        pugi::xml_document *xml = ofd_lookup_changed_xml(doc->pkg, p);
        std::unique_ptr<pugi::xml_document> loaded;
        if (!xml) {
            try {
                ofd_guard(ctx, [&] { loaded.reset(ofd_load_xml(ctx, doc->pkg, p)); });
            } catch (const ofd_error &e) {
                if (e.code == FZ_ERROR_MEMORY)
                    throw;
                continue;
            }
            xml = loaded.get();
        }
        pugi::xml_node root = xml->document_element();
        std::string b = res_base_of(root, p), rel;
        if (strcmp(ofd_local_name(root), "Res") != 0 || !relative_to(body->dir, b, &rel))
            continue;
        *path = p;
        *base = b;
        return true;
    }
    return false;
}

/* The group `local` of the Res element; made in its place when missing
 * (noted in `made`). */
pugi::xml_node res_group(pugi::xml_node root, const char *local, std::vector<pugi::xml_node> *made)
{
    int rank = group_rank(local);
    pugi::xml_node before;
    for (pugi::xml_node g = root.first_child(); g; g = g.next_sibling()) {
        if (g.type() != pugi::node_element)
            continue;
        if (!strcmp(ofd_local_name(g), local))
            return g;
        if (!before && group_rank(ofd_local_name(g)) > rank)
            before = g;
    }
    pugi::xml_node g = ofd_add_element(root, local, before);
    if (!g)
        throw std::bad_alloc();
    made->push_back(g);
    return g;
}

/* Names every element of the copy with the target file's prefix, and
 * makes its file references relative to the target's base: `sub` is the
 * addition's folder within it. */
void adapt_copy(pugi::xml_node node, const std::string &prefix, const std::string &sub)
{
    if (node.type() != pugi::node_element)
        return;
    const char *local = ofd_local_name(node);
    std::string local_name(local);
    if (!node.set_name((prefix + local_name).c_str()))
        throw std::bad_alloc();
    auto move_ref = [&](const char *ref) -> std::string {
        return !*ref || *ref == '/' || sub.empty() ? std::string(ref) : sub + "/" + ref;
    };
    if (local_name == "FontFile" || local_name == "MediaFile") {
        std::string ref = move_ref(node.child_value());
        if (!node.text().set(ref.c_str()))
            throw std::bad_alloc();
    }
    if (pugi::xml_attribute profile = ofd_attr(node, "Profile")) {
        std::string ref = move_ref(profile.value());
        if (!profile.set_value(ref.c_str()))
            throw std::bad_alloc();
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        adapt_copy(c, prefix, sub);
}

std::string prefix_of(pugi::xml_node root)
{
    const char *name = root.name();
    const char *colon = strrchr(name, ':');
    return colon ? std::string(name, colon - name + 1) : std::string();
}

/* Appends the items of `given` (a Res document whose references are
 * relative to `media_path`) to the resource file at `path`, and lists them
 * among the body's resources, which keep `given` from then on (the
 * elements are read there, as every resource file's are).  Throws with
 * everything taken back. */
void merge_into(fz_context *ctx, ofd_document *doc, ofd_body *body, const std::string &path,
                std::unique_ptr<pugi::xml_document> &given, const std::string &media_path)
{
    const bool was_changed = ofd_has_changed_entry(doc->pkg, path);
    std::vector<pugi::xml_node> added;
    std::vector<uint32_t> listed;
    try {
        pugi::xml_document *target = nullptr;
        ofd_guard(ctx, [&] { target = ofd_edit_xml(ctx, doc, path); });
        pugi::xml_node root = target->document_element(), from = given->document_element();
        const std::string base = res_base_of(root, path), prefix = prefix_of(root);
        std::string sub;
        relative_to(base, media_path, &sub);
        for (pugi::xml_node group = from.first_child(); group; group = group.next_sibling()) {
            if (group.type() != pugi::node_element)
                continue;
            pugi::xml_node into = res_group(root, ofd_local_name(group), &added);
            for (pugi::xml_node item = group.first_child(); item; item = item.next_sibling()) {
                if (item.type() != pugi::node_element)
                    continue;
                adapt_copy(item, prefix_of(from), sub);
                pugi::xml_node copy = into.append_copy(item);
                if (!copy)
                    throw std::bad_alloc();
                added.push_back(copy);
                adapt_copy(copy, prefix, std::string());
                if (uint32_t id = ofd_attr_id(item, "ID")) {
                    ofd_resource r;
                    r.node = item;
                    r.base = base;
                    if (body->res->by_id.emplace(id, r).second)
                        listed.push_back(id);
                }
            }
        }
        if (!from.attribute("BaseLoc").set_value(ofd_attr(root, "BaseLoc").value()))
            throw std::bad_alloc();
        body->res->files.push_back(given.get());
        given.release();
    } catch (...) {
        for (uint32_t id : listed)
            body->res->by_id.erase(id);
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            it->parent().remove_child(*it);
        if (!was_changed)
            ofd_forget_change(ctx, doc->pkg, path);
        throw;
    }
}

/* Whether an element holds no element. */
bool holds_no_element(pugi::xml_node node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return false;
    return true;
}

/* stem, else stem_1, stem_2...: the first name that no file or folder in
 * `dir` uses. */
std::string unused_folder(ofd_package *pkg, const std::string &dir, const std::string &stem, bool plain)
{
    for (unsigned k = plain ? 0 : 1;; k++) {
        std::string name = k ? stem + "_" + std::to_string(k) : stem;
        std::string path = ofd_path_in(dir, name);
        if (!ofd_path_in_use(pkg, path) && !ofd_folder_in_use(pkg, path))
            return name;
    }
}

void drop_entry(fz_context *ctx, ofd_document *doc, const std::string &path)
{
    ofd_forget_change(ctx, doc->pkg, path);
    if (ofd_has_entry(ctx, doc->pkg, path))
        ofd_omit_entry(ctx, doc, path);
}

} // namespace

void ofd_new_resource_paths(fz_context *ctx, ofd_document *doc, ofd_body *body, std::string *rel,
                            std::string *media)
{
    static const std::set<std::string> none;
    std::string path, base, base_rel;
    if (current_document_res(ctx, doc, body, &path, &base)) {
        relative_to(body->dir, base, &base_rel);
        *rel = path;
        /* Not named after the base: some readers take a reference that
         * holds the BaseLoc text as already based. */
        *media = unused_folder(doc->pkg, base, "Added", false);
        if (!base_rel.empty())
            *media = base_rel + "/" + *media;
        return;
    }
    std::string file = "DocumentRes.xml";
    if (ofd_path_in_use(doc->pkg, ofd_path_in(body->dir, file)))
        file = ofd_unused_path(doc->pkg, none, body->dir, "DocumentRes_", 1, ".xml");
    *rel = ofd_path_in(body->dir, file);
    *media = unused_folder(doc->pkg, body->dir, "Res", true);
}

void ofd_add_resource_file(fz_context *ctx, ofd_document *doc, ofd_body *body, const std::string &rel,
                           pugi::xml_document *xml, const std::string &data_path, const unsigned char *data,
                           size_t len)
{
    std::unique_ptr<pugi::xml_document> owned(xml);
    const bool merge = ofd_path_in_use(doc->pkg, rel);
    pugi::xml_node listed;
    try {
        if (!body->res)
            throw ofd_error{FZ_ERROR_GENERIC, "the document's resources cannot be read"};
        if (data)
            ofd_guard(ctx, [&] {
                fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, data, len);
                fz_try(ctx) ofd_put_data(ctx, doc, data_path, buf);
                fz_always(ctx) fz_drop_buffer(ctx, buf);
                fz_catch(ctx) fz_rethrow(ctx);
            });
        pugi::xml_node given = owned->document_element();
        if (merge) {
            std::string media = ofd_path_in(body->dir, ofd_attr(given, "BaseLoc").value());
            merge_into(ctx, doc, body, rel, owned, media);
            return;
        }
        std::string entry;
        relative_to(body->dir, rel, &entry);
        ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
        listed = ofd_add_common_element(body, "DocumentRes");
        if (!listed.text().set(entry.c_str()))
            throw std::bad_alloc();
        pugi::xml_document *put = owned.release(); /* the change table owns it now, even on failure */
        ofd_guard(ctx, [&] {
            ofd_put_xml(ctx, doc, rel, put);
            ofd_load_resource_file(ctx, doc->pkg, body->res, rel);
        });
    } catch (...) {
        if (listed)
            listed.parent().remove_child(listed);
        if (data)
            ofd_forget_change(ctx, doc->pkg, data_path);
        if (!merge)
            ofd_forget_change(ctx, doc->pkg, rel);
        throw;
    }
}

void ofd_remove_resources(fz_context *ctx, ofd_document *doc, ofd_body *body, const std::set<uint32_t> &ids)
{
    if (!body->res)
        return;
    pugi::xml_node common = ofd_child(body->xml->document_element(), "CommonData");
    for (pugi::xml_node el = ofd_child(common, "DocumentRes"), next; el; el = next) {
        next = ofd_next(el, "DocumentRes");
        std::string path = ofd_resolve(body->dir, el.child_value());
        std::unique_ptr<pugi::xml_document> probe;
        try {
            if (!ofd_lookup_changed_xml(doc->pkg, path))
                ofd_guard(ctx, [&] { probe.reset(ofd_load_xml(ctx, doc->pkg, path)); });
        } catch (const ofd_error &e) {
            if (e.code == FZ_ERROR_MEMORY)
                throw;
            continue;
        }
        pugi::xml_document *xml = probe ? probe.get() : ofd_lookup_changed_xml(doc->pkg, path);
        bool holds = false;
        for (pugi::xml_node g = xml->document_element().first_child(); g && !holds; g = g.next_sibling())
            for (pugi::xml_node item = g.first_child(); item && !holds; item = item.next_sibling())
                holds = item.type() == pugi::node_element && ids.count(ofd_attr_id(item, "ID"));
        if (!holds)
            continue;
        probe.reset();
        ofd_guard(ctx, [&] { xml = ofd_edit_xml(ctx, doc, path); });
        pugi::xml_node root = xml->document_element();
        const std::string base = res_base_of(root, path);
        std::vector<std::string> files;
        for (pugi::xml_node g = root.first_child(), gn; g; g = gn) {
            gn = g.next_sibling();
            for (pugi::xml_node item = g.first_child(), in; item; item = in) {
                in = item.next_sibling();
                uint32_t id = item.type() == pugi::node_element ? ofd_attr_id(item, "ID") : 0;
                if (!id || !ids.count(id))
                    continue;
                for (const char *ref : {"FontFile", "MediaFile"}) {
                    std::string file = ofd_child_text(item, ref);
                    if (!file.empty())
                        files.push_back(ofd_resolve(base, file.c_str()));
                }
                body->res->by_id.erase(id);
                g.remove_child(item);
            }
            if (g.type() == pugi::node_element && holds_no_element(g))
                root.remove_child(g);
        }
        ofd_guard(ctx, [&] {
            for (const std::string &f : files)
                if (!f.empty())
                    drop_entry(ctx, doc, f);
            /* A resource file left with nothing goes, with its listing. */
            if (holds_no_element(root)) {
                ofd_touch_body(ctx, doc, body);
                common.remove_child(el);
                drop_entry(ctx, doc, path);
            }
        });
    }
}
