/*
 * zel-info.cpp: document information, custom metadata and permissions of
 * OFD packages (ofd-info.cpp) and PDF files (zel-info-pdf.cpp) through one
 * interface.
 *
 * Texts handed out as results are kept with the document until it is
 * closed (each distinct text once), so a caller may hold one while it asks
 * for another.  Writes change the document in memory; they reach the file
 * with the next save.
 */
#include "zel-imp.h"

#include "ofd-imp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

// The public calls check the handle, then branch on the format: engine_info_ofd and
// engine_info_pdf each return the document for their own format and null otherwise. Named fields
// go from a thin ZEL_API wrapper through an engine_info_field row into engine_info_get or
// engine_info_set, and permissions go through engine_permission and engine_set_permission in the
// same way. Text getters return pointers into this set, which is created when the first text is
// kept and freed by engine_forget_texts. The custom metadata calls instead hand out strdup copies
// that the caller must free.
struct engine_texts {
    // A std::set never moves its elements when others are inserted, so a c_str() taken from one
    // stays valid while the set grows. A container that relocates its strings, such as a vector,
    // would break pointers already handed out.
    std::set<std::string> kept;
};

// Inserting a text that is already present returns the existing element, so equal texts share one
// pointer. The result is read as a C string: a null byte within len is stored, but the caller sees
// the text end there.
const char *engine_keep_text(zel_document_s *d, const char *text, size_t len)
{
    try {
        if (!d->texts)
            d->texts = new engine_texts;
        return d->texts->kept.insert(std::string(text, len)).first->c_str();
    } catch (...) {
        // Both the allocation of the set and the insertion can throw. The literal returned here is
        // not in the set but lives as long as the program, so the caller can treat it like any
        // other result.
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return "";
    }
}

// Ends the life of every text handed out for this document, so no caller may still hold one. The
// pointer is reset so that a later engine_keep_text starts a new set; a document that never kept a
// text has null here, which delete accepts.
void engine_forget_texts(zel_document_s *d)
{
    delete d->texts;
    d->texts = nullptr;
}

static const char *engine_keep(zel_document_s *d, const std::string &text)
{
    return engine_keep_text(d, text.data(), text.size());
}

// Null means "not an OFD", which is how the callers choose their branch.
static ofd_document *engine_info_ofd(zel_document_s *d)
{
    return d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
}

static pdf_document *engine_info_pdf(zel_document_s *d)
{
    // The format is tested first, so a document of another format gives null here and the callers
    // report it as unsupported or answer with an empty value.
    return d->format == ZEL_FORMAT_PDF ? pdf_document_from_fz_document(d->ctx, d->doc) : nullptr;
}

static zel_result engine_ofd_write_failed(zel_document_s *d, const ofd_error &e)
{
    // The message goes through "%s" because it may hold percent signs of its own. Codes other than
    // the memory one become ZEL_ERROR_INTERNAL.
    return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY : (zel_result)ZEL_ERROR_INTERNAL,
                            "%s", e.message);
}

/* A PDF date ("D:YYYYMMDDHHmmSSOHH'mm'", any tail left out) in ISO 8601
 * form: "YYYY-MM-DDTHH:mm:SS+HH:mm"; a text that is no such date stays
 * as it is. */
