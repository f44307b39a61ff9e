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
#include <unistd.h>

#include <exception>
#include <new>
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
    bool not_regular = false;
    const int fd = ofd_open_regular_file(file, nullptr, &not_regular);
    if (fd < 0)
        return not_regular ? ENGINE_KIND_NOT_REGULAR : -1;
    unsigned char head[1024];
    const ssize_t got = ofd_file_pread(fd, 0, head, sizeof head);
    close(fd);
    const size_t n = got > 0 ? (size_t)got : 0;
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

/* Most pages one insertion adds to a PDF.  A few kilobytes can name one
 * page object a million times, and every page added is an object of its
 * own that the document keeps, draws and saves. */
#define ENGINE_PDF_INSERT_MAX_PAGES 65536

/* A copy of a value written in the page itself (a box, the rotation, a
 * resource dictionary), made of new objects down to its numbers and names;
 * what it refers to is copied once through the map.  MuPDF shares a
 * number or name between copies by counting references in 16 bits: one
 * page put in tens of thousands of times would pin them for the process's
 * life.  Throws. */
static pdf_obj *engine_pdf_fresh_copy(fz_context *ctx, pdf_graft_map *map, pdf_document *dst,
                                      pdf_obj *obj)
{
    if (pdf_is_indirect(ctx, obj))
        return pdf_graft_mapped_object(ctx, map, obj);
    if (pdf_is_int(ctx, obj))
        return pdf_new_int(ctx, pdf_to_int64(ctx, obj));
    if (pdf_is_real(ctx, obj))
        return pdf_new_real(ctx, pdf_to_real(ctx, obj));
    if (pdf_is_name(ctx, obj))
        return pdf_new_name(ctx, pdf_to_name(ctx, obj));
    if (pdf_is_string(ctx, obj))
        return pdf_new_string(ctx, pdf_to_str_buf(ctx, obj), pdf_to_str_len(ctx, obj));
    const bool array = pdf_is_array(ctx, obj);
    if (!array && !pdf_is_dict(ctx, obj))
        return pdf_graft_mapped_object(ctx, map, obj); /* null and the booleans: constants */
    const int n = array ? pdf_array_len(ctx, obj) : pdf_dict_len(ctx, obj);
    pdf_obj *copy = array ? pdf_new_array(ctx, dst, n) : pdf_new_dict(ctx, dst, n);
    pdf_obj *key = nullptr;
    fz_var(key);
    fz_try(ctx)
    {
        for (int i = 0; i < n; i++) {
            if (array) {
                pdf_array_push_drop(ctx, copy,
                                    engine_pdf_fresh_copy(ctx, map, dst, pdf_array_get(ctx, obj, i)));
                continue;
            }
            key = pdf_new_name(ctx, pdf_to_name(ctx, pdf_dict_get_key(ctx, obj, i)));
            pdf_dict_put_drop(ctx, copy, key,
                              engine_pdf_fresh_copy(ctx, map, dst, pdf_dict_get_val(ctx, obj, i)));
            pdf_drop_obj(ctx, key);
            key = nullptr;
        }
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, key);
        pdf_drop_obj(ctx, copy);
        fz_rethrow(ctx);
    }
    return copy;
}

/* A page of the other file as a new page object of this document, not yet
 * in its page tree: what MuPDF copies when it grafts a page (content,
 * resources, boxes, rotation and unit, inherited ones included), each
 * object shared between pages copied once through the map.  Throws. */
static pdf_obj *engine_pdf_copy_page(fz_context *ctx, pdf_graft_map *map, pdf_document *dst,
                                     pdf_obj *from)
{
    static pdf_obj *const copied[] = {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox),
                                      PDF_NAME(CropBox),  PDF_NAME(BleedBox),  PDF_NAME(TrimBox),
                                      PDF_NAME(ArtBox),   PDF_NAME(Rotate),    PDF_NAME(UserUnit)};
    pdf_obj *dict = pdf_new_dict(ctx, dst, 4);
    pdf_obj *ref = nullptr;
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Page));
        for (size_t i = 0; i < sizeof copied / sizeof copied[0]; i++) {
            pdf_obj *obj = pdf_dict_get_inheritable(ctx, from, copied[i]);
            if (obj)
                pdf_dict_put_drop(ctx, dict, copied[i], engine_pdf_fresh_copy(ctx, map, dst, obj));
        }
        ref = pdf_add_object(ctx, dst, dict);
    }
    fz_always(ctx) pdf_drop_obj(ctx, dict);
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

