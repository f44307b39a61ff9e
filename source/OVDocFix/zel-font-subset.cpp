/*
 * zel-font-subset.cpp: fonts cut down to the glyphs a document uses, with
 * HarfBuzz's subsetter.
 *
 * The glyphs kept are numbered anew from 1 (.notdef stays 0), in the
 * order of their old IDs, and the caller writes the text with the new IDs
 * it is handed (in CFF outlines keyed by CID, each glyph's CID becomes its
 * new ID, zel-font-cid.cpp): a CJK face numbers its glyphs up to 65,535, and a cut that
 * kept every ID would carry an empty outline, a width and an offset for
 * each of them (most of its bytes, of the time spent cutting and
 * compressing it, and of the widths the PDF writer lists).  The tables a
 * PDF reader needs for drawing chosen glyphs stay (outlines, metrics,
 * hinting); the shaping, vertical-layout and device tables go, since the
 * glyphs of a written page are chosen already.  A face of a collection
 * (Debian's CJK fonts are ".ttc" files) comes out as a font file of its
 * own.
 *
 * Cutting an installed CJK face costs tens of milliseconds however few
 * glyphs are kept, so the cuts of faces that documents share (installed
 * substitutes, MuPDF's fallback fonts) are kept for the process by face
 * and glyph set: converting the same document again, or another that
 * draws the same glyphs, writes the kept cut.
 */
#include "zel-convert.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb-subset.h>
#include <hb.h>

#include <pthread.h>
#include <string.h>

#include <list>
#include <vector>

/* Tables of no use once the glyphs of a page are chosen. */
static const char *const engine_dropped_tables[] = {
    "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG", "DSIG",
    "kern", "morx", "mort", "feat", "trak", "hdmx", "LTSH", "VDMX", "PCLT", "EBDT",
    "EBLC", "EBSC", "CBDT", "CBLC", "sbix", "SVG ", "COLR", "CPAL", "meta"};

bool engine_font_is_collection(fz_font *font)
{
    return font && font->buffer && font->buffer->len >= 4 && !memcmp(font->buffer->data, "ttcf", 4);
}

/* The face index of the font in its file (a collection holds several). */
static unsigned engine_face_index(fz_font *font)
{
    FT_Face face = static_cast<FT_Face>(font->ft_face);
    return face && face->face_index > 0 ? (unsigned)(face->face_index & 0xffff) : 0;
}

/* HarfBuzz's input for the glyphs: by their characters (unicodes not
 * empty), else by the glyphs themselves and .notdef. */
static void engine_fill_subset_input(hb_subset_input_t *input, hb_face_t *face, const std::set<int> &glyphs,
                                     const std::vector<hb_codepoint_t> &unicodes)
{
    hb_set_t *keep = hb_subset_input_glyph_set(input);
    hb_set_t *chars = hb_subset_input_unicode_set(input);
    hb_set_clear(chars);
    if (!unicodes.empty()) {
        for (hb_codepoint_t c : unicodes)
            hb_set_add(chars, c);
    } else {
        hb_set_add(keep, 0);
        unsigned count = hb_face_get_glyph_count(face);
        for (int g : glyphs)
            if (g > 0 && (unsigned)g < count)
                hb_set_add(keep, (hb_codepoint_t)g);
    }
    hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *tag : engine_dropped_tables)
        hb_set_add(drop, hb_tag_from_string(tag, 4));
}

/* Whether the plan keeps every glyph asked for that the face has. */
static bool engine_plan_keeps(hb_subset_plan_t *plan, hb_face_t *face, const std::set<int> &glyphs)
{
    const hb_map_t *map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    unsigned count = hb_face_get_glyph_count(face);
    for (int g : glyphs)
        if (g > 0 && (unsigned)g < count && !hb_map_has(map, (hb_codepoint_t)g))
            return false;
    return true;
}

/* The new ID of every glyph asked for (0 for those the face lacks);
 * false when memory ran out. */
static bool engine_note_new_ids(const hb_map_t *map, const std::set<int> &glyphs, engine_glyph_ids *ids)
{
    try {
        for (int g : glyphs) {
            hb_codepoint_t to = g >= 0 ? hb_map_get(map, (hb_codepoint_t)g) : HB_MAP_VALUE_INVALID;
            ids->emplace(g, to == HB_MAP_VALUE_INVALID ? 0 : (int)to);
        }
        return true;
    } catch (...) {
        return false;
    }
}

/* HarfBuzz's plan for the glyphs, or null.  Asked by characters, HarfBuzz
 * looks each up; asked by glyphs, it first reads the face's whole
 * character map (a CJK face maps tens of thousands), so characters go
 * first, and glyphs when the characters missed one of them.  retain: every
 * glyph keeps its ID. */
