/*
 * zel-customtag.cpp: the custom-tag calls (zel_customtag_*): walking the
 * semantic tree, a tag's text, position and highlight, the edits, and the
 * exchange of the whole tree as one XML text.
 *
 * A tag links to page content by ObjectRef: a page ID and an object ID.
 * Its text is the characters of the TextObjects it links to; its highlight
 * one box per glyph of those objects, taken from the cached page text (the
 * same glyphs search and selection see), and the box of any other object.
 */
#include "zel-customtag-imp.h"
#include "zel-text-imp.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>

// 64 MiB, or 67108864 bytes. The cast comes before the shift, so the value is 64 bits wide; import
// compares the length with it before parsing.
#define ENGINE_TAG_IMPORT_MAX ((int64_t)64 << 20)

/* One piece of a highlight.  A highlight is one malloc'd array of pieces;
 * each knows the first, which is what is freed. */
struct zel_tag_highlight_s {
    zel_tag_highlight_s *first;
    int count; /* in the first piece: pieces in the array */
    int index;
    // Counted from 1, unlike the index in tag_ref.
    int64_t page;
    // In page pixels, with the origin of the box in x and y.
    float x, y, w, h;
};

namespace {

struct tag_ref {
    int index;          /* 0-based page */
    // In a PDF this is the ObjectRef itself, which holds the text and the boxes, and id is 0.
    uint32_t id;
    pugi::xml_node obj; /* the object */
};

} // namespace

/* ---- the store ----------------------------------------------------------- */

static void engine_tag_store_free(engine_tag_store *store)
{
    // The nodes in children and roots are listed in all too, dead ones included, so this flat loop
    // frees the tree without following those lists.
    for (zel_customtag_s *n : store->all)
        delete n;
    // A file that is not owned borrows its XML from elsewhere, such as a PDF entry from the list
    // freed below.
    for (engine_tag_file &f : store->files)
        if (f.owned)
            delete f.xml;
    if (store->list_owned)
        delete store->list;
    for (auto &c : store->contents)
        delete c.second.xml;
    delete store;
}

void engine_tag_store_release(zel_document_s *d)
{
    engine_tag_store *store = d ? d->tags : nullptr;
    if (!store)
        return;
    // Detached first, so the document does not point at a store that is being freed.
    d->tags = nullptr;
    fz_page_s *page = store->page;
    engine_tag_store_free(store);
    /* Last: the page keeps a reference on the document. */
    if (page)
        zel_drop_page(page);
}

// Empties the store but keeps the object itself. Clearing loaded makes engine_tag_store_of read
// the tree again at the next call.
void engine_tag_store_reset(zel_document_s *d)
{
    engine_tag_store *store = d ? d->tags : nullptr;
    if (!store)
        return;
    /* Handles handed out stay allocated, dead, until the close. */
    for (zel_customtag_s *n : store->all) {
        n->dead = true;
        // The XML documents are deleted below, so a handle left in the node would point into freed
        // memory.
        n->elem = pugi::xml_node();
        n->children.clear();
    }
    for (engine_tag_file &f : store->files)
        if (f.owned)
            delete f.xml;
    store->files.clear();
    store->roots.clear();
    if (store->list_owned)
        delete store->list;
    store->list = nullptr;
    store->list_owned = true;
    store->list_path.clear();
    for (auto &c : store->contents)
        delete c.second.xml;
    store->contents.clear();
    store->problems.clear();
    store->body = nullptr;
    store->loaded = false;
    fz_page_s *page = store->page;
    store->page = nullptr;
    store->page_index = -1;
    if (page)
        zel_drop_page(page);
}

// Loads the tree at first use, and again after a reset. A null result comes with the error
// recorded on the document.
engine_tag_store *engine_tag_store_of(zel_document_s *d)
{
    if (d->tags && !d->tags->loaded) {
        engine_tag_store *store = d->tags;
        try {
            if (d->format == ZEL_FORMAT_PDF)
                pdf_tags_load(d, store);
            else
                ofd_tags_load(d->ctx, ofd_document_from_fz(d->doc), store);
        } catch (...) {
            // The store was in use before, and handles from then still point to its nodes, so it
            // is emptied rather than freed.
            engine_tag_store_reset(d);
            engine_set_error(d, ZEL_ERROR_MEMORY, "reading the custom tags");
            return nullptr;
        }
    }
    if (d->tags)
        return d->tags;
    engine_tag_store *store = new (std::nothrow) engine_tag_store;
    if (!store) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    try {
        if (d->format == ZEL_FORMAT_PDF)
            pdf_tags_load(d, store);
        else
            ofd_tags_load(d->ctx, ofd_document_from_fz(d->doc), store);
    } catch (...) {
        // No handle of this store has been given out, so it can go as a whole. d->tags stays null
        // and the next call tries again.
        engine_tag_store_free(store);
        engine_set_error(d, ZEL_ERROR_MEMORY, "reading the custom tags");
        return nullptr;
    }
    // Attached after the load has succeeded, so a half-read tree is not seen by other calls.
    d->tags = store;
    return store;
}

/* The store of a live tag of this document, or null with the error. */
static engine_tag_store *engine_tag_check(zel_document_s *d, zel_customtag_s *tag, zel_result *rc)
{
    *rc = engine_check_document(d);
    if (*rc != ZEL_OK)
        return nullptr;
    engine_tag_store *store = engine_tag_store_of(d);
    if (!store) {
        *rc = d->error.code;
        return nullptr;
    }
    // A null tag passes, because some calls work on the whole tree; those that need a tag test it
    // themselves. Comparing the stores turns away a tag of another document, and reading dead is
    // possible because deleted nodes stay allocated until the store is released.
    if (tag && (tag->dead || tag->store != store)) {
        *rc = engine_set_error(d, ZEL_ERROR_ARGUMENT, "the tag has been deleted or replaced");
        return nullptr;
    }
    return store;
}

