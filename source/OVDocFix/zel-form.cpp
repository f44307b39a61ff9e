/*
 * zel-form.cpp: the form store of a template document.
 *
 * The store (see ofd-template.cpp) lists form pages, each with its fields
 * in order; every field's text is a package file of its own holding the
 * exact UTF-8 bytes the designer gave (one escaped XML file would not give
 * them back: an XML parser reads CR LF as LF).  The engine neither parses
 * nor draws a field's text.
 *
 * A form page handle keeps its fields' handles; both live until the page
 * is closed, or until the document is.  A registry of live pages lets a
 * late close of a page that its document already freed do nothing.
 */
#include "zel-imp.h"

#include "ofd-out.h"

#include <string.h>

#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

// 4u << 20 is 4194304 bytes. The test in zel_save_string2field is "greater than", so a text of
// exactly that length still passes; the closing zero is not counted.
static const size_t ENGINE_FIELD_MAX = 4u << 20;

struct engine_form_field {
    // Also what ties the handle to its Field element: engine_field_element looks for the element
    // whose resolved BaseLoc equals it. Empty when the element had no BaseLoc; such a field still
    // counts and has a handle, but gives no text and refuses a new one.
    std::string path; /* clean package path of its text */
    bool removed = false;
};

// One open handle of a form page. The field list is read once, at opening, and then kept up by
// saves and removals through this handle only; a second handle on the same page does not see them.
struct engine_form_page {
    zel_document_s *doc = nullptr;
    int number = 1;
    std::string store; /* clean path of the store */
    // Borrowed from handles. The index zel_get_field_string takes is a position here, so removing
    // a field moves the later ones down by one.
    std::vector<engine_form_field *> fields; /* in order */
    // Owns the fields, removed ones too. Each is allocated on its own, so a pointer given to the
    // caller stays good when the vector grows.
    std::vector<std::unique_ptr<engine_form_field>> handles; /* every one made */
    // Link in the document's list, whose head is d->forms.
    engine_form_page *next = nullptr;
};

// Guards the set below, not the pages in it. Pages of all documents share the one set, so threads
// working on different documents meet here.
static std::mutex engine_forms_lock;
static std::set<engine_form_page *> *engine_forms_live;

// Compares the address without reading through it, so null or the handle of a freed page gives
// null. The calls that take a page handle pass it through here first.
static engine_form_page *engine_form_lookup(void *form)
{
    std::lock_guard<std::mutex> hold(engine_forms_lock);
    engine_form_page *p = static_cast<engine_form_page *>(form);
    return engine_forms_live && engine_forms_live->count(p) ? p : nullptr;
}

// Reports a failed allocation as false instead of throwing; zel_open_form_page turns that into
// std::bad_alloc.
static bool engine_form_register(engine_form_page *p)
{
    std::lock_guard<std::mutex> hold(engine_forms_lock);
    try {
        if (!engine_forms_live)
            engine_forms_live = new std::set<engine_form_page *>;
        engine_forms_live->insert(p);
        return true;
    } catch (...) {
        return false;
    }
}

// The page leaves the set before it is deleted, so a lookup cannot return one that is already
// gone. Callers take it off the document's list first, since that list would otherwise keep a
// dangling pointer.
static void engine_form_free(engine_form_page *p)
{
    {
        std::lock_guard<std::mutex> hold(engine_forms_lock);
        if (engine_forms_live)
            engine_forms_live->erase(p);
    }
    delete p;
}

/* Valid UTF-8: no overlong forms, surrogates or code points past U+10FFFF. */
static bool engine_valid_utf8(const unsigned char *s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        unsigned c = s[i];
        size_t len;
        unsigned cp, min;
        if (c < 0x80) {
            i++;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            // The lead byte gives the length, the first bits of the code point and the smallest
            // code point that needs that length. E4 B8 AD starts with 4, becomes 0x138, then
            // 0x4E2D, which is at least 0x800 and passes.
            len = 2, cp = c & 0x1f, min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3, cp = c & 0x0f, min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            // A continuation byte (80 to BF) in the lead position, or F8 and above.
            return false;
        }
        // A sequence cut off by the end of the text; without this test the loop below would read
        // past n.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; k++) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // C0 80 decodes to 0, below its minimum 0x80; ED A0 80 gives the surrogate 0xD800; F4 90
        // 80 80 gives 0x110000. All three are refused.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

// The gate for calls that need the OFD package: null means the caller must stop, and
// zel_remove_field then returns the code found in d->error.
static ofd_document *engine_form_doc(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    ofd_document *ofd = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!ofd)
        engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "form fields of a PDF document");
    return ofd;
}

