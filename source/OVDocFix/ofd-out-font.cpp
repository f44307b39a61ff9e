/*
 * ofd-out-font.cpp: the fonts of a new OFD package, from the fonts of the
 * PDF it is made of.
 *
 * - A font the PDF embeds as TrueType, OpenType or CFF goes into the
 *   package as its file; the text addresses its glyphs by ID (CGTransform),
 *   the IDs the PDF's text used.
 * - Any other embedded font (Type 1, which pdfTeX and most older writers
 *   use) becomes a new OpenType font holding the outlines of the glyphs
 *   the pages use (ofd-cff.cpp), numbered in the order they are first used.
 * - A font the PDF only names (MuPDF draws the standard 14 with faces of
 *   its own, which the PDF did not carry either) is named, not embedded:
 *   the reader finds an installed font of the same look.
 * - A Type 3 font's glyphs are drawn as paths, and its text is written
 *   invisibly in a named font, so that it is still read.
 */
#include "ofd-out.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <set>

/* FreeType's name of the font file's format ("TrueType", "CFF",
 * "Type 1", ...), or "". */
static const char *ofd_out_font_format(fz_font *font)
{
    FT_Face face = static_cast<FT_Face>(font->ft_face);
    const char *format = face ? FT_Get_Font_Format(face) : nullptr;
    return format ? format : "";
}

/* The font's name without a PDF subset tag ("ABCDEF+Name"). */
static std::string ofd_out_font_name(fz_font *font)
{
    const char *name = font->name;
    size_t n = strlen(name);
    if (n > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; i++)
            tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag)
            name += 7;
    }
    return *name ? name : "Font";
}

/* The family of a PDF font name: "Helvetica-Bold" and "Arial,Bold" are
 * Helvetica and Arial. */
static std::string ofd_out_family(const std::string &name)
{
    size_t cut = name.find_first_of("-,");
    return cut == std::string::npos || cut == 0 ? name : name.substr(0, cut);
}

/* Whether " " draws nothing in the font (absent, or a blank glyph). */
static bool ofd_out_space_is_blank(fz_context *ctx, fz_font *font)
{
    bool blank = true;
    ofd_guard(ctx, [&] {
        int g = ofd_encode_character(ctx, font, ' ');
        if (g > 0) {
            fz_rect r = fz_bound_glyph(ctx, font, g, fz_identity);
            blank = fz_is_empty_rect(r) || (r.x1 - r.x0) * (r.y1 - r.y0) < 1e-6f;
        }
    });
    return blank;
}

/* Whether the font is one of MuPDF's own standard fonts, which it uses for
 * the standard 14 fonts a PDF names without embedding them: the PDF only
 * named it, so the OFD names it too. */
