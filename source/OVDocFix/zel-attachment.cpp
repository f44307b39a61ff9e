/*
 * zel-attachment.cpp: the attachments of an OFD document (the Attachments
 * file that the active body's Document.xml names): listing, reading,
 * streaming out, adding and deleting.
 *
 * A handle names its record by ID (by position for a record without a
 * usable ID) and finds it afresh on every call, so a handle survives edits
 * of other records and dies with its own.  A file added is copied at once
 * into an unlinked spool and streamed into the next save; the package path
 * it gets is made of its new ID and a cleaned suffix, never of the name the
 * user gave it.
 */
#include "zel-imp.h"

#include "ofd-imp.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

/* What a whole read may hold, and what a stream or an addition may carry. */
static const uint64_t ENGINE_ATTACHMENT_READ_MAX = 64u << 20;
// The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit signed int
// holds. Both limits are inclusive: a file of exactly that size passes.
static const uint64_t ENGINE_ATTACHMENT_MAX = (uint64_t)2 << 30;

// Holds no pointer into any DOM, so nothing in it dangles when a list is edited or freed;
// engine_find_record turns it back into a node on each use.
struct zel_attachment_s {
    uint32_t id = 0;  /* the record's ID, 0 when it has no unique one */
    // Filled in for handles with an ID too, but a lookup reads it only when id is 0.
    int index = 0;    /* its position when it has none */
};

/* One record as the engine reports it. */
struct engine_att_record {
    // Points into the DOM of the engine_att_list it was read from, so it is valid only while that
    // list lives and the record has not been removed.
    pugi::xml_node node;
    std::string name, format, created, modified, usage;
    bool has_format = false, has_created = false, has_modified = false, has_usage = false;
    bool visible = true;
    std::string path; /* clean package path of its file, "" when unusable */
};

/* The attachment list of a document: the DOM the change table holds, or
 * one parsed for the caller. */
struct engine_att_list {
    // Null means the document names no list; callers treat that as zero attachments, not as an
    // error.
    pugi::xml_document *xml = nullptr;
    // True only for a DOM parsed for this one call. A DOM from the change table holds pending
    // edits and must outlive the list, so the destructor leaves it alone. Pass the struct by
    // reference: a copy of an owning list would delete the same DOM twice.
    bool owned = false;
    std::string path, dir;
    ~engine_att_list()
    {
        if (owned)
            delete xml;
    }
};

// The gate each public function that needs the document goes through first, directly or by
// engine_find_record. Null means stop. Since d itself may be null then, callers that return a
// result code test d before reading d->error.
static ofd_document *engine_attachment_doc(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    ofd_document *ofd = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!ofd)
        engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "attachments of a PDF document");
    return ofd;
}

/* The path of the body's attachment list, "" when it names none. */
static std::string engine_attachment_list_path(ofd_body *body)
{
    if (!body || !body->xml)
        return std::string();
    // The reference is relative to the body's own folder, not to the package root, hence the
    // resolve against body->dir.
    std::string ref = ofd_child_text(body->xml->document_element(), "Attachments");
    return ref.empty() ? ref : ofd_resolve(body->dir, ref.c_str());
}

/* Reads the list into *list; false (recorded) when it cannot be read.  A
 * document without a list gives an empty one (list->xml null). */
static bool engine_attachment_read_list(zel_document_s *d, ofd_document *ofd, engine_att_list *list)
{
    list->path = engine_attachment_list_path(ofd_active_body(ofd));
    if (list->path.empty())
        return true;
    // FileLoc values are resolved against this folder, so it must be set before any record is
    // filled in.
    list->dir = ofd_dirname(list->path);
    // The change table is asked before the package, so additions and deletions not yet saved are
    // seen. This DOM is borrowed: owned stays false.
    if ((list->xml = ofd_lookup_changed_xml(ofd->pkg, list->path)))
        return true;
    fz_context *ctx = d->ctx;
    pugi::xml_document *xml = nullptr;
    zel_result rc = ZEL_OK;
    // Locals changed inside fz_try and read after it need fz_var, as an error leaves the block by
    // longjmp and could otherwise leave them with stale values.
    fz_var(xml);
    fz_var(rc);
    fz_try(ctx) xml = ofd_load_xml(ctx, ofd->pkg, list->path);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return false;
    // Reached only when the parse succeeded. Ownership is taken here, so the list's destructor
    // frees the DOM on whatever way the caller returns.
    list->xml = xml;
    list->owned = true;
    return true;
}

// Collects the records in document order; a place in this vector is the index that the public
// functions take and that handles without an ID keep. The nodes borrow from list.xml and must not
// outlive it.
static std::vector<pugi::xml_node> engine_attachment_nodes(const engine_att_list &list)
{
    std::vector<pugi::xml_node> nodes;
    if (!list.xml)
        return nodes;
    pugi::xml_node root = list.xml->document_element();
    for (pugi::xml_node a = ofd_child(root, "Attachment"); a; a = ofd_next(a, "Attachment"))
        nodes.push_back(a);
    return nodes;
}

