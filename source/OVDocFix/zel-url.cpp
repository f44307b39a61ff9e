/*
 * zel-url.cpp: documents whose bytes arrive piece by piece (downloads).
 *
 * The pieces are collected in one growing buffer.  Documents read it
 * through a stream of our own that copies out of the buffer at each read
 * (the buffer moves when it grows) and never reads beyond a fixed length:
 * - a linearised PDF is read through MuPDF's progressive mode, its length
 *   the /L of its linearisation dictionary; a read past the bytes received
 *   throws FZ_ERROR_TRYLATER, which the engine reports as
 *   ZEL_ERROR_INCOMPLETE, so nothing ever waits for the network;
 * - any other PDF, and an OFD package, is read as the bytes received when
 *   it was opened, which the cheap checks below found to end in a trailer
 *   or a ZIP end record.
 * At the end of the download the document is opened again from all bytes
 * unless it already read all of them, so that every later use (rendering
 * any page, saving) sees a whole, normally parsed document.
 *
 * Every open attempt starts with a cheap look at the bytes (end record,
 * linearisation dictionary, trailer); a parse that still ran short sets a
 * higher mark below which no new parse is tried, so a growing file is not
 * parsed again for every piece.
 */
#include "zel-imp.h"
#include "zel-text-imp.h"

#include "ofd-imp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* How far the linearisation dictionary may lie from the file's start, and
 * the trailer ("startxref ... %%EOF") from its end: MuPDF looks as far. */
#define URL_HEAD_BYTES 1024
#define URL_TAIL_BYTES 1024
/* After a parse ran short of bytes, the next one waits for this much more
 * (or an eighth of what has arrived, whichever is more). */
#define URL_RETRY_STEP (64 * 1024)
/* Bytes copied out of the buffer per read. */
#define URL_CHUNK 16384

struct engine_url_stream
{
    fz_buffer *bytes; /* every byte received, in order */
    int complete; /* the download has ended */
    int kind; /* -1 not known yet, else ZEL_FORMAT_* */
    char *name; /* the name given to the last open call */
    int linear_state; /* 0 not looked at, 1 linearised, 2 not */
    int64_t linear_length; /* /L: the whole file's length */
    int64_t linear_first; /* /E: the end of the first page's objects */
    int64_t opened_length; /* bytes the open document reads; 0 when none */
    int progressive; /* the open document reads a growing file */
    int loaded; /* the open document's first page loaded */
    size_t retry_at; /* no parse before this many bytes (or the end) */
    int attempts; /* parses started */
};

/* State of one reading stream over the received bytes. */
struct engine_url_reader
{
    engine_url_stream *url;
    fz_buffer *bytes; /* kept while the stream lives */
    int64_t length; /* what the document takes for the file's length */
    unsigned char chunk[URL_CHUNK];
};

static int engine_url_next(fz_context *ctx, fz_stream *stm, size_t)
{
    engine_url_reader *r = static_cast<engine_url_reader *>(stm->state);
    int64_t have = (int64_t)r->bytes->len;
    int64_t end = r->length < have ? r->length : have;
    if (stm->pos >= r->length)
        return EOF;
    if (stm->pos >= have) {
        if (r->url->complete)
            return EOF;
        fz_throw(ctx, FZ_ERROR_TRYLATER, "byte %lld has not arrived yet", (long long)stm->pos);
    }
    size_t n = (size_t)(end - stm->pos);
    if (n > sizeof r->chunk)
        n = sizeof r->chunk;
    memcpy(r->chunk, r->bytes->data + stm->pos, n);
    stm->rp = r->chunk;
    stm->wp = r->chunk + n;
    stm->pos += (int64_t)n;
    return *stm->rp++;
}

static void engine_url_seek(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    engine_url_reader *r = static_cast<engine_url_reader *>(stm->state);
    if (whence == SEEK_END)
        offset += r->length;
    else if (whence == SEEK_CUR)
        offset += stm->pos - (stm->wp - stm->rp);
    if (offset < 0)
        offset = 0;
    if (offset > r->length)
        offset = r->length;
    stm->pos = offset;
    stm->rp = stm->wp = r->chunk;
}

