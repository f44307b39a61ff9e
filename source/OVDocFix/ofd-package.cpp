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
#include "zel-memory.h"

#include <iconv.h>
#include <libdeflate.h>
#include <malloc.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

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

/* Appends the parts of [p, end) to a clean path being built; false when a
 * ".." climbs above the root.  Writes into `out` in place: a part and its
 * slash never take more room than the part and the separator it came
 * with, so one resize covers it. */
static bool ofd_clean_append(const char *p, const char *end, std::string &out)
{
    size_t w = out.size();
    out.resize(w + (size_t)(end - p) + 1);
    char *base = &out[0];
    bool ok = true;
    for (;; p++) {
        const char *part = p;
        while (p < end && *p != '/' && *p != '\\')
            p++;
        const size_t n = (size_t)(p - part);
        if (n == 2 && part[0] == '.' && part[1] == '.') {
            if (w == 0) {
                ok = false;
                break;
            }
            while (w > 0 && base[w - 1] != '/')
                w--;
            if (w > 0)
                w--; /* the slash before the dropped part */
        } else if (n && !(n == 1 && part[0] == '.')) {
            if (w)
                base[w++] = '/';
            memcpy(base + w, part, n);
            w += n;
        }
        if (p >= end)
            break;
    }
    out.resize(w);
    return ok;
}

/* Whether [p, p + n) is a clean path already (no leading, doubled or
 * trailing separator, no backslash, no "." or ".." part), as nearly every
 * name and reference is; with `ascii`, also whether every byte is ASCII.
 * Looks at the separators only, with memchr. */
static bool ofd_path_is_clean(const char *p, size_t n, bool *ascii = nullptr)
{
    if (ascii) {
        uint64_t high = 0;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            memcpy(&word, p + i, 8);
            high |= word;
        }
        for (; i < n; i++)
            high |= (unsigned char)p[i];
        *ascii = !(high & 0x8080808080808080ull);
    }
    if (n == 0 || memchr(p, '\\', n))
        return false;
    const char *end = p + n;
    for (const char *part = p;;) {
        const char *slash = (const char *)memchr(part, '/', (size_t)(end - part));
        const size_t len = (size_t)((slash ? slash : end) - part);
        if (len == 0 || (part[0] == '.' && (len == 1 || (len == 2 && part[1] == '.'))))
            return false;
        if (!slash)
            return true;
        part = slash + 1;
    }
}

bool ofd_clean_path(const char *path, std::string &out)
{
    /* Built in place, one part at a time: a package's every name and every
     * reference pass here, so it allocates nothing beyond `out`. */
    const size_t n = strlen(path);
    if (ofd_path_is_clean(path, n)) {
        out.assign(path, n);
        return true;
    }
    out.clear();
    return ofd_clean_append(path, path + n, out) && !out.empty();
}

