/*
 * zel-save.cpp: saving in place, under a new name, and as a copy.
 *
 * Every save is atomic: the document is written to a new temporary file in
 * the target's folder, flushed to disk and renamed over the target.  A
 * failure at any step removes the temporary file and leaves the target as it
 * was.  The open document keeps reading its original bytes (the old file
 * stays readable through the open descriptor after the rename), so it stays
 * usable and its page handles stay valid.  An OFD document's changes stay
 * its state for later saves (ofd-writer.cpp); a PDF's live in MuPDF's
 * document.  A PDF with signatures is saved incrementally, its original
 * bytes first.
 */
#include "zel-convert.h"
#include "zel-imp.h"
#include "zel-sign-pdf.h"

#include "ofd-imp.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

/* The permission bits of a new file: 0666 less the process's umask, read
 * from /proc because umask() cannot be read without changing it. */
mode_t engine_new_file_mode(void)
{
    mode_t mask = 022;
    FILE *f = fopen("/proc/self/status", "r");
    if (f) {
        char line[128];
        while (fgets(line, sizeof line, f)) {
            unsigned m;
            if (sscanf(line, "Umask: %o", &m) == 1) {
                mask = (mode_t)m;
                break;
            }
        }
        fclose(f);
    }
    return 0666 & ~mask;
}

/* fz_output over the descriptor that mkstemp opened.  Writing through that
 * descriptor (rather than reopening the temporary file by name) keeps the
 * later fchmod and fsync on the very file that gets renamed.  The PDF
 * writer needs to seek and tell. */
static void engine_fd_write(fz_context *ctx, void *state, const void *data, size_t n)
{
    int fd = *static_cast<int *>(state);
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write: %s", strerror(k < 0 ? errno : EIO));
        p += k;
        n -= (size_t)k;
    }
}