static std::string engine_iso_date(const std::string &pdf)
{
    // For example "D:20240315093000+08'00'" has 14 digits, which fill all six parts and give
    // "2024-03-15T09:30:00"; the zone then adds "+08:00". Only the shape is examined, not the
    // ranges, so a month of 13 would pass through.
    const char *p = pdf.c_str();
    if (!strncmp(p, "D:", 2))
        p += 2;
    size_t digits = strspn(p, "0123456789");
    // Without a full four-digit year the text is returned whole, including any "D:" prefix.
    if (digits < 4)
        return pdf;
    // The widths of year, month, day, hour, minute and second, with the separator written before
    // each in the table below. The two tables must stay the same length as the limit of 6 in the
    // loop.
    static const size_t widths[] = {4, 2, 2, 2, 2, 2};
    static const char *const seps[] = {"", "-", "-", "T", ":", ":"};
    std::string out;
    size_t at = 0;
    int parts = 0;
    // A part is taken only when all its digits are there: "2024031" has 7 digits, so year and
    // month use 6 and the lone "1" is dropped, giving "2024-03".
    while (parts < 6 && at + widths[parts] <= digits) {
        out += seps[parts];
        out.append(p + at, widths[parts]);
        at += widths[parts++];
    }
    if (parts < 4)
        return out; /* a date without a time has no zone */
    // An hour alone gets its minutes filled in: "2024031509" becomes "2024-03-15T09:00". With five
    // parts the seconds are simply left out.
    if (parts == 4)
        out += ":00";
    // The zone is looked for after the whole run of digits, not after the last part used, so
    // surplus digits are skipped.
    const char *zone = p + digits;
    if (*zone == 'Z') {
        out += 'Z';
    } else if ((*zone == '+' || *zone == '-') && strspn(zone + 1, "0123456789") >= 2) {
        out += zone[0];
        out.append(zone + 1, 2);
        const char *m = zone + 3;
        // The apostrophe is optional, so "+08'30'" and "+0830" both give "+08:30", and a bare
        // "+08" gives "+08:00".
        if (*m == '\'')
            m++;
        out += ':';
        out.append(strspn(m, "0123456789") >= 2 ? std::string(m, 2) : std::string("00"));
    }
    return out;
}

/* ---- document information ------------------------------------------------ */

struct engine_info_field {
    // This name also appears in the error message when a field cannot be written.
    const char *ofd; /* DocInfo element */
    const char *pdf; /* Info key; null when a PDF has no such field */
    // Set for fields whose PDF text is passed through engine_iso_date when read. OFD text is
    // handed out as stored.
    bool date;
};

static const engine_info_field kTitle = {"Title", "Title", false};
static const engine_info_field kAuthor = {"Author", "Author", false};
static const engine_info_field kSubject = {"Subject", "Subject", false};
static const engine_info_field kAbstract = {"Abstract", "Abstract", false};
static const engine_info_field kCreationDate = {"CreationDate", "CreationDate", true};
static const engine_info_field kModDate = {"ModDate", "ModDate", true};
static const engine_info_field kDocUsage = {"DocUsage", "DocUsage", false};
static const engine_info_field kKeywords = {"Keywords", "Keywords", false};
static const engine_info_field kCreator = {"Creator", "Creator", false};
// The one row in these tables where the two formats use different names for the field.
static const engine_info_field kCreatorVersion = {"CreatorVersion", "Producer", false};

/* A field of sub-document `index` (-1: the active one); "" when it is
 * absent, and for a bad handle. */
static const char *engine_info_get(zel_document_s *d, const engine_info_field &f, int index)
{
    if (engine_check_document(d) != ZEL_OK)
        return "";
    if (ofd_document *doc = engine_info_ofd(d)) {
        // An OFD takes -1 up to the number of bodies less one: with two bodies, -1, 0 and 1 are
        // accepted. The size is cast to int because comparing -1 with an unsigned size would turn
        // it into a huge value.
        if (index >= (int)doc->bodies->size() || index < -1)
            return "";
        try {
            std::string text;
            return ofd_info_text(doc, index, f.ofd, &text) ? engine_keep(d, text) : "";
        } catch (...) {
            engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
            return "";
        }
    }
    pdf_document *pdf = engine_info_pdf(d);
    // A PDF holds a single document, so 0 and -1 both mean that one.
    if (!pdf || index > 0 || index < -1)
        return "";
    fz_context *ctx = d->ctx;
    const char *raw = nullptr;
    // fz_try is built on setjmp, and fz_var keeps a local that is changed inside the block
    // reliable after a jump to fz_catch. Code that can throw C++ exceptions stays outside the
    // block, since the two mechanisms do not unwind each other.
    fz_var(raw);
    fz_try(ctx) raw = engine_pdf_info_text(ctx, pdf, f.pdf);
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    // Reached both when the key is absent and after a caught failure; only the latter has recorded
    // an error.
    if (!raw)
        return "";
    if (!f.date)
        return engine_keep_text(d, raw, strlen(raw));
    try {
        return engine_keep(d, engine_iso_date(raw));
    } catch (...) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return "";
    }
}

