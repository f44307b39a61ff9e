/*
 * ofd-info.cpp: what a package says about its documents and what it lets
 * readers do: the DocInfo of each DocBody in OFD.xml (identifier, title,
 * author, dates, usage, keywords, creator and the CustomDatas entries), the
 * Permissions of a document's Document.xml, and font files added to a
 * document as resources.
 *
 * Reads look at OFD.xml as the document has it now: the change table's DOM
 * once the document has written to it, else the reader's own.  Writes go
 * through the change table (ofd-writer.cpp), so nothing is written that a
 * read does not show and a file that no write touched keeps its bytes.
 *
 * The functions here are C++: MuPDF calls go through ofd_guard, and every
 * write reports its failure as false with the reason in an ofd_error.
 */
#include "ofd-imp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* CT_DocInfo's children, in the order the schema gives them. */
static const char *const ofd_info_order[] = {"DocID",    "Title",    "Author",       "Subject",
                                             "Abstract", "CreationDate", "ModDate", "DocUsage",
                                             "Cover",    "Keywords", "Creator",      "CreatorVersion",
                                             "CustomDatas"};
/* Document's children, and Permissions' children. */
static const char *const ofd_document_order[] = {"CommonData", "Pages",       "Outlines",
                                                 "Permissions", "Actions",    "VPreferences",
                                                 "Bookmarks",  "Attachments", "Annotations",
                                                 "CustomTags", "Extensions"};
// The positions matter twice: ofd_ensure_child uses them to place a new element, and
// ofd_set_permission accepts ranks 0 to 5 alone. Print (6) and ValidPeriod (7) must therefore stay
// behind the six plain boolean permissions.
static const char *const ofd_perms_order[] = {"Edit",      "Annot",       "Export", "Signature",
                                              "Watermark", "PrintScreen", "Print",  "ValidPeriod"};

// Works on a real array, not on a pointer to one. The result is an int so that it compares cleanly
// with the signed ranks, where -1 means unknown.
#define OFD_COUNT(a) (int)(sizeof(a) / sizeof((a)[0]))

static const std::string ofd_root_path("OFD.xml");

/* Runs a write, turning what it throws into the error. */
template <typename F> static bool ofd_run_write(ofd_error *err, F &&body)
{
    // The error is filled in only when the body throws; on success *err is left as it was. Changes
    // the body made to a DOM before throwing are not undone here.
    try {
        body();
        return true;
    } catch (const ofd_error &e) {
        *err = e;
    } catch (...) {
        // The write bodies throw std::bad_alloc when pugixml cannot make or set a node, so
        // whatever is not an ofd_error is reported as lack of memory.
        err->code = FZ_ERROR_MEMORY;
        snprintf(err->message, sizeof err->message, "out of memory");
    }
    return false;
}

// Ask again after a write instead of keeping the pointer: the first write to OFD.xml changes which
// DOM is the answer.
pugi::xml_document *ofd_root_xml(ofd_document *doc)
{
    pugi::xml_document *changed = ofd_lookup_changed_xml(doc->pkg, ofd_root_path);
    return changed ? changed : doc->ofd_xml;
}

static pugi::xml_node ofd_nth_docbody(pugi::xml_document *xml, int index)
{
    // The index counts from 0, so index 2 takes two steps to the third DocBody. Past the last one
    // the result is a null node. A negative index would give the first body, which is why callers
    // settle it beforehand.
    pugi::xml_node b = ofd_child(xml->document_element(), "DocBody");
    for (int i = 0; b && i < index; i++)
        b = ofd_next(b, "DocBody");
    return b;
}

pugi::xml_node ofd_lookup_doc_info(ofd_document *doc, int index)
{
    // Any negative index stands for the active DocBody; the custom data functions pass -1 for
    // this.
    if (index < 0)
        index = doc->active;
    return ofd_child(ofd_nth_docbody(ofd_root_xml(doc), index), "DocInfo");
}

/* ---- element order ------------------------------------------------------ */

static int ofd_rank(const char *local, const char *const *order, int count)
{
    // Serves both as the position in the schema and as a test of whether a name is known.
    for (int i = 0; i < count; i++)
        if (!strcmp(order[i], local))
            return i;
    return -1;
}