/* The store's DOM to read (borrowed from the change table, or loaded into
 * *loaded); null when the store file is missing.  Throws an ofd_error. */
static pugi::xml_document *engine_read_store(fz_context *ctx, ofd_document *ofd,
                                             const std::string &store,
                                             std::unique_ptr<pugi::xml_document> *loaded)
{
    // A changed DOM comes first, so that fields stored since the document was opened are seen.
    // *loaded stays untouched in this case.
    if (pugi::xml_document *xml = ofd_lookup_changed_xml(ofd->pkg, store))
        return xml;
    bool present = false;
    ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, ofd->pkg, store); });
    if (!present)
        return nullptr;
    // The caller owns the loaded DOM and must keep it alive while it uses nodes of it.
    ofd_guard(ctx, [&] { loaded->reset(ofd_load_xml(ctx, ofd->pkg, store)); });
    return loaded->get();
}

// Gives an empty node for a null DOM or when no page matches; the first match wins. A missing
// Index reads as 0, which no form page has, since numbers start at 1.
static pugi::xml_node engine_find_form_page(pugi::xml_document *xml, int number)
{
    if (!xml)
        return pugi::xml_node();
    pugi::xml_node root = xml->document_element();
    for (pugi::xml_node p = ofd_child(root, "FormPage"); p; p = ofd_next(p, "FormPage"))
        if (ofd_attr(p, "Index").as_int(0) == number)
            return p;
    return pugi::xml_node();
}

/* The form page's element in the store's DOM to edit, made (with the
 * store) when missing.  Throws an ofd_error. */
static pugi::xml_node engine_edit_form_page(fz_context *ctx, ofd_document *ofd,
                                            engine_form_page *form)
{
    pugi::xml_document *xml = nullptr;
    bool present = false;
    ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, ofd->pkg, form->store); });
    if (present) {
        ofd_guard(ctx, [&] { xml = ofd_edit_xml(ctx, ofd, form->store); });
    } else {
        xml = ofd_new_form_store();
        ofd_guard(ctx, [&] { ofd_put_xml(ctx, ofd, form->store, xml); });
    }
    pugi::xml_node page = engine_find_form_page(xml, form->number);
    if (page)
        return page;
    /* Pages in the order of their numbers. */
    pugi::xml_node root = xml->document_element();
    // With pages 1, 2 and 5 and number 3 the loop stops at 5, so the new page goes before it. When
    // no page has a higher number this stays an empty node.
    pugi::xml_node before;
    for (pugi::xml_node p = ofd_child(root, "FormPage"); p; p = ofd_next(p, "FormPage"))
        if (ofd_attr(p, "Index").as_int(0) > form->number) {
            before = p;
            break;
        }
    page = ofd_add_element(root, "FormPage", before);
    if (!page)
        throw std::bad_alloc();
    page.append_attribute("Index") = form->number;
    return page;
}

/* The Field element of a field in the page's element, or empty. */
static pugi::xml_node engine_field_element(pugi::xml_node page, const std::string &dir,
                                           const std::string &path)
{
    // BaseLoc is relative to the store's directory while a handle holds the full package path, so
    // each one is resolved before comparing.
    for (pugi::xml_node f = ofd_child(page, "Field"); f; f = ofd_next(f, "Field")) {
        const char *loc = ofd_attr(f, "BaseLoc").value();
        if (*loc && ofd_resolve(dir, loc) == path)
            return f;
    }
    return pugi::xml_node();
}

// Anything but a memory error is reported as ZEL_ERROR_DAMAGED, including the error thrown for a
// field that names no file.
static zel_result engine_form_failed(zel_document_s *d, const ofd_error &e)
{
    return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? ZEL_ERROR_MEMORY : ZEL_ERROR_DAMAGED, "%s",
                            e.message);
}

// The head moves on before the page is freed, because p->next cannot be read afterwards. Handles
// the caller still holds then fail engine_form_lookup.
void engine_forms_release(zel_document_s *d)
{
    while (engine_form_page *p = d->forms) {
        d->forms = p->next;
        engine_form_free(p);
    }
}