static zel_result engine_info_set(zel_document_s *d, const engine_info_field &f, const char *value)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    // Null is refused, but an empty string is passed on to the format's own writer.
    if (!value)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "null text");
    if (ofd_document *doc = engine_info_ofd(d)) {
        ofd_error e = {0, ""};
        return ofd_set_info_text(d->ctx, doc, f.ofd, value, &e) ? (zel_result)ZEL_OK : engine_ofd_write_failed(d, e);
    }
    pdf_document *pdf = engine_info_pdf(d);
    // A row without a PDF key ends here, as the document ID does, and so does any format that is
    // neither OFD nor PDF.
    if (!pdf || !f.pdf)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "%s cannot be written", f.ofd);
    fz_context *ctx = d->ctx;
    fz_try(ctx) engine_pdf_set_info_text(ctx, pdf, f.pdf, value);
    // rc is still ZEL_OK from the handle check and changes only if the write throws.
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

/* ---- custom metadata -------------------------------------------------- */

static char *engine_dup(const char *text)
{
    // Passes null through, because strdup itself must not be given null.
    return text ? strdup(text) : nullptr;
}

/* A Info key that names document information is no custom entry. */
static zel_result engine_check_custom_name(zel_document_s *d, const char *name)
{
    if (!name || !*name)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "custom data without a name");
    // Custom entries and document information of a PDF are written by the same
    // engine_pdf_set_info_text, so without this test a custom write could replace an information
    // field. An OFD is not restricted this way.
    if (d->format == ZEL_FORMAT_PDF && engine_pdf_is_info_key(name))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "\"%s\" is document information", name);
    return ZEL_OK;
}

/* The PDF entry at index: its key and value copied (malloc), or ZEL_ERROR_ARGUMENT. */
static zel_result engine_pdf_custom_copy(zel_document_s *d, int index, char **name, char **value)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = engine_info_pdf(d);
    const char *key = nullptr, *text = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(key);
    fz_var(text);
    // Both pointers must be null before the call: the early returns leave them untouched, and on a
    // memory failure one may already hold a copy. The caller frees whatever is set. value itself
    // may be null when only the key is wanted.
    fz_try(ctx) key = engine_pdf_custom_at(ctx, pdf, index, &text);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    if (!key)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no custom data %d", index);
    *name = engine_dup(key);
    // A missing text becomes an empty copy, so a null *value afterwards can only mean that memory
    // ran out.
    if (value)
        *value = engine_dup(text ? text : "");
    if (!*name || (value && !*value))
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    return ZEL_OK;
}

/* The value of the entry of that name, copied (malloc) into *value. */
static zel_result engine_ofd_custom_value(zel_document_s *d, ofd_document *doc, const char *name, char **value)
{
    // The caller must have set *value to null: an exception is swallowed below, and the final test
    // of *value then reports it as a memory error, just like a failed strdup.
    try {
        std::string text;
        if (!ofd_custom_get(doc, name, &text))
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no custom data \"%s\"", name);
        *value = strdup(text.c_str());
    } catch (...) {
    }
    return *value ? (zel_result)ZEL_OK : engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
}

static zel_result engine_pdf_custom_value(zel_document_s *d, const char *name, char **value)
{
    // The lookup below reads any Info key, so information fields are refused here to keep the
    // by-name read in line with writing and deleting.
    if (engine_pdf_is_info_key(name))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "\"%s\" is document information", name);
    fz_context *ctx = d->ctx;
    pdf_document *pdf = engine_info_pdf(d);
    const char *text = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(text);
    fz_try(ctx) text = engine_pdf_info_text(ctx, pdf, name);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    if (!text)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no custom data \"%s\"", name);
    *value = strdup(text);
    return *value ? (zel_result)ZEL_OK : engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
}

