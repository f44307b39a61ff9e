/*
 * zel-imp.h: the engine's private structures and the helpers shared by the
 * zel-*.cpp files (and, later, by the OFD reader's ofd-*.cpp files).
 *
 * Rules for every file that includes it:
 * - MuPDF reports failures with setjmp/longjmp (fz_try/fz_catch).  A function
 *   that holds a fz_try keeps no object with a destructor alive across it and
 *   never leaves the try early (no return, break or goto inside it).
 * - Every zel_* entry point catches everything and returns a code; the reason
 *   is recorded with engine_set_error() / engine_fail_caught().
 * - A document belongs to one thread at a time; the document and its pages
 *   use the document's own MuPDF context.  No mutex guards a document.
 * - Only functions marked ZEL_API are exported from OVDocFix.so.
 */
#ifndef ZEL_IMP_H
#define ZEL_IMP_H

#include "zel.h"

#include "zel-memory.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <vector>

/* Page pixels per point (PDF) and per millimetre (OFD). */
#define ZEL_PX_PER_PT (96.0f / 72.0f)
#define ZEL_PX_PER_MM (96.0f / 25.4f)

/* Pages of one document whose display lists are kept; the page view keeps
 * every page handle it loaded, so the lists of pages rendered longest ago
 * are dropped (and recorded again when needed) to bound memory. */
#define ZEL_MAX_RECORDED_PAGES 32

/* The last failure, with the engine's own explanation. */
struct engine_error {
    zel_result code;
    char detail[512];
};

struct engine_text_cache; /* zel-text.cpp: the texts of pages read so far */

struct zel_document_s {
    fz_context *ctx;     /* cloned from the base context at open; dropped last */
    fz_document *doc;    /* the MuPDF document (PDF, or the OFD reader's) */
    int format;          /* ZEL_FORMAT_PDF or ZEL_FORMAT_OFD */
    char *path;          /* file the document is bound to, without the query */
    int doc_index;       /* "docIndex" of the open path's query, 0 without */
    int doc_version;     /* "docVersion" of the query, -1 without */
    float show_scale;    /* zel_set_show_params: define page pixels */
    float show_rotation; /* degrees, normalised to [0, 360) */
    int refs;            /* 1 for the caller until close, plus one per live page */
    int closed;          /* zel_close_document has been called */
    engine_error error;  /* last failure on this document */
    int warning_count;   /* warnings MuPDF reported for this document */
    char last_warning[256];
    fz_page_s *recorded; /* pages holding display lists, most recent first */
    int recorded_count;
    engine_budget *budget; /* memory the document's context may hold */
    int pdf_claimed;       /* PDF: page count the page tree claimed when checked */
    int pdf_pages;         /* PDF: pages that tree really reaches (at most claimed) */
    int incomplete_page;   /* 1-based page the last draw left part of out, or 0 */
    char incomplete_reason[200];
    double drawing_work;   /* what the last picture or print of a page weighed */
    int pages_edited;    /* pages were deleted, inserted or moved */
    struct engine_url_stream *url; /* bytes of a document still arriving, or null */
    struct engine_texts *texts; /* texts handed out as results (zel-info.cpp) */
    struct engine_annot_model *annots; /* annotations read so far (zel-annot.cpp) */
    int annots_deleted;  /* PDF annotations were deleted: their objects stay out of the file */
    engine_text_cache *text_cache; /* made on the first page text */
    struct engine_nav *nav;        /* outline, bookmarks, link indexes (zel-nav.h), or null */
    struct engine_tag_store *tags; /* zel-customtag.cpp: read on first use */
    struct engine_form_page *forms; /* zel-form.cpp: form pages open, or null */
    struct engine_pdf_sign_store *pdf_signs; /* zel-sign-pdf.cpp: PDF signatures, or null */
    /* The outlines of glyphs a PDF page's texts drew, read once each for
     * weighing them (zel-weigh-device.cpp), or null. */
    struct ofd_glyph_shapes *pdf_glyph_shapes;
    /* What the last page printed in tiles recorded, and its clock, for
     * its further tiles (zel-print.cpp), or null. */
    struct engine_print_kept *print_kept;
};