/* Whether `id` names exactly one record. */
static bool engine_attachment_unique_id(const std::vector<pugi::xml_node> &nodes, uint32_t id)
{
    if (id == 0)
        return false;
    // Counts matches instead of stopping at the first, since a duplicate makes the ID useless as a
    // key: with IDs 5, 7, 7 the count for 5 is 1 and for 7 is 2, so only 5 is unique.
    int n = 0;
    for (pugi::xml_node a : nodes)
        n += ofd_attr_id(a, "ID") == id;
    return n == 1;
}

// Strips blanks, tabs and line breaks at both ends; a text of nothing else gives "". For " ab " b
// is 1 and e is 2, so two characters are kept. The argument must not be null.
static std::string engine_trimmed(const char *s)
{
    std::string t = s;
    size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1);
}

/* A stored date as shown: trimmed, the xs:dateTime "T" a blank. */
static std::string engine_shown_date(const char *s)
{
    std::string t = engine_trimmed(s);
    // Only the first T is replaced. Nothing else is checked, so a stored text that is no date is
    // shown as it stands.
    size_t at = t.find('T');
    if (at != std::string::npos)
        t[at] = ' ';
    return t;
}

static std::string engine_base_name(const std::string &loc)
{
    // Both kinds of slash count, so "a/b\c.txt" gives "c.txt". A path that ends in a slash gives
    // "", which the addition refuses and engine_fill_record covers with its next fallback.
    size_t slash = loc.find_last_of("/\\");
    return slash == std::string::npos ? loc : loc.substr(slash + 1);
}

// Turns one node into the strings the getters hand out. The has_ flags are set only for text that
// is not empty, so an attribute present but blank is reported like a missing one.
static void engine_fill_record(const engine_att_list &list, pugi::xml_node a, engine_att_record *r)
{
    r->node = a;
    // Trimmed before use, as line breaks and indentation around the element's text would otherwise
    // become part of the path.
    std::string loc = engine_trimmed(ofd_child_text(a, "FileLoc").c_str());
    r->path = loc.empty() ? loc : ofd_resolve(list.dir, loc.c_str());
    /* The name is never empty: the attachments view skips nameless rows,
     * which would shift every row after them. */
    r->name = ofd_attr(a, "Name").value();
    // The fallbacks go from the Name attribute to the last part of FileLoc and then to a name made
    // from the ID, such as "Attachment_12".
    if (r->name.empty())
        r->name = engine_base_name(loc);
    if (r->name.empty())
        r->name = "Attachment_" + std::to_string(ofd_attr_id(a, "ID"));
    if (ofd_attr(a, "Format")) {
        r->format = engine_trimmed(ofd_attr(a, "Format").value());
        r->has_format = !r->format.empty();
    }
    if (ofd_attr(a, "CreationDate")) {
        r->created = engine_shown_date(ofd_attr(a, "CreationDate").value());
        r->has_created = !r->created.empty();
    }
    if (ofd_attr(a, "ModDate")) {
        r->modified = engine_shown_date(ofd_attr(a, "ModDate").value());
        r->has_modified = !r->modified.empty();
    }
    if (ofd_attr(a, "Usage")) {
        // Usage is kept as written, blanks included, unlike the format and the dates.
        r->usage = ofd_attr(a, "Usage").value();
        r->has_usage = !r->usage.empty();
    }
    // A missing attribute reads as "" and so leaves the record visible; just the exact texts
    // "false" and "0" hide it.
    std::string vis = engine_trimmed(ofd_attr(a, "Visible").value());
    r->visible = !(vis == "false" || vis == "0");
}

/* Finds the handle's record in a list read into *list; false (recorded)
 * when the document or the record is gone. */
static bool engine_find_record(zel_document_s *d, zel_attachment_s *att, engine_att_list *list,
                               engine_att_record *r, ofd_document **ofd_out = nullptr)
{
    // The caller supplies the list because r->node points into its DOM: both must live in the
    // caller's frame as long as the record is used.
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return false;
    if (ofd_out)
        *ofd_out = ofd;
    if (!att) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment");
        return false;
    }
    if (!engine_attachment_read_list(d, ofd, list))
        return false;
    std::vector<pugi::xml_node> nodes = engine_attachment_nodes(*list);
    pugi::xml_node found;
    // Two kinds of handle are told apart by id. One with an ID takes the first record that bears
    // it, wherever that now stands, and matches zel_get_attachment_by_id for a shared ID.
    if (att->id) {
        for (pugi::xml_node a : nodes)
            if (ofd_attr_id(a, "ID") == att->id) {
                found = a;
                break;
            }
    } else if (att->index >= 0 && att->index < (int)nodes.size() &&
               !engine_attachment_unique_id(nodes, ofd_attr_id(nodes[att->index], "ID"))) {
        // A position is accepted only while the record there still lacks a unique ID. One with a
        // unique ID would have been given a handle by ID, so finding it here means the list has
        // changed and the handle is dead.
        found = nodes[att->index];
    }
    if (!found) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "the attachment has been deleted");
        return false;
    }
    engine_fill_record(*list, found, r);
    return true;
}