extern "C" {

ZEL_API const char *zel_document_get_id(zel_document_s *d)
{
    // The ID of an OFD is its DocID text. That of a PDF is made of raw bytes and is turned into
    // lowercase hex, so bytes 0x0A 0xFF read as "0aff".
    if (engine_check_document(d) != ZEL_OK)
        return "";
    if (ofd_document *doc = engine_info_ofd(d)) {
        try {
            std::string text;
            return ofd_info_text(doc, -1, "DocID", &text) ? engine_keep(d, text) : "";
        } catch (...) {
            engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
            return "";
        }
    }
    pdf_document *pdf = engine_info_pdf(d);
    if (!pdf)
        return "";
    fz_context *ctx = d->ctx;
    const char *bytes = nullptr;
    size_t len = 0;
    fz_var(bytes);
    fz_var(len);
    fz_try(ctx) bytes = engine_pdf_first_id(ctx, pdf, &len);
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    // The upper limit fits the buffer below: 256 bytes need 512 hex digits and one terminating
    // null. A longer ID reads as empty and is not cut.
    if (!bytes || len == 0 || len > 256)
        return "";
    char hex[513];
    // Each step writes two digits and a null that the next step overwrites. The cast matters where
    // char is signed: 0xAB would otherwise widen to ffffffab and be cut to "ff".
    for (size_t i = 0; i < len; i++)
        snprintf(hex + 2 * i, 3, "%02x", (unsigned char)bytes[i]);
    return engine_keep_text(d, hex, 2 * len);
}

ZEL_API zel_result zel_document_set_id(zel_document_s *d, const char *text)
{
    // There is no PDF key, so engine_info_set answers ZEL_ERROR_UNSUPPORTED for a PDF.
    static const engine_info_field kId = {"DocID", nullptr, false};
    return engine_info_set(d, kId, text);
}

// These getters return texts owned by the document, which the caller must not free. Only the
// variant with an index can reach a sub-document other than the active one.
ZEL_API const char *zel_document_get_title(zel_document_s *d) { return engine_info_get(d, kTitle, -1); }
ZEL_API const char *zel_document_get_title_by_index(zel_document_s *d, int index)
{
    return engine_info_get(d, kTitle, index);
}
ZEL_API const char *zel_document_get_author(zel_document_s *d) { return engine_info_get(d, kAuthor, -1); }
ZEL_API const char *zel_document_get_subject(zel_document_s *d) { return engine_info_get(d, kSubject, -1); }
ZEL_API const char *zel_document_get_abstract(zel_document_s *d) { return engine_info_get(d, kAbstract, -1); }
ZEL_API const char *zel_document_get_creation_date(zel_document_s *d)
{
    return engine_info_get(d, kCreationDate, -1);
}
ZEL_API const char *zel_document_get_mod_date(zel_document_s *d) { return engine_info_get(d, kModDate, -1); }
ZEL_API const char *zel_document_get_doc_usage(zel_document_s *d) { return engine_info_get(d, kDocUsage, -1); }
ZEL_API const char *zel_document_get_keywords(zel_document_s *d) { return engine_info_get(d, kKeywords, -1); }
ZEL_API const char *zel_document_get_creator(zel_document_s *d) { return engine_info_get(d, kCreator, -1); }
ZEL_API const char *zel_document_get_creator_version(zel_document_s *d)
{
    return engine_info_get(d, kCreatorVersion, -1);
}

ZEL_API zel_result zel_document_set_title(zel_document_s *d, const char *t) { return engine_info_set(d, kTitle, t); }
ZEL_API zel_result zel_document_set_author(zel_document_s *d, const char *t) { return engine_info_set(d, kAuthor, t); }
ZEL_API zel_result zel_document_set_subject(zel_document_s *d, const char *t)
{
    return engine_info_set(d, kSubject, t);
}
ZEL_API zel_result zel_document_set_abstract(zel_document_s *d, const char *t)
{
    return engine_info_set(d, kAbstract, t);
}
ZEL_API zel_result zel_document_set_doc_usage(zel_document_s *d, const char *t)
{
    return engine_info_set(d, kDocUsage, t);
}
ZEL_API zel_result zel_document_set_keywords(zel_document_s *d, const char *t)
{
    return engine_info_set(d, kKeywords, t);
}
ZEL_API zel_result zel_document_set_creator_version(zel_document_s *d, const char *t)
{
    return engine_info_set(d, kCreatorVersion, t);
}

// A result of 0 means either no entries or a failure; in the latter case the error is recorded on
// the document.
ZEL_API int zel_document_get_customdata_count(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    if (ofd_document *doc = engine_info_ofd(d)) {
        try {
            return ofd_custom_count(doc);
        } catch (...) {
            engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
            return 0;
        }
    }
    pdf_document *pdf = engine_info_pdf(d);
    fz_context *ctx = d->ctx;
    int count = 0;
    fz_var(count);
    fz_try(ctx) count = pdf ? engine_pdf_custom_count(ctx, pdf) : 0;
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return count;
}

ZEL_API zel_result zel_document_get_metadata_by_index(zel_document_s *d, int index, char **name,
                                                      char **value)
{
    // The outputs are cleared before anything can fail, so a caller may free them whatever the
    // result. On success both are malloc copies that belong to the caller.
    if (name)
        *name = nullptr;
    if (value)
        *value = nullptr;
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (!name || !value)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "null out-parameter");
    if (ofd_document *doc = engine_info_ofd(d)) {
        try {
            std::string n, v;
            if (!ofd_custom_at(doc, index, &n, &v))
                return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no custom data %d", index);
            *name = strdup(n.c_str());
            *value = strdup(v.c_str());
        } catch (...) {
        }
        // Covers a failed strdup as well as an exception swallowed above. If only one copy was
        // made it is freed, so the caller gets both or neither.
        if (!*name || !*value) {
            free(*name);
            free(*value);
            *name = *value = nullptr;
            return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        }
        return ZEL_OK;
    }
    if (!engine_info_pdf(d))
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "no custom data");
    rc = engine_pdf_custom_copy(d, index, name, value);
    if (rc != ZEL_OK) {
        // engine_pdf_custom_copy may have copied the name before failing on the value; freeing a
        // null pointer does nothing.
        free(*name);
        free(*value);
        *name = *value = nullptr;
    }
    return rc;
}

