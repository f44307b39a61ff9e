/*
 * ofd-writer.cpp: what a document changes in its package, new object IDs,
 * and writing the package out.
 *
 * The package's bytes never change while a document is open: the open file
 * is read to the end, also after a save has replaced it on disk.  Whatever
 * the document changes lives in its change table, one entry per package
 * file (the API is described in ofd-imp.h):
 *
 * - an XML file the document edits: its DOM, parsed from the package on
 *   first use and owned by the table from then on (the body's Document.xml
 *   is the reader's own DOM, borrowed);
 * - a new file, or one replaced whole: its DOM or its bytes;
 * - a file left out of the next save.
 *
 * The reader reads through the table first (ofd_read_entry, ofd_has_entry),
 * so what a document adds draws like what it was opened with.  A file left
 * out stays readable, for page handles that still show a deleted page.
 *
 * Saving writes a new ZIP: every entry of the package in its stored order,
 * copied as its stored bytes unless the table changes or omits it (changed
 * files are serialised in their place, under their stored name), then the
 * new files in the order they were added.  Files that seals digest keep
 * their bytes, and entries the reader does not understand are kept.
 */
#include "ofd-imp.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <unordered_set>

struct ofd_change {
    pugi::xml_document *xml = nullptr; /* serialised when read or saved */
    bool owns_xml = true;
    fz_buffer *data = nullptr;         /* bytes of a binary file */
    ofd_spool *spool = nullptr;        /* or a large file's bytes, streamed */
    bool omitted = false;              /* left out of the next save */
    uint64_t order = 0;                /* when a new file was added */
};

struct ofd_changes {
    /* Files of the package, by their stored name; new files by clean path.
     * std::less<> finds by the caller's string without copying it. */
    std::map<std::string, ofd_change, std::less<>> stored;
    std::map<std::string, ofd_change, std::less<>> added;
    uint64_t next_order = 0;
    /* DOMs whose bytes a seal fixed: an editor may still hold one (a
     * page's annotations), so they live as long as the table, or until
     * an editor puts one back. */
    std::vector<pugi::xml_document *> retired;
};

/* Options of files the writer parses to write back: their declaration,
 * comments and a lone blank (a TextCode of one space) survive. */
static const unsigned OFD_WRITER_PARSE =
    pugi::parse_declaration | pugi::parse_comments | pugi::parse_ws_pcdata_single;

static void ofd_release_change(fz_context *ctx, ofd_change &c)
{
    if (c.owns_xml)
        delete c.xml;
    c.xml = nullptr;
    fz_drop_buffer(ctx, c.data);
    c.data = nullptr;
    ofd_drop_spool(c.spool);
    c.spool = nullptr;
}

static bool ofd_change_has_bytes(const ofd_change &c)
{
    return c.xml || c.data || c.spool;
}

void ofd_drop_changes(fz_context *ctx, ofd_changes *changes)
{
    if (!changes)
        return;
    for (auto &kv : changes->stored)
        ofd_release_change(ctx, kv.second);
    for (auto &kv : changes->added)
        ofd_release_change(ctx, kv.second);
    for (pugi::xml_document *xml : changes->retired)
        delete xml;
    delete changes;
}

/* The change of a path, or null.  Never throws. */
static ofd_change *ofd_lookup_change(ofd_package *pkg, const std::string &path)
{
    if (!pkg->changes)
        return nullptr;
    ofd_change *found = nullptr;
    try {
        auto a = pkg->changes->added.find(path);
        if (a != pkg->changes->added.end()) {
            found = &a->second;
        } else if (const char *stored = ofd_stored_name(pkg, path)) {
            auto s = pkg->changes->stored.find(std::string_view(stored));
            if (s != pkg->changes->stored.end())
                found = &s->second;
        }
    } catch (...) {
        found = nullptr;
    }
    return found;
}

/* The change of a path, made when missing (a file of the package under
 * its stored name, else a new file).  Null when memory runs out. */