struct fz_page_s {
    zel_document_s *doc;       /* keeps a reference on the document */
    fz_page *page;             /* MuPDF page, of doc->ctx */
    int number;                /* 0-based, when loaded: page edits move pages,
                                  so nothing may find the page by it */
    fz_rect bounds;            /* page bounds in points, MuPDF's page space */
    int body_hidden;           /* zel_page_set_layer_visibility */
    int lists_ready;           /* contents/annots recorded */
    fz_display_list *contents; /* page content, replayed for every area */
    fz_display_list *annots;   /* annotations and widgets, or null */
    fz_display_list *underlay; /* watermarks laid under the content, or null */
    fz_page_s *prev_recorded;  /* neighbours in doc->recorded */
    fz_page_s *next_recorded;
    int list_key;              /* OFD: visibility state the lists were recorded with */
    char shortfall[200];       /* what the recorded lists left out ("" for nothing) */
    unsigned annot_stamp;      /* the page's annotation stamp the lists were recorded at */
    int drawn_straight;        /* a large page drew its first picture without lists */
    /* The device scale the lists were recorded for, their heaviest device
     * call there and whether one was left out for its weight: a drawing
     * at another scale records them again when that would change. */
    double lists_scale;
    double lists_peak;
    double lists_work; /* what the lists' calls weigh together, at lists_scale */
    int lists_refused;
    int lists_ended_early; /* their recording was foreseen past its time and ended early */
    /* The largest picture their calls were weighed for, in device pixels
     * along the page's axes (0, 0: the whole page); see engine_drawing_window. */
    fz_point lists_window;
    int lists_banded;      /* weighed for a picture made in bands, which they need */
    /* The bytes a row of the picture its containers held, where they fit
     * only in bands of fewer rows (at lists_scale; 0: none did). */
    double lists_fit_row_bytes;
};

struct zel_pixmap {
    int width;
    int height;
    int depth;           /* bytes per pixel: 4, or 2 (grey, alpha) in print */
    int x, y;            /* top-left pixel on the whole page's picture */
    unsigned char *data; /* premultiplied BGRA rows, stride 4 x width; malloc'd */
    size_t reusable;     /* bytes of a pixel block that may serve a later page, else 0 */
};

/* A page picture between its steps (zel_page_begin_drawing, or
 * zel_print_begin_drawing for a printed page).  What the rasterising step
 * uses is its own: references to the page's lists, a context cloned for
 * it, the pixels; the page is kept only for its seals, which the last step
 * draws under the document's lock. */
class engine_drawing_scope;
struct zel_drawing_s {
    zel_document_s *doc;
    fz_page *page;           /* kept, of doc->ctx: the seals are drawn from it */
    fz_context *ctx;         /* the rasterising step's clone of doc->ctx, or none: doc->ctx's own */
    fz_display_list *underlay, *contents, *annots; /* kept */
    engine_drawing_scope *scope;
    fz_matrix ctm;
    fz_irect area;
    int number;               /* the page's number when the drawing began (from 0) */
    bool ofd;
    bool straight;            /* drawn whole by the first step */
    bool rasterized;
    zel_result rc;            /* of the rasterising step */
    char error[200];          /* its failure's text */
    int errors_before;
    unsigned char *data;
    size_t reusable;
    char shortfall[200];      /* what the recorded lists left out */
    char problem[200];        /* what the pixels left out */
    /* A printed page: its list is in the page's space, as the page
     * view's are (ctm is page_ctm), its pixels grey (2 bytes) or not,
     * drawn only within the further areas asked (device pixels; none:
     * the whole picture), and an OFD page's seals, printed when
     * print_options asks for them, go last with page_ctm. */
    bool printed;
    bool grey;
    int print_options;
    fz_matrix page_ctm;
    fz_rect *print_areas;
    int print_area_count;
    int band_rows;            /* rows of each band the pixels are made in (0: at once) */
    /* A tile of a page printed in tiles: its clock is handed to the kept
     * recording for the next tile (keeps_clock), and what was kept goes
     * once it is drawn (last_tile). */
    bool keeps_clock;
    bool last_tile;
    /* A further tile of a page whose clock ran out in a tile before it:
     * drawn as a band below a cut, with its share of the page's time. */
    bool below_cut;
    /* Made in RGB order and turned into BGR once whole: a page whose
     * group is in RGB then paints that group straight onto the pixels,
     * where in BGR it was converted pixel by pixel first. */
    bool rgb_order;
};

