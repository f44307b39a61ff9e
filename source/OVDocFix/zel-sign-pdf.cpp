/*
 * zel-sign-pdf.cpp: listing the signatures of a PDF document, their texts,
 * the places of their widgets and their stored bytes.
 *
 * Signatures are the terminal fields of the AcroForm tree whose type is
 * /Sig and that carry a /V dictionary, in the tree's order.  A field's
 * places are its widgets: its /Kids, or the field itself when field and
 * widget are one dictionary; a widget's page is the page whose /Annots
 * lists it.  The texts come from /V (/Filter, /M, /Prop_Build) and from
 * the value in /Contents (the signer, the seal, the signing time).
 */
#include "zel-sign-pdf.h"

#include "zel-sign-imp.h"

#include "zel-sign-pdf-value.h"

#include "ofd-ses.h"

#include <string.h>

#include <mutex>
#include <set>
#include <unordered_map>

/* Fields looked at, and the depth of the field tree, at most. */
#define ENGINE_PDF_MAX_FIELDS 100000
#define ENGINE_PDF_MAX_DEPTH 32

// Static storage, so engine_pdf_sign_text can hand back a non-null pointer even when its lookup
// fails.
static const char kEmpty[] = "";

// Per-document state, owned by d->pdf_signs. The list owns the signs, and each sign's places are
// freed along with it. The list and the file cache have separate flags because listing signatures
// does not need the whole file in memory.
struct engine_pdf_sign_store {
    bool loaded = false;
    // Signs marked deleted stay here, so handles already given out still point at live objects;
    // readers of the list check the deleted flag themselves.
    std::vector<engine_pdf_sign *> list;
    bool file_read = false;
    std::string file;
};

namespace {

// The two sets cover the signs of all open documents, so each access takes this mutex. They hold
// addresses only and own nothing.
std::mutex registry_mutex;
std::set<const void *> registry_signs, registry_places;

// Must run after the places are filled in, since the places are registered from s->places.
void remember(engine_pdf_sign *s)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry_signs.insert(s);
    for (engine_pdf_place *p : s->places)
        registry_places.insert(p);
}

// Must run before the sign or its places are deleted: it walks s->places, and an address left in
// the sets would still pass engine_pdf_is_sign or engine_pdf_is_place.
void forget(engine_pdf_sign *s)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry_signs.erase(s);
    for (engine_pdf_place *p : s->places)
        registry_places.erase(p);
}

/* A found signature field before its texts are read (plain data, filled
 * inside fz_try). */
struct found_field {
    // A counted reference taken in add_field and dropped at the end of load. Holding the object
    // rather than its number also works for a field written directly in the array, whose number is
    // 0.
    pdf_obj *obj; /* the field, kept until its texts are read */
    int field, value, widgets[64], pages[64], widget_count;
    fz_rect rects[64];
};

bool is_sig_field(fz_context *ctx, pdf_obj *f)
{
    // /FT may be set on a parent field, so it is looked up through the ancestors, while /V must be
    // on the field itself. An unsigned signature field has no /V dictionary and is left out.
    return pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, f, PDF_NAME(FT)), PDF_NAME(Sig)) &&
           pdf_is_dict(ctx, pdf_dict_get(ctx, f, PDF_NAME(V)));
}

/* Whether a node has child fields (kids with a name), not just widgets. */
bool has_child_fields(fz_context *ctx, pdf_obj *f)
{
    // A missing /Kids gives length 0, so such a node counts as terminal. One kid with a /T is
    // enough to treat the node as a parent.
    pdf_obj *kids = pdf_dict_get(ctx, f, PDF_NAME(Kids));
    int n = pdf_array_len(ctx, kids);
    for (int i = 0; i < n; i++)
        if (pdf_dict_get(ctx, pdf_array_get(ctx, kids, i), PDF_NAME(T)))
            return true;
    return false;
}

