/*
 * ofd-package.cpp: the ZIP package, entry names, reading entries within the
 * size limits, and parsing XML safely.
 *
 * Writers of OFD packages disagree on entry names: some store "/Doc_0/..."
 * or "Doc_0\Pages\...", some store Chinese names in GBK without the ZIP
 * UTF-8 flag, and references inside the XML may be absolute ("/Doc_0/...")
 * or relative to the referring file's folder.  Every name is therefore
 * brought to one clean form before it is looked up, and a clean name never
 * climbs above the package root.
 */
#include "ofd-imp.h"

#include <iconv.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const ofd_limits &ofd_default_limits(void)
{
    static const ofd_limits limits;
    return limits;
}

void ofd_warn(fz_context *ctx, const char *fmt, ...)
{
    char msg[300];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    fz_warn(ctx, "ofd: %s", msg);
}

/* ---- names ------------------------------------------------------------ */

bool ofd_clean_path(const char *path, std::string &out)
{
    std::vector<std::string> parts;
    std::string part;
    out.clear();
    for (const char *p = path;; p++) {
        char c = *p;
        if (c == '\\')
            c = '/';
        if (c == '/' || c == 0) {
            if (part == "..") {
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
            if (c == 0)
                break;
        } else {
            part += c;
        }
    }
    for (size_t i = 0; i < parts.size(); i++) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return !out.empty();
}

std::string ofd_dirname(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ofd_resolve(const std::string &dir, const char *ref)
{
    std::string out;
    if (!ref)
        return out;
    while (*ref == ' ' || *ref == '\t' || *ref == '\r' || *ref == '\n')
        ref++;
    std::string joined;
    if (*ref == '/' || *ref == '\\' || dir.empty())
        joined = ref;
    else
        joined = dir + "/" + ref;
    while (!joined.empty() && strchr(" \t\r\n", joined.back()))
        joined.pop_back();
    if (!ofd_clean_path(joined.c_str(), out))
        out.clear();
    return out;
}

static std::string ofd_lower(const std::string &s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

static bool ofd_is_utf8(const char *s)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        int n = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (n < 0)
            return false;
        p++;
        for (int i = 0; i < n; i++, p++)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

/* A name stored in GBK (Chinese writers that leave the UTF-8 flag off) in
 * UTF-8, so that it matches the references in the XML; empty if it is not
 * GBK either. */
static std::string ofd_gbk_to_utf8(const char *name)
{
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == (iconv_t)-1)
        return out;
    size_t inlen = strlen(name), outlen = inlen * 3 + 4;
    std::vector<char> buf(outlen);
    char *in = const_cast<char *>(name), *o = buf.data();
    if (iconv(cd, &in, &inlen, &o, &outlen) != (size_t)-1)
        out.assign(buf.data(), o - buf.data());
    iconv_close(cd);
    return out;
}

/* ---- the package ------------------------------------------------------ */

static void ofd_index_entry(ofd_package *pkg, const char *stored)
{
    std::string clean;
    const char *name = stored;
    std::string converted;
    if (!ofd_is_utf8(stored)) {
        converted = ofd_gbk_to_utf8(stored);
        if (!converted.empty())
            name = converted.c_str();
    }
    if (!ofd_clean_path(name, clean))
        return; /* a name above the root is never reachable */
    pkg->by_name.emplace(clean, stored);
    pkg->by_lower.emplace(ofd_lower(clean), stored);
}

void ofd_drop_package(fz_context *ctx, ofd_package *pkg)
{
    if (!pkg)
        return;
    fz_drop_archive(ctx, pkg->archive);
    fz_drop_stream(ctx, pkg->file);
    ofd_drop_changes(ctx, pkg->changes);
    delete pkg->raw;
    delete pkg;
}

const char *ofd_stored_name(ofd_package *pkg, const std::string &path)
{
    auto it = pkg->by_name.find(path);
    if (it != pkg->by_name.end())
        return it->second.c_str();
    /* Packages made on Windows differ in case from their references. */
    auto lo = pkg->by_lower.find(ofd_lower(path));
    return lo != pkg->by_lower.end() ? lo->second.c_str() : nullptr;
}

bool ofd_has_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_has_changed_entry(pkg, path) || ofd_stored_name(pkg, path) != nullptr;
}

/* ---- entries MuPDF cannot name ---------------------------------------- */

/* MuPDF's ZIP reader lists a name stored with a leading "/" (or "./") but
 * cannot open it by that name (nor by any other), and writers of OFD
 * packages do store such names.  For those entries the package reads the central directory
 * itself and opens the entry from its local header. */

static void ofd_skip(fz_context *ctx, fz_stream *stm, size_t n)
{
    if (fz_skip(ctx, stm, n) != n)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: truncated ZIP directory");
}

/* Offset of the end-of-central-directory record; throws without one. */
static int64_t ofd_find_eocd(fz_context *ctx, fz_stream *file)
{
    fz_seek(ctx, file, 0, SEEK_END);
    int64_t size = fz_tell(ctx, file);
    int64_t back = size < 65557 ? size : 65557;
    unsigned char tail[65557];
    fz_seek(ctx, file, size - back, SEEK_SET);
    size_t got = fz_read(ctx, file, tail, (size_t)back);
    for (int64_t i = (int64_t)got - 22; i >= 0; i--)
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6)
            return size - back + i;
    fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: no ZIP directory");
}