// The result comes from zel_malloc and belongs to the caller. The copy is needed because the
// record's strings are destroyed when the getter returns. Null also means that memory ran out; no
// error is recorded here for that.
static char *engine_copy_text(const std::string &s)
{
    char *copy = static_cast<char *>(zel_malloc(s.size() + 1));
    if (copy)
        memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

static bool engine_write_all(int fd, const unsigned char *data, size_t len)
{
    while (len > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken: of 65536
        // bytes with 40000 written, the next round offers the remaining 25536.
        ssize_t n = write(fd, data, len);
        // A signal that arrives before anything is written is no failure; the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since going on without progress would loop for ever.
        if (n <= 0)
            return false;
        data += n;
        len -= (size_t)n;
    }
    return true;
}

/* ---- names and dates of additions --------------------------------------- */

/* Unicode simple case folding of UTF-8 text, as a list of code points
 * (what the attachments view's case-insensitive match compares). */
static std::vector<int> engine_folded(const std::string &s)
{
    std::vector<int> out;
    const char *p = s.c_str();
    while (*p) {
        int c;
        // fz_chartorune returns how many bytes the character took, so p moves by whole characters,
        // not bytes.
        p += fz_chartorune(&c, p);
        out.push_back(fz_tolower(c));
    }
    return out;
}

static std::string engine_suffix(const std::string &name)
{
    // Takes what follows the last dot: "a.tar.gz" gives "gz" and ".profile" gives "profile". No
    // dot and a dot at the end both give "".
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

/* The name the attachment manager shows: the name, and "." and the format
 * when the name's suffix is not the format (without regard to case). */
static std::string engine_shown_name(const engine_att_record &r)
{
    if (!r.has_format)
        return r.name;
    // The suffix is looked for in the last path part only, so a dot in a folder name is not taken
    // for one. A name "report" with format "pdf" is shown as "report.pdf", while "report.PDF" with
    // the same format stays as it is.
    std::string suffix = engine_suffix(engine_base_name(r.name));
    if (engine_folded(suffix) == engine_folded(r.format))
        return r.name;
    return r.name + "." + r.format;
}

/* A suffix fit for a package path: letters and digits only, short. */
static std::string engine_path_suffix(const std::string &suffix)
{
    // An unfit suffix is dropped whole, not repaired: "p-df" or 17 letters give "", and the file
    // then gets a package path without a suffix. Bytes outside ASCII fail the test below as well.
    if (suffix.empty() || suffix.size() > 16)
        return std::string();
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::string();
    return suffix;
}

/* "yyyy-MM-dd hh:mm:ss" as xs:dateTime into *out; "" for null or empty;
 * false for any other form. */
static bool engine_parse_add_date(const char *text, std::string *out)
{
    // Cleared first, so an absent date leaves "", which callers read as "write no attribute".
    out->clear();
    if (!text || !*text)
        return true;
    int y, mo, da, h, mi, se;
    char tail;
    // The length is tested first, which makes the fixed positions that follow readable. 19 is ten
    // characters of date, one blank and eight of time.
    if (strlen(text) != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return false;
    // Every place that is not a separator must be a digit. sscanf alone would let leading blanks
    // and signs through, as in "+1" for a month.
    for (int i = 0; i < 19; i++)
        if (i != 4 && i != 7 && i != 10 && i != 13 && i != 16 && (text[i] < '0' || text[i] > '9'))
            return false;
    if (sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &da, &h, &mi, &se, &tail) != 6)
        return false;
    // Lower bounds matter only for month and day, since the digit test has already ruled out
    // negative numbers.
    if (mo < 1 || mo > 12 || da < 1 || da > 31 || h > 23 || mi > 59 || se > 60)
        return false;
    *out = text;
    (*out)[10] = 'T';
    // Position 10 held the blank between date and time; it is now the T that engine_shown_date
    // turns back into a blank.
    return true;
}

static std::string engine_size_kb(uint64_t bytes)
{
    // The division is done in double so that fractions survive: 1536 bytes become 1.5. This is for
    // the Size attribute; zel_attachment_size does not read it but counts the file's bytes.
    return ofd_format_number((float)((double)bytes / 1024.0));
}

/* ---- changing the list ------------------------------------------------------ */

/* The list's DOM to edit, made with its Document.xml element when the body
 * has none.  Throws an ofd_error. */
static pugi::xml_document *engine_edit_attachment_list(fz_context *ctx, ofd_document *ofd,
                                                       std::string *path)
{
    // Three cases: the list exists and is opened for editing; Document.xml names one that is not
    // in the package, so an empty one is made at that path; or none is named, and a path is chosen
    // and entered in Document.xml.
    ofd_body *body = ofd_active_body(ofd);
    if (!body || !body->xml)
        throw ofd_error{FZ_ERROR_GENERIC, "the document has no body"};
    *path = engine_attachment_list_path(body);
    pugi::xml_document *xml = nullptr;
    bool present = false;
    if (!path->empty())
        ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, ofd->pkg, *path); });
    if (present) {
        // From here on the DOM is the change table's, so the caller must not delete it.
        ofd_guard(ctx, [&] { xml = ofd_edit_xml(ctx, ofd, *path); });
        return xml;
    }
    pugi::xml_node droot = body->xml->document_element();
    // New elements follow the prefix of the document's root: "ofd:Document" gives "ofd:", colon
    // included, and an unprefixed root gives "".
    std::string prefix;
    if (const char *colon = strrchr(droot.name(), ':'))
        prefix.assign(droot.name(), colon - droot.name() + 1);
    // Stays empty when Document.xml already names a list; the test further down uses that to leave
    // Document.xml untouched.
    std::string rel = path->empty() ? std::string("Attachs/Attachments.xml") : std::string();
    if (path->empty()) {
        // Tries Attachs, then Attachs_1, Attachs_2 and so on. A folder in use is passed over even
        // when it has no Attachments.xml, so the new list does not share a folder with other
        // content.
        for (int k = 1; ofd_path_in_use(ofd->pkg, ofd_path_in(body->dir, rel)) ||
                        ofd_folder_in_use(ofd->pkg, ofd_path_in(body->dir, ofd_dirname(rel)));
             k++)
            rel = "Attachs_" + std::to_string(k) + "/Attachments.xml";
        *path = ofd_path_in(body->dir, rel);
    }
    xml = new pugi::xml_document;
    pugi::xml_node decl = xml->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = xml->append_child((prefix + "Attachments").c_str());
    // The prefix without its colon names the declaration: "ofd:" gives "xmlns:ofd", and no prefix
    // gives plain "xmlns".
    std::string ns_attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    root.append_attribute(ns_attr.c_str()) = ofd_namespace_of(droot).c_str();
    // Hands the DOM over to the change table, where engine_attachment_read_list then finds it;
    // this function does not free it.
    ofd_guard(ctx, [&] { ofd_put_xml(ctx, ofd, *path, xml); });
    if (!rel.empty()) {
        /* Document's children in the schema's order: Attachments comes
         * after Annotations, before CustomTags and Extensions. */
        pugi::xml_node before = ofd_child(droot, "CustomTags");
        // With neither element present, before stays an empty node, the same value other callers
        // pass when no following sibling is wanted.
        if (!before)
            before = ofd_child(droot, "Extensions");
        // Done before the element is added, so if this throws, Document.xml's DOM has not been
        // altered yet.
        ofd_guard(ctx, [&] { ofd_touch_body(ctx, ofd, body); });
        pugi::xml_node el = ofd_add_element(droot, "Attachments", before);
        if (!el)
            throw std::bad_alloc();
        // The relative form is written, since engine_attachment_list_path resolves the text
        // against the body's folder.
        el.text().set(rel.c_str());
    }
    return xml;
}

