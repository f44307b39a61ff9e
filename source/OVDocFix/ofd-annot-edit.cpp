/*
 * ofd-annot-edit.cpp: the edits the engine makes to OFD annotations.
 *
 * Each edit runs as the page edits do: the MuPDF calls through ofd_guard,
 * failures coming back as false with the reason, and nothing changed when
 * the checks before the first change refuse.  Files are changed only
 * through the document's change table: the page's annotation file (its
 * DOM, read by ofd-annot.cpp, is handed over on the first edit),
 * Annotations.xml when a page gets its first annotation, and Document.xml
 * for MaxUnitID and when the document had no annotation list.  Foreign
 * annotations, and attributes the engine does not know, stay as they are.
 */
#include "ofd-imp.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

// Runs one edit and turns its exceptions into a false return with the reason in err, which must
// not be null. An ofd_error, thrown by ofd_annot_throw or coming out of an ofd_guard call, is
// copied as it is; anything else is reported as lack of memory. Nothing is rolled back here: a
// body that can fail halfway has to undo its own steps, as ofd_annot_add and ofd_annot_file_create
// do.
template <typename F> static bool ofd_annot_edit(ofd_error *err, F &&body)
{
    try {
        body();
        return true;
    } catch (const ofd_error &e) {
        *err = e;
    } catch (...) {
        err->code = FZ_ERROR_MEMORY;
        snprintf(err->message, sizeof err->message, "out of memory");
    }
    return false;
}

// fmt has to take exactly one string. Callers with nothing to insert end their text in %s and pass
// "", so that one signature serves them all. A message longer than the buffer is cut, not overrun.
static void ofd_annot_throw(const char *fmt, const char *arg)
{
    ofd_error e = {FZ_ERROR_GENERIC, ""};
    snprintf(e.message, sizeof e.message, fmt, arg);
    throw e;
}

/* The prefix ("ofd:" or "") of an element's name. */
static std::string ofd_prefix_of(pugi::xml_node node)
{
    const char *name = node.name();
    const char *colon = strrchr(name, ':');
    // The colon is kept in the prefix, so "ofd:Annot" gives "ofd:" and callers can put a local
    // name straight after it.
    return colon ? std::string(name, colon - name + 1) : std::string();
}

/* A new document whose root element `local` has the prefix and namespace
 * of `like` (Document.xml's root). */
static pugi::xml_document *ofd_new_annot_xml(pugi::xml_node like, const char *local)
{
    // The caller owns the document until it hands it to the change table or to a resource file, so
    // a failure before that has to delete it.
    pugi::xml_document *xml = new pugi::xml_document;
    std::string prefix = ofd_prefix_of(like);
    pugi::xml_node root = xml->append_child((prefix + local).c_str());
    // The prefix "ofd:" loses its colon here and gives "xmlns:ofd"; without a prefix the default
    // namespace is declared with plain "xmlns".
    std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    root.append_attribute(attr.c_str()) = ofd_namespace_of(like).c_str();
    return xml;
}

// Changes the attribute in place when there is one, so its position among the others stays; only a
// missing attribute goes to the end.
static void ofd_set_attr(pugi::xml_node node, const char *name, const char *value)
{
    pugi::xml_attribute a = ofd_attr(node, name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value);
}

/* Hands the page's annotation file to the change table on its first edit.
 * Two pages may name one file; each read it for itself, so the second to
 * edit it is refused rather than handed a DOM the table has let go. */
static void ofd_annot_file_editable(fz_context *ctx, ofd_document *doc, ofd_page_annots *store)
{
    // Once in_table is set the table owns the DOM. A null xml beside it is what a failed hand-over
    // below leaves behind, and there is nothing to put in again.
    if (store->in_table) {
        /* A seal may have fixed the file's bytes since: the table then
         * holds those and has retired this DOM, which goes back in. */
        if (!store->xml || ofd_lookup_changed_xml(doc->pkg, store->path) == store->xml)
            return;
    } else {
        if (!store->xml)
            ofd_annot_throw("the page has no annotation file%s", "");
        // This page has not handed over its own DOM yet, so a changed entry under the same path
        // came from elsewhere. Putting this DOM in as well would replace those changes with a copy
        // that lacks them.
        if (ofd_has_changed_entry(doc->pkg, store->path))
            ofd_annot_throw("annotation file %s is shared with another page", store->path.c_str());
    }
    try {
        ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, store->path, store->xml); });
    } catch (...) {
        /* The table has taken the DOM and let it go: nothing of the page's
         * annotations can be used any more. */
        store->xml = nullptr;
        // With in_table set, a later call returns at the top instead of reporting that there is no
        // file, and the error text set below makes ofd_annot_add refuse rather than create a
        // second file.
        store->in_table = true;
        // The records outlive the DOM. Marking them dead keeps ofd_annot_drawn from drawing them,
        // and clearing the node handles leaves none pointing into freed memory.
        for (ofd_annot *a : store->annots) {
            a->dead = true;
            a->node = pugi::xml_node();
        }
        store->error = "annotations of the page were lost: out of memory";
        throw;
    }
    store->in_table = true;
}

