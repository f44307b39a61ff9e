/*
 * zel-pdf-out-shade.cpp: shadings written into a converted PDF as PDF
 * shadings.
 *
 * MuPDF 1.21's PDF-writing device drops shadings.  The reader's axial and
 * radial shadings (a colour function sampled 256 times) become shadings of
 * types 2 and 3 with a sampled function of those very samples, and its
 * Gouraud meshes and lattices (whose packed stream the reader builds in
 * PDF's own layout) become types 4 to 7 with that stream as it is.  Each is
 * painted with "sh" inside a clip of the area it may cover, so it stays
 * smooth at every zoom and costs a few hundred bytes where a picture of it
 * cost megabytes.
 *
 * The device has no call for "sh": after a clip pushed through it (which
 * closes any text object and leaves its matrix at device space), the
 * painting is appended to the page's content stream in its own q/Q pair
 * with an opacity state of its own (the device's last one would still be
 * in force), and the clip is popped again through the device, so its own
 * record of the graphics state stays true.  Pictures drawn more than once
 * are painted the same way (zel-pdf-out-image.cpp).
 *
 * What a PDF shading cannot say as the reader draws it (colour stops with
 * their own opacity, function-based shadings, mesh colours through a
 * function, colour spaces other than grey, RGB and CMYK) is left to the
 * caller, which makes a picture of it.
 */
#include "zel-convert.h"

#include <math.h>
#include <stdio.h>

static const char *engine_shade_space(fz_context *ctx, fz_colorspace *cs)
{
    if (cs == fz_device_gray(ctx))
        return "DeviceGray";
    if (cs == fz_device_rgb(ctx))
        return "DeviceRGB";
    if (cs == fz_device_cmyk(ctx))
        return "DeviceCMYK";
    return nullptr;
}

/* Whether the shading can be written as a PDF shading that draws as the
 * reader draws it. */
static bool engine_shade_writable(fz_context *ctx, const fz_shade *shade)
{
    if (!engine_shade_space(ctx, shade->colorspace))
        return false;
    int n = fz_colorspace_n(ctx, shade->colorspace);
    if (shade->type == FZ_LINEAR || shade->type == FZ_RADIAL) {
        if (!shade->use_function)
            return false;
        /* MuPDF keeps an opacity after the colour components. */
        for (int k = 0; k < 256; k++)
            if (!(shade->function[k][n] >= 1.0f))
                return false;
        return true;
    }
    if (shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7) {
        const fz_compressed_buffer *data = shade->buffer;
        return !shade->use_function && data && data->buffer && data->params.type == FZ_IMAGE_RAW &&
               (shade->type != FZ_MESH_TYPE5 || shade->u.m.vprow >= 2);
    }
    return false;
}

/* The 256 samples of the colour function as a sampled function over
 * [0, 1], 16 bits a sample. */
static pdf_obj *engine_add_shade_function(fz_context *ctx, pdf_document *pdf, const fz_shade *shade, int n)
{
    fz_buffer *samples = fz_new_buffer(ctx, (size_t)256 * n * 2);
    pdf_obj *dict = nullptr, *ref = nullptr;
    fz_var(dict);
    fz_try(ctx)
    {
        for (int k = 0; k < 256; k++)
            for (int i = 0; i < n; i++) {
                unsigned v = (unsigned)lrintf(fz_clamp(shade->function[k][i], 0, 1) * 65535.0f);
                fz_append_byte(ctx, samples, (int)(v >> 8));
                fz_append_byte(ctx, samples, (int)(v & 0xff));
            }
        dict = pdf_new_dict(ctx, pdf, 6);
        pdf_dict_put_int(ctx, dict, PDF_NAME(FunctionType), 0);
        pdf_obj *domain = pdf_dict_put_array(ctx, dict, PDF_NAME(Domain), 2);
        pdf_array_push_int(ctx, domain, 0);
        pdf_array_push_int(ctx, domain, 1);
        pdf_obj *range = pdf_dict_put_array(ctx, dict, PDF_NAME(Range), 2 * n);
        for (int i = 0; i < n; i++) {
            pdf_array_push_int(ctx, range, 0);
            pdf_array_push_int(ctx, range, 1);
        }
        pdf_array_push_int(ctx, pdf_dict_put_array(ctx, dict, PDF_NAME(Size), 1), 256);
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerSample), 16);
        ref = pdf_add_stream(ctx, pdf, samples, dict, 0);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dict);
        fz_drop_buffer(ctx, samples);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