ZEL_API zel_result zel_document_get_metadata(zel_document_s *d, const char *name, char **value)
{
    // Cleared first, both for the caller's sake and because engine_ofd_custom_value relies on
    // finding null here.
    if (value)
        *value = nullptr;
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (!name || !value)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "null name or out-parameter");
    if (ofd_document *doc = engine_info_ofd(d))
        rc = engine_ofd_custom_value(d, doc, name, value);
    else if (engine_info_pdf(d))
        rc = engine_pdf_custom_value(d, name, value);
    else
        rc = engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "no custom data");
    return rc;
}

ZEL_API zel_result zel_document_set_metadata(zel_document_s *d, const char *name, const char *value)
{
    zel_result rc = engine_check_document(d);
    if (rc == ZEL_OK)
        rc = engine_check_custom_name(d, name);
    // The name is checked only once the handle has passed, since engine_check_custom_name reads
    // the document's format.
    if (rc != ZEL_OK)
        return rc;
    if (!value)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "null value");
    if (ofd_document *doc = engine_info_ofd(d)) {
        ofd_error e = {0, ""};
        return ofd_set_custom(d->ctx, doc, name, value, &e) ? (zel_result)ZEL_OK : engine_ofd_write_failed(d, e);
    }
    pdf_document *pdf = engine_info_pdf(d);
    if (!pdf)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "no custom data");
    fz_context *ctx = d->ctx;
    fz_try(ctx) engine_pdf_set_info_text(ctx, pdf, name, value);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

ZEL_API zel_result zel_document_del_metadata(zel_document_s *d, const char *name)
{
    zel_result rc = engine_check_document(d);
    if (rc == ZEL_OK)
        rc = engine_check_custom_name(d, name);
    if (rc != ZEL_OK)
        return rc;
    if (ofd_document *doc = engine_info_ofd(d)) {
        ofd_error e = {0, ""};
        return ofd_del_custom(d->ctx, doc, name, &e) ? (zel_result)ZEL_OK : engine_ofd_write_failed(d, e);
    }
    pdf_document *pdf = engine_info_pdf(d);
    if (!pdf)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "no custom data");
    fz_context *ctx = d->ctx;
    fz_try(ctx) engine_pdf_del_info(ctx, pdf, name);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

