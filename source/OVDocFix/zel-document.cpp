/*
 * zel-document.cpp: opening, measuring parameters, page count and closing.
 *
 * zel_open_document looks at the file's first bytes: a ZIP package holding
 * OFD.xml goes to the OFD reader, "%PDF" to MuPDF's PDF reader.  MuPDF's own
 * handler table is not used: Debian's build of MuPDF 1.21 has no free slot in it.
 */
#include "zel-imp.h"
#include "zel-sign-pdf.h"
#include "zel-text-imp.h"
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>
#include <vector>

/* Whether something is there: the open then reads only a regular file and
 * refuses anything else by its name. */
static int engine_names_something(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

static int engine_is_web_address(const char *path)
{
    return strncmp(path, "http://", 7) == 0 || strncmp(path, "https://", 8) == 0;
}

int engine_query_int(const char *query, const char *key, int fallback)
{
    size_t keylen = strlen(key);
    for (const char *p = query; p && *p;) {
        if (strncmp(p, key, keylen) == 0 && p[keylen] == '=')
            return atoi(p + keylen + 1);
        p = strchr(p, '&');
        if (p)
            p++;
    }
    return fallback;
}

/* Splits "file?docIndex=..&docVersion=.." into the file and its query.  The
 * whole text wins when it names a file (a '?' may be part of a name);
 * otherwise the first '?' whose prefix names a file starts the query.
 * Returns a malloc'd file name; *query points into path or is null. */
static char *engine_split_path(const char *path, const char **query)
{
    *query = nullptr;
    if (strncmp(path, "file://", 7) == 0)
        path += 7;
    if (!engine_names_something(path)) {
        for (const char *q = strchr(path, '?'); q; q = strchr(q + 1, '?')) {
            char *prefix = strndup(path, q - path);
            if (prefix && engine_names_something(prefix)) {
                *query = q + 1;
                return prefix;
            }
            free(prefix);
        }
    }
    return strdup(path);
}

/* Reads the first bytes of a file; -1 with the failure recorded.  Only a
 * regular file is read: a FIFO would hold the open until a writer came. */
static int engine_read_head(zel_document_s *d, const char *file, unsigned char *buf, int size)
{
    bool not_regular = false;
    const int fd = ofd_open_regular_file(file, nullptr, &not_regular);
    if (fd < 0 && not_regular) {
        engine_set_error(d, ZEL_ERROR_OPEN, "%s: " OFD_NOT_REGULAR, file);
        return -1;
    }
    if (fd < 0) {
        engine_set_error(d, ZEL_ERROR_OPEN, "%s: %s", file, strerror(errno));
        return -1;
    }
    const ssize_t n = ofd_file_pread(fd, 0, buf, (size_t)size);
    close(fd);
    if (n < 0) {
        engine_set_error(d, ZEL_ERROR_OPEN, "%s: %s", file, strerror(errno));
        return -1;
    }
    return (int)n;
}

/* Whether the file ends in a ZIP end-of-central-directory record (within
 * the last 64 KiB plus the record, where a ZIP comment may push it). */
static int engine_has_zip_end_record(const char *file)
{
    struct stat st;
    bool not_regular = false;
    const int fd = ofd_open_regular_file(file, &st, &not_regular);
    if (fd < 0)
        return 0;
    static const long tail_max = 65557;
    unsigned char *tail = static_cast<unsigned char *>(malloc(tail_max));
    int found = 0;
    const long size = (long)st.st_size;
    const long back = size < tail_max ? size : tail_max;
    if (tail && back >= 22) {
        const ssize_t got = ofd_file_pread(fd, size - back, tail, (size_t)back);
        for (long i = (long)got - 22; i >= 0 && !found; i--)
            found = tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6;
    }
    free(tail);
    close(fd);
    return found;
}

/* ---- PDF page trees ------------------------------------------------------
 * MuPDF takes a PDF's page count from the /Count of the page tree's root,
 * which a file can set to anything: a few hundred bytes claiming two
 * billion pages made every caller that lists the pages run out of memory.
 * A count that the file cannot hold (more pages than objects), or a large
 * one, is checked by walking the tree: each Pages node is visited once, so
 * a cycle ends the walk, and the pages reached are the document's pages. */

/* Counts walked without a check: reading this many page objects at open
 * costs little, and documents beyond it are rare enough to pay the walk. */
#define ENGINE_PDF_TRUSTED_COUNT 65536
/* Deepest page tree walked; real trees are a few levels deep. */
#define ENGINE_PDF_TREE_DEPTH 64

struct engine_tree_step {
    pdf_obj *node;
    int next_kid;
};

/* Whether a kid of a Pages node is itself a Pages node (as MuPDF's own
 * lookup decides: by its Type, or without one by having Kids). */
static int engine_pdf_is_pages_node(fz_context *ctx, pdf_obj *kid)
{
    pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    return pdf_dict_get(ctx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

/* Leaves reachable from the root Pages node, at most limit; with leaves,
 * their objects in order too (borrowed from the document).  Throws on a
 * broken object; the containers live on the heap (nothing with a
 * destructor crosses a fz_try). */
static int engine_pdf_walk_pages(fz_context *ctx, pdf_document *pdf, int limit,
                                 std::vector<pdf_obj *> *leaves)
{
    std::vector<engine_tree_step> *stack = new std::vector<engine_tree_step>;
    std::unordered_set<int> *seen = new std::unordered_set<int>;
    int count = 0;
    fz_var(count);
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        if (pdf_is_dict(ctx, root)) {
            stack->push_back({root, 0});
            seen->insert(pdf_to_num(ctx, root));
        }
        while (!stack->empty() && count < limit) {
            engine_tree_step &top = stack->back();
            pdf_obj *kids = pdf_dict_get(ctx, top.node, PDF_NAME(Kids));
            if (top.next_kid >= pdf_array_len(ctx, kids)) {
                stack->pop_back();
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, kids, top.next_kid++);
            if (!pdf_is_dict(ctx, kid))
                continue;
            if (!engine_pdf_is_pages_node(ctx, kid)) {
                /* No C++ exception may cross the fz_try. */
                bool stored = true;
                try {
                    if (leaves)
                        leaves->push_back(kid);
                } catch (...) {
                    stored = false;
                }
                if (!stored)
                    fz_throw(ctx, FZ_ERROR_MEMORY, "no memory for the list of pages");
                count++;
                continue;
            }
            int num = pdf_to_num(ctx, kid);
            if ((num > 0 && !seen->insert(num).second) || stack->size() >= ENGINE_PDF_TREE_DEPTH)
                continue;
            stack->push_back({kid, 0});
        }
    }
    fz_always(ctx)
    {
        delete stack;
        delete seen;
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return count;
}

int engine_pdf_counted_pages(fz_context *ctx, pdf_document *pdf, std::vector<pdf_obj *> *leaves)
{
    int claimed = pdf_count_pages(ctx, pdf);
    int pages = claimed;
    if (leaves || claimed > pdf_xref_len(ctx, pdf) || claimed > ENGINE_PDF_TRUSTED_COUNT) {
        int reached = engine_pdf_walk_pages(ctx, pdf, claimed, leaves);
        /* A count the file can hold stays as MuPDF reads it (a walk that
         * meets a Pages node twice counts it once). */
        if (claimed > pdf_xref_len(ctx, pdf) || claimed > ENGINE_PDF_TRUSTED_COUNT)
            pages = reached;
        if (pages < claimed)
            fz_warn(ctx, "page tree claims %d pages; %d are reachable", claimed, pages);
    }
    return pages;
}

/* The pages of a PDF document: its claimed count, or the pages its tree
 * reaches when that claim cannot be trusted.  Throws like MuPDF. */
static int engine_pdf_page_count(fz_context *ctx, zel_document_s *d)
{
    int claimed = fz_count_pages(ctx, d->doc);
    if (claimed == d->pdf_claimed)
        return d->pdf_pages;
    int pages = engine_pdf_counted_pages(ctx, pdf_document_from_fz_document(ctx, d->doc), nullptr);
    d->pdf_claimed = claimed;
    d->pdf_pages = pages;
    return pages;
}

pdf_document *engine_open_pdf_file(fz_context *ctx, const char *file)
{
    fz_stream *stm = ofd_open_file_stream(ctx, file);
    pdf_document *pdf = nullptr;
    fz_try(ctx) pdf = pdf_open_document_with_stream(ctx, stm);
    fz_always(ctx) fz_drop_stream(ctx, stm); /* the document keeps its own */
    fz_catch(ctx) fz_rethrow(ctx);
    return pdf;
}

static zel_result engine_open_pdf(zel_document_s *d, const char *file)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = nullptr;
    zel_result rc = ZEL_OK;
    int locked = 0, pages = 0;
    fz_var(pdf);
    fz_var(locked);
    fz_var(pages);
    fz_try(ctx)
    {
        pdf = engine_open_pdf_file(ctx, file);
        d->doc = &pdf->super;
        if (pdf_needs_password(ctx, pdf) && !pdf_authenticate_password(ctx, pdf, ""))
            locked = 1;
        else
            pages = engine_pdf_page_count(ctx, d); /* reads the page tree now */
    }
    fz_catch(ctx)
    {
        rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    }
    if (rc == ZEL_OK && locked)
        rc = engine_set_error(d, ZEL_ERROR_PASSWORD, "%s", file);
    else if (rc == ZEL_OK && pages <= 0)
        rc = engine_set_error(d, ZEL_ERROR_DAMAGED, "%s: no pages", file);
    if (rc != ZEL_OK) {
        fz_drop_document(ctx, pdf ? &pdf->super : nullptr);
        d->doc = nullptr;
        return rc;
    }
    d->format = ZEL_FORMAT_PDF;
    return ZEL_OK;
}

/* Opens the file behind the path into a prepared document. */
static zel_result engine_open_file(zel_document_s *d)
{
    unsigned char head[1024];
    int n = engine_read_head(d, d->path, head, (int)sizeof head);
    if (n < 0)
        return d->error.code;
    if (n >= 4 && memcmp(head, "PK\3\4", 4) == 0)
        return engine_open_ofd_package(d, d->path);
    /* Like other readers, accept a header that follows some junk. */
    for (int i = 0; i + 4 <= n; i++) {
        if (memcmp(head + i, "%PDF", 4) == 0)
            return engine_open_pdf(d, d->path);
    }
    /* A ZIP package behind a stub of any length (a self-extracting
     * program): the OFD reader finds it by its end record. */
    if (engine_has_zip_end_record(d->path))
        return engine_open_ofd_package(d, d->path);
    return engine_set_error(d, ZEL_ERROR_FORMAT, "%s", d->path);
}

void engine_release_document(zel_document_s *d)
{
    if (!d || --d->refs > 0)
        return;
    engine_forget_fonts(d);
    engine_forget_texts(d);
    engine_forget_annots(d);
    engine_text_release_cache(d);
    engine_nav_release(d);
    engine_pdf_signs_release(d);
    if (d->ctx) {
        /* The outlines hold the fonts they were read from. */
        ofd_drop_glyph_store(d->ctx, &d->pdf_glyph_shapes);
        fz_drop_document(d->ctx, d->doc);
        /* The document read the received bytes: they go after it. */
        engine_url_release(d);
        fz_drop_context(d->ctx);
    }
    engine_drop_budget(d->budget);
    free(d->path);
    free(d);
    engine_pixel_blocks_document_gone();
    engine_return_free_memory();
}

int engine_count_pages(zel_document_s *d)
{
    fz_context *ctx = d->ctx;
    int count = -1;
    fz_var(count);
    fz_try(ctx)
    {
        if (d->format == ZEL_FORMAT_PDF)
            count = engine_pdf_page_count(ctx, d);
        else
            count = fz_count_pages(ctx, d->doc);
    }
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return count;
}

void engine_note_incomplete(zel_document_s *d, int number, const char *reason)
{
    if (!reason || !*reason) {
        d->incomplete_page = 0;
        d->incomplete_reason[0] = 0;
        return;
    }
    d->incomplete_page = number + 1;
    snprintf(d->incomplete_reason, sizeof d->incomplete_reason, "%s", reason);
}

extern "C" {

ZEL_API zel_result zel_open_document(const char *path, zel_document_s **out, int flags)
{
    if (!out)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "no place for the document");
    *out = nullptr;
    if (!path || !*path)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "empty path");
    if (engine_is_web_address(path))
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT,
                                "%s: web documents are opened through the URL stream", path);

    zel_document_s *d = static_cast<zel_document_s *>(calloc(1, sizeof *d));
    if (!d)
        return engine_set_error(nullptr, ZEL_ERROR_MEMORY, nullptr);
    d->refs = 1;
    engine_pixel_blocks_document_opened();
    d->show_scale = 1.0f;
    d->doc_version = -1;
    const char *query = nullptr;
    d->path = engine_split_path(path, &query);
    d->doc_index = engine_query_int(query, "docIndex", 0);
    d->doc_version = engine_query_int(query, "docVersion", -1);
    d->budget = engine_new_budget(engine_document_budget_limit());
    d->ctx = d->budget ? engine_clone_context(d->budget) : nullptr;
    zel_result rc;
    if (!d->path || !d->ctx)
        rc = engine_set_error(nullptr, ZEL_ERROR_MEMORY, "cannot start a MuPDF context");
    else {
        engine_attach_warnings(d->ctx, d);
        rc = engine_open_file(d);
    }
    if (rc != ZEL_OK) {
        engine_release_document(d);
        return rc;
    }
    *out = d;
    return ZEL_OK;
}