static void engine_url_drop_reader(fz_context *ctx, void *state)
{
    engine_url_reader *r = static_cast<engine_url_reader *>(state);
    fz_drop_buffer(ctx, r->bytes);
    fz_free(ctx, r);
}

/* A stream reading the first `length` bytes of the download; throws. */
static fz_stream *engine_url_open_reader(
    fz_context *ctx, engine_url_stream *url, int64_t length, int progressive)
{
    engine_url_reader *r = fz_malloc_struct(ctx, engine_url_reader);
    r->url = url;
    r->bytes = fz_keep_buffer(ctx, url->bytes);
    r->length = length;
    fz_stream *stm = nullptr;
    fz_try(ctx) stm = fz_new_stream(ctx, r, engine_url_next, engine_url_drop_reader);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, r->bytes);
        fz_free(ctx, r);
        fz_rethrow(ctx);
    }
    stm->seek = engine_url_seek;
    stm->progressive = progressive;
    return stm;
}

/* ---- Cheap checks on the bytes ---------------------------------------- */

static const unsigned char *engine_url_find(const unsigned char *hay, size_t n, const char *needle)
{
    size_t k = strlen(needle);
    for (size_t i = 0; k <= n && i <= n - k; i++)
        if (hay[i] == (unsigned char)needle[0] && memcmp(hay + i, needle, k) == 0)
            return hay + i;
    return nullptr;
}