void add_field(fz_context *ctx, pdf_obj *f, std::vector<found_field> *out)
{
    found_field ff;
    memset(&ff, 0, sizeof ff);
    ff.obj = f;
    ff.field = pdf_to_num(ctx, f);
    ff.value = pdf_to_num(ctx, pdf_dict_get(ctx, f, PDF_NAME(V)));
    pdf_obj *kids = pdf_dict_get(ctx, f, PDF_NAME(Kids));
    int n = pdf_array_len(ctx, kids);
    // Without kids, a /Rect shows that the field is its own widget. A field with neither is still
    // recorded, with no places, so an invisible signature is listed too.
    if (n == 0 && pdf_dict_get(ctx, f, PDF_NAME(Rect))) {
        ff.widgets[0] = ff.field;
        ff.rects[0] = pdf_dict_get_rect(ctx, f, PDF_NAME(Rect));
        ff.widget_count = 1;
    }
    // The arrays hold 64 widgets; kids beyond that are ignored and the signature itself is still
    // kept.
    for (int i = 0; i < n && ff.widget_count < 64; i++) {
        pdf_obj *w = pdf_array_get(ctx, kids, i);
        ff.widgets[ff.widget_count] = pdf_to_num(ctx, w);
        ff.rects[ff.widget_count] = pdf_dict_get_rect(ctx, w, PDF_NAME(Rect));
        ff.widget_count++;
    }
    // -1 means on no page. find_pages replaces it where a page lists the widget, and place_from
    // skips the places that keep it.
    for (int i = 0; i < ff.widget_count; i++)
        ff.pages[i] = -1;
    out->push_back(ff);
    pdf_keep_obj(ctx, f);
}

/* Walks the field tree in order; throws like MuPDF. */
void walk_fields(fz_context *ctx, pdf_obj *node, int depth, int *budget,
                 std::vector<found_field> *out)
{
    // The order of the tests matters: a node refused for depth or budget has not been marked, so
    // returning without unmarking is right. Top fields have depth 0, so nodes down to depth 32 are
    // visited. The budget is shared by the whole walk, not by one branch. pdf_mark_obj returns
    // nonzero for a node already on the current path, which ends a /Kids loop.
    if (depth > ENGINE_PDF_MAX_DEPTH || --*budget < 0 || pdf_mark_obj(ctx, node))
        return;
    fz_try(ctx)
    {
        if (has_child_fields(ctx, node)) {
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            int n = pdf_array_len(ctx, kids);
            for (int i = 0; i < n; i++)
                walk_fields(ctx, pdf_array_get(ctx, kids, i), depth + 1, budget, out);
        } else if (is_sig_field(ctx, node)) {
            add_field(ctx, node, out);
        }
    }
    // Runs after a throw as well. A mark left behind would make the next walk, after
    // engine_pdf_signs_changed, skip this node.
    fz_always(ctx) pdf_unmark_obj(ctx, node);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The page of every widget: the page whose /Annots lists it. */
void find_pages(fz_context *ctx, pdf_document *pdf, int pages, std::vector<found_field> *found)
{
    // On the heap because MuPDF errors leave fz_try by longjmp, which runs no destructors;
    // fz_always deletes it on both paths. Seeding it with the wanted widget numbers lets one pass
    // over the pages serve all fields.
    std::unordered_map<int, int> *where = new std::unordered_map<int, int>;
    for (const found_field &f : *found)
        for (int i = 0; i < f.widget_count; i++)
            (*where)[f.widgets[i]] = -1;
    fz_try(ctx)
    {
        for (int p = 0; p < pages; p++) {
            pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, p), PDF_NAME(Annots));
            int n = pdf_array_len(ctx, annots);
            for (int i = 0; i < n; i++) {
                auto it = where->find(pdf_to_num(ctx, pdf_array_get(ctx, annots, i)));
                // The first page wins: a widget listed by pages 0 and 2 gets page 0, because its
                // entry is no longer negative when page 2 is reached.
                if (it != where->end() && it->second < 0)
                    it->second = p;
            }
        }
        for (found_field &f : *found)
            for (int i = 0; i < f.widget_count; i++)
                f.pages[i] = (*where)[f.widgets[i]];
    }
    fz_always(ctx) delete where;
    fz_catch(ctx) fz_rethrow(ctx);
}

std::string name_text(fz_context *ctx, pdf_obj *o)
{
    const char *n = pdf_to_name(ctx, o);
    return n ? n : "";
}

