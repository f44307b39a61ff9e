/*
 * zel-convert.cpp: converting files between OFD, PDF and pictures, the
 * template test, and inserting pages of a file of another kind.
 *
 * - zel_document_convert writes pages of an OFD document (or of a PDF) to
 *   a new PDF (zel-pdf-out.cpp).
 * - zel_conver_to_ofd writes an OFD, PDF, JPEG, PNG or BMP file as a new
 *   OFD file that carries the template mark (ofd-out*.cpp, ofd-template.cpp).
 * - zel_is_designer_doc tells a file with the mark from any other.
 * A conversion runs on the calling thread with a MuPDF context of its own,
 * so a batch thread converts while other threads use their documents; it
 * writes its target whole or not at all, and never over its own source.
 */
#include "zel-convert.h"
#include "zel-drawing-clock.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

/* Highest resolution of a page written as one picture. */
#define ENGINE_MAX_CONVERT_DPI 2400.0f

/* ---- conversions -------------------------------------------------------- */

static const char *engine_local_path(const char *path)
{
    return strncmp(path, "file://", 7) == 0 ? path + 7 : path;
}

/* The pages the calling thread's last conversion to PDF wrote only in
 * part (zel_convert_get_incomplete_page): the conversion's document is
 * its own and gone when the call returns, as its failure is told through
 * the thread's last error. */
static thread_local std::vector<engine_incomplete_page> engine_last_incomplete;

/* Named by the drawings of every conversion's pages: one byte whose
 * address no document shares. */
static const char engine_converting = 0;

const void *engine_conversion_owner(void)
{
    return &engine_converting;
}

/* The stop of the conversion to OFD under way on this thread, or null. */
static thread_local const zel_convert_stop *engine_ofd_stop = nullptr;

/* The failure of a call made on a document of the conversion, recorded on
 * the calling thread as well (the caller never sees that document). */
static zel_result engine_conversion_failed(zel_document_s *d, zel_result rc)
{
    return engine_set_error(nullptr, rc, "%s", d ? d->error.detail : "");
}

/* Writes the document's pages to the target; 0 or a failure code. */
static zel_result engine_convert_to_pdf(zel_document_s *d, const char *dst, const char *page_info,
                                        const engine_pdf_options &options)
{
    int count = engine_count_pages(d);
    if (count <= 0)
        return d->error.code != ZEL_OK ? d->error.code
                                       : engine_set_error(d, ZEL_ERROR_DAMAGED, "no pages");
    std::vector<int> pages;
    try {
        pages = engine_listed_pages(page_info, count);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    if (pages.empty())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "\"%s\" names no page of %d", page_info, count);
    engine_new_file f;
    zel_result rc = engine_begin_new_file(d, dst, &f);
    if (rc != ZEL_OK)
        return rc;
    if (d->format == ZEL_FORMAT_PDF && !(options.resolution > 0))
        rc = engine_extract_pdf_pages(d, pages, options, f.fd);
    else
        rc = engine_write_pdf(d, pages, options, f.fd);
    if (rc == ZEL_OK)
        return engine_commit_new_file(d, &f);
    engine_abandon_new_file(&f);
    return rc;
}

/* A stop asked from another thread.  While a conversion uses it, it names
 * that conversion's document and thread, so that the drawing under way is
 * stopped as well as the loop over the pages. */
struct zel_convert_stop {
    std::atomic<bool> requested{false};
    std::mutex lock;
    const void *owner = nullptr; /* what the conversion's drawings name, or null */
    pthread_t thread;
    /* The temporary file the conversion writes, until it is put in place
     * or abandoned (the conversion's own string), or null. */
    const char *tmp = nullptr;
};

bool engine_stop_requested(const zel_convert_stop *stop)
{
    return stop && stop->requested.load(std::memory_order_relaxed);
}

/* Names what the conversion's drawings name (its document, or for a
 * conversion to OFD engine_conversion_owner()) on the stop, with the
 * calling thread; false when the stop was asked already. */
static bool engine_stop_attach(zel_convert_stop *stop, const void *owner)
{
    if (!stop)
        return true;
    std::lock_guard<std::mutex> hold(stop->lock);
    stop->owner = owner;
    stop->thread = pthread_self();
    return !stop->requested.load(std::memory_order_relaxed);
}

