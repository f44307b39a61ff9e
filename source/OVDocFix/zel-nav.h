/*
 * zel-nav.h: outline, bookmark and action structures shared by zel-nav.cpp
 * (the interface), ofd-outline.cpp and ofd-link.cpp (OFD) and pdf-nav.cpp
 * (PDF).
 *
 * Nodes and action lists are plain C++ objects on the heap.  The functions
 * that fill them run MuPDF calls inside their own fz_try blocks and keep no
 * object with a destructor alive across one.
 */
#ifndef ZEL_NAV_H
#define ZEL_NAV_H

#include "zel-imp.h"

#include <pugixml.hpp>

#include <stdint.h>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/* A destination as the file states it: in OFD millimetres of the page named
 * by its ID, or in PDF user space of the page object named by its number.
 * It is resolved against the page at every use. */
struct engine_dest {
    std::string type = "XYZ"; /* as the file names it */
    uint32_t page_id = 0;     /* OFD PageID */
    int page_num = 0;         /* PDF page object number; 0 when none */
    bool has_left = false, has_top = false, has_right = false, has_bottom = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    float zoom = 0; /* a factor; 0 when none */
};

/* A destination resolved for the page it names, in page pixels. */
struct engine_place {
    int page = 0; /* 1-based; 0 when the page does not exist */
    fz_irect rect = {0, 0, 0, 0};
    float zoom = 0;
    std::string type;
};

enum { ENGINE_NODE_BOOKMARK = 1, ENGINE_NODE_OUTLINE = 2 };

struct fz_outline_s {
    int kind = 0;
    bool dead = false;
    const void *owner = nullptr; /* the OFD body or PDF document it was read from */
    std::string title;
    bool expanded = true;
    fz_outline_s *down = nullptr, *next = nullptr;
    bool has_dest = false;
    engine_dest dest;
    std::string dest_bookmark; /* OFD outline: a Goto naming a bookmark */
    pugi::xml_node xml;        /* OFD: the Bookmark or OutlineElem element */
    int pdf_num = 0;           /* PDF: the bookmark entry or outline item object */
};

/* One action of a list handed out. */
struct _zel_action_s {
    _zel_action_s *next = nullptr;
    zel_document_s *doc = nullptr;
    int kind = 0; /* 1 go to, 2 attachment, 3 address, 4 sound, 5 movie */
    std::vector<fz_irect> regions;
    bool has_rect = false;
    fz_irect rect = {0, 0, 0, 0};
    /* kind 1 */
    bool by_bookmark = false;
    std::string bookmark;
    engine_dest dest;
    std::string dest_type; /* filled when resolved, for the getter */
    /* kind 3 */
    std::string uri, base;
    bool has_base = false;
    /* kind 2 */
    uint32_t attachment_id = 0;
    bool new_window = false;
    /* kinds 4 and 5: the media resource, read when asked for */
    uint32_t resource_id = 0;
    int volume = 100, repeat = 1, synchronous = 0, movie_op = 0;
    bool media_read = false;
    std::string media_name, media_data;
};

/* Link actions of one page handle, gathered once. */
struct engine_page_links {
    int stamp = -1;
    unsigned annot_stamp = 0; /* engine_annot_stamp() when gathered */
    std::vector<_zel_action_s *> actions;
};

/* What a document keeps of its outline, bookmarks and link indexes. */
struct engine_nav {
    std::vector<fz_outline_s *> nodes; /* every node ever made; freed at release */
    const void *bookmarks_owner = nullptr;
    bool bookmarks_loaded = false;
    std::vector<fz_outline_s *> bookmarks;
    const void *outline_owner = nullptr;
    bool outline_loaded = false;
    fz_outline_s *outline = nullptr;
    std::set<std::string> warned; /* missing targets already reported */
    std::unordered_map<fz_page_s *, engine_page_links *> links;
    int stamp = 0; /* bumped by page and annotation edits */
};

/* The document's navigation state, made on first use (null when memory
 * runs out). */
engine_nav *engine_nav_of(zel_document_s *d);
/* A new node owned by the document's navigation state. */
fz_outline_s *engine_new_node(zel_document_s *d, int kind);
/* Resolves a destination; ZEL_OK, or ZEL_ERROR_PAGE (recorded, warned once
 * per target) with page 0. */
