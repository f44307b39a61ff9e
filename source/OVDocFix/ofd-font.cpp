/*
 * ofd-font.cpp: the fonts of text objects.
 *
 * A Font resource (FontName, FamilyName, Bold, Italic, Serif, FixedWidth)
 * may carry its file (FontFile: TrueType, OpenType with CFF outlines, or a
 * bare CFF table, often a subset addressed by glyph IDs through
 * CGTransform).  Most real documents embed nothing and only name the fonts
 * of the writer's Windows machine (宋体, 黑体, 楷体_GB2312, 仿宋, 方正小标宋,
 * Times New Roman, Courier New ...).  Those names go through a table of
 * style families to installed fonts of the same look, found with
 * fontconfig, and MuPDF's built-in CJK font is the last resort.  A file
 * that does not load is treated like a missing one.
 *
 * Substitutes are shared by every document of the process (a CJK font file
 * is tens of megabytes); embedded fonts belong to their document.  Bold
 * and italic that a face lacks are synthesised when the text is drawn.
 */
#include "ofd-imp.h"
#include "ofd-fontconfig.h"
#include "zel-memory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

/* ---- names to style families ------------------------------------------ */

struct ofd_font_pattern {
    const char *needle; /* lower-case part of a font name */
    ofd_font_style style;
};

/* More specific needles first: "方正小标宋" before "宋", "仿宋" before
 * "宋", "mono" before "sans". */
static const ofd_font_pattern ofd_font_patterns[] = {
    {"小标宋", OFD_FONT_BIAOSONG}, {"xiaobiaosong", OFD_FONT_BIAOSONG},
    {"标宋", OFD_FONT_BIAOSONG},   {"仿宋", OFD_FONT_FANGSONG},
    {"fangsong", OFD_FONT_FANGSONG}, {"simfang", OFD_FONT_FANGSONG}, {"楷", OFD_FONT_KAI},
    {"kai", OFD_FONT_KAI},         {"黑", OFD_FONT_HEI},
    {"hei", OFD_FONT_HEI},         {"雅黑", OFD_FONT_HEI},
    {"yahei", OFD_FONT_HEI},       {"等线", OFD_FONT_HEI},
    {"dengxian", OFD_FONT_HEI},    {"圆", OFD_FONT_HEI},
    {"宋", OFD_FONT_SONG},         {"song", OFD_FONT_SONG},
    {"ming", OFD_FONT_SONG},       {"simsun", OFD_FONT_SONG},       {"courier", OFD_FONT_MONO},
    {"mono", OFD_FONT_MONO},       {"consolas", OFD_FONT_MONO},
    {"arial", OFD_FONT_SANS},      {"helvetica", OFD_FONT_SANS},
    {"calibri", OFD_FONT_SANS},    {"verdana", OFD_FONT_SANS},
    {"tahoma", OFD_FONT_SANS},     {"sans", OFD_FONT_SANS},
    {"times", OFD_FONT_SERIF},     {"roman", OFD_FONT_SERIF},
    {"georgia", OFD_FONT_SERIF},   {"cambria", OFD_FONT_SERIF},
    {"serif", OFD_FONT_SERIF},
};

/* Installed families of each style, best first (Debian's fonts-noto-cjk,
 * fonts-arphic-ukai, fonts-arphic-uming, fonts-liberation). */