/* Runs an edit, turning what it throws into a recorded failure. */
template <typename F> static zel_result engine_tag_edit(zel_document_s *d, F &&body)
{
    // An ofd_error keeps its message, and its code picks memory or internal failure. Anything else
    // thrown here, such as bad_alloc, is recorded as a memory failure.
    try {
        body();
        return ZEL_OK;
    } catch (const ofd_error &e) {
        // The message goes through "%s", so a percent sign in it is not taken for a format.
        return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? ZEL_ERROR_MEMORY : ZEL_ERROR_INTERNAL,
                                "%s", e.message);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
}

// Marks a tag and its descendants dead without freeing them. The store's list all still owns them,
// so a handle the caller kept is refused by engine_tag_check instead of dangling.
static void engine_tag_kill(zel_customtag_s *node)
{
    node->dead = true;
    node->elem = pugi::xml_node();
    for (zel_customtag_s *c : node->children)
        engine_tag_kill(c);
}

// Returns the vector itself and not a copy, so that callers can insert into it and erase from it.
static std::vector<zel_customtag_s *> &engine_tag_siblings(zel_customtag_s *tag)
{
    return tag->parent ? tag->parent->children : tag->store->roots;
}

// Gives the size of the list when the tag is not in it, which zel_customtag_next takes as the end
// and zel_customtag_delete as nothing to erase.
static size_t engine_tag_position(zel_customtag_s *tag)
{
    std::vector<zel_customtag_s *> &list = engine_tag_siblings(tag);
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == tag)
            return i;
    return list.size();
}

/* Has the next save write what an edit changed. */
static void engine_tag_touch(zel_document_s *d, engine_tag_store *store, int file)
{
    // A PDF holds one tree in one stream, so the file index plays no part there. For OFD, delete
    // and import pass -1 when the change is in the list rather than in a tag file.
    if (store->pdf)
        pdf_tags_save(d, store);
    else
        ofd_tags_touch(d->ctx, ofd_document_from_fz(d->doc), store, file);
}

/* The top-level tag of a file: its root, or in a PDF's one tree the
 * element its entry holds. */
static pugi::xml_node engine_tag_file_root(engine_tag_store *store, int file)
{
    const engine_tag_file &f = store->files[(size_t)file];
    if (!store->pdf)
        return f.xml->document_element();
    // Skips text and comments, and picks the same first element that pdf_tags_adopt_entry makes a
    // tag of.
    for (pugi::xml_node c = f.entry.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return pugi::xml_node();
}

// Stores a copy of root as a new top-level tag and returns its index in store->files. The PDF
// branch saves too, so callers do not follow up with engine_tag_touch.
static int engine_tag_new_file(zel_document_s *d, engine_tag_store *store, pugi::xml_node root,
                               const char *type_id, pugi::xml_node anchor, bool after)
{
    if (!store->pdf)
        return ofd_tags_new_file(d->ctx, ofd_document_from_fz(d->doc), store, root, type_id, anchor,
                                 after);
    int file = pdf_tags_new_entry(store, root, type_id, anchor, after);
    pdf_tags_save(d, store);
    return file;
}

/* ---- links --------------------------------------------------------------- */

/* A decimal ID without sign or junk, at most 32 bits; 0 when it is none. */
static uint32_t engine_tag_parse_id(const char *text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        text++;
    // Wider than the result, so the test after each digit sees an excess before it can wrap:
    // "4294967295" is accepted, "4294967296" gives 0.
    uint64_t v = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (uint64_t)(*p - '0');
        if (v > UINT32_MAX)
            return 0;
    }
    if (p == text)
        return 0;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        p++;
    // Whatever follows the digits and blanks spoils the ID: " 12 " gives 12, but "12a" and "1 2"
    // give 0.
    return *p ? 0 : (uint32_t)v;
}

/* The tag's links that resolve, in file order; what does not resolve is
 * described in *problems (when not null). */
static std::vector<tag_ref> engine_tag_resolve(zel_document_s *d, engine_tag_store *store,
                                               zel_customtag_s *tag, int *refs, std::string *problems)
{
    std::vector<tag_ref> out;
    ofd_document *doc = ofd_document_from_fz(d->doc);
    *refs = 0;
    for (pugi::xml_node r = ofd_child(tag->elem, "ObjectRef"); r; r = ofd_next(r, "ObjectRef")) {
        // Broken links are counted too, so zel_customtag_get_pos can tell a tag without links from
        // one whose links all fail.
        ++*refs;
        uint32_t page_id = engine_tag_parse_id(ofd_attr(r, "PageRef").value());
        // The content of a PDF link is its list of boxes and no ID.
        uint32_t id = store->pdf ? 0 : engine_tag_parse_id(r.child_value());
        int index = store->pdf ? pdf_tags_page_index(d, page_id)
                    : store->body ? ofd_page_index_of_id(store->body, page_id) : -1;
        pugi::xml_node obj;
        // A PDF link resolves as soon as its page exists, since all it needs is stored in the
        // link; an OFD link must also find its object on the page.
        if (index >= 0)
            obj = store->pdf ? r : ofd_tags_find_object(d->ctx, doc, store, index, id);
        if (obj) {
            // Checks the size before adding, so a document with thousands of broken links gives a
            // report of little more than 2048 bytes. A PageRef that does not parse appears as page
            // 0.
            out.push_back({index, id, obj});
        } else if (problems && problems->size() < 2048) {
            char line[96];
            if (index < 0)
                snprintf(line, sizeof line, "%spage %u missing", problems->empty() ? "" : "; ", page_id);
            else
                snprintf(line, sizeof line, "%sobject %u missing on page %u",
                         problems->empty() ? "" : "; ", id, page_id);
            *problems += line;
        }
    }
    return out;
}

/* The store's handle of page index (0-based), loaded on demand; the last
 * one is kept while the same page is asked for. */