/* Forgets the document before it is closed. */
static void engine_stop_detach(zel_convert_stop *stop)
{
    if (!stop)
        return;
    std::lock_guard<std::mutex> hold(stop->lock);
    stop->owner = nullptr;
}

/* Names the temporary file being written on the stop: a stop asked
 * meanwhile removes it at once.  The program that asked may end before
 * the page under way does, and nothing of the conversion stays then. */
static void engine_stop_track_file(const zel_convert_stop *stop, const char *tmp)
{
    if (!stop)
        return;
    zel_convert_stop *s = const_cast<zel_convert_stop *>(stop);
    std::lock_guard<std::mutex> hold(s->lock);
    s->tmp = tmp;
}

/* Takes the temporary file off the stop before it is put in place or
 * abandoned; true when no stop was asked by then (a stop asked later
 * comes too late, and the file is made). */
static bool engine_stop_untrack_file(const zel_convert_stop *stop)
{
    if (!stop)
        return true;
    zel_convert_stop *s = const_cast<zel_convert_stop *>(stop);
    std::lock_guard<std::mutex> hold(s->lock);
    s->tmp = nullptr;
    return !s->requested.load(std::memory_order_relaxed);
}

/* Runs a conversion on a document opened for it.  Its close gives the
 * conversion's memory back to the system (engine_release_document). */
template <typename F> static zel_result engine_with_document(const char *src, F &&convert)
{
    zel_document_s *d = nullptr;
    zel_result rc = zel_open_document(src, &d, 0);
    if (rc != ZEL_OK)
        return rc;
    rc = convert(d);
    if (rc != ZEL_OK)
        engine_conversion_failed(d, rc);
    zel_close_document(d);
    return rc;
}

bool engine_conversion_stop_asked(void)
{
    return engine_stop_requested(engine_ofd_stop);
}

static zel_result engine_conver_to_ofd(const char *src, const char *dst, zel_progress_fn fn, void *user,
                                       const zel_convert_stop *stop);

extern "C" {

ZEL_API zel_result zel_document_convert(const char *src, const char *dst, const char *fromFormat,
                                        const char *toFormat, unsigned char trimFlag,
                                        const char *pageInfo, float resolution)
{
    return zel_document_convert_progress(src, dst, fromFormat, toFormat, trimFlag, pageInfo,
                                         resolution, nullptr, nullptr);
}

ZEL_API zel_result zel_document_convert_progress(const char *src, const char *dst,
                                                 const char *fromFormat, const char *toFormat,
                                                 unsigned char trimFlag, const char *pageInfo,
                                                 float resolution, zel_progress_fn fn, void *user)
{
    return zel_document_convert_stoppable(src, dst, fromFormat, toFormat, trimFlag, pageInfo,
                                          resolution, fn, user, nullptr);
}

ZEL_API zel_convert_stop *zel_new_convert_stop(void)
{
    return new (std::nothrow) zel_convert_stop;
}

ZEL_API void zel_drop_convert_stop(zel_convert_stop *stop)
{
    delete stop;
}

ZEL_API void zel_convert_stop_request(zel_convert_stop *stop)
{
    if (!stop)
        return;
    std::lock_guard<std::mutex> hold(stop->lock);
    stop->requested.store(true, std::memory_order_relaxed);
    if (stop->owner)
        engine_abort_drawings_of(stop->owner, &stop->thread);
    /* The conversion goes on writing into it until it sees the stop, and
     * then finds it gone. */
    if (stop->tmp) {
        unlink(stop->tmp);
        stop->tmp = nullptr;
    }
}

ZEL_API zel_result zel_document_convert_stoppable(const char *src, const char *dst,
                                                  const char *fromFormat, const char *toFormat,
                                                  unsigned char trimFlag, const char *pageInfo,
                                                  float resolution, zel_progress_fn fn, void *user,
                                                  zel_convert_stop *stop)
{
    engine_last_incomplete.clear();
    if (!src || !dst || !fromFormat || !toFormat || !*src || !*dst)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "missing file or format");
    bool from_ofd = !strcasecmp(fromFormat, "ofd"), from_pdf = !strcasecmp(fromFormat, "pdf");
    if (strcasecmp(toFormat, "pdf") != 0 || !(from_ofd || from_pdf))
        return engine_set_error(nullptr, ZEL_ERROR_UNSUPPORTED, "converting %s to %s", fromFormat,
                                toFormat);
    if (!isfinite(resolution) || resolution < 0 || resolution > ENGINE_MAX_CONVERT_DPI)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "resolution %g dpi", resolution);
    engine_last_incomplete.clear();
    engine_pdf_options options;
    options.subset_all = trimFlag != 0;
    options.resolution = resolution;
    options.progress = fn;
    options.progress_user = user;
    options.incomplete = &engine_last_incomplete;
    options.stop = stop;
    const char *range = pageInfo ? pageInfo : "*";
    dst = engine_local_path(dst);
    const zel_result rc = engine_with_document(src, [&](zel_document_s *d) {
        if ((d->format == ZEL_FORMAT_OFD) != from_ofd)
            return engine_set_error(d, ZEL_ERROR_FORMAT, "%s is not %s document", d->path,
                                    from_ofd ? "an OFD" : "a PDF");
        if (engine_same_file(d->path, dst))
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "%s would replace its own source", dst);
        zel_result converted = ZEL_ERROR_CANCELLED;
        if (engine_stop_attach(stop, d))
            converted = engine_convert_to_pdf(d, dst, range, options);
        else
            engine_set_error(d, converted, "stopped by the caller");
        engine_stop_detach(stop);
        return converted;
    });
    if (rc != ZEL_OK)
        engine_last_incomplete.clear(); /* nothing was written */
    return rc;
}

