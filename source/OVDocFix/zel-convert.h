/*
 * zel-convert.h: what the conversion files share (zel-convert.cpp, the PDF
 * writer zel-pdf-out*.cpp, the font subsetter zel-font-subset.cpp) and the
 * pieces of page editing they reuse.
 *
 * Conversions write whole new files: the target is written to a temporary
 * file in its folder and renamed over it only when everything went well,
 * so a failed or cancelled conversion leaves no partial file behind.
 */
#ifndef ZEL_CONVERT_H
#define ZEL_CONVERT_H

#include "zel-imp.h"

#include <sys/types.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

/* ---- page ranges and file kinds (zel-edit.cpp) -------------------------- */

/* The pages (0-based) that a range text names among count pages: "*" for
 * all, else a list such as "1,3,5-7", distinct pages in the order first
 * named; pieces naming no page are skipped. */
std::vector<int> engine_listed_pages(const char *text, int count);

enum engine_kind { ENGINE_KIND_OTHER, ENGINE_KIND_OFD, ENGINE_KIND_PDF, ENGINE_KIND_PICTURE };
/* The kind of a file by its first bytes; -1 when it cannot be read,
 * ENGINE_KIND_NOT_REGULAR when it is no regular file (a FIFO is not read:
 * opening it would wait for a writer). */
int engine_file_kind(const char *file);
#define ENGINE_KIND_NOT_REGULAR (-2)
/* How a file that is no regular file is refused, after its name. */
#define ENGINE_NOT_REGULAR "不是普通文件"

/* ---- writing a file whole (zel-new-file.cpp) ---------------------------- */

struct engine_new_file {
    char *target = nullptr; /* the file to replace (links followed) */
    char *folder = nullptr;
    char *tmp = nullptr;    /* the temporary file being written */
    int fd = -1;
    mode_t mode = 0644;
};

/* Opens a temporary file beside target (".mxsave-<pid>-s<start>-h<host>-
 * XXXXXX", removing those whose writer is gone first); 0 or a recorded failure code
 * (on the calling thread, and on doc when it is not null). */
zel_result engine_begin_new_file(zel_document_s *doc, const char *target, engine_new_file *f);
/* Flushes the temporary file and renames it over the target; on failure
 * the temporary file is removed.  Frees f either way. */
zel_result engine_commit_new_file(zel_document_s *doc, engine_new_file *f);
/* Removes the temporary file and frees f. */
void engine_abandon_new_file(engine_new_file *f);
/* A MuPDF output over the descriptor (seekable, as the PDF writer needs);
 * the descriptor stays the caller's. */
fz_output *engine_new_fd_output(fz_context *ctx, int *fd);
/* The permission bits of a new file: 0666 less the process's umask. */
mode_t engine_new_file_mode(void);
/* Whether an existing regular file may not be written by us: its owner's
 * write bit is off when it is ours, else access is refused. */
bool engine_is_read_only(const char *file);
/* Whether two paths name the same file (both exist and share an inode). */
bool engine_same_file(const char *a, const char *b);

/* ---- fonts cut to the glyphs used (zel-font-subset.cpp) ----------------- */

/* Glyph IDs of a font (keys) and of its cut (values). */
typedef std::map<int, int> engine_glyph_ids;

/* A new font file holding only the glyphs listed (and .notdef), numbered
 * anew: *ids gets each listed glyph's ID in the cut (0 for a glyph the
 * font lacks); text: the characters each glyph stood for.  Null when HarfBuzz cannot cut the font (a bare CFF or
 * Type 1 file, a damaged table) or memory runs out on the way.  Never
 * throws but for memory.  shared: the face is shared by documents (an
 * installed substitute, a fallback font), and its cut for this glyph set
 * is kept for the process and reused. */
fz_buffer *engine_subset_font(fz_context *ctx, fz_font *font, const std::set<int> &glyphs,
                              const std::map<int, std::vector<int>> &text, bool shared, engine_glyph_ids *ids);