static void ofd_read_raw_directory(fz_context *ctx, ofd_package *pkg)
{
    fz_stream *file = pkg->file;
    fz_seek(ctx, file, ofd_find_eocd(ctx, file) + 10, SEEK_SET);
    int count = fz_read_uint16_le(ctx, file);
    ofd_skip(ctx, file, 4);
    int64_t offset = fz_read_uint32_le(ctx, file);
    fz_seek(ctx, file, offset, SEEK_SET);
    char name[1024];
    for (int i = 0; i < count; i++) {
        if (fz_read_uint32_le(ctx, file) != 0x02014b50)
            fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: damaged ZIP directory");
        ofd_skip(ctx, file, 6);
        ofd_raw_entry e;
        e.method = fz_read_uint16_le(ctx, file);
        ofd_skip(ctx, file, 8);
        e.csize = fz_read_uint32_le(ctx, file);
        e.usize = fz_read_uint32_le(ctx, file);
        int nlen = fz_read_uint16_le(ctx, file);
        int elen = fz_read_uint16_le(ctx, file);
        int clen = fz_read_uint16_le(ctx, file);
        ofd_skip(ctx, file, 8);
        e.offset = fz_read_uint32_le(ctx, file);
        size_t keep = (size_t)nlen < sizeof name - 1 ? (size_t)nlen : sizeof name - 1;
        if (fz_read(ctx, file, (unsigned char *)name, keep) != keep)
            fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: truncated ZIP directory");
        name[keep] = 0;
        ofd_skip(ctx, file, (size_t)(nlen - keep) + elen + clen);
        pkg->raw->emplace(name, e);
    }
}

static fz_stream *ofd_open_raw_entry(fz_context *ctx, ofd_package *pkg, const char *stored)
{
    if (!pkg->raw) {
        pkg->raw = new std::unordered_map<std::string, ofd_raw_entry>;
        ofd_read_raw_directory(ctx, pkg);
    }
    auto it = pkg->raw->find(stored);
    if (it == pkg->raw->end())
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: no ZIP entry %s", stored);
    ofd_raw_entry e = it->second;
    fz_stream *file = pkg->file;
    fz_seek(ctx, file, (int64_t)e.offset, SEEK_SET);
    if (fz_read_uint32_le(ctx, file) != 0x04034b50)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: damaged ZIP entry %s", stored);
    ofd_skip(ctx, file, 22);
    int nlen = fz_read_uint16_le(ctx, file);
    int elen = fz_read_uint16_le(ctx, file);
    int64_t data = (int64_t)e.offset + 30 + nlen + elen;
    if (e.method != 0 && e.method != 8)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: ZIP method %d of %s", e.method, stored);
    fz_stream *range = fz_open_null_filter(ctx, file, e.csize, data);
    if (e.method == 0)
        return range;
    fz_stream *inflated = nullptr;
    fz_try(ctx) inflated = fz_open_flated(ctx, range, -15);
    fz_always(ctx) fz_drop_stream(ctx, range);
    fz_catch(ctx) fz_rethrow(ctx);
    return inflated;
}

static fz_stream *ofd_open_stored_entry(fz_context *ctx, ofd_package *pkg, const char *stored)
{
    if (pkg->archive && fz_has_archive_entry(ctx, pkg->archive, stored))
        return fz_open_archive_entry(ctx, pkg->archive, stored);
    return ofd_open_raw_entry(ctx, pkg, stored);
}