/* Axial or radial: coordinates, extends and the function. */
static void engine_fill_axial_radial(fz_context *ctx, pdf_document *pdf, const fz_shade *shade,
                                     pdf_obj *dict, int n)
{
    pdf_obj *coords = pdf_dict_put_array(ctx, dict, PDF_NAME(Coords), 6);
    for (int e = 0; e < 2; e++) {
        pdf_array_push_real(ctx, coords, shade->u.l_or_r.coords[e][0]);
        pdf_array_push_real(ctx, coords, shade->u.l_or_r.coords[e][1]);
        if (shade->type == FZ_RADIAL)
            pdf_array_push_real(ctx, coords, shade->u.l_or_r.coords[e][2]);
    }
    pdf_obj *extend = pdf_dict_put_array(ctx, dict, PDF_NAME(Extend), 2);
    pdf_array_push_bool(ctx, extend, shade->u.l_or_r.extend[0]);
    pdf_array_push_bool(ctx, extend, shade->u.l_or_r.extend[1]);
    pdf_dict_put_drop(ctx, dict, PDF_NAME(Function), engine_add_shade_function(ctx, pdf, shade, n));
}

/* A mesh: its packing and decode ranges; the stream is the reader's. */
static void engine_fill_mesh(fz_context *ctx, pdf_document *pdf, const fz_shade *shade, pdf_obj *dict,
                             int n)
{
    pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerCoordinate), shade->u.m.bpcoord);
    pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), shade->u.m.bpcomp);
    if (shade->type == FZ_MESH_TYPE5)
        pdf_dict_put_int(ctx, dict, PDF_NAME(VerticesPerRow), shade->u.m.vprow);
    else
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerFlag), shade->u.m.bpflag);
    pdf_obj *decode = pdf_dict_put_array(ctx, dict, PDF_NAME(Decode), 4 + 2 * n);
    pdf_array_push_real(ctx, decode, shade->u.m.x0);
    pdf_array_push_real(ctx, decode, shade->u.m.x1);
    pdf_array_push_real(ctx, decode, shade->u.m.y0);
    pdf_array_push_real(ctx, decode, shade->u.m.y1);
    for (int i = 0; i < n; i++) {
        pdf_array_push_real(ctx, decode, shade->u.m.c0[i]);
        pdf_array_push_real(ctx, decode, shade->u.m.c1[i]);
    }
}

/* The shading as a new object of the PDF; a reference the caller drops. */
static pdf_obj *engine_add_shading(fz_context *ctx, pdf_document *pdf, const fz_shade *shade)
{
    int n = fz_colorspace_n(ctx, shade->colorspace);
    bool mesh = shade->type >= FZ_MESH_TYPE4;
    pdf_obj *dict = pdf_new_dict(ctx, pdf, 10);
    pdf_obj *ref = nullptr;
    fz_try(ctx)
    {
        pdf_dict_put_int(ctx, dict, PDF_NAME(ShadingType), shade->type);
        pdf_dict_put_name(ctx, dict, PDF_NAME(ColorSpace), engine_shade_space(ctx, shade->colorspace));
        if (!fz_is_infinite_rect(shade->bbox))
            pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), shade->bbox);
        if (mesh) {
            engine_fill_mesh(ctx, pdf, shade, dict, n);
            ref = pdf_add_stream(ctx, pdf, shade->buffer->buffer, dict, 0);
        } else {
            engine_fill_axial_radial(ctx, pdf, shade, dict, n);
            ref = pdf_add_object(ctx, pdf, dict);
        }
    }
    fz_always(ctx) pdf_drop_obj(ctx, dict);
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