/* The Annotations element of Document.xml, in its place among the
 * document's children. */
static void ofd_add_annotations_element(ofd_body *body, const std::string &rel)
{
    static const char *const later[] = {"Attachments", "CustomTags", "Extensions"};
    pugi::xml_node root = body->xml->document_element();
    pugi::xml_node before;
    // Finds the first element that has to follow Annotations, comparing local names so that any
    // prefix matches. If none of the three is there, before stays null and no successor is named.
    for (pugi::xml_node c = root.first_child(); c && !before; c = c.next_sibling())
        for (const char *name : later)
            if (c.type() == pugi::node_element && !strcmp(ofd_local_name(c), name))
                before = c;
    pugi::xml_node el = ofd_add_element(root, "Annotations", before);
    if (!el)
        throw std::bad_alloc();
    el.text().set(rel.c_str());
}

// The index only supplies a number for a new file's folder name. The 0 for an unknown page is
// therefore harmless: ofd_unused_path still looks for a path that is free.
static int ofd_page_index_of(ofd_body *body, uint32_t page_id)
{
    for (size_t i = 0; i < body->pages.size(); i++)
        if (body->pages[i].id == page_id)
            return (int)i;
    return 0;
}

/* Gives a page without annotations its annotation file (and the document
 * its annotation list when it has none).  On failure the new files are
 * taken out of the table again. */
static void ofd_annot_file_create(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                  uint32_t page_id, ofd_page_annots *store)
{
    ofd_annot_list &list = body->annot_list;
    // The error is set when Annotations.xml is present but could not be parsed. Without its DOM
    // there is nowhere to enter the page, so the edit stops before anything is changed.
    if (!list.error.empty())
        ofd_annot_throw("the annotation list cannot be read: %s", list.error.c_str());
    pugi::xml_node droot = body->xml->document_element();
    bool new_list = list.path.empty();
    std::string list_path = list.path, list_rel;
    std::vector<std::string> added;
    std::vector<pugi::xml_node> elements;
    try {
        if (new_list) {
            list_rel = "Annots/Annotations.xml";
            // The usual name may be taken by a file that is not the document's list. Then a
            // numbered folder such as Annots_1 is used, so that the existing file is not
            // overwritten.
            if (ofd_path_in_use(doc->pkg, ofd_path_in(body->dir, list_rel)))
                list_rel = ofd_unused_path(doc->pkg, {}, body->dir, "Annots_", 1, "/Annotations.xml");
            list_path = ofd_path_in(body->dir, list_rel);
            pugi::xml_document *lx = ofd_new_annot_xml(droot, "Annotations");
            ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, list_path, lx); });
            // A path is noted only after the table has accepted it, so the clean-up below takes
            // out just what this call put in.
            added.push_back(list_path);
        }
        // Works the same for a list made a moment ago and for one that was in the package: either
        // way lx is the DOM whose changes get saved.
        pugi::xml_document *lx = nullptr;
        ofd_guard(ctx, [&] { lx = ofd_edit_xml(ctx, doc, list_path); });
        std::string list_dir = ofd_dirname(list_path);
        // The path is relative to the folder of Annotations.xml, which is the first place
        // ofd_load_annot_list looks. For the page with index 3 it would be like
        // Page_3/Annotation.xml.
        std::string rel = ofd_unused_path(doc->pkg, {}, list_dir, "Page_",
                                          (unsigned)ofd_page_index_of(body, page_id), "/Annotation.xml");
        std::string file_path = ofd_path_in(list_dir, rel);
        pugi::xml_document *fx = ofd_new_annot_xml(droot, "PageAnnot");
        ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, file_path, fx); });
        added.push_back(file_path);
        // The list names the new file only once that file is in the table. The entry goes into
        // elements at once, because the PageID or FileLoc steps after it can still fail.
        pugi::xml_node entry = ofd_add_element(lx->document_element(), "Page", pugi::xml_node());
        if (!entry)
            throw std::bad_alloc();
        elements.push_back(entry);
        entry.append_attribute("PageID") = page_id;
        pugi::xml_node loc = ofd_add_element(entry, "FileLoc", pugi::xml_node());
        if (!loc)
            throw std::bad_alloc();
        loc.text().set(rel.c_str());
        // Document.xml is touched only for a new list, and after both files exist, so a failure
        // further up leaves it as it was. ofd_touch_body comes before the DOM is altered, so that
        // the change is recorded.
        if (new_list) {
            ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
            ofd_add_annotations_element(body, list_rel);
        }
        // The cached state follows the files. While the steps above can still fail, store->xml
        // stays null, so the next ofd_annot_add tries to create the file again; once it is set,
        // edits go through ofd_annot_file_editable instead.
        list.path = list_path;
        list.loaded = true;
        list.files[page_id] = file_path;
        store->path = file_path;
        store->xml = fx;
        store->in_table = true;
        store->error.clear();
    } catch (...) {
        // The entries go first: they may sit in the DOM of a list that is itself in added, and
        // forgetting that path first could leave these nodes pointing at a document that is gone.
        for (pugi::xml_node el : elements)
            el.parent().remove_child(el);
        for (const std::string &path : added)
            ofd_forget_change(ctx, doc->pkg, path);
        throw;
    }
}