/* Bytes before the ZIP (a self-extracting stub) or after it (signing tools
 * append their own data) make MuPDF refuse the archive: the package then
 * reads the ZIP through a stream cut to the ZIP alone.  The end record says
 * where the central directory is meant to start, and so how much came
 * before the ZIP. */
static fz_stream *ofd_open_zip_part(fz_context *ctx, fz_stream *stm, int *entries)
{
    int64_t eocd = ofd_find_eocd(ctx, stm);
    fz_seek(ctx, stm, eocd + 10, SEEK_SET);
    *entries = fz_read_uint16_le(ctx, stm);
    int64_t cd_size = fz_read_uint32_le(ctx, stm);
    int64_t cd_offset = fz_read_uint32_le(ctx, stm);
    int comment = fz_read_uint16_le(ctx, stm);
    int64_t start = eocd - cd_size - cd_offset;
    int64_t len = eocd + 22 + comment - start;
    if (start < 0 || len <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: damaged ZIP directory");
    if ((uint64_t)len > ofd_default_limits().max_total_size)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: package of %lld bytes", (long long)len);
    /* MuPDF's cut streams cannot seek backwards, which a ZIP reader must:
     * the ZIP part is read into memory. */
    fz_buffer *buf = fz_new_buffer(ctx, (size_t)len);
    fz_stream *part = nullptr;
    fz_var(part);
    fz_try(ctx)
    {
        fz_seek(ctx, stm, start, SEEK_SET);
        buf->len = fz_read(ctx, stm, buf->data, (size_t)len);
        part = fz_open_buffer(ctx, buf);
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return part;
}

ofd_package *ofd_open_package(fz_context *ctx, fz_stream *stm)
{
    ofd_package *pkg = new ofd_package;
    fz_try(ctx)
    {
        pkg->file = fz_keep_stream(ctx, stm);
        fz_try(ctx) pkg->archive = fz_open_zip_archive_with_stream(ctx, stm);
        fz_catch(ctx)
        {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY)
                fz_rethrow(ctx);
            fz_drop_stream(ctx, pkg->file);
            pkg->file = nullptr;
            int entries = 0;
            pkg->file = ofd_open_zip_part(ctx, stm, &entries);
            /* MuPDF refuses a ZIP without entries; it is a package without
             * OFD.xml, which the caller tells apart from a damaged one. */
            if (entries > 0)
                pkg->archive = fz_open_zip_archive_with_stream(ctx, pkg->file);
        }
        int n = pkg->archive ? fz_count_archive_entries(ctx, pkg->archive) : 0;
        if (n > ofd_default_limits().max_entries)
            fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: package of %d entries", n);
        for (int i = 0; i < n; i++) {
            const char *stored = fz_list_archive_entry(ctx, pkg->archive, i);
            if (stored)
                ofd_index_entry(pkg, stored);
        }
    }
    fz_catch(ctx)
    {
        ofd_drop_package(ctx, pkg);
        fz_rethrow(ctx);
    }
    return pkg;
}

fz_buffer *ofd_read_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    /* What the document changed or added is read as it stands now. */
    if (fz_buffer *changed = ofd_read_changed_entry(ctx, pkg, path))
        return changed;
    const ofd_limits &lim = ofd_default_limits();
    const char *stored = ofd_stored_name(pkg, path);
    if (!stored)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: no entry %s", path.c_str());
    fz_stream *stm = nullptr;
    fz_buffer *buf = nullptr;
    fz_var(stm);
    fz_var(buf);
    fz_try(ctx)
    {
        /* An entry read before (a page evicted from MuPDF's store and read
         * again) was counted then: the budget is on the package's content,
         * not on how often the document's life reads it. */
        bool counted = pkg->charged.count(stored) != 0;
        stm = ofd_open_stored_entry(ctx, pkg, stored);
        buf = fz_new_buffer(ctx, 16384);
        for (;;) {
            if (buf->len == buf->cap)
                fz_grow_buffer(ctx, buf);
            size_t n = fz_read(ctx, stm, buf->data + buf->len, buf->cap - buf->len);
            if (n == 0)
                break;
            buf->len += n;
            if (buf->len > lim.max_entry_size)
                fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: entry %s larger than %zu bytes",
                         path.c_str(), lim.max_entry_size);
            if (!counted && pkg->total_read + buf->len > lim.max_total_size)
                fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: package expands beyond %zu bytes",
                         lim.max_total_size);
        }
        if (!counted) {
            pkg->total_read += buf->len;
            pkg->charged.emplace(stored, buf->len);
        }
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_rethrow(ctx);
    }
    return buf;
}