void engine_put_page_resource(fz_context *ctx, engine_pdf_page_out *page, pdf_obj *kind, const char *prefix,
                              int number, pdf_obj *value, char out[32])
{
    pdf_obj *dict = pdf_dict_get(ctx, page->resources, kind);
    if (!dict)
        dict = pdf_dict_put_dict(ctx, page->resources, kind, 4);
    snprintf(out, 32, "%s%d", prefix, number);
    pdf_dict_puts(ctx, dict, out, value);
}

/* The opacity state for the painting: ca (and CA) of the given opacity.
 * engine_mark_multiply later gives it its blend mode like the device's
 * own states. */
static void engine_put_alpha_state(fz_context *ctx, engine_pdf_page_out *page, float alpha, char name[32])
{
    pdf_obj *gs = pdf_new_dict(ctx, page->pdf, 3);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
        pdf_dict_put_real(ctx, gs, PDF_NAME(ca), alpha);
        pdf_dict_put_real(ctx, gs, PDF_NAME(CA), alpha);
        engine_put_page_resource(ctx, page, PDF_NAME(ExtGState), "MxSh", page->states++, gs, name);
    }
    fz_always(ctx) pdf_drop_obj(ctx, gs);
    fz_catch(ctx) fz_rethrow(ctx);
}

void engine_paint_beside(fz_context *ctx, engine_pdf_page_out *page, fz_device *target, fz_rect area,
                         float alpha, fz_matrix m, const char *name, const char *op)
{
    /* The painting inherits the graphics state the device left, the
     * opacity of the last thing it drew included: every painting states
     * its own, opaque ones too (by the name of the state made for the
     * painting before when their opacities are the same: a form painted
     * 50,000 times needs one). */
    if (page->state_alpha != alpha || !page->state_name[0]) {
        engine_put_alpha_state(ctx, page, alpha, page->state_name);
        page->state_alpha = alpha;
    }
    const char *state = page->state_name;
    fz_path *clip = fz_new_path(ctx);
    int clipped = 0;
    fz_var(clipped);
    fz_try(ctx)
    {
        fz_rectto(ctx, clip, area.x0, area.y0, area.x1, area.y1);
        fz_clip_path(ctx, target, clip, 0, fz_identity, area);
        clipped = 1;
        fz_append_printf(ctx, page->contents, "q\n/%s gs\n%g %g %g %g %g %g cm\n/%s %s\nQ\n", state, m.a, m.b,
                         m.c, m.d, m.e, m.f, name, op);
    }
    fz_always(ctx)
    {
        if (clipped)
            fz_pop_clip(ctx, target);
        fz_drop_path(ctx, clip);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

bool engine_write_pdf_shading(fz_context *ctx, engine_pdf_page_out *page, fz_device *target,
                              fz_shade *shade, fz_matrix ctm, float alpha, fz_rect area)
{
    if (!page || !page->pdf || !target || !engine_shade_writable(ctx, shade))
        return false;
    fz_matrix m = fz_concat(shade->matrix, ctm);
    if (!isfinite(m.a) || !isfinite(m.b) || !isfinite(m.c) || !isfinite(m.d) || !isfinite(m.e) ||
        !isfinite(m.f) || fabsf(m.a * m.d - m.b * m.c) < 1e-12f)
        return false;
    if (fz_is_empty_rect(area) || fz_is_infinite_rect(area))
        return true; /* nothing of it shows */
    char shading[32];
    pdf_obj *ref = engine_add_shading(ctx, page->pdf, shade);
    fz_try(ctx) engine_put_page_resource(ctx, page, PDF_NAME(Shading), "MxSh", page->shadings++, ref, shading);
    fz_always(ctx) pdf_drop_obj(ctx, ref);
    fz_catch(ctx) fz_rethrow(ctx);
    engine_paint_beside(ctx, page, target, area, alpha, m, shading, "sh");
    return true;
}