static void engine_fd_seek(fz_context *ctx, void *state, int64_t offset, int whence)
{
    if (lseek(*static_cast<int *>(state), (off_t)offset, whence) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", strerror(errno));
}

static int64_t engine_fd_tell(fz_context *ctx, void *state)
{
    off_t at = lseek(*static_cast<int *>(state), 0, SEEK_CUR);
    if (at < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot tell: %s", strerror(errno));
    return at;
}

fz_output *engine_new_fd_output(fz_context *ctx, int *fd)
{
    fz_output *out = fz_new_output(ctx, 64 * 1024, fd, engine_fd_write, nullptr, nullptr);
    out->seek = engine_fd_seek;
    out->tell = engine_fd_tell;
    return out;
}

/* A stream reading back what the descriptor holds, for MuPDF's check that
 * an incremental save starts with the original bytes. */
struct engine_fd_reader {
    int fd;
    int64_t pos;
    unsigned char buf[16384];
};

static int engine_fd_next(fz_context *ctx, fz_stream *stm, size_t max)
{
    engine_fd_reader *r = static_cast<engine_fd_reader *>(stm->state);
    size_t want = max < sizeof r->buf ? max : sizeof r->buf;
    ssize_t k;
    do
        k = pread(r->fd, r->buf, want, (off_t)r->pos);
    while (k < 0 && errno == EINTR);
    if (k < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read back: %s", strerror(errno));
    stm->rp = r->buf;
    stm->wp = r->buf + k;
    r->pos += k;
    stm->pos = r->pos;
    if (k == 0)
        return EOF;
    return *stm->rp++;
}

static void engine_fd_seek_stream(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    engine_fd_reader *r = static_cast<engine_fd_reader *>(stm->state);
    struct stat st;
    if (whence == SEEK_END) {
        if (fstat(r->fd, &st) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", strerror(errno));
        offset += st.st_size;
    }
    r->pos = offset < 0 ? 0 : offset;
    stm->pos = r->pos;
    stm->rp = stm->wp = r->buf;
}

static void engine_fd_drop_stream(fz_context *ctx, void *state)
{
    fz_free(ctx, state);
}

static fz_stream *engine_fd_as_stream(fz_context *ctx, void *state)
{
    engine_fd_reader *r = fz_malloc_struct(ctx, engine_fd_reader);
    r->fd = *static_cast<int *>(state);
    fz_stream *stm = fz_new_stream(ctx, r, engine_fd_next, engine_fd_drop_stream);
    stm->seek = engine_fd_seek_stream;
    return stm;
}

static void engine_fd_truncate(fz_context *ctx, void *state)
{
    int fd = *static_cast<int *>(state);
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd, at) != 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot truncate: %s", strerror(errno));
}

/* Copies the bytes the document was opened from to the output. */
static void engine_copy_original(fz_context *ctx, pdf_document *pdf, fz_output *out)
{
    unsigned char buf[16384];
    fz_seek(ctx, pdf->file, 0, SEEK_SET);
    for (;;) {
        size_t n = fz_read(ctx, pdf->file, buf, sizeof buf);
        if (n == 0)
            break;
        fz_write_data(ctx, out, buf, n);
    }
}

/* A PDF that carries signatures keeps every byte they cover: it is saved as
 * its original bytes followed by an update holding the changed objects.
 * Any other PDF is written anew, unless the caller asks for an update
 * (sealing adds its signature so). */
zel_result engine_save_pdf_to_fd(zel_document_s *d, int fd, bool incremental)
{
    fz_context *ctx = d->ctx;
    fz_output *out = nullptr;
    zel_result rc = ZEL_OK;
    int state = fd;
    fz_var(out);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        pdf_write_options opts = pdf_default_write_options;
        out = engine_new_fd_output(ctx, &state);
        out->as_stream = engine_fd_as_stream;
        out->truncate = engine_fd_truncate;
        if ((incremental || engine_pdf_has_signatures(ctx, pdf) || engine_pdf_keeps_revisions(d)) &&
            pdf_can_be_saved_incrementally(ctx, pdf)) {
            opts.do_incremental = 1;
            /* Written here, so that a document without changes is saved
             * as the same bytes (MuPDF then writes nothing at all). */
            engine_copy_original(ctx, pdf, out);
        } else if (d->pages_edited || d->annots_deleted) {
            /* Pages taken out of the page tree and deleted annotations are
             * left out of the file, not kept as unreferenced objects: a
             * deleted note must not live on in the saved bytes.  (A signed
             * PDF keeps its original bytes, so only a new save can drop
             * them.) */
            opts.do_garbage = 1;
        }
        pdf_write_document(ctx, pdf, out, &opts);
        fz_close_output(ctx, out);
    }
    fz_always(ctx) fz_drop_output(ctx, out);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_SAVE);
    return rc;
}

static zel_result engine_write_ofd(zel_document_s *d, int fd)
{
    ofd_document *doc = ofd_document_from_fz(d->doc);
    if (!doc)
        return engine_set_error(d, ZEL_ERROR_INTERNAL, "not an OFD document");
    std::string *why = new std::string;
    zel_result rc = ZEL_OK;
    engine_watermark_prune(d);
    if (!ofd_write_package(d->ctx, doc, fd, why))
        rc = engine_set_error(d, ZEL_ERROR_SAVE, "%s", why->c_str());
    delete why;
    return rc;
}

zel_result engine_save_to(zel_document_s *d, const char *target, int flags)
{
    if (d->format != ZEL_FORMAT_PDF && d->format != ZEL_FORMAT_OFD)
        return engine_set_error(d, ZEL_ERROR_NOT_IMPLEMENTED, "saving this kind of document");
    /* The folder's permission would let the rename replace a file that its
     * owner made read-only; that takes the caller's explicit word. */
    char *real = realpath(target, nullptr);
    const bool readOnly = engine_is_read_only(real ? real : target);
    free(real);
    if (readOnly && !(flags & ZEL_SAVE_OVERWRITE_READONLY))
        return engine_set_error(d, ZEL_ERROR_READ_ONLY, "%s: the file is read-only", target);
    engine_new_file f;
    zel_result rc = engine_begin_new_file(d, target, &f);
    if (rc != ZEL_OK)
        return rc;
    rc = d->format == ZEL_FORMAT_PDF ? engine_save_pdf_to_fd(d, f.fd, false) : engine_write_ofd(d, f.fd);
    if (rc != ZEL_OK) {
        engine_abandon_new_file(&f);
        return rc;
    }
    return engine_commit_new_file(d, &f);
}

static int engine_is_web_address(const char *path)
{
    return strncmp(path, "http://", 7) == 0 || strncmp(path, "https://", 8) == 0;
}

extern "C" {

/* The local file a save target names ("file://" removed); null, with the
 * failure recorded, for anything else. */
static const char *engine_save_target(zel_document_s *d, const char *path)
{
    if (!path || !*path) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "empty path");
        return nullptr;
    }
    if (engine_is_web_address(path)) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "%s: not a local file", path);
        return nullptr;
    }
    if (engine_url_incomplete(d)) {
        engine_set_error(d, ZEL_ERROR_INCOMPLETE, "the document has not been received whole");
        return nullptr;
    }
    return strncmp(path, "file://", 7) == 0 ? path + 7 : path;
}

ZEL_API zel_result zel_save_document_flags(zel_document_s *d, int flags)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (!d->path)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the document has no file to save to");
    return engine_save_to(d, d->path, flags);
}

ZEL_API zel_result zel_save_document(zel_document_s *d)
{
    return zel_save_document_flags(d, 0);
}

ZEL_API zel_result zel_document_write_copy(zel_document_s *d, const char *path)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    path = engine_save_target(d, path);
    return path ? engine_save_to(d, path, 0) : d->error.code;
}

ZEL_API zel_result zel_saveas_document(zel_document_s *d, const char *path)
{
    return zel_saveas_document_flags(d, path, 0);
}

ZEL_API zel_result zel_saveas_document_flags(zel_document_s *d, const char *path, int flags)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    path = engine_save_target(d, path);
    if (!path)
        return d->error.code;
    char *bound = strdup(path);
    if (!bound)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    rc = engine_save_to(d, path, flags);
    if (rc != ZEL_OK) {
        free(bound);
        return rc;
    }
    free(d->path);
    d->path = bound;
    return ZEL_OK;
}

} /* extern "C" */
