/*
 * zel-search.cpp: finding a keyword in a page's text.
 *
 * MuPDF 1.21's own search (fz_search_stext_page) always ignores case and
 * knows no words, so matching is done here, over the glyphs of the page
 * text in reading order (zel-text.cpp).  A cursor holds a reference to one
 * page's text and its current hit; it holds no page and no MuPDF object,
 * so it outlives page handles and the document's close.
 *
 * Rules (also in docs/engine.md, "Searching text"):
 * - Characters are code points, compared after MuPDF's lower-casing
 *   (fz_tolower) on both sides unless the case must match.  Nothing else
 *   is folded: a full-width Ａ is not A, ß is not ss.
 * - A run of white space in the keyword matches white-space glyphs and
 *   breaks (a gap read as a space, a line end), at least one of them.
 * - Between two glyphs that the keyword has side by side, a break is not
 *   allowed, unless both glyphs are CJK: CJK text wraps inside words, so
 *   "国立北京女子" is found across a line end.
 * - Whole word: the glyph before the hit and the glyph after it may not be
 *   letters or digits (L*, N*) of the script of the hit's edge glyph;
 *   digits 0-9 count as Latin and a combining mark counts with its base.
 */
#include "zel-text-imp.h"

#include <mupdf/ucdn.h>

#include <stdlib.h>
#include <string.h>

/* A run of spaces in the pattern. */
#define ENGINE_PATTERN_SPACE (-1)

struct fz_search_result_s {
    zel_text_s *text; /* a reference */
    int *pattern;     /* code points (folded unless match_case), ENGINE_PATTERN_SPACE */
    int length;
    int whole_word, match_case;
    int start, count; /* the current hit */
};

bool engine_is_cjk(int c)
{
    if ((c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef) || (c >= 0x30fc && c <= 0x30fe))
        return true;
    switch (ucdn_get_script((uint32_t)c)) {
    case UCDN_SCRIPT_HAN:
    case UCDN_SCRIPT_HIRAGANA:
    case UCDN_SCRIPT_KATAKANA:
    case UCDN_SCRIPT_HANGUL:
    case UCDN_SCRIPT_BOPOMOFO:
        return true;
    default:
        return false;
    }
}

static bool engine_is_mark(int c)
{
    switch (ucdn_get_general_category((uint32_t)c)) {
    case UCDN_GENERAL_CATEGORY_MC:
    case UCDN_GENERAL_CATEGORY_ME:
    case UCDN_GENERAL_CATEGORY_MN:
        return true;
    default:
        return false;
    }
}