static bool ofd_out_font_is_standard(fz_context *ctx, fz_font *font)
{
    static const char *const names[] = {
        "Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique",
        "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
    if (!font->buffer)
        return false;
    for (const char *name : names) {
        int len = 0;
        const unsigned char *data = fz_lookup_base14_font(ctx, name, &len);
        if (data && data == font->buffer->data)
            return true;
    }
    return false;
}

ofd_out_font *ofd_out_lookup_font(fz_context *ctx, ofd_out *out, fz_font *font)
{
    auto it = out->font_table.find(font);
    if (it != out->font_table.end())
        return it->second;
    ofd_out_font *f = new ofd_out_font;
    try {
        out->font_table.emplace(font, f);
    } catch (...) {
        delete f;
        throw;
    }
    f->font = fz_keep_font(ctx, font);
    f->id = out->next_id++;
    const char *format = ofd_out_font_format(font);
    if (font->t3procs)
        f->kind = OFD_OUT_PATHS;
    else if (font->flags.ft_substitute || !font->buffer || !font->ft_face ||
             ofd_out_font_is_standard(ctx, font))
        f->kind = OFD_OUT_NAMED;
    else if ((!strcmp(format, "TrueType") || !strcmp(format, "CFF")) && !engine_font_is_collection(font))
        f->kind = OFD_OUT_WHOLE;
    else
        f->kind = OFD_OUT_OUTLINES;
    f->space_blank = f->kind == OFD_OUT_PATHS || ofd_out_space_is_blank(ctx, font);

    std::string name = ofd_out_font_name(font);
    f->node = ofd_out_element(out->fonts, "Font");
    f->node.append_attribute("ID") = f->id;
    f->node.append_attribute("FontName") = name.c_str();
    f->node.append_attribute("FamilyName") = ofd_out_family(name).c_str();
    if (f->kind == OFD_OUT_NAMED || f->kind == OFD_OUT_PATHS) {
        /* The reader chooses the installed font by these. */
        if (font->flags.is_bold)
            f->node.append_attribute("Bold") = "true";
        if (font->flags.is_italic)
            f->node.append_attribute("Italic") = "true";
        if (font->flags.is_serif)
            f->node.append_attribute("Serif") = "true";
        if (font->flags.is_mono)
            f->node.append_attribute("FixedWidth") = "true";
    }
    return f;
}

int ofd_out_use_glyph(fz_context *ctx, ofd_out_font *f, int gid, const std::vector<int> &chars)
{
    switch (f->kind) {
    case OFD_OUT_WHOLE: return gid;
    case OFD_OUT_OUTLINES: break;
    default: return -1;
    }
    auto it = f->glyph_ids.find(gid);
    if (it != f->glyph_ids.end())
        return it->second;
    int id = (int)f->source_glyphs.size() + 1;
    f->source_glyphs.push_back(gid);
    f->glyph_ids.emplace(gid, id);
    f->text.emplace(gid, chars);
    return id;
}

/* A glyph name that readers map to the characters ("uni4E2D", "u1F600",
 * "uni00660069" for "fi"), else one naming the source glyph. */
static std::string ofd_out_glyph_name(const std::vector<int> &chars, int gid)
{
    char part[16];
    std::string name;
    bool bmp = !chars.empty();
    for (int c : chars)
        bmp = bmp && c > 0 && c <= 0xffff && !(c >= 0xd800 && c <= 0xdfff);
    if (bmp) {
        name = "uni";
        for (int c : chars) {
            snprintf(part, sizeof part, "%04X", c);
            name += part;
        }
    } else if (chars.size() == 1 && chars[0] > 0xffff && chars[0] <= 0x10ffff) {
        snprintf(part, sizeof part, "u%05X", chars[0]);
        name = part;
    } else {
        snprintf(part, sizeof part, "g%d", gid);
        name = part;
    }
    return name;
}

/* A new OpenType font of the outlines of the glyphs used. */
static std::string ofd_out_outline_font(fz_context *ctx, ofd_out_font *f)
{
    std::vector<ofd_cff_glyph> glyphs(f->source_glyphs.size() + 1);
    glyphs[0].name = ".notdef";
    glyphs[0].charstring = ofd_cff_charstring(ctx, nullptr, 0);
    std::set<std::string> names;
    for (size_t i = 0; i < f->source_glyphs.size(); i++) {
        int gid = f->source_glyphs[i];
        ofd_cff_glyph &g = glyphs[i + 1];
        auto text = f->text.find(gid);
        if (text != f->text.end())
            g.unicode = text->second;
        g.name = ofd_out_glyph_name(g.unicode, gid);
        for (int k = 1; !names.insert(g.name).second; k++)
            g.name = ofd_out_glyph_name(g.unicode, gid) + ".alt" + std::to_string(k);
        fz_path *outline = nullptr;
        ofd_guard(ctx, [&] {
            g.width = (int)lrintf(fz_advance_glyph(ctx, f->font, gid, 0) * 1000);
            outline = fz_outline_glyph(ctx, f->font, gid, fz_scale(1000, 1000));
            if (outline) {
                fz_rect r = fz_bound_path(ctx, outline, nullptr, fz_identity);
                if (!fz_is_empty_rect(r)) {
                    g.bbox[0] = (int)floorf(r.x0);
                    g.bbox[1] = (int)floorf(r.y0);
                    g.bbox[2] = (int)ceilf(r.x1);
                    g.bbox[3] = (int)ceilf(r.y1);
                }
            }
        });
        try {
            g.charstring = ofd_cff_charstring(ctx, outline, g.width);
        } catch (...) {
            fz_drop_path(ctx, outline);
            throw;
        }
        fz_drop_path(ctx, outline);
    }
    return ofd_build_otf_cff(ofd_out_font_name(f->font), glyphs);
}

void ofd_out_write_fonts(fz_context *ctx, ofd_out *out)
{
    for (auto &kv : out->font_table) {
        ofd_out_font *f = kv.second;
        std::string file;
        if (f->kind == OFD_OUT_WHOLE) {
            const fz_buffer *buf = f->font->buffer;
            bool ttf = !strcmp(ofd_out_font_format(f->font), "TrueType");
            bool otf = buf->len >= 4 && !memcmp(buf->data, "OTTO", 4);
            file = "Font_" + std::to_string(f->id) + (ttf ? ".ttf" : otf ? ".otf" : ".cff");
            ofd_out_write_file(ctx, out, "Doc_0/Res/" + file, buf->data, buf->len);
        } else if (f->kind == OFD_OUT_OUTLINES) {
            std::string font = ofd_out_outline_font(ctx, f);
            file = "Font_" + std::to_string(f->id) + ".otf";
            ofd_out_write_file(ctx, out, "Doc_0/Res/" + file, font.data(), font.size());
        }
        if (!file.empty())
            ofd_out_element(f->node, "FontFile").text().set(file.c_str());
    }
}

void ofd_out_drop_fonts(fz_context *ctx, ofd_out *out)
{
    for (auto &kv : out->font_table) {
        fz_drop_font(ctx, kv.second->font);
        delete kv.second;
    }
    out->font_table.clear();
}
