/*
 * zel-sign-pdf-revision.cpp: what the revisions after a signed one changed.
 *
 * The signed revision (the file's first bytes, up to its "%%EOF") and the
 * whole file are opened as two documents; every object that a later xref
 * section defines is compared with the signed revision's:
 * - a new or changed annotation, or a page whose only change is its
 *   /Annots, is an annotation change (a form field when the annotation is
 *   a widget);
 * - a new or changed field, widget, signature value or AcroForm, or a
 *   catalogue whose only change is its /AcroForm, is a form field change;
 * - new objects of other kinds (appearance streams, fonts), the document
 *   information and cross-reference streams change nothing by themselves;
 * - any other changed object (page content, resources, the page tree) is
 *   "other", and so is a file whose revisions cannot be told apart.
 */
#include "zel-sign-pdf-revision.h"

#include <string.h>

#define KIND_ANNOTS 1
#define KIND_FORMS 2
#define KIND_OTHER 4

namespace {

bool name_is(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *name)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, dict, key), name);
}

bool is_widget_or_field(fz_context *ctx, pdf_obj *o)
{
    return name_is(ctx, o, PDF_NAME(Subtype), PDF_NAME(Widget)) || pdf_dict_get(ctx, o, PDF_NAME(FT)) ||
           name_is(ctx, o, PDF_NAME(Type), PDF_NAME(Sig)) || pdf_dict_get(ctx, o, PDF_NAME(Fields));
}

bool is_annotation(fz_context *ctx, pdf_obj *o)
{
    return pdf_dict_get(ctx, o, PDF_NAME(Rect)) && pdf_dict_get(ctx, o, PDF_NAME(Subtype)) &&
           (name_is(ctx, o, PDF_NAME(Type), PDF_NAME(Annot)) || !pdf_dict_get(ctx, o, PDF_NAME(Type)));
}

/* Whether two dictionaries differ in a key other than `skip`. */
bool differ_besides(fz_context *ctx, pdf_obj *a, pdf_obj *b, pdf_obj *skip)
{
    pdf_obj *both[2] = {a, b};
    for (int side = 0; side < 2; side++) {
        pdf_obj *one = both[side], *other = both[1 - side];
        int n = pdf_dict_len(ctx, one);
        for (int i = 0; i < n; i++) {
            pdf_obj *key = pdf_dict_get_key(ctx, one, i);
            if (!pdf_name_eq(ctx, key, skip) &&
                pdf_objcmp_deep(ctx, pdf_dict_get_val(ctx, one, i), pdf_dict_get(ctx, other, key)))
                return true;
        }
    }
    return false;
}

/* A page whose /Annots changed: a widget among the new entries makes it a
 * form change, anything else an annotation change. */
int annots_kind(fz_context *ctx, pdf_obj *before, pdf_obj *after)
{
    pdf_obj *old_list = pdf_dict_get(ctx, before, PDF_NAME(Annots));
    pdf_obj *new_list = pdf_dict_get(ctx, after, PDF_NAME(Annots));
    int kind = 0, n = pdf_array_len(ctx, new_list);
    for (int i = 0; i < n; i++) {
        pdf_obj *a = pdf_array_get(ctx, new_list, i);
        if (pdf_array_contains(ctx, old_list, a))
            continue;
        kind |= name_is(ctx, a, PDF_NAME(Subtype), PDF_NAME(Widget)) ? KIND_FORMS : KIND_ANNOTS;
    }
    return kind ? kind : KIND_ANNOTS; /* an annotation was taken away */
}

bool streams_differ(fz_context *ctx, pdf_document *rev, pdf_document *cur, int num)
{
    if (!pdf_obj_num_is_stream(ctx, cur, num) && !pdf_obj_num_is_stream(ctx, rev, num))
        return false;
    fz_buffer *a = nullptr, *b = nullptr;
    bool differ = true;
    fz_var(a);
    fz_var(b);
    fz_try(ctx)
    {
        a = pdf_load_raw_stream_number(ctx, rev, num);
        b = pdf_load_raw_stream_number(ctx, cur, num);
        differ = a->len != b->len || memcmp(a->data, b->data, a->len) != 0;
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, a);
        fz_drop_buffer(ctx, b);
    }
    fz_catch(ctx) differ = true;
    return differ;
}