static ofd_change *ofd_make_change(ofd_package *pkg, const std::string &path)
{
    try {
        if (!pkg->changes)
            pkg->changes = new ofd_changes;
        ofd_changes *t = pkg->changes;
        auto a = t->added.find(path);
        if (a != t->added.end())
            return &a->second;
        if (const char *stored = ofd_stored_name(pkg, path))
            return &t->stored[stored];
        ofd_change &c = t->added[path];
        c.order = t->next_order++;
        return &c;
    } catch (...) {
        return nullptr;
    }
}

std::string ofd_entry_identity(ofd_package *pkg, const std::string &path)
{
    if (pkg->changes && pkg->changes->added.count(path))
        return "+" + path;
    if (const char *stored = ofd_stored_name(pkg, path))
        return std::string("=") + stored;
    return "?" + path;
}

void ofd_forget_entry_objects(fz_context *ctx, ofd_package *pkg)
{
    for (auto &kv : pkg->entry_images)
        fz_drop_image(ctx, kv.second.image);
    pkg->entry_images.clear();
    pkg->entry_image_bytes = 0;
    for (auto &kv : pkg->entry_fonts)
        fz_drop_font(ctx, kv.second);
    pkg->entry_fonts.clear();
}

bool ofd_has_changed_entry(ofd_package *pkg, const std::string &path)
{
    const ofd_change *c = ofd_lookup_change(pkg, path);
    return c && ofd_change_has_bytes(*c);
}

pugi::xml_document *ofd_lookup_changed_xml(ofd_package *pkg, const std::string &path)
{
    const ofd_change *c = ofd_lookup_change(pkg, path);
    return c ? c->xml : nullptr;
}

/* The XML's text, without a byte order mark, into *out; the declaration is
 * the DOM's own (the writer gives each DOM one). */
static bool ofd_serialise_xml(pugi::xml_document *xml, std::string *out)
{
    struct string_writer : pugi::xml_writer {
        std::string *s;
        void write(const void *data, size_t size) override
        {
            s->append(static_cast<const char *>(data), size);
        }
    };
    try {
        string_writer w;
        w.s = out;
        xml->save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        return true;
    } catch (...) {
        return false;
    }
}

/* The XML's bytes in a new buffer. */
static fz_buffer *ofd_xml_buffer(fz_context *ctx, pugi::xml_document *xml)
{
    unsigned char *bytes = nullptr;
    size_t len = 0;
    {
        std::string text;
        if (ofd_serialise_xml(xml, &text)) {
            len = text.size();
            bytes = static_cast<unsigned char *>(fz_malloc_no_throw(ctx, len ? len : 1));
            if (bytes)
                memcpy(bytes, text.data(), len);
        }
    }
    if (!bytes)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory writing XML");
    fz_var(bytes);
    fz_var(len);
    fz_buffer *buf = nullptr;
    fz_try(ctx) buf = fz_new_buffer_from_data(ctx, bytes, len);
    fz_catch(ctx)
    {
        fz_free(ctx, bytes);
        fz_rethrow(ctx);
    }
    return buf;
}

fz_buffer *ofd_read_changed_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    ofd_change *c = ofd_lookup_change(pkg, path);
    if (!c)
        return nullptr;
    if (c->xml)
        return ofd_xml_buffer(ctx, c->xml);
    if (c->data)
        return fz_keep_buffer(ctx, c->data);
    if (c->spool)
        return ofd_read_spool(ctx, c->spool);
    return nullptr; /* omitted only: its stored bytes still read */
}

/* Gives a DOM without an XML declaration one.  pugixml keeps the bytes of
 * text as they were read and writes them back unchanged, so a file keeps
 * the encoding it declared (writers in China sometimes declare GB2312); a
 * file the writer makes is UTF-8. */