static fz_page_s *engine_tag_page(zel_document_s *d, engine_tag_store *store, int index)
{
    /* The page at that position now: an OFD page's serial or a PDF page's
     * object number tells whether the kept handle still shows it. */
    engine_text_key key = {nullptr, 0};
    // Without a key the kept page cannot be proven current, so it is loaded anew. The index alone
    // is not enough, because inserting or deleting a page can put another one at the same
    // position.
    bool keyed = engine_text_key_at(d, index, &key);
    if (store->page && store->page_index == index && keyed) {
        engine_text_key held = {nullptr, 0};
        if (engine_text_key_of_page(store->page, &held) && held.scope == key.scope && held.id == key.id)
            return store->page;
    }
    if (store->page)
        zel_drop_page(store->page);
    // The index counts from 0, while zel_load_page counts pages from 1.
    store->page = zel_load_page(d, index + 1);
    store->page_index = store->page ? index : -1;
    // The reference stays with the store: the caller must not drop the page, nor use it after the
    // next call, which may release it.
    return store->page;
}

/* The object's Boundary in page pixels; false without one. */
static bool engine_tag_object_box(zel_document_s *d, fz_page_s *p, pugi::xml_node obj, fz_rect *out)
{
    // Boundary is given in millimetres; it is scaled to points first, because the page's pixel
    // matrix starts from points.
    fz_rect mm;
    if (!ofd_parse_box(ofd_attr(obj, "Boundary").value(), &mm))
        return false;
    fz_rect pt = fz_transform_rect(mm, fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM));
    *out = fz_transform_rect(pt, engine_page_px_matrix(d, p->bounds));
    return true;
}

/* ---- the interface ------------------------------------------------------- */

extern "C" {

// Gives the first top-level tag; the others follow through zel_customtag_next. Null means an empty
// tree or a failure, and the failure is recorded on the document.
ZEL_API zel_customtag_s *zel_customtag_root(zel_document_s *d)
{
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, nullptr, &rc);
    return store && !store->roots.empty() ? store->roots.front() : nullptr;
}

// Looks up the tag's place in its sibling list at each call, so edits between two steps of a walk
// are taken into account. The last sibling and a deleted tag give null.
ZEL_API zel_customtag_s *zel_customtag_next(zel_customtag_s *tag)
{
    if (!tag || tag->dead)
        return nullptr;
    std::vector<zel_customtag_s *> &list = engine_tag_siblings(tag);
    size_t i = engine_tag_position(tag);
    return i + 1 < list.size() ? list[i + 1] : nullptr;
}

ZEL_API zel_customtag_s *zel_customtag_down(zel_customtag_s *tag)
{
    return tag && !tag->dead && !tag->children.empty() ? tag->children.front() : nullptr;
}

// The string belongs to the tag and must not be freed by the caller. It lives as long as the node,
// so until the document's store is released.
ZEL_API const char *zel_customtag_get_name(zel_customtag_s *tag)
{
    return tag && !tag->dead ? tag->name.c_str() : nullptr;
}