static const char *const ofd_style_families[][4] = {
    /* SONG */ {"Noto Serif CJK SC", "AR PL UMing CN", "Source Han Serif SC", nullptr},
    /* HEI */ {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei", nullptr},
    /* KAI */ {"AR PL UKai CN", "AR PL KaitiM GB", nullptr, nullptr},
    /* FANGSONG: thin song strokes */ {"AR PL UMing CN", "Noto Serif CJK SC", nullptr, nullptr},
    /* BIAOSONG: drawn bold */ {"Noto Serif CJK SC", "AR PL UMing CN", nullptr, nullptr},
    /* SERIF */ {"Liberation Serif", "Times New Roman", "DejaVu Serif", nullptr},
    /* SANS */ {"Liberation Sans", "Arial", "DejaVu Sans", nullptr},
    /* MONO */ {"Liberation Mono", "Courier New", "DejaVu Sans Mono", nullptr},
};

static std::string ofd_lower(const char *name)
{
    std::string s;
    for (const char *p = name ? name : ""; *p; p++)
        if (*p != ' ')
            s += (*p >= 'A' && *p <= 'Z') ? (char)(*p + 32) : *p;
    return s;
}

/* Style of a name; false when the name says nothing of its look. */
static bool ofd_find_font_style(const char *name, ofd_font_style *style)
{
    std::string low = ofd_lower(name);
    for (const ofd_font_pattern &p : ofd_font_patterns) {
        if (low.find(p.needle) != std::string::npos) {
            *style = p.style;
            return true;
        }
    }
    return false;
}

ofd_font_style ofd_font_style_of(const char *name)
{
    /* Unknown names are mostly Chinese writers' fonts: song reads best. */
    ofd_font_style style = OFD_FONT_SONG;
    ofd_find_font_style(name, &style);
    return style;
}

/* ---- fontconfig ------------------------------------------------------- */

template <typename F> static bool ofd_fc_bind(void *lib, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

const ofd_fc_calls *ofd_fontconfig(void)
{
    static ofd_fc_calls fc;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void *lib = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        loaded = lib && ofd_fc_bind(lib, "FcInitLoadConfigAndFonts", &fc.init_load_config_and_fonts) &&
                 ofd_fc_bind(lib, "FcPatternCreate", &fc.pattern_create) &&
                 ofd_fc_bind(lib, "FcPatternAddString", &fc.pattern_add_string) &&
                 ofd_fc_bind(lib, "FcPatternAddInteger", &fc.pattern_add_integer) &&
                 ofd_fc_bind(lib, "FcConfigSubstitute", &fc.config_substitute) &&
                 ofd_fc_bind(lib, "FcDefaultSubstitute", &fc.default_substitute) &&
                 ofd_fc_bind(lib, "FcFontMatch", &fc.font_match) &&
                 ofd_fc_bind(lib, "FcPatternDestroy", &fc.pattern_destroy) &&
                 ofd_fc_bind(lib, "FcPatternGetString", &fc.pattern_get_string) &&
                 ofd_fc_bind(lib, "FcPatternGetInteger", &fc.pattern_get_integer) &&
                 ofd_fc_bind(lib, "FcConfigGetConfigFiles", &fc.config_get_config_files) &&
                 ofd_fc_bind(lib, "FcConfigGetConfigDirs", &fc.config_get_config_dirs) &&
                 ofd_fc_bind(lib, "FcConfigGetFontDirs", &fc.config_get_font_dirs) &&
                 ofd_fc_bind(lib, "FcStrListNext", &fc.str_list_next) &&
                 ofd_fc_bind(lib, "FcStrListDone", &fc.str_list_done);
    });
    return loaded ? &fc : nullptr;
}

static pthread_mutex_t ofd_font_mutex = PTHREAD_MUTEX_INITIALIZER;
static FcConfig *ofd_fc_config; /* loaded once, under the mutex */

/* Whether fontconfig's answer is the family asked for, not its default. */
static bool ofd_fc_has_family(const ofd_fc_calls *fc, FcPattern *match, const char *family)
{
    std::string want = ofd_lower(family);
    FcChar8 *f = nullptr;
    for (int i = 0; fc->pattern_get_string(match, FC_FAMILY, i, &f) == FcResultMatch; i++)
        if (ofd_lower(reinterpret_cast<const char *>(f)) == want)
            return true;
    return false;
}

