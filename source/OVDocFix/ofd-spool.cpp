/*
 * ofd-spool.cpp: files whose bytes stay on disk until the next save.
 *
 * An attachment may be far larger than anything the document holds in
 * memory.  Its bytes are copied at once into an unlinked file of the
 * temporary folder (the original may change or vanish before the save),
 * with their CRC-32 computed on the way, and the save streams them from
 * there.
 */
#include "ofd-imp.h"

#include <zlib.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

/* An unlinked read-write file in a folder for temporary files, or -1:
 * $TMPDIR, else /var/tmp (on disk, where /tmp may be memory), else /tmp. */
static int ofd_spool_file_in(const std::string &dir)
{
#ifdef O_TMPFILE
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    /* File systems without O_TMPFILE: a private name, unlinked at once. */
    std::string name = dir + "/mirvex-spool-XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back(0);
    int fd2 = mkostemp(path.data(), O_CLOEXEC);
    if (fd2 >= 0)
        unlink(path.data());
    return fd2;
}

static int ofd_spool_file(void)
{
    const char *tmp = getenv("TMPDIR");
    const char *dirs[] = {tmp && *tmp ? tmp : nullptr, "/var/tmp", "/tmp"};
    int fd = -1;
    for (const char *dir : dirs)
        if (dir && fd < 0)
            fd = ofd_spool_file_in(dir);
    return fd;
}

static bool ofd_spool_write(int fd, const unsigned char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

ofd_spool *ofd_new_spool(int src, uint64_t limit, int *why)
{
    *why = 0;
    ofd_spool *spool = new (std::nothrow) ofd_spool;
    unsigned char *block = static_cast<unsigned char *>(malloc(1u << 20));
    if (!spool || !block) {
        delete spool;
        free(block);
        *why = ENOMEM;
        return nullptr;
    }
    spool->fd = ofd_spool_file();
    uLong crc = crc32(0, nullptr, 0);
    int failure = spool->fd < 0 ? errno : 0;
    while (!failure) {
        ssize_t n = read(src, block, 1u << 20);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = errno;
        } else if (n == 0) {
            break;
        } else if (spool->size + (uint64_t)n > limit) {
            failure = EFBIG;
        } else if (!ofd_spool_write(spool->fd, block, (size_t)n)) {
            failure = errno ? errno : ENOSPC;
        } else {
            crc = crc32(crc, block, (uInt)n);
            spool->size += (uint64_t)n;
        }
    }
    free(block);
    if (failure) {
        *why = failure;
        ofd_drop_spool(spool);
        return nullptr;
    }
    spool->crc = (uint32_t)crc;
    return spool;
}

void ofd_drop_spool(ofd_spool *spool)
{
    if (!spool)
        return;
    if (spool->fd >= 0)
        close(spool->fd);
    delete spool;
}

struct ofd_spool_stream {
    int fd;
    uint64_t pos, size;
    unsigned char block[1 << 16];
};

static int ofd_spool_next(fz_context *ctx, fz_stream *stm, size_t max)
{
    ofd_spool_stream *s = static_cast<ofd_spool_stream *>(stm->state);
    if (s->pos >= s->size)
        return EOF;
    size_t want = sizeof s->block;
    if (want > s->size - s->pos)
        want = (size_t)(s->size - s->pos);
    ssize_t n;
    do
        n = pread(s->fd, s->block, want, (off_t)s->pos);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: cannot read a spooled file");
    s->pos += (uint64_t)n;
    stm->rp = s->block;
    stm->wp = s->block + n;
    stm->pos = (int64_t)s->pos;
    return *stm->rp++;
}

static void ofd_spool_close(fz_context *ctx, void *state)
{
    ofd_spool_stream *s = static_cast<ofd_spool_stream *>(state);
    close(s->fd);
    fz_free(ctx, s);
}

fz_stream *ofd_open_spool(fz_context *ctx, ofd_spool *spool)
{
    int fd = fcntl(spool->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: cannot open a spooled file");
    ofd_spool_stream *s = nullptr;
    fz_try(ctx) s = fz_malloc_struct(ctx, ofd_spool_stream);
    fz_catch(ctx)
    {
        close(fd);
        fz_rethrow(ctx);
    }
    s->fd = fd;
    s->pos = 0;
    s->size = spool->size;
    return fz_new_stream(ctx, s, ofd_spool_next, ofd_spool_close);
}

fz_buffer *ofd_read_spool(fz_context *ctx, ofd_spool *spool)
{
    if (spool->size > ofd_default_limits().max_entry_size)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: file larger than %zu bytes",
                 ofd_default_limits().max_entry_size);
    fz_stream *stm = ofd_open_spool(ctx, spool);
    fz_buffer *buf = nullptr;
    fz_try(ctx) buf = fz_read_all(ctx, stm, (size_t)spool->size + 1);
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) fz_rethrow(ctx);
    return buf;
}
