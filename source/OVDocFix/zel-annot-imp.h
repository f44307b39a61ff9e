/*
 * zel-annot-imp.h: the engine's annotation records, shared by
 * zel-annot.cpp (the interface, and the OFD side) and pdf-annot.cpp (the
 * PDF side).
 *
 * A document keeps one record per annotation, by page: an OFD page by its
 * body and page ID, a PDF page by its page object.  Never by a page handle
 * or a MuPDF page: printing loads pages of its own, page edits make new
 * page objects for the same page, and the documents of an OFD package may
 * use the same page IDs.  Records keep their address until the document is
 * released; a deleted annotation's record stays, dead, so that a handle
 * held by a caller (or a walk going on from it) never points at freed
 * memory.
 *
 * Records hold C++ strings and vectors: they are made and changed outside
 * any fz_try, and MuPDF calls that may throw run inside fz_try blocks of
 * their own that keep no such object alive across them.
 */
#ifndef ZEL_ANNOT_IMP_H
#define ZEL_ANNOT_IMP_H

#include "zel-imp.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct ofd_annot;
struct ofd_body;
struct ofd_document;
struct ofd_page_annots;

/* One text line of an annotation (a sub-node of kind "TextObject"): its
 * box and position in page pixels (the position's y is the line's top;
 * the baseline lies the drawing font's ascent below it), its size in
 * points. */
struct engine_annot_text_node {
    uint64_t id = 0;       /* OFD: the TextObject's object ID; PDF: 1, 2, ... */
    fz_rect rect = {0, 0, 0, 0};
    bool has_rect = false; /* else the annotation's rectangle */
    std::string contents;
    std::string family = "宋体";
    float size = 10.5f;
    int weight = 400;
    bool italic = false;
    float fill[3] = {0, 0, 0};
    fz_point pos = {0, 0};
    bool has_pos = false;  /* else the box's top left corner */
};

/* A path part of an annotation (a sub-node of kind "PathObject"), drawn
 * after the text lines in its own width and stroke colour: the note box's
 * callout and frame. */
struct engine_annot_path_node {
    uint64_t id = 0;       /* OFD: the PathObject's object ID; PDF: the next number */
    fz_rect rect = {0, 0, 0, 0};
    bool has_rect = false; /* else the annotation's rectangle */
    std::vector<char> ops; /* as engine_annot_shape's */
    std::vector<fz_point> points;
    float width = 1.0f;    /* page pixels */
    float stroke[3] = {0, 0, 0};
    bool stroked = false;  /* not drawn until a colour is set */
};

/* A picture part (a sub-node of kind "CompositeObject"): a composite
 * resource (a picture stored with zel_document_add_picture_watermark)
 * scaled into its box and turned about the box's centre. */
struct engine_annot_composite_node {
    uint64_t id = 0;
    fz_rect rect = {0, 0, 0, 0};
    bool has_rect = false; /* else the annotation's rectangle */
    uint32_t res = 0;      /* 0: nothing drawn yet */
    float rotate = 0;      /* degrees, clockwise as shown */
};

/* Where a link leads (kind 0: nowhere yet). */
enum engine_link_kind { ENGINE_LINK_NONE, ENGINE_LINK_PAGE, ENGINE_LINK_URI, ENGINE_LINK_ATTACHMENT };
struct engine_annot_link {
    int kind = ENGINE_LINK_NONE;
    int page = 0;          /* 0-based */
    float x = 0, y = 0;    /* page pixels on that page */
    std::string uri;
    uint32_t attach_id = 0; /* OFD: the attachment's ID */
};

/* A shape the engine draws itself (an annotation made in this session):
 * a path in page pixels, text lines and the style they are drawn in. */
struct engine_annot_shape {
    std::vector<char> ops;         /* 'M' and 'L' one point, 'C' three, 'Z' none */
    std::vector<fz_point> points;
    std::vector<engine_annot_text_node> texts;
    std::vector<engine_annot_path_node> paths;
    std::vector<engine_annot_composite_node> composites;
    float rotate = 0;              /* turns the picture parts about the box centre */
    uint64_t next_text_id = 1;     /* PDF: the next sub-node's number */
    bool round = false;            /* round caps and joins (a pen stroke) */
    engine_annot_link link;
    /* Nothing is stroked or filled until a colour is set. */
    float stroke[3] = {0, 0, 0};
    bool stroked = false;
    float fill[3] = {0, 0, 0};
    bool filled = false;
    float alpha = 1.0f;
    float width = 1.0f; /* page pixels */
};

struct engine_annot_page;

struct zel_annot_s {
    engine_annot_page *page = nullptr;
    int type = -1;         /* zel_annot_type_e */
    bool dead = false;     /* deleted: every call refuses it */
    bool hidden = false;   /* hidden in this session */
    bool visible = true;
    bool readonly = false;
    uint32_t date = 0;
    std::string creator, remark;
    fz_rect rect = {0, 0, 0, 0}; /* page pixels */
    engine_annot_shape *shape = nullptr;
    ofd_annot *ofd = nullptr;   /* OFD: its entry in the body's annotations */
    pdf_obj *obj = nullptr;     /* PDF: its dictionary (kept) */
    pdf_annot *pdf = nullptr;   /* PDF: MuPDF's annotation (kept); null for links */
    int index = 0;              /* position in page->annots */
    /* A written watermark (types 27, 28): its resource, blend mode (0 over
     * the content, 1 under it) and turn in degrees; rect is the unrotated
     * box. */
    uint32_t wm_res = 0;
    int wm_blend = 0;
    float wm_rotate = 0;
};