/* Whether any record but `except` names the file at `path`. */
static bool engine_file_named_elsewhere(const engine_att_list &list, pugi::xml_node except,
                                        const std::string &path)
{
    // Paths are compared after resolving, not as written, so different spellings that resolve
    // alike count as one file. except is compared by node identity and must therefore come from
    // this same list's DOM.
    for (pugi::xml_node a : engine_attachment_nodes(list)) {
        if (a == except)
            continue;
        std::string loc = engine_trimmed(ofd_child_text(a, "FileLoc").c_str());
        if (!loc.empty() && ofd_resolve(list.dir, loc.c_str()) == path)
            return true;
    }
    return false;
}

/* Whether a record's file may go with the record: no other record names
 * it, it lies beside the list (where attachments are stored; a FileLoc may
 * also point at a picture the pages draw) and no document resource names
 * it.  Anything else stays in the package. */
static bool engine_file_goes_with_record(ofd_document *ofd, const engine_att_list &list,
                                         pugi::xml_node record, const std::string &path)
{
    // The cheap tests come first. The record must still be in the list when this is called: once
    // removed, its node can no longer be used as the exception.
    if (path.empty() || ofd_dirname(path) != list.dir || engine_file_named_elsewhere(list, record, path))
        return false;
    ofd_body *body = ofd_active_body(ofd);
    if (body && body->res) {
        // Resources are checked because a file beside the list may also serve as an image or a
        // font; each name is resolved against its own resource's base, which need not be the
        // list's folder.
        for (const auto &kv : body->res->by_id) {
            for (const char *child : {"MediaFile", "FontFile"}) {
                std::string file = engine_trimmed(ofd_child_text(kv.second.node, child).c_str());
                if (!file.empty() && ofd_resolve(kv.second.base, file.c_str()) == path)
                    return false;
            }
        }
    }
    return true;
}

