/*
 * zel.h: the C interface of the Mirvex document engine (library OVDocFix).
 *
 * The document model (MXDoc) reaches the engine only through these calls.
 * Rules that hold for every call:
 *
 * - Nothing throws.  An operation that can fail returns a zel_result: 0 is
 *   success, any other value a failure (compare the whole value, never a
 *   narrowed copy).  zel_get_error_msg() turns a code into text.
 * - Every entry point checks its handles: a null document, page or pixmap
 *   gives ZEL_ERROR_ARGUMENT or the neutral value that the call documents,
 *   never a crash.
 * - Texts passed in are NUL-terminated UTF-8.  A text returned as a
 *   function's result stays the engine's; it is valid until the next call of
 *   the same function on that document or until the document is closed.
 *   Texts and arrays handed out through out-parameters belong to the caller,
 *   who frees them with zel_free().  zel_free(NULL) is allowed.  Buffers given
 *   to the engine are copied by it.
 * - Page pixels: 1/96 inch at zoom 1 without rotation (PDF points x 96/72,
 *   OFD millimetres x 96/25.4), as fixed by zel_set_show_params() (1.0, 0).
 *   Pages are counted from 1.
 * - Pixmaps hold 4 bytes per pixel, premultiplied B, G, R, A in memory
 *   (QImage::Format_ARGB32_Premultiplied on little-endian machines), with a
 *   row stride of exactly 4 x width.
 * - Threads: a document is used only by the thread that opened it (or by one
 *   thread at a time).  Different threads may use different documents at
 *   the same time; the engine shares its font and resource caches safely.
 */
#ifndef ZEL_H
#define ZEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZEL_API __attribute__((visibility("default")))
#else
#define ZEL_API
#endif

/* Opaque handles.  The fz_*_s names are the interface's own types, not
 * MuPDF's structures. */
typedef struct zel_document_s zel_document_s;
typedef struct fz_page_s fz_page_s;
typedef struct zel_pixmap zel_pixmap;
typedef struct fz_outline_s fz_outline_s;
typedef struct fz_search_result_s fz_search_result_s;
typedef struct _zel_action_s _zel_action_s;
typedef struct zel_text_s zel_text_s;
typedef struct zel_glyph_s zel_glyph_s;
typedef struct zel_font_s zel_font_s;

/* Result of every operation that can fail: 0 success, else a ZEL_ERROR_*. */
typedef int64_t zel_result;

enum {
    ZEL_OK = 0,
    ZEL_ERROR_ARGUMENT = 1,        /* null handle, bad number or size */
    ZEL_ERROR_OPEN = 2,            /* the file cannot be read */
    ZEL_ERROR_FORMAT = 3,          /* neither PDF nor OFD */
    ZEL_ERROR_DAMAGED = 4,         /* the document's structure is broken */
    ZEL_ERROR_PASSWORD = 5,        /* encrypted with a password */
    ZEL_ERROR_UNSUPPORTED = 6,     /* not possible for this kind of document */
    ZEL_ERROR_NOT_IMPLEMENTED = 7, /* declared, but not built yet */
    ZEL_ERROR_PAGE = 8,            /* page number out of range */
    ZEL_ERROR_RENDER = 9,          /* the page could not be drawn */
    ZEL_ERROR_SAVE = 10,           /* the document could not be written */
    ZEL_ERROR_MEMORY = 11,         /* out of memory */
    ZEL_ERROR_TOO_LARGE = 12,      /* over a size limit (a picture, a file, pages to insert) */
    ZEL_ERROR_CLOSED = 13,         /* the page's document has been closed */
    ZEL_ERROR_INTERNAL = 14,       /* any other engine failure */
    ZEL_ERROR_INCOMPLETE = 15,     /* the bytes needed have not arrived yet */
    ZEL_ERROR_SEAL_COMPONENT = 16, /* the seal component refused; the text
                                      is the component's own */
    ZEL_ERROR_SEAL_COVERED = 17,   /* another seal protects what a seal
                                      deletion would change */
    ZEL_ERROR_CANCELLED = 18,      /* the caller asked to stop (progress call or stop) */
    ZEL_ERROR_READ_ONLY = 19       /* the file to replace is read-only (see
                                      ZEL_SAVE_OVERWRITE_READONLY) */
};

/* Document formats, as reported by zel_document_get_format(). */
enum { ZEL_FORMAT_OFD = 0, ZEL_FORMAT_PDF = 1 };

/* Largest picture that zel_page_get_custom_pixmap() renders, in pixels. */
#define ZEL_MAX_PIXMAP_PIXELS (128 * 1024 * 1024)

/* Most pixels of a picture decoded whole: the bound of every picture of a
 * page and of every seal picture.  A host that decodes such a picture
 * itself (the seal's picture under the pointer) holds it to the same
 * bound, read from the picture's header before it is decoded. */
#define ZEL_MAX_IMAGE_PIXELS (64 * 1024 * 1024)

/* ---- Library and memory ------------------------------------------------ */

/* Starts the engine; called (1, 0) before any other call.  Calling it again
 * does nothing.  Calls made without it start the engine on first use. */
ZEL_API zel_result zel_library_init(int a, int b);
/* Stops the engine.  Open documents stay usable until they are closed. */
ZEL_API void zel_library_release(void);
/* Static ASCII version text; never freed. */
ZEL_API const char *zel_library_get_version(void);
/* Memory one document may hold (its pages, pictures and caches), for the
 * documents opened from now on; bytes <= 0 restores the default of 1 GiB.
 * A call that would pass it fails with ZEL_ERROR_MEMORY and the document
 * stays usable. */
ZEL_API void zel_library_set_memory_budget(int64_t bytes);
/* Processor time (of the drawing thread) one drawing of a page, OFD or
 * PDF, may take (recording, pixels, annotations and seals together)
 * before it is cut short and reported incomplete; a picture larger than a
 * page of A4 at 96 dpi gets it times its zoom to the power 1.5.
 * milliseconds <= 0 restores the default of 3 s. */
ZEL_API void zel_library_set_drawing_time_limit(int64_t milliseconds);
/* Size of the cache that every document shares (parsed pages, pictures,
 * fonts), taken when the engine starts: set it before zel_library_init or
 * after zel_library_release.  bytes <= 0 restores the default of 256 MiB. */
ZEL_API void zel_library_set_cache_size(int64_t bytes);
/* Bytes that parsed OFD XML holds now, over every open document and the
 * shared cache (for measuring the cache against real memory). */
ZEL_API int64_t zel_library_get_xml_bytes(void);
/* Memory exchanged with the engine; zel_malloc(0) returns a valid pointer. */
ZEL_API void *zel_malloc(size_t n);
ZEL_API void zel_free(void *p);
/* Text of a code, with the details of the last failure of that code on that
 * document (or, with a null document, on the calling thread).  UTF-8, freed
 * by the caller with zel_free().  Never null unless memory runs out. */
ZEL_API char *zel_get_error_msg(zel_document_s *doc, zel_result code);
/* Code of the last failure on that document (or, with a null document, on
 * the calling thread); ZEL_OK when none.  For calls that return a handle or
 * a neutral value, such as zel_load_page(); zel_load_page() and
 * zel_print_get_page_pixmap() clear it first, so after them it is their
 * own outcome. */
ZEL_API zel_result zel_get_last_error(zel_document_s *doc);

/* ---- Documents --------------------------------------------------------- */

/* Opens a local PDF or OFD file.  The path may end in a query such as
 * "?docIndex=1&docVersion=2" (kept for OFD packages).  flags: 0.
 * On success *out is a new document owned by the caller until
 * zel_close_document(); on failure *out is set to null. */
ZEL_API zel_result zel_open_document(const char *path, zel_document_s **out, int flags);
/* Fixes the zoom and rotation (degrees) that define page pixels; the
 * document model passes (1.0, 0).  Ignored for a null document or for
 * values that are not finite or a scale <= 0. */
ZEL_API void zel_set_show_params(zel_document_s *doc, float scale, float rotation);
/* Number of pages; 0 for a null document.  For PDF, the pages its page
 * tree really reaches: a tree that claims more (a /Count of two billion in
 * a file of a few hundred bytes, or a cycle) is walked and counted. */
ZEL_API int zel_count_pages(zel_document_s *doc);
/* ZEL_FORMAT_PDF or ZEL_FORMAT_OFD; -1 for a null document. */
ZEL_API int zel_document_get_format(zel_document_s *doc);
/* Writes the document over its file, atomically: a temporary file in the
 * same folder is written, flushed and renamed over the target.  The document
 * stays usable; a failed save leaves the file as it was.  A document without
 * a file (a download, see zel_document_url_init) is refused with
 * ZEL_ERROR_ARGUMENT.  A PDF with signatures is written as its original
 * bytes followed by an incremental update, so that what they sign stays;
 * any other PDF is written anew. */
ZEL_API zel_result zel_save_document(zel_document_s *doc);
/* Saves as above.  A target that exists and is read-only is refused with
 * ZEL_ERROR_READ_ONLY (the folder's permission would let the rename replace
 * it) unless flags hold ZEL_SAVE_OVERWRITE_READONLY, which a program sets
 * after asking its user; the saved file keeps the read-only mode.  The
 * plain calls pass no flags. */
enum { ZEL_SAVE_OVERWRITE_READONLY = 1 };
ZEL_API zel_result zel_save_document_flags(zel_document_s *doc, int flags);
/* Writes the document under a new local name, atomically as above; later
 * saves go to that file.  A web address is refused (ZEL_ERROR_ARGUMENT), and
 * so is a download that has not been received whole (ZEL_ERROR_INCOMPLETE). */
ZEL_API zel_result zel_saveas_document(zel_document_s *doc, const char *path);
ZEL_API zel_result zel_saveas_document_flags(zel_document_s *doc, const char *path, int flags);
/* Temporary files of saves (".mxsave-<pid>-s<start>-h<host>-…") whose
 * writer on this machine is gone (killed during a save) are removed from
 * the folder at once; those of other machines, and older names without
 * start and machine, once their process does not run here and they are an
 * hour old.  Every save does this in its target's folder.  Gives the
 * number removed. */
ZEL_API int zel_remove_stale_temp_files(const char *folder);
/* Removes the temporary files of this process's own saves and conversions
 * to target from the folder they are written in (target's, links
 * followed, as above): for a process that ends while one of them is under
 * way, whose file would never be renamed nor removed now.  Gives the
 * number removed. */
ZEL_API int zel_remove_own_temp_files(const char *target);
/* Writes the document's current state (with every change) to a local file,
 * atomically as above, without binding the document to it: later saves go
 * where they went before.  Works for a document without a file of its own
 * (once a download has been received whole: ZEL_ERROR_INCOMPLETE before). */
ZEL_API zel_result zel_document_write_copy(zel_document_s *doc, const char *path);
/* Closes the document and frees everything the engine handed out for it.
 * Page handles should be dropped before; a page dropped later is still
 * released safely, and until then every call on the document (or on the
 * page) fails with ZEL_ERROR_CLOSED or answers its neutral value with that
 * code recorded.  Null is allowed; so is a second close of a document that
 * a page still holds. */
ZEL_API void zel_close_document(zel_document_s *doc);

/* Sub-documents and versions of an OFD package.  A PDF file is one document
 * without versions: count 1, index 0 only, default version -1, no versions. */
ZEL_API int zel_get_document_count(zel_document_s *doc);
ZEL_API zel_result zel_set_active_document(zel_document_s *doc, int index);
ZEL_API int zel_document_get_default_version(zel_document_s *doc, int index);
/* Returns the count and sets *ids (freed with zel_free; null when 0). */
ZEL_API int zel_document_get_versions(zel_document_s *doc, int index, int **ids);
/* 0 when the file is a template (designer) document, 1 otherwise. */
ZEL_API int zel_is_designer_doc(const char *path);

/* ---- Documents that arrive over the network --------------------------- */

/* A document whose bytes arrive piece by piece (a download).  It has no file
 * of its own: zel_save_document() refuses it, zel_saveas_document() binds
 * it to a file once it is complete.  Until it has opened, its format is -1
 * and it has no pages.  A read past the bytes received so far fails with
 * ZEL_ERROR_INCOMPLETE (never waits), so a caller may try again after more
 * pieces have come.
 *
 * init: *out becomes a new, empty stream document (closed with
 * zel_close_document), or null on failure. */
ZEL_API zel_result zel_document_url_init(zel_document_s **out);
/* Appends a piece (the bytes are copied).  A length of 0 is accepted.
 * Refused after zel_document_url_download_finished(). */
ZEL_API zel_result zel_document_url_append_data(zel_document_s *doc, const void *data,
                                                int64_t length);