ZEL_API void zel_set_show_params(zel_document_s *d, float scale, float rotation)
{
    if (engine_check_document(d) != ZEL_OK || !isfinite(scale) || !isfinite(rotation) || scale <= 0)
        return;
    float r = fmodf(rotation, 360.0f);
    d->show_scale = scale;
    d->show_rotation = r < 0 ? r + 360.0f : r;
}

ZEL_API int zel_count_pages(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    int count = engine_count_pages(d);
    return count < 0 ? 0 : count;
}

ZEL_API int zel_document_get_format(zel_document_s *d)
{
    return engine_check_document(d) == ZEL_OK ? d->format : -1;
}

ZEL_API void zel_close_document(zel_document_s *d)
{
    /* A second close of a document that a page handle still keeps must not
     * give up the caller's reference twice. */
    if (!d || d->closed)
        return;
    d->closed = 1;
    /* What a page printed in tiles kept for its further tiles. */
    engine_print_forget_kept(d);
    /* Texts still held (by a search) live on without the document. */
    engine_text_forget_all(d);
    /* Tag handles die here; highlights hold nothing of the document. */
    engine_tag_store_release(d);
    engine_forms_release(d);
    engine_release_document(d);
}

ZEL_API int zel_document_get_incomplete_page(zel_document_s *d, char **reason)
{
    if (reason)
        *reason = nullptr;
    if (!d || !d->incomplete_page)
        return 0;
    if (reason)
        *reason = strdup(d->incomplete_reason);
    return d->incomplete_page;
}

