/*
 * zel-document.cpp: opening, measuring parameters, page count and closing.
 *
 * zel_open_document looks at the file's first bytes: a ZIP package holding
 * OFD.xml goes to the OFD reader, "%PDF" to MuPDF's PDF reader.  MuPDF's own
 * handler table is not used: Debian's build of MuPDF 1.21 has no free slot in it.
 */
#include "zel-imp.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int engine_is_regular_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static int engine_is_web_address(const char *path)
{
    return strncmp(path, "http://", 7) == 0 || strncmp(path, "https://", 8) == 0;
}

/* Value of an integer query item such as "docIndex=2", or fallback. */
static int engine_query_int(const char *query, const char *key, int fallback)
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
    if (!engine_is_regular_file(path)) {
        for (const char *q = strchr(path, '?'); q; q = strchr(q + 1, '?')) {
            char *prefix = strndup(path, q - path);
            if (prefix && engine_is_regular_file(prefix)) {
                *query = q + 1;
                return prefix;
            }
            free(prefix);
        }
    }
    return strdup(path);
}

/* Reads the first bytes of a file; -1 with the failure recorded. */
static int engine_read_head(zel_document_s *d, const char *file, unsigned char *buf, int size)
{
    struct stat st;
    if (stat(file, &st) != 0) {
        engine_set_error(d, ZEL_ERROR_OPEN, "%s: %s", file, strerror(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        engine_set_error(d, ZEL_ERROR_OPEN, "%s: not a regular file", file);
        return -1;
    }
    FILE *f = fopen(file, "rb");
    if (!f) {
        engine_set_error(d, ZEL_ERROR_OPEN, "%s: %s", file, strerror(errno));
        return -1;
    }
    int n = (int)fread(buf, 1, size, f);
    fclose(f);
    return n;
}

/* Whether an entry name is the package's OFD.xml; ZIP writers differ in
 * leading "/" or "./", backslashes and case. */
static int engine_is_ofd_xml_entry(const char *name)
{
    while (*name == '/' || *name == '\\' || (name[0] == '.' && (name[1] == '/' || name[1] == '\\')))
        name += (*name == '.') ? 2 : 1;
    return strcasecmp(name, "OFD.xml") == 0;
}

static zel_result engine_zip_has_ofd_xml(zel_document_s *d, const char *file, int *found)
{
    fz_context *ctx = d->ctx;
    fz_archive *arch = nullptr;
    zel_result rc = ZEL_OK;
    *found = 0;
    fz_var(arch);
    fz_try(ctx)
    {
        arch = fz_open_zip_archive(ctx, file);
        int n = fz_count_archive_entries(ctx, arch);
        for (int i = 0; i < n && !*found; i++) {
            const char *name = fz_list_archive_entry(ctx, arch, i);
            if (name && engine_is_ofd_xml_entry(name))
                *found = 1;
        }
    }
    fz_always(ctx) fz_drop_archive(ctx, arch);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

static zel_result engine_open_ofd(zel_document_s *d, const char *file)
{
    int found = 0;
    zel_result rc = engine_zip_has_ofd_xml(d, file, &found);
    if (rc != ZEL_OK) /* MuPDF refuses bytes after the ZIP; the reader does not */
        return engine_open_ofd_package(d, file);
    if (!found)
        return engine_set_error(d, ZEL_ERROR_FORMAT, "%s: ZIP package without OFD.xml", file);
    return engine_open_ofd_package(d, file);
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
        pdf = pdf_open_document(ctx, file);
        if (pdf_needs_password(ctx, pdf) && !pdf_authenticate_password(ctx, pdf, ""))
            locked = 1;
        else
            pages = fz_count_pages(ctx, &pdf->super); /* reads the page tree now */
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
        return rc;
    }
    d->doc = &pdf->super;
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
        return engine_open_ofd(d, d->path);
    /* Like other readers, accept a header that follows some junk. */
    for (int i = 0; i + 4 <= n; i++) {
        if (memcmp(head + i, "%PDF", 4) == 0)
            return engine_open_pdf(d, d->path);
    }
    /* The same for a ZIP package: the OFD reader finds it by its end record. */
    for (int i = 1; i + 4 <= n; i++) {
        if (memcmp(head + i, "PK\3\4", 4) == 0)
            return engine_open_ofd(d, d->path);
    }
    return engine_set_error(d, ZEL_ERROR_FORMAT, "%s", d->path);
}

void engine_release_document(zel_document_s *d)
{
    if (!d || --d->refs > 0)
        return;
    engine_forget_fonts(d);
    if (d->ctx) {
        fz_drop_document(d->ctx, d->doc);
        fz_drop_context(d->ctx);
    }
    free(d->path);
    free(d);
}

int engine_count_pages(zel_document_s *d)
{
    fz_context *ctx = d->ctx;
    int count = -1;
    fz_var(count);
    fz_try(ctx) count = fz_count_pages(ctx, d->doc);
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return count;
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
    d->show_scale = 1.0f;
    d->doc_version = -1;
    const char *query = nullptr;
    d->path = engine_split_path(path, &query);
    d->doc_index = engine_query_int(query, "docIndex", 0);
    d->doc_version = engine_query_int(query, "docVersion", -1);
    d->ctx = engine_clone_context();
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
    if (!d || !isfinite(scale) || !isfinite(rotation) || scale <= 0)
        return;
    float r = fmodf(rotation, 360.0f);
    d->show_scale = scale;
    d->show_rotation = r < 0 ? r + 360.0f : r;
}

ZEL_API int zel_count_pages(zel_document_s *d)
{
    if (!d)
        return 0;
    int count = engine_count_pages(d);
    return count < 0 ? 0 : count;
}

ZEL_API int zel_document_get_format(zel_document_s *d)
{
    return d ? d->format : -1;
}

ZEL_API void zel_close_document(zel_document_s *d)
{
    if (!d)
        return;
    d->closed = 1;
    engine_release_document(d);
}

/* ---- Sub-documents and versions: a PDF file is one document; an OFD
 * package answers through zel-ofd.cpp. ---- */

ZEL_API int zel_get_document_count(zel_document_s *d)
{
    if (d && d->format == ZEL_FORMAT_OFD)
        return engine_ofd_document_count(d);
    return d ? 1 : 0;
}

ZEL_API zel_result zel_set_active_document(zel_document_s *d, int index)
{
    if (!d)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null document");
    if (d->format == ZEL_FORMAT_OFD)
        return engine_ofd_set_active_document(d, index);
    if (index != 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no sub-document %d", index);
    return ZEL_OK;
}

ZEL_API int zel_document_get_default_version(zel_document_s *d, int index)
{
    if (d && d->format == ZEL_FORMAT_OFD)
        return engine_ofd_default_version(d, index);
    return -1;
}

ZEL_API int zel_document_get_versions(zel_document_s *d, int index, int **ids)
{
    if (ids)
        *ids = nullptr;
    if (d && ids && d->format == ZEL_FORMAT_OFD)
        return engine_ofd_versions(d, index, ids);
    return 0;
}

ZEL_API int zel_is_designer_doc(const char *path)
{
    /* Template documents are OFD packages; the OFD reader will tell. */
    return 1;
}

} /* extern "C" */