ZEL_API int zel_convert_get_incomplete_page(int n, char **reason)
{
    if (reason)
        *reason = nullptr;
    if (n < 0 || (size_t)n >= engine_last_incomplete.size())
        return 0;
    const engine_incomplete_page &page = engine_last_incomplete[(size_t)n];
    if (reason)
        *reason = strdup(page.reason.c_str());
    return page.number;
}

ZEL_API zel_result zel_conver_to_ofd(const char *src, const char *dst)
{
    return zel_conver_to_ofd_progress(src, dst, nullptr, nullptr);
}

ZEL_API zel_result zel_conver_to_ofd_progress(const char *src, const char *dst, zel_progress_fn fn,
                                              void *user)
{
    return zel_conver_to_ofd_stoppable(src, dst, fn, user, nullptr);
}

ZEL_API zel_result zel_conver_to_ofd_stoppable(const char *src, const char *dst, zel_progress_fn fn,
                                               void *user, zel_convert_stop *stop)
{
    engine_last_incomplete.clear();
    if (!engine_stop_attach(stop, engine_conversion_owner()))
        return engine_set_error(nullptr, ZEL_ERROR_CANCELLED, "stopped by the caller");
    engine_ofd_stop = stop;
    const zel_result rc = engine_conver_to_ofd(src, dst, fn, user, stop);
    engine_ofd_stop = nullptr;
    engine_stop_detach(stop);
    return rc;
}

} /* extern "C" */

/* zel_conver_to_ofd_stoppable, its stop named on the thread: asked, it
 * ends the conversion between pages as its progress call does. */
static zel_result engine_conver_to_ofd(const char *src, const char *dst, zel_progress_fn fn, void *user,
                                       const zel_convert_stop *stop)
{
    if (!src || !dst || !*src || !*dst)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "missing file");
    src = engine_local_path(src);
    dst = engine_local_path(dst);
    int kind = engine_file_kind(src);
    if (kind == ENGINE_KIND_NOT_REGULAR)
        return engine_set_error(nullptr, ZEL_ERROR_OPEN, "%s: " ENGINE_NOT_REGULAR, src);
    if (kind < 0)
        return engine_set_error(nullptr, ZEL_ERROR_OPEN, "%s: %s", src, strerror(errno ? errno : ENOENT));
    if (kind == ENGINE_KIND_OTHER)
        return engine_set_error(nullptr, ZEL_ERROR_FORMAT, "%s", src);
    if (engine_same_file(src, dst))
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "%s would replace its own source", dst);
    engine_new_file f;
    zel_result rc = engine_begin_new_file(nullptr, dst, &f);
    if (rc != ZEL_OK)
        return rc;
    engine_stop_track_file(stop, f.tmp);
    /* The pages are told as they are written, and the last of them once
     * more just before the file is put in place: a stop asked while the
     * package was being finished still writes nothing. */
    struct told_pages {
        zel_progress_fn fn;
        void *user;
        const zel_convert_stop *stop;
        int total;
        static int tell(void *self, int done, int total)
        {
            told_pages *t = (told_pages *)self;
            t->total = total;
            if (engine_stop_requested(t->stop))
                return 1;
            return t->fn ? t->fn(t->user, done, total) : 0;
        }
    } told = {fn, user, stop, 1};
    zel_progress_fn pages = fn || stop ? &told_pages::tell : nullptr;
    if (kind == ENGINE_KIND_PICTURE) {
        rc = engine_picture_to_ofd(src, f.fd);
        /* No document was opened, whose end gives back what a conversion
         * through one freed (its pixels among them). */
        engine_return_free_memory();
    } else {
        rc = engine_with_document(src, [&](zel_document_s *d) {
            return d->format == ZEL_FORMAT_OFD ? engine_ofd_to_template(d, f.fd)
                                               : engine_pdf_to_ofd(d, f.fd, &engine_last_incomplete, pages, &told);
        });
    }
    const bool toldToStop = rc == ZEL_OK && fn && fn(user, told.total, told.total) != 0;
    /* Off the stop whatever happened: the file is put in place or removed
     * below. */
    const bool stopped = !engine_stop_untrack_file(stop);
    if (rc == ZEL_OK && (toldToStop || stopped))
        rc = engine_set_error(nullptr, ZEL_ERROR_CANCELLED, "stopped by the caller");
    if (rc == ZEL_OK)
        rc = engine_commit_new_file(nullptr, &f);
    else
        engine_abandon_new_file(&f);
    if (rc != ZEL_OK)
        engine_last_incomplete.clear(); /* nothing was written */
    return rc;
}

