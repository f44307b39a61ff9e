/*
 * ofd-out.h: writing new OFD packages from other documents (ofd-out.cpp,
 * ofd-out-device.cpp, ofd-out-font.cpp, ofd-cff.cpp) and the template
 * mark (ofd-template.cpp).
 *
 * A new package is streamed through the OFD writer's ZIP layer
 * (ofd-zip.cpp): each page's Content.xml and each picture file is written
 * as soon as it is complete; fonts (whose glyphs are known only at the
 * end), the resource lists, Document.xml and OFD.xml come last.  One
 * document (Doc_0), all resources in PublicRes.xml (fonts) and
 * DocumentRes.xml (pictures) with their files in Doc_0/Res.
 */
#ifndef OFD_OUT_H
#define OFD_OUT_H

#include "ofd-imp.h"
#include "zel-convert.h"

#include <map>
#include <string>
#include <vector>

/* ---- fonts made from outlines (ofd-cff.cpp) ----------------------------- */

struct ofd_cff_glyph {
    std::string name;         /* PostScript glyph name */
    std::vector<int> unicode; /* characters it stands for */
    int width = 0;            /* advance, 1/1000 em */
    int bbox[4] = {0, 0, 0, 0};
    std::string charstring;   /* Type 2, with the width and endchar */
};

/* A Type 2 charstring of an outline in units of 1/1000 em, y up. */
std::string ofd_cff_charstring(fz_context *ctx, const fz_path *outline, int width);
/* An OpenType font with CFF outlines holding the glyphs in order (the
 * first is .notdef). */
std::string ofd_build_otf_cff(const std::string &name, const std::vector<ofd_cff_glyph> &glyphs);

/* ---- the package being written (ofd-out.cpp) ---------------------------- */

/* How a font of the source reaches the package. */
enum ofd_out_font_kind {
    OFD_OUT_NAMED,    /* not embedded by the source: named only */
    OFD_OUT_WHOLE,    /* TrueType, OpenType or CFF: its file as it is */
    OFD_OUT_OUTLINES, /* anything else (Type 1): a new font of its outlines */
    OFD_OUT_PATHS     /* Type 3: glyphs drawn as paths, text kept invisible */
};

struct ofd_out_font {
    uint32_t id = 0;
    fz_font *font = nullptr; /* kept */
    ofd_out_font_kind kind = OFD_OUT_NAMED;
    /* OFD_OUT_OUTLINES: the new glyph of each source glyph, in order of
     * first use (glyph 0 is .notdef). */
    std::map<int, int> glyph_ids;
    std::vector<int> source_glyphs;            /* new glyph - 1 -> source glyph */
    std::map<int, std::vector<int>> text;      /* source glyph -> characters */
    bool space_blank = false; /* " " draws nothing in this font */
    pugi::xml_node node;      /* its Font element */
};

struct ofd_out {
    fz_context *ctx = nullptr;
    ofd_zip_out zip;
    uint32_t next_id = 1;
    int page_count = 0;
    int file_count = 0;
    pugi::xml_document document;     /* Doc_0/Document.xml */
    pugi::xml_document public_res;   /* fonts */
    pugi::xml_document document_res; /* pictures */
    pugi::xml_node pages, fonts, media;
    std::map<fz_font *, ofd_out_font *> font_table;
    std::map<fz_image *, uint32_t> images; /* kept images, by resource ID */
    std::string title;
    std::string error;
};

/* The prefix and namespace of every element written. */
#define OFD_OUT_PREFIX "ofd:"

/* A new package written to the descriptor; null for memory. */
ofd_out *ofd_out_new(fz_context *ctx, int fd);
/* Drops what the package holds (after ofd_out_finish, or when it failed). */
void ofd_out_drop(fz_context *ctx, ofd_out *out);
/* A new element of the OFD namespace. */
pugi::xml_node ofd_out_element(pugi::xml_node parent, const char *local);
/* A number as OFD writes it: at most `decimals` places, no trailing
 * zeros. */
std::string ofd_out_number(double v, int decimals = 3);
/* "x y w h" in millimetres. */
std::string ofd_out_box(fz_rect r);

/* A new page of the area (millimetres): its DOM, whose Layer node is given
 * back for the objects.  ofd_out_end_page writes it out.  Throw on
 * memory. */
pugi::xml_node ofd_out_begin_page(ofd_out *out, pugi::xml_document *page, fz_rect area);
void ofd_out_end_page(fz_context *ctx, ofd_out *out, pugi::xml_document *page);
/* The picture resource of an image: JPEG files as they are, everything
 * else as PNG; its ID. */
uint32_t ofd_out_image(fz_context *ctx, ofd_out *out, fz_image *image);
/* A picture resource of a file's bytes as they are. */
uint32_t ofd_out_picture_file(fz_context *ctx, ofd_out *out, fz_buffer *bytes, const char *format,
                              const char *suffix);
/* Writes the fonts, resource lists, the template mark, Document.xml and
 * OFD.xml, and ends the ZIP; throws on failure. */
void ofd_out_finish(fz_context *ctx, ofd_out *out);
/* A file of the package (path inside it). */
void ofd_out_write_file(fz_context *ctx, ofd_out *out, const std::string &path, const void *data,
                        size_t len);
void ofd_out_write_xml(fz_context *ctx, ofd_out *out, const std::string &path,
                       const pugi::xml_document &xml);

/* ---- fonts (ofd-out-font.cpp) -------------------------------------------- */

/* The package's font of a source font (made on first use). */
ofd_out_font *ofd_out_lookup_font(fz_context *ctx, ofd_out *out, fz_font *font);
/* The glyph to write for a source glyph that stands for the characters;
 * -1 for a named font (its characters are written, not glyphs). */
int ofd_out_use_glyph(fz_context *ctx, ofd_out_font *f, int gid, const std::vector<int> &chars);
/* Writes the files of the embedded fonts and fills their Font elements. */
void ofd_out_write_fonts(fz_context *ctx, ofd_out *out);
void ofd_out_drop_fonts(fz_context *ctx, ofd_out *out);

/* ---- the device (ofd-out-device.cpp) ------------------------------------- */

/* A device writing what it is given as graphic units into the layer of a
 * page of `area` (millimetres, the device space). */
fz_device *ofd_new_out_device(fz_context *ctx, ofd_out *out, pugi::xml_node layer, fz_rect area);

/* ---- the template mark (ofd-template.cpp) --------------------------------- */

/* Marks a new package's document as a template: its Document.xml names
 * the extension list, which is written with an empty form store. */
void ofd_out_mark_template(fz_context *ctx, ofd_out *out, pugi::xml_node document_root);
/* Marks the body of an open document (unless it is marked already), in
 * its change table. */
bool ofd_mark_template(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_error *err);
/* The clean path of the body's form store, "" when the body carries no
 * template mark.  Throws an ofd_error when a file cannot be read. */
std::string ofd_form_store_path(fz_context *ctx, ofd_document *doc, ofd_body *body);
/* The empty form store's DOM (new). */
pugi::xml_document *ofd_new_form_store(void);

#endif /* OFD_OUT_H */