/* The rows of each band a picture of `area` is made in, 0 when it is
 * made at once (see zel-render.cpp). */
int engine_band_rows(fz_irect area);
/* Draws into pix band by band (rows 0: at once), each band a draw device
 * over its rows of pix's own pixels with run called for it.  A band the
 * drawing's clock cut short leaves the bands below a share of more time
 * (engine_drawing_resume_bands), each drawn until the first container it
 * would open with two in force; once the cookie aborts otherwise (stopped
 * from outside), the bands not drawn are left as they are. */
typedef void (*engine_band_run)(fz_context *ctx, fz_device *dev, fz_rect scissor, void *arg);
/* below_cut: the whole picture lies below a cut (a printed page's further
 * tile, engine_drawing_scope::resume_below_cut): every band of it is drawn
 * so, and the drawing stays cut short. */
void engine_draw_bands(fz_context *ctx, fz_pixmap *pix, int rows, const fz_cookie *cookie, engine_band_run run,
                       void *arg, bool below_cut = false);

/* The drawing's pixels as a MuPDF pixmap (white not yet cleared). */
fz_pixmap *engine_drawing_pixmap(fz_context *ctx, zel_drawing_s *dr);
/* Releases what the drawing holds; the document's lock is held. */
void engine_release_drawing(zel_drawing_s *dr);
/* Pushes the clip of a printed page's further areas on dev; whether it did. */
bool engine_push_print_areas(fz_context *ctx, const zel_drawing_s *dr, fz_device *dev);
/* Draws a printed OFD page's seals over its pixels (the lock held). */
zel_result engine_print_seals(zel_drawing_s *dr);
/* A printed tile's pixels are made: its clock goes to the page's kept
 * recording, or the recording goes with the last tile (the lock held). */
void engine_print_tile_drawn(zel_drawing_s *dr);
/* Drops what the document keeps of a page printed in tiles. */
void engine_print_forget_kept(zel_document_s *d);
/* The pixels of a picture of `size` bytes (see zel-render.cpp), freed with
 * free() or kept by reusable's size. */
unsigned char *engine_new_pixel_block(size_t size, size_t *reusable);
/* A document opened, or gone: the blocks kept for pictures go with the
 * last one. */
void engine_pixel_blocks_document_opened(void);
void engine_pixel_blocks_document_gone(void);
/* Whether a document is open (a conversion's included). */
bool engine_pixel_blocks_any_document(void);

/* ---- zel-library.cpp: contexts --------------------------------------- */

/* A new context cloned from the base context (started on first use), with
 * quiet warning and error callbacks, charging its allocations to budget
 * (may be null); null when memory runs out. */
fz_context *engine_clone_context(engine_budget *budget);
/* The memory budget a document opened now gets (zel_library_set_memory_budget). */
size_t engine_document_budget_limit(void);
/* Routes the context's warnings into the document's counters. */
void engine_attach_warnings(fz_context *ctx, zel_document_s *doc);
/* Asks the engine's trimming thread to give the heap's free memory back
 * to the system, and returns at once: after a document is freed and after
 * a conversion, never in a loop over pages. */