extern "C" {

ZEL_API int zel_is_designer_doc(const char *path)
{
    if (!path || !*path)
        return 1;
    return engine_file_has_template_mark(engine_local_path(path)) ? 0 : 1;
}

} /* extern "C" */

/* ---- inserting pages of a file of another kind --------------------------- */

/* A private temporary file name (0600), made empty. */
static char *engine_private_temp(const char *suffix)
{
    const char *dir = getenv("TMPDIR");
    char *name = nullptr;
    if (!dir || !*dir)
        dir = "/tmp";
    if (asprintf(&name, "%s/mirvex-insert-XXXXXX%s", dir, suffix) < 0)
        return nullptr;
    int fd = mkstemps(name, (int)strlen(suffix));
    if (fd < 0) {
        free(name);
        return nullptr;
    }
    close(fd);
    return name;
}

/* Records the calling thread's failure of a conversion on the document. */
static zel_result engine_pass_failure(zel_document_s *d, zel_result rc)
{
    char *msg = zel_get_error_msg(nullptr, rc);
    engine_set_error(d, rc, "%s", msg ? msg : "");
    free(msg);
    return rc;
}

zel_result engine_insert_converted(zel_document_s *d, const char *file, int kind, const char *pages,
                                   int index, engine_graft_fn *graft)
{
    char *tmp[2] = {nullptr, nullptr};
    zel_result rc = ZEL_OK;
    const char *ready = file; /* the file of the document's own kind */
    const char *range = pages;
    auto step = [&](int slot, const char *suffix, auto &&convert) {
        if (rc != ZEL_OK)
            return;
        tmp[slot] = engine_private_temp(suffix);
        if (!tmp[slot]) {
            rc = engine_set_error(nullptr, ZEL_ERROR_SAVE, "no temporary file: %s", strerror(errno));
            return;
        }
        rc = convert(tmp[slot]);
        ready = tmp[slot];
    };
    bool into_ofd = d->format == ZEL_FORMAT_OFD;
    if (into_ofd && kind == ENGINE_KIND_PDF) {
        /* Only the pages asked for are converted. */
        step(0, ".pdf", [&](const char *out) {
            return zel_document_convert(ready, out, "pdf", "pdf", 0, range, 0);
        });
        step(1, ".ofd", [&](const char *out) { return zel_conver_to_ofd(ready, out); });
        range = "*";
    } else if (kind == ENGINE_KIND_PICTURE) {
        step(0, ".ofd", [&](const char *out) { return zel_conver_to_ofd(ready, out); });
    }
    if (!into_ofd) {
        step(1, ".pdf", [&](const char *out) {
            return zel_document_convert(ready, out, "ofd", "pdf", 0, range, 0);
        });
        range = "*";
    }
    if (rc != ZEL_OK)
        engine_pass_failure(d, rc);
    else
        rc = graft(d, ready, range, index);
    for (char *name : tmp) {
        if (name)
            unlink(name);
        free(name);
    }
    return rc;
}