/* The /V texts of one field; throws like MuPDF. */
void read_value(fz_context *ctx, pdf_document *pdf, const found_field &f, engine_pdf_sign *s)
{
    (void)pdf;
    pdf_obj *field = f.obj;
    fz_try(ctx)
    {
        pdf_obj *v = pdf_dict_get(ctx, field, PDF_NAME(V));
        // The full name, joined from the names of the ancestors. MuPDF allocates it, hence the
        // fz_free after copying.
        char *name = pdf_field_name(ctx, field);
        s->field_name = name ? name : "";
        fz_free(ctx, name);
        s->filter = name_text(ctx, pdf_dict_get(ctx, v, PDF_NAME(Filter)));
        s->subfilter = name_text(ctx, pdf_dict_get(ctx, v, PDF_NAME(SubFilter)));
        pdf_obj *range = pdf_dict_get(ctx, v, PDF_NAME(ByteRange));
        int n = pdf_array_len(ctx, range);
        // range_ok records only that /ByteRange is an array made up of integers. The count and the
        // values of the numbers are not checked here.
        s->range_ok = pdf_is_array(ctx, range);
        for (int i = 0; i < n; i++) {
            pdf_obj *item = pdf_array_get(ctx, range, i);
            s->range_ok = s->range_ok && pdf_is_int(ctx, item);
            s->range.push_back(pdf_to_int64(ctx, item));
        }
        pdf_obj *contents = pdf_dict_get(ctx, v, PDF_NAME(Contents));
        // Copied with its length because the value is binary and may contain zero bytes.
        s->contents.assign(pdf_to_str_buf(ctx, contents), pdf_to_str_len(ctx, contents));
        s->m_date = pdf_dict_get_text_string(ctx, v, PDF_NAME(M));
        pdf_obj *app = pdf_dict_getp(ctx, v, "Prop_Build/App");
        s->company = pdf_dict_get_text_string(ctx, app, PDF_NAME(Name));
        // /Name in the App dictionary may be a string or a PDF name. The text getter yields an
        // empty string for a name object, so that form is tried second.
        if (s->company.empty())
            s->company = name_text(ctx, pdf_dict_get(ctx, app, PDF_NAME(Name)));
        s->version = pdf_dict_get_text_string(ctx, app, PDF_NAME(REx));
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// Reads all signature fields and merges them into the store. It runs again after the document has
// changed, so it adds to the list and never replaces objects whose addresses callers may hold.
void load(zel_document_s *d, engine_pdf_sign_store *store)
{
    fz_context *ctx = d->ctx;
    int pages = engine_count_pages(d);
    if (pages < 0)
        return;
    std::vector<found_field> *found = new std::vector<found_field>;
    std::vector<engine_pdf_sign *> *signs = new std::vector<engine_pdf_sign *>;
    fz_var(found);
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields");
        int n = pdf_array_len(ctx, fields), budget = ENGINE_PDF_MAX_FIELDS;
        for (int i = 0; i < n; i++)
            walk_fields(ctx, pdf_array_get(ctx, fields, i), 0, &budget, found);
        if (!found->empty())
            find_pages(ctx, pdf, pages, found);
        for (const found_field &f : *found) {
            engine_pdf_sign *s = new engine_pdf_sign;
            // Recorded before read_value, which may throw, so that the object is still reachable
            // after the catch.
            signs->push_back(s);
            s->field = f.field;
            s->value = f.value;
            read_value(ctx, pdf, f, s);
            for (int i = 0; i < f.widget_count; i++)
                s->places.push_back(new engine_pdf_place{s, f.widgets[i], f.pages[i], f.rects[i]});
        }
    }
    fz_catch(ctx)
    {
        // An error is only a warning: the signatures gathered before it go on to the merge below.
        fz_warn(ctx, "signature fields cannot be read: %s", fz_caught_message(ctx));
    }
    // Outside fz_try, so the references from add_field are released after a failure too.
    for (const found_field &f : *found)
        pdf_drop_obj(ctx, f.obj);
    for (engine_pdf_sign *s : *signs) {
        bool known = false;
        // The same object number means the same field. The old object is kept and the fresh copy
        // freed, so a signature marked deleted stays deleted after a reload. Number 0 belongs to
        // direct objects and identifies nothing, so it never matches.
        for (engine_pdf_sign *old : store->list)
            known = known || (old->field == s->field && s->field > 0);
        if (known) {
            for (engine_pdf_place *p : s->places)
                delete p;
            delete s;
            continue;
        }
        s->type = engine_pdf_value_is_seal(s->subfilter) ? "Seal" : "Sign";
        // Only a seal keeps the application name from /Prop_Build. A plain signature shows its
        // /Filter instead, as does a seal without an application name.
        if (s->company.empty() || s->type == "Sign")
            s->company = s->filter.empty() ? std::string("Adobe.PPKLite") : s->filter;
        remember(s);
        store->list.push_back(s);
    }
    delete signs;
    delete found;
}

engine_pdf_sign_store *store_of(zel_document_s *d)
{
    if (!d->pdf_signs)
        d->pdf_signs = new engine_pdf_sign_store;
    engine_pdf_sign_store *store = d->pdf_signs;
    if (!store->loaded) {
        // Set before loading, so a document whose fields cannot be read is not tried again on each
        // call. engine_pdf_signs_changed calls load directly and is not held back by this flag.
        store->loaded = true;
        load(d, store);
    }
    return store;
}

// The public handle is the address of the internal object, merely cast. The search starts at i
// itself, so callers pass the index after the current one to move on.
zel_sign_s *first_live(const std::vector<engine_pdf_sign *> &list, size_t i)
{
    for (; i < list.size(); i++)
        if (!list[i]->deleted)
            return reinterpret_cast<zel_sign_s *>(list[i]);
    return nullptr;
}

zel_page_sign_s *place_from(const engine_pdf_sign *s, size_t i)
{
    for (; i < s->places.size(); i++)
        if (s->places[i]->page >= 0)
            return reinterpret_cast<zel_page_sign_s *>(s->places[i]);
    return nullptr;
}

/* A place's rectangle in page pixels, cut by the visible page. */
zel_result place_pixels(zel_document_s *d, const engine_pdf_place *p, fz_irect *out)
{
    fz_rect box, visible;
    zel_result rc = engine_page_box_points(d, p->page, 0, &box, &visible);
    if (rc != ZEL_OK)
        return rc;
    fz_context *ctx = d->ctx;
    fz_matrix ctm = fz_identity;
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        fz_rect media;
        // Gives the matrix from the PDF's own coordinates, in which /Rect is stored, to MuPDF's
        // page space, where the visible box can be intersected with it.
        pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, pdf, p->page), &media, &ctm);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    // Cut before scaling to pixels. A widget wholly outside the visible page gives an empty
    // rectangle and still ZEL_OK.
    fz_rect r = fz_intersect_rect(fz_transform_rect(p->rect, ctm), visible);
    *out = fz_is_empty_rect(r) ? fz_empty_irect
                               : engine_round_edges(fz_transform_rect(r, engine_page_px_matrix(d, visible)));
    return ZEL_OK;
}

} // namespace