static uint32_t engine_url_le32(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Whether a ZIP end-of-central-directory record ends the bytes exactly (its
 * comment included) and names a directory that lies before it. */
static int engine_url_zip_ends(const unsigned char *data, size_t len)
{
    if (len < 22)
        return 0;
    size_t lowest = len > 22 + 65535 ? len - 22 - 65535 : 0;
    for (size_t at = len - 22;; at--) {
        const unsigned char *e = data + at;
        if (e[0] == 'P' && e[1] == 'K' && e[2] == 5 && e[3] == 6
            && at + 22 + (size_t)(e[20] | (e[21] << 8)) == len) {
            uint32_t size = engine_url_le32(e + 12), offset = engine_url_le32(e + 16);
            if (size == 0xffffffffu || offset == 0xffffffffu) /* ZIP64: its locator precedes */
                return at >= 20 && memcmp(e - 20, "PK\6\7", 4) == 0;
            return (uint64_t)offset + size <= at;
        }
        if (at == lowest)
            return 0;
    }
}

/* Reads "/Key <digits>" inside a dictionary text; -1 without it. */
static int64_t engine_url_dict_int(const unsigned char *dict, size_t n, const char *key)
{
    size_t k = strlen(key);
    for (const unsigned char *p = dict; (p = engine_url_find(p, n - (size_t)(p - dict), key));
         p += k) {
        const unsigned char *v = p + k;
        const unsigned char *end = dict + n;
        if (v >= end || !(*v == ' ' || *v == '\t' || *v == '\r' || *v == '\n'))
            continue; /* "/L" must not match "/Linearized" */
        while (v < end && (*v == ' ' || *v == '\t' || *v == '\r' || *v == '\n'))
            v++;
        int64_t value = 0;
        int digits = 0;
        while (v < end && *v >= '0' && *v <= '9' && digits < 15) {
            value = value * 10 + (*v++ - '0');
            digits++;
        }
        return digits ? value : -1;
    }
    return -1;
}

static int engine_url_pdf_tail(engine_url_stream *url);

/* Looks for the linearisation dictionary among the first bytes. */
static void engine_url_check_linear(engine_url_stream *url)
{
    const unsigned char *data = url->bytes->data;
    size_t len = url->bytes->len;
    if (url->linear_state != 0)
        return;
    size_t head = len < URL_HEAD_BYTES ? len : URL_HEAD_BYTES;
    const unsigned char *mark = engine_url_find(data, head, "/Linearized");
    if (!mark) {
        /* The dictionary comes first in a linearised file: a trailer seen
         * without it, or a first kilobyte without it, means a plain file. */
        if (len >= URL_HEAD_BYTES || url->complete || engine_url_pdf_tail(url))
            url->linear_state = 2;
        return;
    }
    const unsigned char *open = nullptr;
    for (const unsigned char *p = data; p + 1 < mark; p++)
        if (p[0] == '<' && p[1] == '<')
            open = p;
    const unsigned char *close
        = open ? engine_url_find(mark, (size_t)(data + head - mark), ">>") : nullptr;
    if (!close) {
        if (len >= URL_HEAD_BYTES || url->complete)
            url->linear_state = 2;
        return;
    }
    url->linear_state = 2;
    size_t n = (size_t)(close - open);
    int64_t length = engine_url_dict_int(open, n, "/L");
    int64_t first = engine_url_dict_int(open, n, "/E");
    if (length > 0 && first > 0 && first <= length) {
        url->linear_state = 1;
        url->linear_length = length;
        url->linear_first = first;
    }
}

/* Whether the last bytes hold a PDF trailer's "startxref". */
static int engine_url_pdf_tail(engine_url_stream *url)
{
    size_t len = url->bytes->len;
    size_t tail = len < URL_TAIL_BYTES ? len : URL_TAIL_BYTES;
    return engine_url_find(url->bytes->data + len - tail, tail, "startxref") != nullptr;
}

/* The suffix of the name's last path element, without query or fragment. */
static int engine_url_kind_of_name(const char *name)
{
    if (!name)
        return -1;
    size_t end = strcspn(name, "?#");
    size_t start = end;
    while (start > 0 && name[start - 1] != '/')
        start--;
    const char *dot = nullptr;
    for (size_t i = start; i < end; i++)
        if (name[i] == '.')
            dot = name + i;
    if (!dot || name + end - dot != 4)
        return -1;
    if (strncasecmp(dot, ".ofd", 4) == 0)
        return ZEL_FORMAT_OFD;
    if (strncasecmp(dot, ".pdf", 4) == 0)
        return ZEL_FORMAT_PDF;
    return -1;
}

/* The kind from the first bytes, else from the name; -1 while undecided. */
static void engine_url_decide_kind(engine_url_stream *url)
{
    const unsigned char *data = url->bytes->data;
    size_t len = url->bytes->len;
    if (url->kind >= 0)
        return;
    if (len >= 2 && data[0] == 'P' && data[1] == 'K')
        url->kind = ZEL_FORMAT_OFD;
    else if (len >= 5 && memcmp(data, "%PDF-", 5) == 0)
        url->kind = ZEL_FORMAT_PDF;
    else if (len >= 5 || url->complete)
        url->kind = engine_url_kind_of_name(url->name);
}

/* How many bytes a document opened now should read, and whether it reads
 * them progressively; 0 when the bytes are not ready for a parse. */
static int64_t engine_url_ready_length(engine_url_stream *url, int *progressive)
{
    size_t len = url->bytes->len;
    *progressive = 0;
    if (!url->complete && len < url->retry_at)
        return 0;
    if (url->kind == ZEL_FORMAT_OFD)
        return engine_url_zip_ends(url->bytes->data, len) ? (int64_t)len : 0;
    if (url->kind != ZEL_FORMAT_PDF)
        return 0;
    engine_url_check_linear(url);
    if (url->linear_state == 1 && !url->complete && (int64_t)len < url->linear_length) {
        *progressive = 1;
        return (int64_t)len >= url->linear_first ? url->linear_length : 0;
    }
    if (url->linear_state == 0 && !url->complete)
        return 0;
    return engine_url_pdf_tail(url) ? (int64_t)len : 0;
}

/* ---- Opening ----------------------------------------------------------- */

static void engine_url_short_of_bytes(engine_url_stream *url)
{
    size_t len = url->bytes->len;
    size_t step = len / 8 > URL_RETRY_STEP ? len / 8 : URL_RETRY_STEP;
    url->retry_at = len + step;
}

/* Opens a new MuPDF document over the first `length` bytes into *out. */
static zel_result engine_url_parse(
    zel_document_s *d, int64_t length, int progressive, fz_document **out)
{
    engine_url_stream *url = d->url;
    fz_context *ctx = d->ctx;
    fz_stream *stm = nullptr;
    fz_document *doc = nullptr;
    zel_result rc = ZEL_OK;
    int locked = 0, pages = 0;
    *out = nullptr;
    url->attempts++;
    fz_var(stm);
    fz_var(doc);
    fz_var(locked);
    fz_var(pages);
    fz_try(ctx)
    {
        stm = engine_url_open_reader(ctx, url, length, progressive);
        if (url->kind == ZEL_FORMAT_OFD) {
            doc = ofd_open_document(ctx, stm, d->doc_index, d->doc_version);
        } else {
            pdf_document *pdf = pdf_open_document_with_stream(ctx, stm);
            doc = &pdf->super;
            if (pdf_needs_password(ctx, pdf) && !pdf_authenticate_password(ctx, pdf, ""))
                locked = 1;
        }
        if (!locked)
            pages = fz_count_pages(ctx, doc);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc == ZEL_OK && locked)
        rc = engine_set_error(d, ZEL_ERROR_PASSWORD, "the downloaded document");
    else if (rc == ZEL_OK && pages <= 0)
        rc = engine_set_error(d, ZEL_ERROR_DAMAGED, "the downloaded document has no pages");
    if (rc != ZEL_OK) {
        fz_drop_document(ctx, doc);
        return rc;
    }
    *out = doc;
    return ZEL_OK;
}

/* Puts a newly parsed document in place of the current one. */
static void engine_url_adopt(zel_document_s *d, fz_document *doc, int64_t length, int progressive)
{
    engine_url_stream *url = d->url;
    engine_tag_store_reset(d);
    fz_drop_document(d->ctx, d->doc); /* pages loaded from it keep it */
    engine_forget_fonts(d);
    /* Texts were read from the old revision, under keys the new one reuses. */
    engine_text_forget_all(d);
    d->doc = doc;
    d->format = doc ? url->kind : -1;
    d->pdf_claimed = 0; /* the page count is the new document's to tell */
    d->pdf_pages = 0;
    url->opened_length = doc ? length : 0;
    url->progressive = doc ? progressive : 0;
    url->loaded = 0;
}

/* Whether an indirect object has not arrived yet; throws other failures. */
static int engine_url_not_arrived(fz_context *ctx, pdf_obj *ref)
{
    int missing = 0;
    fz_try(ctx) pdf_resolve_indirect(ctx, ref);
    fz_catch(ctx)
    {
        fz_rethrow_if(ctx, FZ_ERROR_MEMORY);
        missing = fz_caught(ctx) == FZ_ERROR_TRYLATER;
    }
    return missing;
}

/* Puts a Pages node holding just `kid` in place of object `num`. */
static void engine_url_put_stand_in(fz_context *ctx, pdf_document *pdf, int num, pdf_obj *kid)
{
    pdf_xref_entry *entry = pdf_get_populating_xref_entry(ctx, pdf, num);
    pdf_obj *stand_in = pdf_new_dict(ctx, pdf, 3);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, stand_in, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_array_push(ctx, pdf_dict_put_array(ctx, stand_in, PDF_NAME(Kids), 1), kid);
        pdf_dict_put_int(ctx, stand_in, PDF_NAME(Count), 1);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, stand_in);
        fz_rethrow(ctx);
    }
    pdf_drop_obj(ctx, entry->obj);
    entry->obj = stand_in;
    entry->type = 'n';
    entry->num = num;
    entry->gen = 0;
}