/* The child of that local name, made in its place in the schema's order
 * (before the first known sibling that comes later) when there is none. */
static pugi::xml_node ofd_ensure_child(pugi::xml_node parent, const char *local,
                                       const char *const *order, int count)
{
    // An existing child is returned as it is, even if it stands out of order. Otherwise, adding
    // Title (rank 1) beside DocID (0) and Author (2) stops at Author and inserts before it.
    // Siblings unknown to the order rank -1, so they are never chosen as the insertion point; with
    // no later sibling, `before` stays null.
    pugi::xml_node found = ofd_child(parent, local);
    if (found)
        return found;
    int rank = ofd_rank(local, order, count);
    pugi::xml_node before;
    for (pugi::xml_node c = parent.first_child(); c && !before; c = c.next_sibling())
        if (c.type() == pugi::node_element && ofd_rank(ofd_local_name(c), order, count) > rank)
            before = c;
    pugi::xml_node made = ofd_add_element(parent, local, before);
    if (!made)
        throw std::bad_alloc();
    return made;
}

/* ---- DocInfo ------------------------------------------------------------ */

/* Keywords are Keyword elements; as one text they are joined with ';'. */
static std::string ofd_keywords_text(pugi::xml_node keywords)
{
    std::string text;
    // Kept apart from text.empty() so that an empty first Keyword still counts: an empty one
    // followed by "b" reads as ";b". It also tells an element with Keyword children from one
    // holding bare text.
    bool any = false;
    for (pugi::xml_node k = ofd_child(keywords, "Keyword"); k; k = ofd_next(k, "Keyword")) {
        if (any)
            text += ';';
        text += k.child_value();
        any = true;
    }
    /* Some writers put the words straight into Keywords. */
    return any ? text : std::string(keywords.child_value());
}

// False means that the element is absent, and *out is then untouched; an element that is present
// but empty gives true and an empty string. The field name is not checked against the known list,
// unlike in ofd_set_info_text.
bool ofd_info_text(ofd_document *doc, int index, const char *field, std::string *out)
{
    pugi::xml_node node = ofd_child(ofd_lookup_doc_info(doc, index), field);
    if (!node)
        return false;
    *out = strcmp(field, "Keywords") == 0 ? ofd_keywords_text(node) : std::string(node.child_value());
    return true;
}

/* The active DocBody's DocInfo in OFD.xml's edited DOM, made when missing. */
static pugi::xml_node ofd_edit_doc_info(fz_context *ctx, ofd_document *doc)
{
    // The DOM has to come from ofd_edit_xml, not from ofd_root_xml, or the change would miss the
    // change table. Nodes found earlier through ofd_lookup_doc_info may belong to the reader's
    // DOM, so writers look their nodes up again below the node returned here.
    pugi::xml_document *xml = nullptr;
    ofd_guard(ctx, [&] { xml = ofd_edit_xml(ctx, doc, ofd_root_path); });
    pugi::xml_node body = ofd_nth_docbody(xml, doc->active);
    // The message counts from 1: active index 0 is reported as DocBody 1.
    if (!body) {
        ofd_error e;
        ofd_edit_failed(&e, FZ_ERROR_GENERIC, "OFD.xml has no DocBody %d", doc->active + 1);
        throw e;
    }
    // DocInfo is the first child of a DocBody in the schema, so a new one goes before whatever is
    // there.
    pugi::xml_node info = ofd_child(body, "DocInfo");
    if (!info)
        info = ofd_add_element(body, "DocInfo", body.first_child());
    if (!info)
        throw std::bad_alloc();
    return info;
}

static void ofd_write_keywords(pugi::xml_node keywords, const char *value)
{
    // Everything inside goes, bare text included; otherwise words put straight into Keywords would
    // remain beside the new elements.
    while (pugi::xml_node c = keywords.first_child())
        keywords.remove_child(c);
    // Splits at ';' and skips empty pieces: "a;;b;" makes the two elements "a" and "b", and an
    // empty value leaves Keywords with no children.
    for (const char *p = value; *p;) {
        const char *end = strchr(p, ';');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n > 0) {
            pugi::xml_node k = ofd_add_element(keywords, "Keyword", pugi::xml_node());
            if (!k || !k.text().set(std::string(p, n).c_str()))
                throw std::bad_alloc();
        }
        // Now p is at a ';' or at the terminator. Only the ';' is stepped over, so the loop cannot
        // run past the end of the string.
        p += n;
        if (*p == ';')
            p++;
    }
}