/* Adds n to the Count of node and of every Pages node above it. */
static void engine_pdf_add_to_counts(fz_context *ctx, pdf_obj *node, int n)
{
    /* MuPDF's own insertion has just walked this chain: it ends. */
    for (; node; node = pdf_dict_get(ctx, node, PDF_NAME(Parent)))
        pdf_dict_put_int(ctx, node, PDF_NAME(Count), pdf_dict_get_int(ctx, node, PDF_NAME(Count)) + n);
}

/* Puts the new pages into the page tree at index, in order: the first as
 * MuPDF inserts a page, the others after it in the same Kids array.  MuPDF
 * finds the place of every page it inserts from the root, through the
 * pages before it, so n pages cost n².  On failure the tree is as it was
 * (the page objects stay, unused: saving leaves them out).  Throws. */
static void engine_pdf_insert_pages(fz_context *ctx, pdf_document *dst, int index,
                                    const std::vector<pdf_obj *> *refs)
{
    pdf_obj *parent = nullptr, *kids = nullptr;
    int at = -1, added = 0;
    fz_var(added);
    fz_var(at);
    fz_var(kids);
    pdf_insert_page(ctx, dst, index, (*refs)[0]);
    fz_try(ctx)
    {
        parent = pdf_dict_get(ctx, (*refs)[0], PDF_NAME(Parent));
        kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
        const int first = pdf_to_num(ctx, (*refs)[0]);
        for (int i = 0, n = pdf_array_len(ctx, kids); i < n && at < 0; i++)
            if (pdf_to_num(ctx, pdf_array_get(ctx, kids, i)) == first)
                at = i;
        if (at < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the inserted page is not in the page tree");
        for (size_t k = 1; k < refs->size(); k++) {
            pdf_array_insert(ctx, kids, (*refs)[k], at + (int)k);
            added++;
            /* A reference of its own for each page: one shared by tens of
             * thousands would pin its count (see engine_pdf_fresh_copy). */
            if (pdf_is_indirect(ctx, parent))
                pdf_dict_put_drop(ctx, (*refs)[k], PDF_NAME(Parent),
                                  pdf_new_indirect(ctx, dst, pdf_to_num(ctx, parent), pdf_to_gen(ctx, parent)));
            else
                pdf_dict_put(ctx, (*refs)[k], PDF_NAME(Parent), parent);
        }
        engine_pdf_add_to_counts(ctx, parent, added);
    }
    fz_catch(ctx)
    {
        if (at >= 0)
            for (; added > 0; added--)
                pdf_array_delete(ctx, kids, at + added);
        pdf_delete_page(ctx, dst, index);
        fz_rethrow(ctx);
    }
}

/* Opens the other PDF and counts its pages as a document opening reads
 * them, with the page objects its tree reaches; 0 or a failure recorded. */
static zel_result engine_pdf_open_source(zel_document_s *d, const char *file, pdf_document **src,
                                         int *count, std::vector<pdf_obj *> *leaves)
{
    fz_context *ctx = d->ctx;
    int locked = 0;
    zel_result rc = ZEL_OK;
    fz_var(locked);
    fz_var(rc);
    fz_try(ctx)
    {
        *src = engine_open_pdf_file(ctx, file);
        if (pdf_needs_password(ctx, *src) && !pdf_authenticate_password(ctx, *src, ""))
            locked = 1;
        else
            *count = engine_pdf_counted_pages(ctx, *src, leaves);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc == ZEL_OK && locked)
        rc = engine_set_error(d, ZEL_ERROR_PASSWORD, "%s", file);
    else if (rc == ZEL_OK && *count <= 0)
        rc = engine_set_error(d, ZEL_ERROR_DAMAGED, "%s: no pages", file);
    return rc;
}

/* Copies the listed pages of src and puts them in at index; 0 or a failure
 * recorded.  The new page objects go into refs (room reserved), which the
 * caller drops. */
static zel_result engine_pdf_graft_pages(zel_document_s *d, pdf_document *src,
                                         const std::vector<int> *pages,
                                         const std::vector<pdf_obj *> *leaves,
                                         std::vector<pdf_obj *> *refs, int index)
{
    fz_context *ctx = d->ctx;
    pdf_graft_map *map = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(map);
    fz_var(rc);
    fz_try(ctx)
    {
        pdf_document *dst = pdf_document_from_fz_document(ctx, d->doc);
        map = pdf_new_graft_map(ctx, dst);
        for (int p : *pages) {
            /* The tree's own order; a page beyond the leaves walked (a
             * Pages node met twice) is looked up as MuPDF numbers it. */
            pdf_obj *from = (size_t)p < leaves->size() ? (*leaves)[(size_t)p]
                                                        : pdf_lookup_page_obj(ctx, src, p);
            refs->push_back(engine_pdf_copy_page(ctx, map, dst, from));
        }
        engine_pdf_insert_pages(ctx, dst, index, refs);
    }
    fz_always(ctx) pdf_drop_graft_map(ctx, map);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

static zel_result engine_pdf_graft(zel_document_s *d, const char *file, const char *range, int index)
{
    pdf_document *src = nullptr;
    int count = 0;
    std::vector<pdf_obj *> leaves, refs;
    std::vector<int> pages;
    zel_result rc = engine_pdf_open_source(d, file, &src, &count, &leaves);
    if (rc == ZEL_OK) {
        /* The list is as long as the pages the tree reaches, at most. */
        pages = engine_listed_pages(range, count);
        if (pages.empty())
            rc = engine_set_error(d, ZEL_ERROR_ARGUMENT, "\"%s\" names no page of %s", range, file);
        else if (pages.size() > ENGINE_PDF_INSERT_MAX_PAGES)
            rc = engine_set_error(d, ZEL_ERROR_TOO_LARGE, "%zu pages to insert, more than %d at once",
                                  pages.size(), ENGINE_PDF_INSERT_MAX_PAGES);
    }
    if (rc == ZEL_OK) {
        refs.reserve(pages.size());
        rc = engine_pdf_graft_pages(d, src, &pages, &leaves, &refs, index);
    }
    for (pdf_obj *ref : refs)
        pdf_drop_obj(d->ctx, ref);
    fz_drop_document(d->ctx, src ? &src->super : nullptr);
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

/* What an exported call returns after a failure: its code, or no page. */
static zel_result engine_failed_value(zel_result code, zel_result *)
{
    return code;
}

static fz_page_s *engine_failed_value(zel_result, fz_page_s **)
{
    return nullptr;
}

/* Runs the body of an exported call: a C++ exception (memory for a list
 * or a name) becomes a failure code and never leaves the call. */
template <typename F> static auto engine_edit_guarded(zel_document_s *d, F &&body) -> decltype(body())
{
    using result = decltype(body());
    zel_result code;
    try {
        return body();
    } catch (const std::bad_alloc &) {
        code = engine_set_error(d, ZEL_ERROR_MEMORY, "out of memory");
    } catch (const std::exception &e) {
        code = engine_set_error(d, ZEL_ERROR_INTERNAL, "%s", e.what());
    } catch (...) {
        code = engine_set_error(d, ZEL_ERROR_INTERNAL, "unexpected failure");
    }
    return engine_failed_value(code, (result *)nullptr);
}

static zel_result engine_delete_page(zel_document_s *d, int64_t page)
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

static fz_page_s *engine_insert_page_with_box(zel_document_s *d, int64_t position, float x, float y,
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

static zel_result engine_insert_page_from_file(zel_document_s *d, const char *file, const char *pages,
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
    if (kind == ENGINE_KIND_NOT_REGULAR)
        return engine_set_error(d, ZEL_ERROR_OPEN, "%s: " ENGINE_NOT_REGULAR, file);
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

static zel_result engine_move_page_to(zel_document_s *d, int from, int to)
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

extern "C" {

ZEL_API zel_result zel_delete_page(zel_document_s *d, int64_t page)
{
    return engine_edit_guarded(d, [&] { return engine_delete_page(d, page); });
}

ZEL_API fz_page_s *zel_insert_page_with_box(zel_document_s *d, int64_t position, float x, float y,
                                            float w, float h)
{
    return engine_edit_guarded(d, [&] { return engine_insert_page_with_box(d, position, x, y, w, h); });
}

ZEL_API zel_result zel_insert_page_from_file(zel_document_s *d, const char *file, const char *pages,
                                             int position)
{
    return engine_edit_guarded(d, [&] { return engine_insert_page_from_file(d, file, pages, position); });
}

ZEL_API zel_result zel_move_page_to(zel_document_s *d, int from, int to)
{
    return engine_edit_guarded(d, [&] { return engine_move_page_to(d, from, to); });
}

} /* extern "C" */