/* Opens the document from the bytes received so far.  The kind comes from
 * the first bytes ("PK" OFD, "%PDF-" PDF), else from the suffix of name
 * (the address, whose query may carry docIndex and docVersion).  A
 * linearised PDF opens once its first page has arrived, any other PDF once
 * its trailer ends the bytes so far, an OFD package once its ZIP end record
 * does.  Each call first makes that cheap check and answers
 * ZEL_ERROR_INCOMPLETE without parsing while it fails; after a parse that
 * ran short of bytes, the next one waits for a good deal more.  0 once
 * open (later calls answer 0 at once). */
ZEL_API zel_result zel_document_url_open(zel_document_s *doc, const char *name);
/* Loads the opened document's first page (and drops it again): 0 when the
 * first page can be shown; ZEL_ERROR_INCOMPLETE while its bytes are
 * missing. */
ZEL_API zel_result zel_document_url_load(zel_document_s *doc);
/* Marks the end of the bytes and makes the document whole: unless the open
 * document already read every byte, it is opened again from all of them
 * (pages loaded before keep showing what they were loaded from).  An empty,
 * truncated or foreign body fails, and the document then has no pages. */
ZEL_API zel_result zel_document_url_download_finished(zel_document_s *doc);
/* How many times the stream's bytes were parsed (open and load attempts
 * that got past the cheap checks); 0 for any other document. */
ZEL_API int zel_document_url_attempts(zel_document_s *doc);

/* ---- Pages and geometry ------------------------------------------------ */

/* Page handle of a 1-based page, or null.  Each call gives a new handle,
 * released with zel_drop_page(). */
ZEL_API fz_page_s *zel_load_page(zel_document_s *doc, int64_t page);
/* Releases a page handle; null allowed. */
ZEL_API void zel_drop_page(fz_page_s *page);
/* Page box of a 1-based page in page pixels: x0, y0, x1, y1 with x1 and y1
 * exclusive, each edge rounded to the nearest pixel.  boxType 0 is the box
 * of page sizes, thumbnails and printing: the visible page (PDF: crop box
 * within media box).  PDF also knows 1 media, 2 crop, 3 bleed, 4 trim and
 * 5 art box (a missing box is the crop box); other values fail. */
ZEL_API zel_result zel_document_get_page_box(zel_document_s *doc, int64_t page, int boxType,
                                             int32_t box[4]);
/* The document's default page box in page pixels: an OFD document's
 * CommonData PageArea, or page 1's box 0 for PDF and for an OFD document
 * without one; *a, *b its origin, *w, *h its size.  Any pointer may be
 * null. */
ZEL_API zel_result zel_get_physical_box(zel_document_s *doc, int *a, int *b, int *w, int *h);
/* Page pixels to millimetres and back, at the document's show scale
 * (scale 1 for a null document).  Non-finite input gives 0. */
ZEL_API float zel_ofd_px_to_mm(zel_document_s *doc, float px);
ZEL_API float zel_ofd_mm_to_px(zel_document_s *doc, float mm);

/* Body layer: hidden flag of the page's content (annotations still show),
 * kept per page handle: other handles of the same page, printing and page
 * text still have the body.  get: non-zero means hidden; 0 also for a null
 * page. */
ZEL_API int zel_page_get_layer_visibility(fz_page_s *page);
ZEL_API zel_result zel_page_set_layer_visibility(fz_page_s *page, int hide);

/* Page templates of the active document, by ZOrder: returns the count and
 * sets *ids to the templates' IDs (null when 0).  The array stays the
 * engine's, valid until the next call of the same function or the close. */
ZEL_API int zel_document_get_background_templates(zel_document_s *doc, int **ids);
ZEL_API int zel_document_get_foreground_templates(zel_document_s *doc, int **ids);
/* Hides (hide 1) or shows (0) a template on every page; display state
 * only, not a change of the document. */
ZEL_API zel_result zel_document_set_template_visibility(zel_document_s *doc, int id, int hide);

/* View preferences of the active document (an OFD file's VPreferences; a
 * PDF's catalogue: PageMode, PageLayout, ViewerPreferences with
 * DisplayDocTitle as tab display 1, and the open action's destination,
 * Fit as zoom mode 3, FitH 2, FitV 1, XYZ its zoom):
 * page mode 0 none, 1 full screen, 2 outline, 3 thumbnails, 4 custom tags,
 * 5 layers, 6 attachments, 7 bookmarks; page layout 0 one page, 1 one
 * column, 2 two pages odd left, 3 two columns odd left, 4 two pages odd
 * right, 5 two columns odd right; tab display 1 the title, 0 the file name;
 * the hide flags 1 or 0; zoom mode 0 default, 1 fit height, 2 fit width,
 * 3 fit page; zoom the factor, 0 when none is given.  Without preferences
 * the answers are 0, 1, 0, 0, 0, 0, 0 and 0. */
ZEL_API int zel_document_vperferences_get_pagemode(zel_document_s *doc);
ZEL_API int zel_document_vperferences_get_pagelayout(zel_document_s *doc);
ZEL_API int zel_document_vperferences_get_tabdisplay(zel_document_s *doc);
ZEL_API int zel_document_vperferences_get_hidetoolbar(zel_document_s *doc);
ZEL_API int zel_document_vperferences_get_hidemenubar(zel_document_s *doc);
ZEL_API int zel_document_vperferences_get_hidewindow(zel_document_s *doc);
ZEL_API int zel_document_vperferences_get_zoommode(zel_document_s *doc);
ZEL_API float zel_document_vperferences_get_zoom(zel_document_s *doc);
/* Which of the answers above the document states itself rather than takes
 * from the defaults: the bits ZEL_VPREF_PAGEMODE, ZEL_VPREF_PAGELAYOUT and
 * ZEL_VPREF_ZOOMMODE, each set when the document names a value the engine
 * knows.  0 for a bad handle. */
#define ZEL_VPREF_PAGEMODE 1
#define ZEL_VPREF_PAGELAYOUT 2
#define ZEL_VPREF_ZOOMMODE 4
ZEL_API int zel_document_vperferences_get_stated(zel_document_s *doc);

/* ---- Document information, metadata and permissions ------------------ */

/* Document information of the active document: an OFD package's DocInfo
 * (OFD.xml), a PDF's Info dictionary (CreatorVersion is its /Producer;
 * Abstract and DocUsage are keys of those names).  Texts are never null
 * ("" when absent, and for a bad handle) and stay valid until the document
 * is closed.  OFD texts come as stored (Keywords: its Keyword elements
 * joined with ';'); PDF dates in ISO 8601 form ("D:20240102150405+08'00'"
 * gives "2024-01-02T15:04:05+08:00").  The DocID of a PDF is the first
 * string of its trailer's /ID in hex. */
ZEL_API const char *zel_document_get_id(zel_document_s *doc);
ZEL_API const char *zel_document_get_title(zel_document_s *doc);
/* The title of sub-document `index` (0-based, as zel_set_active_document
 * counts them); a PDF has index 0 only. */
ZEL_API const char *zel_document_get_title_by_index(zel_document_s *doc, int index);
ZEL_API const char *zel_document_get_author(zel_document_s *doc);
ZEL_API const char *zel_document_get_subject(zel_document_s *doc);
ZEL_API const char *zel_document_get_abstract(zel_document_s *doc);
ZEL_API const char *zel_document_get_creation_date(zel_document_s *doc);
ZEL_API const char *zel_document_get_mod_date(zel_document_s *doc);
ZEL_API const char *zel_document_get_doc_usage(zel_document_s *doc);
ZEL_API const char *zel_document_get_keywords(zel_document_s *doc);
ZEL_API const char *zel_document_get_creator(zel_document_s *doc);
ZEL_API const char *zel_document_get_creator_version(zel_document_s *doc);
/* Writes a field of the active document (OFD: made in its place when
 * missing; Keywords split at ';').  A PDF's DocID cannot be written
 * (ZEL_ERROR_UNSUPPORTED). */