/* Gives each glyph of a font file with CID-keyed CFF outlines the CID
 * equal to its glyph ID (zel-font-cid.cpp), in place; true as well when
 * the outlines are not CFF or not keyed by CID, false when they cannot be
 * read. */
bool engine_cff_identity_cids(unsigned char *font, size_t len);
/* Drops the cuts kept (at library release). */
void engine_drop_kept_cuts(fz_context *ctx);
/* Whether the font's file is a collection (".ttc"), which a PDF cannot
 * embed whole. */
bool engine_font_is_collection(fz_font *font);

/* ---- OFD to PDF (zel-pdf-out.cpp, zel-pdf-out-device.cpp) -------------- */

/* A page a conversion wrote only in part, and what it left out. */
struct engine_incomplete_page {
    int number; /* from 1 */
    std::string reason;
};

struct engine_pdf_options {
    bool subset_all = false; /* trim: cut the document's own fonts too */
    float resolution = 0;    /* > 0: every page one picture of that many dpi */
    /* Called after each page is written; non-zero stops the conversion. */
    zel_progress_fn progress = nullptr;
    void *progress_user = nullptr;
    /* Told each page written only in part, once, in page order; may be
     * null. */
    std::vector<engine_incomplete_page> *incomplete = nullptr;
    /* A stop asked from another thread (null: none). */
    zel_convert_stop *stop = nullptr;
};

/* Reports page done of total to the options' progress call; throws
 * FZ_ERROR_ABORT (recorded as cancelled by the caller) when it asks to
 * stop or the options' stop was asked. */
void engine_report_page(fz_context *ctx, const engine_pdf_options &options, int done, int total,
                        bool *cancelled);
/* Throws FZ_ERROR_ABORT, *cancelled set, when the options' stop was asked:
 * called before each page. */
void engine_check_stop(fz_context *ctx, const engine_pdf_options &options, bool *cancelled);
/* Whether the stop was asked (false for a null stop). */
bool engine_stop_requested(const zel_convert_stop *stop);

/* Writes pages (0-based, in that order) of an open document to a new PDF
 * on the descriptor: the content, annotations and seals as the reader
 * shows them, text and vectors kept.  0 or a failure code recorded on d. */
zel_result engine_write_pdf(zel_document_s *d, const std::vector<int> &pages,
                            const engine_pdf_options &options, int fd);
/* The description a PDF written from a document carries (empty texts are
 * left out): read from the document before the writing starts. */
struct engine_pdf_description {
    std::string title, author, subject, keywords;
};
engine_pdf_description engine_read_pdf_description(zel_document_s *d);
/* Puts the description into the PDF's Info dictionary (made when
 * missing); throws as MuPDF does. */
void engine_write_pdf_description(fz_context *ctx, pdf_document *pdf,
                                  const engine_pdf_description &description);

/* Writes pages of a PDF file to a new PDF on the descriptor, copied as
 * they are. */
zel_result engine_extract_pdf_pages(zel_document_s *d, const std::vector<int> &pages,
                                    const engine_pdf_options &options, int fd);

/* What the PDF writer learns of a font while the pages are collected, and
 * what it writes in its place. */
struct engine_font_use {
    std::set<int> glyphs;
    /* Characters of each glyph (the first that the text gave it): one, or
     * several for a ligature. */
    std::map<int, std::vector<int>> text;
    fz_font *replacement = nullptr; /* kept; null: the font itself */
    engine_glyph_ids new_ids;       /* the glyphs' IDs in the replacement */
    bool outline_only = false;      /* cannot be written: drawn as paths */
};

struct engine_pdf_fonts {
    std::map<fz_font *, engine_font_use> uses;
    std::set<fz_font *> written; /* fonts that reached the PDF */
    /* MuPDF's PDF writer gives each opacity it writes an ExtGState of its
     * own and knows no blend modes.  What must multiply with the page (a
     * highlight, a seal picture without transparency) is written with an
     * opacity two float steps below its own, listed here with the real one
     * for the page being written; engine_mark_multiply then gives those
     * states /BM /Multiply and every other /BM /Normal. */
    std::map<float, float> multiply_alphas;
    /* The outlines of glyphs weighed in the pictures made of what the PDF
     * writer cannot write (see ofd_glyph_shapes); dropped with the job. */
    struct ofd_glyph_shapes *glyph_shapes = nullptr;
};