// Looks in three places and stops at the first that has something: the linked content, the
// ObjectData child, then the tag's own text. Success with *text null means there is none. The
// result comes from malloc and the caller frees it.
ZEL_API zel_result zel_customtag_get_text(zel_document_s *d, zel_customtag_s *tag, char **text)
{
    if (text)
        *text = nullptr;
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return rc;
    if (!tag || !text)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no tag or no place for the text");
    std::string value;
    bool found = false;
    rc = engine_tag_edit(d, [&] {
        int refs = 0;
        for (const tag_ref &r : engine_tag_resolve(d, store, tag, &refs, nullptr)) {
            // The text was stored with the link, so the page need not be loaded.
            if (store->pdf) {
                value += ofd_attr(r.obj, "Text").value();
                found = true;
                continue;
            }
            // Images and other objects add nothing and leave found unset, so a tag that links to
            // nothing else still falls back to its own data.
            if (strcmp(ofd_local_name(r.obj), "TextObject") != 0)
                continue;
            for (pugi::xml_node t = ofd_child(r.obj, "TextCode"); t; t = ofd_next(t, "TextCode"))
                value += t.child_value();
            // Set even when the object reads as nothing; the caller then gets an empty string and
            // not null.
            found = true;
        }
        if (!found) {
            pugi::xml_node data = ofd_child(tag->elem, "ObjectData");
            if (data) {
                value = ofd_child_text(tag->elem, "ObjectData");
                found = true;
            }
        }
        if (!found) {
            std::string own;
            // Takes the text directly in the tag; the text of child tags is left to those tags.
            for (pugi::xml_node c = tag->elem.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                    own += c.value();
            // Trims both ends but keeps blanks inside. For "\n  Title \n" b is 3 and e is 7, so
            // five characters from offset 3 are taken. Pure blank space leaves b at npos and
            // counts as no text.
            size_t b = own.find_first_not_of(" \t\r\n");
            size_t e = own.find_last_not_of(" \t\r\n");
            if (b != std::string::npos) {
                value = own.substr(b, e - b + 1);
                found = true;
            }
        }
    });
    if (rc != ZEL_OK || !found)
        return rc;
    *text = static_cast<char *>(malloc(value.size() + 1));
    if (!*text)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    memcpy(*text, value.c_str(), value.size() + 1);
    return ZEL_OK;
}

// Success with page 0 means the tag has no links; links that lead to no position give
// ZEL_ERROR_DAMAGED. Otherwise page, x and y describe the first link that has a box, while the
// highlight gathers the boxes of the links that could be shown, which may lie on several pages.
ZEL_API zel_result zel_customtag_get_pos(zel_document_s *d, zel_customtag_s *tag, int *page, int *x,
                                         int *y, zel_tag_highlight_s **highlight)
{
    if (page)
        *page = 0;
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (highlight)
        *highlight = nullptr;
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return rc;
    if (!tag)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no tag");
    std::vector<fz_rect> boxes;
    std::vector<int> pages;
    // Zero stands for not found yet, since reported pages count from 1.
    int first_page = 0;
    fz_rect first_box = fz_empty_rect;
    std::string problems;
    int refs = 0;
    size_t resolved = 0;
    rc = engine_tag_edit(d, [&] {
        std::vector<tag_ref> list = engine_tag_resolve(d, store, tag, &refs, &problems);
        for (const tag_ref &r : list) {
            // A page that cannot be loaded costs its own link and not the rest of the highlight.
            fz_page_s *p = engine_tag_page(d, store, r.index);
            if (!p)
                continue;
            fz_rect box = fz_empty_rect;
            bool has_box = false;
            // Marks where this link's boxes start, to tell later whether it added any and which
            // was its first.
            size_t before = boxes.size();
            if (store->pdf) {
                /* Boxes kept in page points, shown in page pixels. */
                fz_matrix m = engine_page_px_matrix(d, p->bounds);
                const char *text = r.obj.child_value();
                // Reads four numbers at a time and stops at the first incomplete group. "10 20 30
                // 5 40" gives one box from (10, 20) to (40, 25), and the lone 40 is dropped.
                for (;;) {
                    float v[4];
                    int got = 0;
                    for (char *end = nullptr; got < 4; got++, text = end) {
                        v[got] = strtof(text, &end);
                        // strtof leaves end at the start when it finds no number, which is how
                        // both the end of the text and junk are noticed.
                        if (end == text)
                            break;
                    }
                    if (got < 4)
                        break;
                    fz_rect pt = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
                    boxes.push_back(fz_transform_rect(pt, m));
                    pages.push_back(r.index + 1);
                }
            } else {
                has_box = engine_tag_object_box(d, p, r.obj, &box);
            }
            if (!store->pdf && !strcmp(ofd_local_name(r.obj), "TextObject")) {
                zel_text_s *text = nullptr;
                // A failure here is not fatal: no glyph box is added, and the object's Boundary
                // serves instead.
                if (zel_page_load_text(p, &text) == ZEL_OK) {
                    for (int i = 0; i < text->count; i++) {
                        // For OFD text, source carries the ID of the TextObject that a glyph came
                        // from.
                        if (text->glyphs[i].source != (int)r.id)
                            continue;
                        boxes.push_back(engine_glyph_box(&text->glyphs[i]));
                        pages.push_back(r.index + 1);
                    }
                }
                engine_drop_text(text);
            }
            // The Boundary stands in when no glyph gave a box, as for images. Text with glyphs is
            // not covered a second time.
            if (boxes.size() == before && has_box) {
                boxes.push_back(box);
                pages.push_back(r.index + 1);
            }
            // The first link with a box fixes the position. An OFD object reports the corner of
            // its Boundary even when it has glyph boxes; a PDF link has no Boundary and reports
            // its first stored box.
            if (!first_page && (has_box || boxes.size() > before)) {
                first_page = r.index + 1;
                first_box = has_box ? box : boxes[before];
            }
            resolved++;
        }
    });
    if (rc != ZEL_OK)
        return rc;
    if (refs == 0)
        return ZEL_OK; /* not linked */
    if (!first_page)
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "no link of the tag resolves: %s",
                                problems.empty() ? "pages cannot be loaded" : problems.c_str());
    if (page)
        *page = first_page;
    // Rounds to the nearest pixel with halves going up, on both sides of zero: 12.5 gives 13 and
    // -0.6 gives -1, where a bare cast would give 12 and 0.
    if (x)
        *x = (int)floorf(first_box.x0 + 0.5f);
    if (y)
        *y = (int)floorf(first_box.y0 + 0.5f);
    // One block holds the pieces in the order of the links. The caller releases it with
    // zel_customtag_drop_highlight.
    if (highlight && !boxes.empty()) {
        size_t n = boxes.size();
        zel_tag_highlight_s *h = static_cast<zel_tag_highlight_s *>(calloc(n, sizeof *h));
        if (!h)
            return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        for (size_t i = 0; i < n; i++) {
            // Lets the caller hand in whichever piece it holds, both to find the count and to free
            // the block.
            h[i].first = h;
            h[i].count = (int)n;
            h[i].index = (int)i;
            h[i].page = pages[i];
            h[i].x = boxes[i].x0;
            h[i].y = boxes[i].y0;
            h[i].w = boxes[i].x1 - boxes[i].x0;
            h[i].h = boxes[i].y1 - boxes[i].y0;
        }
        *highlight = h;
    }
    return ZEL_OK;
}

// Pieces lie side by side in one array, so the next is one step on. With three pieces, index 2
// gives null.
ZEL_API zel_tag_highlight_s *zel_customtag_highlight_next(zel_tag_highlight_s *piece)
{
    if (!piece || piece->index + 1 >= piece->first->count)
        return nullptr;
    return piece + 1;
}

ZEL_API zel_result zel_customtag_get_highlight_info(zel_document_s *d, zel_tag_highlight_s *piece,
                                                   int64_t *page, float *x, float *y, float *w,
                                                   float *h)
{
    (void)d; /* a highlight holds nothing of the document */
    // The error is recorded without a document, as d is not checked in this call.
    if (!piece)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "no highlight");
    if (page)
        *page = piece->page;
    if (x)
        *x = piece->x;
    if (y)
        *y = piece->y;
    if (w)
        *w = piece->w;
    if (h)
        *h = piece->h;
    return ZEL_OK;
}

// Frees the whole array whichever piece is given, so the other pieces are gone as well.
ZEL_API void zel_customtag_drop_highlight(zel_tag_highlight_s *highlight)
{
    if (highlight)
        free(highlight->first);
}