std::string ofd_dirname(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ofd_resolve(const std::string &dir, const char *ref)
{
    return ref ? ofd_resolve_n(dir, ref, strlen(ref)) : std::string();
}

std::string ofd_resolve_n(const std::string &dir, const char *ref, size_t len)
{
    std::string out;
    const char *end = ref + len;
    while (ref < end && (*ref == ' ' || *ref == '\t' || *ref == '\r' || *ref == '\n'))
        ref++;
    while (end > ref && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        end--;
    /* Every page and resource reference of a document passes here, and
     * nearly all of them join a clean folder to a clean reference. */
    const size_t n = (size_t)(end - ref);
    if (ofd_path_is_clean(ref, n) && (dir.empty() || ofd_path_is_clean(dir.data(), dir.size()))) {
        out.reserve(dir.size() + n + 1);
        if (!dir.empty()) {
            out.append(dir);
            out += '/';
        }
        out.append(ref, n);
        return out;
    }
    out.reserve(dir.size() + n + 1);
    const bool absolute = ref < end && (*ref == '/' || *ref == '\\');
    if (!absolute && !dir.empty() && !ofd_clean_append(dir.data(), dir.data() + dir.size(), out))
        return std::string();
    if (!ofd_clean_append(ref, end, out) || out.empty())
        return std::string();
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
 * GBK either.  `cd` converts from GB18030 to UTF-8. */
static std::string ofd_gbk_to_utf8(iconv_t cd, const char *name)
{
    std::string out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t inlen = strlen(name), outlen = inlen * 3 + 4;
    std::vector<char> buf(outlen);
    char *in = const_cast<char *>(name), *o = buf.data();
    if (iconv(cd, &in, &inlen, &o, &outlen) != (size_t)-1)
        out.assign(buf.data(), o - buf.data());
    return out;
}

/* ---- the index ------------------------------------------------------- */

/* The hash of a name as it is, eight bytes at a time: every entry's name
 * is hashed when a package opens, and a 50,000-page package has 50,000
 * names.  The length goes in first and the end is mixed through, so that
 * both halves of the result (the slot's tag and its home) depend on every
 * byte. */
static uint64_t ofd_hash_exact(const char *s, size_t n)
{
    const uint64_t k = 0xff51afd7ed558ccdull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; s += 8, n -= 8) {
        uint64_t w;
        memcpy(&w, s, 8);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    memcpy(&w, s, n);
    h = (h ^ w) * k;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

/* FNV-1a over a name with ASCII letters folded to lower case: the table
 * without regard to case is built only when a name is not found as it is. */
static uint64_t ofd_hash_folded(const char *s, size_t n)
{
    uint64_t f = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c - 'A' + 'a');
        f = (f ^ c) * 1099511628211ull;
    }
    return f;
}

static bool ofd_same_name(const char *a, size_t an, const char *b, size_t bn, bool fold)
{
    if (an != bn)
        return false;
    if (!fold)
        return memcmp(a, b, an) == 0;
    for (size_t i = 0; i < an; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

/* A slot holds the top half of the name's hash over the entry index + 1
 * (0: empty): a probe compares names only when the hashes agree, and the
 * home slot comes from the low bits. */
static uint64_t ofd_slot(uint64_t hash, uint32_t index)
{
    return (hash & 0xffffffff00000000ull) | (uint64_t)(index + 1);
}

/* Index + 1 of the first entry whose clean name is `name`, or 0. */
static uint32_t ofd_probe(const ofd_package *pkg, const std::vector<uint64_t> &table,
                          const char *name, size_t len, bool fold)
{
    if (table.empty())
        return 0;
    const uint64_t hash = fold ? ofd_hash_folded(name, len) : ofd_hash_exact(name, len);
    size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = table[i];
        if (!slot)
            return 0;
        if ((slot ^ hash) >> 32)
            continue;
        const uint32_t index = (uint32_t)slot;
        const ofd_entry &e = pkg->entries[index - 1];
        if (ofd_same_name(pkg->names.data() + e.clean, e.clean_len, name, len, fold))
            return index;
    }
}

/* Adds entry `index` under `hash` to a table, unless an earlier entry has
 * its name; whether it was added. */
static bool ofd_insert_name(const ofd_package *pkg, std::vector<uint64_t> &table, uint32_t index,
                            uint64_t hash, bool fold)
{
    const ofd_entry &e = pkg->entries[index];
    const char *name = pkg->names.data() + e.clean;
    size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (!table[i]) {
            table[i] = ofd_slot(hash, index);
            return true;
        }
        if ((table[i] ^ hash) >> 32)
            continue;
        const ofd_entry &o = pkg->entries[(uint32_t)table[i] - 1];
        if (!ofd_same_name(pkg->names.data() + o.clean, o.clean_len, name, e.clean_len, fold))
            continue;
        /* An entry taken ahead of its turn comes before the records
         * between in the array, not in the directory. */
        if (e.ordinal >= o.ordinal)
            return false;
        table[i] = ofd_slot(hash, index);
        return true;
    }
}

static uint64_t ofd_entry_hash(const ofd_package *pkg, const ofd_entry &e)
{
    return ofd_hash_exact(pkg->names.data() + e.clean, e.clean_len);
}

/* The exact table, doubled before it would be more than half full with
 * one entry more: it grows with the index. */
static void ofd_grow_exact_table(const ofd_package *pkg)
{
    if ((pkg->entries.size() + 1) * 2 <= pkg->by_name.size())
        return;
    size_t slots = pkg->by_name.empty() ? 16 : pkg->by_name.size() * 2;
    pkg->by_name.assign(slots, 0);
    for (uint32_t i = 0; i < (uint32_t)pkg->entries.size(); i++)
        ofd_insert_name(pkg, pkg->by_name, i, ofd_entry_hash(pkg, pkg->entries[i]), false);
}

/* The converter of GBK names, opened on the first name that needs it. */
static iconv_t ofd_gbk_converter(const ofd_package *pkg)
{
    if (!pkg->gbk) {
        iconv_t cd = iconv_open("UTF-8", "GB18030");
        pkg->gbk = cd == (iconv_t)-1 ? (void *)-1 : (void *)cd;
    }
    return pkg->gbk == (void *)-1 ? (iconv_t)-1 : (iconv_t)pkg->gbk;
}

/* Appends an entry under its stored and clean names; false for a name
 * that climbs above the root, which is never reachable and is left out.
 * The arrays were given room for every record when the package opened,
 * so that they never move. */
static bool ofd_add_entry(const ofd_package *pkg, const ofd_zip_record &r, uint32_t ordinal,
                          std::string &clean)
{
    /* Names are C strings to every reader: a NUL ends one.  The stored
     * name goes into the name store first and is read from there. */
    const size_t len = strnlen(r.name, r.name_len);
    const size_t stored_at = pkg->names.size();
    pkg->names.append(r.name, len);
    pkg->names += '\0';
    const char *name = pkg->names.c_str() + stored_at;
    ofd_entry e;
    e.offset = r.sizes.offset;
    e.csize = r.sizes.csize;
    e.usize = r.sizes.usize;
    e.method = r.sizes.method;
    e.flags = r.sizes.flags;
    e.stored = e.clean = (uint32_t)stored_at;
    e.stored_len = e.clean_len = (uint16_t)len;
    e.ordinal = ordinal;
    bool ascii = false;
    if (ofd_path_is_clean(name, len, &ascii) && ascii) {
        /* Nearly every entry: its name is its clean name. */
        pkg->entries.push_back(e);
        return true;
    }
    std::string converted;
    if (!ofd_is_utf8(name) && ofd_gbk_converter(pkg) != (iconv_t)-1) {
        converted = ofd_gbk_to_utf8(ofd_gbk_converter(pkg), name);
        if (!converted.empty())
            name = converted.c_str();
    }
    if (!ofd_clean_path(name, clean) || clean.size() > 0xffff) {
        pkg->names.resize(stored_at);
        return false;
    }
    if (clean.size() != len || memcmp(clean.data(), pkg->names.data() + stored_at, len) != 0) {
        e.clean = (uint32_t)pkg->names.size();
        pkg->names.append(clean.c_str(), clean.size() + 1);
    }
    e.clean_len = (uint16_t)clean.size();
    pkg->entries.push_back(e);
    return true;
}

static void ofd_forget_unread(const ofd_package *pkg)
{
    delete pkg->unread;
    pkg->unread = nullptr;
    pkg->unread_left = 0;
}

/* Reads records into the index until one that is the first of its clean
 * name `want` (length want_len; null: to the end); that entry, or null. */
static const ofd_entry *ofd_index_until(const ofd_package *pkg, const char *want, size_t want_len)
{
    const ofd_limits &lim = ofd_default_limits();
    const size_t per_entry = sizeof(ofd_entry) + 4 * sizeof(uint64_t);
    try {
        std::string clean;
        while (pkg->unread_left) {
            ofd_zip_record r;
            /* Opening checked that every record lies whole. */
            if (!ofd_zip_next_record(*pkg->unread, &pkg->unread_at, &r))
                break;
            const uint32_t ordinal = (uint32_t)(pkg->unread->count - pkg->unread_left);
            pkg->unread_left--;
            if (pkg->ahead_count && ordinal == pkg->ahead[0]) {
                /* In the index already. */
                memmove(pkg->ahead, pkg->ahead + 1, --pkg->ahead_count * sizeof pkg->ahead[0]);
                continue;
            }
            ofd_grow_exact_table(pkg);
            if (!ofd_add_entry(pkg, r, ordinal, clean))
                continue;
            /* Opening counted the names as stored; names cleaned into
             * another form (GBK, untidy paths) take more.  Past the
             * index's limit the rest of the package cannot be found. */
            if (pkg->names.size() + pkg->entries.size() * per_entry > lim.max_index_bytes)
                break;
            const uint32_t index = (uint32_t)pkg->entries.size() - 1;
            const ofd_entry &e = pkg->entries[index];
            if (ofd_insert_name(pkg, pkg->by_name, index, ofd_entry_hash(pkg, e), false) && want &&
                e.clean_len == want_len && memcmp(pkg->names.data() + e.clean, want, want_len) == 0)
                return &e;
        }
    } catch (const std::bad_alloc &) {
        /* What is not indexed cannot be found. */
    }
    ofd_forget_unread(pkg);
    return nullptr;
}

/* How many skims a package allows, and how near the next record read in
 * order a name may be for reading on to it to be cheaper than skimming;
 * a skim gives up after this many records that end like the name but are
 * not it (the name's last part is a common one, as Content.xml). */
static const unsigned OFD_SKIMS = 4;
uint64_t ofd_skim_near = 256;
static const unsigned OFD_SKIM_MISSES = 16;

/* The first entry of clean name `want` when it lies far ahead of the
 * records read in order: the records between are skimmed by the ends of
 * their names (ofd_zip_skim), those that may be the name are cleaned and
 * compared, and the entry is taken into the index alone.  Null when it
 * is not found so; reading in order then decides. */
static const ofd_entry *ofd_index_ahead(const ofd_package *pkg, const char *want, size_t want_len)
{
    ofd_zip_name_end end;
    if (pkg->skims >= OFD_SKIMS || pkg->ahead_count == sizeof pkg->ahead / sizeof pkg->ahead[0] ||
        !ofd_zip_name_end_of(want, want_len, &end))
        return nullptr;
    pkg->skims++;
    const ofd_limits &lim = ofd_default_limits();
    const size_t per_entry = sizeof(ofd_entry) + 4 * sizeof(uint64_t);
    ofd_zip_directory &dir = *pkg->unread;
    const uint64_t back = ofd_zip_tell(dir, pkg->unread_at);
    const uint64_t next = dir.count - pkg->unread_left;
    size_t at = pkg->unread_at;
    uint64_t left = pkg->unread_left;
    const ofd_entry *found = nullptr;
    try {
        std::string clean;
        unsigned misses = 0;
        while (!found && misses < OFD_SKIM_MISSES && ofd_zip_skim(dir, &at, &left, end)) {
            const uint32_t ordinal = (uint32_t)(dir.count - left);
            if (ordinal - next < ofd_skim_near)
                break;
            ofd_zip_record r;
            if (!ofd_zip_next_record(dir, &at, &r))
                break;
            left--;
            /* A record taken ahead before is in the index: not the name. */
            if (std::find(pkg->ahead, pkg->ahead + pkg->ahead_count, ordinal) !=
                pkg->ahead + pkg->ahead_count)
                continue;
            ofd_grow_exact_table(pkg);
            const size_t names_had = pkg->names.size();
            if (!ofd_add_entry(pkg, r, ordinal, clean)) {
                misses++;
                continue;
            }
            const uint32_t index = (uint32_t)pkg->entries.size() - 1;
            const ofd_entry &e = pkg->entries[index];
            if (e.clean_len != want_len || memcmp(pkg->names.data() + e.clean, want, want_len) != 0 ||
                pkg->names.size() + pkg->entries.size() * per_entry > lim.max_index_bytes) {
                pkg->entries.pop_back();
                pkg->names.resize(names_had);
                misses++;
                continue;
            }
            ofd_insert_name(pkg, pkg->by_name, index, ofd_entry_hash(pkg, e), false);
            uint32_t *to = std::upper_bound(pkg->ahead, pkg->ahead + pkg->ahead_count, ordinal);
            memmove(to + 1, to, (size_t)(pkg->ahead + pkg->ahead_count - to) * sizeof *to);
            *to = ordinal;
            pkg->ahead_count++;
            found = &e;
        }
    } catch (const std::bad_alloc &) {
        /* Reading in order decides. */
    }
    ofd_zip_seek(dir, back, &pkg->unread_at);
    return found;
}

void ofd_index_whole_package(const ofd_package *pkg)
{
    if (pkg->unread)
        ofd_index_until(pkg, nullptr, 0);
}

/* Reads the central directory and checks every record; the index is
 * grown from it as lookups need.  0, or a FZ_ERROR_* code with the reason
 * in why. */
static int ofd_index_package(fz_context *ctx, ofd_package *pkg, char *why, size_t size)
{
    try {
        std::string reason;
        pkg->unread = new ofd_zip_directory;
        ofd_zip_directory &dir = *pkg->unread;
        uint64_t name_bytes = 0;
        if (!ofd_zip_check_directory(ctx, pkg->file, &dir, &name_bytes, &reason)) {
            snprintf(why, size, "%s", reason.c_str());
            return FZ_ERROR_GENERIC;
        }
        /* Read whole, or read on through the file's descriptor: lookups
         * have no context to read the stream with. */
        dir.ctx = nullptr;
        dir.stm = nullptr;
        /* What the index takes per entry besides its names: the entry and
         * two slots in each table (kept at most half full). */
        const size_t limit = ofd_default_limits().max_index_bytes;
        const size_t per_entry = sizeof(ofd_entry) + 4 * sizeof(uint64_t);
        if (dir.count * per_entry + name_bytes > limit) {
            snprintf(why, size, "package of %llu entries: its index takes more than %zu MiB",
                     (unsigned long long)dir.count, limit >> 20);
            return FZ_ERROR_SYNTAX;
        }
        /* Room for every entry and its names, stored and cleaned (a GBK
         * name takes at most half as much again in UTF-8), so that neither
         * array moves as the index grows; memory is only touched as the
         * index fills it. */
        pkg->entries.reserve((size_t)dir.count);
        pkg->names.reserve((size_t)(name_bytes * 5 / 2 + 16));
        pkg->unread_at = 0;
        pkg->unread_left = dir.count;
        if (!dir.count)
            ofd_forget_unread(pkg);
        return 0;
    } catch (const std::bad_alloc &) {
        snprintf(why, size, "out of memory reading the ZIP directory");
        return FZ_ERROR_MEMORY;
    }
}

/* ---- the package ------------------------------------------------------ */

void ofd_drop_package(fz_context *ctx, ofd_package *pkg)
{
    if (!pkg)
        return;
    ofd_keep_reads(ctx, pkg, false);
    ofd_forget_entry_objects(ctx, pkg);
    fz_drop_stream(ctx, pkg->file);
    ofd_drop_changes(ctx, pkg->changes);
    ofd_forget_unread(pkg);
    if (pkg->gbk && pkg->gbk != (void *)-1)
        iconv_close((iconv_t)pkg->gbk);
    delete pkg;
}

/* The entry of a clean path: the exact name, else (packages made on
 * Windows differ in case from their references) any case. */
static const ofd_entry *ofd_lookup_entry(const ofd_package *pkg, const std::string &path)
{
    uint32_t slot = ofd_probe(pkg, pkg->by_name, path.data(), path.size(), false);
    if (slot)
        return &pkg->entries[slot - 1];
    if (pkg->unread)
        if (const ofd_entry *e = ofd_index_ahead(pkg, path.data(), path.size()))
            return e;
    if (pkg->unread)
        if (const ofd_entry *e = ofd_index_until(pkg, path.data(), path.size()))
            return e;
    if (pkg->by_folded.empty() && !pkg->entries.empty()) {
        try {
            pkg->by_folded.assign(std::max<size_t>(16, pkg->by_name.size()), 0);
            for (uint32_t i = 0; i < (uint32_t)pkg->entries.size(); i++) {
                const ofd_entry &e = pkg->entries[i];
                ofd_insert_name(pkg, pkg->by_folded, i,
                                ofd_hash_folded(pkg->names.data() + e.clean, e.clean_len), true);
            }
        } catch (const std::bad_alloc &) {
            /* Without room for the table, every name is compared. */
            pkg->by_folded.clear();
            for (const ofd_entry &e : pkg->entries)
                if (ofd_same_name(pkg->names.data() + e.clean, e.clean_len, path.data(),
                                  path.size(), true))
                    return &e;
            return nullptr;
        }
    }
    slot = ofd_probe(pkg, pkg->by_folded, path.data(), path.size(), true);
    return slot ? &pkg->entries[slot - 1] : nullptr;
}

const char *ofd_stored_name(ofd_package *pkg, const std::string &path)
{
    const ofd_entry *e = ofd_lookup_entry(pkg, path);
    return e ? pkg->names.data() + e->stored : nullptr;
}

bool ofd_has_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_has_changed_entry(pkg, path) || ofd_lookup_entry(pkg, path) != nullptr;
}

bool ofd_package_has_folder(ofd_package *pkg, const std::string &folder)
{
    ofd_index_whole_package(pkg);
    size_t n = folder.size();
    for (const ofd_entry &e : pkg->entries) {
        const char *name = pkg->names.data() + e.clean;
        if (e.clean_len > n && name[n] == '/' && ofd_same_name(name, n, folder.data(), n, true))
            return true;
    }
    return false;
}

ofd_package *ofd_open_package(fz_context *ctx, fz_stream *stm)
{
    ofd_package *pkg = new (std::nothrow) ofd_package;
    if (!pkg)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    pkg->file = fz_keep_stream(ctx, stm);
    char why[200];
    int code = ofd_index_package(ctx, pkg, why, sizeof why);
    if (code) {
        ofd_drop_package(ctx, pkg);
        fz_throw(ctx, code, "ofd: %s", why);
    }
    return pkg;
}

/* ---- reading entries -------------------------------------------------- */

static uint32_t ofd_get32(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Where an entry's bytes as stored start, after its local header (whose
 * name and extra field may differ in length from the directory's). */
static int64_t ofd_stored_bytes_at(fz_context *ctx, ofd_package *pkg, const ofd_entry &e)
{
    const char *name = pkg->names.data() + e.stored;
    if (e.flags & 1)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: encrypted ZIP entry %s", name);
    if (e.method != 0 && e.method != 8)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: ZIP method %d of %s", e.method, name);
    fz_stream *file = pkg->file;
    unsigned char head[30];
    fz_seek(ctx, file, (int64_t)e.offset, SEEK_SET);
    if (fz_read(ctx, file, head, sizeof head) != sizeof head || ofd_get32(head) != 0x04034b50)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: damaged ZIP entry %s", name);
    return (int64_t)e.offset + 30 + (head[26] | head[27] << 8) + (head[28] | head[29] << 8);
}

/* A stream over an entry's bytes as stored. */
static fz_stream *ofd_open_stored_bytes(fz_context *ctx, ofd_package *pkg, const ofd_entry &e)
{
    const int64_t data = ofd_stored_bytes_at(ctx, pkg, e);
    return fz_open_null_filter(ctx, pkg->file, e.csize, data);
}

/* A stream over an entry's inflated bytes. */
static fz_stream *ofd_open_stored_entry(fz_context *ctx, ofd_package *pkg, const ofd_entry &e)
{
    fz_stream *range = ofd_open_stored_bytes(ctx, pkg, e);
    if (e.method == 0)
        return range;
    fz_stream *inflated = nullptr;
    fz_try(ctx) inflated = fz_open_flated(ctx, range, -15);
    fz_always(ctx) fz_drop_stream(ctx, range);
    fz_catch(ctx) fz_rethrow(ctx);
    return inflated;
}

fz_stream *ofd_open_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    if (fz_stream *changed = ofd_open_changed_entry(ctx, pkg, path))
        return changed;
    const ofd_entry *e = ofd_lookup_entry(pkg, path);
    if (!e)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: no entry %s", path.c_str());
    return ofd_open_stored_entry(ctx, pkg, *e);
}

bool ofd_entry_size(ofd_package *pkg, const std::string &path, uint64_t *size)
{
    if (ofd_changed_entry_size(pkg, path, size))
        return true;
    const ofd_entry *e = ofd_lookup_entry(pkg, path);
    if (e)
        *size = e->usize;
    return e != nullptr;
}

/* Room for an entry read whole.  A file kept whole (a long page list's
 * Document.xml) takes huge pages of its own, filled with a page fault or
 * two: from a megabyte on when its bytes come in one call (`at_once`),
 * below that ordinary pages populated in one call, which costs less than
 * clearing a whole huge page; from ENGINE_HUGE_WORTH on when they come
 * through a stream. */
static fz_buffer *ofd_entry_room(fz_context *ctx, size_t size, bool kept, bool at_once)
{
    const size_t huge_from = at_once ? OFD_HUGE_KEPT_WORTH : ENGINE_HUGE_WORTH;
    void *room = kept && size >= huge_from ? engine_malloc_huge(ctx, size) : nullptr;
    if (room) {
        fz_buffer *buf = fz_new_buffer_from_data(ctx, static_cast<unsigned char *>(room), size);
        buf->len = 0;
        return buf;
    }
    fz_buffer *buf = fz_new_buffer(ctx, size < 256 ? 256 : size);
    if (kept && at_once)
        engine_populate(buf->data, size);
    return buf;
}

/* A deflated entry inflated in one call, from its stored bytes read at
 * once (one pread from a package file): libdeflate takes a third of the
 * instructions zlib's stream does on a long page list, and a page's
 * content or a font is read the same way.  Null when the stream does not
 * inflate whole into `room` bytes (damaged, cut short, or larger than the
 * directory says): the caller then reads it through the stream as always,
 * so what damaged data gives (the bytes up to the fault) stays the same. */
static fz_buffer *ofd_inflate_at_once(fz_context *ctx, ofd_package *pkg, const ofd_entry &e, int fd,
                                      size_t room, bool kept, bool *sound)
{
    const int64_t data = ofd_stored_bytes_at(ctx, pkg, e);
    const size_t csize = (size_t)e.csize;
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    if (!d)
        return nullptr;
    unsigned char *stored = nullptr;
    fz_buffer *buf = nullptr;
    bool whole = false;
    fz_var(stored);
    fz_var(buf);
    fz_var(whole);
    fz_try(ctx)
    {
        stored = static_cast<unsigned char *>(fz_malloc(ctx, csize ? csize : 1));
        size_t got = 0;
        if (fd >= 0) {
            const ssize_t n = ofd_file_pread(fd, data, stored, csize);
            got = n < 0 ? 0 : (size_t)n;
        } else {
            fz_seek(ctx, pkg->file, data, SEEK_SET);
            got = fz_read(ctx, pkg->file, stored, csize);
        }
        if (got == csize) {
            buf = ofd_entry_room(ctx, room, kept, true);
            size_t in = 0, out = 0;
            whole = libdeflate_deflate_decompress_ex(d, stored, csize, buf->data, room, &in, &out) ==
                    LIBDEFLATE_SUCCESS;
            buf->len = whole ? out : 0;
            /* Sound: the stream ends exactly where the stored bytes do, at
             * the size the directory gives. */
            *sound = whole && in == csize && out == e.usize;
        }
    }
    fz_always(ctx)
    {
        fz_free(ctx, stored);
        libdeflate_free_decompressor(d);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_rethrow(ctx);
    }
    if (!whole) {
        fz_drop_buffer(ctx, buf);
        return nullptr;
    }
    return buf;
}

/* What a document may inflate of its content over its life: twice the
 * memory it may hold at once (a document given less memory reads less),
 * else the default. */
static size_t ofd_content_total(fz_context *ctx)
{
    const size_t limit = engine_context_memory_limit(ctx);
    return limit ? 2 * limit : ofd_default_limits().max_content_size;
}

/* Throws when `len` bytes read of an entry pass the entry limit, or (an
 * entry not yet counted) the package's total for structure or content. */
static void ofd_check_entry_read(fz_context *ctx, ofd_package *pkg, const std::string &path, size_t len,
                                 bool counted, bool content)
{
    const ofd_limits &lim = ofd_default_limits();
    if (len > lim.max_entry_size)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: entry %s larger than %zu bytes", path.c_str(), lim.max_entry_size);
    if (counted)
        return;
    if (!content && pkg->total_read + len > lim.max_total_size)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: package expands beyond %zu bytes", lim.max_total_size);
    const size_t total = content ? ofd_content_total(ctx) : 0;
    if (content && pkg->content_read + len > total) {
        pkg->content_refusals++;
        pkg->content_total = total;
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: package content expands beyond %zu MiB", total >> 20);
    }
}

static fz_buffer *ofd_read_entry_imp(fz_context *ctx, ofd_package *pkg, const std::string &path,
                                     bool charge, bool kept = false)
{
    /* What the document changed or added is read as it stands now. */
    if (fz_buffer *changed = ofd_read_changed_entry(ctx, pkg, path))
        return changed;
    const ofd_limits &lim = ofd_default_limits();
    ofd_entry *e = const_cast<ofd_entry *>(ofd_lookup_entry(pkg, path));
    if (!e)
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
        const bool counted = charge ? e->charged : e->content_charged;
        const int fd = ofd_file_stream_fd(pkg->file);
        /* The directory's size is a good first guess, never trusted: a
         * large guess is believed as far as the stored bytes can inflate to
         * (deflate makes at most 1,032 bytes of one) and the entry limit
         * allows, so that a big content file is read without copying it
         * from buffer to doubled buffer. */
        const uint64_t reach = e->method == 0 ? e->csize : e->csize * 1032 + 64;
        const uint64_t cap = std::min<uint64_t>(reach, lim.max_entry_size);
        const size_t guess = (size_t)std::min<uint64_t>(e->usize, cap) + 1;
        if (e->method == 8 && e->csize <= lim.max_entry_size) {
            bool sound = false;
            buf = ofd_inflate_at_once(ctx, pkg, *e, fd, guess, kept, &sound);
            if (buf)
                ofd_check_entry_read(ctx, pkg, path, buf->len, counted, !charge);
            /* While reads are kept, one whose stream is sound is kept. */
            if (buf && sound && pkg->keeping_reads)
                ofd_keep_read(ctx, pkg, buf, *e);
        }
        if (!buf && fd >= 0 && e->method == 0) {
            /* Stored in a file: its bytes are read straight into the
             * buffer, in one read (they run to the file's end at most). */
            const int64_t data = ofd_stored_bytes_at(ctx, pkg, *e);
            const size_t want = (size_t)std::min<uint64_t>(e->csize, lim.max_entry_size + 1);
            buf = ofd_entry_room(ctx, want + 1, kept, true);
            const ssize_t got = ofd_file_pread(fd, data, buf->data, want);
            if (got < 0)
                fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: cannot read ZIP entry %s", path.c_str());
            buf->len = (size_t)got;
            ofd_check_entry_read(ctx, pkg, path, buf->len, counted, !charge);
        }
        if (!buf) {
            stm = ofd_open_stored_entry(ctx, pkg, *e);
            /* The buffer grows as the bytes come. */
            buf = ofd_entry_room(ctx, guess, kept, false);
            for (;;) {
                if (buf->len == buf->cap)
                    fz_grow_buffer(ctx, buf);
                size_t n = fz_read(ctx, stm, buf->data + buf->len, buf->cap - buf->len);
                if (n == 0)
                    break;
                buf->len += n;
                ofd_check_entry_read(ctx, pkg, path, buf->len, counted, !charge);
            }
        }
        if (!counted && charge) {
            pkg->total_read += buf->len;
            e->charged = true;
        } else if (!counted) {
            pkg->content_read += buf->len;
            e->content_charged = true;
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

fz_buffer *ofd_read_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_read_entry_imp(ctx, pkg, path, true);
}

fz_buffer *ofd_read_content_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_read_entry_imp(ctx, pkg, path, false);
}

fz_buffer *ofd_read_kept_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_read_entry_imp(ctx, pkg, path, true, true);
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

/* What parsed XML holds is counted through pugixml's allocator (linked
 * into the engine alone): the cache charges a parsed page what its tree
 * really takes, which is mostly one 32 KiB block of pugixml's for a page of
 * a few kilobytes, not a multiple of its text.
 *
 * Every block has a 16-byte header: the chunk it was cut from, or null for
 * a block of its own, and its size.  A large file (a page of 100,000
 * objects makes some 45 MB of tree) is parsed into chunks of 8 MiB advised
 * onto huge pages, cut in order: thousands of page faults fewer.  A chunk
 * goes when its last block does (blocks may be freed on any thread). */
namespace {
struct ofd_xml_block {
    struct ofd_xml_chunk *chunk;
    size_t size; /* with this header */
};
struct alignas(16) ofd_xml_chunk {
    long live; /* atomic: blocks cut from it, and one while it is cut from */
    size_t size, used;
};
} // namespace
static_assert(sizeof(ofd_xml_block) == 16, "blocks keep 16-byte alignment");
static_assert(sizeof(ofd_xml_chunk) % 16 == 0, "blocks keep 16-byte alignment");

static const size_t OFD_XML_CHUNK = (size_t)8 << 20;
/* Text from this size on is parsed into chunks: its tree takes at least
 * one huge page (Document.xml of 10,000 pages is some 600 KB of text). */
static const size_t OFD_XML_CHUNKED_TEXT = (size_t)512 << 10;

static int64_t g_xml_held;
static thread_local size_t *t_xml_tally;
static thread_local bool t_xml_chunked;
static thread_local ofd_xml_chunk *t_xml_chunk;

static void ofd_xml_chunk_release(ofd_xml_chunk *c)
{
    if (c && __atomic_sub_fetch(&c->live, 1, __ATOMIC_ACQ_REL) == 0)
        free(c);
}

/* A block cut from the thread's chunk, a new chunk made when it is full;
 * null when the block is better off alone. */
static ofd_xml_block *ofd_xml_cut(size_t need)
{
    if (need > OFD_XML_CHUNK / 4)
        return nullptr;
    ofd_xml_chunk *c = t_xml_chunk;
    if (!c || c->used + need > c->size) {
        /* Aligned on a huge page, so that the whole chunk can be one. */
        c = static_cast<ofd_xml_chunk *>(aligned_alloc((size_t)2 << 20, OFD_XML_CHUNK));
        if (!c)
            return nullptr;
        engine_advise_large(c, OFD_XML_CHUNK);
        c->live = 1;
        c->size = OFD_XML_CHUNK;
        c->used = sizeof *c;
        ofd_xml_chunk_release(t_xml_chunk);
        t_xml_chunk = c;
    }
    ofd_xml_block *b = reinterpret_cast<ofd_xml_block *>(reinterpret_cast<char *>(c) + c->used);
    c->used += need;
    __atomic_add_fetch(&c->live, 1, __ATOMIC_RELAXED);
    b->chunk = c;
    b->size = need;
    return b;
}

static void *ofd_xml_allocate(size_t size)
{
    if (size > SIZE_MAX - 2 * sizeof(ofd_xml_block))
        return nullptr;
    const size_t need = (size + sizeof(ofd_xml_block) + 15) & ~(size_t)15;
    ofd_xml_block *b = t_xml_chunked ? ofd_xml_cut(need) : nullptr;
    if (!b) {
        b = static_cast<ofd_xml_block *>(malloc(need));
        if (!b)
            return nullptr;
        b->chunk = nullptr;
        b->size = malloc_usable_size(b);
    }
    __atomic_add_fetch(&g_xml_held, (int64_t)b->size, __ATOMIC_RELAXED);
    if (t_xml_tally)
        *t_xml_tally += b->size;
    return b + 1;
}

static void ofd_xml_deallocate(void *p)
{
    if (!p)
        return;
    ofd_xml_block *b = static_cast<ofd_xml_block *>(p) - 1;
    __atomic_sub_fetch(&g_xml_held, (int64_t)b->size, __ATOMIC_RELAXED);
    if (b->chunk)
        ofd_xml_chunk_release(b->chunk);
    else
        free(b);
}

/* Set when the engine is loaded, before any XML is parsed. */
static const bool g_xml_hooked =
    (pugi::set_memory_management_functions(ofd_xml_allocate, ofd_xml_deallocate), true);

int64_t ofd_xml_bytes_held(void)
{
    (void)g_xml_hooked;
    return __atomic_load_n(&g_xml_held, __ATOMIC_RELAXED);
}

static pugi::xml_document *ofd_parse_xml_imp(fz_context *ctx, const char *data, size_t len,
                                             const char *what, unsigned extra_options,
                                             size_t *held, bool inplace = false)
{
    pugi::xml_document *xml = new (std::nothrow) pugi::xml_document;
    if (!xml)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    /* parse_doctype keeps a DOCTYPE as a node, so that it can be refused:
     * a package has no business declaring entities. */
    unsigned opts =
        ((pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_wconv_attribute) | extra_options;
    ofd_count_xml_parse(what);
    size_t tally = sizeof *xml;
    t_xml_tally = &tally;
    t_xml_chunked = len >= OFD_XML_CHUNKED_TEXT;
    pugi::xml_parse_result r = inplace ? xml->load_buffer_inplace(const_cast<char *>(data), len, opts)
                                       : xml->load_buffer(data, len, opts);
    t_xml_tally = nullptr;
    t_xml_chunked = false;
    /* What is left of the last chunk is not cut from again: it goes with
     * the tree, and the tree is charged up to the end of the huge page its
     * last block lies in, which the system may have made resident whole. */
    if (t_xml_chunk) {
        const size_t huge = (size_t)2 << 20, used = t_xml_chunk->used;
        tally += ((used + huge - 1) & ~(huge - 1)) - used;
    }
    ofd_xml_chunk_release(t_xml_chunk);
    t_xml_chunk = nullptr;
    if (held)
        *held = tally;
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

pugi::xml_document *ofd_parse_xml(fz_context *ctx, const char *data, size_t len, const char *what,
                                  unsigned extra_options)
{
    return ofd_parse_xml_imp(ctx, data, len, what, extra_options, nullptr);
}

pugi::xml_document *ofd_parse_xml_measured(fz_context *ctx, const char *data, size_t len,
                                           const char *what, size_t *held)
{
    return ofd_parse_xml_imp(ctx, data, len, what, 0, held);
}

pugi::xml_document *ofd_parse_xml_inplace(fz_context *ctx, char *data, size_t len,
                                          const char *what, size_t *held)
{
    return ofd_parse_xml_imp(ctx, data, len, what, 0, held, true);
}

static pugi::xml_document *ofd_parse_entry(fz_context *ctx, fz_buffer *buf, const std::string &path)
{
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_parse_xml(ctx, (const char *)buf->data, buf->len, path.c_str());
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return xml;
}

pugi::xml_document *ofd_load_xml(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_parse_entry(ctx, ofd_read_entry(ctx, pkg, path), path);
}

pugi::xml_document *ofd_load_content_xml(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    return ofd_parse_entry(ctx, ofd_read_content_entry(ctx, pkg, path), path);
}

const char *ofd_local_name(pugi::xml_node node)
{
    const char *name = node.name();
    const char *local = name;
    for (const char *p = name; *p; p++)
        if (*p == ':')
            local = p + 1;
    return local;
}

bool ofd_local_name_is(const char *qname, const char *local)
{
    /* Runs for every element and attribute the reader looks at, and most
     * names differ from the one sought in their first byte: compare as we
     * go, and look for a prefix only after the whole name failed. */
    const char *q = qname, *l = local;
    while (*q && *q == *l) {
        q++;
        l++;
    }
    if (!*q && !*l)
        return true;
    const char *colon = nullptr;
    for (; *q; q++)
        if (*q == ':')
            colon = q;
    if (!colon)
        return false;
    for (q = colon + 1, l = local; *q && *q == *l; q++, l++) {
    }
    return !*q && !*l;
}

pugi::xml_node ofd_child(pugi::xml_node node, const char *local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && ofd_local_name_is(c.name(), local))
            return c;
    return pugi::xml_node();
}

pugi::xml_node ofd_next(pugi::xml_node node, const char *local)
{
    for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && ofd_local_name_is(c.name(), local))
            return c;
    return pugi::xml_node();
}

static bool ofd_same_text(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

static bool ofd_is_xmlns(const char *name)
{
    return name[0] == 'x' && !strncmp(name, "xmlns", 5);
}

pugi::xml_attribute ofd_attr(pugi::xml_node node, const char *name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *an = a.name();
        if (ofd_local_name_is(an, name) && !ofd_is_xmlns(an))
            return a;
    }
    return pugi::xml_attribute();
}

void ofd_read_attrs(pugi::xml_node node, const char *const *names, int count,
                    pugi::xml_attribute *out)
{
    for (int i = 0; i < count; i++)
        out[i] = pugi::xml_attribute();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *an = a.name();
        if (ofd_is_xmlns(an))
            continue;
        const char *local = an;
        for (const char *p = an; *p; p++)
            if (*p == ':')
                local = p + 1;
        /* The first attribute of a name wins, as with ofd_attr. */
        for (int i = 0; i < count; i++)
            if (!out[i] && ofd_same_text(local, names[i])) {
                out[i] = a;
                break;
            }
    }
}