ZEL_API zel_result zel_document_set_id(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_title(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_author(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_subject(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_abstract(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_doc_usage(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_keywords(zel_document_s *doc, const char *text);
ZEL_API zel_result zel_document_set_creator_version(zel_document_s *doc, const char *text);

/* Custom metadata of the active document: an OFD package's CustomDatas
 * (named entries in file order), a PDF's Info keys other than the document
 * information above (in the dictionary's order).  Texts handed out are
 * the caller's (zel_free); out-pointers are set to null first and stay
 * null when there is no such entry (ZEL_ERROR_ARGUMENT).  A set replaces
 * the value of the first entry of that name or adds an entry at the end; a
 * deletion takes every entry of the name and succeeds when there is none.
 * A name that is empty (or, for PDF, names document information) is
 * refused. */
ZEL_API int zel_document_get_customdata_count(zel_document_s *doc);
ZEL_API zel_result zel_document_get_metadata_by_index(zel_document_s *doc, int index, char **name,
                                                      char **value);
ZEL_API zel_result zel_document_get_metadata(zel_document_s *doc, const char *name, char **value);
ZEL_API zel_result zel_document_set_metadata(zel_document_s *doc, const char *name, const char *value);
ZEL_API zel_result zel_document_del_metadata(zel_document_s *doc, const char *name);
ZEL_API zel_result zel_document_del_metadata_by_index(zel_document_s *doc, int index);

/* Permissions of the active document: 1 allowed, 0 forbidden (and 0 for a
 * bad handle).  OFD: Document.xml's Permissions, an absent one allowing.
 * PDF: the encryption dictionary's bits (edit and watermark from "modify",
 * export and print screen from "copy", annot from "annotate", signature
 * from "fill forms", print from "print"); without encryption everything is
 * allowed, and a PDF's permissions cannot be written
 * (ZEL_ERROR_UNSUPPORTED). */
ZEL_API int zel_document_perms_get_edit(zel_document_s *doc);
ZEL_API int zel_document_perms_get_annot(zel_document_s *doc);
ZEL_API int zel_document_perms_get_export(zel_document_s *doc);
ZEL_API int zel_document_perms_get_signature(zel_document_s *doc);
ZEL_API int zel_document_perms_get_watermark(zel_document_s *doc);
ZEL_API int zel_document_perms_get_printscreen(zel_document_s *doc);
ZEL_API int zel_document_perms_get_print(zel_document_s *doc);
/* The largest number of copies printed; -1 for no limit (and for PDF). */
ZEL_API int zel_document_perms_get_print_count(zel_document_s *doc);
/* The validity period's StartDate or EndDate as stored (xs:dateTime),
 * NUL-terminated into buffer (cut to size - 1 bytes): 1, or 0 when the
 * document gives no such bound (always for PDF). */
ZEL_API int zel_document_perms_get_start_validperiod(zel_document_s *doc, char *buffer, int size);
ZEL_API int zel_document_perms_get_end_validperiod(zel_document_s *doc, char *buffer, int size);
ZEL_API zel_result zel_document_perms_set_edit(zel_document_s *doc, int allowed);
ZEL_API zel_result zel_document_perms_set_annot(zel_document_s *doc, int allowed);
ZEL_API zel_result zel_document_perms_set_export(zel_document_s *doc, int allowed);
ZEL_API zel_result zel_document_perms_set_signature(zel_document_s *doc, int allowed);
ZEL_API zel_result zel_document_perms_set_watermark(zel_document_s *doc, int allowed);
ZEL_API zel_result zel_document_perms_set_printscreen(zel_document_s *doc, int allowed);
/* Printing and its copy limit together (copies < 0: no limit). */
ZEL_API zel_result zel_document_perms_set_print(zel_document_s *doc, int allowed, int copies);

/* ---- Rendering --------------------------------------------------------- */

/* Renders the area (x, y, w, h), in page pixels, at zoom and rotation
 * (degrees clockwise).  The picture is the area's rectangle rotated and
 * scaled, each edge rounded to the nearest device pixel: about w x zoom by
 * h x zoom pixels (swapped at 90 and 270).  Areas that tile a page give
 * pictures that tile the page's picture exactly.  *out is set to a new
 * pixmap, released with zel_drop_pixmap(), or to null on failure. */
ZEL_API zel_result zel_page_get_custom_pixmap(fz_page_s *page, zel_pixmap **out, float x,
                                              float y, float w, float h, float zoom,
                                              float rotation);
/* The same picture in three steps, so that the document's lock is held
 * only while the document is read, not while pixels are made:
 * zel_page_begin_drawing() loads and records what the area needs of the
 * page (its lists, as zel_page_get_custom_pixmap records them) and must be
 * called holding the document's lock; zel_drawing_rasterize() makes the
 * pixels from what was recorded, reads nothing of the document and is
 * called without the lock (in a MuPDF context of its own, so that the
 * document's calls go on meanwhile on other threads); zel_drawing_finish()
 * draws an OFD page's seals, notes on the document what the picture left
 * out, sets *out (as zel_page_get_custom_pixmap does) and releases the
 * drawing, holding the lock again.  zel_drop_drawing() releases one not
 * finished (under the lock).  All steps of one drawing are made on the
 * thread that began it, one after the other: the drawing's clock and its
 * stop requests (zel_document_abort_drawing) cover all three.  The page
 * handle may be released, and the page edited, between the steps.  *out of
 * zel_page_begin_drawing is null on failure. */
typedef struct zel_drawing_s zel_drawing;
ZEL_API zel_result zel_page_begin_drawing(fz_page_s *page, zel_drawing **out, float x, float y,
                                          float w, float h, float zoom, float rotation);
ZEL_API zel_result zel_drawing_rasterize(zel_drawing *drawing);
ZEL_API zel_result zel_drawing_finish(zel_drawing *drawing, zel_pixmap **out);
ZEL_API void zel_drop_drawing(zel_drawing *drawing);

/* Size in pixels, bytes per pixel (4; 2 for grey print pixmaps, grey then
 * alpha) and pixel rows (stride bytes per pixel x width);
 * 0 or null for a null pixmap. */
ZEL_API int zel_pixmap_get_width(zel_pixmap *pix);
ZEL_API int zel_pixmap_get_height(zel_pixmap *pix);
ZEL_API int zel_pixmap_get_depth(zel_pixmap *pix);
ZEL_API unsigned char *zel_pixmap_get_data(zel_pixmap *pix);
/* Releases a pixmap; the document may be null, and so may the pixmap. */
ZEL_API void zel_drop_pixmap(zel_document_s *doc, zel_pixmap *pix);

/* Pages drawn incompletely.  A page over one of the engine's budgets
 * (drawing work, clips in force, picture size, objects per page) or with
 * content that cannot be read is drawn as far as it goes, and the render,
 * print or text call still succeeds.  This tells whether the last such call
 * on the document left part of its page out: the 1-based page number, else
 * 0 (also for a null document).  *reason, when reason is not null, is set
 * to the explanation (freed with zel_free()), or null. */
ZEL_API int zel_document_get_incomplete_page(zel_document_s *doc, char **reason);

/* Asks the drawings of the document under way on other threads (a page
 * picture, a print, a conversion) to stop at their next check, as their
 * clock would: one call the rasteriser is in is finished first, and the
 * page is then left cut short, its reason reading "page cut short: its
 * drawing was stopped".  The only call that may be made on a
 * document without holding it: for a window that goes away while its
 * worker draws.  A null document does nothing. */
ZEL_API void zel_document_abort_drawing(zel_document_s *doc);

/* As zel_document_abort_drawing, for the drawing of the document under
 * way on one thread only, named by its pthread_t as a pointer-sized value
 * (what pthread_self() gave that thread): a job stopped ends its own
 * drawing, not the page view's or a print's of the same document. */
ZEL_API void zel_document_abort_drawing_on(zel_document_s *doc, uintptr_t thread);

/* For tests: a function that every drawing of a page (a picture, a
 * thumbnail, a printed page, a page converted) calls on its own thread
 * once it has begun, inside the engine call and under the document's lock,
 * with `arg`.  It stands for a device call that outlasts its weight and
 * looks at no stop request: the caller's code around the call must go on
 * without waiting for it.  Null (the default) for none. */
ZEL_API void zel_set_drawing_hook_for_test(void (*hook)(void *arg), void *arg);

/* For tests: a function that the engine's thread that gives free memory
 * back to the system (after a document is freed or a conversion ends)
 * calls, with `arg`, just before each time it does: it stands for a trim
 * that lasts.  Null (the default) for none. */
ZEL_API void zel_set_memory_return_hook_for_test(void (*hook)(void *arg), void *arg);

/* For tests and benches: returns once the memory asked to be given back
 * so far has been (no request pending, no trim under way; a trim waits
 * for a second without requests). */
ZEL_API void zel_wait_memory_returned_for_test(void);

/* For tests: a function that a page picture drawn in steps (see
 * zel_page_begin_drawing) calls on its own thread as it begins to
 * rasterise, without the document's lock, with `arg`: it stands for a
 * rasterisation that lasts.  Null (the default) for none. */
ZEL_API void zel_set_rasterizing_hook_for_test(void (*hook)(void *arg), void *arg);

/* For tests: how many of 200 paths of every kind of command the engine's
 * weighing reads otherwise than MuPDF's walker does (0: read alike), or
 * -1 when it walks every path (its MuPDF is not the one it reads paths
 * of directly, or the check at first use failed). */
ZEL_API int zel_check_path_reading_for_test(void);
/* The same check, and what it found in `said` (at most `size` bytes, its
 * end included): the first path read otherwise and the first call that
 * differs, or why every path is walked; empty when all are read alike. */
ZEL_API int zel_check_path_reading_said_for_test(char *said, size_t size);

/* For tests: the forecast of the last drawing of a page that ended on the
 * calling thread (a picture, a printed page, a page's text read), told
 * whatever its clock did.  foreseen_ms: the most it was foreseen to take,
 * in ms of processor time against the plain limit (what lists recorded
 * and calls made weigh, for its picture's size and share of the page, and
 * what the interpreter will read again); a drawing is ended early past
 * 1.5 times the limit.  ended_early: it was.  given_ms: the processor time
 * it had been given from its start when it ended; whole_ms: what the
 * limit gives its picture's size (0 both when it ran without a clock).
 * early_given_ms: the processor time its clock gave it from its start
 * right after it was ended early, before any later part of the drawing
 * was given time of its own (0 when it was not ended early).
 * carried_ms: the processor time earlier drawings of the same picture had
 * spent when it began, whose clock it went on with (the later tiles of a
 * printed page); 0 for a drawing that started its clock.
 * pixels_given_ms: the processor time its pixels were given as its
 * recorded lists were done, from that moment (-1 when it recorded none).
 * Returns 0, or -1 when no drawing has ended on the thread. */
typedef struct zel_drawing_forecast_for_test {
    double foreseen_ms;
    int ended_early;
    double given_ms;
    double whole_ms;
    double early_given_ms;
    double carried_ms;
    double pixels_given_ms;
} zel_drawing_forecast_for_test;
ZEL_API int zel_get_drawing_forecast_for_test(zel_drawing_forecast_for_test *out);

/* For tests: how many times printing has read and recorded a page, in the
 * whole process so far (a page printed in tiles that share its recording
 * counts once). */
ZEL_API int zel_get_print_recordings_for_test(void);
/* For tests: how many pages' recordings documents keep now for further
 * tiles (ZEL_PRINT_TILES_FOLLOW), over all documents. */
ZEL_API int zel_get_print_kept_for_test(void);

/* For tests: how many glyph outlines the weighing of drawings has read,
 * in the whole process so far (a glyph is read once per document). */
ZEL_API int zel_get_glyph_outlines_read_for_test(void);
/* The same count, and in `said` (at most `size` bytes, its end included)
 * the last glyph whose outline was read: "glyph 1 of Own at 128.0 px"
 * (its id, its font's name and its em in pixels where it was weighed). */
ZEL_API int zel_get_glyph_outline_read_said_for_test(char *said, size_t size);

/* For tests: how many bytes of PDF content the walks before pages run
 * have scanned for the forms they read again, in the whole process so
 * far. */
ZEL_API long long zel_get_content_scanned_for_test(void);

/* For tests: how many glyphs of stroked text pictures made in bands have
 * had drawn in their bands, in the whole process so far (a glyph drawn in
 * two bands counts twice). */
ZEL_API long long zel_get_band_stroked_glyphs_for_test(void);

/* What the document's last page picture or printed page weighed, in units
 * of drawing work (about 200 ns of MuPDF's rasterising each): the calls it
 * made and those it foresaw, at the size drawn.  For measuring the weights
 * against what drawing really costs; 0 for a null document. */
ZEL_API double zel_document_get_drawing_work(zel_document_s *doc);

/* ---- Printing and picture placement ------------------------------------ */

/* Position of the pixmap's top-left pixel on the picture of the whole page
 * at the zoom and rotation it was rendered with, so that a caller can draw
 * page-anchored marks (watermarks) that line up across areas.  Both
 * pointers may be null; a null pixmap gives ZEL_ERROR_ARGUMENT and (0, 0). */
ZEL_API zel_result zel_pixmap_get_origin(zel_pixmap *pix, int *x, int *y);

/* Option bits of zel_print_get_page_pixmap(). */
#define ZEL_PRINT_BODY 0x1        /* the page's content */
#define ZEL_PRINT_ANNOTS 0x2      /* annotations and form fields */
#define ZEL_PRINT_SEALS 0x4       /* seals and signature fields */
#define ZEL_PRINT_GREY 0x10       /* 2 bytes per pixel: grey level, then alpha */
#define ZEL_PRINT_JOB 0x20        /* set by every print request; no effect */
#define ZEL_PRINT_BACKGROUND 0x100 /* an OFD page's Background templates; left
                                      out of print without it */
/* A page printed in several tiles is read once and drawn under one clock.
 * ZEL_PRINT_TILES_FOLLOW: further tiles of this page follow; the document
 * keeps what the page recorded (once, for the whole page) and its clock
 * for them.  ZEL_PRINT_FURTHER_TILE: a further tile of the page the
 * calling thread printed last with ZEL_PRINT_TILES_FOLLOW: it replays that
 * recording, without reading the document, and goes on with that clock.
 * A request that does not match the kept one (another page, zoom,
 * resolution or options, another thread, or nothing kept) reads the page
 * again with a clock of its own.  The caller leaves the second bit out
 * after changing the document.  What is kept goes with the request that
 * has the second bit without the first (the last tile), with any request
 * without the second, with zel_print_end(), and when the document
 * closes. */
#define ZEL_PRINT_TILES_FOLLOW 0x200
#define ZEL_PRINT_FURTHER_TILE 0x400

/* A print's end, however it ends (its last tile printed, stopped or
 * failed between tiles): drops what the calling thread's page printed in
 * tiles kept for tiles that will not come, which would otherwise stay
 * until the document's next print or its close.  Nothing when nothing is
 * kept, or when another thread's print keeps it.  Called with the
 * document's lock, as the print requests are; a null doc does nothing. */
ZEL_API void zel_print_end(zel_document_s *doc);

/* Renders a part of a 1-based page for printing.  box: x0, y0, x1, y1 in
 * page pixels; zoom: output pixels per page pixel (the printer's dots per
 * inch / 96), so the picture is about (x1 - x0) x zoom by (y1 - y0) x zoom
 * pixels, each edge rounded as zel_page_get_custom_pixmap() rounds it; no
 * rotation.  Annotations print as their print flags say.  boxes: boxCount
 * further areas (x0, y0, x1, y1 each, page pixels); when given, only what
 * lies inside them is drawn and the rest of the picture stays white.  The
 * engine reads boxes during the call only; the caller frees them.  extra
 * must be 0; dpiY and dpiX are the device's resolution, which must be
 * positive (the picture's size comes from zoom alone).  Returns a new
 * pixmap (4 bytes per pixel, or 2 with ZEL_PRINT_GREY), released with
 * zel_drop_pixmap(), or null on failure (zel_get_last_error()). */
ZEL_API zel_pixmap *zel_print_get_page_pixmap(zel_document_s *doc, int64_t page, int extra,
                                              const float box[4], int options, float zoom,
                                              const float *boxes, int boxCount, float dpiY,
                                              float dpiX);
/* The same picture in the three steps of a page view's drawing (see
 * zel_page_begin_drawing): zel_print_begin_drawing() checks the request as
 * zel_print_get_page_pixmap() does, reads the page and records what it
 * prints, holding the document's lock; zel_drawing_rasterize() makes the
 * pixels without it; zel_drawing_finish() draws an OFD page's seals and
 * hands over the pixmap (2 bytes a pixel with ZEL_PRINT_GREY), holding the
 * lock again.  *out is null on failure. */
ZEL_API zel_result zel_print_begin_drawing(zel_document_s *doc, int64_t page, int extra,
                                           const float box[4], int options, float zoom,
                                           const float *boxes, int boxCount, float dpiY,
                                           float dpiX, zel_drawing **out);

/* ---- Page text and fonts ---------------------------------------------- */

/* The text of a page's content (annotations and seals are not page text),
 * glyph by glyph in reading order: for OFD, lines by baseline from top to
 * bottom and each line left to right (templates and page content merged);
 * for PDF, the order of MuPDF's blocks and lines.  The document keeps every
 * page's text once read, under the page's identity (not its handle or
 * number), in a cache of at most 64 MiB of glyphs, the pages used longest
 * ago leaving first; deleting a page drops its text, closing the document
 * all.  *text is a new reference to the page's text, released with
 * zel_page_free_text(); glyph handles stay valid until then (also after the
 * document has closed). */
ZEL_API zel_result zel_page_load_text(fz_page_s *page, zel_text_s **text);
ZEL_API int zel_page_glyph_count(fz_page_s *page, zel_text_s *text);
/* Glyph 0 .. count - 1, or null. */
ZEL_API zel_glyph_s *zel_page_get_glyph(fz_page_s *page, zel_text_s *text, int index);
/* The glyph's character (a Unicode code point, never cut to 16 bits), its
 * box in page pixels, and where it comes from: for OFD the ID of the
 * TextObject that drew it; for PDF the block and the line in that block of
 * MuPDF's structured text, as block << 16 | line.  Neighbouring glyphs of
 * one object or line share it.  Any out-pointer may be null. */
ZEL_API zel_result zel_page_get_glyph_info(fz_page_s *page, zel_glyph_s *glyph, int *character,
                                           float *left, float *top, float *width, float *height,
                                           int *text_ref);
/* What separates a glyph from the one before it in reading order: nothing,
 * a gap wider than about a third of the font size (read as a space; OFD
 * only, since MuPDF puts space characters into PDF text), or a line end.
 * The page's first glyph is joined.  Text made from glyphs puts a space or
 * a line break before each glyph accordingly. */
#define ZEL_GLYPH_JOINED 0
#define ZEL_GLYPH_SPACE 1
#define ZEL_GLYPH_LINE 2
ZEL_API int zel_page_get_glyph_break(fz_page_s *page, zel_glyph_s *glyph);
/* The glyph's quad in page pixels, as a polygon: upper left, upper right,
 * lower right, lower left, each x then y (turned text has turned quads). */
ZEL_API zel_result zel_page_get_glyph_quad(fz_page_s *page, zel_glyph_s *glyph, float quad[8]);
/* Gives up a reference to a page's text.  Null allowed. */
ZEL_API void zel_page_free_text(fz_page_s *page, zel_text_s *text);
/* Diagnostics of the document's text cache: the pages it holds, the page
 * texts read since the document was opened (a page found in the cache is
 * not read), and the bytes it holds.  Any pointer may be null; 0 for a
 * null or closed document. */
ZEL_API void zel_text_cache_stats(zel_document_s *doc, int *pages, int64_t *extractions,
                                  int64_t *bytes);
/* The bytes of glyphs the document's text cache may hold; <= 0 restores
 * 64 MiB.  Texts over it leave at once, the least recently used first. */
ZEL_API void zel_text_cache_set_budget(zel_document_s *doc, int64_t bytes);

/* ---- Search ------------------------------------------------------------ */

/* Searches one page's text (from zel_page_load_text) for a keyword, UTF-8.
 * Matching (docs/engine.md, "Searching text"):
 * - code points compared, folded with MuPDF's lower-casing unless
 *   match_case; no other folding (full-width A is not A, "ß" not "ss");
 * - a run of spaces in the keyword matches white-space glyphs and breaks
 *   (a gap or a line end); spaces at the keyword's ends are dropped;
 * - a line end or gap between two CJK glyphs matches nothing, so a word
 *   wrapped onto the next line is found; between others it is a space;
 * - whole_word: the glyph before the hit and the one after it must not be
 *   a letter or digit of the script of the hit's edge glyph (digits 0-9
 *   count as Latin; a combining mark goes with its base): "中国" is a word
 *   in "中国abc" but not in "中国人", "2023" in "2023年", "abc" not in
 *   "abc123".
 * An empty keyword, one of spaces only or one that is not valid UTF-8 is
 * refused (null, ZEL_ERROR_ARGUMENT).  Returns a cursor on the first hit,
 * or with backwards on the last; null when there is none.  On a hit the
 * cursor takes over the caller's reference to text (the caller no longer
 * frees it); on null the caller keeps it.  A cursor holds no page and
 * stays usable after the document closes; every hit is a starting glyph at
 * which the keyword matches, so hits may overlap. */
ZEL_API fz_search_result_s *zel_search_keyword(zel_document_s *doc, zel_text_s *text,
                                               const char *keyword, int whole_word,
                                               int match_case, int backwards);
/* Moves the cursor to the next hit after its current one (prev: before
 * it) and returns it; null when there is none, and the cursor stays on
 * its hit, still to be freed. */
ZEL_API fz_search_result_s *zel_search_next(fz_search_result_s *search);
ZEL_API fz_search_result_s *zel_search_prev(fz_search_result_s *search);
/* The current hit: its first glyph's index in the page text and its number
 * of glyphs (white space inside it included, breaks not).  Either pointer
 * may be null. */
ZEL_API zel_result zel_search_get_info(fz_search_result_s *search, int *start, int *count);
/* The current hit's quads, one per reading line it covers, in page pixels:
 * 8 floats each, as zel_page_get_glyph_quad() gives them.  Returns the
 * number of quads and writes at most cap of them to xy (cap counts quads;
 * xy may be null with cap 0, to ask for the number first). */
ZEL_API int zel_search_get_quads(fz_search_result_s *search, float *xy, int cap);
/* Ends a search: frees the cursor and its reference to the page text.
 * doc may be null or closed; search may be null. */
ZEL_API void zel_search_free(zel_document_s *doc, fz_search_result_s *search);

/* ---- Custom tags: the semantic tree ------------------------------------
 * OFD documents keep it in their standard form: Document.xml's CustomTags
 * names a list, and each of its CustomTag entries a file whose root element
 * is a top-level tag; child elements are child tags, except ObjectRef (a
 * link to page content: PageRef the page's ID, the text an object's ID)
 * and ObjectData.  A PDF document keeps the same tree as one XML stream of
 * its catalog (/ZelCustomTags, in the export's shape); its links hold the
 * page object's number, the text and the glyph boxes taken when linking,
 * since PDF text has no lasting object a link could name.
 *
 * Tag handles stay at their address until the document closes; a tag that
 * was deleted, or replaced by an import, is refused (ZEL_ERROR_ARGUMENT)
 * and walks from it end.  The walk and name calls take no document: call
 * them only while the document is open.  Tag names are XML names without a
 * prefix (CJK letters are fine; blanks, "/", "&", ":" and a leading digit
 * are not).  Edits change the document in memory; only the tag files they
 * touch are written again at the next save. */
typedef struct zel_customtag_s zel_customtag_s;
typedef struct zel_tag_highlight_s zel_tag_highlight_s;

/* The first top-level tag, or null (no tags; not OFD; closed). */
ZEL_API zel_customtag_s *zel_customtag_root(zel_document_s *doc);
ZEL_API zel_customtag_s *zel_customtag_next(zel_customtag_s *tag);
/* The first child tag, or null. */
ZEL_API zel_customtag_s *zel_customtag_down(zel_customtag_s *tag);
/* The tag's local name (the engine's string, valid while the tag lives). */
ZEL_API const char *zel_customtag_get_name(zel_customtag_s *tag);
/* The tag's text, freed with zel_free(): the characters of the TextObjects
 * it links to, in link order; else its ObjectData; else its own trimmed
 * text; else *text is null (and the result 0). */
ZEL_API zel_result zel_customtag_get_text(zel_document_s *doc, zel_customtag_s *tag, char **text);
/* Where the tag's link is: the 1-based page and the top-left corner (page
 * pixels) of the first linked object that resolves, and a new highlight:
 * one piece per glyph of each linked TextObject and the box of any other
 * object, in link order.  A tag without links gives page 0 and no
 * highlight.  Links to missing pages or objects are skipped
 * (zel_customtag_get_report names them); when none resolves the result is
 * ZEL_ERROR_DAMAGED with page 0.  Each call makes a new highlight: one
 * block holding nothing of the document, freed with
 * zel_customtag_drop_highlight() (also after the document has closed). */
ZEL_API zel_result zel_customtag_get_pos(zel_document_s *doc, zel_customtag_s *tag, int *page,
                                         int *x, int *y, zel_tag_highlight_s **highlight);
ZEL_API zel_tag_highlight_s *zel_customtag_highlight_next(zel_tag_highlight_s *piece);
/* A piece's page (1-based) and box in page pixels; doc may be null. */
ZEL_API zel_result zel_customtag_get_highlight_info(zel_document_s *doc, zel_tag_highlight_s *piece,
                                                   int64_t *page, float *x, float *y, float *w,
                                                   float *h);
/* Frees a whole highlight, given its first piece; null is allowed. */
ZEL_API void zel_customtag_drop_highlight(zel_tag_highlight_s *highlight);
/* What is wrong, freed with zel_free(), or null when nothing is: for a tag,
 * its links that do not resolve ("object 0 missing on page 10"); for a
 * null tag, the tag files left out and why. */
ZEL_API char *zel_customtag_get_report(zel_document_s *doc, zel_customtag_s *tag);
/* New tags: a top-level tag (a new tag file, listed last), the last child
 * of a tag (under the parent's prefix), or a sibling right after (next) or
 * before (prv) a tag; a top-level sibling is a new file listed next to the
 * tag's own.  *out is the new tag. */
ZEL_API zel_result zel_customtag_add_root(zel_document_s *doc, const char *name,
                                          zel_customtag_s **out);
ZEL_API zel_result zel_customtag_add_down(zel_document_s *doc, zel_customtag_s *tag,
                                          const char *name, zel_customtag_s **out);
ZEL_API zel_result zel_customtag_add_next(zel_document_s *doc, zel_customtag_s *tag,
                                          const char *name, zel_customtag_s **out);
ZEL_API zel_result zel_customtag_add_prv(zel_document_s *doc, zel_customtag_s *tag,
                                         const char *name, zel_customtag_s **out);
/* Links the tag to the piece of page text text_ref of page (1-based): the
 * glyph's text reference of zel_page_get_glyph_info(), for OFD a
 * TextObject's ID, for PDF a line.  append 0 replaces the tag's links, 1
 * adds one unless it is there.  Anything but a TextObject of that page (its
 * content or templates), or a PDF line without glyphs there, is
 * ZEL_ERROR_ARGUMENT. */
ZEL_API zel_result zel_customtag_set_pos(zel_document_s *doc, zel_customtag_s *tag, int page,
                                         int text_ref, int append);
/* Deletes the tag and its subtree (a top-level tag's file is left out of
 * the next save). */
ZEL_API zel_result zel_customtag_delete(zel_document_s *doc, zel_customtag_s *tag);
/* The whole tree as XML, in the list's shape with each CustomTag holding
 * its tag's root element instead of FileLoc: *buffer (freed with
 * zel_free()) of *length bytes. */
ZEL_API zel_result zel_customtag_export_to_xml(zel_document_s *doc, char **buffer, int *length);
/* Replaces the whole tree by an export (or by any other XML document,
 * whose root becomes the one top-level tag): all of it or, when anything
 * is wrong (no DOCTYPE, at most 64 levels, at most 64 MiB), nothing. */
ZEL_API zel_result zel_customtag_import_from_xml(zel_document_s *doc, const char *data, int length);

/* The fonts of the active document (its Font resources; for PDF the fonts
 * of its pages), in the engine's order: the first, then each next, null
 * after the last.  Handles and texts stay the engine's, valid until the
 * next zel_font_get_font() on that document or its close; a text is never
 * null for a valid handle (empty when unknown). */
ZEL_API zel_font_s *zel_font_get_font(zel_document_s *doc);
ZEL_API zel_font_s *zel_font_next(zel_document_s *doc, zel_font_s *font);
ZEL_API const char *zel_font_get_family(zel_document_s *doc, zel_font_s *font);
ZEL_API const char *zel_font_get_name(zel_document_s *doc, zel_font_s *font);
ZEL_API const char *zel_font_get_charset(zel_document_s *doc, zel_font_s *font);
/* "TrueType", "OpenType", "CFF", "Type1" ...; for an OFD font that is not
 * embedded, "System". */
ZEL_API const char *zel_font_get_type(zel_document_s *doc, zel_font_s *font);
/* Adds a font file (name: its file name, UTF-8, of which only the last
 * part is used; data copied) to the active document of an OFD package as a
 * Font resource of its DocumentRes file; it is written with the next
 * save.  Returns the resource ID (> 0); the same file name with the same
 * bytes gives the ID it already has.  0 when the document cannot take it:
 * bytes that are no font, a PDF (ZEL_ERROR_UNSUPPORTED), no free ID. */
ZEL_API int zel_add_font_res(zel_document_s *doc, const char *name, const char *data, int length);
/* The installed font file that stands in for a font name which a document
 * does not embed: *path (freed with zel_free) and the face *index in it.
 * ZEL_ERROR_UNSUPPORTED when only the engine's built-in font remains. */
ZEL_API zel_result zel_font_find_substitute(const char *name, int bold, int italic, char **path,
                                            int *index);
/* 1 when horizontal text in a font of this name that the document does not
 * embed has its printable ASCII (! to ~) drawn half an em wide, as the
 * Chinese system fonts (宋体, 黑体, 楷体, 仿宋, 小标宋, and names the
 * engine does not know) set it: the substitute's wider Latin is narrowed
 * to that.  0 otherwise. */
ZEL_API int zel_font_ascii_half_em(const char *name);

/* ---- Signatures and seals ---------------------------------------------- */

/* A signature of the active document, and one place where it shows its
 * seal on a page.  Handles and the texts handed out for them stay valid
 * until the document is closed.  A PDF document's signatures are its
 * signature fields (/FT /Sig with a /V dictionary) in the form's order;
 * their places are the fields' widgets, drawn by their appearance. */
typedef struct zel_sign_s zel_sign_s;
typedef struct zel_page_sign_s zel_page_sign_s;
/* A seal component's function table (stOESWrapper of oes_api.h); the
 * engine calls its OES_Verify (with OES_GetErrMessage for the reason) only
 * for signature values of a form it cannot read itself. */
typedef struct stOESWrapper zel_sign_interface_s;

/* Results of zel_verify() other than ZEL_OK (intact, and signed by the key
 * of the certificate it names).  Compare the whole 64-bit value. */
#define ZEL_VERIFY_CHANGED ((zel_result)INT64_C(0x80002001))       /* a signed file differs */
#define ZEL_VERIFY_BAD_SIGNATURE ((zel_result)INT64_C(0x80002002)) /* a signature does not hold */
#define ZEL_VERIFY_CANNOT_VERIFY ((zel_result)INT64_C(0x80002003)) /* cannot be checked; the
                                                                      reason (Chinese) through
                                                                      zel_get_error_msg() */

/* The signatures in the document's order: the first, then each next; null
 * after the last and for a null document. */
ZEL_API zel_sign_s *zel_get_sign_list(zel_document_s *doc);
ZEL_API zel_sign_s *zel_get_sign_next(zel_document_s *doc, zel_sign_s *sign);
/* The signature whose seal covers the point (page pixels) of a 1-based
 * page; the one drawn last when seals overlap; null when none. */
ZEL_API zel_sign_s *zel_get_sign(zel_document_s *doc, long page, int x, int y);
/* Texts of a signature, UTF-8, never null for a valid handle (empty when
 * unknown).  PDF: name and signer the signer certificate's common name
 * (name: the seal's name for our seals), company the /Filter (our seals:
 * /Prop_Build /App /Name), flag the field's name, type "Sign" ("Seal" for
 * our seals), dosign_date /M, else the value's signing time.  OFD:
 * - name: the seal's name; for a "Sign" signature the signer's name;
 * - company: the provider's ProviderName, else its Company;
 * - version: the provider's Version;
 * - flag: the signature's ID;
 * - type: "Seal" (the default) or "Sign";
 * - signer: the common name of the signer's certificate;
 * - dosign_date: the signing time as "YYYYMMDDhhmmssZ" (UTC): the time the
 *   signature value holds, else Signature.xml's (China's time when it has
 *   no zone), else that text as written. */
ZEL_API const char *zel_sign_get_name(zel_document_s *doc, zel_sign_s *sign);
ZEL_API const char *zel_sign_get_company(zel_document_s *doc, zel_sign_s *sign);
ZEL_API const char *zel_sign_get_version(zel_document_s *doc, zel_sign_s *sign);
ZEL_API const char *zel_sign_get_flag(zel_document_s *doc, zel_sign_s *sign);
ZEL_API const char *zel_sign_get_type(zel_document_s *doc, zel_sign_s *sign);
ZEL_API const char *zel_sign_get_signer(zel_document_s *doc, zel_sign_s *sign);
ZEL_API const char *zel_sign_get_dosign_date(zel_document_s *doc, zel_sign_s *sign);
/* The places where the signature shows its seal, on existing pages, in the
 * document's order: the first, then each next; null after the last. */
ZEL_API zel_page_sign_s *zel_sign_get_page_sign(zel_sign_s *sign);
ZEL_API zel_page_sign_s *zel_page_sign_next(zel_page_sign_s *place);
/* The 1-based page of a place (page IDs are mapped on each call); 0 when
 * the page no longer exists. */
ZEL_API long zel_page_sign_get_pageno(zel_page_sign_s *place);
/* The visible part of the seal in page pixels, each edge rounded: its
 * Boundary cut by its Clip and by the page.  Any pointer may be null. */
ZEL_API zel_result zel_page_sign_get_rect(zel_document_s *doc, zel_page_sign_s *place, int *left,
                                          int *top, int *right, int *bottom);
/* Byte data of a signature, in two calls: with a null buffer *length
 * receives the size; with a buffer of *length bytes (at least the size)
 * the bytes are copied and *length set to their number.  A buffer too
 * small gives ZEL_ERROR_ARGUMENT and is left untouched.
 * - sign data: the SESeal (the seal the signature was made with); a "Sign"
 *   signature has none: length 0 and ZEL_OK;
 * - value content: the signature value file (SignedValue.dat) as stored. */
ZEL_API zel_result zel_get_doc_sign_data(zel_document_s *doc, zel_sign_s *sign, long *length,
                                         unsigned char *buffer);
ZEL_API zel_result zel_get_doc_sign_value_dat_content(zel_document_s *doc, zel_sign_s *sign,
                                                      long *length, unsigned char *buffer);
/* Verifies a signature: the digests of the files it lists, its value over
 * Signature.xml as stored, the seal maker's signature, and the validity of
 * the certificate and the seal at the signing time.  A PDF signature: its
 * /ByteRange (from the start, no overlap, nothing past the end, the only
 * gap its /Contents, ending a revision) and its CMS value over those bytes
 * (adbe.pkcs7.detached, ETSI.CAdES.detached, adbe.pkcs7.sha1; RSA, ECDSA,
 * SM2), or our seal's SES_Signature; later revisions keep it valid and add
 * "modified=document changed after signing: KINDS" to the report.  functions may be null
 * (a value of an unknown form then cannot be verified).  online 1 asks,
 * once the offline checks pass, whether the signer certificate was revoked:
 * OCSP at its AIA address, else its CRL (http and https only, 10 s and
 * 1 MB per answer); good keeps the answer and adds "online=online: good
 * (OCSP|CRL, time)" to the report, revoked gives ZEL_VERIFY_BAD_SIGNATURE
 * with the time and reason, and no address or no usable answer
 * ZEL_VERIFY_CANNOT_VERIFY ("无法在线验证：..."), the reason given once.  Returns ZEL_OK, ZEL_VERIFY_CHANGED,
 * ZEL_VERIFY_BAD_SIGNATURE or ZEL_VERIFY_CANNOT_VERIFY (or ZEL_ERROR_*
 * for bad handles).  Whether the signer is trusted is in the report. */
ZEL_API zel_result zel_verify(zel_document_s *doc, zel_sign_interface_s *functions,
                              zel_sign_s *sign, int online);
/* The online question of zel_verify asked apart from the document, so
 * that a program need not hold the document while it waits on the
 * network:
 * - zel_online_prepare verifies the signature offline (zel_verify with
 *   online 0, whose report it leaves) and, when that holds, copies what the
 *   question needs (the signer certificate and the value's certificates)
 *   into a request of its own; null when the offline checks fail, for a
 *   signature without a signer certificate and for bad handles;
 * - zel_online_ask asks the issuer as zel_verify does (OCSP, else the
 *   CRL; 10 s and 1 MB per answer) and keeps the answer in the request.  It
 *   uses no document: any thread may run it, one thread per request.
 *   Returns 0 good, 1 revoked, 2 could not check;
 * - zel_verify_answered is zel_verify with online 1 that takes the
 *   request's answer instead of asking.  A request never asked, or made
 *   for another signer, counts as "could not check";
 * - zel_online_free frees a request (null is allowed). */
typedef struct zel_online_s zel_online_s;
ZEL_API zel_online_s *zel_online_prepare(zel_document_s *doc, zel_sign_interface_s *functions,
                                         zel_sign_s *sign);
ZEL_API int zel_online_ask(zel_online_s *request);
ZEL_API zel_result zel_verify_answered(zel_document_s *doc, zel_sign_interface_s *functions,
                                       zel_sign_s *sign, const zel_online_s *request);
ZEL_API void zel_online_free(zel_online_s *request);
/* The outcome of the signature's last verification (made now when there
 * was none), as lines "key=value": state (valid, untrusted, invalid or
 * cannot), reason, changed (once per changed file, its path as the
 * signature names it), note (once per oddity of the value that was read
 * leniently), signer, seal, signtime, cert-from, cert-to (times as
 * "YYYYMMDDhhmmssZ").  "valid" needs a chain, at the signing time, to a
 * root in the trust folder ($MIRVEX_SEAL_TRUST, else the seal store's
 * "trust": $MIRVEX_SEAL_STORE or ~/.config/Mirvex/seals).  UTF-8, freed
 * with zel_free(); null for bad handles. */
ZEL_API char *zel_verify_get_report(zel_document_s *doc, zel_sign_s *sign);

/* ---- Sealing and seal deletion ------------------------------------------ */

/* Seals the active document of an OFD package with a seal of a seal
 * component (functions: its stOESWrapper table).  The engine asks the
 * component for its provider name (slot 0), the signing method (6), the
 * digest method (7) and the signing time (5), digests every file of the
 * package as the next save writes it (8), and signs the digest of the new
 * Signature.xml (10).  The seal's files go to Doc_N/Signs/Sign_K/
 * (Signature.xml, SignedValue.dat, Seal.esl with the seal data); the list
 * Signatures.xml gets the entry (and is made, with OFD.xml's Signatures
 * element, when missing).  No other file changes: earlier seals keep
 * verifying unless they cover the list (zel_sign_broken_by_sealing).
 *
 * x, y are the seal's top-left corner in page pixels; width and height its
 * size in millimetres, in (0, 500].  Nothing is asked of the component, and
 * nothing changes, when an argument is refused: a table without slot 0,
 * 5 - 8 or 10; an empty seal or seal id, or a seal over 64 MiB; a size out
 * of range; a page out of range or a range naming no page (ZEL_ERROR_PAGE);
 * an encrypted or repaired PDF (ZEL_ERROR_UNSUPPORTED).  A PDF gets one
 * signature field per seal in one update (docs/engine.md).  A refusal of the component is
 * ZEL_ERROR_SEAL_COMPONENT, and zel_get_error_msg() gives the component's
 * own text.  A failed call leaves the document as it was; a sealed one is
 * written by the next save. */
ZEL_API zel_result zel_simple_sign(zel_document_s *doc, zel_sign_interface_s *functions,
                                   unsigned char *sealData, long sealDataLen, const char *sealId,
                                   long sealIdLen, float width, float height, int x, int y,
                                   long page);
/* One signature shown at the same place on every page of a range: "all",
 * "odd", "even" or a list such as "1,3-5" (every page it names must
 * exist). */
ZEL_API zel_result zel_batch_sign(zel_document_s *doc, zel_sign_interface_s *functions,
                                  unsigned char *sealData, long sealDataLen, const char *sealId,
                                  long sealIdLen, float width, float height, int x, int y,
                                  const char *pages);
/* One signature whose seal is cut into strips across the pages of a range
 * (rangeKind 0 all, 1 odd, 2 even pages; at least two), at height y, each
 * strip flush with its page's edge.  distribution (firstShare s in (0, 1),
 * step k >= 1):
 * 0 pairs of pages: s at the right edge of the first, 1 - s at the left
 *   edge of the second (an odd last page pairs with the one before it);
 * 1 s, then (1 - s) / (n - 1) on each further page;
 * 2 1 / n on each page;
 * 3 s on the first page, then groups of k pages, each group the remaining
 *   1 - s in equal strips (a short last group in wider ones);
 * 4 groups of k pages, each group one whole seal in equal strips;
 * 5 the list "page-share,..." (shares as fractions, the pages in the range,
 *   each once, the shares adding up to at most 1).
 * Strips follow each other on the seal in page order (list order for 5). */
ZEL_API zel_result zel_crosspage_sign(zel_document_s *doc, zel_sign_interface_s *functions,
                                      unsigned char *sealData, long sealDataLen,
                                      const char *sealId, long sealIdLen, float width,
                                      float height, float firstShare, int y, int rangeKind,
                                      int distribution, int step, const char *shares);
/* Removes a signature: its list entry, Signature.xml, SignedValue.dat and
 * its seal file unless another signature names it; MaxSignId stays.  No
 * component is called (functions may be null).  Refused with
 * ZEL_ERROR_SEAL_COVERED, the text naming that seal, when another seal that
 * verifies intact now covers a file the deletion removes or changes.  The
 * handle stays valid until the document is closed: other calls on it fail,
 * and zel_get_sign_next() from it still gives the signature after it. */
ZEL_API zel_result zel_delete_sign(zel_document_s *doc, zel_sign_interface_s *functions,
                                   zel_sign_s *sign);
/* 1 when sealing the document now would change a file that the signature
 * covers (the signature list, or OFD.xml when it has to name a new list),
 * so that it would no longer verify; 0 otherwise and for bad handles.  A
 * signing service asks the user before sealing over such a seal. */
ZEL_API int zel_sign_broken_by_sealing(zel_document_s *doc, zel_sign_s *sign);

/* ---- Page editing ------------------------------------------------------ */

/* Edits of the page sequence of an OFD (its active document) or PDF
 * document.  Numbers count from 1 and are checked: a page outside
 * 1 .. count, a position outside 1 .. count + 1 or deleting the only page
 * fail with ZEL_ERROR_PAGE and change nothing.  Page handles keep showing
 * the page they were loaded for; zel_load_page() gives the page that is at
 * a position now.  An OFD document writes its changes on the next save. */

/* Deletes a page; the later pages move down by one.  OFD: its Page entry,
 * content file and annotation-list entry go. */
ZEL_API zel_result zel_delete_page(zel_document_s *doc, int64_t page);
/* Inserts an empty page so that it becomes page `position`; the box is x,
 * y, width, height in millimetres (OFD: the page's Area; PDF: its
 * MediaBox in points).  Width and height must lie in (0, 5080].  Returns a
 * handle of the new page, or null (zel_get_last_error()). */
ZEL_API fz_page_s *zel_insert_page_with_box(zel_document_s *doc, int64_t position, float x,
                                            float y, float w, float h);
/* Inserts pages of another file of the same kind, the first of them at
 * `position`.  pages: "*" for all, or a list such as "1,3,5-7" (distinct
 * pages in the order first named; a range a-b ends at b, starts at least at
 * 1; pieces naming no page are skipped); a text naming no page fails with
 * ZEL_ERROR_ARGUMENT.  OFD: with their templates and every resource they
 * use, under new IDs; annotations and seals stay behind.  Another kind of
 * file (PDF into OFD, OFD into PDF, a picture) fails with
 * ZEL_ERROR_UNSUPPORTED.  A document's own file is read as last saved. */
ZEL_API zel_result zel_insert_page_from_file(zel_document_s *doc, const char *file,
                                             const char *pages, int position);
/* Moves page `from` so that it becomes page `to`; the pages between shift
 * by one towards the gap.  from == to changes nothing. */
ZEL_API zel_result zel_move_page_to(zel_document_s *doc, int from, int to);

/* ---- Annotations -------------------------------------------------------- */

/* One annotation of a page.  The document owns it: every page handle of the
 * page (and printing, which loads its own page) sees the same annotation
 * under the same handle, whose address never changes.  A deleted
 * annotation's handle stays valid, dead, until the document is closed;
 * every call on a dead handle fails with ZEL_ERROR_ARGUMENT or answers its
 * neutral value.  Widgets (form fields, signatures) and pop-up notes are no
 * annotations here: a pop-up goes with the annotation it belongs to.
 *
 * Coordinates are page pixels (see above); rectangles are left, top, right,
 * bottom.  Colours are three components from 0 to 1 with the count 3,
 * opacity 0 to 1, line widths page pixels, dates seconds since 1970-01-01
 * UTC.  Every changing call checks its values first (a number that is not
 * finite or beyond 1e6 in size, a negative width, an opacity or colour
 * component outside 0..1, a rectangle whose right lies left of its left or
 * whose bottom lies above its top) and refuses them with
 * ZEL_ERROR_ARGUMENT, changing nothing.  A change is drawn by the next
 * rendering of any handle of the page and written by the next save;
 * hiding is the session's own state and is never written. */
typedef struct zel_annot_s zel_annot_s;

/* Engine annotation types (zel_annot_type_e). */
enum {
    ZEL_ANNOT_UNKNOWN = -1,
    ZEL_ANNOT_TEXT = 0,
    ZEL_ANNOT_LINK = 1,
    ZEL_ANNOT_FREE_TEXT = 2,
    ZEL_ANNOT_LINE = 3,
    ZEL_ANNOT_SQUARE = 4,
    ZEL_ANNOT_CIRCLE = 5,
    ZEL_ANNOT_POLYGON = 6,
    ZEL_ANNOT_POLYLINE = 7,
    ZEL_ANNOT_HIGHLIGHT = 8,
    ZEL_ANNOT_UNDERLINE = 9,
    ZEL_ANNOT_SQUIGGLY = 10,
    ZEL_ANNOT_STRIKEOUT = 11,
    ZEL_ANNOT_STAMP = 12,
    ZEL_ANNOT_CARET = 13,
    ZEL_ANNOT_INK = 14,
    ZEL_ANNOT_POPUP = 15,
    ZEL_ANNOT_FILE_ATTACHMENT = 16,
    ZEL_ANNOT_SOUND = 17,
    ZEL_ANNOT_MOVIE = 18,
    ZEL_ANNOT_WIDGET = 19,
    ZEL_ANNOT_SCREEN = 20,
    ZEL_ANNOT_PRINTER_MARK = 21,
    ZEL_ANNOT_TRAP_NET = 22,
    ZEL_ANNOT_WATERMARK = 23,
    ZEL_ANNOT_3D = 24,
    ZEL_ANNOT_ADD_SEAL = 25,
    ZEL_ANNOT_PICTURE = 26,
    ZEL_ANNOT_TEXT_WATERMARK = 27,
    ZEL_ANNOT_PICTURE_WATERMARK = 28,
    ZEL_ANNOT_ARROW = 29,
    ZEL_ANNOT_NOTE_BOX = 30,
    ZEL_ANNOT_HANDWRITING = 31,
    ZEL_ANNOT_PRINT_MASK = 32,
    ZEL_ANNOT_DISPLAY_MASK = 33,
    ZEL_ANNOT_CLOUD = 34
};
typedef int zel_annot_type_e;

/* A point in page pixels, passed by value. */
typedef struct zel_point {
    float x, y;
} zel_point;

/* The annotations of the page in page order (the order they are drawn in):
 * the first, then each next; null after the last.  zel_annot_next skips
 * deleted annotations, so a walk may delete the current one and go on. */
ZEL_API zel_annot_s *zel_get_all_annot_in_page(fz_page_s *page);
ZEL_API zel_annot_s *zel_annot_next(zel_annot_s *annot);
/* The annotation at a point: the last in page order whose rectangle holds
 * the point (edges included), passing over hidden ones; a text or picture
 * watermark written into the document only when nothing else is there.
 * Null when none. */
ZEL_API zel_annot_s *zel_get_annot(fz_page_s *page, float x, float y);

/* The engine type; ZEL_ANNOT_UNKNOWN for a null or dead handle.  OFD: the
 * Parameter "zel.type", else a known Subtype, else the standard Type (Link
 * 1, Highlight 8, Stamp 12, Watermark 23, Path -1).  PDF: the key
 * /ZelType, else the subtype by name. */
ZEL_API zel_annot_type_e zel_annot_get_type(zel_annot_s *annot);
/* Flags, non-zero for yes; 0 for a null or dead handle.  Read-only: OFD
 * ReadOnly (absent counts as read-only, as the standard's default says),
 * PDF ReadOnly or Locked.  Visible (shown on screen): OFD Visible (default
 * true), PDF neither Hidden nor NoView.  Hide: hidden in this session by
 * zel_annot_set_hide(). */
ZEL_API int zel_annot_is_readonly(zel_annot_s *annot);
ZEL_API int zel_annot_is_visable(zel_annot_s *annot);
ZEL_API int zel_annot_is_hide(zel_annot_s *annot);
/* Author and note, UTF-8, never null for a live handle (empty when
 * absent); null for a null or dead handle.  Valid until the same text is
 * set again or the document is closed. */
ZEL_API const char *zel_annot_get_creator(zel_annot_s *annot);
ZEL_API const char *zel_annot_get_remark(zel_annot_s *annot);
/* The date: OFD the Parameter "zel.date", else LastModDate (a date, or a
 * date and time after a blank or "T"; without a zone in local time); PDF
 * /M.  0 when there is none, and for a null or dead handle. */
ZEL_API uint32_t zel_annot_get_date(zel_annot_s *annot);
/* The rectangle (OFD: the Appearance's Boundary; PDF: /Rect). */
ZEL_API zel_result zel_annot_get_rect(zel_annot_s *annot, float rect[4]);

/* Deletes the annotation from its page (the handle goes dead). */
ZEL_API zel_result zel_delete_annot(zel_annot_s *annot);
/* Leaves the annotation out of screen and print pictures, or draws it
 * again; it stays in the page's list.  Not a change of the document. */
ZEL_API zel_result zel_annot_set_hide(zel_annot_s *annot);
ZEL_API zel_result zel_annot_cancel_hide(zel_annot_s *annot);
/* Moves the annotation to the rectangle; a new size scales its
 * appearance (OFD: the Boundary and CTM of its units; PDF: the appearance
 * follows /Rect, and /L, /Vertices, /InkList and /QuadPoints go along). */
ZEL_API zel_result zel_annot_set_rect(zel_annot_s *annot, const float rect[4]);
ZEL_API zel_result zel_annot_set_date(zel_annot_s *annot, uint32_t date);
ZEL_API zel_result zel_annot_set_creator(zel_annot_s *annot, const char *creator);
ZEL_API zel_result zel_annot_set_remark(zel_annot_s *annot, const char *remark);

/* Creating.  zel_create_annot adds an annotation of a type to the page
 * (not a pop-up, widget or unknown type: ZEL_ERROR_ARGUMENT), printable,
 * visible and not read-only, dated now, with an empty rectangle and
 * nothing drawn; the caller then gives it its rectangle and its shape, and
 * deletes it when a step fails.  The engine draws the shapes it was given
 * itself, in the style set below (default: neither stroked nor filled
 * until a colour is set, lines 1 pixel wide, opaque); the style calls fail with ZEL_ERROR_UNSUPPORTED on an
 * annotation whose shape the engine did not draw in this session. */
ZEL_API zel_annot_s *zel_create_annot(fz_page_s *page, zel_annot_type_e type);
/* The shape: the rectangle with opposite corners a and b. */
ZEL_API zel_result zel_annot_set_rect_path(zel_annot_s *annot, zel_point a, zel_point b);
ZEL_API zel_result zel_annot_set_strokecolor(zel_annot_s *annot, const float *color, int count);
ZEL_API zel_result zel_annot_set_fillcolor(zel_annot_s *annot, const float *color, int count);
ZEL_API zel_result zel_annot_set_alpha(zel_annot_s *annot, float alpha);
ZEL_API zel_result zel_annot_set_width(zel_annot_s *annot, float width);
/* The shape: the straight line from a to b. */
ZEL_API zel_result zel_annot_set_line_path(zel_annot_s *annot, zel_point a, zel_point b);
/* The shape as path text in page pixels: commands standing alone, each
 * with its complete group of numbers: S or M x y (start), L x y, Q x1 y1
 * x y, B x1 y1 x2 y2 x y, A rx ry angle large sweep x y, and C (close).
 * Numbers are finite ("1.2e-05" allowed) and within the coordinate
 * limit; at most the reader's path command limit.  An empty or unreadable
 * text, or one that draws no segment, is refused (ZEL_ERROR_ARGUMENT). */
ZEL_API zel_result zel_annot_set_path(zel_annot_s *annot, const char *path);
/* Leaves the annotation off the screen for good (OFD Visible="false",
 * PDF /F NoView); it still prints.  Written by the next save. */
ZEL_API zel_result zel_annot_disable_visable(zel_annot_s *annot);

/* Sub-nodes: the parts an annotation is drawn from, each with an id (OFD:
 * a new object ID; PDF: 1, 2, ... per annotation).  Text boxes (types 2
 * and 30) start with one "TextObject".  zel_annot_query_sub_nodes with no
 * buffer answers their number; with one, fills in up to count ids and
 * answers how many (text lines first, then paths); -1 when refused.
 * zel_annot_append_sub_node adds one of a kind ("TextObject" or
 * "PathObject") and writes its id; another kind is refused. */
ZEL_API int zel_annot_query_sub_nodes(zel_annot_s *annot, uint64_t *ids, int count);
ZEL_API zel_result zel_annot_append_sub_node(zel_annot_s *annot, const char *kind, uint64_t *id);
/* A text sub-node: its box (text is clipped to it; default the
 * annotation's rectangle), its one line of text, the font family (resolved
 * as page text resolves it; OFD names it in a Font resource, not
 * embedded), the size in points (0 < size <= 1000), the weight (100 to
 * 1000; 700 and more is bold), italic, the colour, and where the line
 * starts (x, y of its top, page pixels; count 2): the engine puts the
 * baseline the drawing font's ascent lower. */
ZEL_API zel_result zel_annot_set_rect_with_id(zel_annot_s *annot, uint64_t id, const float rect[4]);
ZEL_API zel_result zel_annot_set_contents_with_id(zel_annot_s *annot, uint64_t id, const char *text);
ZEL_API zel_result zel_annot_set_font_with_id(zel_annot_s *annot, uint64_t id, const char *family);
ZEL_API zel_result zel_annot_set_font_size_with_id(zel_annot_s *annot, uint64_t id, float size);
ZEL_API zel_result zel_annot_set_weight_with_id(zel_annot_s *annot, uint64_t id, int weight);
ZEL_API zel_result zel_annot_set_italic_with_id(zel_annot_s *annot, uint64_t id, int italic);
ZEL_API zel_result zel_annot_set_fillcolor_with_id(zel_annot_s *annot, uint64_t id, const float *color,
                                                   int count);
ZEL_API zel_result zel_annot_set_textcode_position_with_id(zel_annot_s *annot, uint64_t id,
                                                           const double *position, int count);

/* A free-hand stroke: the points (x, y pairs of floats, page pixels) in
 * their order, joined by straight lines with round caps and joins.  The
 * points are copied; 1 to 1000000 finite points within the coordinate
 * limit, else ZEL_ERROR_ARGUMENT. */
ZEL_API zel_result zel_annot_set_pen_path(zel_annot_s *annot, const float *points, int count);
/* A path sub-node ("PathObject", drawn after the text lines in the order
 * added): its path (as zel_annot_set_path takes it), its line width
 * (finite, >= 0; default 1) and its stroke colour (count 3; unset: not
 * drawn).  Its box is set with zel_annot_set_rect_with_id.  An id that is
 * not a sub-node of that kind is refused (ZEL_ERROR_ARGUMENT). */
ZEL_API zel_result zel_annot_set_path_with_id(zel_annot_s *annot, const char *path, uint64_t id);
ZEL_API zel_result zel_annot_set_width_with_id(zel_annot_s *annot, uint64_t id, float width);
ZEL_API zel_result zel_annot_set_strokecolor_with_id(zel_annot_s *annot, const float *color, int count,
                                                     uint64_t id);
/* A picture sub-node ("CompositeObject"): the picture resource it shows
 * (an id that zel_document_add_picture_watermark gave), scaled into its
 * box (zel_annot_set_rect_with_id) and turned about the box's centre by
 * its own turn and the annotation's (zel_annot_set_rotate, which refuses
 * an annotation that is neither a watermark nor has a picture sub-node),
 * in finite degrees.  An unknown resource or sub-node is refused
 * (ZEL_ERROR_ARGUMENT).  On PDF the annotation becomes a Stamp. */
ZEL_API zel_result zel_annot_set_composite_id_with_id(zel_annot_s *annot, int res, uint64_t id);
ZEL_API zel_result zel_annot_set_rotate_with_id(zel_annot_s *annot, uint64_t id, float degrees);

/* Where a link annotation (type 1) leads when clicked; each replaces the
 * one before.  A page of the document (1-based) at x, y (page pixels of
 * that page), an address (non-empty UTF-8, kept as given), or an OFD
 * attachment by its position in the attachment list (from 0; a PDF
 * document answers ZEL_ERROR_ARGUMENT).  OFD: a CLICK action on an
 * invisible path over the link's area; PDF: /A GoTo or URI.  A page out
 * of range, an empty address or an unknown attachment: ZEL_ERROR_ARGUMENT. */
ZEL_API zel_result zel_annot_set_link_goto(zel_annot_s *annot, int page, float x, float y);
ZEL_API zel_result zel_annot_set_link_uri(zel_annot_s *annot, const char *uri);
ZEL_API zel_result zel_annot_set_link_attachment(zel_annot_s *annot, int index);

/* ---- Watermarks written into documents (zel-watermark.cpp) ------------- */

/* A watermark is one resource of the document (a text or a picture at its
 * natural size, unrotated) and, on each page that carries it, one
 * annotation of type ZEL_ANNOT_TEXT_WATERMARK or _PICTURE_WATERMARK that
 * names the resource by its id (zel_annot_set_composite_id) and places it
 * with zel_annot_set_rect (the unrotated box) and zel_annot_set_rotate.
 *
 * The two resource calls store one resource and return its id (> 0) in
 * *id; they make no annotation: anchor, offsets, scale, rotation, pages and
 * creator are the request's, which the caller applies per page.  They
 * refuse with ZEL_ERROR_ARGUMENT, storing nothing: an empty text, or one
 * longer than ZEL_WATERMARK_MAX_TEXT characters; a size
 * <= 0 or > 1000 pt; a colour that is not "#FFRRGGBB"; an opacity outside
 * 0..1; a scale <= 0; a number that is not finite; an anchor outside 0..8;
 * bytes that are not a PNG, are larger than 64 MiB, or whose picture is not
 * width x height.  OFD and PDF documents take them; other kinds answer
 * ZEL_ERROR_UNSUPPORTED. */
/* A watermark is one line on a page: at the smallest size a reader still
 * makes out, a line across the widest paper holds a few thousand
 * characters, and a longer text shows nothing more while its resource
 * grows by each character's advance. */
#define ZEL_WATERMARK_MAX_TEXT 2000
ZEL_API zel_result zel_document_add_text_watermark(zel_document_s *doc, const char *text, const char *family,
                                                   int size, int anchor, int xOffset, int yOffset,
                                                   const char *color, const char *pages,
                                                   const char *creator, float opacity, float scale,
                                                   float rotate, int *id);
ZEL_API zel_result zel_document_add_picture_watermark(zel_document_s *doc, const unsigned char *png,
                                                      size_t len, int width, int height, int anchor,
                                                      int xOffset, int yOffset, const char *pages,
                                                      const char *creator, float opacity, float scale,
                                                      float rotate, int *id);
/* The box of a one-line text at a size in points, in page pixels: the sum
 * of the advances by the width, ascender to descender by the height.
 * zel_calc_text_size measures in the default watermark family ("宋体");
 * the other in the given one, as the resource will draw it. */
ZEL_API zel_result zel_calc_text_size(zel_document_s *doc, const char *text, float *width, float *height,
                                      float size);
ZEL_API zel_result zel_calc_text_size_family(zel_document_s *doc, const char *text, const char *family,
                                             float *width, float *height, float size);
/* The size of a watermark: width and height times the scale.  The last
 * argument is not used. */
ZEL_API zel_result zel_calc_watermark_size(zel_document_s *doc, float *outWidth, float *outHeight,
                                           float width, float height, float scale, float unused);
/* Watermark annotations only (types 27 and 28): the resource drawn (an id
 * the document has), whether it lies over the content (0) or under it (1),
 * and its turn in degrees, clockwise on the page, about the box's centre.
 * The rectangle stays the unrotated box; the drawing covers the turned
 * one. */
ZEL_API zel_result zel_annot_set_composite_id(zel_annot_s *annot, int id);
ZEL_API zel_result zel_annot_set_blend_mode(zel_annot_s *annot, int mode);
ZEL_API zel_result zel_annot_set_rotate(zel_annot_s *annot, float degrees);
/* 1 when a page of the document carries a watermark annotation of type 27
 * or 28, read from the annotation files (PDF: the pages' annotation
 * lists) alone; 0 otherwise. */
ZEL_API int zel_document_has_watermark(zel_document_s *doc);

/* XML files named `name` (the last part of their path, as "Annotations.xml")
 * that the engine has parsed since it was started, over all documents: a
 * figure for benchmarks and tests. */
ZEL_API int64_t zel_library_count_xml_parses(const char *name);

/* ---- Outline, bookmarks and actions ----------------------------------- */

/* Nodes (fz_outline_s) of the outline and of the bookmark list are the
 * engine's and live until the document is closed; a deleted bookmark's node
 * stays, dead (every call on it fails or answers null).  Destinations are
 * resolved at every call from the page they name, so they follow page
 * edits; a destination whose page no longer exists (or never did) gives
 * page 0 and ZEL_ERROR_PAGE.  Positions are page pixels of the target page.
 *
 * Bookmarks: an OFD document's Bookmarks; for PDF the engine's own list
 * (kept in the catalog, each entry also a named destination).  The active
 * document's, in the file's order, then as added. */
ZEL_API int zel_bookmark_count(zel_document_s *doc);
/* The node of a 0-based index, or null. */
ZEL_API fz_outline_s *zel_bookmark_get_by_index(zel_document_s *doc, int index);
/* Name and destination kind ("XYZ", "Fit", "FitH", "FitV", "FitR"); new
 * texts freed with zel_free(), null for a dead node or bad handles. */
ZEL_API char *zel_bookmark_get_name(zel_document_s *doc, fz_outline_s *node);
ZEL_API char *zel_bookmark_get_type(zel_document_s *doc, fz_outline_s *node);
/* Page and top-left corner of the destination.  *page is written also on
 * failure (0 for a page that does not exist). */
ZEL_API zel_result zel_bookmark_get_pos(zel_document_s *doc, fz_outline_s *node, int *page, int *x,
                                        int *y);
/* Zoom (0 when none) and the far corner of a FitR destination (else the
 * top-left corner again).  *zoom is written also on failure. */
ZEL_API zel_result zel_bookmark_get_pos2(zel_document_s *doc, fz_outline_s *node, float *zoom,
                                         int *x, int *y);
/* Appends a bookmark with an XYZ destination at (x, y) of the 1-based page.
 * A name that is empty or that another bookmark has is refused
 * (ZEL_ERROR_ARGUMENT).  *out receives the new node. */
ZEL_API zel_result zel_bookmark_add(zel_document_s *doc, int page, int x, int y, const char *name,
                                    fz_outline_s **out);
/* Renames; an empty name or one that another bookmark has is refused. */
ZEL_API zel_result zel_bookmark_rename(zel_document_s *doc, fz_outline_s *node, const char *name);
/* Makes the destination XYZ at (x, y) of the page, keeping its zoom. */
ZEL_API zel_result zel_bookmark_relocate(zel_document_s *doc, fz_outline_s *node, int page, int x,
                                         int y);
ZEL_API zel_result zel_bookmark_delete(zel_document_s *doc, fz_outline_s *node);

/* The outline (read only; kept as it is on save): the first top-level
 * entry, then down (first child) and next (sibling); null ends a walk.
 * The title stays the engine's (UTF-8, valid until the close). */
ZEL_API fz_outline_s *zel_outline_root(zel_document_s *doc);
ZEL_API fz_outline_s *zel_outline_down(fz_outline_s *node);
ZEL_API fz_outline_s *zel_outline_next(fz_outline_s *node);
ZEL_API const char *zel_outline_get_title(fz_outline_s *node);
ZEL_API int zel_outline_get_expanded(fz_outline_s *node);
/* Page and top-left corner (pos[0], pos[1]) of the entry's first go-to
 * destination; *page is written also on failure. */
ZEL_API zel_result zel_outline_get_pos(zel_document_s *doc, fz_outline_s *node, int *page,
                                       int pos[2]);

/* Actions.  A list is given by its first action and walked with
 * zel_action_next(); zel_release_actions() on the first frees the list and
 * every text and buffer its getters handed out.  Kinds: 1 go to (a
 * destination or a bookmark), 2 open an attachment, 3 open an address,
 * 4 sound, 5 movie.  Rectangles are page pixels: left, top, right, bottom.
 *
 * Link actions of a page (OFD: units and annotation appearances with CLICK
 * actions, visible or not; PDF: Link annotations), the page's open actions
 * (OFD PO, PDF /AA /O), the document's (OFD DO, PDF /OpenAction) and an
 * outline entry's.  Null when there are none. */
ZEL_API _zel_action_s *zel_page_get_click_actions(fz_page_s *page);
ZEL_API _zel_action_s *zel_page_get_open_actions(fz_page_s *page);
/* 0 when the page has no open actions, without reading any of its files
 * (what the page's load noted): a caller may then skip asking for them.
 * 1 when it may have some. */
ZEL_API int zel_page_has_open_actions(fz_page_s *page);
ZEL_API _zel_action_s *zel_document_get_open_actions(zel_document_s *doc);
ZEL_API _zel_action_s *zel_outline_to_actions(zel_document_s *doc, fz_outline_s *node);
ZEL_API _zel_action_s *zel_action_next(_zel_action_s *action);
ZEL_API void zel_release_actions(_zel_action_s *first);
ZEL_API int zel_action_get_type(_zel_action_s *action);
/* Areas that make the link (OFD Region areas, PDF QuadPoints), each as its
 * bounding rectangle; without any, the link is its rectangle. */
ZEL_API zel_result zel_action_get_region_area_count(_zel_action_s *action, uint32_t *count);
ZEL_API zel_result zel_action_get_region_area(_zel_action_s *action, uint32_t index,
                                              int32_t rect[4]);
ZEL_API zel_result zel_action_get_rect(_zel_action_s *action, int32_t rect[4]);
/* A go-to action: the fit kind, page, rectangle (FitR: the region; else the
 * position twice) and zoom factor (0 when none); or, for a go-to that names
 * a bookmark, *bookmark (the other outputs then untouched).  Texts stay the
 * action's.  An unknown page gives page 0 and ZEL_ERROR_PAGE. */
ZEL_API zel_result zel_action_get_dest(_zel_action_s *action, const char **type, int *page,
                                       int32_t rect[4], float *zoom, const char **bookmark);
/* An address action: the address and the base it is relative to (null
 * when none).  PDF GoToR and Launch actions give their file as a "file:"
 * address. */
ZEL_API zel_result zel_action_get_uri(_zel_action_s *action, const char **uri, const char **base);
/* An attachment action: the attachment's ID and whether it opens in a new
 * window (1 or 0). */
ZEL_API zel_result zel_action_get_attachment_info(_zel_action_s *action, uint32_t *id,
                                                  uint32_t *new_window);
/* Sound and movie actions: the media file's bytes and length, its name
 * (the file name in the package), and for a sound volume, repeat and
 * synchronous, for a movie the operator (0 play, 1 stop, 2 pause,
 * 3 resume).  Stay the action's; data is null when the file cannot be read
 * (and the call fails). */
ZEL_API zel_result zel_action_get_sound(_zel_action_s *action, const unsigned char **data,
                                        int32_t *length, int32_t *volume, int32_t *repeat,
                                        int32_t *synchronous, const char **name);
ZEL_API zel_result zel_action_get_movie(_zel_action_s *action, const unsigned char **data,
                                        int32_t *length, int64_t *op, const char **name);

/* ---- Attachments ------------------------------------------------------- */

/* An attachment of the active OFD document by its ID: a new handle,
 * released with zel_drop_attachment(), or null. */
typedef struct zel_attachment_s zel_attachment_s;
ZEL_API zel_attachment_s *zel_get_attachment_by_id(zel_document_s *doc, uint32_t id);
/* Name and Format; new texts freed with zel_free(), null when absent. */
ZEL_API char *zel_attachment_get_name(zel_document_s *doc, zel_attachment_s *att);
ZEL_API char *zel_attachment_get_format(zel_document_s *doc, zel_attachment_s *att);
/* The file's bytes in a new buffer (freed with zel_free()) of *length
 * bytes; files over the package's entry limit are refused: use
 * zel_attachment_write_fd(). */
ZEL_API zel_result zel_attachment_get_data(zel_document_s *doc, zel_attachment_s *att,
                                           unsigned char **data, int64_t *length);
/* Streams the file's bytes to a descriptor (up to 2 GiB); *written (may
 * be null) tells how many were written, also on failure.  Fails when the
 * stored bytes outrun or fall short of the size the package declares. */
ZEL_API zel_result zel_attachment_write_fd(zel_document_s *doc, zel_attachment_s *att, int fd,
                                           int64_t *written);
ZEL_API void zel_drop_attachment(zel_document_s *doc, zel_attachment_s *att);

/* The attachment list of the active OFD document, in its order.  A handle
 * follows its record (by ID), not its index: after the record is deleted
 * every call on it fails until it is dropped.  PDF: no list (count 0,
 * handles null, edits ZEL_ERROR_UNSUPPORTED). */
ZEL_API int zel_count_attachment(zel_document_s *doc);
ZEL_API zel_attachment_s *zel_get_attachment(zel_document_s *doc, int index);
/* Texts freed with zel_free(), null when absent: dates as stored, trimmed,
 * with "T" as a blank ("2020-08-17 19:13:09"); the size in KB, rounded,
 * null below 1 KB. */
ZEL_API char *zel_attachment_get_create_date(zel_document_s *doc, zel_attachment_s *att);
ZEL_API char *zel_attachment_get_modify_date(zel_document_s *doc, zel_attachment_s *att);
ZEL_API char *zel_attachment_get_usage(zel_document_s *doc, zel_attachment_s *att);
ZEL_API char *zel_attachment_size(zel_document_s *doc, zel_attachment_s *att);
/* 1 visible (the default), 0 hidden, -1 for a bad handle. */
ZEL_API int zel_attachment_get_visible(zel_document_s *doc, zel_attachment_s *att);
/* Attaches a regular file (at most 2 GiB), copied at once.  visible: 1 or
 * 0.  Dates "yyyy-MM-dd hh:mm:ss" (null or "" leave them out).  A file
 * whose name equals an attachment's shown name without regard to case
 * replaces that attachment's bytes, dates and size, keeping its place and
 * ID; anything else is appended. */
ZEL_API zel_result zel_add_attachment_with_time(zel_document_s *doc, const char *path, int visible,
                                                const char *created, const char *modified);
/* Deletes the attachment at index; its file goes unless another
 * attachment names it. */
ZEL_API zel_result zel_del_attachment(zel_document_s *doc, int index);

/* ---- Template form fields ---------------------------------------------- */

/* The form page n (1-based) of a template document (one carrying the
 * template mark), made when n is 1 and the store has none: a handle
 * released with zel_close_form_page() or by zel_close_document().  Null
 * for other documents (ZEL_ERROR_UNSUPPORTED). */
ZEL_API void *zel_open_form_page(zel_document_s *doc, int n);
ZEL_API int zel_get_fields_count(void *form);
/* Field i's handle (owned by the form page), with its text (UTF-8, exact
 * bytes, freed with zel_free()) in *text; null past the end.  *text stays
 * null when the field's bytes cannot be read. */
ZEL_API void *zel_get_field_string(void *form, int i, char **text);
/* Stores text (valid UTF-8, at most 4 MB) as the field's; a null field
 * appends a new one.  Returns the field's handle, or null when refused. */
ZEL_API void *zel_save_string2field(void *form, void *field, const char *text);
/* Removes the field; a null field does nothing. */
ZEL_API zel_result zel_remove_field(void *form, void *field);
/* Releases a form page and its field handles; what was stored stays.
 * Null allowed. */
ZEL_API void zel_close_form_page(void *form);

/* ---- Conversion ---------------------------------------------------------- */

/* Writes the pages of an OFD (fromFormat "ofd") or PDF ("pdf") file as a new
 * PDF (toFormat "pdf"; other formats ZEL_ERROR_UNSUPPORTED).  pageInfo is a
 * page-range text (null or "*": all pages); trimFlag non-zero cuts every
 * font to the glyphs used; resolution 0 keeps vectors and text, above 0 (at
 * most 2400) makes each page one picture of that many dpi.  The target is
 * written whole or left as it was, and never replaces its source.  Runs on
 * the calling thread with an engine context of its own: a worker may
 * convert while other threads use their documents. */
ZEL_API zel_result zel_document_convert(const char *src, const char *dst, const char *fromFormat,
                                        const char *toFormat, unsigned char trimFlag,
                                        const char *pageInfo, float resolution);
/* Told after each page written: done counts 1 to total in order.  Return 0
 * to go on, anything else to stop. */
typedef int (*zel_progress_fn)(void *user, int done, int total);
/* zel_document_convert that calls fn (may be null) after each page; a stop
 * asked by fn fails with ZEL_ERROR_CANCELLED, the temporary file removed
 * and an existing target left as it was. */
ZEL_API zel_result zel_document_convert_progress(const char *src, const char *dst,
                                                 const char *fromFormat, const char *toFormat,
                                                 unsigned char trimFlag, const char *pageInfo,
                                                 float resolution, zel_progress_fn fn, void *user);
/* A stop another thread may ask of a conversion (a batch the user stops):
 * made by zel_new_convert_stop (null when out of memory), handed to
 * zel_document_convert_stoppable, released by zel_drop_convert_stop once
 * no conversion uses it any more.  One stop serves one conversion at a
 * time. */
typedef struct zel_convert_stop zel_convert_stop;
ZEL_API zel_convert_stop *zel_new_convert_stop(void);
ZEL_API void zel_drop_convert_stop(zel_convert_stop *stop);
/* Asks the conversion using the stop, now or from its start, to end: it
 * checks between pages, and the page being drawn ends at its next check,
 * as a drawing stopped by zel_document_abort_drawing does.  The conversion
 * then fails with ZEL_ERROR_CANCELLED, as a stop asked by its progress
 * call does.  Any thread; a null stop does nothing. */
ZEL_API void zel_convert_stop_request(zel_convert_stop *stop);
/* zel_document_convert_progress that also ends when `stop` (may be null)
 * is asked. */
ZEL_API zel_result zel_document_convert_stoppable(const char *src, const char *dst,
                                                  const char *fromFormat, const char *toFormat,
                                                  unsigned char trimFlag, const char *pageInfo,
                                                  float resolution, zel_progress_fn fn, void *user,
                                                  zel_convert_stop *stop);
/* Pages the calling thread's last zel_document_convert* or zel_conver_to_ofd
 * wrote only in part:
 * a page over one of the drawing budgets, or with content that cannot be
 * read, is written as far as it goes (as drawing shows it) and the
 * conversion still succeeds.  Returns the 1-based number of the n-th such
 * page (n from 0, in page order), else 0; *reason, when reason is not
 * null, is set as zel_document_get_incomplete_page sets it (freed with
 * zel_free()), or null.  Each conversion starts the list anew. */
ZEL_API int zel_convert_get_incomplete_page(int n, char **reason);
/* Writes an OFD, PDF, JPEG, PNG or BMP file as a new OFD file carrying the
 * template mark; whole or not at all, never over its source.  A PDF page
 * over the drawing's time is written as far as it goes and told by
 * zel_convert_get_incomplete_page. */
ZEL_API zel_result zel_conver_to_ofd(const char *src, const char *dst);
/* zel_conver_to_ofd that calls fn (may be null) after each page of a PDF
 * written, and once more with done == total just before the file is put
 * in place (for an OFD or a picture, that call alone, as 1 of 1); a stop
 * asked by fn fails with ZEL_ERROR_CANCELLED and writes nothing. */
ZEL_API zel_result zel_conver_to_ofd_progress(const char *src, const char *dst, zel_progress_fn fn,
                                              void *user);
/* zel_conver_to_ofd_progress that also ends when `stop` (may be null; see
 * zel_new_convert_stop) is asked from another thread: the page being
 * written is cut at its next check and nothing is written
 * (ZEL_ERROR_CANCELLED).  The temporary file being written goes with the
 * request itself, so that nothing stays of the conversion even when the
 * program ends before the page under way does. */
ZEL_API zel_result zel_conver_to_ofd_stoppable(const char *src, const char *dst, zel_progress_fn fn,
                                               void *user, zel_convert_stop *stop);


/* ---- Layers that programs add to a page (zel-page-layer.cpp) ----------- */

/* OFD only (PDF: ZEL_ERROR_UNSUPPORTED).  Lengths are millimetres on the
 * page; every object gets an ID above MaxUnitID.  A layer is a new Layer
 * at the end of the page's content; the page draws anew with what it
 * holds.  Colours are 0xRRGGBBAA. */
ZEL_API zel_result zel_page_begin_layer(zel_document_s *doc, int page, uint32_t *layer);
ZEL_API zel_result zel_page_end_layer(zel_document_s *doc, int page, uint32_t layer);
/* Removing a layer also takes out the pictures and fonts that only it drew
 * with (nothing else in the document names them), with their files. */
ZEL_API zel_result zel_page_remove_layer(zel_document_s *doc, int page, uint32_t layer);
typedef struct zel_layer_text {
    float box[4];          /* x y w h; clips the text */
    float x, y;            /* baseline origin of the first character, from the box's corner */
    const char *font;      /* a family, or "@NAME": the embedded font whose file is NAME */
    float size;            /* em size */
    int weight;            /* 0 or 400: normal */
    int italic;
    uint32_t rgba;
    const char *text;      /* one line, UTF-8 */
    const float *deltas;   /* DeltaX between characters; may be null */
    int delta_count;
} zel_layer_text;
ZEL_API zel_result zel_layer_add_text(zel_document_s *doc, int page, uint32_t layer, const zel_layer_text *text);
/* One PNG resource drawn at each of `count` places (x y w h each), every
 * one clipped to `clip`. */
ZEL_API zel_result zel_layer_add_png(zel_document_s *doc, int page, uint32_t layer, const unsigned char *png,
                                     size_t len, const float clip[4], const float *places, int count);
typedef struct zel_layer_path {
    float box[4];          /* x y w h */
    const char *data;      /* AbbreviatedData from the box's corner */
    int fill;
    uint32_t fill_rgba;
    int stroke;
    uint32_t stroke_rgba;
    float line_width;
} zel_layer_path;
ZEL_API zel_result zel_layer_add_path(zel_document_s *doc, int page, uint32_t layer, const zel_layer_path *path);
/* The layers a template's form store lists as its fields' appearance
 * (pages and layer IDs, freed with zel_free): the count, 0 for a store
 * without the list, -1 on failure (no template). */
ZEL_API int zel_form_get_appearance_layers(zel_document_s *doc, int **pages, uint32_t **layers);
ZEL_API zel_result zel_form_set_appearance_layers(zel_document_s *doc, const int *pages, const uint32_t *layers,
                                                  int count);
/* Hides (hide 1) or shows (0) the appearance layers the store lists, on
 * screen only: a display state of the open document, never saved (like
 * zel_document_set_template_visibility).  Hiding again takes the list as
 * it is then; closing the document forgets it after showing. */
ZEL_API zel_result zel_document_set_appearance_visibility(zel_document_s *doc, int hide);
/* Leaves a template's own parts out of the document: its appearance
 * layers (with the pictures and fonts only they drew with), its form
 * store with the field records, and its mark. */
ZEL_API zel_result zel_document_drop_template(zel_document_s *doc);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_H */