// An empty value removes the attribute, so that a replaced attachment does not keep a date or size
// that described its former bytes.
static void engine_set_or_remove(pugi::xml_node node, const char *name, const std::string &value)
{
    if (value.empty()) {
        node.remove_attribute(name);
        return;
    }
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a = value.c_str();
}

/* Leaves a file out of the next save: one added since the open is
 * forgotten, with its spool.  Throws an ofd_error. */
static void engine_drop_file(fz_context *ctx, ofd_document *ofd, const std::string &file)
{
    bool present = false;
    ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, ofd->pkg, file); });
    if (!present)
        return;
    // Two different undos. An entry that exists only as a change is simply forgotten. One that the
    // opened package stores has to be marked as omitted, even if it was changed too, since
    // forgetting the change would leave the stored bytes in place.
    if (ofd_has_changed_entry(ofd->pkg, file) && !ofd_stored_name(ofd->pkg, file))
        ofd_forget_change(ctx, ofd->pkg, file);
    else
        ofd_guard(ctx, [&] { ofd_omit_entry(ctx, ofd, file); });
}

extern "C" {

// 0 stands for an empty list and for a failure alike.
ZEL_API int zel_count_attachment(zel_document_s *d)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return 0;
    engine_att_list list;
    if (!engine_attachment_read_list(d, ofd, &list))
        return 0;
    return (int)engine_attachment_nodes(list).size();
}

// The handle is the caller's and is released with zel_drop_attachment. It stays usable after the
// list read here is gone, since it carries numbers only.
ZEL_API zel_attachment_s *zel_get_attachment(zel_document_s *d, int index)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return nullptr;
    engine_att_list list;
    if (!engine_attachment_read_list(d, ofd, &list))
        return nullptr;
    std::vector<pugi::xml_node> nodes = engine_attachment_nodes(list);
    if (index < 0 || index >= (int)nodes.size()) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment %d", index);
        return nullptr;
    }
    zel_attachment_s *att = new (std::nothrow) zel_attachment_s;
    if (!att) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    uint32_t id = ofd_attr_id(nodes[index], "ID");
    // With IDs 5, 7, 7, index 0 gives a handle for ID 5, while index 2 gives id 0 and relies on
    // its position, as ID 7 could not tell the last two apart.
    att->id = engine_attachment_unique_id(nodes, id) ? id : 0;
    att->index = index;
    return att;
}

ZEL_API zel_attachment_s *zel_get_attachment_by_id(zel_document_s *d, uint32_t id)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return nullptr;
    engine_att_list list;
    if (!engine_attachment_read_list(d, ofd, &list))
        return nullptr;
    std::vector<pugi::xml_node> nodes = engine_attachment_nodes(list);
    // ID 0 means "no ID" throughout, so it never enters the loop and ends in the error below.
    for (size_t i = 0; id != 0 && i < nodes.size(); i++) {
        if (ofd_attr_id(nodes[i], "ID") != id)
            continue;
        zel_attachment_s *att = new (std::nothrow) zel_attachment_s;
        if (!att) {
            engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
            return nullptr;
        }
        att->id = id; /* the first record of a shared ID, as a lookup finds */
        att->index = (int)i;
        return att;
    }
    engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment %u", id);
    return nullptr;
}

// This and the getters after it read the list anew on each call and return a copy the caller must
// free. Null means the handle was not found or memory ran out.
ZEL_API char *zel_attachment_get_name(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    return engine_find_record(d, att, &list, &r) ? engine_copy_text(r.name) : nullptr;
}

// Null covers both a record without a format and a failed lookup.
ZEL_API char *zel_attachment_get_format(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    return engine_find_record(d, att, &list, &r) && r.has_format ? engine_copy_text(r.format)
                                                                  : nullptr;
}

ZEL_API char *zel_attachment_get_create_date(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    return engine_find_record(d, att, &list, &r) && r.has_created ? engine_copy_text(r.created)
                                                                   : nullptr;
}

ZEL_API char *zel_attachment_get_modify_date(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    return engine_find_record(d, att, &list, &r) && r.has_modified ? engine_copy_text(r.modified)
                                                                    : nullptr;
}

ZEL_API char *zel_attachment_get_usage(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    return engine_find_record(d, att, &list, &r) && r.has_usage ? engine_copy_text(r.usage)
                                                                 : nullptr;
}

// Three answers: 1 visible, 0 hidden, -1 when the record cannot be found, so the result must not
// be used as a plain truth value.
ZEL_API int zel_attachment_get_visible(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    return engine_find_record(d, att, &list, &r) ? (r.visible ? 1 : 0) : -1;
}