bool engine_pdf_keeps_revisions(zel_document_s *d)
{
    // Looks only at signatures already loaded and does not start a load. Deleted ones count, as
    // they remain in the list.
    return d->pdf_signs && !d->pdf_signs->list.empty();
}

void engine_pdf_signs_changed(zel_document_s *d)
{
    // On a first call store_of loads the list itself, and the load below then finds the numbered
    // fields already known. The cached file bytes are dropped because they describe the earlier
    // state.
    engine_pdf_sign_store *store = store_of(d);
    store->file_read = false;
    store->file.clear();
    load(d, store);
}

bool engine_pdf_sign_document(zel_document_s *d)
{
    return engine_check_document(d) == ZEL_OK && d->format == ZEL_FORMAT_PDF && d->doc;
}

const std::vector<engine_pdf_sign *> &engine_pdf_signs(zel_document_s *d)
{
    return store_of(d)->list;
}

engine_pdf_sign *engine_pdf_sign_lookup(zel_document_s *d, zel_sign_s *sign)
{
    if (!engine_pdf_sign_document(d))
        return nullptr;
    // The handle is compared as an address and not dereferenced until it matches, so a pointer
    // from elsewhere ends in an error. Deleted signatures get an error of their own, which names
    // the field.
    for (engine_pdf_sign *s : engine_pdf_signs(d))
        if (reinterpret_cast<zel_sign_s *>(s) == sign) {
            if (!s->deleted)
                return s;
            engine_set_error(d, ZEL_ERROR_ARGUMENT, "signature %s was deleted", s->field_name.c_str());
            return nullptr;
        }
    engine_set_error(d, ZEL_ERROR_ARGUMENT, "not a signature of this document");
    return nullptr;
}

bool engine_pdf_is_sign(const void *p)
{
    // Answers from the address alone without touching the memory behind it, and needs no document.
    std::lock_guard<std::mutex> lock(registry_mutex);
    return p && registry_signs.count(p);
}

