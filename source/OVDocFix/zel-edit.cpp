/*
 * zel-edit.cpp: deleting, inserting and moving pages of OFD and PDF
 * documents.
 *
 * Every call checks its numbers against the page count first and refuses
 * what is out of range with a failure code, changing nothing.  After an
 * edit, page handles keep showing the page they were loaded for: a handle
 * names its page, not a position.  MuPDF 1.21 shares an open page between
 * loads of the same number (fz_load_page looks through the document's list
 * of open pages by number) and its PDF page edits leave that list as it
 * was, so a later load by number could return a page that is now elsewhere
 * or gone.  Each edit therefore takes every page off that list: they stay
 * valid for whoever holds them, and the next load reads the page that is
 * at that position now.
 */
#include "zel-convert.h"
#include "zel-imp.h"
#include "zel-text-imp.h"

#include "ofd-imp.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

/* Largest side of an empty page, in millimetres (200 inches, PDF's own
 * limit on a page without a UserUnit). */
#define ZEL_MAX_PAGE_MM 5080.0f

/* After an edit: no open page is found by its number any more, and the
 * page count is read from the page tree again. */
static void engine_page_edit_done(zel_document_s *d)
{
    fz_context *ctx = d->ctx;
    /* fz_document and fz_page are MuPDF's public structures; their list of
     * open pages is kept under the allocation lock, as fz_drop_page does.
     * (The lock is taken directly: fz_lock needs MuPDF's debug build when
     * this file is built without NDEBUG.) */
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
    fz_page *p = d->doc->open;
    d->doc->open = nullptr;
    while (p) {
        fz_page *next = p->next;
        p->prev = nullptr;
        p->next = nullptr;
        p = next;
    }
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
    d->pages_edited = 1;
    d->pdf_claimed = -1;
    engine_nav_edited(d);
}

/* The document, ready for an edit, and its page count; -1 with the failure
 * recorded. */
static int engine_edit_count(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return -1;
    return engine_count_pages(d);
}

static zel_result engine_ofd_failed(zel_document_s *d, const ofd_error &e, zel_result code)
{
    if (e.code == FZ_ERROR_MEMORY)
        code = ZEL_ERROR_MEMORY;
    else if (e.code == OFD_ERROR_TOO_LARGE)
        code = ZEL_ERROR_TOO_LARGE;
    return engine_set_error(d, code, "%s", e.message);
}

/* ---- page-range texts ---------------------------------------------------- */

/* A number piece of a range text: surrounding blanks, an optional sign and
 * decimal digits; anything else, or a value beyond int, reads as 0. */
static int engine_range_number(const std::string &piece)
{
    size_t b = piece.find_first_not_of(" \t\n\r\f\v");
    if (b == std::string::npos)
        return 0;
    size_t e = piece.find_last_not_of(" \t\n\r\f\v");
    std::string s = piece.substr(b, e - b + 1);
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size() || s.find_first_not_of("0123456789", i) != std::string::npos)
        return 0;
    errno = 0;
    long long v = strtoll(s.c_str(), nullptr, 10);
    return errno || v > INT_MAX || v < INT_MIN ? 0 : (int)v;
}

static std::vector<std::string> engine_split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

/* The pages (0-based) a range text names among count pages: "*" for all,
 * else a list of numbers and ranges a-b ("1,3,5-7"), distinct pages in the
 * order first named; the upper end of a range is always its second number,
 * its lower end at least 1; pieces naming no page are skipped.  The same
 * reading as the document model's page lists. */