/* A linearised file keeps the page tree's root with the last objects, while
 * the first page names it as its Parent.  The linearisation rules make the
 * first page carry every inherited attribute itself, yet MuPDF still walks
 * up to the Parent for the ones a page may lack (Rotate), and finds pages
 * through the tree, which fails until the end of the file is there.  Until
 * then a Pages dictionary holding just the first page stands in for its
 * first missing ancestor: the first page then loads, draws and measures
 * exactly as it will later.  The real objects replace the stand-ins as
 * they are read, and the end of the download opens the file afresh anyway.
 * Throws. */
static void engine_url_stand_in_parents(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *node
        = pdf->linear_page_refs && pdf->linear_page_count > 0 ? pdf->linear_page_refs[0] : nullptr;
    for (int depth = 0; node && depth < 32; depth++) {
        pdf_obj *parent = pdf_dict_get(ctx, node, PDF_NAME(Parent));
        if (!pdf_is_indirect(ctx, parent))
            return;
        if (engine_url_not_arrived(ctx, parent)) {
            engine_url_put_stand_in(ctx, pdf, pdf_to_num(ctx, parent), node);
            return;
        }
        node = parent;
    }
}

static zel_result engine_url_check(zel_document_s *d)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (!d->url)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "not a document opened as a stream");
    return ZEL_OK;
}

