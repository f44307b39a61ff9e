/*
 * zel-pdf-out-flate.cpp: compressing the streams of a converted PDF.
 *
 * MuPDF's writer deflates at zlib's default level while it writes.  A
 * conversion compresses its streams itself beforehand, so that the writer
 * copies them as they are:
 * - a stream whose bytes are those of an entry of the OFD package (a font
 *   the document embeds, written whole) takes the entry's deflated bytes
 *   as they lie in the ZIP: they are wrapped as a zlib stream, and checked
 *   by inflating them against the stream unless the stream is the very
 *   buffer the package inflated from them (ofd-package-reads.cpp), which
 *   costs a fraction of deflating the bytes again, and the ZIP writer
 *   compressed them harder;
 * - every other stream still without a filter is deflated at a low level;
 * - a stream that has a filter already (a JPEG, a font kept deflated) is
 *   never compressed again.
 */
#include "zel-convert.h"

#include "ofd-imp.h"

#include <string.h>
#include <zlib.h>

#include <map>
#include <new>
#include <vector>

/* zlib level of the font files and page content a conversion writes.
 * Measured on the samples, level 1 deflates them in about half the time
 * of zlib's default (which MuPDF's writer uses) for files 5-8 % larger;
 * pictures keep the writer's level. */
#define ENGINE_DEFLATE_LEVEL 1

/* Entries smaller than this are deflated anew: reading them back costs
 * more than it saves. */
#define ENGINE_MIN_REUSED_ENTRY 4096

/* Numbers of the objects the trailer reaches: what the writer keeps (the
 * fonts that subsets replaced are left behind). */
static std::vector<bool> engine_reachable_objects(fz_context *ctx, pdf_document *pdf)
{
    std::vector<bool> seen((size_t)pdf_xref_len(ctx, pdf), false);
    std::vector<pdf_obj *> todo(1, pdf_trailer(ctx, pdf));
    while (!todo.empty()) {
        pdf_obj *obj = todo.back();
        todo.pop_back();
        if (pdf_is_indirect(ctx, obj)) {
            int num = pdf_to_num(ctx, obj);
            if (num <= 0 || (size_t)num >= seen.size() || seen[(size_t)num])
                continue;
            seen[(size_t)num] = true;
            obj = pdf_resolve_indirect(ctx, obj);
        }
        if (pdf_is_dict(ctx, obj)) {
            for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; i++)
                todo.push_back(pdf_dict_get_val(ctx, obj, i));
        } else if (pdf_is_array(ctx, obj)) {
            for (int i = 0, n = pdf_array_len(ctx, obj); i < n; i++)
                todo.push_back(pdf_array_get(ctx, obj, i));
        }
    }
    return seen;
}

/* ---- deflated entries of the package ------------------------------------ */

/* The package's deflated entries worth reusing, by inflated size. */
typedef std::multimap<uint64_t, const ofd_entry *> engine_entries_by_size;

static engine_entries_by_size engine_deflated_entries(const ofd_package *pkg)
{
    engine_entries_by_size out;
    if (pkg)
        ofd_index_whole_package(pkg);
    if (pkg)
        for (const ofd_entry &e : pkg->entries)
            if (e.method == 8 && !(e.flags & 1) && e.usize >= ENGINE_MIN_REUSED_ENTRY && e.csize > 0 &&
                e.csize < e.usize)
                out.emplace(e.usize, &e);
    return out;
}