/* The kind of change of object num; throws like MuPDF. */
int object_kind(fz_context *ctx, pdf_document *rev, pdf_document *cur, int num, pdf_obj *before,
                pdf_obj *after)
{
    pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, cur), PDF_NAME(Info));
    if (pdf_is_null(ctx, before) || !before) {
        if (is_widget_or_field(ctx, after))
            return KIND_FORMS;
        return is_annotation(ctx, after) ? KIND_ANNOTS : 0;
    }
    if (!pdf_objcmp_deep(ctx, before, after) && !streams_differ(ctx, rev, cur, num))
        return 0;
    if (name_is(ctx, after, PDF_NAME(Type), PDF_NAME(XRef)) ||
        name_is(ctx, after, PDF_NAME(Type), PDF_NAME(ObjStm)) || pdf_to_num(ctx, info) == num)
        return 0;
    if (name_is(ctx, after, PDF_NAME(Type), PDF_NAME(Page)))
        return differ_besides(ctx, before, after, PDF_NAME(Annots)) ? KIND_OTHER
                                                                     : annots_kind(ctx, before, after);
    if (name_is(ctx, after, PDF_NAME(Type), PDF_NAME(Catalog)))
        return differ_besides(ctx, before, after, PDF_NAME(AcroForm)) ? KIND_OTHER : KIND_FORMS;
    if (is_widget_or_field(ctx, after))
        return KIND_FORMS;
    return is_annotation(ctx, after) ? KIND_ANNOTS : KIND_OTHER;
}

/* The kinds of change in the sections that `cur` has before `rev`'s. */
int later_kinds(fz_context *ctx, pdf_document *rev, pdf_document *cur)
{
    int later = cur->num_xref_sections - rev->num_xref_sections;
    if (later <= 0 || cur->repair_attempted || rev->repair_attempted)
        return KIND_OTHER;
    int kinds = 0, rev_len = pdf_xref_len(ctx, rev);
    for (int i = 0; i < later; i++) {
        for (pdf_xref_subsec *sub = cur->xref_sections[i].subsec; sub; sub = sub->next) {
            for (int j = 0; j < sub->len; j++) {
                char type = sub->table[j].type;
                int num = sub->start + j;
                if (num <= 0 || (type != 'n' && type != 'o'))
                    continue;
                pdf_obj *after = pdf_load_object(ctx, cur, num);
                pdf_obj *before = nullptr;
                fz_try(ctx)
                {
                    if (num < rev_len)
                        before = pdf_load_object(ctx, rev, num);
                    kinds |= object_kind(ctx, rev, cur, num, before, after);
                }
                fz_always(ctx)
                {
                    pdf_drop_obj(ctx, before);
                    pdf_drop_obj(ctx, after);
                }
                fz_catch(ctx) kinds |= KIND_OTHER;
            }
        }
    }
    return kinds;
}

pdf_document *open_bytes(fz_context *ctx, const std::string &file, size_t size)
{
    fz_stream *stm = fz_open_memory(ctx, (const unsigned char *)file.data(), size);
    pdf_document *doc = nullptr;
    fz_try(ctx) doc = pdf_open_document_with_stream(ctx, stm);
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) fz_rethrow(ctx);
    return doc;
}

} // namespace

std::string engine_pdf_later_changes(zel_document_s *d, const std::string &file, size_t signed_end)
{
    fz_context *ctx = d->ctx;
    pdf_document *rev = nullptr, *cur = nullptr;
    int kinds = 0;
    fz_var(rev);
    fz_var(cur);
    fz_try(ctx)
    {
        rev = open_bytes(ctx, file, signed_end);
        cur = open_bytes(ctx, file, file.size());
        kinds = later_kinds(ctx, rev, cur);
    }
    fz_always(ctx)
    {
        pdf_drop_document(ctx, rev);
        pdf_drop_document(ctx, cur);
    }
    fz_catch(ctx) kinds = KIND_OTHER;
    std::string out;
    const char *names[3] = {"annotations", "form fields", "other"};
    for (int i = 0; i < 3; i++)
        if (kinds & (1 << i))
            out += (out.empty() ? "" : ", ") + std::string(names[i]);
    return out.empty() ? std::string("other") : out;
}