/* Takes docIndex and docVersion from the name's query, as a local open
 * takes them from the path's. */
static zel_result engine_url_set_name(zel_document_s *d, const char *name)
{
    engine_url_stream *url = d->url;
    if (url->name && strcmp(url->name, name) == 0)
        return ZEL_OK;
    char *copy = strdup(name);
    if (!copy)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    free(url->name);
    url->name = copy;
    const char *query = strchr(name, '?');
    d->doc_index = engine_query_int(query ? query + 1 : nullptr, "docIndex", 0);
    d->doc_version = engine_query_int(query ? query + 1 : nullptr, "docVersion", -1);
    return ZEL_OK;
}

/* Whether the whole body is there: not empty, of a known kind, and ending
 * as its kind ends.  0 or a recorded failure. */
static zel_result engine_url_check_whole(zel_document_s *d)
{
    engine_url_stream *url = d->url;
    size_t len = url->bytes->len;
    if (len == 0)
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "nothing was received");
    engine_url_decide_kind(url);
    if (url->kind < 0)
        return engine_set_error(
            d, ZEL_ERROR_FORMAT, "the downloaded bytes are neither PDF nor OFD");
    if (url->kind == ZEL_FORMAT_OFD && !engine_url_zip_ends(url->bytes->data, len))
        return engine_set_error(
            d, ZEL_ERROR_DAMAGED, "the package's end record is missing: truncated");
    if (url->kind == ZEL_FORMAT_PDF) {
        engine_url_check_linear(url);
        if (url->linear_state == 1 && (int64_t)len < url->linear_length)
            return engine_set_error(d, ZEL_ERROR_DAMAGED, "truncated: %zu of %lld bytes", len,
                (long long)url->linear_length);
        if (!engine_url_pdf_tail(url))
            return engine_set_error(d, ZEL_ERROR_DAMAGED, "no trailer at the end: truncated");
    }
    return ZEL_OK;
}

void engine_url_release(zel_document_s *d)
{
    engine_url_stream *url = d->url;
    if (!url)
        return;
    fz_drop_buffer(d->ctx, url->bytes);
    free(url->name);
    free(url);
    d->url = nullptr;
}

int engine_url_incomplete(const zel_document_s *d)
{
    return d && d->url && (!d->url->complete || !d->doc);
}

extern "C" {

ZEL_API zel_result zel_document_url_init(zel_document_s **out)
{
    if (!out)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "no place for the document");
    *out = nullptr;
    zel_document_s *d = static_cast<zel_document_s *>(calloc(1, sizeof *d));
    engine_url_stream *url = static_cast<engine_url_stream *>(calloc(1, sizeof *url));
    /* The received bytes count against the document's memory budget. */
    engine_budget *budget = d && url ? engine_new_budget(engine_document_budget_limit()) : nullptr;
    fz_context *ctx = budget ? engine_clone_context(budget) : nullptr;
    if (!ctx) {
        engine_drop_budget(budget);
        free(d);
        free(url);
        return engine_set_error(nullptr, ZEL_ERROR_MEMORY, "cannot start a MuPDF context");
    }
    d->budget = budget;
    d->ctx = ctx;
    d->refs = 1;
    engine_pixel_blocks_document_opened();
    d->show_scale = 1.0f;
    d->doc_version = -1;
    d->format = -1;
    url->kind = -1;
    d->url = url;
    engine_attach_warnings(ctx, d);
    zel_result rc = ZEL_OK;
    fz_try(ctx) url->bytes = fz_new_buffer(ctx, 64 * 1024);
    fz_catch(ctx) rc = engine_fail_caught(nullptr, ctx, ZEL_ERROR_MEMORY);
    if (rc != ZEL_OK) {
        engine_release_document(d);
        return rc;
    }
    *out = d;
    return ZEL_OK;
}