static void ofd_declare(pugi::xml_document *xml, const char *encoding)
{
    if (xml->first_child().type() == pugi::node_declaration)
        return;
    pugi::xml_node decl = xml->prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = encoding && *encoding ? encoding : "UTF-8";
}

/* The encoding the XML declaration of a package file names, or "". */
static std::string ofd_declared_encoding(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    char head[256] = "";
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx)
    {
        buf = ofd_read_entry(ctx, pkg, path);
        size_t n = buf->len < sizeof head - 1 ? buf->len : sizeof head - 1;
        memcpy(head, buf->data, n);
        head[n] = 0;
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
    }
    const char *end = strstr(head, "?>");
    const char *enc = strstr(head, "encoding");
    if (!end || !enc || enc > end)
        return std::string();
    enc = strpbrk(enc, "\"'");
    const char *close = enc ? strchr(enc + 1, *enc) : nullptr;
    return close && close < end ? std::string(enc + 1, close - enc - 1) : std::string();
}

/* ---- the change API ---------------------------------------------------- */

/* Page content (in MuPDF's store) and template files (in their body) are
 * kept parsed outside the table: after any file is replaced, they are read
 * again on demand.  Nothing keeps their nodes between calls. */
static void ofd_changed(fz_context *ctx, ofd_document *doc)
{
    ofd_forget_page_xml(ctx, doc);
    for (ofd_body *body : *doc->bodies) {
        for (auto &file : body->template_files)
            delete file.second.xml;
        body->template_files.clear();
    }
}

pugi::xml_document *ofd_load_xml_to_write(fz_context *ctx, ofd_package *pkg,
                                          const std::string &path)
{
    fz_buffer *buf = ofd_read_entry(ctx, pkg, path);
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_parse_xml(ctx, (const char *)buf->data, buf->len, path.c_str(),
                                    OFD_WRITER_PARSE);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return xml;
}

pugi::xml_document *ofd_edit_xml(fz_context *ctx, ofd_document *doc, const std::string &path)
{
    ofd_change *c = ofd_lookup_change(doc->pkg, path);
    if (c && c->xml)
        return c->xml;
    pugi::xml_document *xml = ofd_load_xml_to_write(ctx, doc->pkg, path);
    ofd_put_xml(ctx, doc, path, xml);
    return xml;
}

/* Whether putting a file there replaces something a page may have read. */
static bool ofd_replaces(ofd_package *pkg, const ofd_change *c, const std::string &path)
{
    return ofd_change_has_bytes(*c) || ofd_stored_name(pkg, path);
}