bool ofd_set_info_text(fz_context *ctx, ofd_document *doc, const char *field, const char *value,
                       ofd_error *err)
{
    // Cover and CustomDatas are in the order table so that siblings can be placed around them, but
    // they are not set as text here; entries of CustomDatas go through ofd_set_custom. The test
    // comes before the write starts, so a refused field does not bring OFD.xml into the change
    // table.
    if (ofd_rank(field, ofd_info_order, OFD_COUNT(ofd_info_order)) < 0 ||
        !strcmp(field, "CustomDatas") || !strcmp(field, "Cover"))
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no document information \"%s\"", field);
    return ofd_run_write(err, [&] {
        pugi::xml_node info = ofd_edit_doc_info(ctx, doc);
        pugi::xml_node node = ofd_ensure_child(info, field, ofd_info_order, OFD_COUNT(ofd_info_order));
        if (!strcmp(field, "Keywords"))
            ofd_write_keywords(node, value);
        else if (!node.text().set(value))
            throw std::bad_alloc();
    });
}

/* ---- CustomDatas -------------------------------------------------------- */

/* The entries of a DocInfo in file order; an entry without a name is no
 * entry (it cannot be asked for). */
static std::vector<pugi::xml_node> ofd_custom_nodes(pugi::xml_node info)
{
    // This list defines the indexes used by ofd_custom_count, ofd_custom_at and ofd_del_custom_at.
    // It runs on across several CustomDatas groups and keeps duplicate names. With entries named
    // "a", "" and "b", the entry "b" has index 1.
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node group = ofd_child(info, "CustomDatas"); group; group = ofd_next(group, "CustomDatas"))
        for (pugi::xml_node c = ofd_child(group, "CustomData"); c; c = ofd_next(c, "CustomData"))
            if (*ofd_attr(c, "Name").value())
                out.push_back(c);
    return out;
}

// The list is built anew on each call, so an index obtained from it holds only until an entry is
// added or removed.
int ofd_custom_count(ofd_document *doc)
{
    return (int)ofd_custom_nodes(ofd_lookup_doc_info(doc, -1)).size();
}

bool ofd_custom_at(ofd_document *doc, int index, std::string *name, std::string *value)
{
    std::vector<pugi::xml_node> nodes = ofd_custom_nodes(ofd_lookup_doc_info(doc, -1));
    if (index < 0 || index >= (int)nodes.size())
        return false;
    *name = ofd_attr(nodes[(size_t)index], "Name").value();
    *value = nodes[(size_t)index].child_value();
    return true;
}

// With duplicate names the first entry in file order wins, the same one that ofd_set_custom
// changes.
bool ofd_custom_get(ofd_document *doc, const char *name, std::string *value)
{
    for (pugi::xml_node c : ofd_custom_nodes(ofd_lookup_doc_info(doc, -1))) {
        if (!strcmp(ofd_attr(c, "Name").value(), name)) {
            *value = c.child_value();
            return true;
        }
    }
    return false;
}

bool ofd_set_custom(fz_context *ctx, ofd_document *doc, const char *name, const char *value,
                    ofd_error *err)
{
    // ofd_custom_nodes skips nameless entries, so one written here could not be read back or
    // deleted by name.
    if (!*name)
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "custom data without a name");
    return ofd_run_write(err, [&] {
        pugi::xml_node info = ofd_edit_doc_info(ctx, doc);
        for (pugi::xml_node c : ofd_custom_nodes(info)) {
            if (!strcmp(ofd_attr(c, "Name").value(), name)) {
                if (!c.text().set(value))
                    throw std::bad_alloc();
                // Leaves the lambda, not the function: ofd_run_write then returns true. Later
                // entries of the same name keep their values.
                return;
            }
        }
        // Reached when no entry has the name. The new entry goes into an existing CustomDatas
        // group if there is one, so a second group is not started.
        pugi::xml_node group =
            ofd_ensure_child(info, "CustomDatas", ofd_info_order, OFD_COUNT(ofd_info_order));
        pugi::xml_node c = ofd_add_element(group, "CustomData", pugi::xml_node());
        if (!c || !c.append_attribute("Name").set_value(name) || !c.text().set(value))
            throw std::bad_alloc();
    });
}