ZEL_API char *zel_attachment_size(zel_document_s *d, zel_attachment_s *att)
{
    engine_att_list list;
    engine_att_record r;
    ofd_document *ofd = nullptr;
    uint64_t bytes = 0;
    // Null also for a file that is missing or under 1024 bytes. Above that, adding 512 before
    // dividing rounds to the nearest: 1535 bytes give 2047 / 1024 = 1, and 1536 give 2048 / 1024 =
    // 2.
    if (!engine_find_record(d, att, &list, &r, &ofd) || r.path.empty() ||
        !ofd_entry_size(ofd->pkg, r.path, &bytes) || bytes < 1024)
        return nullptr;
    /* Whole KB, rounded: the Size attribute is what a writer claimed, the
     * bytes are what the file holds. */
    return engine_copy_text(std::to_string((bytes + 512) / 1024));
}

ZEL_API zel_result zel_attachment_get_data(zel_document_s *d, zel_attachment_s *att,
                                           unsigned char **data, int64_t *length)
{
    // Both outputs are cleared before anything can fail, so on each error path the caller sees
    // null and 0.
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    engine_att_list list;
    engine_att_record r;
    ofd_document *ofd = nullptr;
    if (!engine_find_record(d, att, &list, &r, &ofd))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!data || !length)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no buffer");
    if (r.path.empty())
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the attachment names no file");
    uint64_t declared = 0;
    if (!ofd_entry_size(ofd->pkg, r.path, &declared))
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the attachment's file is missing");
    // Checked on the declared size before reading, so an oversized file is refused before any of
    // it is unpacked into memory. zel_attachment_write_fd streams and takes larger ones.
    if (declared > ENGINE_ATTACHMENT_READ_MAX)
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "the attachment is larger than %llu bytes",
                                (unsigned long long)ENGINE_ATTACHMENT_READ_MAX);
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(buf);
    fz_var(rc);
    fz_try(ctx) buf = ofd_read_entry(ctx, ofd->pkg, r.path);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    /* Bytes that are not the size the package declares are damage, not
     * the attachment. */
    if (buf->len != declared) {
        fz_drop_buffer(ctx, buf);
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the attachment's data is not its declared size");
    }
    // One byte more than the data: the closing zero lets text be used as a C string and gives an
    // empty attachment a real allocation. length does not count it.
    unsigned char *copy = static_cast<unsigned char *>(zel_malloc(buf->len + 1));
    if (!copy) {
        fz_drop_buffer(ctx, buf);
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    memcpy(copy, buf->data, buf->len);
    copy[buf->len] = 0;
    *data = copy;
    *length = (int64_t)buf->len;
    // The caller's copy comes from zel_malloc, so the context's own buffer is no longer needed and
    // is released here.
    fz_drop_buffer(ctx, buf);
    return ZEL_OK;
}