/* An ID for a new object: above MaxUnitID and above every ID of the page's
 * annotation file (writers do not always keep MaxUnitID up); claimed, so
 * that MaxUnitID covers it. */
static uint32_t ofd_annot_new_id(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                 ofd_page_annots *store)
{
    uint32_t id = ofd_first_free_id(body);
    // An ID of 0 means that none is left. The limit just below the 32-bit maximum keeps max_id + 1
    // from wrapping round to a small number already in use.
    if (!id || store->max_id >= 0xfffffff0u)
        ofd_annot_throw("the document has no free object ID%s", "");
    // For example, if the first free ID is 101 but the annotation file already uses 150, the new
    // ID is 151, and MaxUnitID is then raised to cover it.
    if (store->max_id >= id)
        id = store->max_id + 1;
    ofd_guard(ctx, [&] { ofd_claim_ids(ctx, doc, body, id); });
    // Raised only after the claim has succeeded. The next object on this page then gets a higher
    // number even before its element is in the DOM.
    store->max_id = id;
    return id;
}

/* LastModDate: the local date of a time. */
static std::string ofd_local_date(int64_t seconds)
{
    time_t t = (time_t)seconds;
    struct tm tm;
    // This date stays when localtime_r cannot represent the time, so the attribute still holds a
    // well-formed date.
    char text[32] = "1970-01-01";
    if (localtime_r(&t, &tm))
        snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

/* The Parameter `name` of an annotation, made when missing (Parameters
 * comes after Remark and before Appearance). */
static pugi::xml_node ofd_annot_parameter_node(pugi::xml_node annot, const char *name)
{
    pugi::xml_node params = ofd_child(annot, "Parameters");
    if (!params) {
        params = ofd_add_element(annot, "Parameters", ofd_child(annot, "Appearance"));
        if (!params)
            throw std::bad_alloc();
    }
    // The first Parameter with the name is used, as in the reader ofd_annot_parameter, so a value
    // written here is the one read back even if the file holds duplicates.
    for (pugi::xml_node p = ofd_child(params, "Parameter"); p; p = ofd_next(p, "Parameter"))
        if (!strcmp(ofd_attr(p, "Name").value(), name))
            return p;
    pugi::xml_node p = ofd_add_element(params, "Parameter", pugi::xml_node());
    if (!p)
        throw std::bad_alloc();
    p.append_attribute("Name") = name;
    return p;
}

// The time is stored twice. LastModDate keeps only the day, for other readers; zel.date keeps the
// exact seconds, and ofd_annot_read_date prefers it. Seconds outside 0 to 0xffffffff are not
// accepted there, and the day from LastModDate is used instead.
static void ofd_annot_write_date(pugi::xml_node annot, int64_t seconds)
{
    ofd_set_attr(annot, "LastModDate", ofd_local_date(seconds).c_str());
    ofd_annot_parameter_node(annot, "zel.date").text().set(std::to_string(seconds).c_str());
}

// Appends an Annot with an empty Appearance to the page's file, creating that file if needed, and
// returns its record, or null with the reason in err. The record belongs to store. The appearance
// is filled in afterwards by ofd_annot_draw or ofd_annot_draw_composite.
ofd_annot *ofd_annot_add(fz_context *ctx, ofd_document *doc, ofd_body *body, uint32_t page_id,
                         ofd_page_annots *store, int zel_type, int64_t date, ofd_error *err)
{
    // The error is also set when the file held more annotations than are read, so such a page
    // takes no new ones either.
    if (!store->error.empty()) {
        ofd_edit_failed(err, FZ_ERROR_GENERIC, "%s", store->error.c_str());
        return nullptr;
    }
    // Removed annotations still count here, because ofd_annot_remove leaves their records in the
    // vector.
    if (store->annots.size() >= OFD_MAX_PAGE_ANNOTS) {
        ofd_edit_failed(err, FZ_ERROR_GENERIC, "more than %d annotations on the page", OFD_MAX_PAGE_ANNOTS);
        return nullptr;
    }
    ofd_annot *made = nullptr;
    bool ok = ofd_annot_edit(err, [&] {
        if (!store->xml)
            ofd_annot_file_create(ctx, doc, body, page_id, store);
        else
            ofd_annot_file_editable(ctx, doc, store);
        // The ID is claimed before the element exists. If a later step fails the number is simply
        // skipped, which leaves a gap but never a duplicate.
        uint32_t id = ofd_annot_new_id(ctx, doc, body, store);
        pugi::xml_node root = store->xml->document_element();
        pugi::xml_node el = ofd_add_element(root, "Annot", pugi::xml_node());
        if (!el)
            throw std::bad_alloc();
        try {
            /* The standard's order of attributes; Visible, Print and
             * ReadOnly are written out, since readers differ on the
             * defaults. */
            el.append_attribute("ID") = id;
            el.append_attribute("Type") = ofd_annot_standard_type(zel_type);
            // Creator and LastModDate are put in empty to hold their places in the order.
            // ofd_annot_write_date fills the date below, and ofd_annot_set_text can fill the
            // creator later.
            el.append_attribute("Creator") = "";
            el.append_attribute("LastModDate") = "";
            el.append_attribute("Visible") = "true";
            if (const char *subtype = ofd_annot_subtype_name(zel_type))
                el.append_attribute("Subtype") = subtype;
            el.append_attribute("Print") = "true";
            el.append_attribute("ReadOnly") = "false";
            // Type and Subtype cannot carry every engine type: type 15 has no subtype name and is
            // written as a plain Path, which would read back as -1. ofd_annot_read_type looks at
            // this parameter first and gets the exact number.
            ofd_annot_parameter_node(el, "zel.type").text().set(std::to_string(zel_type).c_str());
            ofd_annot_write_date(el, date);
            pugi::xml_node ap = ofd_add_element(el, "Appearance", pugi::xml_node());
            if (!ap)
                throw std::bad_alloc();
            // With a box of no size, the first ofd_annot_set_boundary has nothing to scale from
            // and just stores the new box.
            ap.append_attribute("Boundary") = "0 0 0 0";
            made = new ofd_annot;
            made->node = el;
            // The cached flags are read back from the finished element, so a new record agrees
            // with what loading the file again would give. The parameters therefore have to be
            // written before this.
            ofd_annot_read_flags(made);
            store->annots.push_back(made);
        } catch (...) {
            // The record and its element go together, so a failure leaves neither an entry in the
            // file without a record nor a record without a node.
            delete made;
            made = nullptr;
            root.remove_child(el);
            throw;
        }
    });
    return ok ? made : nullptr;
}

// Takes the element out of the file but keeps the record, marked dead, in store->annots until
// ofd_drop_body_annots frees it. Pointers that callers hold therefore stay valid, and drawing
// skips it.
bool ofd_annot_remove(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                      ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        a->node.parent().remove_child(a->node);
        a->node = pugi::xml_node();
        a->dead = true;
    });
}