// Without a tag this returns what went wrong while the tree was read; with one, its links that do
// not resolve now. Null means nothing to report or a failed check. The string comes from strdup
// and is freed by the caller.
ZEL_API char *zel_customtag_get_report(zel_document_s *d, zel_customtag_s *tag)
{
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return nullptr;
    std::string problems;
    if (!tag) {
        problems = store->problems;
    } else {
        engine_tag_edit(d, [&] {
            int refs = 0;
            engine_tag_resolve(d, store, tag, &refs, &problems);
        });
    }
    return problems.empty() ? nullptr : strdup(problems.c_str());
}

/* ---- edits ------------------------------------------------------------- */

static zel_result engine_tag_check_name(zel_document_s *d, const char *name)
{
    if (!engine_tag_name_ok(name))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a tag name must be an XML name");
    return ZEL_OK;
}

/* The prefix (with its colon) of an element's name; "" without one or
 * with an empty one. */
static std::string engine_tag_prefix(pugi::xml_node elem)
{
    // The new name is put straight behind the result, so the colon is kept: "ofd:H1" gives "ofd:",
    // while "H1" and ":H1" give an empty string.
    const char *name = elem.name();
    const char *colon = strrchr(name, ':');
    return colon && colon != name ? std::string(name, (size_t)(colon - name + 1)) : std::string();
}

// The new tag becomes the last top-level one, with an empty TypeID.
ZEL_API zel_result zel_customtag_add_root(zel_document_s *d, const char *name, zel_customtag_s **out)
{
    if (out)
        *out = nullptr;
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, nullptr, &rc);
    if (!store)
        return rc;
    if ((rc = engine_tag_check_name(d, name)) != ZEL_OK)
        return rc;
    zel_customtag_s *node = nullptr;
    rc = engine_tag_edit(d, [&] {
        // Holds the bare element just long enough to be copied into the store.
        pugi::xml_document scratch;
        pugi::xml_node root = scratch.append_child(name);
        int file = engine_tag_new_file(d, store, root, "", pugi::xml_node(), true);
        node = new zel_customtag_s;
        node->store = store;
        node->parent = nullptr;
        // Has to be the store's copy; the element in scratch dies at the end of this block.
        node->elem = engine_tag_file_root(store, file);
        node->file = file;
        node->dead = false;
        node->name = name;
        store->all.push_back(node);
        store->roots.push_back(node);
    });
    if (rc == ZEL_OK && out)
        *out = node;
    return rc;
}

// Makes a node and enters it in all, by which the store owns it. Putting it into children or roots
// is left to the caller, who knows the place.
static zel_customtag_s *engine_tag_adopt(engine_tag_store *store, zel_customtag_s *parent,
                                         pugi::xml_node elem, int file)
{
    zel_customtag_s *node = new zel_customtag_s;
    node->store = store;
    node->parent = parent;
    node->elem = elem;
    node->file = file;
    node->dead = false;
    node->name = ofd_local_name(elem);
    store->all.push_back(node);
    return node;
}

// Appends the new tag behind the existing children, in the same XML file as its parent.
ZEL_API zel_result zel_customtag_add_down(zel_document_s *d, zel_customtag_s *tag, const char *name,
                                          zel_customtag_s **out)
{
    if (out)
        *out = nullptr;
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return rc;
    if (!tag)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no tag");
    if ((rc = engine_tag_check_name(d, name)) != ZEL_OK)
        return rc;
    zel_customtag_s *node = nullptr;
    rc = engine_tag_edit(d, [&] {
        // Takes over the parent's prefix, so that the child lands in the same namespace: "P" below
        // "doc:Sect" becomes "doc:P".
        std::string full = engine_tag_prefix(tag->elem) + name;
        pugi::xml_node elem = tag->elem.append_child(full.c_str());
        node = engine_tag_adopt(store, tag, elem, tag->file);
        tag->children.push_back(node);
        engine_tag_touch(d, store, tag->file);
    });
    if (rc == ZEL_OK && out)
        *out = node;
    return rc;
}

// Beside a top-level tag this makes a new file or PDF entry; deeper down it inserts an element
// into the parent's XML.
static zel_result engine_tag_add_sibling(zel_document_s *d, zel_customtag_s *tag, const char *name,
                                         zel_customtag_s **out, bool after)
{
    if (out)
        *out = nullptr;
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return rc;
    if (!tag)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no tag");
    if ((rc = engine_tag_check_name(d, name)) != ZEL_OK)
        return rc;
    zel_customtag_s *node = nullptr;
    rc = engine_tag_edit(d, [&] {
        std::vector<zel_customtag_s *> &list = engine_tag_siblings(tag);
        // Worked out before anything is inserted. For a tag at position 2 the new one goes to 3
        // after it, or to 2 before it, which moves the tag on.
        size_t at = engine_tag_position(tag) + (after ? 1 : 0);
        if (!tag->parent) {
            pugi::xml_document scratch;
            pugi::xml_node root = scratch.append_child(name);
            // Copied out of the record, because adding a file can grow store->files and move its
            // elements. The handle itself stays good.
            pugi::xml_node entry = store->files[(size_t)tag->file].entry;
            // A new top-level tag gets the TypeID of its neighbour.
            const char *type_id = ofd_attr(entry, "TypeID").value();
            int file = engine_tag_new_file(d, store, root, type_id, entry, after);
            node = engine_tag_adopt(store, nullptr, engine_tag_file_root(store, file),
                                    file);
        } else {
            // The prefix comes from the parent and not from the neighbour, as in
            // zel_customtag_add_down.
            std::string full = engine_tag_prefix(tag->parent->elem) + name;
            pugi::xml_node parent = tag->parent->elem;
            pugi::xml_node elem = after ? parent.insert_child_after(full.c_str(), tag->elem)
                                        : parent.insert_child_before(full.c_str(), tag->elem);
            node = engine_tag_adopt(store, tag->parent, elem, tag->file);
            engine_tag_touch(d, store, tag->file);
        }
        // Repeats in the node list the place chosen in the XML, so that walking the tags and
        // reading the file give the same order.
        list.insert(list.begin() + (std::ptrdiff_t)at, node);
    });
    if (rc == ZEL_OK && out)
        *out = node;
    return rc;
}