void engine_return_free_memory(void);
/* Keeps a small block of the calling thread's heap, by which the trim
 * gives back the free top of that heap when no document is open: called
 * by the threads that draw (zel-library.cpp). */
void engine_anchor_thread_heap(void);

/* ---- zel-error.cpp: failures ----------------------------------------- */

/* Records a failure on the calling thread and, when doc is not null, on the
 * document; returns code.  fmt may be null. */
zel_result engine_set_error(zel_document_s *doc, zel_result code, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* After a fz_catch: records MuPDF's caught error as fallback_code (memory
 * errors become ZEL_ERROR_MEMORY) and returns the recorded code. */
zel_result engine_fail_caught(zel_document_s *doc, fz_context *ctx, zel_result fallback_code);
/* Stable English text of a code. */
const char *engine_error_text(zel_result code);
/* Whether a document call may go on: ZEL_OK, or the failure recorded for a
 * null document (ZEL_ERROR_ARGUMENT) or one already closed
 * (ZEL_ERROR_CLOSED; a page handle keeps it in memory). */
zel_result engine_check_document(zel_document_s *doc);
/* Frees the form pages a document leaves open (zel-form.cpp). */
void engine_forms_release(zel_document_s *doc);
/* Forgets the last failure of the calling thread and of the document, at
 * the start of a call whose failure is read with zel_get_last_error(). */
void engine_clear_error(zel_document_s *doc);

/* ---- zel-document.cpp: document life --------------------------------- */

/* Drops one reference; frees the document and its context at the last. */
void engine_release_document(zel_document_s *doc);
/* Number of pages, or -1 after a failure (recorded on the document).  For
 * PDF, the pages its page tree really reaches. */
int engine_count_pages(zel_document_s *doc);
/* The pages of an open PDF as a document's count reads them: its /Count,
 * or the leaves its tree reaches when the file cannot hold that many or
 * the count is large.  With leaves, the page objects the tree reaches in
 * order (at most the count; borrowed from the document).  Throws like
 * MuPDF. */
int engine_pdf_counted_pages(fz_context *ctx, pdf_document *pdf, std::vector<pdf_obj *> *leaves);
/* Notes on the document that the last draw of page number (0-based) left
 * the given part out (reason null or "": it drew everything). */
void engine_note_incomplete(zel_document_s *doc, int number, const char *reason);
/* Value of an integer query item such as "docIndex=2" in a query text
 * (without its "?"), or fallback. */
int engine_query_int(const char *query, const char *key, int fallback);

/* ---- zel-url.cpp: documents that arrive over the network --------------- */

/* Frees the received bytes of a stream document (at its release). */
void engine_url_release(zel_document_s *doc);
/* Whether the document is a stream whose bytes have not all arrived: it
 * cannot be written yet. */
int engine_url_incomplete(const zel_document_s *doc);

/* ---- zel-page.cpp: geometry ------------------------------------------ */

/* Matrix from the page's points to page pixels: the show scale and rotation,
 * moved so that the visible page starts at (0, 0).  bounds: fz_bound_page. */
fz_matrix engine_page_px_matrix(const zel_document_s *doc, fz_rect bounds);
/* A page's box of the given kind in MuPDF's page space (points); 0 or a
 * failure code (recorded).  *visible receives box 0, the page's bounds. */
zel_result engine_page_box_points(zel_document_s *doc, int number, int box_type, fz_rect *box,
                                  fz_rect *visible);
/* Rounds each edge to the nearest integer (shared edges stay shared). */
fz_irect engine_round_edges(fz_rect r);

/* ---- zel-font.cpp ----------------------------------------------------- */

/* Forgets the document's font list (at its release). */
void engine_forget_fonts(zel_document_s *doc);
/* Drops the fonts shared by every document, before the base context goes. */
void engine_drop_shared_fonts(fz_context *base);

