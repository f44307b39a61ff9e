/*
 * zel-customtag-imp.h: the custom-tag store (the semantic tree) shared by
 * zel-customtag.cpp (the interface and the tree's edits) and
 * ofd-customtag.cpp (reading and writing the OFD package's tag files).
 *
 * An OFD document names its tag list in Document.xml (CustomTags), the list
 * names one file per top-level tag (CustomTag/FileLoc), and each file's
 * root element is a top-level tag whose child elements are its child tags,
 * except ObjectRef (a link: PageRef is a page ID, the text an object ID)
 * and ObjectData (data of the tag itself).
 *
 * The store keeps each file's DOM and one node per tag element.  Nodes are
 * handed out as handles and keep their address until the document closes:
 * a deleted node (or one an import replaced) stays allocated, marked dead,
 * so a stale handle is refused instead of read.  Only the files an edit
 * touches are written again, from their own DOM.
 */
#ifndef ZEL_CUSTOMTAG_IMP_H
#define ZEL_CUSTOMTAG_IMP_H

#include "zel-imp.h"

#include "ofd-imp.h"

#include <string>
#include <unordered_map>
#include <vector>

struct engine_tag_store;

struct zel_customtag_s {
    engine_tag_store *store;
    zel_customtag_s *parent;                 /* null for a top-level tag */
    std::vector<zel_customtag_s *> children; /* live children, in file order */
    pugi::xml_node elem;                     /* the tag's element */
    int file;                                /* index in store->files */
    bool dead;
    std::string name; /* local name, kept for zel_customtag_get_name */
};

/* One tag file of the list. */
struct engine_tag_file {
    std::string path;                  /* clean package path */
    pugi::xml_document *xml = nullptr; /* null when it could not be read */
    bool owned = true;                 /* false once the change table holds it */
    pugi::xml_node entry;              /* its CustomTag element in the list */
};

/* A page's content (or a template's) parsed once, with its objects by ID. */
struct engine_tag_content {
    pugi::xml_document *xml = nullptr;
    std::unordered_map<uint32_t, pugi::xml_node> by_id;
};

struct engine_tag_store {
    bool loaded = false;
    /* A PDF keeps the whole tree in one XML stream of its catalog: the
     * list is that stream's DOM, and each file names its CustomTag entry
     * there (xml is the list, never owned; path is empty). */
    bool pdf = false;
    ofd_body *body = nullptr;
    std::string list_path;                  /* CustomTags.xml, "" when none */
    pugi::xml_document *list = nullptr;     /* its DOM, null when none */
    bool list_owned = true;
    std::vector<engine_tag_file> files;
    std::vector<zel_customtag_s *> roots;   /* live top-level tags, in order */
    std::vector<zel_customtag_s *> all;     /* every node made, dead or alive */
    std::string problems;                   /* files left out, and why */
    std::unordered_map<std::string, engine_tag_content> contents; /* by path */
    fz_page_s *page = nullptr;              /* last page loaded for positions */
    int page_index = -1;
};

/* The document's store, read on first use; null (with the error recorded)
 * for a document that is not OFD or when memory runs out. */
engine_tag_store *engine_tag_store_of(zel_document_s *d);
/* Frees the store (at the document's close). */
void engine_tag_store_release(zel_document_s *d);

/* ---- ofd-customtag.cpp ------------------------------------------------ */

/* Reads the tag list and its files into the store; a missing or broken
 * file is noted in store->problems and left out.  Throws only when memory
 * runs out. */
void ofd_tags_load(fz_context *ctx, ofd_document *doc, engine_tag_store *store);
/* Makes the nodes of an element's child tags (recursively). */
void ofd_tags_build_children(engine_tag_store *store, zel_customtag_s *node);
/* Whether an element is a link or data of its tag rather than a child tag. */
bool ofd_tags_is_reserved(pugi::xml_node elem);
/* Hands a tag file (or the list, file -1) to the package's change table so
 * that the next save writes it from its DOM. */
void ofd_tags_touch(fz_context *ctx, ofd_document *doc, engine_tag_store *store, int file);
/* Makes the list when the document has none (CustomTags.xml and its
 * element in Document.xml). */
void ofd_tags_ensure_list(fz_context *ctx, ofd_document *doc, engine_tag_store *store);
/* A new tag file holding `root` as its root element (a copy, with the
 * namespace declarations it needs), with an entry in the list placed after
 * or before `anchor` (appended when it is empty); returns its index. */
int ofd_tags_new_file(fz_context *ctx, ofd_document *doc, engine_tag_store *store,
                      pugi::xml_node root, const char *type_id, pugi::xml_node anchor, bool after);
/* The parsed content of a page or template file (cached), or null. */
engine_tag_content *ofd_tags_content(fz_context *ctx, ofd_document *doc, engine_tag_store *store,
                                     const std::string &path);
/* The object with that ID on the page (0-based index): its content first,
 * then its templates; empty when none. */
pugi::xml_node ofd_tags_find_object(fz_context *ctx, ofd_document *doc, engine_tag_store *store,
                                    int index, uint32_t id);

/* ---- zel-customtag-pdf.cpp -------------------------------------------- */

/* Reads the catalog's /ZelCustomTags stream into the store; a broken one is
 * noted and left as it is (a new tree replaces it only when edited). */
void pdf_tags_load(zel_document_s *d, engine_tag_store *store);
/* Makes the (empty) tree when the document has none. */
void pdf_tags_ensure_list(engine_tag_store *store);
/* Writes the tree back into the catalog stream. */
void pdf_tags_save(zel_document_s *d, engine_tag_store *store);
/* A new top-level tag: a copy of root in a new CustomTag entry placed after
 * or before anchor (appended when empty); returns its file index. */
int pdf_tags_new_entry(engine_tag_store *store, pugi::xml_node root, const char *type_id,
                       pugi::xml_node anchor, bool after);
/* 0-based page of a page object number, or -1; and back (0 when none). */
int pdf_tags_page_index(zel_document_s *d, uint32_t num);
uint32_t pdf_tags_page_num(zel_document_s *d, int index);

/* Whether a tag name is an XML NCName (letters of any script, digits, "_",
 * "-", "." and no ":"; not starting with a digit, "-" or "."). */
bool engine_tag_name_ok(const char *name);

#endif /* ZEL_CUSTOMTAG_IMP_H */