zel_result engine_resolve_dest(zel_document_s *d, const engine_dest &dest, engine_place *out);
/* The matrix from a page's own space (OFD millimetres, PDF user space) to
 * its page pixels; false when the 0-based page cannot be read. */
bool engine_page_space_to_px(zel_document_s *d, int number, fz_matrix *m);
/* Frees a list of actions. */
void engine_free_actions(_zel_action_s *first);
/* A copy of a list (for handing out what an index keeps). */
_zel_action_s *engine_copy_actions(const std::vector<_zel_action_s *> &list);
/* Rounds outward. */
fz_irect engine_round_out(fz_rect r);

/* ---- ofd-outline.cpp -------------------------------------------------- */

/* Reads an OFD Dest element leniently (a missing coordinate reads 0). */
void ofd_read_dest(pugi::xml_node dest, engine_dest *out);
/* The bookmark list and outline of the active body, into the nav. */
void ofd_load_bookmarks(zel_document_s *d, engine_nav *nav);
void ofd_load_outline(zel_document_s *d, engine_nav *nav);
zel_result ofd_bookmark_add(zel_document_s *d, engine_nav *nav, int number, fz_point px,
                            const char *name, fz_outline_s **out);
zel_result ofd_bookmark_rename(zel_document_s *d, fz_outline_s *node, const char *name);
zel_result ofd_bookmark_relocate(zel_document_s *d, fz_outline_s *node, int number, fz_point px);
zel_result ofd_bookmark_delete(zel_document_s *d, fz_outline_s *node);
/* 0-based index of a page ID in the active body, or -1. */
int ofd_page_number_of_id(zel_document_s *d, uint32_t id);
/* ID of a 0-based page of the active body. */
uint32_t ofd_page_id_of_number(zel_document_s *d, int number);

/* ---- ofd-link.cpp ----------------------------------------------------- */

/* Actions of an Actions element's Action children with the given event
 * ("CLICK", "PO", "DO"; null takes every event), appended to out. */
void ofd_read_actions(zel_document_s *d, pugi::xml_node actions, const char *event,
                      std::vector<_zel_action_s *> *out);
/* The link actions of an OFD page with their rectangles (page pixels). */
zel_result ofd_page_links(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out);
zel_result ofd_page_open_actions(zel_document_s *d, fz_page_s *p,
                                 std::vector<_zel_action_s *> *out);
/* Whether the page's Page element has an Actions child (noted when the
 * page was loaded; no file is read). */
bool ofd_page_has_open_actions(zel_document_s *d, fz_page_s *p);
zel_result ofd_document_open_actions(zel_document_s *d, std::vector<_zel_action_s *> *out);
/* Reads a sound or movie action's media file. */
zel_result ofd_read_media(zel_document_s *d, _zel_action_s *a);

/* ---- pdf-nav.cpp ------------------------------------------------------ */

void pdf_nav_load_bookmarks(zel_document_s *d, engine_nav *nav);
void pdf_nav_load_outline(zel_document_s *d, engine_nav *nav);
zel_result pdf_nav_bookmark_add(zel_document_s *d, engine_nav *nav, int number, fz_point px,
                                const char *name, fz_outline_s **out);
zel_result pdf_nav_bookmark_rename(zel_document_s *d, fz_outline_s *node, const char *name);
zel_result pdf_nav_bookmark_relocate(zel_document_s *d, fz_outline_s *node, int number,
                                     fz_point px);
zel_result pdf_nav_bookmark_delete(zel_document_s *d, fz_outline_s *node);
/* 0-based page of a page object number, or -1. */
int pdf_nav_page_number(zel_document_s *d, int num);
zel_result pdf_nav_page_links(zel_document_s *d, fz_page_s *p, std::vector<_zel_action_s *> *out);
zel_result pdf_nav_page_open_actions(zel_document_s *d, fz_page_s *p,
                                     std::vector<_zel_action_s *> *out);
zel_result pdf_nav_document_open_actions(zel_document_s *d, std::vector<_zel_action_s *> *out);
zel_result pdf_nav_outline_actions(zel_document_s *d, fz_outline_s *node,
                                   std::vector<_zel_action_s *> *out);

#endif /* ZEL_NAV_H */