void ofd_read_children(pugi::xml_node node, const char *const *names, int count,
                       pugi::xml_node *out)
{
    for (int i = 0; i < count; i++)
        out[i] = pugi::xml_node();
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char *name = c.name();
        for (int i = 0; i < count; i++)
            if (!out[i] && ofd_local_name_is(name, names[i])) {
                out[i] = c;
                break;
            }
    }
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

float ofd_strtof(const char *s, char **end)
{
    /* Nearly every number of a page is a few digits with a point ("12.345"):
     * read as an integer of at most 24 bits over a power of ten of at most
     * 10, both exact as floats, one float division rounds it exactly as a
     * correct conversion does.  Anything else (exponents, long digit runs,
     * "inf") goes to MuPDF's conversion. */
    static const float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char *p = s;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    uint32_t mantissa = 0;
    int digits = 0, decimals = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++)
        if (digits < 9)
            mantissa = mantissa * 10 + uint32_t(*p - '0');
    if (*p == '.')
        for (p++; *p >= '0' && *p <= '9'; p++, digits++, decimals++)
            if (digits < 9)
                mantissa = mantissa * 10 + uint32_t(*p - '0');
    const bool letter = (*p | 0x20) >= 'a' && (*p | 0x20) <= 'z';
    if (digits == 0 || digits > 9 || decimals > 10 || mantissa > (1u << 24) || letter)
        return fz_strtof(s, end);
    *end = (char *)p;
    const float v = float(mantissa) / kTens[decimals];
    return negative ? -v : v;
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
        float v = ofd_strtof(p, &end);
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