// Sends the file to fd in blocks of 65536 bytes, so memory use does not grow with its size. fd
// stays open and the caller's. On failure, part of the data may already have been written.
ZEL_API zel_result zel_attachment_write_fd(zel_document_s *d, zel_attachment_s *att, int fd,
                                           int64_t *written)
{
    if (written)
        *written = 0;
    engine_att_list list;
    engine_att_record r;
    ofd_document *ofd = nullptr;
    if (!engine_find_record(d, att, &list, &r, &ofd))
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (fd < 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no descriptor");
    uint64_t declared = 0;
    if (r.path.empty() || !ofd_entry_size(ofd->pkg, r.path, &declared))
        return engine_set_error(d, ZEL_ERROR_DAMAGED, "the attachment's file is missing");
    if (declared > ENGINE_ATTACHMENT_MAX)
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "the attachment is larger than 2 GiB");
    fz_context *ctx = d->ctx;
    fz_stream *stm = nullptr;
    unsigned char *block = nullptr;
    // A failed write is noted in ok, not thrown, so that it ends as a save error and is kept apart
    // from damage in the package, which goes through fz_throw.
    int ok = 1;
    uint64_t done = 0;
    zel_result rc = ZEL_OK;
    fz_var(stm);
    fz_var(block);
    fz_var(ok);
    fz_var(done);
    fz_var(rc);
    fz_try(ctx)
    {
        /* Streamed, changed or stored alike, and not charged to the
         * package's budget of bytes held: nothing is kept. */
        stm = ofd_open_entry(ctx, ofd->pkg, r.path);
        block = static_cast<unsigned char *>(fz_malloc(ctx, 1 << 16));
        size_t n;
        while (ok && (n = fz_read(ctx, stm, block, 1 << 16)) > 0) {
            // Tested before the block is written, so fd never receives more than the declared
            // number of bytes.
            if (done + n > declared)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the attachment's data outruns its size");
            ok = engine_write_all(fd, block, n);
            // done grows by whole blocks. A block that failed midway is not counted, so *written
            // is then a lower bound.
            if (ok)
                done += n;
        }
        // Skipped after a failed write, where the count is short for a reason that has nothing to
        // do with the package.
        if (ok && done != declared)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the attachment's data is shorter than its size");
    }
    fz_always(ctx)
    {
        // Both pointers start as null, and both calls accept that, so this also serves when
        // opening the stream or allocating the block has failed.
        fz_free(ctx, block);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (written)
        *written = (int64_t)done;
    // Only when nothing was thrown; an error caught above has already been recorded and is kept.
    if (rc == ZEL_OK && !ok)
        rc = engine_set_error(d, ZEL_ERROR_SAVE, "the attachment could not be written: %s",
                              strerror(errno));
    return rc;
}

// Frees the handle alone; the attachment stays in the document. A null handle is allowed.
ZEL_API void zel_drop_attachment(zel_document_s *d, zel_attachment_s *att)
{
    delete att;
}

// Arguments are checked and the file is copied before the document is touched, so a bad call
// leaves no trace. If a record already shows the same name, its file, dates and Size are replaced
// and its Name, ID, Format and Visible stay; visible is applied to new records only.
ZEL_API zel_result zel_add_attachment_with_time(zel_document_s *d, const char *path, int visible,
                                                const char *created, const char *modified)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!path || !*path)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no file to attach");
    if (visible != 0 && visible != 1)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "visibility %d", visible);
    std::string created_at, modified_at;
    if (!engine_parse_add_date(created, &created_at) || !engine_parse_add_date(modified, &modified_at))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a date is not yyyy-MM-dd hh:mm:ss");
    std::string name = engine_base_name(path);
    if (name.empty())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the path names no file");

    struct stat st;
    bool not_regular = false;
    int src = ofd_open_regular_file(path, &st, &not_regular);
    if (src < 0)
        return engine_set_error(d, ZEL_ERROR_OPEN, "not a regular file that can be read");
    // Refuses a large file before copying it. The spool gets the same limit again, because a file
    // may grow between this check and the copy.
    if ((uint64_t)st.st_size > ENGINE_ATTACHMENT_MAX) {
        close(src);
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "the file is larger than 2 GiB");
    }
    int why = 0;
    ofd_spool *spool = ofd_new_spool(src, ENGINE_ATTACHMENT_MAX, &why);
    close(src);
    // why keeps the cause of the failure apart from errno, which the close above may change. EFBIG
    // is the case where the limit was passed during the copy.
    if (!spool)
        return engine_set_error(d, why == EFBIG ? ZEL_ERROR_TOO_LARGE : ZEL_ERROR_OPEN,
                                "the file could not be copied: %s", strerror(why));

    fz_context *ctx = d->ctx;
    // Declared outside the try so that the handlers can see it: empty means no package entry was
    // begun and none has to be forgotten.
    std::string entry;
    try {
        std::string list_path;
        // Must come before the read below. It puts the list into the change table, so the read
        // then returns that DOM; edits to a privately parsed one would vanish with the list
        // object.
        engine_edit_attachment_list(ctx, ofd, &list_path);
        engine_att_list list;
        if (!engine_attachment_read_list(d, ofd, &list) || !list.xml) {
            ofd_drop_spool(spool);
            return d->error.code ? d->error.code : engine_set_error(d, ZEL_ERROR_INTERNAL, nullptr);
        }
        std::vector<pugi::xml_node> nodes = engine_attachment_nodes(list);
        /* A name shown already, in any case: the new bytes replace that
         * attachment's, at its place and under its ID (actions name it). */
        pugi::xml_node same;
        std::vector<int> folded = engine_folded(name);
        for (pugi::xml_node a : nodes) {
            engine_att_record r;
            engine_fill_record(list, a, &r);
            // Compares what the user sees: a record with Name "Report" and format "PDF" matches an
            // added "report.pdf". The first match wins.
            if (engine_folded(engine_shown_name(r)) == folded) {
                same = a;
                break;
            }
        }
        ofd_body *body = ofd_active_body(ofd);
        // A replacement keeps its record's ID whatever it is; only a new record takes a free one,
        // and there 0 means that none was found.
        uint32_t id = same ? ofd_attr_id(same, "ID") : ofd_first_free_id(body);
        if (!same && id == 0)
            throw ofd_error{FZ_ERROR_GENERIC, "no free ID is left"};
        std::string suffix = engine_path_suffix(engine_suffix(name));
        std::string stem = "Attach_" + std::to_string(id);
        std::string rel = stem + (suffix.empty() ? "" : "." + suffix);
        // For ID 12 and suffix "pdf" this tries Attach_12.pdf, then Attach_12_2.pdf,
        // Attach_12_3.pdf and so on. A replacement often needs the second form, as the old file is
        // still in the package at this point.
        for (int k = 2; ofd_path_in_use(ofd->pkg, ofd_path_in(list.dir, rel)); k++)
            rel = stem + "_" + std::to_string(k) + (suffix.empty() ? "" : "." + suffix);
        entry = ofd_path_in(list.dir, rel);
        // Read now, because the spool must not be touched once it has been handed over.
        uint64_t bytes = spool->size;
        ofd_spool *owned = spool;
        // Cleared before the hand-over, so that a throw from ofd_put_spool does not make the
        // handlers drop the same spool again.
        spool = nullptr;
        ofd_guard(ctx, [&] { ofd_put_spool(ctx, ofd, entry, owned); });
        std::string size = engine_size_kb(bytes);

        if (same) {
            // The old path has to be read before FileLoc is overwritten; it decides below whether
            // the former file leaves the package.
            std::string old_loc = engine_trimmed(ofd_child_text(same, "FileLoc").c_str());
            std::string old = old_loc.empty() ? old_loc : ofd_resolve(list.dir, old_loc.c_str());
            pugi::xml_node loc = ofd_child(same, "FileLoc");
            if (!loc)
                loc = ofd_add_element(same, "FileLoc", pugi::xml_node());
            if (!loc)
                throw std::bad_alloc();
            loc.text().set(rel.c_str());
            engine_set_or_remove(same, "CreationDate", created_at);
            engine_set_or_remove(same, "ModDate", modified_at);
            engine_set_or_remove(same, "Size", size);
            // The old file is dropped only after the record points at the new one, and stays if
            // another record or a resource names it.
            if (engine_file_goes_with_record(ofd, list, same, old))
                engine_drop_file(ctx, ofd, old);
        } else {
            pugi::xml_node a = ofd_add_element(list.xml->document_element(), "Attachment", pugi::xml_node());
            if (!a)
                throw std::bad_alloc();
            a.append_attribute("ID") = id;
            a.append_attribute("Name") = name.c_str();
            std::string format = engine_suffix(name);
            // The size test keeps a name that is all suffix from getting a format: for ".profile"
            // 7 < 7 fails, for "a.pdf" 3 < 4 holds. name is not empty here, so the subtraction
            // cannot wrap.
            if (!format.empty() && format.size() < name.size() - 1)
                a.append_attribute("Format") = format.c_str();
            if (!created_at.empty())
                a.append_attribute("CreationDate") = created_at.c_str();
            if (!modified_at.empty())
                a.append_attribute("ModDate") = modified_at.c_str();
            a.append_attribute("Size") = size.c_str();
            a.append_attribute("Visible") = visible ? "true" : "false";
            pugi::xml_node loc = ofd_add_element(a, "FileLoc", pugi::xml_node());
            if (!loc)
                throw std::bad_alloc();
            loc.text().set(rel.c_str());
            // Needed only for a new record, since a replacement brings no new ID; it comes last,
            // when the record is complete.
            ofd_guard(ctx, [&] { ofd_claim_ids(ctx, ofd, body, id); });
        }
        return ZEL_OK;
    } catch (const ofd_error &e) {
        // spool is null if it was handed over already; the entry is then what has to be taken
        // back.
        ofd_drop_spool(spool);
        if (!entry.empty())
            ofd_forget_change(ctx, ofd->pkg, entry);
        return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? ZEL_ERROR_MEMORY : ZEL_ERROR_DAMAGED,
                                "%s", e.message);
    } catch (...) {
        // Catches the rest, std::bad_alloc above all, so that no C++ exception leaves through the
        // C interface.
        ofd_drop_spool(spool);
        if (!entry.empty())
            ofd_forget_change(ctx, ofd->pkg, entry);
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
}