ZEL_API void zel_document_abort_drawing(zel_document_s *d)
{
    /* Not checked against the open documents: it is called without the
     * document's lock, and only compares the pointer. */
    engine_abort_drawings_of(d);
}

ZEL_API void zel_document_abort_drawing_on(zel_document_s *d, uintptr_t thread)
{
    const pthread_t named = (pthread_t)thread;
    engine_abort_drawings_of(d, &named);
}

ZEL_API double zel_document_get_drawing_work(zel_document_s *d)
{
    return d ? d->drawing_work : 0;
}

/* ---- Sub-documents and versions: a PDF file is one document; an OFD
 * package answers through zel-ofd.cpp. ---- */

ZEL_API int zel_get_document_count(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    if (d->format == ZEL_FORMAT_OFD)
        return engine_ofd_document_count(d);
    return 1;
}

ZEL_API zel_result zel_set_active_document(zel_document_s *d, int index)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (d->format == ZEL_FORMAT_OFD)
        return engine_ofd_set_active_document(d, index);
    if (index != 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no sub-document %d", index);
    return ZEL_OK;
}

ZEL_API int zel_document_get_default_version(zel_document_s *d, int index)
{
    if (engine_check_document(d) == ZEL_OK && d->format == ZEL_FORMAT_OFD)
        return engine_ofd_default_version(d, index);
    return -1;
}

ZEL_API int zel_document_get_versions(zel_document_s *d, int index, int **ids)
{
    if (ids)
        *ids = nullptr;
    if (engine_check_document(d) == ZEL_OK && ids && d->format == ZEL_FORMAT_OFD)
        return engine_ofd_versions(d, index, ids);
    return 0;
}

} /* extern "C" */