/* Sets /BM on the ExtGStates of a page just written (see multiply_alphas)
 * and forgets the page's list. */
void engine_mark_multiply(fz_context *ctx, pdf_obj *resources, engine_pdf_fonts *fonts);
/* The same for a form written in the middle of a page, keeping the list. */
void engine_mark_blend_states(fz_context *ctx, pdf_obj *resources, engine_pdf_fonts *fonts);

/* The pictures a PDF holds, so that each is written once however often
 * its pages draw it: MuPDF's PDF writer adds a new image object at every
 * call.  Pictures are found by the image (kept while the PDF is written)
 * and by a digest of their encoded bytes and look, since a document may
 * load one picture several times (a seal's picture in each signature). */
struct engine_pdf_images {
    std::map<fz_image *, pdf_obj *> by_image;   /* images kept, references kept */
    std::map<std::string, pdf_obj *> by_digest; /* references kept */
    /* by_image's images, the first written first, and what they hold: the
     * oldest are let go past a limit (then known by their digest). */
    std::deque<std::pair<fz_image *, size_t>> order;
    size_t bytes = 0;
    /* Colour spaces of the images let go, kept: a digest names its image's
     * colour space by address. */
    std::set<fz_colorspace *> spaces;
};

/* Drops what the table keeps. */
void engine_drop_pdf_images(fz_context *ctx, engine_pdf_images *images);

/* The page being written, for what the filter device writes into it
 * beside MuPDF's PDF-writing device (shadings, pictures). */
struct engine_pdf_page_out {
    pdf_document *pdf = nullptr;
    pdf_obj *resources = nullptr; /* as pdf_page_write made them */
    fz_buffer *contents = nullptr; /* the device's content stream */
    engine_pdf_images *images = nullptr; /* of the whole PDF */
    int shadings = 0;              /* names given on this page */
    int states = 0;
    /* The opacity state painted last and its name: the next painting of
     * the same opacity states it again by that name. */
    float state_alpha = -1;
    char state_name[32] = "";
};

/* Puts value into the page's resource dictionary `kind` under the name
 * "<prefix><number>", which goes to out. */
void engine_put_page_resource(fz_context *ctx, engine_pdf_page_out *page, pdf_obj *kind, const char *prefix,
                              int number, pdf_obj *value, char out[32]);
/* Appends "m cm /name op" to the page's content in a q/Q pair of its own,
 * with an opacity state of alpha (which may be marked, see
 * multiply_alphas), inside a clip of area pushed through the target
 * device. */
void engine_paint_beside(fz_context *ctx, engine_pdf_page_out *page, fz_device *target, fz_rect area,
                         float alpha, fz_matrix m, const char *name, const char *op);

/* Draws the picture (ctm: its unit square to device space) as an image
 * object that every use of the same picture in the PDF shares; false when
 * it cannot be written so, and then nothing was written (the caller hands
 * it to the PDF writer). */
bool engine_write_pdf_image(fz_context *ctx, engine_pdf_page_out *page, fz_device *target, fz_image *image,
                            fz_matrix ctm, float alpha);

/* A large PNG (see zel-pdf-out-png.cpp) added to the PDF without being
 * decoded whole; null when it is not one that can be (the caller gives it
 * to MuPDF's writer). */
pdf_obj *engine_add_streamed_png(fz_context *ctx, pdf_document *pdf, fz_image *image);

/* Paints the shading (ctm: its space to device space) as a PDF shading
 * inside a clip of `area` (device space: where it may show), through the
 * target device (the page's PDF writer) and page; false when it cannot be
 * written so, and then nothing was written (the caller makes a picture of
 * it).  alpha may be a marked opacity (see multiply_alphas). */
