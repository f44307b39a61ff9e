/*
 * zel-pdf-out-form.cpp: composite units written once into a converted PDF.
 *
 * An OFD page may use one composite unit thousands of times; drawn in
 * place, each use would write the unit's content again (a unit of a
 * 200,000-segment path used 50,000 times is 10^10 segments).  While a page
 * is recorded for the conversion, the OFD reader draws a unit's content
 * once for each state it is used in into a display list of its own, and
 * marks every use on the page's list with an empty tile whose matrix
 * takes that content to the use (ofd-unit-forms.cpp).  The filter in
 * front of the PDF writer turns each mark into "/MxFmN Do" with that
 * matrix, and on its first use writes the content as a form XObject
 * through a filter of its own, so the form is written once however many
 * pages use it.  What cannot be painted so (a use inside a group with an
 * opacity or blend of its own, or inside what becomes one picture) has
 * the content drawn there in place, as before (zel-pdf-out-device.cpp).
 */
#include "zel-convert.h"

#include "ofd-imp.h"

#include <math.h>

#include <new>

namespace {

/* What a form's content covers: MuPDF's box of every mark, nested forms
 * by their own bounds (their tiles' areas).  Something unbounded (a
 * shading extended without a clip) is held to a box far past any page. */
fz_rect list_bounds(fz_context *ctx, fz_display_list *list)
{
    fz_rect box = fz_empty_rect;
    fz_device *dev = fz_new_bbox_device(ctx, &box);
    fz_try(ctx)
    {
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) fz_drop_device(ctx, dev);
    fz_catch(ctx) fz_rethrow(ctx);
    if (fz_is_empty_rect(box))
        return fz_empty_rect;
    const float far = 1e6f;
    return fz_intersect_rect(fz_expand_rect(box, 1), fz_make_rect(-far, -far, far, far));
}

int form_use(fz_context *ctx, void *user, const char *key, size_t key_len, fz_matrix ctm, fz_matrix *space,
             fz_device **record, fz_rect *bounds, const char **left_out)
{
    engine_pdf_forms *forms = static_cast<engine_pdf_forms *>(user);
    *record = nullptr;
    int found = 0;
    engine_cpp(ctx, [&] {
        auto it = forms->by_key.find(std::string(key, key_len));
        found = it != forms->by_key.end() ? it->second : 0;
    });
    if (found) {
        const engine_pdf_form &form = forms->forms[(size_t)found - 1];
        /* A form whose drawing failed is not used: the unit draws in
         * place, as it would without forms. */
        if (!form.recorded)
            return 0;
        *space = form.space;
        *bounds = engine_pdf_form_bounds(ctx, &forms->forms[(size_t)found - 1]);
        *left_out = form.left_out.c_str();
        return found;
    }
    /* Its content at this use is the form's space: a use that flattens it
     * cannot be the first. */
    if (!(fabsf(ctm.a * ctm.d - ctm.b * ctm.c) > 1e-12f) || !isfinite(ctm.e) || !isfinite(ctm.f))
        return 0;
    fz_display_list *list = fz_new_display_list(ctx, fz_infinite_rect);
    fz_device *dev = nullptr;
    fz_var(dev);
    fz_var(found);
    fz_try(ctx)
    {
        dev = fz_new_list_device(ctx, list);
        engine_cpp(ctx, [&] {
            forms->forms.emplace_back();
            engine_pdf_form &form = forms->forms.back();
            form.list = list;
            form.recording = dev;
            form.space = ctm;
            found = (int)forms->forms.size();
            forms->by_key.emplace(std::string(key, key_len), found);
        });
        forms->recording++;
    }
    fz_catch(ctx)
    {
        if (found == 0 || (size_t)found != forms->forms.size()) {
            fz_drop_device(ctx, dev);
            fz_drop_display_list(ctx, list);
        }
        fz_rethrow(ctx);
    }
    *space = ctm;
    *record = dev;
    return found;
}

void form_recorded(fz_context *ctx, void *user, int n, const char *left_out, fz_rect *bounds)
{
    engine_pdf_forms *forms = static_cast<engine_pdf_forms *>(user);
    engine_pdf_form &form = forms->forms[(size_t)n - 1];
    fz_device *dev = form.recording;
    form.recording = nullptr;
    const bool nested = --forms->recording > 0;
    fz_try(ctx) fz_close_device(ctx, dev);
    fz_always(ctx) fz_drop_device(ctx, dev);
    fz_catch(ctx) fz_rethrow(ctx);
    engine_cpp(ctx, [&] { form.left_out = left_out ? left_out : ""; });
    form.recorded = true;
    /* A use inside another form's content marks that form's bounds; a
     * use on a page needs none until the form is used again (a unit used
     * once, as most are, is never measured). */
    *bounds = nested ? engine_pdf_form_bounds(ctx, &form) : fz_infinite_rect;
}

} // namespace