struct engine_annot_page {
    zel_document_s *doc = nullptr;
    std::vector<zel_annot_s *> annots; /* page order; deleted ones stay */
    unsigned stamp = 0;                /* bumped by every change */
    /* The page's own space (OFD millimetres, PDF user space) to page
     * pixels, and back. */
    fz_matrix to_px = fz_identity;
    fz_matrix from_px = fz_identity;
    /* OFD */
    ofd_document *ofd_doc = nullptr;
    ofd_body *body = nullptr;
    uint32_t page_id = 0;
    ofd_page_annots *store = nullptr;
    /* PDF: a page object kept for the records, since MuPDF's annotations
     * do not keep the page they belong to. */
    fz_page *pdf_page = nullptr;
};

struct engine_annot_key {
    const void *scope; /* OFD: the body; PDF: null */
    uint32_t id;       /* OFD: the page ID; PDF: the page object's number */
    bool operator==(const engine_annot_key &o) const { return scope == o.scope && id == o.id; }
};

struct engine_annot_key_hash {
    size_t operator()(const engine_annot_key &k) const
    {
        return std::hash<const void *>()(k.scope) * 31u + k.id;
    }
};

struct engine_annot_model {
    std::unordered_map<engine_annot_key, engine_annot_page *, engine_annot_key_hash> pages;
    /* Watermark resources this engine added, or that a deleted watermark
     * named: dropped by the next save when nothing uses them any more. */
    std::set<uint32_t> watermark_leftovers;
};

/* The text fields an annotation has. */
enum engine_annot_text { ENGINE_ANNOT_CREATOR, ENGINE_ANNOT_REMARK };

/* A text line measured in the font that draws it: the installed face
 * standing in for the family (with its weight and slant), and for
 * characters it lacks the renderer's fallback. */
struct engine_line_metrics {
    std::vector<int> unicodes;
    std::vector<float> advances; /* em */
    float ascender = 0.88f;
};
zel_result engine_measure_text_node(zel_document_s *d, const engine_annot_text_node &t, engine_line_metrics *m);

/* zel_annot_set_rotate of an annotation the engine draws (not a written
 * watermark). */
zel_result engine_annot_set_rotate(zel_annot_s *a, float degrees);
/* The turn of a picture part: its own and the annotation's. */
fz_matrix engine_composite_turn(const engine_annot_shape *sh, const engine_annot_composite_node &n);

/* Whether the annotation's own path is stroked when drawn. */
bool engine_shape_stroked(const zel_annot_s *a);

/* ---- path text (zel-annot-path.cpp) ---------------------------------- */

/* Parses abbreviated path data strictly into shape operators ('M', 'L',
 * 'C' cubic, 'Z') and points: the operators S, M, L, Q, B, A and C with
 * complete groups of finite numbers no larger than `max_coord`, at most
 * `max_commands` commands and at least one drawn segment.  False with a
 * reason for anything else. */
bool engine_parse_path_text(const char *text, int max_commands, float max_coord, std::vector<char> *ops,
                            std::vector<fz_point> *points, std::string *why);

/* ---- zel-watermark.cpp ----------------------------------------------- */

/* Reads a watermark's own parameters after the annotation was read from
 * its file (the unrotated box replaces the Boundary's). */
void engine_watermark_read(zel_annot_s *a);
/* zel_annot_set_rect of a written watermark: the box, drawn anew. */
zel_result engine_watermark_set_rect(zel_annot_s *a, fz_rect px);
/* A watermark annotation was deleted: its resource may be left unused. */
void engine_watermark_deleted(zel_annot_s *a);

/* ---- pdf-annot.cpp ------------------------------------------------------
 * Each returns 0 or a failure code recorded on the document; a failure
 * changes nothing. */

/* The key of a PDF page object. */
engine_annot_key engine_pdf_annot_key(fz_context *ctx, fz_page *page);
/* Reads the page's annotations into page->annots and keeps the page. */
zel_result engine_pdf_annot_load(engine_annot_page *page, fz_page *fzpage);
/* Adds an annotation of a->type to the page's page object, filling *a. */
zel_result engine_pdf_annot_create(engine_annot_page *page, zel_annot_s *a);
zel_result engine_pdf_annot_delete(zel_annot_s *a);
zel_result engine_pdf_annot_set_rect(zel_annot_s *a, fz_rect px);
zel_result engine_pdf_annot_set_text(zel_annot_s *a, engine_annot_text field, const char *text);
zel_result engine_pdf_annot_set_date(zel_annot_s *a, uint32_t date);
/* Writes the appearance of the annotation's shape into the rectangle
 * (page pixels), and its style keys. */
zel_result engine_pdf_annot_draw(zel_annot_s *a, fz_rect px);
/* Hides the annotation on screen for good (/F NoView). */
zel_result engine_pdf_annot_set_no_view(zel_annot_s *a);
/* Runs the records of the page: on screen, or as a printer shows them. */
void engine_pdf_annot_run(fz_context *ctx, engine_annot_page *page, fz_device *dev, fz_matrix ctm,
                          fz_cookie *cookie, bool print);
void engine_pdf_annot_drop(engine_annot_page *page);

#endif /* ZEL_ANNOT_IMP_H */