/* ---- XML -------------------------------------------------------------- */

/* Depth of the deepest element, walked without recursion. */
static int ofd_xml_depth_exceeds(pugi::xml_node root, int limit)
{
    int depth = 0;
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.first_child()) {
            n = n.first_child();
            if (++depth > limit)
                return 1;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            depth--;
            if (n == root)
                return 0;
        }
        if (n)
            n = n.next_sibling();
    }
    return 0;
}

pugi::xml_document *ofd_parse_xml(fz_context *ctx, const char *data, size_t len, const char *what,
                                  unsigned extra_options)
{
    pugi::xml_document *xml = new (std::nothrow) pugi::xml_document;
    if (!xml)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    /* parse_doctype keeps a DOCTYPE as a node, so that it can be refused:
     * a package has no business declaring entities. */
    unsigned opts =
        ((pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_wconv_attribute) | extra_options;
    ofd_count_xml_parse(what);
    pugi::xml_parse_result r = xml->load_buffer(data, len, opts);
    const char *fault = nullptr;
    if (!r)
        fault = r.status == pugi::status_out_of_memory ? "out of memory" : r.description();
    for (pugi::xml_node n = xml->first_child(); !fault && n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            fault = "DOCTYPE declarations are not accepted";
    if (!fault && !xml->document_element())
        fault = "no root element";
    if (!fault && ofd_xml_depth_exceeds(*xml, ofd_default_limits().max_xml_depth))
        fault = "elements nested too deeply";
    if (fault) {
        delete xml;
        fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: %s: %s", what, fault);
    }
    return xml;
}

pugi::xml_document *ofd_load_xml(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    fz_buffer *buf = ofd_read_entry(ctx, pkg, path);
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_parse_xml(ctx, (const char *)buf->data, buf->len, path.c_str());
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return xml;
}

const char *ofd_local_name(pugi::xml_node node)
{
    const char *name = node.name();
    const char *colon = strrchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node ofd_child(pugi::xml_node node, const char *local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && strcmp(ofd_local_name(c), local) == 0)
            return c;
    return pugi::xml_node();
}

pugi::xml_node ofd_next(pugi::xml_node node, const char *local)
{
    for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && strcmp(ofd_local_name(c), local) == 0)
            return c;
    return pugi::xml_node();
}

pugi::xml_attribute ofd_attr(pugi::xml_node node, const char *name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *an = a.name();
        const char *colon = strrchr(an, ':');
        if (strcmp(colon ? colon + 1 : an, name) == 0 && strncmp(an, "xmlns", 5) != 0)
            return a;
    }
    return pugi::xml_attribute();
}

std::string ofd_child_text(pugi::xml_node node, const char *local)
{
    std::string s = ofd_child(node, local).child_value();
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int ofd_parse_floats(const char *text, float *out, int max)
{
    int n = 0;
    const char *p = text;
    while (p && n < max) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (!*p)
            break;
        char *end = nullptr;
        float v = fz_strtof(p, &end);
        if (end == p || !isfinite(v))
            break;
        out[n++] = v;
        p = end;
    }
    return n;
}

float ofd_attr_float(pugi::xml_node node, const char *name, float fallback)
{
    float v;
    pugi::xml_attribute a = ofd_attr(node, name);
    return a && ofd_parse_floats(a.value(), &v, 1) == 1 ? v : fallback;
}

bool ofd_attr_bool(pugi::xml_node node, const char *name, bool fallback)
{
    pugi::xml_attribute a = ofd_attr(node, name);
    if (!a)
        return fallback;
    const char *v = a.value();
    while (*v == ' ')
        v++;
    if (!strncasecmp(v, "true", 4) || *v == '1')
        return true;
    if (!strncasecmp(v, "false", 5) || *v == '0')
        return false;
    return fallback;
}

uint32_t ofd_attr_id(pugi::xml_node node, const char *name)
{
    pugi::xml_attribute a = ofd_attr(node, name);
    if (!a)
        return 0;
    char *end = nullptr;
    unsigned long v = strtoul(a.value(), &end, 10);
    return end != a.value() && v <= 0xffffffffUL ? (uint32_t)v : 0;
}

bool ofd_parse_box(const char *text, fz_rect *box)
{
    float v[4];
    if (!text || ofd_parse_floats(text, v, 4) != 4)
        return false;
    box->x0 = v[0];
    box->y0 = v[1];
    box->x1 = v[0] + v[2];
    box->y1 = v[1] + v[3];
    return true;
}