void ofd_put_xml(fz_context *ctx, ofd_document *doc, const std::string &path,
                 pugi::xml_document *xml)
{
    if (ofd_changes *t = doc->pkg->changes) {
        auto r = std::find(t->retired.begin(), t->retired.end(), xml);
        if (r != t->retired.end())
            t->retired.erase(r); /* taken back by its editor */
    }
    ofd_change *c = ofd_make_change(doc->pkg, path);
    if (!c) {
        delete xml;
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    bool replaces = ofd_replaces(doc->pkg, c, path);
    ofd_declare(xml, nullptr);
    if (c->xml != xml || c->data || c->spool)
        ofd_release_change(ctx, *c);
    c->xml = xml;
    c->owns_xml = true;
    if (replaces)
        ofd_changed(ctx, doc);
}

void ofd_put_data(fz_context *ctx, ofd_document *doc, const std::string &path, fz_buffer *buf)
{
    ofd_change *c = ofd_make_change(doc->pkg, path);
    if (!c)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    bool replaces = ofd_replaces(doc->pkg, c, path);
    fz_buffer *kept = fz_keep_buffer(ctx, buf);
    ofd_release_change(ctx, *c);
    c->data = kept;
    ofd_forget_entry_objects(ctx, doc->pkg);
    if (replaces)
        ofd_changed(ctx, doc);
}

void ofd_put_spool(fz_context *ctx, ofd_document *doc, const std::string &path, ofd_spool *spool)
{
    ofd_change *c = ofd_make_change(doc->pkg, path);
    if (!c) {
        ofd_drop_spool(spool);
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    bool replaces = ofd_replaces(doc->pkg, c, path);
    ofd_release_change(ctx, *c);
    c->spool = spool;
    ofd_forget_entry_objects(ctx, doc->pkg);
    if (replaces)
        ofd_changed(ctx, doc);
}

fz_stream *ofd_open_changed_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    ofd_change *c = ofd_lookup_change(pkg, path);
    if (c && c->spool)
        return ofd_open_spool(ctx, c->spool);
    fz_buffer *changed = ofd_read_changed_entry(ctx, pkg, path);
    if (!changed)
        return nullptr;
    fz_stream *stm = nullptr;
    fz_try(ctx) stm = fz_open_buffer(ctx, changed);
    fz_always(ctx) fz_drop_buffer(ctx, changed);
    fz_catch(ctx) fz_rethrow(ctx);
    return stm;
}

bool ofd_changed_entry_size(ofd_package *pkg, const std::string &path, uint64_t *size)
{
    ofd_change *c = ofd_lookup_change(pkg, path);
    if (!c || !ofd_change_has_bytes(*c))
        return false;
    if (c->spool) {
        *size = c->spool->size;
    } else if (c->data) {
        *size = c->data->len;
    } else {
        std::string text;
        if (!ofd_serialise_xml(c->xml, &text))
            return false;
        *size = text.size();
    }
    return true;
}

void ofd_forget_change(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    if (!pkg->changes)
        return;
    auto it = pkg->changes->added.find(path);
    if (it == pkg->changes->added.end())
        return;
    ofd_release_change(ctx, it->second);
    pkg->changes->added.erase(it);
    ofd_forget_entry_objects(ctx, pkg);
}

bool ofd_folder_in_use(ofd_package *pkg, const std::string &folder)
{
    std::string prefix = folder + "/";
    if (ofd_package_has_folder(pkg, folder))
        return true;
    if (pkg->changes) {
        auto it = pkg->changes->added.lower_bound(prefix);
        if (it != pkg->changes->added.end() && it->first.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

void ofd_omit_entry(fz_context *ctx, ofd_document *doc, const std::string &path)
{
    ofd_change *c = ofd_make_change(doc->pkg, path);
    if (!c)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    c->omitted = true;
}

bool ofd_entry_omitted(ofd_package *pkg, const std::string &path)
{
    const ofd_change *c = ofd_lookup_change(pkg, path);
    return c && c->omitted;
}

void ofd_touch_body(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    /* Unresolved page references point into the DOM about to change, and
     * the file written from it must list every page. */
    ofd_resolve_page_locs(body);
    if (!ofd_load_page_elements(body))
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    ofd_change *c = ofd_lookup_change(doc->pkg, body->root);
    if (c && c->xml == body->xml)
        return;
    /* The reader's DOM has no declaration: it gets the file's own. */
    if (body->xml->first_child().type() != pugi::node_declaration) {
        char encoding[64];
        {
            std::string declared = ofd_declared_encoding(ctx, doc->pkg, body->root);
            fz_strlcpy(encoding, declared.c_str(), sizeof encoding);
        }
        ofd_declare(body->xml, encoding);
    }
    c = ofd_make_change(doc->pkg, body->root);
    if (!c)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    ofd_release_change(ctx, *c);
    c->xml = body->xml;
    c->owns_xml = false; /* the body's; it outlives nothing that reads it */
}

bool ofd_path_in_use(ofd_package *pkg, const std::string &path)
{
    return ofd_lookup_change(pkg, path) || ofd_stored_name(pkg, path);
}

void ofd_saved_entries(ofd_package *pkg, std::vector<std::string> *paths)
{
    try {
        /* Each clean name once, as the first entry under it (the one a
         * lookup opens). */
        std::unordered_set<std::string> seen;
        ofd_index_whole_package(pkg);
        for (const ofd_entry &e : pkg->entries) {
            std::string clean(pkg->names.data() + e.clean, e.clean_len);
            if (!seen.insert(clean).second)
                continue;
            if (e.stored_len && pkg->names[e.stored + e.stored_len - 1] == '/')
                continue; /* a folder entry holds no file */
            if (!ofd_entry_omitted(pkg, clean))
                paths->push_back(clean);
        }
        std::sort(paths->begin(), paths->end());
        if (pkg->changes) {
            std::vector<std::pair<uint64_t, std::string>> added;
            for (const auto &kv : pkg->changes->added)
                if (!kv.second.omitted && ofd_change_has_bytes(kv.second))
                    added.push_back({kv.second.order, kv.first});
            std::sort(added.begin(), added.end());
            for (const auto &a : added)
                paths->push_back(a.second);
        }
    } catch (...) {
        paths->clear();
    }
}

/* Replaces a change's DOM by its bytes; the body's own DOM stays with the
 * body, and one the table owns is retired, not freed. */
static void ofd_fix_change(fz_context *ctx, ofd_changes *t, ofd_change &c)
{
    if (!c.xml || c.omitted)
        return;
    if (c.owns_xml) {
        bool room = true;
        try {
            t->retired.reserve(t->retired.size() + 1);
        } catch (...) {
            room = false;
        }
        if (!room)
            fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    fz_buffer *buf = ofd_xml_buffer(ctx, c.xml);
    if (c.owns_xml)
        t->retired.push_back(c.xml); /* room was made above */
    c.xml = nullptr;
    c.owns_xml = true;
    fz_drop_buffer(ctx, c.data);
    c.data = buf;
}

void ofd_fix_xml_changes(fz_context *ctx, ofd_document *doc)
{
    ofd_changes *t = doc->pkg->changes;
    if (!t)
        return;
    for (auto &kv : t->stored)
        ofd_fix_change(ctx, t, kv.second);
    for (auto &kv : t->added)
        ofd_fix_change(ctx, t, kv.second);
}

/* ---- IDs ---------------------------------------------------------------- */

pugi::xml_node ofd_add_element(pugi::xml_node parent, const char *local, pugi::xml_node before)
{
    /* New elements take the prefix of the file's root ("ofd:"), as every
     * element of the file has it. */
    pugi::xml_node root = parent;
    while (root.parent() && root.parent().type() == pugi::node_element)
        root = root.parent();
    const char *name = root.name();
    const char *colon = strrchr(name, ':');
    std::string full = colon ? std::string(name, colon - name + 1) + local : std::string(local);
    return before ? parent.insert_child_before(full.c_str(), before)
                  : parent.append_child(full.c_str());
}

uint32_t ofd_first_free_id(ofd_body *body)
{
    if (body->next_id)
        return body->next_id;
    pugi::xml_node common = ofd_child(body->xml->document_element(), "CommonData");
    uint64_t max = strtoull(ofd_child_text(common, "MaxUnitID").c_str(), nullptr, 10);
    /* MaxUnitID is a promise that writers do not always keep: IDs the
     * document is known to use count too. */
    for (const ofd_page_ref &p : body->pages)
        max = p.id > max ? p.id : max;
    for (const ofd_template &t : body->templates)
        max = t.id > max ? t.id : max;
    if (body->res)
        for (const auto &kv : body->res->by_id)
            max = kv.first > max ? kv.first : max;
    if (max >= 0xfffffff0u)
        return 0;
    body->next_id = (uint32_t)max + 1;
    return body->next_id;
}

void ofd_claim_ids(fz_context *ctx, ofd_document *doc, ofd_body *body, uint32_t last)
{
    pugi::xml_node root = body->xml->document_element();
    pugi::xml_node common = ofd_child(root, "CommonData");
    if (!common)
        common = ofd_add_element(root, "CommonData", root.first_child());
    pugi::xml_node max = ofd_child(common, "MaxUnitID");
    if (!max)
        max = ofd_add_element(common, "MaxUnitID", common.first_child());
    char text[16];
    fz_snprintf(text, sizeof text, "%u", last);
    max.text().set(text);
    body->next_id = last + 1;
    ofd_touch_body(ctx, doc, body);
}

/* ---- saving ------------------------------------------------------------ */

/* Whether a file that is read whole would be read back: a reader refuses
 * an entry over its size limit, and a package with such an XML or
 * resource file loses what the file holds.  (Attachments, held as spools,
 * are read as streams and may be larger.) */
static bool ofd_readable_size(ofd_zip_out *z, const std::string &name, size_t len)
{
    const size_t most = ofd_default_limits().max_entry_size;
    if (len <= most)
        return true;
    z->error = name + " would be " + std::to_string(len >> 20) + " MiB, more than the " +
               std::to_string(most >> 20) + " MiB a file of a package may hold to be read back";
    return false;
}

/* Writes one changed or new file. */
static bool ofd_write_change(ofd_zip_out *z, const ofd_change &c, const ofd_zip_entry *like,
                             const std::string &name)
{
    if (c.data)
        return ofd_readable_size(z, name, c.data->len) && ofd_zip_add(z, like, name, c.data->data, c.data->len);
    if (c.spool)
        return ofd_zip_add_spool(z, like, name, c.spool->fd, c.spool->size, c.spool->crc);
    std::string text;
    if (!ofd_serialise_xml(c.xml, &text)) {
        z->error = "out of memory writing " + name;
        return false;
    }
    return ofd_readable_size(z, name, text.size()) &&
           ofd_zip_add(z, like, name, (const unsigned char *)text.data(), text.size());
}

static bool ofd_write_package_imp(fz_context *ctx, ofd_document *doc, int fd, std::string *why)
{
    ofd_package *pkg = doc->pkg;
    std::vector<ofd_zip_entry> entries;
    if (!ofd_zip_read_directory(ctx, pkg->file, &entries, why))
        return false;
    ofd_zip_out z;
    ofd_zip_out_init(&z, fd);
    std::map<std::string, bool> written; /* changed stored names already out */
    for (const ofd_zip_entry &e : entries) {
        const ofd_change *c = nullptr;
        if (pkg->changes) {
            auto it = pkg->changes->stored.find(e.name);
            if (it != pkg->changes->stored.end())
                c = &it->second;
        }
        bool ok = true;
        if (!c || (!c->omitted && !ofd_change_has_bytes(*c))) {
            ok = ofd_zip_copy_raw(ctx, &z, pkg->file, e);
        } else if (!c->omitted && !written[e.name]) {
            written[e.name] = true;
            ok = ofd_write_change(&z, *c, &e, e.name);
        }
        if (!ok) {
            *why = z.error;
            return false;
        }
    }
    if (pkg->changes) {
        std::vector<std::pair<uint64_t, const std::pair<const std::string, ofd_change> *>> added;
        for (const auto &kv : pkg->changes->added)
            if (!kv.second.omitted && ofd_change_has_bytes(kv.second))
                added.push_back({kv.second.order, &kv});
        std::sort(added.begin(), added.end());
        for (const auto &a : added) {
            if (!ofd_write_change(&z, a.second->second, nullptr, a.second->first)) {
                *why = z.error;
                return false;
            }
        }
    }
    if (!ofd_zip_finish(&z)) {
        *why = z.error;
        return false;
    }
    return true;
}

bool ofd_write_package(fz_context *ctx, ofd_document *doc, int fd, std::string *why)
{
    try {
        return ofd_write_package_imp(ctx, doc, fd, why);
    } catch (...) {
        *why = "out of memory";
        return false;
    }
}