std::vector<int> engine_listed_pages(const char *text, int count)
{
    std::vector<int> pages;
    std::vector<bool> taken((size_t)count + 1, false);
    if (!strcmp(text, "*")) {
        for (int p = 0; p < count; p++)
            pages.push_back(p);
        return pages;
    }
    for (const std::string &part : engine_split(text, ',')) {
        int lo, hi;
        if (part.find('-') != std::string::npos) {
            std::vector<std::string> ends = engine_split(part, '-');
            if (ends.size() != 2)
                continue;
            int a = engine_range_number(ends[0]), b = engine_range_number(ends[1]);
            lo = a < b ? a : b;
            lo = lo < 1 ? 1 : lo;
            hi = b < count ? b : count;
        } else {
            lo = hi = engine_range_number(part);
            if (lo < 1 || lo > count)
                continue;
        }
        for (int p = lo; p <= hi; p++) {
            if (!taken[(size_t)p]) {
                taken[(size_t)p] = true;
                pages.push_back(p - 1);
            }
        }
    }
    return pages;
}

/* ---- what a file to insert is -------------------------------------------- */

/* The kind of a file by its first bytes; -1 when it cannot be read. */
int engine_file_kind(const char *file)
{
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    FILE *f = fopen(file, "rb");
    if (!f)
        return -1;
    unsigned char head[1024];
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n >= 8 && !memcmp(head, "\x89PNG\r\n\x1a\n", 8))
        return ENGINE_KIND_PICTURE;
    if (n >= 3 && !memcmp(head, "\xff\xd8\xff", 3))
        return ENGINE_KIND_PICTURE;
    if (n >= 2 && !memcmp(head, "BM", 2))
        return ENGINE_KIND_PICTURE;
    for (size_t i = 0; i + 4 <= n; i++) {
        if (!memcmp(head + i, "PK\3\4", 4))
            return ENGINE_KIND_OFD;
        if (!memcmp(head + i, "%PDF", 4))
            return ENGINE_KIND_PDF;
    }
    return ENGINE_KIND_OTHER;
}

/* ---- PDF ----------------------------------------------------------------- */

static zel_result engine_pdf_delete(zel_document_s *d, int index)
{
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx) pdf_delete_page(ctx, pdf_document_from_fz_document(ctx, d->doc), index);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

static zel_result engine_pdf_insert_blank(zel_document_s *d, int index, fz_rect mm)
{
    fz_context *ctx = d->ctx;
    const float k = 72.0f / 25.4f;
    fz_rect box = fz_make_rect(mm.x0 * k, mm.y0 * k, mm.x1 * k, mm.y1 * k);
    pdf_obj *resources = nullptr, *page = nullptr;
    fz_buffer *contents = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(rc);
    fz_var(resources);
    fz_var(page);
    fz_var(contents);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        resources = pdf_new_dict(ctx, pdf, 1);
        contents = fz_new_buffer(ctx, 1);
        page = pdf_add_page(ctx, pdf, box, 0, resources, contents);
        pdf_insert_page(ctx, pdf, index, page);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, page);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, contents);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

static zel_result engine_pdf_move(zel_document_s *d, int from, int to)
{
    fz_context *ctx = d->ctx;
    pdf_obj *page = nullptr;
    int removed = 0;
    zel_result rc = ZEL_OK;
    fz_var(rc);
    fz_var(page);
    fz_var(removed);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        page = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, pdf, from));
        pdf_delete_page(ctx, pdf, from);
        removed = 1;
        pdf_insert_page(ctx, pdf, to, page);
        removed = 0;
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (removed) {
        /* Put it back where it was rather than lose it. */
        fz_try(ctx) pdf_insert_page(ctx, pdf_document_from_fz_document(ctx, d->doc), from, page);
        fz_catch(ctx) fz_warn(ctx, "page %d could not be put back", from + 1);
    }
    pdf_drop_obj(ctx, page);
    return rc;
}

