/*
 * ofd-package-reads.cpp: entries read whole in one pass and kept while a
 * conversion to PDF runs.
 *
 * A conversion writes the fonts a document embeds byte for byte, and the
 * PDF writer would rather copy an entry's deflated bytes than deflate the
 * font again.  It may copy them only when they are known to inflate to the
 * font exactly.  While reads are kept, a deflated entry read whole (in one
 * call, ofd-package.cpp) whose stream is sound (it ends exactly where the
 * entry's stored bytes end, at the size the directory gives) is kept here
 * with its entry, so that the writer recognises the very buffer it is
 * given and copies the stored bytes without inflating them a second time
 * to check them.
 *
 * Keeping a reference holds the buffer alive, so its address cannot come
 * back as another buffer's.  Buffers nobody else holds any more (a page's
 * XML, parsed and dropped) are let go on the next read, so a long
 * conversion keeps no more than the fonts and pictures it still uses.
 */
#include "ofd-imp.h"

#include <new>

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
