/*
 * ofd-package-reads.cpp: entries read whole in one pass and kept while a
 * conversion to PDF runs.
 *
 * A conversion writes the fonts a document embeds byte for byte, and the
 * PDF writer would rather copy an entry's deflated bytes than deflate the
 * font again.  It may copy them only when they are known to inflate to the
 * font exactly.  While reads are kept, a deflated entry read whole is
 * inflated here in one pass; when its stream is sound (it ends exactly
 * where the entry's stored bytes end, at the size the directory gives) the
 * buffer is kept with its entry, so that the writer recognises the very
 * buffer it is given and copies the stored bytes without inflating them a
 * second time to check them.
 *
 * Keeping a reference holds the buffer alive, so its address cannot come
 * back as another buffer's.  Buffers nobody else holds any more (a page's
 * XML, parsed and dropped) are let go on the next read, so a long
 * conversion keeps no more than the fonts and pictures it still uses.
 */
#include "ofd-imp.h"

#include <limits.h>
#include <string.h>
#include <zlib.h>

#include <new>

/* Stored bytes read at a time. */
#define OFD_WHOLE_READ_WINDOW 65536

/* Whether only the package still holds the buffer.  Its count is read
 * under the lock MuPDF counts references under (taken directly: fz_lock
 * needs MuPDF's debug build when this file is built without NDEBUG), since
 * a store shared with other threads may drop its own reference meanwhile. */
static bool ofd_only_package_holds(fz_context *ctx, const fz_buffer *buf)
{
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
    const bool alone = buf->refs <= 1;
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
    return alone;
}

/* Lets go of kept buffers that only the package still holds. */
static void ofd_forget_unused_reads(fz_context *ctx, ofd_package *pkg)
{
    auto &kept = pkg->kept_reads;
    size_t out = 0;
    for (size_t i = 0; i < kept.size(); i++) {
        if (ofd_only_package_holds(ctx, kept[i].first))
            fz_drop_buffer(ctx, kept[i].first);
        else
            kept[out++] = kept[i];
    }
    kept.resize(out);
}

void ofd_keep_read(fz_context *ctx, ofd_package *pkg, fz_buffer *buf, const ofd_entry &e)
{
    ofd_forget_unused_reads(ctx, pkg);
    try {
        pkg->kept_reads.emplace_back(buf, (uint32_t)(&e - pkg->entries.data()));
        fz_keep_buffer(ctx, buf);
    } catch (const std::bad_alloc &) {
        /* Not kept: the writer checks the stored bytes the long way. */
    }
}

void ofd_keep_reads(fz_context *ctx, ofd_package *pkg, bool keep)
{
    if (!pkg)
        return;
    pkg->keeping_reads = keep;
    if (!keep) {
        for (auto &kept : pkg->kept_reads)
            fz_drop_buffer(ctx, kept.first);
        pkg->kept_reads.clear();
    }
}

const ofd_entry *ofd_entry_read_into(const ofd_package *pkg, const fz_buffer *buf)
{
    if (!pkg || !buf)
        return nullptr;
    for (const auto &kept : pkg->kept_reads)
        if (kept.first == buf && kept.second < pkg->entries.size())
            return &pkg->entries[kept.second];
    return nullptr;
}

/* Inflates the raw deflate stream `stored` into buf (room for one byte
 * more than the entry's size); whether it ended exactly with the stored
 * bytes and at the entry's size. */
static bool ofd_inflate_sound(fz_context *ctx, z_stream *z, fz_stream *stored, unsigned char *window,
                              fz_buffer *buf, const ofd_entry &e)
{
    z->next_out = buf->data;
    z->avail_out = (uInt)(e.usize + 1);
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z->avail_in == 0) {
            size_t n = fz_read(ctx, stored, window, OFD_WHOLE_READ_WINDOW);
            if (n == 0)
                break;
            z->next_in = window;
            z->avail_in = (uInt)n;
        }
        rc = inflate(z, Z_NO_FLUSH);
    }
    buf->len = (size_t)z->total_out;
    return rc == Z_STREAM_END && z->total_out == e.usize && z->avail_in == 0 &&
           fz_read_byte(ctx, stored) == EOF;
}

fz_buffer *ofd_read_whole_entry(fz_context *ctx, ofd_package *pkg, const ofd_entry &e, fz_stream *stored)
{
    if (e.method != 8 || e.usize >= UINT_MAX)
        return nullptr;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return nullptr;
    fz_buffer *buf = nullptr;
    unsigned char *window = nullptr;
    bool sound = false;
    fz_var(buf);
    fz_var(window);
    fz_try(ctx)
    {
        buf = fz_new_buffer(ctx, (size_t)e.usize + 1);
        window = (unsigned char *)fz_malloc(ctx, OFD_WHOLE_READ_WINDOW);
        sound = ofd_inflate_sound(ctx, &z, stored, window, buf, e);
    }
    fz_always(ctx)
    {
        inflateEnd(&z);
        fz_free(ctx, window);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_rethrow(ctx);
    }
    if (!sound) {
        fz_drop_buffer(ctx, buf);
        return nullptr;
    }
    if (pkg->keeping_reads)
        ofd_keep_read(ctx, pkg, buf, e);
    return buf;
}