extern "C" {

// Gives a new handle on every call, even for a page already open. Opening only reads: neither the
// store nor page 1 is created here.
ZEL_API void *zel_open_form_page(zel_document_s *d, int n)
{
    ofd_document *ofd = engine_form_doc(d);
    if (!ofd)
        return nullptr;
    if (n < 1) {
        engine_set_error(d, ZEL_ERROR_PAGE, "form page %d", n);
        return nullptr;
    }
    fz_context *ctx = d->ctx;
    engine_form_page *form = nullptr;
    try {
        ofd_body *body = ofd_active_body(ofd);
        std::string store = body && body->xml ? ofd_form_store_path(ctx, ofd, body) : std::string();
        if (store.empty()) {
            engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "the document is no template");
            return nullptr;
        }
        // Declared outside the lookup because page may point into this DOM until the fields have
        // been read.
        std::unique_ptr<pugi::xml_document> loaded;
        pugi::xml_document *xml = engine_read_store(ctx, ofd, store, &loaded);
        pugi::xml_node page = engine_find_form_page(xml, n);
        /* Page 1 is there from the start: it is made when a field is
         * first stored. */
        if (!page && n != 1) {
            engine_set_error(d, ZEL_ERROR_PAGE, "no form page %d", n);
            return nullptr;
        }
        // From here until it is linked below, the catch blocks own the page; before this line form
        // is null and deleting it does nothing.
        form = new engine_form_page;
        form->doc = d;
        form->number = n;
        form->store = store;
        std::string dir = ofd_dirname(store);
        for (pugi::xml_node f = ofd_child(page, "Field"); f; f = ofd_next(f, "Field")) {
            const char *loc = ofd_attr(f, "BaseLoc").value();
            std::string path = *loc ? ofd_resolve(dir, loc) : std::string();
            form->handles.emplace_back(new engine_form_field);
            form->handles.back()->path = path; /* "" reads as nothing */
            form->fields.push_back(form->handles.back().get());
        }
        // Registering can fail, linking cannot, so registering comes first: a page on the
        // document's list is never deleted by the catch blocks.
        if (!engine_form_register(form))
            throw std::bad_alloc();
        form->next = d->forms;
        d->forms = form;
        return form;
    } catch (const ofd_error &e) {
        delete form;
        engine_form_failed(d, e);
    } catch (...) {
        delete form;
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    return nullptr;
}

// 0 stands for a closed page as well as an empty one; no error is recorded.
ZEL_API int zel_get_fields_count(void *handle)
{
    engine_form_page *form = engine_form_lookup(handle);
    return form ? (int)form->fields.size() : 0;
}

// The returned field and *text fail separately: a field whose file cannot be read still returns
// its handle, with *text null. Null is returned only for a dead page or an index out of range. The
// text is a zel_malloc copy for the caller.
ZEL_API void *zel_get_field_string(void *handle, int i, char **text)
{
    if (text)
        *text = nullptr;
    engine_form_page *form = engine_form_lookup(handle);
    if (!form || i < 0 || i >= (int)form->fields.size())
        return nullptr;
    engine_form_field *field = form->fields[i];
    zel_document_s *d = form->doc;
    ofd_document *ofd = engine_form_doc(d);
    if (!text || !ofd || field->path.empty())
        return field;
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    // Set inside fz_try, which leaves by longjmp, so the variable has to be protected from being
    // kept in a register.
    fz_var(buf);
    fz_try(ctx) buf = ofd_read_entry(ctx, ofd->pkg, field->path);
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
        buf = nullptr;
    }
    if (!buf)
        return field;
    // One byte more for the closing zero, so an empty file gives an empty string and not null.
    char *copy = static_cast<char *>(zel_malloc(buf->len + 1));
    if (copy) {
        memcpy(copy, buf->data, buf->len);
        copy[buf->len] = 0;
    }
    fz_drop_buffer(ctx, buf);
    *text = copy;
    return field;
}