static hb_subset_plan_t *engine_hb_plan(hb_face_t *face, const std::set<int> &glyphs,
                                        const std::vector<hb_codepoint_t> &unicodes, bool retain)
{
    const std::vector<hb_codepoint_t> none;
    for (const std::vector<hb_codepoint_t> *by : {&unicodes, &none}) {
        if (by == &unicodes && unicodes.empty())
            continue;
        hb_subset_input_t *input = hb_subset_input_create_or_fail();
        if (!input)
            return nullptr;
        engine_fill_subset_input(input, face, glyphs, *by);
        if (retain)
            hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(face, input);
        hb_subset_input_destroy(input);
        if (plan && (by == &none || engine_plan_keeps(plan, face, glyphs)))
            return plan;
        hb_subset_plan_destroy(plan);
    }
    return nullptr;
}

/* The cut's bytes (and the new glyph IDs), or null.  Glyphs numbered anew
 * in CID-keyed CFF outlines get CIDs equal to their IDs; when those
 * outlines cannot be read for that, null. */
static hb_blob_t *engine_hb_cut(hb_face_t *face, const std::set<int> &glyphs,
                                const std::vector<hb_codepoint_t> &unicodes, bool retain, engine_glyph_ids *ids)
{
    hb_subset_plan_t *plan = engine_hb_plan(face, glyphs, unicodes, retain);
    hb_face_t *cut = plan ? hb_subset_plan_execute_or_fail(plan) : nullptr;
    hb_blob_t *out = nullptr;
    if (cut) {
        ids->clear();
        if (engine_note_new_ids(hb_subset_plan_old_to_new_glyph_mapping(plan), glyphs, ids))
            out = hb_face_reference_blob(cut);
        hb_face_destroy(cut);
    }
    hb_subset_plan_destroy(plan);
    unsigned len = 0;
    char *data = out && !retain ? hb_blob_get_data_writable(out, &len) : nullptr;
    if (out && !retain && (!data || !engine_cff_identity_cids(reinterpret_cast<unsigned char *>(data), len))) {
        hb_blob_destroy(out);
        out = nullptr;
    }
    return out;
}

/* The subset's bytes and the glyph IDs in it, or null when HarfBuzz cannot
 * cut the face (or memory ran out).  A cut whose glyphs cannot be numbered
 * anew keeps their IDs. */
static hb_blob_t *engine_hb_subset(fz_font *font, const std::set<int> &glyphs,
                                   const std::vector<hb_codepoint_t> &unicodes, engine_glyph_ids *ids)
{
    hb_blob_t *blob = hb_blob_create(reinterpret_cast<const char *>(font->buffer->data),
                                     (unsigned)font->buffer->len, HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t *face = hb_face_create(blob, engine_face_index(font));
    hb_blob_destroy(blob);
    hb_blob_t *out = nullptr;
    if (hb_face_get_glyph_count(face) > 0) {
        out = engine_hb_cut(face, glyphs, unicodes, false, ids);
        if (!out)
            out = engine_hb_cut(face, glyphs, unicodes, true, ids);
    }
    hb_face_destroy(face);
    return out;
}

/* Characters that the font's own character map gives exactly the glyphs
 * (one for each); empty when some glyph has no such character (a glyph an
 * embedded font's document chose by its ID, a ligature) or memory ran
 * out. */
static std::vector<hb_codepoint_t> engine_mapped_chars(fz_context *ctx, fz_font *font, const std::set<int> &glyphs,
                                                       const std::map<int, std::vector<int>> &text)
{
    std::vector<hb_codepoint_t> out;
    FT_Face face = static_cast<FT_Face>(font->ft_face);
    if (!face->charmap || face->charmap->encoding != FT_ENCODING_UNICODE)
        return out;
    try {
        out.reserve(glyphs.size()); /* nothing below allocates more */
    } catch (...) {
        return out;
    }
    /* FreeType's lock, taken directly: fz_lock needs MuPDF's debug build
     * when this file is built without NDEBUG. */
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_FREETYPE);
    for (int g : glyphs) {
        if (g == 0)
            continue;
        auto it = text.find(g);
        int c = it != text.end() && it->second.size() == 1 ? it->second.front() : -1;
        if (c <= 0 || FT_Get_Char_Index(face, (FT_ULong)c) != (FT_UInt)g) {
            out.clear();
            break;
        }
        out.push_back((hb_codepoint_t)c);
    }
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_FREETYPE);
    return out;
}

/* ---- cuts kept for the process ----------------------------------------- */

/* Most cuts kept, and most bytes they hold together. */
#define ENGINE_KEPT_CUTS 16
#define ENGINE_KEPT_CUT_BYTES ((size_t)32 << 20)