static uint32_t engine_le32(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Reads the entry's deflated bytes, as they lie in the package, to `to`
 * (room for csize bytes); false when they cannot be read. */
static bool engine_read_stored(fz_context *ctx, ofd_package *pkg, const ofd_entry &e, unsigned char *to)
{
    unsigned char head[30];
    fz_stream *file = pkg->file;
    fz_seek(ctx, file, (int64_t)e.offset, SEEK_SET);
    if (fz_read(ctx, file, head, sizeof head) != sizeof head || engine_le32(head) != 0x04034b50)
        return false;
    int64_t data = (int64_t)e.offset + 30 + (head[26] | head[27] << 8) + (head[28] | head[29] << 8);
    fz_seek(ctx, file, data, SEEK_SET);
    return fz_read(ctx, file, to, (size_t)e.csize) == e.csize;
}

/* The entry's deflated bytes as a zlib stream of `plain` (which it is
 * expected to inflate to): a zlib header, the bytes as stored, the
 * Adler-32 of plain.  Null when they cannot be read. */
static fz_buffer *engine_wrap_stored_entry(fz_context *ctx, ofd_package *pkg, const ofd_entry &e,
                                           const fz_buffer *plain)
{
    fz_buffer *out = fz_new_buffer(ctx, (size_t)e.csize + 6);
    fz_try(ctx)
    {
        out->data[0] = 0x78; /* deflate, 32 KiB window */
        out->data[1] = 0x01; /* the check bits for that, no dictionary */
        if (engine_read_stored(ctx, pkg, e, out->data + 2)) {
            uLong adler = adler32(adler32(0L, Z_NULL, 0), plain->data, (uInt)plain->len);
            unsigned char *tail = out->data + 2 + e.csize;
            tail[0] = (unsigned char)(adler >> 24);
            tail[1] = (unsigned char)(adler >> 16);
            tail[2] = (unsigned char)(adler >> 8);
            tail[3] = (unsigned char)adler;
            out->len = (size_t)e.csize + 6;
        }
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        return nullptr;
    }
    if (out->len == 0) {
        fz_drop_buffer(ctx, out);
        return nullptr;
    }
    return out;
}

/* Whether the zlib stream inflates to exactly `plain` and ends there (its
 * check value included), read through a small window. */
static bool engine_inflates_to(const fz_buffer *packed, const fz_buffer *plain)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    unsigned char window[65536];
    z.next_in = packed->data;
    z.avail_in = (uInt)packed->len;
    size_t done = 0;
    int rc = Z_OK;
    bool same = true;
    while (same && rc == Z_OK) {
        z.next_out = window;
        z.avail_out = sizeof window;
        rc = inflate(&z, Z_NO_FLUSH);
        size_t n = sizeof window - z.avail_out;
        same = (rc == Z_OK || rc == Z_STREAM_END) && done + n <= plain->len &&
               memcmp(window, plain->data + done, n) == 0;
        done += n;
        if (rc == Z_OK && n == 0 && z.avail_in == 0)
            same = false; /* the stream ends early */
    }
    inflateEnd(&z);
    return same && rc == Z_STREAM_END && done == plain->len && z.avail_in == 0;
}

/* The deflated bytes of a package entry holding exactly raw's bytes, as a
 * zlib stream; null when there is none. */
static fz_buffer *engine_reuse_entry(fz_context *ctx, ofd_package *pkg, const engine_entries_by_size &entries,
                                     const fz_buffer *raw)
{
    /* The very buffer the package inflated from a sound entry: its stored
     * bytes are known to hold it. */
    const ofd_entry *read = ofd_entry_read_into(pkg, raw);
    if (read && read->usize == raw->len && read->csize < read->usize)
        if (fz_buffer *packed = engine_wrap_stored_entry(ctx, pkg, *read, raw))
            return packed;
    auto range = entries.equal_range(raw->len);
    for (auto it = range.first; it != range.second; ++it) {
        fz_buffer *packed = engine_wrap_stored_entry(ctx, pkg, *it->second, raw);
        if (packed && engine_inflates_to(packed, raw))
            return packed;
        fz_drop_buffer(ctx, packed);
    }
    return nullptr;
}

/* ---- the streams of the PDF --------------------------------------------- */

/* raw deflated at ENGINE_DEFLATE_LEVEL; null when that does not make it
 * smaller. */
static fz_buffer *engine_deflate_anew(fz_context *ctx, const fz_buffer *raw)
{
    uLongf size = compressBound((uLong)raw->len);
    fz_buffer *packed = fz_new_buffer(ctx, size);
    if (compress2(packed->data, &size, raw->data, (uLong)raw->len, ENGINE_DEFLATE_LEVEL) == Z_OK &&
        size < raw->len) {
        packed->len = size;
        return packed;
    }
    fz_drop_buffer(ctx, packed);
    return nullptr;
}

/* Gives the stream its deflated bytes when it is kept, has no filter and
 * is not a picture (pictures, the fallbacks of shadings are page-sized,
 * shrink to less than half at the writer's level). */
