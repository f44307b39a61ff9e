/*
 * zel-font-subset.cpp: fonts cut down to the glyphs a document uses, with
 * HarfBuzz's subsetter.
 *
 * Every glyph keeps its ID (HB_SUBSET_FLAGS_RETAIN_GIDS): text written with
 * the whole font is just as valid with the cut one, so nothing drawn has to
 * be renumbered.  The tables a PDF reader needs for drawing chosen glyphs
 * stay (outlines, metrics, hinting); the shaping, vertical-layout and
 * device tables go, since the glyphs of a written page are chosen already.
 * A face of a collection (Debian's CJK fonts are ".ttc" files) comes out as
 * a font file of its own.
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

/* The subset's bytes, or an empty blob when HarfBuzz cannot cut the face. */
static hb_blob_t *engine_hb_subset(fz_font *font, const std::set<int> &glyphs)
{
    hb_blob_t *blob = hb_blob_create(reinterpret_cast<const char *>(font->buffer->data),
                                     (unsigned)font->buffer->len, HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t *face = hb_face_create(blob, engine_face_index(font));
    hb_blob_destroy(blob);
    hb_blob_t *out = nullptr;
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (input && hb_face_get_glyph_count(face) > 0) {
        hb_set_t *keep = hb_subset_input_glyph_set(input);
        hb_set_add(keep, 0);
        unsigned count = hb_face_get_glyph_count(face);
        for (int g : glyphs)
            if (g > 0 && (unsigned)g < count)
                hb_set_add(keep, (hb_codepoint_t)g);
        /* No character brings in glyphs of its own: the glyphs are given. */
        hb_set_clear(hb_subset_input_unicode_set(input));
        hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char *tag : engine_dropped_tables)
            hb_set_add(drop, hb_tag_from_string(tag, 4));
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        hb_face_t *cut = hb_subset_or_fail(face, input);
        if (cut) {
            out = hb_face_reference_blob(cut);
            hb_face_destroy(cut);
        }
    }
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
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
    hb_blob_t *cut = nullptr;
};

static pthread_mutex_t engine_cuts_mutex = PTHREAD_MUTEX_INITIALIZER;
static std::list<engine_kept_cut> *engine_cuts; /* most recently used first */

/* The kept cut of the face for these glyphs, referenced for the caller;
 * null when there is none. */
static hb_blob_t *engine_find_cut(fz_font *font, const std::set<int> &glyphs)
{
    hb_blob_t *found = nullptr;
    unsigned index = engine_face_index(font);
    pthread_mutex_lock(&engine_cuts_mutex);
    if (engine_cuts) {
        for (auto it = engine_cuts->begin(); it != engine_cuts->end(); ++it) {
            if (it->face == font->buffer && it->index == index && it->glyphs == glyphs) {
                found = hb_blob_reference(it->cut);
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
static void engine_keep_cut(fz_context *ctx, fz_font *font, const std::set<int> &glyphs, hb_blob_t *cut)
{
    std::list<engine_kept_cut> fresh, gone;
    std::list<engine_kept_cut> *made = nullptr;
    try {
        fresh.emplace_back();
        fresh.back().glyphs = glyphs;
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

fz_buffer *engine_subset_font(fz_context *ctx, fz_font *font, const std::set<int> &glyphs, bool shared)
{
    if (!font || !font->buffer || !font->ft_face || font->t3procs)
        return nullptr;
    hb_blob_t *blob = shared ? engine_find_cut(font, glyphs) : nullptr;
    if (!blob) {
        blob = engine_hb_subset(font, glyphs);
        if (blob && shared && hb_blob_get_length(blob) > 12)
            engine_keep_cut(ctx, font, glyphs, blob);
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