struct engine_kept_cut {
    fz_buffer *face = nullptr; /* kept, so that its address names it */
    unsigned index = 0;
    std::set<int> glyphs;
    engine_glyph_ids ids; /* each glyph's ID in the cut */
    hb_blob_t *cut = nullptr;
};

static pthread_mutex_t engine_cuts_mutex = PTHREAD_MUTEX_INITIALIZER;
static std::list<engine_kept_cut> *engine_cuts; /* most recently used first */

/* The kept cut of the face for these glyphs, referenced for the caller,
 * with its glyph IDs; null when there is none (or memory ran out). */
static hb_blob_t *engine_find_cut(fz_font *font, const std::set<int> &glyphs, engine_glyph_ids *ids)
{
    hb_blob_t *found = nullptr;
    unsigned index = engine_face_index(font);
    pthread_mutex_lock(&engine_cuts_mutex);
    if (engine_cuts) {
        for (auto it = engine_cuts->begin(); it != engine_cuts->end(); ++it) {
            if (it->face == font->buffer && it->index == index && it->glyphs == glyphs) {
                try {
                    *ids = it->ids;
                    found = hb_blob_reference(it->cut);
                } catch (...) {
                    ids->clear();
                }
                engine_cuts->splice(engine_cuts->begin(), *engine_cuts, it);
                break;
            }
        }
    }
    pthread_mutex_unlock(&engine_cuts_mutex);
    return found;
}

/* Keeps a cut (referenced anew); the least recently used go past the
 * limits.  What may fail (memory) happens before the lock is taken; the
 * entries that go are dropped after it is given back. */
static void engine_keep_cut(fz_context *ctx, fz_font *font, const std::set<int> &glyphs,
                            const engine_glyph_ids &ids, hb_blob_t *cut)
{
    std::list<engine_kept_cut> fresh, gone;
    std::list<engine_kept_cut> *made = nullptr;
    try {
        fresh.emplace_back();
        fresh.back().glyphs = glyphs;
        fresh.back().ids = ids;
        made = new std::list<engine_kept_cut>;
    } catch (...) {
        return; /* out of memory: the cut is simply not kept */
    }
    fresh.back().index = engine_face_index(font);
    fresh.back().face = fz_keep_buffer(ctx, font->buffer);
    fresh.back().cut = hb_blob_reference(cut);
    pthread_mutex_lock(&engine_cuts_mutex);
    if (!engine_cuts) {
        engine_cuts = made;
        made = nullptr;
    }
    engine_cuts->splice(engine_cuts->begin(), fresh);
    size_t bytes = 0, count = 0;
    for (auto it = engine_cuts->begin(); it != engine_cuts->end();) {
        bytes += hb_blob_get_length(it->cut);
        if (++count > ENGINE_KEPT_CUTS || (count > 1 && bytes > ENGINE_KEPT_CUT_BYTES))
            gone.splice(gone.end(), *engine_cuts, it++);
        else
            ++it;
    }
    pthread_mutex_unlock(&engine_cuts_mutex);
    delete made;
    for (engine_kept_cut &e : gone) {
        fz_drop_buffer(ctx, e.face);
        hb_blob_destroy(e.cut);
    }
}

void engine_drop_kept_cuts(fz_context *ctx)
{
    pthread_mutex_lock(&engine_cuts_mutex);
    std::list<engine_kept_cut> *cuts = engine_cuts;
    engine_cuts = nullptr;
    pthread_mutex_unlock(&engine_cuts_mutex);
    if (!cuts)
        return;
    for (engine_kept_cut &e : *cuts) {
        fz_drop_buffer(ctx, e.face);
        hb_blob_destroy(e.cut);
    }
    delete cuts;
}

fz_buffer *engine_subset_font(fz_context *ctx, fz_font *font, const std::set<int> &glyphs,
                              const std::map<int, std::vector<int>> &text, bool shared, engine_glyph_ids *ids)
{
    if (!font || !font->buffer || !font->ft_face || font->t3procs)
        return nullptr;
    hb_blob_t *blob = shared ? engine_find_cut(font, glyphs, ids) : nullptr;
    if (!blob) {
        blob = engine_hb_subset(font, glyphs, engine_mapped_chars(ctx, font, glyphs, text), ids);
        if (blob && shared && hb_blob_get_length(blob) > 12)
            engine_keep_cut(ctx, font, glyphs, *ids, blob);
    }
    unsigned len = 0;
    const char *data = blob ? hb_blob_get_data(blob, &len) : nullptr;
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx)
    {
        /* An sfnt of a few bytes has no glyphs: HarfBuzz could not read it. */
        if (data && len > 12)
            buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(data), len);
    }
    fz_always(ctx) hb_blob_destroy(blob);
    fz_catch(ctx) fz_rethrow(ctx);
    return buf;
}
