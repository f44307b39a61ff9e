/*
 * zel-text.cpp: the text of a page, glyph by glyph, and the document's
 * cache of page texts.
 *
 * zel_page_load_text hands out a reference to the page's text, read once
 * (zel-text-extract.cpp) and kept in the document's cache under the page's
 * identity: an OFD page's serial in its DocBody, a PDF page's object
 * number.  Neither changes when pages move, so a text stays valid across
 * page edits; a deleted page's text is dropped by the edit.  The cache
 * holds at most its budget of glyph memory (64 MiB unless set), the texts
 * used longest ago going first, and is emptied when the page pixels change
 * (zel_set_show_params), when templates are shown or hidden (OFD text
 * includes templates) and when the document closes.
 */
#include "zel-text-imp.h"

#include "ofd-imp.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <unordered_map>

#define ENGINE_TEXT_CACHE_BUDGET ((int64_t)64 << 20)

namespace {

struct text_key_hash {
    size_t operator()(const engine_text_key &k) const
    {
        return std::hash<const void *>()(k.scope) ^ (std::hash<uint32_t>()(k.id) * 0x9e3779b97f4a7c15ull);
    }
};

struct text_key_equal {
    bool operator()(const engine_text_key &a, const engine_text_key &b) const
    {
        return a.scope == b.scope && a.id == b.id;
    }
};

} // namespace

struct engine_text_cache {
    std::unordered_map<engine_text_key, zel_text_s *, text_key_hash, text_key_equal> by_key;
    zel_text_s *newest = nullptr, *oldest = nullptr;
    int64_t bytes = 0;
    int64_t budget = ENGINE_TEXT_CACHE_BUDGET;
    int64_t extractions = 0;
    /* What the cached texts were read for. */
    float scale = 0, rotation = 0;
    int stamp = 0;
};

fz_rect engine_glyph_box(const zel_glyph_s *g)
{
    return fz_rect_from_quad(g->quad);
}