ZEL_API zel_result zel_del_attachment(zel_document_s *d, int index)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    // A first look without editing. Opening the list for editing would create one in a document
    // that has none, so a wrong index must be turned away before that.
    engine_att_list peek;
    if (!engine_attachment_read_list(d, ofd, &peek))
        return d->error.code;
    if (index < 0 || index >= (int)engine_attachment_nodes(peek).size())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment %d", index);
    fz_context *ctx = d->ctx;
    try {
        std::string list_path;
        engine_edit_attachment_list(ctx, ofd, &list_path);
        engine_att_list list;
        // Read again, because peek may hold a DOM parsed for this call alone; the node to remove
        // must come from the one in the change table.
        if (!engine_attachment_read_list(d, ofd, &list) || !list.xml)
            return d->error.code ? d->error.code : engine_set_error(d, ZEL_ERROR_INTERNAL, nullptr);
        std::vector<pugi::xml_node> nodes = engine_attachment_nodes(list);
        if (index >= (int)nodes.size())
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment %d", index);
        pugi::xml_node a = nodes[index];
        std::string loc = engine_trimmed(ofd_child_text(a, "FileLoc").c_str());
        std::string file = loc.empty() ? loc : ofd_resolve(list.dir, loc.c_str());
        /* Same-named attachments may share one file: it stays while any
         * other record names it. */
        bool drop_file = engine_file_goes_with_record(ofd, list, a, file);
        // The file's path and its fate are settled before this line, since the node is dead after
        // it.
        a.parent().remove_child(a);
        if (drop_file)
            engine_drop_file(ctx, ofd, file);
        return ZEL_OK;
    } catch (const ofd_error &e) {
        return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? ZEL_ERROR_MEMORY : ZEL_ERROR_DAMAGED,
                                "%s", e.message);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
}

} /* extern "C" */