ZEL_API zel_result zel_document_del_metadata_by_index(zel_document_s *d, int index)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    if (ofd_document *doc = engine_info_ofd(d)) {
        ofd_error e = {0, ""};
        if (ofd_del_custom_at(d->ctx, doc, index, &e))
            return ZEL_OK;
        // Unlike the other OFD writes, a failure that is not about memory is reported as a bad
        // argument, not as an internal error.
        return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? ZEL_ERROR_MEMORY : ZEL_ERROR_ARGUMENT, "%s",
                                e.message);
    }
    if (!engine_info_pdf(d))
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "no custom data");
    char *key = nullptr;
    // PDF entries are deleted by key, so the index is first turned into a copy of the key. The
    // deletion then works on that copy and not on text held by the entry being removed.
    rc = engine_pdf_custom_copy(d, index, &key, nullptr);
    if (rc == ZEL_OK)
        rc = zel_document_del_metadata(d, key);
    free(key);
    return rc;
}

/* ---- permissions --------------------------------------------------------- */

/* PDF permission bits (ISO 32000 table 22). */
enum { PDF_BIT_PRINT = 1 << 2, PDF_BIT_MODIFY = 1 << 3, PDF_BIT_COPY = 1 << 4, PDF_BIT_ANNOTATE = 1 << 5,
       // The table counts bits from 1, hence the shift by one less: bit 9 is 1 << 8, or 256.
       PDF_BIT_FILL_FORMS = 1 << 8 };

/* 1 when the document allows it: the OFD permission element, or the PDF
 * bit; 0 for a bad handle. */
static int engine_permission(zel_document_s *d, const char *ofd_name, int pdf_bit)
{
    if (engine_check_document(d) != ZEL_OK)
        return 0;
    if (ofd_document *doc = engine_info_ofd(d))
        return ofd_name ? ofd_permission(doc, ofd_name) : 1;
    pdf_document *pdf = engine_info_pdf(d);
    if (!pdf)
        return 0;
    fz_context *ctx = d->ctx;
    // Starts with all bits set, so if reading them throws, the error is recorded and the answer is
    // 1.
    int bits = ~0;
    fz_var(bits);
    fz_try(ctx) bits = engine_pdf_permission_bits(ctx, pdf);
    fz_catch(ctx) engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    // Reduces the masked value to 0 or 1. With bits of -44, printing gives -44 & 4 = 4 and so 1,
    // while modifying gives -44 & 8 = 0.
    return (bits & pdf_bit) ? 1 : 0;
}

static zel_result engine_set_permission(zel_document_s *d, const char *ofd_name, int allowed)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    ofd_document *doc = engine_info_ofd(d);
    if (!doc)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED,
                                "a PDF's permissions come from its encryption and are not changed");
    ofd_error e = {0, ""};
    // Any nonzero value counts as allowed.
    return ofd_set_permission(d->ctx, doc, ofd_name, allowed != 0, &e) ? (zel_result)ZEL_OK : engine_ofd_write_failed(d, e);
}

// Returns 1 when a text was written and 0 otherwise, leaving the buffer untouched in that case. A
// PDF has no such period here and gives 0 without recording an error.
static int engine_valid_period(zel_document_s *d, bool end, char *buffer, int size)
{
    if (engine_check_document(d) != ZEL_OK || !buffer || size <= 0)
        return 0;
    ofd_document *doc = engine_info_ofd(d);
    if (!doc)
        return 0;
    try {
        std::string text;
        if (!ofd_valid_period(doc, end, &text))
            return 0;
        // A text that does not fit is cut but still ends in a null, and the result is still 1: a
        // size of 5 keeps four characters.
        snprintf(buffer, (size_t)size, "%s", text.c_str());
        return 1;
    } catch (...) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return 0;
    }
}

