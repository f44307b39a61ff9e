/*
 * ofd-file.cpp: a package file as a stream read in blocks of 64 KiB at
 * given offsets.
 *
 * A package is read out of order: the directory at its end, then each
 * entry where the directory says it lies, each through a range that seeks
 * before every few kilobytes it takes.  A seek within the block held costs
 * nothing here and a new block is one pread, so that opening a large
 * package makes a few system calls instead of a read and a seek for every
 * 4 KiB.  The descriptor can also be read without the stream (pread does
 * not move it): the ZIP directory is read again through it as lookups
 * reach its later records.
 */
#include "ofd-imp.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const size_t OFD_FILE_BLOCK = 64 << 10;

struct ofd_file_state {
    int fd;
    int64_t start; /* offset of block[0] in the file */
    unsigned char block[OFD_FILE_BLOCK];
};

int ofd_file_next(fz_context *ctx, fz_stream *stm, size_t)
{
    ofd_file_state *s = static_cast<ofd_file_state *>(stm->state);
    const ssize_t n = ofd_file_pread(s->fd, stm->pos, s->block, sizeof s->block);
    if (n < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", strerror(errno));
    s->start = stm->pos;
    stm->rp = s->block;
    stm->wp = s->block + n;
    stm->pos += n;
    return n == 0 ? EOF : *stm->rp++;
}

void ofd_file_seek(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    ofd_file_state *s = static_cast<ofd_file_state *>(stm->state);
    if (whence == SEEK_END) {
        struct stat st;
        if (fstat(s->fd, &st) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", strerror(errno));
        offset += st.st_size;
    } else if (whence == SEEK_CUR) {
        offset += fz_tell(ctx, stm);
    }
    if (offset < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
    /* Within the block held: no read. */
    if (stm->wp > s->block && offset >= s->start && offset <= stm->pos) {
        stm->rp = s->block + (offset - s->start);
        return;
    }
    s->start = offset;
    stm->pos = offset;
    stm->rp = stm->wp = s->block;
}

void ofd_file_drop(fz_context *ctx, void *state)
{
    ofd_file_state *s = static_cast<ofd_file_state *>(state);
    close(s->fd);
    fz_free(ctx, s);
}

} // namespace

ssize_t ofd_file_pread(int fd, int64_t offset, void *dst, size_t len)
{
    size_t got = 0;
    while (got < len) {
        const ssize_t n = pread(fd, static_cast<char *>(dst) + got, len - got, (off_t)offset + (off_t)got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += (size_t)n;
    }
    return (ssize_t)got;
}

int ofd_open_regular_file(const char *path, struct stat *st, bool *not_regular)
{
    struct stat own;
    if (!st)
        st = &own;
    *not_regular = false;
    /* Non-blocking, so that a FIFO (or a device that waits for a peer) does
     * not hold the open; fstat on what was opened then tells what it is. */
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        /* A socket cannot be opened at all: say what it is. */
        const int failure = errno;
        *not_regular = failure == ENXIO && stat(path, st) == 0 && !S_ISREG(st->st_mode);
        errno = failure;
        return -1;
    }
    if (fstat(fd, st) != 0) {
        const int failure = errno;
        close(fd);
        errno = failure;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *not_regular = true;
        close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

fz_stream *ofd_open_file_stream(fz_context *ctx, const char *path)
{
    bool not_regular = false;
    const int fd = ofd_open_regular_file(path, nullptr, &not_regular);
    if (not_regular)
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s: %s", path, OFD_NOT_REGULAR);
    if (fd < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: %s", path, strerror(errno));
    ofd_file_state *s = static_cast<ofd_file_state *>(fz_malloc_no_throw(ctx, sizeof *s));
    if (!s) {
        close(fd);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    s->fd = fd;
    s->start = 0;
    /* A stream that cannot be made drops the state, and with it the file. */
    fz_stream *stm = fz_new_stream(ctx, s, ofd_file_next, ofd_file_drop);
    stm->seek = ofd_file_seek;
    return stm;
}

int ofd_file_stream_fd(fz_stream *stm)
{
    return stm && stm->next == ofd_file_next ? static_cast<ofd_file_state *>(stm->state)->fd : -1;
}