ZEL_API zel_result zel_customtag_add_next(zel_document_s *d, zel_customtag_s *tag, const char *name,
                                          zel_customtag_s **out)
{
    return engine_tag_add_sibling(d, tag, name, out, true);
}

ZEL_API zel_result zel_customtag_add_prv(zel_document_s *d, zel_customtag_s *tag, const char *name,
                                         zel_customtag_s **out)
{
    return engine_tag_add_sibling(d, tag, name, out, false);
}

/* Replaces or extends a PDF tag's links by the glyphs of one line of page
 * text: what they read and where they are, kept in page points. */
static zel_result engine_tag_set_pdf_link(zel_document_s *d, engine_tag_store *store,
                                          zel_customtag_s *tag, int page, int text_ref, bool append)
{
    // A page number outside the document is refused before the page loader is asked; the calls
    // below take it less one.
    int count = zel_count_pages(d);
    if (page < 1 || page > count)
        return engine_set_error(d, ZEL_ERROR_PAGE, "page %d", page);
    fz_page_s *p = engine_tag_page(d, store, page - 1);
    // A load that failed without recording an error must still not be returned as ZEL_OK.
    if (!p)
        return d->error.code ? d->error.code : (zel_result)ZEL_ERROR_PAGE;
    zel_text_s *text = nullptr;
    zel_result rc = zel_page_load_text(p, &text);
    if (rc != ZEL_OK)
        return rc;
    std::string chars, numbers;
    // Undoes the pixel matrix, so the stored boxes do not depend on it; zel_customtag_get_pos
    // applies the forward matrix when it reads them.
    fz_matrix to_points = fz_invert_matrix(engine_page_px_matrix(d, p->bounds));
    for (int i = 0; i < text->count; i++) {
        const zel_glyph_s &g = text->glyphs[i];
        // For PDF text, source is the number of the line that text_ref asks for.
        if (g.source != text_ref)
            continue;
        char utf8[8];
        // Returns the number of bytes written and sets no terminator, hence the explicit length in
        // the append.
        int n = fz_runetochar(utf8, g.character);
        chars.append(utf8, (size_t)n);
        fz_rect r = fz_transform_rect(engine_glyph_box(&g), to_points);
        char box[96];
        // Boxes are separated by one blank and written with three decimals, so linking the same
        // line again gives the same string, which the duplicate test below compares.
        snprintf(box, sizeof box, "%s%.3f %.3f %.3f %.3f", numbers.empty() ? "" : " ", r.x0, r.y0,
                 r.x1 - r.x0, r.y1 - r.y0);
        numbers += box;
    }
    // The glyphs are no longer needed, and dropping them here covers the error return that
    // follows.
    engine_drop_text(text);
    if (chars.empty())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no line %d of text on page %d", text_ref, page);
    uint32_t num = pdf_tags_page_num(d, page - 1);
    return engine_tag_edit(d, [&] {
        pugi::xml_node last_ref;
        for (pugi::xml_node r = ofd_child(tag->elem, "ObjectRef"); r;) {
            // Fetched first, because r is no longer part of the tree once it is removed.
            pugi::xml_node next = ofd_next(r, "ObjectRef");
            if (!append) {
                tag->elem.remove_child(r);
            } else {
                // Same page and same boxes count as the same link. The return leaves just the
                // lambda, so the call succeeds without saving.
                if (engine_tag_parse_id(ofd_attr(r, "PageRef").value()) == num && numbers == r.child_value())
                    return; /* already linked */
                last_ref = r;
            }
            r = next;
        }
        // The new link follows the last existing one, or else goes before the tag's other content.
        // When links are replaced, last_ref is empty and first is whatever remained after the
        // removal.
        pugi::xml_node first = tag->elem.first_child();
        pugi::xml_node r = last_ref ? tag->elem.insert_child_after("ofd:ObjectRef", last_ref)
                           : first  ? tag->elem.insert_child_before("ofd:ObjectRef", first)
                                    : tag->elem.append_child("ofd:ObjectRef");
        r.append_attribute("PageRef") = (unsigned)num;
        r.append_attribute("Text") = chars.c_str();
        r.text().set(numbers.c_str());
        engine_tag_touch(d, store, tag->file);
    });
}

/* The prefix under which the OFD namespace is declared where elem stands,
 * declaring it on the file's root when it is not. */
static std::string engine_tag_ofd_prefix(pugi::xml_node elem)
{
    // Climbs from elem to the topmost element and takes the nearest declaration bound to a prefix;
    // a default namespace does not match "xmlns:". When none is found, root has ended up at the
    // top.
    pugi::xml_node root = elem;
    for (pugi::xml_node n = elem; n && n.type() == pugi::node_element; n = n.parent()) {
        root = n;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (!strncmp(a.name(), "xmlns:", 6) && !strcmp(a.value(), OFD_DEFAULT_NAMESPACE))
                return std::string(a.name() + 6) + ":";
    }
    // Avoids a prefix that the root binds to some other namespace: with "ofd" taken it tries
    // "ofd1", then "ofd2".
    std::string prefix = "ofd";
    for (int k = 1; root.attribute(("xmlns:" + prefix).c_str()); k++)
        prefix = "ofd" + std::to_string(k);
    root.append_attribute(("xmlns:" + prefix).c_str()) = OFD_DEFAULT_NAMESPACE;
    return prefix + ":";
}