/* ---- zel-ofd.cpp: OFD packages --------------------------------------- */

/* Opens the package through the OFD reader into d (doc_index, doc_version
 * select the document and version); 0 or a recorded failure code. */
zel_result engine_open_ofd_package(zel_document_s *d, const char *file);
/* A PDF file opened through a stream over a regular file only (a FIFO
 * would hold the open); throws like MuPDF. */
pdf_document *engine_open_pdf_file(fz_context *ctx, const char *file);
/* Sub-documents and versions of an OFD document; -1, an error code or 0
 * (as each says) for any other document. */
int engine_ofd_document_count(zel_document_s *d);
zel_result engine_ofd_set_active_document(zel_document_s *d, int index);
int engine_ofd_default_version(zel_document_s *d, int index);
int engine_ofd_versions(zel_document_s *d, int index, int **ids);
/* Whether an OFD page's recorded lists no longer match its template and
 * body-layer visibility (then they must be recorded again); 0 for PDF. */
int engine_ofd_lists_stale(fz_page_s *p);
/* Records the page handle's content into dev: for an OFD page with the
 * handle's own body-layer visibility, for PDF the page's content. */
void engine_run_handle_contents(fz_context *ctx, fz_page_s *p, fz_device *dev);
/* Runs a page's content for printing; an OFD page leaves its Background
 * templates out unless background_templates is set. */
void engine_run_print_contents(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                               fz_matrix ctm, fz_cookie *cookie, int background_templates);
/* What the last drawing of an OFD page left out: cleared before a page is
 * drawn, read after (null when everything was drawn, and for PDF). */
void engine_clear_shortfall(fz_page *page);
const char *engine_page_shortfall(fz_page *page);
/* Whether the page's content is so large that it is better drawn straight
 * than kept in a list for one picture (an OFD page read piece by piece). */
int engine_page_is_large(fz_page *page);
/* The document's default page area (OFD: CommonData's PageArea) in points;
 * false when it has none. */
bool engine_ofd_default_area(zel_document_s *d, fz_rect *points);

/* ---- zel-render.cpp ------------------------------------------------- */

/* Drops a page's display lists (after a change to the page, or to bound
 * memory); the next render records them again. */
void engine_forget_lists(fz_page_s *page);
/* After drawing with the cookie: describes in out what MuPDF could not draw
 * (a memory budget refusal, failed commands), or leaves out untouched. */
void engine_note_draw_problems(zel_document_s *d, const fz_cookie *cookie, char *out, size_t size);

/* ---- zel-annot.cpp: annotations ---------------------------------------- */

/* Frees the document's annotation records (at its release, before its
 * MuPDF document goes). */
void engine_forget_annots(zel_document_s *doc);
/* A number that changes whenever an annotation of the handle's page
 * changes, from any handle: lists recorded at another number are stale. */
unsigned engine_annot_stamp(fz_page_s *p);
/* Records the handle's annotations as the screen shows them. */
void engine_run_handle_annots(fz_context *ctx, fz_page_s *p, fz_device *dev);
/* Records the watermarks written under the handle's content, drawn before
 * it; they stay out of the content list, which page text reads. */
void engine_run_handle_underlay(fz_context *ctx, fz_page_s *p, fz_device *dev);
/* Runs a page's under-content watermarks as a printer shows them. */
void engine_run_print_underlay(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                               fz_matrix ctm, fz_cookie *cookie);
/* Runs a page's annotations as a printer shows them. */
void engine_run_print_annots(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                             fz_matrix ctm, fz_cookie *cookie);

/* ---- zel-nav.cpp: outline, bookmarks and actions ------------------- */

/* Frees the document's nodes and link indexes (at its release). */
void engine_nav_release(zel_document_s *doc);
/* A page handle goes: its link index with it. */
void engine_nav_forget_page(fz_page_s *page);
/* Pages or annotations changed: link indexes are gathered again. */
void engine_nav_edited(zel_document_s *doc);