/* Takes the entries out; a CustomDatas group left empty goes too (the
 * schema wants at least one entry in it). */
static void ofd_remove_custom(const std::vector<pugi::xml_node> &gone)
{
    for (pugi::xml_node c : gone) {
        // The group is fetched before the removal, after which the handle c is no longer usable.
        // The emptiness test counts nameless CustomData elements too, so such an entry keeps its
        // group. When several entries share a group, it goes with the last of them, and the
        // parents of the remaining nodes stay valid until then.
        pugi::xml_node group = c.parent();
        group.remove_child(c);
        if (!ofd_child(group, "CustomData"))
            group.parent().remove_child(group);
    }
}

bool ofd_del_custom(fz_context *ctx, ofd_document *doc, const char *name, ofd_error *err)
{
    // The search runs on the read view first, since fetching the DOM for editing would already
    // bring OFD.xml into the change table. A name that is not there counts as success.
    bool present = false;
    for (pugi::xml_node c : ofd_custom_nodes(ofd_lookup_doc_info(doc, -1)))
        present = present || !strcmp(ofd_attr(c, "Name").value(), name);
    if (!present)
        return true; /* nothing to do: OFD.xml keeps its bytes */
    return ofd_run_write(err, [&] {
        // The nodes are collected again from the edited DOM, and every entry with the name is
        // taken, duplicates included. Removal waits until the list is complete.
        std::vector<pugi::xml_node> gone;
        for (pugi::xml_node c : ofd_custom_nodes(ofd_edit_doc_info(ctx, doc)))
            if (!strcmp(ofd_attr(c, "Name").value(), name))
                gone.push_back(c);
        ofd_remove_custom(gone);
    });
}

bool ofd_del_custom_at(fz_context *ctx, ofd_document *doc, int index, ofd_error *err)
{
    if (index < 0 || index >= ofd_custom_count(doc))
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no custom data %d", index);
    return ofd_run_write(err, [&] {
        std::vector<pugi::xml_node> nodes = ofd_custom_nodes(ofd_edit_doc_info(ctx, doc));
        // The first check used the DOM that reads see; this one tests the index against the list
        // from the DOM being edited.
        if ((size_t)index < nodes.size())
            ofd_remove_custom({nodes[(size_t)index]});
    });
}

/* ---- Permissions -------------------------------------------------------- */

static pugi::xml_node ofd_permissions(ofd_document *doc)
{
    // Without a Document.xml tree the result is a null node, so the readers below fall back to
    // their defaults: allowed, no copy limit, no period.
    ofd_body *body = ofd_active_body(doc);
    return body->xml ? ofd_child(body->xml->document_element(), "Permissions") : pugi::xml_node();
}

/* xs:boolean: "false" and "0" are false; anything else (and nothing) is
 * the permission's default, true. */
static bool ofd_text_allows(const char *text)
{
    // Blanks are trimmed at both ends by moving the start and shortening n, without copying the
    // text. " False " is false, because case is ignored; "no", "00" and an empty text are true.
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        text++;
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        n--;
    return !((n == 5 && !strncasecmp(text, "false", 5)) || (n == 1 && text[0] == '0'));
}

// Gives 1 when the element is missing. The answer comes from the element's text; Print keeps its
// answer in attributes, which ofd_print_permission reads.
int ofd_permission(ofd_document *doc, const char *name)
{
    pugi::xml_node node = ofd_child(ofd_permissions(doc), name);
    return node ? (ofd_text_allows(node.child_value()) ? 1 : 0) : 1;
}