bool engine_write_pdf_shading(fz_context *ctx, engine_pdf_page_out *page, fz_device *target,
                              fz_shade *shade, fz_matrix ctm, float alpha, fz_rect area);

/* Compresses the streams of the PDF that the trailer reaches and that
 * have no filter yet, pictures aside, so that MuPDF's writer copies them:
 * with the deflated bytes of an entry of pkg (may be null) that holds the
 * same bytes, else deflated anew (zel-pdf-out-flate.cpp). */
struct engine_flate_pass;
engine_flate_pass *engine_new_flate_pass(fz_context *ctx, struct ofd_package *pkg);
void engine_drop_flate_pass(engine_flate_pass *pass);
void engine_deflate_plain_streams(fz_context *ctx, pdf_document *pdf, engine_flate_pass *pass);
/* The same for one new stream, as soon as its page is written (a stream
 * the end's pass would not reach is compressed for nothing, and left out
 * all the same). */
void engine_deflate_new_stream(fz_context *ctx, pdf_document *pdf, int num, engine_flate_pass *pass);

/* The temporary file a PDF being made keeps its written pages' streams in
 * (zel-pdf-out-spill.cpp): `fd` writes it, the PDF's own file reads it. */
struct engine_pdf_spill {
    int fd = -1;
    int64_t size = 0;
};
/* Gives the PDF an unlinked temporary file as its own; without one (no
 * temporary folder to write) the pages stay in memory, as they did. */
void engine_begin_pdf_spill(fz_context *ctx, pdf_document *pdf, engine_pdf_spill *spill);
/* Closes the writing side (the PDF's own file goes with the PDF). */
void engine_end_pdf_spill(engine_pdf_spill *spill);
/* Compresses the streams of objects `from` and after, as the end would,
 * and moves their bytes to the file. */
void engine_spill_new_streams(fz_context *ctx, pdf_document *pdf, engine_pdf_spill *spill, int from,
                              engine_flate_pass *pass);
/* Fonts written whole whose files are entries the package holds twice,
 * byte for byte (a writer that stores a font again under each of its
 * IDs), take the digest of the first: MuPDF's writer finds a font's
 * resource by the MD5 of its file, which would otherwise hash each twin
 * whole only to find the same resource.  Only fonts whose buffers the
 * package read whole during the conversion are compared. */
void engine_share_font_digests(fz_context *ctx, struct ofd_package *pkg, const std::vector<fz_font *> &fonts);

/* Runs a C++ step of the PDF writer that may only fail for memory, as a
 * MuPDF failure. */
template <typename F> void engine_cpp(fz_context *ctx, F &&step)
{
    bool failed = false;
    try {
        step();
    } catch (...) {
        failed = true;
    }
    if (failed)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory converting a page");
}

/* ---- composite units written once (zel-pdf-out-form.cpp) ---------------- */

/* A composite unit's content as the OFD reader drew it at its first use
 * in one state (see ofd_unit_forms): written as one PDF form that each
 * use paints with "Do" and its own matrix. */
struct engine_pdf_form {
    fz_display_list *list = nullptr;
    fz_device *recording = nullptr; /* until its content is drawn */
    bool recorded = false;
    fz_matrix space = fz_identity;  /* the matrix its content was drawn at */
    /* What it covers, in that space: worked out when first needed (a
     * second use, a use inside another form, writing it). */
    bool bounded = false;
    fz_rect bounds = fz_infinite_rect;
    std::string left_out;           /* what drawing it left out */
    std::string write_left_out;     /* what writing it left out */
    pdf_obj *object = nullptr;      /* the form, once written */
    bool collected = false;         /* its glyphs noted */
    int uses = 0;                   /* marks met while collecting */
};

/* The forms of one conversion, for all its pages. */
struct engine_pdf_forms {
    struct ofd_unit_forms *hook = nullptr;
    std::map<std::string, int> by_key;
    std::deque<engine_pdf_form> forms; /* form n at n - 1 */
    int recording = 0;                 /* forms whose content is being drawn */
};