bool engine_is_space(int c)
{
    switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20: case 0x85: case 0xa0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

zel_text_s *engine_keep_text(zel_text_s *text)
{
    if (text)
        text->refs++;
    return text;
}

void engine_drop_text(zel_text_s *text)
{
    if (!text || --text->refs > 0)
        return;
    free(text->glyphs);
    free(text);
}

static int64_t engine_text_cost(const zel_text_s *text)
{
    return (int64_t)sizeof *text + (int64_t)text->count * (int64_t)sizeof(zel_glyph_s) + 64;
}

static void engine_cache_unlink(engine_text_cache *c, zel_text_s *t)
{
    if (t->newer)
        t->newer->older = t->older;
    else
        c->newest = t->older;
    if (t->older)
        t->older->newer = t->newer;
    else
        c->oldest = t->newer;
    t->newer = t->older = nullptr;
}

static void engine_cache_push_newest(engine_text_cache *c, zel_text_s *t)
{
    t->older = c->newest;
    t->newer = nullptr;
    if (c->newest)
        c->newest->newer = t;
    c->newest = t;
    if (!c->oldest)
        c->oldest = t;
}

/* Takes a text out of the cache and gives up the cache's reference. */
static void engine_cache_remove(engine_text_cache *c, zel_text_s *t)
{
    engine_cache_unlink(c, t);
    c->by_key.erase(t->key);
    c->bytes -= engine_text_cost(t);
    t->cached = 0;
    engine_drop_text(t);
}

static void engine_cache_trim(engine_text_cache *c)
{
    while (c->oldest && c->bytes > c->budget)
        engine_cache_remove(c, c->oldest);
}

/* The document's cache, made on first use; null when memory runs out. */
static engine_text_cache *engine_text_cache_of(zel_document_s *d)
{
    if (!d->text_cache)
        d->text_cache = new (std::nothrow) engine_text_cache;
    return d->text_cache;
}

/* Empties the cache when the page pixels or the templates shown have
 * changed since its texts were read. */
static void engine_cache_check_display(zel_document_s *d, engine_text_cache *c)
{
    ofd_document *ofd = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    int stamp = ofd ? ofd->display_stamp : 0;
    if (c->scale == d->show_scale && c->rotation == d->show_rotation && c->stamp == stamp)
        return;
    engine_text_forget_all(d);
    c->scale = d->show_scale;
    c->rotation = d->show_rotation;
    c->stamp = stamp;
}

bool engine_text_key_of_page(fz_page_s *p, engine_text_key *key)
{
    fz_context *ctx = p->doc->ctx;
    if (p->doc->format == ZEL_FORMAT_OFD) {
        const ofd_page *page = reinterpret_cast<const ofd_page *>(p->page);
        *key = {page->body, page->serial};
        return true;
    }
    pdf_page *page = pdf_page_from_fz_page(ctx, p->page);
    int num = page ? pdf_to_num(ctx, page->obj) : 0;
    *key = {nullptr, (uint32_t)num};
    return num > 0;
}

bool engine_text_key_at(zel_document_s *d, int index, engine_text_key *key)
{
    fz_context *ctx = d->ctx;
    if (d->format == ZEL_FORMAT_OFD) {
        ofd_document *doc = ofd_document_from_fz(d->doc);
        ofd_body *body = doc ? ofd_active_body(doc) : nullptr;
        if (!body || index < 0 || index >= (int)body->pages.size())
            return false;
        *key = {body, body->pages[(size_t)index].serial};
        return true;
    }
    int num = 0;
    fz_var(num);
    fz_try(ctx)
    {
        pdf_obj *obj = pdf_lookup_page_obj(ctx, pdf_document_from_fz_document(ctx, d->doc), index);
        num = pdf_to_num(ctx, obj);
    }
    fz_catch(ctx) num = 0;
    *key = {nullptr, (uint32_t)num};
    return num > 0;
}

void engine_text_forget(zel_document_s *d, const engine_text_key &key)
{
    engine_text_cache *c = d ? d->text_cache : nullptr;
    if (!c)
        return;
    auto it = c->by_key.find(key);
    if (it != c->by_key.end())
        engine_cache_remove(c, it->second);
}

void engine_text_forget_all(zel_document_s *d)
{
    engine_text_cache *c = d ? d->text_cache : nullptr;
    while (c && c->newest)
        engine_cache_remove(c, c->newest);
}

void engine_text_release_cache(zel_document_s *d)
{
    engine_text_forget_all(d);
    delete d->text_cache;
    d->text_cache = nullptr;
}

static zel_result engine_check_page(fz_page_s *p)
{
    if (!p)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null page");
    if (p->doc->closed)
        return engine_set_error(p->doc, ZEL_ERROR_CLOSED, nullptr);
    engine_note_incomplete(p->doc, 0, nullptr);
    return ZEL_OK;
}

/* Keeps a freshly read text in the cache (which takes a reference). */
static void engine_cache_add(engine_text_cache *c, const engine_text_key &key, zel_text_s *text)
{
    try {
        c->by_key.emplace(key, text);
    } catch (const std::bad_alloc &) {
        return; /* not kept: read again next time */
    }
    text->key = key;
    text->cached = 1;
    engine_keep_text(text);
    engine_cache_push_newest(c, text);
    c->bytes += engine_text_cost(text);
    engine_cache_trim(c);
}

extern "C" {

ZEL_API zel_result zel_page_load_text(fz_page_s *p, zel_text_s **out)
{
    if (out)
        *out = nullptr;
    zel_result rc = engine_check_page(p);
    if (rc != ZEL_OK)
        return rc;
    if (!out)
        return engine_set_error(p->doc, ZEL_ERROR_ARGUMENT, "no place for the text");
    zel_document_s *d = p->doc;
    engine_text_cache *cache = engine_text_cache_of(d);
    engine_text_key key = {nullptr, 0};
    bool keyed = cache && engine_text_key_of_page(p, &key);
    if (keyed) {
        engine_cache_check_display(d, cache);
        auto it = cache->by_key.find(key);
        if (it != cache->by_key.end()) {
            zel_text_s *text = it->second;
            engine_cache_unlink(cache, text);
            engine_cache_push_newest(cache, text);
            *out = engine_keep_text(text);
            return ZEL_OK;
        }
    }
    zel_text_s *text = nullptr;
    bool complete = false;
    rc = engine_extract_text(p, &text, &complete);
    if (rc != ZEL_OK)
        return rc;
    if (cache)
        cache->extractions++;
    /* A page read in part is read again next time, and reported again. */
    if (keyed && complete)
        engine_cache_add(cache, key, text);
    *out = text;
    return ZEL_OK;
}

ZEL_API int zel_page_glyph_count(fz_page_s *p, zel_text_s *text)
{
    return p && text ? text->count : 0;
}

ZEL_API zel_glyph_s *zel_page_get_glyph(fz_page_s *p, zel_text_s *text, int index)
{
    if (!p || !text || index < 0 || index >= text->count)
        return nullptr;
    return &text->glyphs[index];
}

ZEL_API zel_result zel_page_get_glyph_info(fz_page_s *p, zel_glyph_s *g, int *character,
                                           float *left, float *top, float *width, float *height,
                                           int *text_ref)
{
    if (!p || !g)
        return engine_set_error(p ? p->doc : nullptr, ZEL_ERROR_ARGUMENT, "null page or glyph");
    fz_rect box = engine_glyph_box(g);
    if (character)
        *character = g->character;
    if (left)
        *left = box.x0;
    if (top)
        *top = box.y0;
    if (width)
        *width = box.x1 - box.x0;
    if (height)
        *height = box.y1 - box.y0;
    if (text_ref)
        *text_ref = g->source;
    return ZEL_OK;
}

ZEL_API int zel_page_get_glyph_break(fz_page_s *p, zel_glyph_s *g)
{
    return p && g ? engine_glyph_break(g) : ZEL_GLYPH_JOINED;
}

ZEL_API zel_result zel_page_get_glyph_quad(fz_page_s *p, zel_glyph_s *g, float quad[8])
{
    if (!p || !g || !quad)
        return engine_set_error(p ? p->doc : nullptr, ZEL_ERROR_ARGUMENT, "null page, glyph or quad");
    const fz_quad &q = g->quad;
    const float v[8] = {q.ul.x, q.ul.y, q.ur.x, q.ur.y, q.lr.x, q.lr.y, q.ll.x, q.ll.y};
    memcpy(quad, v, sizeof v);
    return ZEL_OK;
}

ZEL_API void zel_page_free_text(fz_page_s *p, zel_text_s *text)
{
    (void)p;
    engine_drop_text(text);
}

ZEL_API void zel_text_cache_stats(zel_document_s *d, int *pages, int64_t *extractions, int64_t *bytes)
{
    engine_text_cache *c = d && !d->closed ? d->text_cache : nullptr;
    if (pages)
        *pages = c ? (int)c->by_key.size() : 0;
    if (extractions)
        *extractions = c ? c->extractions : 0;
    if (bytes)
        *bytes = c ? c->bytes : 0;
}

ZEL_API void zel_text_cache_set_budget(zel_document_s *d, int64_t bytes)
{
    if (engine_check_document(d) != ZEL_OK)
        return;
    engine_text_cache *c = engine_text_cache_of(d);
    if (!c)
        return;
    c->budget = bytes > 0 ? bytes : ENGINE_TEXT_CACHE_BUDGET;
    engine_cache_trim(c);
}

} /* extern "C" */