/* Before an OFD document is written: drops the watermark resources this
 * engine added (or whose last watermark was deleted) that no annotation
 * uses any more; the file's other resources stay.  Never fails the save. */
void engine_watermark_prune(zel_document_s *doc);

/* ---- zel-customtag.cpp ------------------------------------------------ */

/* Frees the custom-tag store and the page it holds (at the close). */
void engine_tag_store_release(zel_document_s *doc);
/* Forgets what the store read (another sub-document became active, or a
 * download replaced the document): tags handed out die, and the tags are
 * read again on next use. */
void engine_tag_store_reset(zel_document_s *doc);

/* ---- zel-save.cpp ----------------------------------------------------- */

/* Writes the document to target atomically (temporary file in the target's
 * folder, flush, rename).  A read-only target is refused unless flags hold
 * ZEL_SAVE_OVERWRITE_READONLY.  0 or a recorded failure code. */
zel_result engine_save_to(zel_document_s *doc, const char *target, int flags);

/* ---- zel-info.cpp: document information --------------------------------- */

/* Keeps a text for the life of the document and returns the kept copy
 * ("" when memory runs out). */
const char *engine_keep_text(zel_document_s *doc, const char *text, size_t len);
/* Frees the kept texts (at the document's release). */
void engine_forget_texts(zel_document_s *doc);

/* ---- zel-info-pdf.cpp: what a PDF says about itself (throw like MuPDF) ------ */

/* View preferences with the values of zel.h's vperferences calls. */
struct engine_view_prefs {
    int page_mode = 0, page_layout = 1, tab_display = 0;
    int hide_toolbar = 0, hide_menubar = 0, hide_window = 0;
    int zoom_mode = 0;
    float zoom = 0.0f;
    int stated = 0; /* the ZEL_VPREF_* bits the catalogue sets */
};

/* Whether an Info key is document information rather than a custom entry. */
int engine_pdf_is_info_key(const char *key);
/* The trailer's Info dictionary, or null. */
pdf_obj *engine_pdf_info(fz_context *ctx, pdf_document *pdf);
/* A string's text (UTF-8) or a name's; null for anything else. */
const char *engine_pdf_text_of(fz_context *ctx, pdf_obj *obj);
const char *engine_pdf_info_text(fz_context *ctx, pdf_document *pdf, const char *key);
/* Writes a text into the Info dictionary (made when missing), or takes a
 * key out. */
void engine_pdf_set_info_text(fz_context *ctx, pdf_document *pdf, const char *key, const char *value);
void engine_pdf_del_info(fz_context *ctx, pdf_document *pdf, const char *key);
/* Custom entries: the Info keys that are not document information, in the
 * dictionary's order; the key of entry `index` and its text in *value (null
 * for a value that is no text), or null past the end. */
int engine_pdf_custom_count(fz_context *ctx, pdf_document *pdf);
const char *engine_pdf_custom_at(fz_context *ctx, pdf_document *pdf, int index, const char **value);
/* The first string of the trailer's /ID (bytes, *len of them), or null. */
const char *engine_pdf_first_id(fz_context *ctx, pdf_document *pdf, size_t *len);
/* The encryption dictionary's /P; every bit set without encryption. */
int engine_pdf_permission_bits(fz_context *ctx, pdf_document *pdf);
void engine_pdf_read_view_prefs(fz_context *ctx, pdf_document *pdf, engine_view_prefs *out);
/* Whether a signature field of the form has a value. */
int engine_pdf_has_signatures(fz_context *ctx, pdf_document *pdf);
/* The view preferences of a PDF document (the defaults when they cannot be
 * read); false for any other document. */
bool engine_pdf_view_prefs(zel_document_s *doc, engine_view_prefs *out);

#endif /* ZEL_IMP_H */