/* Lets the OFD reader record composite units as forms of `forms` while it
 * runs pages onto dev (null: no more); on the calling thread. */
void engine_record_unit_forms(fz_context *ctx, engine_pdf_forms *forms, fz_device *dev);
/* Form n of a tile id the reader marked a use with, or null. */
engine_pdf_form *engine_pdf_form_of(engine_pdf_forms *forms, int tile_id);
/* What the form covers, worked out on the first call. */
fz_rect engine_pdf_form_bounds(fz_context *ctx, engine_pdf_form *form);
/* The form written into the page's PDF on its first use (borrowed), its
 * content through a filter of its own (fonts, dpi: as the page's). */
pdf_obj *engine_write_pdf_form(fz_context *ctx, engine_pdf_forms *forms, engine_pdf_form *form,
                               engine_pdf_page_out *page, engine_pdf_fonts *fonts, float dpi);
void engine_drop_pdf_forms(fz_context *ctx, engine_pdf_forms *forms);

/* The device in front of MuPDF's PDF writer.  With a null target it only
 * collects the glyphs of each font; with a target it forwards each call,
 * writing the fonts' replacements, and turns what the PDF writer of MuPDF
 * 1.21 drops or draws wrongly (shadings, image masks, soft masks, stroke
 * clips, tiles, group opacity, stroked and invisible text) into what it
 * writes right.  dpi: resolution of the pictures made for what must become
 * a picture.  page: the page's area in device space.  out: the page being
 * written (null while collecting), where shadings go.  forms: the
 * composite units the page's uses refer to (may be null). */
fz_device *engine_new_pdf_filter(fz_context *ctx, fz_device *target, engine_pdf_fonts *fonts,
                                 float dpi, fz_rect page, engine_pdf_page_out *out,
                                 engine_pdf_forms *forms = nullptr);
/* What the filter left out of the page (a picture too heavy to write), or
 * "" (the first). */
const char *engine_pdf_filter_shortfall(fz_device *filter);

/* ---- OFD written (ofd-out*.cpp, ofd-template.cpp) ------------------------ */

/* New OFD files on the descriptor, each carrying the template mark: the
 * pages of a PDF, one page holding a picture file, or a copy of an OFD
 * document.  0 or a failure code (recorded on d, and on the thread).  A
 * PDF page cut short is written as far as it went and noted in
 * *incomplete (null: not noted).  progress (may be null) is told after
 * each PDF page: a non-zero answer ends the package unfinished, with
 * ZEL_ERROR_CANCELLED. */
zel_result engine_pdf_to_ofd(zel_document_s *d, int fd, std::vector<engine_incomplete_page> *incomplete,
                             zel_progress_fn progress = nullptr, void *user = nullptr);
/* What the drawings of a conversion's pages name as their document
 * (engine_drawing_scope::set_owner): the conversion's document is its own,
 * so a stop from another thread names them by this and their thread. */
const void *engine_conversion_owner(void);
/* Whether the conversion to OFD under way on this thread was asked to
 * stop (zel_convert_stop_request): a drawing names its owner only once it
 * has begun, and a request made before that is applied then. */
bool engine_conversion_stop_asked(void);
zel_result engine_picture_to_ofd(const char *file, int fd);
zel_result engine_ofd_to_template(zel_document_s *d, int fd);
/* Whether the OFD file's first document carries the template mark, read
 * from OFD.xml, its Document.xml and its extension list only. */
bool engine_file_has_template_mark(const char *path);

/* ---- inserting pages of a file of another kind (zel-convert.cpp) -------- */

/* Inserts pages of a document file of the document's own kind. */
typedef zel_result engine_graft_fn(zel_document_s *d, const char *file, const char *pages, int index);
/* Converts the pages of a file of another kind (kind: ENGINE_KIND_*) to a
 * private temporary file of the document's kind and inserts them with
 * graft; the temporary files are removed. */
zel_result engine_insert_converted(zel_document_s *d, const char *file, int kind, const char *pages,
                                   int index, engine_graft_fn *graft);

#endif /* ZEL_CONVERT_H */