// text_ref is the ID of a TextObject in OFD and a line number in a PDF. With append 0 the new link
// replaces the tag's links; otherwise it is added, unless it is there already.
ZEL_API zel_result zel_customtag_set_pos(zel_document_s *d, zel_customtag_s *tag, int page,
                                         int text_ref, int append)
{
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return rc;
    if (!tag)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no tag");
    if (store->pdf)
        return engine_tag_set_pdf_link(d, store, tag, page, text_ref, append != 0);
    ofd_body *body = store->body;
    if (!body || page < 1 || page > (int)body->pages.size())
        return engine_set_error(d, ZEL_ERROR_PAGE, "page %d", page);
    // Comes after the PDF branch, so it binds object IDs alone. Zero cannot be one, as
    // engine_tag_parse_id uses it for a failed parse.
    if (text_ref <= 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "text object %d", text_ref);
    ofd_document *doc = ofd_document_from_fz(d->doc);
    bool is_text = false;
    // The object is looked up in a step of its own, before the links are touched, so a wrong ID
    // leaves the tag as it was.
    rc = engine_tag_edit(d, [&] {
        pugi::xml_node obj = ofd_tags_find_object(d->ctx, doc, store, page - 1, (uint32_t)text_ref);
        is_text = obj && !strcmp(ofd_local_name(obj), "TextObject");
    });
    if (rc != ZEL_OK)
        return rc;
    if (!is_text)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no text object %d on page %d", text_ref, page);
    uint32_t page_id = body->pages[(size_t)page - 1].id;
    return engine_tag_edit(d, [&] {
        pugi::xml_node last_ref;
        for (pugi::xml_node r = ofd_child(tag->elem, "ObjectRef"); r;) {
            pugi::xml_node next = ofd_next(r, "ObjectRef");
            if (!append) {
                tag->elem.remove_child(r);
            } else {
                // Both sides are compared as numbers, so blanks around a stored ID do not hide a
                // duplicate.
                if (engine_tag_parse_id(ofd_attr(r, "PageRef").value()) == page_id &&
                    engine_tag_parse_id(r.child_value()) == (uint32_t)text_ref)
                    return; /* already linked */
                last_ref = r;
            }
            r = next;
        }
        std::string full = engine_tag_ofd_prefix(tag->elem) + "ObjectRef";
        pugi::xml_node first = tag->elem.first_child();
        pugi::xml_node r = last_ref ? tag->elem.insert_child_after(full.c_str(), last_ref)
                           : first  ? tag->elem.insert_child_before(full.c_str(), first)
                                    : tag->elem.append_child(full.c_str());
        r.append_attribute("PageRef") = (unsigned)page_id;
        r.text().set((unsigned)text_ref);
        engine_tag_touch(d, store, tag->file);
    });
}

// Removes the tag with everything below it. A top-level tag also loses its entry in the list and,
// in OFD, its file.
ZEL_API zel_result zel_customtag_delete(zel_document_s *d, zel_customtag_s *tag)
{
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, tag, &rc);
    if (!store)
        return rc;
    if (!tag)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no tag");
    ofd_document *doc = ofd_document_from_fz(d->doc);
    return engine_tag_edit(d, [&] {
        std::vector<zel_customtag_s *> &list = engine_tag_siblings(tag);
        // Looked up while the tag is still in its list; the erase below needs it.
        size_t at = engine_tag_position(tag);
        if (!tag->parent) {
            engine_tag_file &f = store->files[(size_t)tag->file];
            pugi::xml_node entry = f.entry;
            // Several list entries may name the same OFD file, and that file has to stay while
            // another root still uses it.
            bool shared = false;
            for (zel_customtag_s *r : store->roots)
                shared |= r != tag && store->files[(size_t)r->file].path == f.path;
            entry.parent().remove_child(entry);
            // The record stays in store->files without its entry, because tags hold indexes into
            // that vector and removing it would shift them.
            f.entry = pugi::xml_node();
            engine_tag_touch(d, store, -1);
            if (!shared && !store->pdf)
                ofd_guard(d->ctx, [&] { ofd_omit_entry(d->ctx, doc, f.path); });
        } else {
            // Must come before engine_tag_kill, which clears the handle needed here.
            tag->parent->elem.remove_child(tag->elem);
            engine_tag_touch(d, store, tag->file);
        }
        if (at < list.size())
            list.erase(list.begin() + (std::ptrdiff_t)at);
        // Last, since the steps above still read the tag's element and file.
        engine_tag_kill(tag);
    });
}

/* ---- exchange ------------------------------------------------------------ */

namespace {
struct tag_string_writer : pugi::xml_writer {
    std::string out;
    void write(const void *data, size_t size) override { out.append((const char *)data, size); }
};
} // namespace

// Builds a separate document with one CustomTag per top-level tag, the tag itself inside instead
// of a file reference, and leaves the store unchanged. The buffer comes from malloc and is freed
// by the caller; length leaves out the closing zero.
ZEL_API zel_result zel_customtag_export_to_xml(zel_document_s *d, char **buffer, int *length)
{
    if (buffer)
        *buffer = nullptr;
    if (length)
        *length = 0;
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, nullptr, &rc);
    if (!store)
        return rc;
    if (!buffer || !length)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no place for the text");
    tag_string_writer writer;
    rc = engine_tag_edit(d, [&] {
        pugi::xml_document xml;
        pugi::xml_node root = xml.append_child("ofd:CustomTags");
        root.append_attribute("xmlns:ofd") = OFD_DEFAULT_NAMESPACE;
        for (zel_customtag_s *tag : store->roots) {
            pugi::xml_node entry = root.append_child("ofd:CustomTag");
            entry.append_attribute("TypeID") =
                ofd_attr(store->files[(size_t)tag->file].entry, "TypeID").value();
            // Works on a copy, so removing the declaration below does not alter the stored tag.
            pugi::xml_node copy = entry.append_copy(tag->elem);
            /* A declaration the wrapper already makes is not repeated. */
            pugi::xml_attribute same = copy.attribute("xmlns:ofd");
            if (same && !strcmp(same.value(), OFD_DEFAULT_NAMESPACE))
                copy.remove_attribute(same);
        }
        writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // Indented for reading, unlike pdf_tags_save, which writes the list raw.
        xml.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    });
    if (rc != ZEL_OK)
        return rc;
    // The length is handed out as an int, so a longer text could not be described.
    if (writer.out.size() > (size_t)INT_MAX)
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "the tree is too large to export");
    char *out = static_cast<char *>(malloc(writer.out.size() + 1));
    if (!out)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    memcpy(out, writer.out.c_str(), writer.out.size() + 1);
    *buffer = out;
    *length = (int)writer.out.size();
    return ZEL_OK;
}