bool ofd_bool_value(pugi::xml_attribute a, bool fallback)
{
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

bool ofd_attr_bool(pugi::xml_node node, const char *name, bool fallback)
{
    return ofd_bool_value(ofd_attr(node, name), fallback);
}

float ofd_float_value(pugi::xml_attribute a, float fallback)
{
    float v;
    return a && ofd_parse_floats(a.value(), &v, 1) == 1 ? v : fallback;
}

uint32_t ofd_id_value(pugi::xml_attribute a)
{
    return a ? ofd_id_text(a.value()) : 0;
}

uint32_t ofd_id_text(const char *text)
{
    /* Plain digits, as nearly every ID is, without the library call. */
    uint64_t plain = 0;
    int digits = 0;
    while (digits < 11 && text[digits] >= '0' && text[digits] <= '9')
        plain = plain * 10 + uint64_t(text[digits++] - '0');
    if (digits > 0 && digits < 11 && !(text[digits] >= '0' && text[digits] <= '9'))
        return plain <= 0xffffffffull ? (uint32_t)plain : 0;
    char *end = nullptr;
    unsigned long v = strtoul(text, &end, 10);
    return end != text && v <= 0xffffffffUL ? (uint32_t)v : 0;
}

uint32_t ofd_attr_id(pugi::xml_node node, const char *name)
{
    return ofd_id_value(ofd_attr(node, name));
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