void ofd_print_permission(ofd_document *doc, int *printable, int *copies)
{
    pugi::xml_node print = ofd_child(ofd_permissions(doc), "Print");
    pugi::xml_attribute p = ofd_attr(print, "Printable");
    *printable = !p || ofd_text_allows(p.value()) ? 1 : 0;
    pugi::xml_attribute c = ofd_attr(print, "Copies");
    char *end = nullptr;
    // -1 stands for no limit. If strtol finds no digits, end equals the start of the value and the
    // result is -1. "3" gives 3, "-5" falls below the range and gives -1, and a number too large
    // for an int is not narrowed but also gives -1. The test of c comes first because end is set
    // only when the attribute exists.
    long n = c ? strtol(c.value(), &end, 10) : -1;
    *copies = c && end != c.value() && n >= -1 && n <= 0x7fffffff ? (int)n : -1;
}

bool ofd_valid_period(ofd_document *doc, bool end, std::string *out)
{
    pugi::xml_node period = ofd_child(ofd_permissions(doc), "ValidPeriod");
    // A missing ValidPeriod or attribute and a value of nothing but spaces give the same result:
    // false, with *out untouched. Otherwise the text is passed on without its leading spaces and
    // is not checked to be a date.
    const char *text = ofd_attr(period, end ? "EndDate" : "StartDate").value();
    while (*text == ' ')
        text++;
    if (!*text)
        return false;
    *out = text;
    return true;
}

/* Permissions of the active document's Document.xml, made when missing;
 * the body's DOM is taken into the change table first. */
static pugi::xml_node ofd_edit_permissions(fz_context *ctx, ofd_document *doc)
{
    ofd_body *body = ofd_active_body(doc);
    // The touch comes before body->xml is used, so that the edit lands in a DOM the change table
    // knows about.
    ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
    return ofd_ensure_child(body->xml->document_element(), "Permissions", ofd_document_order,
                            OFD_COUNT(ofd_document_order));
}

bool ofd_set_permission(fz_context *ctx, ofd_document *doc, const char *name, bool allowed,
                        ofd_error *err)
{
    int rank = ofd_rank(name, ofd_perms_order, OFD_COUNT(ofd_perms_order));
    // Print and ValidPeriod are known names but hold attributes instead of a true or false text,
    // so they are refused here; Print has its own setter below.
    if (rank < 0 || rank >= 6)
        return ofd_edit_failed(err, FZ_ERROR_GENERIC, "no permission \"%s\"", name);
    return ofd_run_write(err, [&] {
        pugi::xml_node perms = ofd_edit_permissions(ctx, doc);
        pugi::xml_node node = ofd_ensure_child(perms, name, ofd_perms_order, OFD_COUNT(ofd_perms_order));
        if (!node.text().set(allowed ? "true" : "false"))
            throw std::bad_alloc();
    });
}

bool ofd_set_print_permission(fz_context *ctx, ofd_document *doc, bool allowed, int copies,
                              ofd_error *err)
{
    return ofd_run_write(err, [&] {
        pugi::xml_node perms = ofd_edit_permissions(ctx, doc);
        pugi::xml_node print = ofd_ensure_child(perms, "Print", ofd_perms_order, OFD_COUNT(ofd_perms_order));
        pugi::xml_attribute p = ofd_attr(print, "Printable");
        if (!p)
            p = print.append_attribute("Printable");
        // One test covers both steps: if append_attribute failed, p is a null attribute and
        // set_value on it returns false. The same holds for Copies below.
        if (!p.set_value(allowed ? "true" : "false"))
            throw std::bad_alloc();
        /* No limit is the format's default: the attribute goes. */
        pugi::xml_attribute c = ofd_attr(print, "Copies");
        // Matches what ofd_print_permission reads: a missing attribute comes back as -1. A count
        // of 0 is written as "0" and is different from no limit.
        if (copies < 0) {
            if (c)
                print.remove_attribute(c);
        } else {
            if (!c)
                c = print.append_attribute("Copies");
            if (!c.set_value(copies))
                throw std::bad_alloc();
        }
    });
}

/* ---- Font files --------------------------------------------------------- */

static bool ofd_valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        // The high bits of the lead byte give the sequence length, and 0 marks a byte that cannot
        // start one. For E4 B8 AD, E4 >> 4 is 14, so n is 3, and both following bytes shifted
        // right by 6 give 2, the mark of a continuation byte.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The size test catches a sequence cut off at the end of the string before the loop below
        // reads beyond it.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}