bool ofd_annot_set_text(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                        ofd_annot_field field, const char *text, ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        // An empty creator is stored as an empty attribute, whereas an empty text below removes
        // the Remark element altogether. text must not be null in either case.
        if (field == OFD_ANNOT_CREATOR) {
            ofd_set_attr(a->node, "Creator", text);
            return;
        }
        /* Remark is the Annot's first child. */
        pugi::xml_node remark = ofd_child(a->node, "Remark");
        if (!*text) {
            if (remark)
                a->node.remove_child(remark);
            return;
        }
        if (!remark) {
            // The parser keeps comments and lone blanks as nodes, so first_child may not be an
            // element; the loop looks for the first real one to put Remark in front of.
            pugi::xml_node first;
            for (pugi::xml_node c = a->node.first_child(); c && !first; c = c.next_sibling())
                if (c.type() == pugi::node_element)
                    first = c;
            remark = ofd_add_element(a->node, "Remark", first);
            if (!remark)
                throw std::bad_alloc();
        }
        remark.text().set(text);
    });
}

bool ofd_annot_set_date(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                        int64_t seconds, ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        ofd_annot_write_date(a->node, seconds);
    });
}

/* A CTM scaled after it: the unit's content, then (sx, sy). */
static std::string ofd_scaled_ctm(pugi::xml_node node, float sx, float sy)
{
    float m[6] = {1, 0, 0, 1, 0, 0};
    ofd_parse_floats(ofd_attr(node, "CTM").value(), m, 6);
    std::string out;
    // The x results (a, c, e) are multiplied by sx and the y results (b, d, f) by sy. A unit with
    // no CTM scaled by (2, 3) gets 2 0 0 3 0 0, and an offset of (10, 5) becomes (20, 15).
    const float v[6] = {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, m[4] * sx, m[5] * sy};
    for (int i = 0; i < 6; i++)
        out += (i ? " " : "") + ofd_format_number(v[i]);
    return out;
}