static zel_result engine_pdf_graft(zel_document_s *d, const char *file, const char *range, int index)
{
    fz_context *ctx = d->ctx;
    pdf_document *src = nullptr;
    pdf_graft_map *map = nullptr;
    int inserted = 0, locked = 0, count = 0;
    std::vector<int> *pages = new std::vector<int>;
    zel_result rc = ZEL_OK;
    fz_var(src);
    fz_var(map);
    fz_var(inserted);
    fz_var(locked);
    fz_var(count);
    fz_try(ctx)
    {
        src = pdf_open_document(ctx, file);
        if (pdf_needs_password(ctx, src) && !pdf_authenticate_password(ctx, src, ""))
            locked = 1;
        else
            count = pdf_count_pages(ctx, src);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc == ZEL_OK && locked)
        rc = engine_set_error(d, ZEL_ERROR_PASSWORD, "%s", file);
    if (rc == ZEL_OK) {
        *pages = engine_listed_pages(range, count);
        if (pages->empty())
            rc = engine_set_error(d, ZEL_ERROR_ARGUMENT, "\"%s\" names no page of %s", range, file);
    }
    if (rc == ZEL_OK) {
        fz_try(ctx)
        {
            map = pdf_new_graft_map(ctx, pdf_document_from_fz_document(ctx, d->doc));
            for (int p : *pages) {
                pdf_graft_mapped_page(ctx, map, index + inserted, src, p);
                inserted++;
            }
        }
        fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    }
    /* A failure part-way takes out what went in. */
    while (rc != ZEL_OK && inserted > 0) {
        fz_try(ctx) pdf_delete_page(ctx, pdf_document_from_fz_document(ctx, d->doc), index);
        fz_catch(ctx) fz_warn(ctx, "an inserted page could not be taken out again");
        inserted--;
    }
    pdf_drop_graft_map(ctx, map);
    fz_drop_document(ctx, src ? &src->super : nullptr);
    delete pages;
    return rc;
}

/* ---- OFD ------------------------------------------------------------------ */

static ofd_document *engine_ofd_of(zel_document_s *d)
{
    return d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
}

static zel_result engine_ofd_graft(zel_document_s *d, const char *file, const char *range, int index)
{
    fz_context *ctx = d->ctx;
    fz_stream *stm = nullptr;
    fz_document *src = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(rc);
    fz_var(stm);
    fz_var(src);
    fz_try(ctx)
    {
        stm = ofd_open_file_stream(ctx, file);
        src = ofd_open_document(ctx, stm, 0, -1);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    ofd_document *other = ofd_document_from_fz(src);
    std::vector<int> pages = engine_listed_pages(range, (int)ofd_active_body(other)->pages.size());
    ofd_error e = {0, ""};
    if (pages.empty())
        rc = engine_set_error(d, ZEL_ERROR_ARGUMENT, "\"%s\" names no page of %s", range, file);
    else if (!ofd_import_pages(ctx, engine_ofd_of(d), other, pages, index, &e))
        rc = engine_ofd_failed(d, e, ZEL_ERROR_DAMAGED);
    fz_drop_document(ctx, src);
    return rc;
}

extern "C" {

ZEL_API zel_result zel_delete_page(zel_document_s *d, int64_t page)
{
    int count = engine_edit_count(d);
    if (count < 0)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (page < 1 || page > count)
        return engine_set_error(d, ZEL_ERROR_PAGE, "page %lld of %d", (long long)page, count);
    if (count == 1)
        return engine_set_error(d, ZEL_ERROR_PAGE, "the only page cannot be deleted");
    /* The page's text goes with it (read before: the page is named by
     * what the edit removes). */
    engine_text_key text_key;
    bool has_text_key = engine_text_key_at(d, (int)page - 1, &text_key);
    zel_result rc;
    if (d->format == ZEL_FORMAT_PDF) {
        rc = engine_pdf_delete(d, (int)page - 1);
    } else {
        ofd_error e = {0, ""};
        rc = ofd_delete_page(d->ctx, engine_ofd_of(d), (int)page - 1, &e)
                 ? (zel_result)ZEL_OK
                 : engine_ofd_failed(d, e, ZEL_ERROR_INTERNAL);
    }
    if (rc == ZEL_OK) {
        engine_page_edit_done(d);
        if (has_text_key)
            engine_text_forget(d, text_key);
    }
    return rc;
}

ZEL_API fz_page_s *zel_insert_page_with_box(zel_document_s *d, int64_t position, float x, float y,
                                            float w, float h)
{
    engine_clear_error(d);
    int count = engine_edit_count(d);
    if (count < 0)
        return nullptr;
    if (position < 1 || position > (int64_t)count + 1) {
        engine_set_error(d, ZEL_ERROR_PAGE, "position %lld of %d pages", (long long)position, count);
        return nullptr;
    }
    if (!isfinite(x) || !isfinite(y) || fabsf(x) > ZEL_MAX_PAGE_MM || fabsf(y) > ZEL_MAX_PAGE_MM ||
        !(w > 0 && w <= ZEL_MAX_PAGE_MM) || !(h > 0 && h <= ZEL_MAX_PAGE_MM)) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "page of %g x %g mm", w, h);
        return nullptr;
    }
    int index = (int)position - 1;
    fz_rect area = fz_make_rect(x, y, x + w, y + h);
    zel_result rc;
    if (d->format == ZEL_FORMAT_PDF) {
        rc = engine_pdf_insert_blank(d, index, area);
    } else {
        ofd_error e = {0, ""};
        rc = ofd_insert_blank_page(d->ctx, engine_ofd_of(d), index, area, &e)
                 ? (zel_result)ZEL_OK
                 : engine_ofd_failed(d, e, ZEL_ERROR_INTERNAL);
    }
    if (rc != ZEL_OK)
        return nullptr;
    engine_page_edit_done(d);
    fz_page_s *page = zel_load_page(d, position);
    if (!page) {
        /* The caller is told of a failure: the page must not stay. */
        zel_result why = d->error.code;
        zel_delete_page(d, position);
        engine_set_error(d, why, "the new page cannot be loaded");
    }
    return page;
}