/* The name a font file is stored under: the last part of the name the
 * caller gives (a path from outside must not place the file elsewhere in
 * the package), without control characters and leading dots. */
static std::string ofd_font_file_name(const char *name)
{
    // For "C:\fonts\..my:font.ttf" base ends at "..my:font.ttf"; the filter drops the colon and
    // the leading dots go, leaving "myfont.ttf". Both slash kinds are separators on every
    // platform.
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::string out;
    // The bytes are read as unsigned so that those of UTF-8 sequences, 0x80 and up, pass the test
    // against 0x20; as signed chars they would be negative and get lost.
    for (const unsigned char *p = (const unsigned char *)base; *p; p++)
        if (*p >= 0x20 && *p != 0x7f && !strchr(":*?\"<>|", *p))
            out += (char)*p;
    size_t lead = 0;
    while (lead < out.size() && (out[lead] == '.' || out[lead] == ' '))
        lead++;
    out.erase(0, lead);
    // The limit of 200 is in bytes. A longer name is replaced whole, since cutting it could split
    // a UTF-8 sequence. A name ending in a slash arrives here empty and gets the same fallback.
    if (out.empty() || out.size() > 200 || !ofd_valid_utf8(out))
        out = "font.ttf";
    return out;
}

/* The ID of a Font resource of the body whose file has this name and these
 * bytes, or 0. */
static uint32_t ofd_find_font_file(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                   const std::string &file, const unsigned char *data, size_t len)
{
    uint32_t found = 0;
    for (const auto &kv : body->res->by_id) {
        pugi::xml_node font = kv.second.node;
        // Once a match is found, higher IDs are skipped before their files are read, so the lowest
        // matching ID is returned whatever order the map has.
        if (strcmp(ofd_local_name(font), "Font") != 0 || (found && found < kv.first))
            continue;
        std::string ref = ofd_child_text(font, "FontFile");
        std::string path = ref.empty() ? ref : ofd_resolve(kv.second.base, ref.c_str());
        // Only the last part of the path is compared: for "Doc_0/Res/a.ttf" the slash is at 9 and
        // the comparison starts at 10, with "a.ttf". The cheap name test spares reading the bytes
        // of other fonts.
        size_t slash = path.rfind('/');
        if (path.empty() || path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, file) != 0)
            continue;
        // A font entry that cannot be read simply does not match, so one damaged resource does not
        // stop a new font from being added. Lack of memory is passed on.
        bool same = false;
        try {
            ofd_guard(ctx, [&] {
                fz_buffer *buf = ofd_read_entry(ctx, doc->pkg, path);
                // The lengths are compared first, which keeps memcmp within both buffers.
                same = buf->len == len && memcmp(buf->data, data, len) == 0;
                fz_drop_buffer(ctx, buf);
            });
        } catch (const ofd_error &e) {
            if (e.code == FZ_ERROR_MEMORY)
                throw;
        }
        if (same)
            found = kv.first;
    }
    return found;
}