ZEL_API int zel_document_perms_get_edit(zel_document_s *d) { return engine_permission(d, "Edit", PDF_BIT_MODIFY); }
ZEL_API int zel_document_perms_get_annot(zel_document_s *d)
{
    return engine_permission(d, "Annot", PDF_BIT_ANNOTATE);
}
ZEL_API int zel_document_perms_get_export(zel_document_s *d) { return engine_permission(d, "Export", PDF_BIT_COPY); }
ZEL_API int zel_document_perms_get_signature(zel_document_s *d)
{
    return engine_permission(d, "Signature", PDF_BIT_FILL_FORMS);
}
// A PDF has no bit of its own for watermarks or for screen capture, so these follow the modify and
// copy bits.
ZEL_API int zel_document_perms_get_watermark(zel_document_s *d)
{
    return engine_permission(d, "Watermark", PDF_BIT_MODIFY);
}
ZEL_API int zel_document_perms_get_printscreen(zel_document_s *d)
{
    return engine_permission(d, "PrintScreen", PDF_BIT_COPY);
}

ZEL_API int zel_document_perms_get_print(zel_document_s *d)
{
    // An OFD's print permission comes with a number of copies and has its own reader, so it is
    // answered here. A PDF, and a bad handle too, falls through to engine_permission, which
    // repeats the check and gives 0 for the bad handle.
    if (engine_check_document(d) == ZEL_OK)
        if (ofd_document *doc = engine_info_ofd(d)) {
            int printable = 1, copies = -1;
            ofd_print_permission(doc, &printable, &copies);
            return printable;
        }
    return engine_permission(d, nullptr, PDF_BIT_PRINT);
}

ZEL_API int zel_document_perms_get_print_count(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return -1;
    // The copies stay at -1 for a PDF, the same value a bad handle gives.
    int printable = 1, copies = -1;
    if (ofd_document *doc = engine_info_ofd(d))
        ofd_print_permission(doc, &printable, &copies);
    return copies;
}

ZEL_API int zel_document_perms_get_start_validperiod(zel_document_s *d, char *buffer, int size)
{
    return engine_valid_period(d, false, buffer, size);
}

ZEL_API int zel_document_perms_get_end_validperiod(zel_document_s *d, char *buffer, int size)
{
    return engine_valid_period(d, true, buffer, size);
}

// These setters work on OFD only; for a PDF they return ZEL_ERROR_UNSUPPORTED through
// engine_set_permission.
ZEL_API zel_result zel_document_perms_set_edit(zel_document_s *d, int a) { return engine_set_permission(d, "Edit", a); }
ZEL_API zel_result zel_document_perms_set_annot(zel_document_s *d, int a)
{
    return engine_set_permission(d, "Annot", a);
}
ZEL_API zel_result zel_document_perms_set_export(zel_document_s *d, int a)
{
    return engine_set_permission(d, "Export", a);
}
ZEL_API zel_result zel_document_perms_set_signature(zel_document_s *d, int a)
{
    return engine_set_permission(d, "Signature", a);
}
ZEL_API zel_result zel_document_perms_set_watermark(zel_document_s *d, int a)
{
    return engine_set_permission(d, "Watermark", a);
}
ZEL_API zel_result zel_document_perms_set_printscreen(zel_document_s *d, int a)
{
    return engine_set_permission(d, "PrintScreen", a);
}

ZEL_API zel_result zel_document_perms_set_print(zel_document_s *d, int allowed, int copies)
{
    zel_result rc = engine_check_document(d);
    if (rc != ZEL_OK)
        return rc;
    ofd_document *doc = engine_info_ofd(d);
    if (!doc)
        return engine_set_error(d, ZEL_ERROR_UNSUPPORTED,
                                "a PDF's permissions come from its encryption and are not changed");
    ofd_error e = {0, ""};
    // Every negative number of copies is stored as -1, so -5 becomes -1, while 0 and 3 pass
    // unchanged.
    return ofd_set_print_permission(d->ctx, doc, allowed != 0, copies < 0 ? -1 : copies, &e)
               ? (zel_result)ZEL_OK
               : engine_ofd_write_failed(d, e);
}

} /* extern "C" */