void engine_record_unit_forms(fz_context *ctx, engine_pdf_forms *forms, fz_device *dev)
{
    if (!forms || !dev) {
        ofd_set_unit_forms(nullptr);
        return;
    }
    if (!forms->hook) {
        forms->hook = new (std::nothrow) ofd_unit_forms;
        if (!forms->hook)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory converting a page");
        forms->hook->user = forms;
        forms->hook->use = form_use;
        forms->hook->recorded = form_recorded;
    }
    forms->hook->device = dev;
    forms->recording = 0; /* a page's run starts outside every form */
    ofd_set_unit_forms(forms->hook);
}

fz_rect engine_pdf_form_bounds(fz_context *ctx, engine_pdf_form *form)
{
    if (!form->bounded) {
        form->bounds = list_bounds(ctx, form->list);
        form->bounded = true;
    }
    return form->bounds;
}

engine_pdf_form *engine_pdf_form_of(engine_pdf_forms *forms, int tile_id)
{
    const int n = -tile_id;
    if (!forms || n <= 0 || (size_t)n > forms->forms.size() || tile_id != OFD_UNIT_FORM_TILE(n))
        return nullptr;
    engine_pdf_form *form = &forms->forms[(size_t)n - 1];
    return form->recorded ? form : nullptr;
}

pdf_obj *engine_write_pdf_form(fz_context *ctx, engine_pdf_forms *forms, engine_pdf_form *form,
                               engine_pdf_page_out *page, engine_pdf_fonts *fonts, float dpi)
{
    if (form->object)
        return form->object;
    const fz_rect bounds = engine_pdf_form_bounds(ctx, form);
    pdf_document *pdf = page->pdf;
    engine_pdf_page_out out;
    out.pdf = pdf;
    out.images = page->images;
    fz_device *dev = nullptr, *filter = nullptr;
    fz_var(dev);
    fz_var(filter);
    fz_var(out);
    fz_try(ctx)
    {
        out.resources = pdf_new_dict(ctx, pdf, 4);
        out.contents = fz_new_buffer(ctx, 256);
        /* Its content is in its own space, as recorded. */
        dev = pdf_new_pdf_device(ctx, pdf, fz_identity, out.resources, out.contents);
        filter = engine_new_pdf_filter(ctx, dev, fonts, dpi, bounds, &out, forms);
        fz_run_display_list(ctx, form->list, filter, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(ctx, filter);
        fz_close_device(ctx, dev);
        const char *left_out = engine_pdf_filter_shortfall(filter);
        engine_cpp(ctx, [&] { form->write_left_out = left_out; });
        engine_mark_blend_states(ctx, out.resources, fonts);
        form->object = pdf_new_xobject(ctx, pdf, bounds, fz_identity, out.resources, out.contents);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, filter);
        fz_drop_device(ctx, dev);
        pdf_drop_obj(ctx, out.resources);
        fz_drop_buffer(ctx, out.contents);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return form->object;
}

void engine_drop_pdf_forms(fz_context *ctx, engine_pdf_forms *forms)
{
    for (engine_pdf_form &form : forms->forms) {
        fz_drop_device(ctx, form.recording);
        fz_drop_display_list(ctx, form.list);
        pdf_drop_obj(ctx, form.object);
    }
    forms->forms.clear();
    forms->by_key.clear();
    delete forms->hook;
    forms->hook = nullptr;
}