/* Scales the units of an Appearance (or of a PageBlock in it) by (sx, sy)
 * about its origin: their Boundary, their CTM, and the clip areas that
 * are given in the Boundary's space. */
static void ofd_scale_units(pugi::xml_node parent, float sx, float sy)
{
    for (pugi::xml_node u = parent.first_child(); u; u = u.next_sibling()) {
        if (u.type() != pugi::node_element)
            continue;
        if (!strcmp(ofd_local_name(u), "PageBlock")) {
            ofd_scale_units(u, sx, sy);
            continue;
        }
        fz_rect box;
        // All four edges are multiplied, so position and size change together: with sx = 2, a unit
        // from x 5 to 15 ends up from 10 to 30. A unit without a readable Boundary keeps what it
        // has.
        if (ofd_parse_box(ofd_attr(u, "Boundary").value(), &box))
            ofd_set_attr(u, "Boundary",
                         ofd_format_box(fz_make_rect(box.x0 * sx, box.y0 * sy, box.x1 * sx, box.y1 * sy))
                             .c_str());
        // The Boundary only moves and sizes the unit's frame; its content is scaled through the
        // CTM, which is therefore written even when the unit had none.
        ofd_set_attr(u, "CTM", ofd_scaled_ctm(u, sx, sy).c_str());
        pugi::xml_node clips = ofd_child(u, "Clips");
        if (ofd_attr_bool(clips, "TransFlag", false))
            continue; /* those follow the CTM */
        for (pugi::xml_node c = ofd_child(clips, "Clip"); c; c = ofd_next(c, "Clip"))
            for (pugi::xml_node area = ofd_child(c, "Area"); area; area = ofd_next(area, "Area"))
                ofd_set_attr(area, "CTM", ofd_scaled_ctm(area, sx, sy).c_str());
    }
}

// Foreign files may hold an Annot without an Appearance, so the editing functions get it through
// here and can rely on a node being there.
static pugi::xml_node ofd_annot_appearance(pugi::xml_node annot)
{
    pugi::xml_node ap = ofd_child(annot, "Appearance");
    if (!ap) {
        ap = ofd_add_element(annot, "Appearance", pugi::xml_node());
        if (!ap)
            throw std::bad_alloc();
    }
    return ap;
}

// Moves or resizes the annotation to the box mm, in millimetres on the page. The units are placed
// relative to the Appearance's Boundary, so a pure move changes only that attribute, while a
// resize also scales every unit.
bool ofd_annot_set_boundary(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                            fz_rect mm, ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        pugi::xml_node ap = ofd_annot_appearance(a->node);
        fz_rect old;
        if (ofd_parse_box(ofd_attr(ap, "Boundary").value(), &old)) {
            float ow = old.x1 - old.x0, oh = old.y1 - old.y0;
            // Going from 20 by 10 mm to 40 by 10 mm gives sx = 2 and sy = 1. A side that had no
            // length keeps the factor 1, which avoids a division by zero.
            float sx = ow > 0 ? (mm.x1 - mm.x0) / ow : 1, sy = oh > 0 ? (mm.y1 - mm.y0) / oh : 1;
            // The tolerance absorbs float rounding. Without it, repeated moves would rewrite every
            // unit's CTM and let small errors pile up.
            if (fabsf(sx - 1) > 1e-6f || fabsf(sy - 1) > 1e-6f)
                ofd_scale_units(ap, sx, sy);
        }
        ofd_set_attr(ap, "Boundary", ofd_format_box(mm).c_str());
    });
}

static std::string ofd_rgb_text(const float rgb[3])
{
    std::string out;
    for (int i = 0; i < 3; i++)
        out += (i ? " " : "") + std::to_string((int)(rgb[i] * 255.0f + 0.5f));
    return out;
}

// Reserves an ID for callers that number units themselves: the texts, further paths and composites
// of an ofd_annot_drawing arrive at ofd_annot_draw with their IDs set. The page must already have
// an annotation file. Returns 0 on failure.
uint32_t ofd_annot_claim_id(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_page_annots *store,
                            ofd_error *err)
{
    uint32_t id = 0;
    bool ok = ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        id = ofd_annot_new_id(ctx, doc, body, store);
    });
    return ok ? id : 0;
}