/* The font's own name, which also proves that the bytes are a font. */
static std::string ofd_font_name_of(fz_context *ctx, const unsigned char *data, size_t len)
{
    std::string name;
    fz_buffer *buf = nullptr;
    fz_font *font = nullptr;
    // fz_var keeps buf and font reliable after MuPDF's longjmp. The buffer is dropped on both
    // paths, since the font holds its own reference to it, and the rethrow hands the error to
    // ofd_guard, which must see it outside the fz_try block.
    ofd_guard(ctx, [&] {
        fz_var(buf);
        fz_var(font);
        fz_try(ctx)
        {
            buf = fz_new_buffer_from_copied_data(ctx, data, len);
            font = fz_new_font_from_buffer(ctx, nullptr, buf, 0, 0);
        }
        fz_always(ctx) fz_drop_buffer(ctx, buf);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    // The returned string belongs to the font, so it is copied into name before the font is
    // dropped.
    name = fz_font_name(ctx, font);
    fz_drop_font(ctx, font);
    return name;
}

// Builds a Res tree with one Font in it. The caller receives a newly allocated document; on
// failure it is deleted here before the throw.
static pugi::xml_document *ofd_font_resource_xml(ofd_body *body, const std::string &media, uint32_t id,
                                                 const std::string &font_name, const std::string &file)
{
    pugi::xml_node droot = body->xml->document_element();
    const char *rn = droot.name();
    // The new file follows the prefix of Document.xml's root: "ofd:Document" gives the prefix
    // "ofd:" and the attribute "xmlns:ofd", while a plain "Document" gives no prefix and "xmlns".
    const char *colon = strrchr(rn, ':');
    std::string prefix = colon ? std::string(rn, colon - rn + 1) : std::string();
    std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    pugi::xml_document *xml = new pugi::xml_document;
    pugi::xml_node res = xml->append_child((prefix + "Res").c_str());
    // pugixml calls on a null node do nothing and return null or false, so the chains need no test
    // after each step. BaseLoc carries the media directory, which is why FontFile below holds just
    // the file name.
    bool ok = res && res.append_attribute(xmlns.c_str()).set_value(ofd_namespace_of(droot).c_str()) &&
              res.append_attribute("BaseLoc").set_value(media.c_str());
    pugi::xml_node font = ok ? res.append_child((prefix + "Fonts").c_str()).append_child((prefix + "Font").c_str())
                             : pugi::xml_node();
    ok = font && font.append_attribute("ID").set_value(id) &&
         font.append_attribute("FontName").set_value(font_name.c_str()) &&
         font.append_attribute("FamilyName").set_value(font_name.c_str()) &&
         font.append_child((prefix + "FontFile").c_str()).text().set(file.c_str());
    if (!ok) {
        delete xml;
        throw std::bad_alloc();
    }
    return xml;
}

uint32_t ofd_add_font_file(fz_context *ctx, ofd_document *doc, const char *name,
                           const unsigned char *data, size_t len, ofd_error *err)
{
    ofd_body *body = ofd_active_body(doc);
    // Tested before the write starts, so an oversized font changes nothing in the package.
    if (len > ofd_default_limits().max_entry_size) {
        ofd_edit_failed(err, FZ_ERROR_GENERIC, "font file of %zu bytes: larger than a package entry may be", len);
        return 0;
    }
    uint32_t id = 0;
    bool ok = ofd_run_write(err, [&] {
        std::string file = ofd_font_file_name(name);
        // Adding the same file under the same name again returns the existing ID and writes
        // nothing. When there is no match id is 0, and it stays so until the last step.
        id = ofd_find_font_file(ctx, doc, body, file, data, len);
        if (id)
            return;
        std::string font_name;
        // Parsing the font comes before an ID is chosen or a file is added, so bytes that are not
        // a font leave the document unchanged. Lack of memory keeps its own error and is not
        // reported as a bad font.
        try {
            font_name = ofd_font_name_of(ctx, data, len);
        } catch (const ofd_error &e) {
            if (e.code == FZ_ERROR_MEMORY)
                throw;
            ofd_error bad;
            ofd_edit_failed(&bad, FZ_ERROR_GENERIC, "\"%s\" is not a font file: %s", file.c_str(), e.message);
            throw bad;
        }
        // Falls back to the file name without its extension: "Song.ttf" gives "Song", and a name
        // without a dot is used whole. Leading dots were stripped earlier, so the result is not
        // empty.
        if (font_name.empty() || !ofd_valid_utf8(font_name))
            font_name = file.substr(0, file.rfind('.'));
        uint32_t next = ofd_first_free_id(body);
        if (!next) {
            ofd_error full;
            ofd_edit_failed(&full, FZ_ERROR_GENERIC, "the document has no free object ID");
            throw full;
        }
        std::string rel, media;
        ofd_new_resource_paths(ctx, doc, body, &rel, &media);
        // The directory in media is used both here and as BaseLoc in the resource file; the two
        // must agree for FontFile to lead to these bytes.
        std::string font_path = ofd_path_in(body->dir, media + "/" + file);
        ofd_add_resource_file(ctx, doc, body, rel, ofd_font_resource_xml(body, media, next, font_name, file),
                              font_path, data, len);
        ofd_guard(ctx, [&] { ofd_claim_ids(ctx, doc, body, next); });
        // Set only after the resource is added and its ID claimed, so a failure in an earlier step
        // cannot hand out an ID.
        id = next;
    });
    return ok ? id : 0;
}