/* The installed face of a family; mutex held. */
static bool ofd_fc_match_family(const char *family, bool bold, bool italic, ofd_font_match *out)
{
    const ofd_fc_calls *fc = ofd_fontconfig(); /* loaded: ofd_fc_config is set */
    FcPattern *pat = fc->pattern_create();
    if (!pat)
        return false;
    fc->pattern_add_string(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    fc->pattern_add_integer(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc->pattern_add_integer(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc->config_substitute(ofd_fc_config, pat, FcMatchPattern);
    fc->default_substitute(pat);
    FcResult result;
    FcPattern *match = fc->font_match(ofd_fc_config, pat, &result);
    fc->pattern_destroy(pat);
    bool ok = false;
    FcChar8 *file = nullptr;
    if (match && ofd_fc_has_family(fc, match, family) &&
        fc->pattern_get_string(match, FC_FILE, 0, &file) == FcResultMatch) {
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        fc->pattern_get_integer(match, FC_INDEX, 0, &index);
        fc->pattern_get_integer(match, FC_WEIGHT, 0, &weight);
        fc->pattern_get_integer(match, FC_SLANT, 0, &slant);
        out->file = reinterpret_cast<const char *>(file);
        out->index = index;
        out->bold = weight >= FC_WEIGHT_DEMIBOLD;
        out->italic = slant != FC_SLANT_ROMAN;
        ok = true;
    }
    if (match)
        fc->pattern_destroy(match);
    return ok;
}

/* The tables above as text: choices remembered by an engine whose tables
 * differ are not this engine's answers. */
static std::string ofd_resolver_tables()
{
    std::string text = "1";
    for (const ofd_font_pattern &p : ofd_font_patterns)
        text += std::string("|") + p.needle + "=" + std::to_string((int)p.style);
    for (const auto &families : ofd_style_families)
        for (const char *family : families)
            text += std::string(";") + (family ? family : "");
    return text;
}

/* The installed face for a name: the name itself when it is installed (a
 * Linux writer's document, or a machine with the Windows fonts), then the
 * families of its style.  Mutex held. */
static ofd_font_match ofd_resolve_system_font(const char *name, ofd_font_style style, bool bold,
                                              bool italic, bool by_style)
{
    ofd_font_match out;
    const ofd_fc_calls *fc = ofd_fontconfig();
    if (!ofd_fc_config && fc)
        ofd_fc_config = fc->init_load_config_and_fonts();
    if (!ofd_fc_config)
        return out;
    bool found = !by_style && name && *name && ofd_fc_match_family(name, bold, italic, &out);
    for (int i = 0; !found && i < 4 && ofd_style_families[style][i]; i++)
        found = ofd_fc_match_family(ofd_style_families[style][i], bold, italic, &out);
    return out;
}

/* Resolutions of (name, bold, italic), remembered: fontconfig matching
 * costs far more than drawing a line of text, and starting it more than
 * drawing a page, so the answers are also kept for later runs. */
#define OFD_MAX_FONT_NAMES 1024
static std::map<std::string, ofd_font_match> *ofd_match_cache;

ofd_font_match ofd_match_system_font(const char *name, bool bold, bool italic)
{
    ofd_font_style style = ofd_font_style_of(name);
    if (style == OFD_FONT_BIAOSONG)
        bold = true;
    std::string key = std::string(name ? name : "") + (bold ? "|b" : "|") + (italic ? "i" : "");
    ofd_font_match out;
    pthread_mutex_lock(&ofd_font_mutex);
    if (!ofd_match_cache)
        ofd_match_cache = new std::map<std::string, ofd_font_match>;
    /* A file naming thousands of different fonts must not make thousands
     * of fontconfig searches nor grow the table without end: past the
     * limit, names go by their style alone. */
    bool by_style = ofd_match_cache->size() >= OFD_MAX_FONT_NAMES &&
                    ofd_match_cache->find(key) == ofd_match_cache->end();
    if (by_style)
        key = "\x01style" + std::to_string((int)style) + (bold ? "|b" : "|") + (italic ? "i" : "");
    auto it = ofd_match_cache->find(key);
    if (it != ofd_match_cache->end()) {
        out = it->second;
    } else {
        static const std::string *resolver = new std::string(ofd_resolver_tables());
        if (!ofd_lookup_font_choice(*resolver, key, &out)) {
            out = ofd_resolve_system_font(name, style, bold, italic, by_style);
            if (ofd_fc_config)
                ofd_remember_font_choice(ofd_fc_config, key, out);
        }
        ofd_match_cache->emplace(key, out);
    }
    pthread_mutex_unlock(&ofd_font_mutex);
    return out;
}

/* ---- substitute fonts, shared by every document ------------------------ */

static std::map<std::string, fz_font *> *ofd_substitutes; /* kept fonts */

/* A shared font by key, kept for the caller; null when not made yet. */
static fz_font *ofd_keep_shared_font(fz_context *ctx, const std::string &key)
{
    fz_font *font = nullptr;
    pthread_mutex_lock(&ofd_font_mutex);
    if (ofd_substitutes) {
        auto it = ofd_substitutes->find(key);
        if (it != ofd_substitutes->end())
            font = it->second;
    }
    pthread_mutex_unlock(&ofd_font_mutex);
    return font ? fz_keep_font(ctx, font) : nullptr;
}

/* Shares a new font under key (another thread may have been first: then
 * that font wins and ours is dropped); returns a kept reference. */
static fz_font *ofd_share_font(fz_context *ctx, const std::string &key, fz_font *font)
{
    fz_font *winner = nullptr;
    pthread_mutex_lock(&ofd_font_mutex);
    if (!ofd_substitutes)
        ofd_substitutes = new std::map<std::string, fz_font *>;
    auto it = ofd_substitutes->find(key);
    if (it != ofd_substitutes->end())
        winner = it->second;
    else
        ofd_substitutes->emplace(key, font);
    pthread_mutex_unlock(&ofd_font_mutex);
    if (!winner)
        return fz_keep_font(ctx, font); /* one for the table, one for the caller */
    fz_drop_font(ctx, font);
    return fz_keep_font(ctx, winner);
}

bool ofd_font_is_substitute(const fz_font *font)
{
    bool found = false;
    pthread_mutex_lock(&ofd_font_mutex);
    if (ofd_substitutes)
        for (const auto &kv : *ofd_substitutes)
            if (kv.second == font) {
                found = true;
                break;
            }
    pthread_mutex_unlock(&ofd_font_mutex);
    return found;
}

/* Installed font files are mapped, not read: a CJK collection is 20-30
 * MB of which a page needs a few glyphs.  Mappings stay for the life of
 * the process (a handful of files), so fonts made from them never outlive
 * their bytes. */
static std::map<std::string, std::pair<void *, size_t>> *ofd_mapped_files;

/* The file's bytes as a buffer that shares the mapping; null when the file
 * cannot be mapped.  Anything but a regular file of a font's size is
 * refused, never opened in a way that waits or reads without end. */
static fz_buffer *ofd_map_font_file(fz_context *ctx, const std::string &path)
{
    std::pair<void *, size_t> map(nullptr, 0);
    bool refused = false;
    pthread_mutex_lock(&ofd_font_mutex);
    if (!ofd_mapped_files)
        ofd_mapped_files = new std::map<std::string, std::pair<void *, size_t>>;
    auto it = ofd_mapped_files->find(path);
    if (it != ofd_mapped_files->end()) {
        map = it->second;
    } else {
        struct stat st;
        int fd = ofd_open_regular_file(path.c_str(), 512ll << 20, &st);
        refused = fd < 0;
        if (fd >= 0 && st.st_size > 0) {
            void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                map = std::make_pair(p, (size_t)st.st_size);
                ofd_mapped_files->emplace(path, map);
            }
        }
        if (fd >= 0)
            close(fd);
    }
    pthread_mutex_unlock(&ofd_font_mutex);
    if (refused)
        fz_throw(ctx, FZ_ERROR_GENERIC, "not a regular file of a font's size");
    if (!map.first)
        return nullptr;
    return fz_new_buffer_from_shared_data(ctx, static_cast<const unsigned char *>(map.first),
                                          map.second);
}

/* A font from an installed file (face index within a collection). */
static fz_font *ofd_new_installed_font(fz_context *ctx, const std::string &path, int index)
{
    fz_buffer *buf = ofd_map_font_file(ctx, path);
    if (!buf)
        return fz_new_font_from_file(ctx, nullptr, path.c_str(), index, 0);
    fz_font *font = nullptr;
    /* FreeType reads the whole face's tables into arrays it fills at
     * once (a CJK collection's subroutines: about 300 pages of memory). */
    engine_fill_blocks_at_once(true);
    fz_try(ctx) font = fz_new_font_from_buffer(ctx, nullptr, buf, index, 0);
    fz_always(ctx)
    {
        engine_fill_blocks_at_once(false);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return font;
}

fz_font *ofd_load_substitute_font(fz_context *ctx, const char *name, bool bold, bool italic)
{
    if (ofd_font_style_of(name) == OFD_FONT_BIAOSONG)
        bold = true;
    ofd_font_match m = ofd_match_system_font(name, bold, italic);
    std::string key = m.file.empty() ? std::string("builtin-cjk") : m.file;
    key += "#" + std::to_string(m.index);
    fz_font *font = ofd_keep_shared_font(ctx, key);
    if (font)
        return font;
    if (!m.file.empty()) {
        fz_try(ctx) font = ofd_new_installed_font(ctx, m.file, m.index);
        fz_catch(ctx)
        {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY)
                fz_rethrow(ctx);
            ofd_warn(ctx, "font file %s: %s", m.file.c_str(), fz_caught_message(ctx));
            font = nullptr;
        }
    }
    if (!font)
        font = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
    return ofd_share_font(ctx, key, font);
}

void ofd_save_font_choices(void)
{
    pthread_mutex_lock(&ofd_font_mutex);
    ofd_save_font_choices_now();
    pthread_mutex_unlock(&ofd_font_mutex);
}

void ofd_drop_shared_fonts(fz_context *ctx)
{
    pthread_mutex_lock(&ofd_font_mutex);
    ofd_save_font_choices_now();
    std::map<std::string, fz_font *> *fonts = ofd_substitutes;
    ofd_substitutes = nullptr;
    pthread_mutex_unlock(&ofd_font_mutex);
    if (!fonts)
        return;
    for (auto &kv : *fonts)
        fz_drop_font(ctx, kv.second);
    delete fonts;
}

/* Serialises the fills of MuPDF's character tables (see ofd-imp.h).  Never
 * held while a font is loaded, so it orders with no other lock. */
static std::mutex g_encode_mutex;

int ofd_encode_character(fz_context *ctx, fz_font *font, int unicode)
{
    std::lock_guard<std::mutex> hold(g_encode_mutex);
    return fz_encode_character(ctx, font, unicode);
}

fz_font *ofd_load_fallback_glyph(fz_context *ctx, ofd_font_style style, int unicode, int *glyph)
{
    /* A CJK character in a Latin font: the CJK font of the nearest look. */
    const char *name = "宋体";
    if (style == OFD_FONT_HEI || style == OFD_FONT_SANS || style == OFD_FONT_MONO)
        name = "黑体";
    else if (style == OFD_FONT_KAI)
        name = "楷体";
    else if (style == OFD_FONT_FANGSONG)
        name = "仿宋";
    fz_font *font = ofd_load_substitute_font(ctx, name, false, false);
    *glyph = ofd_encode_character(ctx, font, unicode);
    if (*glyph > 0)
        return font;
    fz_drop_font(ctx, font);
    font = nullptr;
    /* Symbols, other scripts: MuPDF's own fallback fonts. */
    fz_font *base = ofd_load_substitute_font(ctx, "", false, false);
    fz_font *found = nullptr;
    /* The base font's block is filled here, under the lock; the fallback
     * call may load fonts, which must not happen under it. */
    fz_try(ctx)
    {
        ofd_encode_character(ctx, base, unicode);
        *glyph = fz_encode_character_with_fallback(ctx, base, unicode, 0, FZ_LANG_zh_Hans, &found);
    }
    fz_always(ctx) fz_drop_font(ctx, base);
    fz_catch(ctx) fz_rethrow(ctx);
    return found && *glyph > 0 ? fz_keep_font(ctx, found) : nullptr;
}

/* ---- the document's fonts ---------------------------------------------- */

/* A font file without a name table loads without a name (MuPDF calls it
 * "(null)"), which a converted PDF would carry as its BaseFont: such a
 * font takes the name its resource declares, cut whole characters at a
 * time to the room MuPDF keeps. */
static void ofd_name_nameless_font(fz_font *font, const ofd_resource *r)
{
    if (font->name[0] && strcmp(font->name, "(null)") != 0)
        return;
    const char *declared = ofd_attr(r->node, "FontName").value();
    if (!*declared)
        declared = ofd_attr(r->node, "FamilyName").value();
    if (!*declared)
        return;
    size_t len = strlen(declared);
    if (len >= sizeof font->name) {
        len = sizeof font->name - 1;
        while (len > 0 && ((unsigned char)declared[len] & 0xc0) == 0x80)
            len--; /* not inside a UTF-8 sequence */
    }
    memcpy(font->name, declared, len);
    font->name[len] = '\0';
}

/* ---- the box of a TrueType font's glyphs -------------------------------- */

static unsigned ofd_ttf_u16(const unsigned char *p)
{
    return (unsigned)p[0] << 8 | p[1];
}

static uint32_t ofd_ttf_u32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* A table of the font at `dir` (its table directory) in data, bounded by
 * the file: false when it is absent or reaches past the end. */
static bool ofd_ttf_table(const unsigned char *data, size_t len, size_t dir, const char *tag,
                          const unsigned char **table, size_t *size)
{
    if (dir > len || len - dir < 12)
        return false;
    unsigned count = ofd_ttf_u16(data + dir + 4);
    if ((len - dir - 12) / 16 < count)
        return false;
    for (unsigned i = 0; i < count; i++) {
        const unsigned char *rec = data + dir + 12 + 16 * (size_t)i;
        if (memcmp(rec, tag, 4))
            continue;
        uint32_t at = ofd_ttf_u32(rec + 8), n = ofd_ttf_u32(rec + 12);
        if (at > len || n > len - at)
            return false;
        *table = data + at;
        *size = n;
        return true;
    }
    return false;
}

/* The union of the boxes in the headers of `glyphs` glyphs found through
 * loca (offsets of 4 bytes or halved offsets of 2); false when an offset
 * goes back or past the glyf table, or no glyph has a box.  A CJK font
 * has tens of thousands of glyphs: the loop is kept tight. */
template <bool long_offsets>
static bool ofd_ttf_union_of_glyphs(const unsigned char *loca, size_t glyphs, const unsigned char *glyf,
                                    size_t glyf_len, int box[4])
{
    auto offset = [loca](size_t i) -> size_t {
        return long_offsets ? ofd_ttf_u32(loca + 4 * i) : 2 * (size_t)ofd_ttf_u16(loca + 2 * i);
    };
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    size_t start = offset(0);
    if (start > glyf_len)
        return false;
    /* A subset keeps its font's numbering: most of its glyphs are empty,
     * offsets equal to the one before, passed over a word (2 or 4
     * offsets) at a time. */
    const size_t step = long_offsets ? 4 : 2, per_word = 8 / step;
    auto word = [loca](size_t i) {
        uint64_t w;
        memcpy(&w, loca + step * i, sizeof w);
        return w;
    };
    for (size_t g = 1; g <= glyphs; g++) {
        /* the word whose every offset is the one before glyph g */
        uint64_t run;
        if (long_offsets) {
            uint32_t one;
            memcpy(&one, loca + 4 * (g - 1), 4);
            run = (uint64_t)one << 32 | one;
        } else {
            uint16_t one;
            memcpy(&one, loca + 2 * (g - 1), 2);
            run = one * UINT64_C(0x0001000100010001);
        }
        while (g + 2 * per_word <= glyphs && word(g) == run && word(g + per_word) == run)
            g += 2 * per_word;
        while (g + per_word <= glyphs && word(g) == run)
            g += per_word; /* the glyphs before g and the word's first ones are empty */
        size_t end = offset(g);
        if (end - start > glyf_len - start) /* back (it wraps), or past the table */
            return false;
        if (end - start >= 10) { /* an empty glyph (a space) has no header */
            /* xMin, yMin, xMax, yMax, two at a time; an inverted box (a
             * damaged header) only widens the union by what it claims */
            uint32_t low = ofd_ttf_u32(glyf + start + 2), high = ofd_ttf_u32(glyf + start + 6);
            x0 = std::min(x0, (int)(int16_t)(low >> 16)), y0 = std::min(y0, (int)(int16_t)low);
            x1 = std::max(x1, (int)(int16_t)(high >> 16)), y1 = std::max(y1, (int)(int16_t)high);
        }
        start = end;
    }
    box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
    return x0 <= x1 && y0 <= y1;
}

bool ofd_true_glyph_table_of(const unsigned char *data, size_t len, ofd_true_glyph_table *out)
{
    *out = ofd_true_glyph_table();
    if (len < 12 || !memcmp(data, "ttcf", 4))
        return false;
    const unsigned char *head, *maxp;
    size_t head_len, maxp_len, loca_len;
    if (!ofd_ttf_table(data, len, 0, "glyf", &out->glyf, &out->glyf_len) ||
        !ofd_ttf_table(data, len, 0, "loca", &out->loca, &loca_len) ||
        !ofd_ttf_table(data, len, 0, "head", &head, &head_len) ||
        !ofd_ttf_table(data, len, 0, "maxp", &maxp, &maxp_len) || head_len < 54 || maxp_len < 6)
        return false;
    out->long_offsets = ofd_ttf_u16(head + 50) != 0;
    out->glyphs = ofd_ttf_u16(maxp + 4);
    out->offsets = loca_len / (out->long_offsets ? 4 : 2);
    return true;
}

bool ofd_true_glyph_bytes(const ofd_true_glyph_table &t, unsigned gid, size_t *bytes)
{
    if (!t.loca || gid >= t.glyphs || (size_t)gid + 1 >= t.offsets)
        return false;
    const auto offset = [&t](size_t i) -> size_t {
        return t.long_offsets ? ofd_ttf_u32(t.loca + 4 * i) : 2 * (size_t)ofd_ttf_u16(t.loca + 2 * i);
    };
    const size_t from = offset(gid), to = offset((size_t)gid + 1);
    if (to < from || to > t.glyf_len)
        return false;
    /* A composite glyph draws other glyphs: its own bytes do not bound it. */
    if (to - from >= 2 && (int16_t)ofd_ttf_u16(t.glyf + from) < 0)
        return false;
    *bytes = to - from;
    return true;
}

/* The union of a TrueType font's glyph boxes in font units, from the
 * headers of its glyphs (found through `loca`); false when the font has
 * no glyf table, no glyph with a box, or tables that contradict the file
 * or each other. */
static bool ofd_ttf_glyphs_box(const unsigned char *data, size_t len, int index, int *units_per_em,
                               int box[4])
{
    size_t dir = 0;
    if (len >= 12 && !memcmp(data, "ttcf", 4)) {
        if (index < 0 || (uint32_t)index >= ofd_ttf_u32(data + 8) || (len - 12) / 4 <= (size_t)index)
            return false;
        dir = ofd_ttf_u32(data + 12 + 4 * (size_t)index);
    }
    const unsigned char *head, *maxp, *loca, *glyf;
    size_t head_len, maxp_len, loca_len, glyf_len;
    if (!ofd_ttf_table(data, len, dir, "glyf", &glyf, &glyf_len) ||
        !ofd_ttf_table(data, len, dir, "loca", &loca, &loca_len) ||
        !ofd_ttf_table(data, len, dir, "head", &head, &head_len) ||
        !ofd_ttf_table(data, len, dir, "maxp", &maxp, &maxp_len) || head_len < 54 || maxp_len < 6)
        return false;
    *units_per_em = (int)ofd_ttf_u16(head + 18);
    bool long_offsets = ofd_ttf_u16(head + 50) != 0;
    size_t glyphs = ofd_ttf_u16(maxp + 4);
    if (glyphs == 0 || loca_len / (long_offsets ? 4 : 2) < glyphs + 1)
        return false;
    return long_offsets ? ofd_ttf_union_of_glyphs<true>(loca, glyphs, glyf, glyf_len, box)
                        : ofd_ttf_union_of_glyphs<false>(loca, glyphs, glyf, glyf_len, box);
}

void ofd_true_font_box(fz_context *ctx, fz_font *font, int index)
{
    if (!font || !font->buffer || fz_font_flags(font)->invalid_bbox)
        return;
    int upem = 0, box[4];
    const unsigned char *data = font->buffer->data;
    if (!ofd_ttf_glyphs_box(data, font->buffer->len, index, &upem, box) || upem <= 0)
        return;
    fz_rect have = fz_font_bbox(ctx, font);
    fz_rect glyphs = fz_make_rect(box[0] / (float)upem, box[1] / (float)upem, box[2] / (float)upem,
                                  box[3] / (float)upem);
    /* A side of the glyphs' box more than an em beyond the font's is a
     * header's garbage (subsets seen in the wild give a few glyphs x from
     * -122 to 120 em), not ink: that side keeps the font's. */
    if (glyphs.x0 < have.x0 - 1)
        glyphs.x0 = have.x0;
    if (glyphs.y0 < have.y0 - 1)
        glyphs.y0 = have.y0;
    if (glyphs.x1 > have.x1 + 1)
        glyphs.x1 = have.x1;
    if (glyphs.y1 > have.y1 + 1)
        glyphs.y1 = have.y1;
    if (fz_contains_rect(have, glyphs))
        return; /* the common case: the font's box is right */
    fz_rect both = fz_union_rect(have, glyphs);
    fz_set_font_bbox(ctx, font, both.x0, both.y0, both.x1, both.y1);
}

/* The font of a package entry, loaded once per document: every Font
 * resource naming that entry shares it (the first one's declared name
 * names it when the file has none).  Null when it does not load. */
static fz_font *ofd_load_entry_font(fz_context *ctx, ofd_run *run, const ofd_resource *r,
                                    const std::string &path)
{
    ofd_package *pkg = run->doc->pkg;
    fz_buffer *buf = nullptr;
    fz_font *font = nullptr;
    fz_var(buf);
    fz_var(font);
    fz_try(ctx)
    {
        buf = ofd_read_content_entry(ctx, pkg, path);
        font = fz_new_font_from_buffer(ctx, nullptr, buf, 0, 0);
        ofd_true_font_box(ctx, font, 0);
        ofd_name_nameless_font(font, r);
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT)
            fz_rethrow(ctx);
        ofd_warn(ctx, "font %u (%s) not loaded: %s", ofd_attr_id(r->node, "ID"), path.c_str(),
                 fz_caught_message(ctx));
        font = nullptr;
    }
    return font;
}

/* The embedded file of a Font resource as a font (kept for the caller), or
 * null when it has none or it does not load (then a substitute stands
 * in). */
static fz_font *ofd_load_embedded_font(fz_context *ctx, ofd_run *run, const ofd_resource *r)
{
    std::string file = ofd_child_text(r->node, "FontFile");
    if (file.empty())
        return nullptr;
    std::string path = ofd_resolve(r->base, file.c_str());
    ofd_package *pkg = run->doc->pkg;
    std::string key = ofd_entry_identity(pkg, path);
    auto known = pkg->entry_fonts.find(key);
    if (known == pkg->entry_fonts.end()) {
        fz_font *font = ofd_load_entry_font(ctx, run, r, path);
        try {
            known = pkg->entry_fonts.emplace(key, font).first;
        } catch (...) {
            fz_drop_font(ctx, font);
            throw;
        }
    }
    return fz_keep_font(ctx, known->second);
}

static ofd_text_font ofd_make_text_font(fz_context *ctx, ofd_run *run, const ofd_resource *r,
                                        bool bold, bool italic)
{
    ofd_text_font out;
    pugi::xml_node node = r ? r->node : pugi::xml_node();
    const char *name = ofd_attr(node, "FontName").value();
    const char *family = ofd_attr(node, "FamilyName").value();
    bold = bold || ofd_attr_bool(node, "Bold", false);
    italic = italic || ofd_attr_bool(node, "Italic", false);
    out.bold = bold;
    out.italic = italic;
    out.style = ofd_font_style_of(*name ? name : family);
    if (node)
        out.font = ofd_load_embedded_font(ctx, run, r);
    if (out.font) {
        out.embedded = true;
        return out;
    }
    /* A subset's name ("ABCDEF+Foo") may say nothing of its look while
     * its FamilyName does. */
    ofd_font_style style;
    const char *use = name;
    if (*family && !ofd_find_font_style(name, &style))
        use = family;
    if (!ofd_find_font_style(use, &style)) {
        if (ofd_attr_bool(node, "FixedWidth", false))
            use = "Courier New";
        else if (ofd_attr(node, "Serif") && !ofd_attr_bool(node, "Serif", true))
            use = "黑体";
    }
    out.style = ofd_font_style_of(use);
    out.font = ofd_load_substitute_font(ctx, use, bold, italic);
    return out;
}

/* What makes two Font resources the same font. */
static std::string ofd_font_key(const ofd_resource *r, bool bold, bool italic)
{
    std::string key = bold ? "b" : "-";
    key += italic ? "i|" : "-|";
    if (!r)
        return key;
    pugi::xml_node n = r->node;
    std::string file = ofd_child_text(n, "FontFile");
    if (!file.empty())
        key += ofd_resolve(r->base, file.c_str());
    for (const char *a : {"FontName", "FamilyName", "Bold", "Italic", "FixedWidth", "Serif"}) {
        key += '|';
        key += ofd_attr(n, a).value();
    }
    return key;
}

ofd_text_font ofd_lookup_text_font(fz_context *ctx, ofd_run *run, uint32_t id, bool bold,
                                   bool italic)
{
    if (!run->body->fonts)
        run->body->fonts = new ofd_font_cache;
    const ofd_resource *r = ofd_lookup_resource(run, id);
    if (r && strcmp(ofd_local_name(r->node), "Font") != 0)
        r = nullptr;
    if (!r)
        ofd_warn(ctx, "no font %u", id);
    std::string key = ofd_font_key(r, bold, italic);
    auto &cache = run->body->fonts->by_key;
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    ofd_text_font f = ofd_make_text_font(ctx, run, r, bold, italic);
    cache.emplace(key, f);
    return f;
}

void ofd_drop_font_cache(fz_context *ctx, ofd_font_cache *cache)
{
    if (!cache)
        return;
    for (auto &kv : cache->by_key)
        fz_drop_font(ctx, kv.second.font);
    delete cache;
}