bool ofd_annot_set_invisible(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                             ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        ofd_set_attr(a->node, "Visible", "false");
        // ofd_annot_drawn looks at the cached flag, not at the DOM, so both have to change. A
        // print mask (type 32) still prints as long as Print is set.
        a->visible = false;
    });
}

/* The ID of a Font resource of the family that the document names without
 * embedding it; one is added (in a resource file of its own) when there
 * is none, so that other readers take the installed font as we do. */
static uint32_t ofd_annot_font_id(fz_context *ctx, ofd_document *doc, ofd_body *body, const std::string &family)
{
    if (!body->res)
        ofd_annot_throw("the document's resources cannot be read%s", "");
    uint32_t found = 0;
    for (const auto &kv : body->res->by_id) {
        pugi::xml_node n = kv.second.node;
        // Fonts with a FontFile are passed over: an embedded font may hold only the glyphs its own
        // text needed.
        if (strcmp(ofd_local_name(n), "Font") != 0 || ofd_child(n, "FontFile"))
            continue;
        if ((family == ofd_attr(n, "FontName").value() || family == ofd_attr(n, "FamilyName").value()) &&
            (!found || kv.first < found))
            found = kv.first;
    }
    if (found)
        return found;
    uint32_t id = ofd_first_free_id(body);
    if (!id || id > 0xfffffff0u)
        ofd_annot_throw("the document has no free object ID%s", "");
    std::string rel, base;
    ofd_new_resource_paths(ctx, doc, body, &rel, &base);
    pugi::xml_node droot = body->xml->document_element();
    pugi::xml_document *xml = ofd_new_annot_xml(droot, "Res");
    // Until ofd_add_resource_file is given the document, this function owns it, hence the delete
    // on failure. Failed appends give null nodes in pugixml, and calls on those do nothing, so the
    // one check on font covers the steps before it too.
    try {
        std::string prefix = ofd_prefix_of(droot);
        pugi::xml_node res = xml->document_element();
        res.append_attribute("BaseLoc") = base.c_str();
        pugi::xml_node fonts = res.append_child((prefix + "Fonts").c_str());
        pugi::xml_node font = fonts.append_child((prefix + "Font").c_str());
        if (!font)
            throw std::bad_alloc();
        font.append_attribute("ID") = id;
        font.append_attribute("FontName") = family.c_str();
        font.append_attribute("FamilyName") = family.c_str();
    } catch (...) {
        delete xml;
        throw;
    }
    ofd_add_resource_file(ctx, doc, body, rel, xml, std::string(), nullptr, 0);
    ofd_guard(ctx, [&] { ofd_claim_ids(ctx, doc, body, id); });
    return id;
}

// Writes a click action on the unit. Kind 1 goes to a position on a page, kind 2 opens a URI, and
// any other kind opens an attachment, so callers must leave out kind 0, which means no action.
static void ofd_annot_write_action(pugi::xml_node unit, const ofd_annot_action &act)
{
    pugi::xml_node actions = ofd_add_element(unit, "Actions", pugi::xml_node());
    // A null node is passed along, so that the single check below covers both elements.
    pugi::xml_node action = actions ? ofd_add_element(actions, "Action", pugi::xml_node()) : actions;
    if (!action)
        throw std::bad_alloc();
    action.append_attribute("Event") = "CLICK";
    if (act.kind == 1) {
        pugi::xml_node go = ofd_add_element(action, "Goto", pugi::xml_node());
        pugi::xml_node dest = go ? ofd_add_element(go, "Dest", pugi::xml_node()) : go;
        if (!dest)
            throw std::bad_alloc();
        dest.append_attribute("Type") = "XYZ";
        dest.append_attribute("PageID") = act.page_id;
        dest.append_attribute("Left") = ofd_format_number(act.left).c_str();
        dest.append_attribute("Top") = ofd_format_number(act.top).c_str();
    } else if (act.kind == 2) {
        pugi::xml_node uri = ofd_add_element(action, "URI", pugi::xml_node());
        if (!uri)
            throw std::bad_alloc();
        uri.append_attribute("URI") = act.uri.c_str();
    } else {
        pugi::xml_node go = ofd_add_element(action, "GotoA", pugi::xml_node());
        if (!go)
            throw std::bad_alloc();
        go.append_attribute("AttachID") = act.attach_id;
    }
}