static bool engine_is_letter_or_digit(int c)
{
    switch (ucdn_get_general_category((uint32_t)c)) {
    case UCDN_GENERAL_CATEGORY_LL:
    case UCDN_GENERAL_CATEGORY_LM:
    case UCDN_GENERAL_CATEGORY_LO:
    case UCDN_GENERAL_CATEGORY_LT:
    case UCDN_GENERAL_CATEGORY_LU:
    case UCDN_GENERAL_CATEGORY_ND:
    case UCDN_GENERAL_CATEGORY_NL:
    case UCDN_GENERAL_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

static int engine_script(int c)
{
    return c >= '0' && c <= '9' ? UCDN_SCRIPT_LATIN : ucdn_get_script((uint32_t)c);
}

/* Decodes strict UTF-8 (no overlong forms, surrogates or values past
 * U+10FFFF) into out, which has room for strlen(s) code points; the count,
 * or -1 for invalid input. */
static int engine_decode_utf8(const char *s, int *out)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    int n = 0;
    while (*p) {
        unsigned c = *p++;
        int more = 0;
        unsigned min = 0;
        if (c < 0x80) {
            out[n++] = (int)c;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            more = 1, min = 0x80, c &= 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            more = 2, min = 0x800, c &= 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            more = 3, min = 0x10000, c &= 0x07;
        } else {
            return -1;
        }
        for (int i = 0; i < more; i++) {
            if ((*p & 0xc0) != 0x80)
                return -1;
            c = c << 6 | (*p++ & 0x3f);
        }
        if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return -1;
        out[n++] = (int)c;
    }
    return n;
}

static int engine_fold(const fz_search_result_s *s, int c)
{
    return s->match_case ? c : fz_tolower(c);
}

/* The keyword as a pattern: spaces at the ends dropped, runs of spaces
 * inside made one ENGINE_PATTERN_SPACE; false when nothing is left or the
 * keyword is not valid UTF-8. */
static bool engine_make_pattern(fz_search_result_s *s, const char *keyword)
{
    size_t len = strlen(keyword);
    s->pattern = static_cast<int *>(malloc(sizeof(int) * (len + 1)));
    if (!s->pattern)
        return false;
    int n = engine_decode_utf8(keyword, s->pattern);
    int out = 0;
    for (int i = 0; i < n; i++) {
        int c = s->pattern[i];
        if (engine_is_space(c)) {
            if (out > 0 && s->pattern[out - 1] != ENGINE_PATTERN_SPACE)
                s->pattern[out++] = ENGINE_PATTERN_SPACE;
            continue;
        }
        s->pattern[out++] = engine_fold(s, c);
    }
    while (out > 0 && s->pattern[out - 1] == ENGINE_PATTERN_SPACE)
        out--;
    s->length = out;
    return n >= 0 && out > 0;
}

/* Whether a break stands between glyph j - 1 and glyph j that separates
 * them (a break between two CJK glyphs does not). */
static bool engine_separated(const zel_glyph_s *g, int j)
{
    return engine_glyph_break(&g[j]) != ZEL_GLYPH_JOINED &&
           !(engine_is_cjk(g[j - 1].character) && engine_is_cjk(g[j].character));
}

/* Whether the pattern matches from glyph i; *end receives the index after
 * the hit. */
static bool engine_match_at(const fz_search_result_s *s, int i, int *end)
{
    const zel_glyph_s *g = s->text->glyphs;
    int n = s->text->count, j = i;
    bool joined = false; /* the previous element was a character */
    for (int k = 0; k < s->length; k++) {
        int p = s->pattern[k];
        if (p == ENGINE_PATTERN_SPACE) {
            bool seen = j < n && engine_glyph_break(&g[j]) != ZEL_GLYPH_JOINED;
            while (j < n && engine_is_space(g[j].character)) {
                seen = true;
                j++;
                if (j < n && engine_glyph_break(&g[j]) != ZEL_GLYPH_JOINED)
                    seen = true;
            }
            if (!seen)
                return false;
            joined = false;
            continue;
        }
        if (j >= n || (joined && engine_separated(g, j)) || engine_fold(s, g[j].character) != p)
            return false;
        j++;
        joined = true;
    }
    *end = j;
    return true;
}

/* The script of glyph i, a combining mark taking its base's. */
static int engine_base_script(const zel_glyph_s *g, int i, int lowest)
{
    while (i > lowest && engine_is_mark(g[i].character))
        i--;
    return engine_script(g[i].character);
}

/* Whether the hit [i, end) stands as a word: the glyphs just outside it
 * are not letters or digits of its edge glyphs' scripts. */
static bool engine_is_word(const fz_search_result_s *s, int i, int end)
{
    const zel_glyph_s *g = s->text->glyphs;
    int n = s->text->count;
    if (engine_is_mark(g[i].character))
        return false; /* the hit starts inside a character */
    if (i > 0 && !engine_separated(g, i)) {
        int b = i - 1;
        while (b > 0 && engine_is_mark(g[b].character))
            b--;
        if (engine_is_letter_or_digit(g[b].character) &&
            engine_script(g[b].character) == engine_script(g[i].character))
            return false;
    }
    if (end < n && !engine_separated(g, end)) {
        int c = g[end].character;
        if (engine_is_mark(c))
            return false; /* the next glyph's mark belongs to the hit */
        if (engine_is_letter_or_digit(c) && engine_script(c) == engine_base_script(g, end - 1, i))
            return false;
    }
    return true;
}

static bool engine_hit_at(fz_search_result_s *s, int i)
{
    const zel_glyph_s *g = s->text->glyphs;
    if (engine_fold(s, g[i].character) != s->pattern[0])
        return false;
    int end = 0;
    if (!engine_match_at(s, i, &end) || (s->whole_word && !engine_is_word(s, i, end)))
        return false;
    s->start = i;
    s->count = end - i;
    return true;
}

/* Moves to the first hit starting at from or after it (step 1), or at or
 * before it (step -1); false when there is none. */
static bool engine_find(fz_search_result_s *s, int from, int step)
{
    for (int i = from; i >= 0 && i < s->text->count; i += step)
        if (engine_hit_at(s, i))
            return true;
    return false;
}

static void engine_free_cursor(fz_search_result_s *s)
{
    if (!s)
        return;
    free(s->pattern);
    free(s);
}

/* One quad around glyphs [a, b) of one line: the union of their boxes for
 * upright text, else from the first glyph's left edge to the last one's
 * right edge. */
static void engine_line_quad(const zel_glyph_s *g, int a, int b, float *out)
{
    bool upright = true;
    fz_rect box = fz_empty_rect;
    for (int i = a; i < b; i++) {
        const fz_quad &q = g[i].quad;
        upright = upright && q.ul.y == q.ur.y && q.ul.x == q.ll.x;
        box = fz_union_rect(box, engine_glyph_box(&g[i]));
    }
    fz_quad q;
    if (upright) {
        q = fz_quad_from_rect(box);
    } else {
        q.ul = g[a].quad.ul;
        q.ll = g[a].quad.ll;
        q.ur = g[b - 1].quad.ur;
        q.lr = g[b - 1].quad.lr;
    }
    const float v[8] = {q.ul.x, q.ul.y, q.ur.x, q.ur.y, q.lr.x, q.lr.y, q.ll.x, q.ll.y};
    memcpy(out, v, sizeof v);
}

extern "C" {

ZEL_API fz_search_result_s *zel_search_keyword(zel_document_s *doc, zel_text_s *text,
                                               const char *keyword, int whole_word,
                                               int match_case, int backwards)
{
    engine_clear_error(doc);
    if (doc && doc->closed) {
        engine_set_error(doc, ZEL_ERROR_CLOSED, nullptr);
        return nullptr;
    }
    if (!text || !keyword) {
        engine_set_error(doc, ZEL_ERROR_ARGUMENT, "no text or keyword");
        return nullptr;
    }
    fz_search_result_s *s = static_cast<fz_search_result_s *>(calloc(1, sizeof *s));
    if (!s) {
        engine_set_error(doc, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    s->text = text;
    s->whole_word = whole_word != 0;
    s->match_case = match_case != 0;
    if (!engine_make_pattern(s, keyword)) {
        engine_set_error(doc, ZEL_ERROR_ARGUMENT,
                         "a keyword that is empty, only spaces or not UTF-8 finds nothing");
        engine_free_cursor(s);
        return nullptr;
    }
    bool found = backwards ? engine_find(s, text->count - 1, -1) : engine_find(s, 0, 1);
    if (!found) {
        engine_free_cursor(s);
        return nullptr;
    }
    return s; /* the caller's reference to text is the cursor's now */
}

ZEL_API fz_search_result_s *zel_search_next(fz_search_result_s *s)
{
    if (!s)
        return nullptr;
    fz_search_result_s probe = *s;
    if (!engine_find(&probe, s->start + 1, 1))
        return nullptr;
    s->start = probe.start;
    s->count = probe.count;
    return s;
}

ZEL_API fz_search_result_s *zel_search_prev(fz_search_result_s *s)
{
    if (!s)
        return nullptr;
    fz_search_result_s probe = *s;
    if (!engine_find(&probe, s->start - 1, -1))
        return nullptr;
    s->start = probe.start;
    s->count = probe.count;
    return s;
}

ZEL_API zel_result zel_search_get_info(fz_search_result_s *s, int *start, int *count)
{
    if (start)
        *start = s ? s->start : 0;
    if (count)
        *count = s ? s->count : 0;
    return s ? (zel_result)ZEL_OK : engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null search");
}

ZEL_API int zel_search_get_quads(fz_search_result_s *s, float *xy, int cap)
{
    if (!s)
        return 0;
    const zel_glyph_s *g = s->text->glyphs;
    int quads = 0, a = s->start, end = s->start + s->count;
    while (a < end) {
        int b = a + 1;
        while (b < end && engine_glyph_line(&g[b]) == engine_glyph_line(&g[a]))
            b++;
        if (xy && quads < cap)
            engine_line_quad(g, a, b, xy + 8 * quads);
        quads++;
        a = b;
    }
    return quads;
}

ZEL_API void zel_search_free(zel_document_s *doc, fz_search_result_s *s)
{
    (void)doc;
    if (!s)
        return;
    engine_drop_text(s->text);
    engine_free_cursor(s);
}

} /* extern "C" */