bool engine_pdf_is_place(const void *p)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    return p && registry_places.count(p);
}

void engine_pdf_signs_release(zel_document_s *d)
{
    engine_pdf_sign_store *store = d->pdf_signs;
    if (!store)
        return;
    // After this, sign and place handles of the document are dangling, as are the texts returned
    // by engine_pdf_sign_text.
    for (engine_pdf_sign *s : store->list) {
        forget(s);
        for (engine_pdf_place *p : s->places)
            delete p;
        delete s;
    }
    delete store;
    d->pdf_signs = nullptr;
}

bool engine_pdf_file_bytes(zel_document_s *d, std::string *out)
{
    engine_pdf_sign_store *store = store_of(d);
    if (!store->file_read) {
        fz_context *ctx = d->ctx;
        fz_buffer *buf = nullptr;
        zel_result rc = ZEL_OK;
        fz_var(buf);
        fz_try(ctx)
        {
            pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
            // Parsing leaves the stream at some other position, so it is rewound to get the file
            // from its first byte. The 1 << 20 is a starting buffer size, not a limit.
            fz_seek(ctx, pdf->file, 0, SEEK_SET);
            buf = fz_read_all(ctx, pdf->file, 1 << 20);
        }
        fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_OPEN);
        if (rc != ZEL_OK)
            return false;
        store->file.assign((const char *)buf->data, buf->len);
        fz_drop_buffer(ctx, buf);
        // Set only after a full read, so a failed read is tried again on the next call. The copy
        // then serves until engine_pdf_signs_changed clears it.
        store->file_read = true;
    }
    *out = store->file;
    return true;
}

std::string engine_pdf_sign_value(const engine_pdf_sign *s)
{
    // The texts and engine_pdf_sign_data both take the value from here, so they work on the same
    // bytes.
    return engine_pdf_der_prefix(s->contents);
}

void engine_pdf_sign_read_texts(zel_document_s *d, engine_pdf_sign *s)
{
    if (s->texts_read)
        return;
    // Set first, so the value is parsed once per signature, whatever the outcome.
    s->texts_read = true;
    engine_pdf_value_info info;
    engine_pdf_read_value(s->subfilter, engine_pdf_sign_value(s), &info);
    s->signer = info.signer_cn;
    // A seal shows its own name when it has one; otherwise the signer's common name stands in.
    s->name = s->type == "Seal" && !info.seal_name.empty() ? info.seal_name : info.signer_cn;
    int64_t t = 0;
    bool has_time = false;
    if (!s->m_date.empty()) {
        fz_context *ctx = d->ctx;
        fz_try(ctx) t = pdf_parse_date(ctx, s->m_date.c_str());
        fz_catch(ctx) t = 0;
        // /M takes precedence over the time inside the value, but only if it parses to more than
        // 0. For example, D:19700101000000Z gives 0, so the time in the value is used, or failing
        // that the raw /M text.
        has_time = t > 0;
    }
    if (!has_time && info.has_time) {
        t = info.time;
        has_time = true;
    }
    char text[16];
    if (has_time) {
        ses_format_time(t, text);
        s->date = text;
    } else {
        s->date = s->m_date;
    }
}

zel_sign_s *engine_pdf_sign_first(zel_document_s *d)
{
    return engine_pdf_sign_document(d) ? first_live(engine_pdf_signs(d), 0) : nullptr;
}

zel_sign_s *engine_pdf_sign_next(zel_document_s *d, zel_sign_s *sign)
{
    if (!engine_pdf_sign_document(d))
        return nullptr;
    const std::vector<engine_pdf_sign *> &list = engine_pdf_signs(d);
    // Searches the list itself instead of using engine_pdf_sign_lookup, so a deleted signature can
    // still be stepped from. With A, B (deleted) and C, the next of A and the next of B are both
    // C.
    for (size_t i = 0; i < list.size(); i++)
        if (reinterpret_cast<zel_sign_s *>(list[i]) == sign)
            return first_live(list, i + 1);
    engine_set_error(d, ZEL_ERROR_ARGUMENT, "not a signature of this document");
    return nullptr;
}