static void ofd_annot_write_text(pugi::xml_node ap, const ofd_annot_text_unit &t, uint32_t font, int alpha)
{
    pugi::xml_node unit = ofd_add_element(ap, "TextObject", pugi::xml_node());
    if (!unit)
        throw std::bad_alloc();
    unit.append_attribute("ID") = t.id;
    unit.append_attribute("Boundary") = ofd_format_box(t.boundary).c_str();
    unit.append_attribute("Font") = font;
    unit.append_attribute("Size") = ofd_format_number(t.size).c_str();
    // Weight 400, upright style and full opacity are the standard's defaults, so they are written
    // only when they differ.
    if (t.weight != 400)
        unit.append_attribute("Weight") = t.weight;
    if (t.italic)
        unit.append_attribute("Italic") = "true";
    if (alpha < 255)
        unit.append_attribute("Alpha") = alpha;
    /* The text is clipped to its box: the Boundary clips every unit. */
    pugi::xml_node fill = ofd_add_element(unit, "FillColor", pugi::xml_node());
    if (!fill)
        throw std::bad_alloc();
    fill.append_attribute("Value") = ofd_rgb_text(t.rgb).c_str();
    pugi::xml_node code = ofd_add_element(unit, "TextCode", pugi::xml_node());
    if (!code)
        throw std::bad_alloc();
    code.append_attribute("X") = ofd_format_number(t.x).c_str();
    code.append_attribute("Y") = ofd_format_number(t.baseline).c_str();
    // The deltas become one list separated by blanks. When there are none the attribute is left
    // out rather than written empty.
    if (!t.deltas.empty()) {
        std::string dx;
        for (size_t i = 0; i < t.deltas.size(); i++)
            dx += (i ? " " : "") + ofd_format_number(t.deltas[i]);
        code.append_attribute("DeltaX") = dx.c_str();
    }
    code.text().set(t.text.c_str());
}

// Replaces the whole appearance with the units of d. They are written as main path, texts, further
// paths, then composites, and since units are painted in file order, later ones lie on top. The
// alpha of d is put on each unit, because each is drawn for itself.
bool ofd_annot_draw(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_page_annots *store,
                    ofd_annot *a, const ofd_annot_drawing &d, ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        /* The fonts first: the appearance is replaced only once all it
         * names exists. */
        std::vector<uint32_t> fonts;
        // Empty texts get a 0 as placeholder, which keeps fonts and d.texts in step by index; the
        // loop that writes the texts skips the same entries, so the 0 never reaches the file.
        for (const ofd_annot_text_unit &t : d.texts)
            fonts.push_back(t.text.empty() ? 0 : ofd_annot_font_id(ctx, doc, body, t.family));
        pugi::xml_node ap = ofd_annot_appearance(a->node);
        ofd_set_attr(ap, "Boundary", ofd_format_box(d.boundary).c_str());
        // Everything inside goes, including units another writer put there. Attributes of the
        // Appearance other than Boundary are kept.
        while (ap.first_child())
            ap.remove_child(ap.first_child());
        if (!d.path.empty()) {
            // Drawing again reuses the main unit's ID, so repeated redraws do not use up the
            // document's numbers.
            uint32_t id = a->unit_id ? a->unit_id : ofd_annot_new_id(ctx, doc, body, store);
            pugi::xml_node unit = ofd_add_element(ap, "PathObject", pugi::xml_node());
            if (!unit)
                throw std::bad_alloc();
            unit.append_attribute("ID") = id;
            // A unit's box is relative to the Appearance, so the path starts at the origin: an
            // annotation from (10, 20) to (40, 50) gets a unit of 30 by 30 at 0 0.
            unit.append_attribute("Boundary") =
                ofd_format_box(fz_make_rect(0, 0, d.boundary.x1 - d.boundary.x0, d.boundary.y1 - d.boundary.y0))
                    .c_str();
            // The invisible path is still written in full, including any action attached to it.
            if (!d.path_visible)
                unit.append_attribute("Visible") = "false";
            unit.append_attribute("LineWidth") = ofd_format_number(d.line_width).c_str();
            if (d.round) {
                unit.append_attribute("Cap") = "Round";
                unit.append_attribute("Join") = "Round";
            }
            if (d.alpha < 255)
                unit.append_attribute("Alpha") = d.alpha;
            // Both are written even when they match the defaults, since the standard strokes but
            // does not fill a path that says nothing.
            unit.append_attribute("Stroke") = d.stroke ? "true" : "false";
            unit.append_attribute("Fill") = d.fill ? "true" : "false";
            /* The schema's order: Actions, then the colours, then the data. */
            if (d.action.kind)
                ofd_annot_write_action(unit, d.action);
            if (d.fill)
                ofd_add_element(unit, "FillColor", pugi::xml_node()).append_attribute("Value") =
                    ofd_rgb_text(d.fill_rgb).c_str();
            if (d.stroke)
                ofd_add_element(unit, "StrokeColor", pugi::xml_node()).append_attribute("Value") =
                    ofd_rgb_text(d.stroke_rgb).c_str();
            ofd_add_element(unit, "AbbreviatedData", pugi::xml_node()).text().set(d.path.c_str());
            // Remembered only after the unit is complete, for the next redraw.
            // ofd_annot_draw_composite uses the same field, so an annotation keeps its ID when it
            // changes from one form to the other.
            a->unit_id = id;
        }
        for (size_t i = 0; i < d.texts.size(); i++)
            if (!d.texts[i].text.empty())
                ofd_annot_write_text(ap, d.texts[i], fonts[i], d.alpha);
        for (const ofd_annot_drawing::path_unit &p : d.paths) {
            pugi::xml_node unit = ofd_add_element(ap, "PathObject", pugi::xml_node());
            if (!unit)
                throw std::bad_alloc();
            unit.append_attribute("ID") = p.id;
            unit.append_attribute("Boundary") = ofd_format_box(p.boundary).c_str();
            unit.append_attribute("LineWidth") = ofd_format_number(p.line_width).c_str();
            if (d.alpha < 255)
                unit.append_attribute("Alpha") = d.alpha;
            unit.append_attribute("Stroke") = "true";
            unit.append_attribute("Fill") = "false";
            // The colour element is made before the data to keep the schema's order; its value can
            // wait until the check below has covered both nodes.
            pugi::xml_node stroke = ofd_add_element(unit, "StrokeColor", pugi::xml_node());
            pugi::xml_node data = stroke ? ofd_add_element(unit, "AbbreviatedData", pugi::xml_node()) : stroke;
            if (!data)
                throw std::bad_alloc();
            stroke.append_attribute("Value") = ofd_rgb_text(p.rgb).c_str();
            data.text().set(p.path.c_str());
        }
        for (const ofd_annot_drawing::composite_unit &c : d.composites) {
            pugi::xml_node unit = ofd_add_element(ap, "CompositeObject", pugi::xml_node());
            if (!unit)
                throw std::bad_alloc();
            // The order a, b, c, d, e, f is the one a CTM attribute uses, and also the one
            // ofd_scaled_ctm reads back when the annotation is resized.
            const float m[6] = {c.ctm.a, c.ctm.b, c.ctm.c, c.ctm.d, c.ctm.e, c.ctm.f};
            std::string ctm_text;
            for (int i = 0; i < 6; i++)
                ctm_text += (i ? " " : "") + ofd_format_number(m[i]);
            unit.append_attribute("ID") = c.id;
            unit.append_attribute("Boundary") = ofd_format_box(c.boundary).c_str();
            unit.append_attribute("CTM") = ctm_text.c_str();
            if (d.alpha < 255)
                unit.append_attribute("Alpha") = d.alpha;
            unit.append_attribute("ResourceID") = c.res;
        }
    });
}