static void engine_deflate_stream(fz_context *ctx, pdf_document *pdf, int num, ofd_package *pkg,
                                  const engine_entries_by_size &entries)
{
    pdf_obj *ref = pdf_new_indirect(ctx, pdf, num, 0);
    fz_buffer *raw = nullptr, *packed = nullptr;
    fz_var(raw);
    fz_var(packed);
    fz_try(ctx)
    {
        pdf_obj *dict = pdf_resolve_indirect(ctx, ref);
        if (pdf_is_dict(ctx, dict) && !pdf_dict_get(ctx, dict, PDF_NAME(Filter)) &&
            !pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Image))) {
            /* The stream's own buffer (every stream of a PDF being made has
             * one), so that a font read from the package is recognised. */
            fz_buffer *own = pdf_get_xref_entry_no_null(ctx, pdf, num)->stm_buf;
            raw = own ? fz_keep_buffer(ctx, own) : pdf_load_raw_stream_number(ctx, pdf, num);
            if (!entries.empty() && raw->len >= ENGINE_MIN_REUSED_ENTRY)
                packed = engine_reuse_entry(ctx, pkg, entries, raw);
            if (!packed)
                packed = engine_deflate_anew(ctx, raw);
            if (packed) {
                pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
                pdf_update_stream(ctx, pdf, ref, packed, 1);
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, packed);
        fz_drop_buffer(ctx, raw);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* What the passes over the streams work from; on the heap, since nothing
 * with a destructor may live across a fz_try. */
struct engine_flate_pass {
    ofd_package *pkg = nullptr;
    engine_entries_by_size entries;
};

engine_flate_pass *engine_new_flate_pass(fz_context *ctx, ofd_package *pkg)
{
    engine_flate_pass *pass = new (std::nothrow) engine_flate_pass;
    if (!pass)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory compressing streams");
    try {
        pass->pkg = pkg;
        pass->entries = engine_deflated_entries(pkg);
    } catch (...) {
        delete pass;
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory compressing streams");
    }
    return pass;
}

void engine_drop_flate_pass(engine_flate_pass *pass)
{
    delete pass;
}

void engine_deflate_new_stream(fz_context *ctx, pdf_document *pdf, int num, engine_flate_pass *pass)
{
    engine_deflate_stream(ctx, pdf, num, pass->pkg, pass->entries);
}

void engine_deflate_plain_streams(fz_context *ctx, pdf_document *pdf, engine_flate_pass *pass)
{
    std::vector<bool> *kept = new (std::nothrow) std::vector<bool>;
    if (!kept)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory compressing streams");
    fz_try(ctx)
    {
        *kept = engine_reachable_objects(ctx, pdf);
        for (int num = 1; num < (int)kept->size(); num++)
            if ((*kept)[(size_t)num] && pdf_obj_num_is_stream(ctx, pdf, num))
                engine_deflate_stream(ctx, pdf, num, pass->pkg, pass->entries);
    }
    fz_always(ctx) delete kept;
    fz_catch(ctx) fz_rethrow(ctx);
}

/* ---- fonts stored twice ------------------------------------------------- */

/* Whether two entries hold the same deflated bytes. */
static bool engine_same_stored(fz_context *ctx, ofd_package *pkg, const ofd_entry &a, const ofd_entry &b)
{
    if (a.csize != b.csize || a.usize != b.usize)
        return false;
    bool same = false;
    unsigned char *x = nullptr, *y = nullptr;
    fz_var(same);
    fz_var(x);
    fz_var(y);
    fz_try(ctx)
    {
        x = (unsigned char *)fz_malloc(ctx, (size_t)a.csize + 1);
        y = (unsigned char *)fz_malloc(ctx, (size_t)b.csize + 1);
        same = engine_read_stored(ctx, pkg, a, x) && engine_read_stored(ctx, pkg, b, y) &&
               memcmp(x, y, (size_t)a.csize) == 0;
    }
    fz_always(ctx)
    {
        fz_free(ctx, x);
        fz_free(ctx, y);
    }
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        same = false;
    }
    return same;
}

void engine_share_font_digests(fz_context *ctx, ofd_package *pkg, const std::vector<fz_font *> &fonts)
{
    for (size_t i = 0; i < fonts.size(); i++) {
        fz_font *font = fonts[i];
        const ofd_entry *e = font->buffer && !font->has_digest ? ofd_entry_read_into(pkg, font->buffer) : nullptr;
        if (!e || e->usize != font->buffer->len)
            continue;
        for (size_t j = 0; j < i; j++) {
            fz_font *twin = fonts[j];
            const ofd_entry *t = twin->buffer ? ofd_entry_read_into(pkg, twin->buffer) : nullptr;
            if (t && t->usize == twin->buffer->len && engine_same_stored(ctx, pkg, *t, *e)) {
                fz_font_digest(ctx, twin, font->digest);
                font->has_digest = 1;
                break;
            }
        }
    }
}