zel_sign_s *engine_pdf_sign_at(zel_document_s *d, long page, int x, int y)
{
    if (!engine_pdf_sign_document(d))
        return nullptr;
    engine_pdf_sign *found = nullptr;
    for (engine_pdf_sign *s : engine_pdf_signs(d)) {
        if (s->deleted)
            continue;
        for (engine_pdf_place *p : s->places) {
            fz_irect r;
            // The caller counts pages from 1 and places count from 0. A place whose rectangle
            // cannot be computed is passed over, and the search goes on.
            if (p->page != page - 1 || place_pixels(d, p, &r) != ZEL_OK)
                continue;
            // Right and bottom edges are exclusive, so an empty rectangle is never hit. There is
            // no early exit: where places overlap, the signature latest in the list wins.
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                found = s;
        }
    }
    return reinterpret_cast<zel_sign_s *>(found);
}

const char *engine_pdf_sign_text(zel_document_s *d, zel_sign_s *sign, const char *which)
{
    engine_pdf_sign *s = engine_pdf_sign_lookup(d, sign);
    if (!s)
        return kEmpty;
    // These four texts are filled by load. The others need the signature value parsed, which is
    // put off until one of them is asked for.
    if (!strcmp(which, "company"))
        return s->company.c_str();
    if (!strcmp(which, "version"))
        return s->version.c_str();
    if (!strcmp(which, "flag"))
        return s->field_name.c_str();
    if (!strcmp(which, "type"))
        return s->type.c_str();
    engine_pdf_sign_read_texts(d, s);
    if (!strcmp(which, "name"))
        return s->name.c_str();
    if (!strcmp(which, "signer"))
        return s->signer.c_str();
    // Any other key gets the date. The pointer belongs to the sign, so callers must not free it or
    // use it after the signatures are released.
    return s->date.c_str();
}

zel_page_sign_s *engine_pdf_place_first(zel_sign_s *sign)
{
    // The handle is dereferenced without a lookup, so it must be a live sign; engine_pdf_is_sign
    // can tell beforehand.
    const engine_pdf_sign *s = reinterpret_cast<const engine_pdf_sign *>(sign);
    return s->deleted ? nullptr : place_from(s, 0);
}

zel_page_sign_s *engine_pdf_place_next(zel_page_sign_s *place)
{
    const engine_pdf_place *p = reinterpret_cast<const engine_pdf_place *>(place);
    const engine_pdf_sign *s = p->sign;
    // The position is found by address on each step. Places on no page are skipped, so a walk
    // yields only places with a page number.
    for (size_t i = 0; i < s->places.size(); i++)
        if (s->places[i] == p)
            return s->deleted ? nullptr : place_from(s, i + 1);
    return nullptr;
}

long engine_pdf_place_pageno(zel_page_sign_s *place)
{
    const engine_pdf_place *p = reinterpret_cast<const engine_pdf_place *>(place);
    // Pages count from 1 here, so 0 means none: a deleted signature gives 0, and so does a place
    // on no page (-1 + 1).
    return p->sign->deleted ? 0 : p->page + 1;
}

zel_result engine_pdf_place_rect(zel_document_s *d, zel_page_sign_s *place, int out[4])
{
    const engine_pdf_place *p = reinterpret_cast<const engine_pdf_place *>(place);
    // The lookup ties the place to this document through its sign and also refuses deleted
    // signatures. The place must be live, since p->sign is read first.
    if (!engine_pdf_sign_document(d) || !engine_pdf_sign_lookup(d, reinterpret_cast<zel_sign_s *>(p->sign)))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "seal place of another document");
    fz_irect r;
    zel_result rc = place_pixels(d, p, &r);
    if (rc != ZEL_OK)
        return rc;
    // Written only on success; on an error the caller's array is left as it was.
    out[0] = r.x0;
    out[1] = r.y0;
    out[2] = r.x1;
    out[3] = r.y1;
    return ZEL_OK;
}

zel_result engine_pdf_sign_data(zel_document_s *d, zel_sign_s *sign, bool value, long *length,
                                unsigned char *buffer)
{
    engine_pdf_sign *s = engine_pdf_sign_lookup(d, sign);
    if (!s || !length)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "signature data");
    if (value)
        return engine_sign_copy_out(d, engine_pdf_sign_value(s), length, buffer);
    // Without the value flag the caller gets the seal embedded in the signature value. It is
    // parsed afresh on each call, as the sign keeps only the texts.
    engine_pdf_value_info info;
    engine_pdf_read_value(s->subfilter, engine_pdf_sign_value(s), &info);
    return engine_sign_copy_out(d, info.seal_der, length, buffer);
}