// Makes the appearance a single reference to the composite resource res and stores params as
// Parameters of the annotation. The ID and the parameters come before the old units are removed,
// so a failure in those steps leaves the old appearance in place.
bool ofd_annot_draw_composite(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_page_annots *store,
                              ofd_annot *a, fz_rect boundary, fz_matrix ctm, uint32_t res,
                              const std::vector<std::pair<std::string, std::string>> &params,
                              ofd_error *err)
{
    return ofd_annot_edit(err, [&] {
        ofd_annot_file_editable(ctx, doc, store);
        uint32_t id = a->unit_id ? a->unit_id : ofd_annot_new_id(ctx, doc, body, store);
        for (const auto &p : params)
            if (!ofd_annot_parameter_node(a->node, p.first.c_str()).text().set(p.second.c_str()))
                throw std::bad_alloc();
        pugi::xml_node ap = ofd_annot_appearance(a->node);
        ofd_set_attr(ap, "Boundary", ofd_format_box(boundary).c_str());
        while (ap.first_child())
            ap.remove_child(ap.first_child());
        pugi::xml_node unit = ofd_add_element(ap, "CompositeObject", pugi::xml_node());
        if (!unit)
            throw std::bad_alloc();
        /* The unit covers the whole Boundary, so that the turned corners
         * are not clipped. */
        const float m[6] = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
        std::string ctm_text;
        for (int i = 0; i < 6; i++)
            ctm_text += (i ? " " : "") + ofd_format_number(m[i]);
        unit.append_attribute("ID") = id;
        unit.append_attribute("Boundary") =
            ofd_format_box(fz_make_rect(0, 0, boundary.x1 - boundary.x0, boundary.y1 - boundary.y0)).c_str();
        unit.append_attribute("CTM") = ctm_text.c_str();
        unit.append_attribute("ResourceID") = res;
        a->unit_id = id;
        // The parameters may have changed what the cached flags derive from: zel.blend set to 1 on
        // a type 27 or 28 moves the annotation to the layer drawn under the page content.
        ofd_annot_read_flags(a);
    });
}