// Replaces the whole tree. The data may be a CustomTags list, as the export writes it, or one tag
// with its children, which becomes the single top-level tag. Handles to the old tags are dead
// afterwards.
ZEL_API zel_result zel_customtag_import_from_xml(zel_document_s *d, const char *data, int length)
{
    zel_result rc;
    engine_tag_store *store = engine_tag_check(d, nullptr, &rc);
    if (!store)
        return rc;
    if (!data || length <= 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no data");
    if ((int64_t)length > ENGINE_TAG_IMPORT_MAX)
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "%d bytes", length);
    ofd_document *doc = ofd_document_from_fz(d->doc);
    pugi::xml_document *xml = nullptr;
    rc = engine_tag_edit(d, [&] {
        ofd_guard(d->ctx, [&] { xml = ofd_parse_xml(d->ctx, data, (size_t)length, "custom tags"); });
    });
    if (rc != ZEL_OK)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "%s", d->error.detail);
    /* Everything is checked before anything changes. */
    std::vector<std::pair<pugi::xml_node, std::string>> roots;
    pugi::xml_node top = xml->document_element();
    const char *why = nullptr;
    if (!strcmp(ofd_local_name(top), "CustomTags")) {
        // Blank text and comments between entries are passed over, but one foreign element refuses
        // the whole import.
        for (pugi::xml_node e = top.first_child(); e && !why; e = e.next_sibling()) {
            if (e.type() != pugi::node_element)
                continue;
            if (strcmp(ofd_local_name(e), "CustomTag") != 0) {
                why = "an element other than CustomTag in the list";
                break;
            }
            pugi::xml_node tag;
            // FileLoc says where a tag file lies and is no tag, so the first other element is
            // taken.
            for (pugi::xml_node c = e.first_child(); c && !tag; c = c.next_sibling())
                if (c.type() == pugi::node_element && strcmp(ofd_local_name(c), "FileLoc") != 0)
                    tag = c;
            if (!tag)
                why = "a CustomTag without its tag";
            else
                roots.emplace_back(tag, ofd_attr(e, "TypeID").value());
        }
    } else {
        roots.emplace_back(top, "");
    }
    for (auto &r : roots)
        if (!why && !engine_tag_name_ok(ofd_local_name(r.first)))
            why = "a tag name that is no XML name";
    if (!why) {
        for (auto &r : roots) {
            struct walker : pugi::xml_tree_walker {
                bool deep = false;
                bool for_each(pugi::xml_node &) override
                {
                    // pugixml gives the children of the start tag depth 0, so depth plus 2 is the
                    // level with that tag as 1. Depth 62 is level 64 and passes, depth 63 is
                    // refused. Text nodes count as a level too. Returning false ends the walk and
                    // so keeps deep set.
                    deep = depth() + 2 > 64;
                    return !deep;
                }
            } w;
            r.first.traverse(w);
            if (w.deep) {
                why = "tags nested deeper than 64";
                break;
            }
        }
    }
    // Nothing of the store has changed up to here, so a refused import leaves the old tree in
    // place.
    if (why) {
        delete xml;
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "%s", why);
    }
    rc = engine_tag_edit(d, [&] {
        if (store->pdf)
            pdf_tags_ensure_list(store);
        else
            ofd_tags_ensure_list(d->ctx, doc, store);
        /* Out with the old tree: every entry of the list, read or not. */
        pugi::xml_node list = store->list->document_element();
        std::string dir = ofd_dirname(store->list_path);
        for (pugi::xml_node e = ofd_child(list, "CustomTag"); e;) {
            pugi::xml_node next = ofd_next(e, "CustomTag");
            // In OFD the tag file named by the entry is left out of the package as well, provided
            // it is there.
            std::string loc = ofd_child_text(e, "FileLoc");
            std::string path = loc.empty() ? std::string() : ofd_resolve(dir, loc.c_str());
            if (!store->pdf && !path.empty() && ofd_has_entry(d->ctx, doc->pkg, path))
                ofd_guard(d->ctx, [&] { ofd_omit_entry(d->ctx, doc, path); });
            list.remove_child(e);
            e = next;
        }
        // The old nodes stay in all as dead ones, so handles to them are refused and not dangling.
        for (zel_customtag_s *r : store->roots)
            engine_tag_kill(r);
        store->roots.clear();
        // The entries were removed from the XML above. The records stay, as the dead tags still
        // hold indexes into them.
        for (engine_tag_file &f : store->files)
            f.entry = pugi::xml_node();
        engine_tag_touch(d, store, -1);
        for (auto &r : roots) {
            // The new tag is read from xml, which therefore has to live until the loop is done.
            int file = engine_tag_new_file(d, store, r.first, r.second.c_str(),
                                         pugi::xml_node(), true);
            zel_customtag_s *node =
                engine_tag_adopt(store, nullptr, engine_tag_file_root(store, file), file);
            store->roots.push_back(node);
            // The node made above covers the top tag alone; this adds the nodes for its
            // descendants.
            ofd_tags_build_children(store, node);
        }
    });
    // Reached after success and after failure alike, because engine_tag_edit catches what the
    // import throws.
    delete xml;
    return rc;
}

} /* extern "C" */