ZEL_API zel_result zel_document_url_append_data(zel_document_s *d, const void *data, int64_t length)
{
    zel_result rc = engine_url_check(d);
    if (rc != ZEL_OK)
        return rc;
    if (length < 0 || (length > 0 && !data))
        return engine_set_error(
            d, ZEL_ERROR_ARGUMENT, "bad piece of %lld bytes", (long long)length);
    if (d->url->complete)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the download has already ended");
    fz_context *ctx = d->ctx;
    fz_try(ctx) fz_append_data(ctx, d->url->bytes, data, (size_t)length);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_MEMORY);
    return rc;
}

ZEL_API zel_result zel_document_url_open(zel_document_s *d, const char *name)
{
    zel_result rc = engine_url_check(d);
    if (rc != ZEL_OK)
        return rc;
    if (!name)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no name");
    if (d->doc)
        return ZEL_OK;
    engine_url_stream *url = d->url;
    if (url->complete) /* the end decides; nothing opens after it failed */
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the download ended without a document");
    rc = engine_url_set_name(d, name);
    if (rc != ZEL_OK)
        return rc;
    engine_url_decide_kind(url);
    int progressive = 0;
    int64_t length = engine_url_ready_length(url, &progressive);
    if (length == 0)
        return engine_set_error(d, ZEL_ERROR_INCOMPLETE, "%zu bytes so far", url->bytes->len);
    fz_document *doc = nullptr;
    rc = engine_url_parse(d, length, progressive, &doc);
    if (rc != ZEL_OK) {
        engine_url_short_of_bytes(url);
        return rc;
    }
    engine_url_adopt(d, doc, length, progressive);
    return ZEL_OK;
}

ZEL_API zel_result zel_document_url_load(zel_document_s *d)
{
    zel_result rc = engine_url_check(d);
    if (rc != ZEL_OK)
        return rc;
    engine_url_stream *url = d->url;
    if (!d->doc)
        return engine_set_error(d, ZEL_ERROR_INCOMPLETE, "not open yet");
    if (url->loaded)
        return ZEL_OK;
    if (!url->complete && url->bytes->len < url->retry_at)
        return engine_set_error(d, ZEL_ERROR_INCOMPLETE, "%zu bytes so far", url->bytes->len);
    fz_context *ctx = d->ctx;
    fz_page *page = nullptr;
    url->attempts++;
    fz_var(page);
    fz_try(ctx)
    {
        if (url->progressive)
            engine_url_stand_in_parents(ctx, pdf_document_from_fz_document(ctx, d->doc));
        page = fz_load_page(ctx, d->doc, 0);
        fz_bound_page(ctx, page);
    }
    fz_always(ctx) fz_drop_page(ctx, page);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK) {
        engine_url_short_of_bytes(url);
        return rc;
    }
    url->loaded = 1;
    return ZEL_OK;
}

ZEL_API zel_result zel_document_url_download_finished(zel_document_s *d)
{
    zel_result rc = engine_url_check(d);
    if (rc != ZEL_OK)
        return rc;
    engine_url_stream *url = d->url;
    if (url->complete)
        return d->doc
            ? zel_result(ZEL_OK)
            : engine_set_error(d, ZEL_ERROR_DAMAGED, "the download ended without a document");
    url->complete = 1;
    rc = engine_url_check_whole(d);
    if (rc == ZEL_OK && d->doc && !url->progressive
        && url->opened_length == (int64_t)url->bytes->len)
        return ZEL_OK;
    fz_document *doc = nullptr;
    if (rc == ZEL_OK)
        rc = engine_url_parse(d, (int64_t)url->bytes->len, 0, &doc);
    /* A body that fails leaves no document behind: it would show pages of
     * something that is not what the server sent. */
    engine_url_adopt(d, doc, (int64_t)url->bytes->len, 0);
    return rc;
}

ZEL_API int zel_document_url_attempts(zel_document_s *d)
{
    return d && d->url ? d->url->attempts : 0;
}

} /* extern "C" */