// With a null field handle a new field is added at the end of the page; otherwise the text of the
// given one is replaced. Returns the field's handle, or null after a failure.
ZEL_API void *zel_save_string2field(void *handle, void *field_handle, const char *text)
{
    engine_form_page *form = engine_form_lookup(handle);
    if (!form)
        return nullptr;
    zel_document_s *d = form->doc;
    ofd_document *ofd = engine_form_doc(d);
    if (!ofd)
        return nullptr;
    engine_form_field *field = static_cast<engine_form_field *>(field_handle);
    // Only addresses are compared, so an unknown pointer is not read through. A removed field is
    // no longer in fields and is refused here too.
    if (field) {
        bool ours = false;
        for (engine_form_field *f : form->fields)
            ours = ours || f == field;
        if (!ours) {
            engine_set_error(d, ZEL_ERROR_ARGUMENT, "not a field of this form page");
            return nullptr;
        }
    }
    size_t len = text ? strlen(text) : 0;
    // The order counts: the null and length tests keep the UTF-8 check away from a null or
    // oversized text.
    if (!text || len > ENGINE_FIELD_MAX ||
        !engine_valid_utf8(reinterpret_cast<const unsigned char *>(text), len)) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "a field's text is UTF-8 of at most 4 MB");
        return nullptr;
    }
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    std::string added;
    try {
        // Copied before the store is touched, so running out of memory here leaves the document as
        // it was.
        ofd_guard(ctx, [&] { buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)text, len); });
        pugi::xml_node page = engine_edit_form_page(ctx, ofd, form);
        std::string dir = ofd_dirname(form->store);
        if (field && field->path.empty())
            throw ofd_error{FZ_ERROR_GENERIC, "the field names no file"};
        if (field) {
            // The path does not change, so the Field element in the store needs no edit.
            ofd_guard(ctx, [&] { ofd_put_data(ctx, ofd, field->path, buf); });
        } else {
            std::set<std::string> taken;
            std::string rel = ofd_unused_path(ofd->pkg, taken, dir, "Field_", 1, ".xml");
            // Two forms of one name: rel goes into BaseLoc, added is the package path. Setting
            // added before the data is put lets the catch blocks withdraw the file if a later step
            // fails.
            added = ofd_path_in(dir, rel);
            ofd_guard(ctx, [&] { ofd_put_data(ctx, ofd, added, buf); });
            pugi::xml_node f = ofd_add_element(page, "Field", pugi::xml_node());
            if (!f)
                throw std::bad_alloc();
            f.append_attribute("BaseLoc") = rel.c_str();
            form->handles.emplace_back(new engine_form_field);
            field = form->handles.back().get();
            field->path = added;
            form->fields.push_back(field);
        }
    } catch (const ofd_error &e) {
        // Only a new field's file is taken back; for an existing field added is empty.
        if (!added.empty())
            ofd_forget_change(ctx, ofd->pkg, added);
        field = nullptr;
        engine_form_failed(d, e);
    } catch (...) {
        if (!added.empty())
            ofd_forget_change(ctx, ofd->pkg, added);
        field = nullptr;
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    // Reached after success and failure alike; buf is still null if making it failed, which
    // fz_drop_buffer accepts.
    fz_drop_buffer(ctx, buf);
    return field;
}

// A dead page gives only the return code, as there is no document to record an error on. A null
// field counts as done, but only on a live page.
ZEL_API zel_result zel_remove_field(void *handle, void *field_handle)
{
    engine_form_page *form = engine_form_lookup(handle);
    if (!form)
        return ZEL_ERROR_ARGUMENT;
    engine_form_field *field = static_cast<engine_form_field *>(field_handle);
    if (!field)
        return ZEL_OK; /* nothing named, nothing done */
    zel_document_s *d = form->doc;
    ofd_document *ofd = engine_form_doc(d);
    if (!ofd)
        return d->error.code;
    size_t at = 0;
    while (at < form->fields.size() && form->fields[at] != field)
        at++;
    if (at == form->fields.size())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "not a field of this form page");
    fz_context *ctx = d->ctx;
    try {
        pugi::xml_node page = engine_edit_form_page(ctx, ofd, form);
        pugi::xml_node f = field->path.empty()
            ? pugi::xml_node()
            : engine_field_element(page, ofd_dirname(form->store), field->path);
        if (f)
            page.remove_child(f);
        if (!field->path.empty()) {
            bool present = false;
            ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, ofd->pkg, field->path); });
            // A text that exists only as a change, with no stored name in the package, is simply
            // forgotten. One that is stored has to be marked as left out instead.
            if (present && ofd_has_changed_entry(ofd->pkg, field->path) &&
                !ofd_stored_name(ofd->pkg, field->path))
                ofd_forget_change(ctx, ofd->pkg, field->path);
            else if (present)
                ofd_guard(ctx, [&] { ofd_omit_entry(ctx, ofd, field->path); });
        }
        field->removed = true;
        // Done last, so a field whose removal failed stays in the list. Its handle remains in
        // handles, and using it again gives an error rather than a read of freed memory.
        form->fields.erase(form->fields.begin() + (long)at);
        return ZEL_OK;
    } catch (const ofd_error &e) {
        return engine_form_failed(d, e);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
}

ZEL_API void zel_close_form_page(void *handle)
{
    engine_form_page *form = engine_form_lookup(handle);
    if (!form)
        return;
    zel_document_s *d = form->doc;
    // Walks the links rather than the pages, so the head of the list and a later page are unlinked
    // in the same way.
    for (engine_form_page **at = &d->forms; *at; at = &(*at)->next)
        if (*at == form) {
            *at = form->next;
            break;
        }
    engine_form_free(form);
}

} /* extern "C" */