ZEL_API zel_result zel_insert_page_from_file(zel_document_s *d, const char *file, const char *pages,
                                             int position)
{
    int count = engine_edit_count(d);
    if (count < 0)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (position < 1 || position > count + 1)
        return engine_set_error(d, ZEL_ERROR_PAGE, "position %d of %d pages", position, count);
    if (!file || !*file || !pages)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no file or page range");
    if (!strncmp(file, "file://", 7))
        file += 7;
    int kind = engine_file_kind(file);
    if (kind < 0)
        return engine_set_error(d, ZEL_ERROR_OPEN, "%s: %s", file, strerror(errno ? errno : ENOENT));
    int own = d->format == ZEL_FORMAT_PDF ? ENGINE_KIND_PDF : ENGINE_KIND_OFD;
    if (kind == ENGINE_KIND_OTHER)
        return engine_set_error(d, ZEL_ERROR_FORMAT, "%s", file);
    engine_graft_fn *graft = own == ENGINE_KIND_PDF ? engine_pdf_graft : engine_ofd_graft;
    /* Another kind of file comes through its conversion. */
    zel_result rc = kind == own ? graft(d, file, pages, position - 1)
                                : engine_insert_converted(d, file, kind, pages, position - 1, graft);
    if (rc == ZEL_OK)
        engine_page_edit_done(d);
    return rc;
}

ZEL_API zel_result zel_move_page_to(zel_document_s *d, int from, int to)
{
    int count = engine_edit_count(d);
    if (count < 0)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (from < 1 || from > count || to < 1 || to > count)
        return engine_set_error(d, ZEL_ERROR_PAGE, "move %d to %d of %d pages", from, to, count);
    if (from == to)
        return ZEL_OK;
    zel_result rc;
    if (d->format == ZEL_FORMAT_PDF) {
        rc = engine_pdf_move(d, from - 1, to - 1);
    } else {
        ofd_error e = {0, ""};
        rc = ofd_move_page(d->ctx, engine_ofd_of(d), from - 1, to - 1, &e)
                 ? (zel_result)ZEL_OK
                 : engine_ofd_failed(d, e, ZEL_ERROR_INTERNAL);
    }
    if (rc == ZEL_OK)
        engine_page_edit_done(d);
    return rc;
}

} /* extern "C" */
