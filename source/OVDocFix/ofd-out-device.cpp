/*
 * ofd-out-device.cpp: a MuPDF device that writes what it is given as OFD
 * graphic units: the other way round from the reader.
 *
 * The device space is the page in millimetres, y down.  Each call becomes
 * one unit in the page's body layer:
 * - paths: PathObjects (AbbreviatedData, colours, line settings);
 * - text: TextObjects, one per span, one TextCode per line with X, Y and
 *   DeltaX (and DeltaY where the line is not straight), the characters as
 *   Unicode and, for embedded fonts, CGTransform mapping them to the glyph
 *   IDs drawn; a space is written where the glyphs leave a word gap, since
 *   OFD text has every character it means;
 * - pictures: ImageObjects;
 * - axial and radial shadings: PathObjects filled with AxialShd/RadialShd.
 * Clips are written on every unit they cut: rectangles as the unit's
 * Boundary, other shapes as Clip areas.  What OFD cannot express (image
 * masks, soft masks, stroke and picture clips, tiles, other shadings)
 * becomes a picture of just that object, or of everything the construct
 * covers.  A group's opacity goes to each thing it holds.
 *
 * MuPDF calls the device from C: every call runs its C++ inside a
 * try-block and turns a failure into a MuPDF error; MuPDF calls made from
 * C++ go through ofd_guard.
 */
#include "ofd-out.h"

#include <math.h>
#include <string.h>

#include <algorithm>

/* Resolution of the pictures made for what OFD cannot express, in pixels
 * per millimetre (300 dpi), and their largest size. */
#define OFD_OUT_PICTURE_PX_PER_MM (300.0f / 25.4f)
// A pixel of RGB with alpha takes 4 bytes, so 48 Mi pixels limit one picture to 192 MiB.
// ofd_out_picture lowers the resolution of an area that would need more, rather than leaving it
// out.
#define OFD_OUT_MAX_PICTURE_PIXELS (48 * 1024 * 1024)
/* Clip areas written on one unit at most (the reader allows 32 in force). */
#define OFD_OUT_MAX_CLIPS 24

// One entry of the clip stack. It holds a counted reference to its path, but copying or destroying
// the struct does not touch the count: ofd_out_push_clip takes the reference, and ofd_od_pop_clip
// or ofd_od_drop gives it back. Code that removes an entry in another way has to drop the path
// itself.
struct ofd_out_clip {
    fz_path *path = nullptr; /* kept; null for a rectangle */
    int even_odd = 0;
    fz_matrix ctm = fz_identity;
    // Each push cuts this against the entry below, or against the page for the first entry, so the
    // top entry alone tells how far drawing can reach.
    fz_rect bounds = fz_infinite_rect; /* device space, cut by the clips below */
};

// The device's state between calls. MuPDF allocates it as zeroed C memory and frees it the same
// way, so no constructor or destructor runs: the vectors are therefore held by pointer and deleted
// in ofd_od_drop. A member added here has to be valid when all its bytes are zero and must not
// rely on a destructor.
struct ofd_out_device {
    // Has to stay the first member: MuPDF passes the callbacks a pointer to it, and ofd_out_dev
    // casts that pointer to the whole struct.
    fz_device super;
    ofd_out *out;
    pugi::xml_node layer;
    fz_rect page;
    // Clips opened while nothing is recorded. A clip opened during a recording goes to the display
    // list instead, so this stack is the same when the recording ends as when it began.
    std::vector<ofd_out_clip> *clips;
    // Opacities of the open groups, outermost first. Like the clips, a group opened during a
    // recording is not entered here.
    std::vector<float> *alphas;
    // How many constructs are open in the running recording; 0 means calls are written straight to
    // the layer. Each opening call adds one and each closing call takes one off, and the recording
    // is turned into a picture when the count returns to 0.
    int capture_depth;
    fz_display_list *capture_list;
    fz_device *capture;
    // Device-space area the recording will be drawn in, fixed when it starts.
    fz_rect capture_area;
    /* While a Type 3 glyph without colours of its own is drawn: the
     * text's colour. */
    bool t3_paint;
    // Borrowed from the text call without a reference of its own, so it may be read only while
    // t3_paint is set.
    fz_colorspace *t3_cs;
    float t3_color[FZ_MAX_COLORS];
    float t3_alpha;
};

static ofd_out_device *ofd_out_dev(fz_device *dev)
{
    return reinterpret_cast<ofd_out_device *>(dev);
}

/* Runs a call's C++ body; a failure becomes a MuPDF error. */
template <typename F> static void ofd_out_call(fz_context *ctx, F &&body)
{
    // Kept outside the try-block so that the throw can wait until the handler has ended. fz_throw
    // leaves by longjmp, which must not jump out of a catch block or over C++ objects whose
    // destructors have still to run; by the time it is reached, the locals of the body are gone.
    ofd_error err = {0, ""};
    bool failed = false;
    try {
        body();
    } catch (const ofd_error &e) {
        err = e;
        failed = true;
    } catch (...) {
        // Anything that is not an ofd_error is reported as lack of memory, the usual failure of
        // the strings and vectors used here.
        err.code = FZ_ERROR_MEMORY;
        strcpy(err.message, "out of memory writing an OFD page");
        failed = true;
    }
    if (failed)
        fz_throw(ctx, err.code ? err.code : FZ_ERROR_GENERIC, "%s", err.message);
}

static fz_rect ofd_out_clip_bounds(ofd_out_device *d)
{
    // Falls back to the page when no clip is in force, so callers can use the result to bound
    // areas that MuPDF gives as infinite.
    return d->clips->empty() ? d->page : d->clips->back().bounds;
}

static float ofd_out_group_alpha(ofd_out_device *d)
{
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25. Without an open group the result is 1,
    // which leaves the object's own opacity as it is.
    float a = 1;
    for (float g : *d->alphas)
        a *= g;
    return a;
}

/* ---- writing units ---------------------------------------------------------- */

struct ofd_out_path_text {
    // Not owned: the string belongs to ofd_out_path_data and outlives the walk.
    std::string *s;
    fz_matrix m;
};

static void ofd_out_point(ofd_out_path_text *t, float x, float y)
{
    // Mapping each point here spares a transformed copy of the path. Every number is followed by a
    // space, so operators and numbers can be appended without looking at what came before.
    fz_point p = fz_transform_point_xy(x, y, t->m);
    *t->s += ofd_out_number(p.x);
    *t->s += ' ';
    *t->s += ofd_out_number(p.y);
    *t->s += ' ';
}

static void ofd_out_moveto(fz_context *, void *arg, float x, float y)
{
    ofd_out_path_text *t = static_cast<ofd_out_path_text *>(arg);
    *t->s += "M ";
    ofd_out_point(t, x, y);
}
static void ofd_out_lineto(fz_context *, void *arg, float x, float y)
{
    ofd_out_path_text *t = static_cast<ofd_out_path_text *>(arg);
    *t->s += "L ";
    ofd_out_point(t, x, y);
}
static void ofd_out_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3,
                            float y3)
{
    ofd_out_path_text *t = static_cast<ofd_out_path_text *>(arg);
    *t->s += "B ";
    ofd_out_point(t, x1, y1);
    ofd_out_point(t, x2, y2);
    ofd_out_point(t, x3, y3);
}
static void ofd_out_quadto(fz_context *, void *arg, float x1, float y1, float x2, float y2)
{
    ofd_out_path_text *t = static_cast<ofd_out_path_text *>(arg);
    *t->s += "Q ";
    ofd_out_point(t, x1, y1);
    ofd_out_point(t, x2, y2);
}
static void ofd_out_closepath(fz_context *, void *arg)
{
    *static_cast<ofd_out_path_text *>(arg)->s += "C ";
}

// The last three entries are MuPDF's shorthand curves and its rectangle. Left null, they make
// fz_walk_path report these as plain curves, or as moves, lines and a close, so the callbacks
// above cover every path.
static const fz_path_walker ofd_out_path_walker = {ofd_out_moveto, ofd_out_lineto, ofd_out_curveto,
                                                   ofd_out_closepath, ofd_out_quadto, nullptr,
                                                   nullptr, nullptr};


/* AbbreviatedData of a path, its points mapped through m. */
static std::string ofd_out_path_data(fz_context *ctx, const fz_path *path, fz_matrix m)
{
    std::string s;
    ofd_out_path_text t = {&s, m};
    ofd_guard(ctx, [&] { fz_walk_path(ctx, path, &ofd_out_path_walker, &t); });
    // Takes off the space left after the last item. An empty path gives an empty string, on which
    // pop_back would be undefined.
    if (!s.empty())
        s.pop_back();
    return s;
}

static std::string ofd_out_matrix(fz_matrix m)
{
    // The linear part gets more decimals than the translation because it is multiplied by
    // coordinates: an error of 0.0001 in a factor moves a point 200 mm out by 0.02 mm, while the
    // same error in the translation stays 0.0001 mm.
    return ofd_out_number(m.a, 6) + " " + ofd_out_number(m.b, 6) + " " + ofd_out_number(m.c, 6) + " " +
           ofd_out_number(m.d, 6) + " " + ofd_out_number(m.e, 4) + " " + ofd_out_number(m.f, 4);
}

/* A new unit of the kind whose drawing covers `bounds` (device space):
 * its Boundary is those bounds cut by the clips in force and the page,
 * and the clips that are not rectangles are written as its Clip areas.
 * *origin receives the Boundary's corner.  Empty when nothing shows. */
static pugi::xml_node ofd_out_unit(fz_context *ctx, ofd_out_device *d, const char *kind, fz_rect bounds,
                                   fz_point *origin)
{
    // The rectangles among the clips take effect here and nowhere else, since no Clip area is
    // written for them below.
    fz_rect box = fz_intersect_rect(bounds, fz_intersect_rect(ofd_out_clip_bounds(d), d->page));
    // Callers must test the returned node before adding to it. A null node means that the object
    // is off the page, clipped away or thinner than 0.0001 mm, and neither an element nor an ID
    // has been used for it.
    if (fz_is_empty_rect(box) || box.x1 - box.x0 < 1e-4f || box.y1 - box.y0 < 1e-4f)
        return pugi::xml_node();
    /* Rounded outwards to what the Boundary text keeps. */
    box.x0 = floorf(box.x0 * 1000) / 1000;
    // Rounding goes down for the near edges and up for the far ones, so no edge of the drawing is
    // cut: 12.3456 becomes 12.345 as a left edge and 12.346 as a right edge. The origin handed
    // back is the rounded corner, which is what the written coordinates are relative to.
    box.y0 = floorf(box.y0 * 1000) / 1000;
    box.x1 = ceilf(box.x1 * 1000) / 1000;
    box.y1 = ceilf(box.y1 * 1000) / 1000;
    pugi::xml_node unit = ofd_out_element(d->layer, kind);
    // The counter belongs to the output, not to the device, so IDs stay unique across the devices
    // that write to the same output.
    unit.append_attribute("ID") = d->out->next_id++;
    unit.append_attribute("Boundary") = ofd_out_box(box).c_str();
    *origin = fz_make_point(box.x0, box.y0);
    pugi::xml_node clips;
    int written = 0;
    // Entries are written from the outermost clip inwards, each as a Clip of its own, so that they
    // intersect. Entries without a path are rectangles, whose effect is already in the Boundary.
    for (const ofd_out_clip &c : *d->clips) {
        if (!c.path || written >= OFD_OUT_MAX_CLIPS)
            continue;
        // The Clips element is made with the first shaped clip, so a unit cut only by rectangles
        // does not get an empty one.
        if (!clips)
            clips = ofd_out_element(unit, "Clips");
        pugi::xml_node area = ofd_out_element(ofd_out_element(clips, "Clip"), "Area");
        pugi::xml_node path = ofd_out_element(area, "Path");
        if (c.even_odd)
            path.append_attribute("Rule") = "Even-Odd";
        // A clip keeps the matrix it was set with, which may differ from that of the object drawn.
        // Its points are taken to the page and then made relative to this unit's corner, so one
        // clip has different path data on each unit it cuts.
        fz_matrix m = fz_concat(c.ctm, fz_translate(-box.x0, -box.y0));
        ofd_out_element(path, "AbbreviatedData").text().set(ofd_out_path_data(ctx, c.path, m).c_str());
        written++;
    }
    return unit;
}

/* A colour element: the colour as RGB Value, with its opacity. */
static void ofd_out_color(fz_context *ctx, pugi::xml_node unit, const char *local, fz_colorspace *cs,
                          const float *v, float alpha, fz_color_params cp)
{
    // Without a colour space the colour stays black.
    float rgb[3] = {0, 0, 0};
    if (cs)
        ofd_guard(ctx, [&] { fz_convert_color(ctx, cs, v, fz_device_rgb(ctx), rgb, nullptr, cp); });
    char value[48];
    // Clamping comes before scaling, so each number stays within 0 to 255 and the text fits the
    // buffer: a component of 0.2 is written as 51, and 1.3 as 255.
    snprintf(value, sizeof value, "%d %d %d", (int)lrintf(fz_clamp(rgb[0], 0, 1) * 255),
             (int)lrintf(fz_clamp(rgb[1], 0, 1) * 255), (int)lrintf(fz_clamp(rgb[2], 0, 1) * 255));
    pugi::xml_node c = ofd_out_element(unit, local);
    c.append_attribute("Value") = value;
    // Opaque colours carry no Alpha attribute. An opacity of 0.5 gives 127.5, written as 128.
    if (alpha < 0.999f)
        c.append_attribute("Alpha") = (int)lrintf(fz_clamp(alpha, 0, 1) * 255);
}

/* Whether the matrix scales both axes alike (a rotation or mirror may
 * come with it), and by how much. */
static bool ofd_out_uniform(fz_matrix m, float *scale)
{
    // The images of the two axes must be equally long and at right angles, within one part in ten
    // thousand. The matrix 0 2 -2 0, a quarter turn at double size, has lengths 2 and 2 and a
    // product of 0, so it passes with scale 2; a scaling by 2 and 1 fails. The scale is set to the
    // first length even when the answer is false.
    float sx = hypotf(m.a, m.b), sy = hypotf(m.c, m.d);
    *scale = sx;
    return sx > 0 && fabsf(sx - sy) <= 1e-4f * sx && fabsf(m.a * m.c + m.b * m.d) <= 1e-4f * sx * sy;
}

/* ---- paths ------------------------------------------------------------------- */

static void ofd_out_line_attrs(pugi::xml_node unit, const fz_stroke_state *st, float scale)
{
    // `scale` takes lengths from the path's space to the space the unit's points are written in,
    // and the dashes below use it too. A width of 2 under a scale of 0.5 is written as 1.
    unit.append_attribute("LineWidth") = ofd_out_number(st->linewidth * scale, 4).c_str();
    // Other caps get no attribute, which leaves OFD's default, Butt. In the same way a join
    // without an attribute is a mitre, so the limit is written just in that branch.
    if (st->start_cap == FZ_LINECAP_ROUND)
        unit.append_attribute("Cap") = "Round";
    else if (st->start_cap == FZ_LINECAP_SQUARE)
        unit.append_attribute("Cap") = "Square";
    if (st->linejoin == FZ_LINEJOIN_ROUND)
        unit.append_attribute("Join") = "Round";
    else if (st->linejoin == FZ_LINEJOIN_BEVEL)
        unit.append_attribute("Join") = "Bevel";
    else
        unit.append_attribute("MiterLimit") = ofd_out_number(st->miterlimit, 3).c_str();
    // The phase is of use only with a pattern, so both are left out for a solid line.
    if (st->dash_len > 0) {
        std::string dash;
        for (int i = 0; i < st->dash_len; i++)
            dash += (i ? " " : "") + ofd_out_number(st->dash_list[i] * scale, 4);
        unit.append_attribute("DashPattern") = dash.c_str();
        if (st->dash_phase != 0)
            unit.append_attribute("DashOffset") = ofd_out_number(st->dash_phase * scale, 4).c_str();
    }
}

/* Writes a filled or stroked path (st null: filled). */
static void ofd_out_path(fz_context *ctx, ofd_out_device *d, const fz_path *path, int even_odd,
                         const fz_stroke_state *st, fz_matrix ctm, fz_colorspace *cs,
                         const float *color, float alpha, fz_color_params cp)
{
    // Set while ofd_out_type3_glyphs runs a glyph that has no colours of its own. The glyph's
    // drawing comes back through this device like any other path, and here the colour it brings is
    // replaced by the text's.
    if (d->t3_paint) {
        cs = d->t3_cs;
        color = d->t3_color;
        alpha = d->t3_alpha;
    }
    fz_rect bounds;
    // With a stroke state the bounds include the width of the pen; bounds of the bare path would
    // make the Boundary cut half of the line away.
    ofd_guard(ctx, [&] { bounds = fz_bound_path(ctx, path, st, ctm); });
    fz_point o;
    pugi::xml_node unit = ofd_out_unit(ctx, d, "PathObject", bounds, &o);
    if (!unit)
        return;
    float scale = 1;
    /* Points go to the Boundary's space; a stroke under a matrix that
     * scales unevenly keeps its matrix, so the pen keeps its shape. */
    bool keep_ctm = st && !ofd_out_uniform(ctm, &scale);
    fz_matrix to_unit = fz_concat(ctm, fz_translate(-o.x, -o.y));
    if (keep_ctm) {
        // The matrix now carries both the scaling and the move to the unit's corner, so the points
        // are later written as they are in the source path. Mapping them as well would apply the
        // matrix twice.
        unit.append_attribute("CTM") = ofd_out_matrix(to_unit).c_str();
        // The CTM scales the pen along with the points, so widths and dashes go out in the path's
        // own units.
        scale = 1;
    }
    if (st) {
        ofd_out_line_attrs(unit, st, scale);
    } else {
        unit.append_attribute("Stroke") = "false";
        unit.append_attribute("Fill") = "true";
        if (even_odd)
            unit.append_attribute("Rule") = "Even-Odd";
    }
    // Groups are not written as elements, so their opacity reaches the page only through each
    // object's own alpha.
    float a = alpha * ofd_out_group_alpha(d);
    ofd_out_color(ctx, unit, st ? "StrokeColor" : "FillColor", cs, color, a, cp);
    ofd_out_element(unit, "AbbreviatedData")
        .text()
        .set(ofd_out_path_data(ctx, path, keep_ctm ? fz_identity : to_unit).c_str());
}

/* ---- pictures of what OFD cannot express ----------------------------------- */

typedef void(ofd_out_draw_fn)(fz_context *ctx, fz_device *dev, void *arg);

/* Draws `draw` into a picture of the area (cut to the clips and the page)
 * and writes it as an ImageObject with the opacity. */
static void ofd_out_picture(fz_context *ctx, ofd_out_device *d, fz_rect area, float alpha,
                            ofd_out_draw_fn *draw, void *arg)
{
    // The cut against the page also makes an infinite area finite, and it keeps the pixmap to the
    // part that can show.
    area = fz_intersect_rect(area, fz_intersect_rect(ofd_out_clip_bounds(d), d->page));
    if (fz_is_empty_rect(area) || fz_is_infinite_rect(area))
        return;
    float scale = OFD_OUT_PICTURE_PX_PER_MM;
    // Computed in double, then compared with the cap. An area of 1000 by 1000 mm needs about 139.5
    // million pixels, so the scale is multiplied by the root of 50.3/139.5, about 0.6, which gives
    // some 7.1 pixels per millimetre in place of 11.8. The root is needed because the scale acts
    // on both sides.
    double pixels = (double)(area.x1 - area.x0) * (area.y1 - area.y0) * scale * scale;
    if (pixels > OFD_OUT_MAX_PICTURE_PIXELS)
        scale *= (float)sqrt(OFD_OUT_MAX_PICTURE_PIXELS / pixels);
    // Whole pixels on the page's own grid: the box keeps its offset from the page corner, so
    // `draw` can work in page coordinates and the draw device needs a scaling only.
    fz_irect box = fz_round_rect(fz_transform_rect(area, fz_scale(scale, scale)));
    if (box.x1 <= box.x0 || box.y1 <= box.y0)
        return;
    fz_image *image = nullptr;
    ofd_guard(ctx, [&] {
        fz_pixmap *pix = nullptr;
        fz_device *dev = nullptr;
        // fz_try is built on setjmp; without fz_var, values assigned inside the block could be
        // lost when an error jumps to the cleanup, and the device and pixmap would leak.
        fz_var(pix);
        fz_var(dev);
        fz_try(ctx)
        {
            pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
            // Clears to transparent, so whatever the object does not paint leaves the page under
            // the picture visible.
            fz_clear_pixmap(ctx, pix);
            dev = fz_new_draw_device(ctx, fz_scale(scale, scale), pix);
            draw(ctx, dev, arg);
            // A draw device has to be closed before its pixmap is used, so that pending work is
            // finished; dropping it alone does not do that.
            fz_close_device(ctx, dev);
            image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, dev);
            fz_drop_pixmap(ctx, pix);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    try {
        // Worked back from the rounded pixel box rather than taken from `area`, because the image
        // covers whole pixels; placing it on `area` would stretch it by up to a pixel.
        fz_rect placed = fz_make_rect(box.x0 / scale, box.y0 / scale, box.x1 / scale, box.y1 / scale);
        fz_point o;
        pugi::xml_node unit = ofd_out_unit(ctx, d, "ImageObject", placed, &o);
        if (unit) {
            uint32_t id = ofd_out_image(ctx, d->out, image);
            // An image fills the unit square, so the matrix scales that square to the picture's
            // size in millimetres and moves it relative to the unit's corner. The corner can
            // differ from the picture's own, as ofd_out_unit cuts the Boundary again and rounds
            // it.
            fz_matrix m = fz_make_matrix(placed.x1 - placed.x0, 0, 0, placed.y1 - placed.y0,
                                         placed.x0 - o.x, placed.y0 - o.y);
            unit.append_attribute("CTM") = ofd_out_matrix(m).c_str();
            unit.append_attribute("ResourceID") = id;
            if (alpha < 0.999f)
                unit.append_attribute("Alpha") = (int)lrintf(fz_clamp(alpha, 0, 1) * 255);
        }
    } catch (...) {
        // The reference made above is given back on both ways out, here and after the block.
        fz_drop_image(ctx, image);
        throw;
    }
    fz_drop_image(ctx, image);
}

static void ofd_out_begin_capture(fz_context *ctx, ofd_out_device *d, fz_rect area)
{
    d->capture_depth = 1;
    d->capture_area = area;
    ofd_guard(ctx, [&] {
        d->capture_list = fz_new_display_list(ctx, fz_infinite_rect);
        d->capture = fz_new_list_device(ctx, d->capture_list);
    });
}

static void ofd_out_draw_list(fz_context *ctx, fz_device *dev, void *arg)
{
    // The calls were recorded in page coordinates with their own matrices, so the list is replayed
    // under the identity; the scaling to pixels is in the draw device.
    fz_run_display_list(ctx, static_cast<fz_display_list *>(arg), dev, fz_identity, fz_infinite_rect,
                        nullptr);
}

static void ofd_out_end_capture(fz_context *ctx, ofd_out_device *d)
{
    fz_device *dev = d->capture;
    fz_display_list *list = d->capture_list;
    // Taken out of the device before anything can fail: from here on this function drops both, and
    // ofd_od_drop would otherwise drop them a second time. If a recording never gets this far,
    // ofd_od_drop finds them still set.
    d->capture = nullptr;
    d->capture_list = nullptr;
    try {
        // The list is replayed only after its device is closed, since closing completes the
        // recording.
        ofd_guard(ctx, [&] { fz_close_device(ctx, dev); });
        // Uses the clips and group opacities in force now. They are those from before the
        // recording, because clips and groups met during it went into the list.
        ofd_out_picture(ctx, d, d->capture_area, ofd_out_group_alpha(d), ofd_out_draw_list, list);
    } catch (...) {
        fz_drop_device(ctx, dev);
        fz_drop_display_list(ctx, list);
        throw;
    }
    fz_drop_device(ctx, dev);
    fz_drop_display_list(ctx, list);
}

/* While recording: records the call (through `record`) and keeps count
 * of the nesting; true when the call was recorded. */
template <typename F>
static bool ofd_out_recorded(fz_context *ctx, ofd_out_device *d, int opens, int closes, F &&record)
{
    // False tells the caller to write the object itself, so each device call tries this first and
    // goes on only when no recording runs.
    if (d->capture_depth == 0)
        return false;
    ofd_guard(ctx, [&] { record(d->capture); });
    // Counted after the call is recorded, so the closing call is in the list before the picture is
    // made. A stroke clip starts at 1, a path clip inside it makes 2, its pop 1, and the pop of
    // the stroke clip 0, which ends the recording.
    d->capture_depth += opens - closes;
    if (d->capture_depth == 0)
        ofd_out_end_capture(ctx, d);
    return true;
}

/* Starts a recording with this call unless one is running (which then
 * records it). */
template <typename F>
static void ofd_out_capture(fz_context *ctx, ofd_out_device *d, fz_rect area, F &&record)
{
    if (ofd_out_recorded(ctx, d, 1, 0, record))
        return;
    // The clips in force bound the area, so a construct with an infinite or very large extent
    // needs a picture no larger than what can show. The opening call is then recorded as the
    // list's first entry, and ofd_out_begin_capture has already counted it.
    ofd_out_begin_capture(ctx, d, fz_intersect_rect(area, ofd_out_clip_bounds(d)));
    ofd_guard(ctx, [&] { record(d->capture); });
}

/* ---- clips --------------------------------------------------------------------- */

static void ofd_out_push_clip(fz_context *ctx, ofd_out_device *d, const fz_path *path, int even_odd,
                              fz_matrix ctm, fz_rect bounds, bool rect)
{
    ofd_out_clip c;
    c.even_odd = even_odd;
    c.ctm = ctm;
    c.bounds = fz_intersect_rect(bounds, ofd_out_clip_bounds(d));
    // The entry goes on the stack before the path's reference is taken: if the vector cannot grow,
    // nothing has been kept that would need dropping. A rectangle keeps no path, as its bounds say
    // it all.
    d->clips->push_back(c);
    if (!rect)
        d->clips->back().path = fz_keep_path(ctx, path);
}

/* ---- text ---------------------------------------------------------------------- */

/* One glyph cluster: the characters one glyph (or a few) stands for. */
struct ofd_out_cluster {
    std::vector<int> chars;
    std::vector<int> glyphs; /* source glyph IDs; empty for an added space */
    float x = 0, y = 0;      /* the unit's space */
    float advance = 0;
};

/* A character OFD's XML can carry; others become U+FFFD. */
static int ofd_out_xml_char(int c)
{
    if (c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) ||
        (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff))
        return c;
    return 0xfffd;
}

static void ofd_out_utf8(std::string &s, int c)
{
    char buf[8];
    int n = fz_runetochar(buf, c);
    s.append(buf, (size_t)n);
}

/* How the span's glyphs are placed in OFD: Size and HScale with an
 * upright glyph, else a CTM; `to_unit` maps device points to the unit's
 * space. */
struct ofd_out_text_space {
    float size = 1, hscale = 1;
    bool has_ctm = false;
    fz_matrix ctm = fz_identity; /* the unit's CTM (linear part) */
};

static ofd_out_text_space ofd_out_span_space(const fz_text_span *span, fz_matrix ctm)
{
    ofd_out_text_space s;
    fz_matrix g = span->trm;
    // Positions come from each glyph's own x and y, so just the linear part matters for size and
    // direction.
    g.e = g.f = 0;
    g = fz_concat(g, fz_make_matrix(ctm.a, ctm.b, ctm.c, ctm.d, 0, 0));
    float scale = fmaxf(fabsf(g.a), fabsf(g.d));
    // Upright means that the glyph's x axis points right and its y axis up the page, with no turn
    // or slant beyond one part in ten thousand. A combined matrix of 2 0 0 -4 gives a Size of 4
    // and an HScale of 0.5.
    if (g.a > 0 && g.d < 0 && fabsf(g.b) <= 1e-4f * scale && fabsf(g.c) <= 1e-4f * scale) {
        /* Upright (OFD's glyph space has y up; the page has y down). */
        s.size = -g.d;
        s.hscale = g.a / s.size;
        if (fabsf(s.hscale - 1) < 1e-3f)
            s.hscale = 1;
        return s;
    }
    // The root of the area scale serves as the size, so the remaining matrix keeps areas. For 0 -4
    // -4 0, text that reads up the page, the size is 4 and the CTM 0 -1 1 0.
    s.size = sqrtf(fabsf(g.a * g.d - g.b * g.c));
    // A collapsed matrix gives 0, which would be divided by below; written this way round, the
    // test catches NaN as well.
    if (!(s.size > 0))
        s.size = 1;
    // The negative y factor turns glyphs the right way up again: OFD draws them upright on a page
    // with y down, while the source matrix expects y up.
    s.ctm = fz_concat(fz_scale(1 / s.size, -1 / s.size), g);
    s.has_ctm = true;
    return s;
}

/* The span's glyphs as clusters in the unit's space (from device points
 * through `inverse`). */
static std::vector<ofd_out_cluster> ofd_out_clusters(fz_context *ctx, const fz_text_span *span,
                                                     fz_matrix ctm, fz_matrix inverse,
                                                     const ofd_out_text_space &space)
{
    std::vector<ofd_out_cluster> out;
    // MuPDF marks the members of a cluster with -1: an item without a character adds a glyph to
    // the one before, and an item without a glyph adds a character. For "fi" drawn as one glyph,
    // the first item has the glyph and "f", the second just "i", and both end in one cluster.
    for (int i = 0; i < span->len; i++) {
        const fz_text_item &it = span->items[i];
        if (it.gid < 0 && it.ucs < 0)
            continue;
        // A leading glyph without a character still starts a cluster, as there is none to join; it
        // is then given U+FFFD as its character.
        if (it.gid >= 0 && (it.ucs >= 0 || out.empty())) {
            ofd_out_cluster c;
            // First to the page, then into the unit's space, where the Boundary's corner is the
            // origin and any CTM is undone.
            fz_point p = fz_transform_point(fz_transform_point_xy(it.x, it.y, ctm), inverse);
            c.x = p.x;
            c.y = p.y;
            c.chars.push_back(ofd_out_xml_char(it.ucs > 0 ? it.ucs : 0xfffd));
            c.glyphs.push_back(it.gid);
            ofd_guard(ctx, [&] {
                // The advance is per em, so the size makes it millimetres. HScale stretches
                // horizontal advances but not vertical ones.
                c.advance = fz_advance_glyph(ctx, span->font, it.gid, span->wmode) * space.size *
                            (span->wmode ? 1 : space.hscale);
            });
            out.push_back(std::move(c));
        } else if (it.gid >= 0) {
            out.back().glyphs.push_back(it.gid); /* a further glyph of the character */
        } else if (!out.empty()) {
            out.back().chars.push_back(ofd_out_xml_char(it.ucs)); /* a further character */
        }
    }
    return out;
}

static bool ofd_out_is_space(const ofd_out_cluster &c)
{
    return !c.chars.empty() && (c.chars.back() == ' ' || c.chars.back() == 0x3000 ||
                                c.chars.back() == '\t' || c.chars.back() == 0xa0);
}

/* Inserts a space where the pen jumps a word gap between two glyphs of a
 * line (more than a quarter of an em): such gaps are spaces in the text
 * the reader gives. */
static void ofd_out_add_spaces(std::vector<ofd_out_cluster> &cl, float em)
{
    std::vector<ofd_out_cluster> out;
    out.reserve(cl.size());
    for (size_t i = 0; i < cl.size(); i++) {
        if (i > 0) {
            // Refers into `out`, so it must not be used after a push_back, which may move the
            // elements.
            const ofd_out_cluster &a = out.back();
            const ofd_out_cluster &b = cl[i];
            // From where the pen stood after the last glyph to where the next one starts. With an
            // em of 4, a glyph at 10 with an advance of 2 leaves the pen at 12; a next glyph at
            // 13.5 makes a gap of 1.5, over the limit of 1, and a space is put at 12. Gaps of 30
            // ems or more are taken as separate pieces of text, and a space already on either side
            // prevents a second one.
            float gap = b.x - (a.x + a.advance);
            if (fabsf(b.y - a.y) < 0.05f * em && gap > 0.25f * em && gap < 30 * em &&
                !ofd_out_is_space(a) && !ofd_out_is_space(b)) {
                // Has no glyphs, so it gets no CGTransform, and no advance, so the next position
                // still comes from the following glyph.
                ofd_out_cluster sp;
                sp.chars.push_back(' ');
                sp.x = a.x + a.advance;
                sp.y = a.y;
                out.push_back(sp);
            }
        }
        out.push_back(std::move(cl[i]));
    }
    cl.swap(out);
}

/* A list of deltas, with runs of one value as "g N v". */
static std::string ofd_out_deltas(const std::vector<std::string> &values)
{
    std::string s;
    for (size_t i = 0; i < values.size();) {
        size_t j = i;
        while (j < values.size() && values[j] == values[i])
            j++;
        if (!s.empty())
            s += ' ';
        // Three equal values or more are shorter as a group: 5 5 5 3 becomes "g 3 5 3", while 5 5
        // 3 stays as it is. The values are compared as text, after rounding, so tiny differences
        // do not break a run.
        if (j - i >= 3)
            s += "g " + std::to_string(j - i) + " " + values[i];
        else
            for (size_t k = i; k < j; k++)
                s += (k > i ? " " : "") + values[k];
        i = j;
    }
    return s;
}

/* Writes TextCodes (one per line) and, for embedded fonts, CGTransforms. */
static void ofd_out_text_codes(fz_context *ctx, pugi::xml_node unit, ofd_out_font *f,
                               std::vector<ofd_out_cluster> &cl, float em)
{
    // Fonts of the other kinds are written without glyph IDs, leaving the reader to find the
    // glyphs from the characters.
    bool embedded = f->kind == OFD_OUT_WHOLE || f->kind == OFD_OUT_OUTLINES;
    /* Glyph runs: consecutive clusters of one character and one glyph
     * share a CGTransform. */
    struct run { int pos, chars, glyphs; std::string list; bool simple; };
    std::vector<run> runs;
    int pos = 0;
    for (ofd_out_cluster &c : cl) {
        int n = (int)c.chars.size();
        if (embedded && !c.glyphs.empty()) {
            std::string list;
            for (int g : c.glyphs) {
                // The ID to write is the one ofd_out_use_glyph returns, which need not be the
                // source's glyph ID.
                int id = ofd_out_use_glyph(ctx, f, g, c.chars);
                list += (list.empty() ? "" : " ") + std::to_string(id);
            }
            bool simple = n == 1 && c.glyphs.size() == 1;
            // A run grows only by one-to-one clusters that follow it directly. An added space
            // moves `pos` on without a glyph, so the position test fails after it and a new run
            // starts; otherwise the IDs after the space would be matched to the wrong characters.
            if (simple && !runs.empty() && runs.back().simple && runs.back().pos + runs.back().chars == pos) {
                runs.back().chars++;
                runs.back().glyphs++;
                runs.back().list += " " + list;
            } else {
                runs.push_back({pos, n, (int)c.glyphs.size(), list, simple});
            }
        }
        pos += n;
    }
    for (const run &r : runs) {
        pugi::xml_node cg = ofd_out_element(unit, "CGTransform");
        cg.append_attribute("CodePosition") = r.pos;
        cg.append_attribute("CodeCount") = r.chars;
        cg.append_attribute("GlyphCount") = r.glyphs;
        ofd_out_element(cg, "Glyphs").text().set(r.list.c_str());
    }
    /* Lines: a TextCode ends where the baseline moves or the pen goes back. */
    size_t i = 0;
    while (i < cl.size()) {
        size_t j = i + 1;
        // The height is compared with the line's first cluster, not the previous one, so a slow
        // drift cannot add up unnoticed; smaller differences go to DeltaY. Vertical text moves
        // down with each glyph, so each cluster becomes a TextCode of its own. The small allowance
        // for going back lets through kerning and rounding.
        while (j < cl.size() && fabsf(cl[j].y - cl[i].y) < 0.05f * em && cl[j].x >= cl[j - 1].x - 0.01f * em)
            j++;
        std::string text;
        std::vector<std::string> dx, dy;
        bool any_dy = false;
        for (size_t k = i; k < j; k++) {
            for (size_t m = 0; m < cl[k].chars.size(); m++) {
                ofd_out_utf8(text, cl[k].chars[m]);
                bool last = m + 1 == cl[k].chars.size();
                // The last character has nothing after it to step to, so a line of n characters
                // has n - 1 deltas.
                if (k + 1 == j && last)
                    continue;
                // Inside a cluster the pen stays put, and its last character carries the whole
                // step. "A" at 0, "fi" as one cluster at 6 and "B" at 12 give a DeltaX of 6 0 6.
                float nx = last ? cl[k + 1].x : cl[k].x, ny = last ? cl[k + 1].y : cl[k].y;
                dx.push_back(ofd_out_number(nx - cl[k].x));
                dy.push_back(ofd_out_number(ny - cl[k].y));
                // Tested on the rounded text, so differences too small to be written do not bring
                // in a DeltaY.
                any_dy = any_dy || dy.back() != "0";
            }
        }
        pugi::xml_node code = ofd_out_element(unit, "TextCode");
        code.append_attribute("X") = ofd_out_number(cl[i].x).c_str();
        code.append_attribute("Y") = ofd_out_number(cl[i].y).c_str();
        if (!dx.empty())
            code.append_attribute("DeltaX") = ofd_out_deltas(dx).c_str();
        if (any_dy)
            code.append_attribute("DeltaY") = ofd_out_deltas(dy).c_str();
        code.text().set(text.c_str());
        i = j;
    }
}

enum ofd_out_text_mode { OFD_OUT_FILL, OFD_OUT_STROKE, OFD_OUT_INVISIBLE };

/* The device bounds of the span's glyph origins, widened by `margin` ems. */
static fz_rect ofd_out_span_bounds(const fz_text_span *span, fz_matrix ctm, float em, float margin)
{
    fz_rect r = fz_empty_rect;
    for (int i = 0; i < span->len; i++)
        r = fz_include_point_in_rect(r, fz_transform_point_xy(span->items[i].x, span->items[i].y, ctm));
    return fz_expand_rect(r, em * margin);
}

/* Draws a Type 3 span's glyphs as paths in the text's colour (where the
 * glyph has none of its own). */
static void ofd_out_type3_glyphs(fz_context *ctx, ofd_out_device *d, const fz_text_span *span,
                                 fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha)
{
    for (int i = 0; i < span->len; i++) {
        const fz_text_item &it = span->items[i];
        // Type 3 fonts have 256 glyph slots, so any other number would read past t3flags.
        if (it.gid < 0 || it.gid > 255)
            continue;
        fz_matrix trm = span->trm;
        trm.e = it.x;
        trm.f = it.y;
        bool own = span->font->t3flags && (span->font->t3flags[it.gid] & FZ_DEVFLAG_COLOR);
        d->t3_paint = !own && cs;
        d->t3_cs = cs;
        // Without a colour space there may be no colour to copy, and t3_paint is then off, so the
        // old values are not read.
        if (cs)
            memcpy(d->t3_color, color, sizeof(float) * (size_t)fz_colorspace_n(ctx, cs));
        d->t3_alpha = alpha;
        try {
            // The glyph's content arrives back at this device's own callbacks, which write it as
            // ordinary paths and pictures.
            ofd_guard(ctx, [&] { fz_run_t3_glyph(ctx, span->font, it.gid, fz_concat(trm, ctm), &d->super); });
        } catch (...) {
            // Cleared on failure too; left set, it would give later paths on the page this text's
            // colour.
            d->t3_paint = false;
            throw;
        }
        d->t3_paint = false;
    }
}

static void ofd_out_span(fz_context *ctx, ofd_out_device *d, const fz_text_span *span, fz_matrix ctm,
                         ofd_out_text_mode mode, const fz_stroke_state *st, fz_colorspace *cs,
                         const float *color, float alpha, fz_color_params cp)
{
    ofd_out_font *f = ofd_out_lookup_font(ctx, d->out, span->font);
    // Glyphs of such a font are drawn first as paths. The span then goes on as invisible text, so
    // its characters can still be searched and copied without being painted twice.
    if (f->kind == OFD_OUT_PATHS) {
        if (mode != OFD_OUT_INVISIBLE)
            ofd_out_type3_glyphs(ctx, d, span, ctm, cs, color, alpha);
        mode = OFD_OUT_INVISIBLE; /* the text is still read */
    }
    ofd_out_text_space space = ofd_out_span_space(span, ctm);
    bool named = f->kind == OFD_OUT_NAMED || f->kind == OFD_OUT_PATHS;
    // Built from the glyph origins, so the margin has to make room for the glyphs themselves.
    // Fonts without embedded glyphs get more, as the shapes the reader picks may be larger.
    fz_rect bounds = ofd_out_span_bounds(span, ctm, fmaxf(space.size, space.size * space.hscale),
                                         named ? 1.5f : 1.2f);
    fz_point o;
    // The unit has to exist before the clusters are made, since their positions are relative to
    // the corner it reports.
    pugi::xml_node unit = ofd_out_unit(ctx, d, "TextObject", bounds, &o);
    if (!unit)
        return;
    fz_matrix to_device = space.has_ctm ? space.ctm : fz_identity;
    to_device.e = o.x;
    to_device.f = o.y;
    fz_matrix inverse = fz_invert_matrix(to_device);
    std::vector<ofd_out_cluster> cl = ofd_out_clusters(ctx, span, ctm, inverse, space);
    if (cl.empty()) {
        // Nothing in the span could be written, so the unit is taken out again rather than left
        // without text. The ID it was given stays unused.
        unit.parent().remove_child(unit);
        return;
    }
    // The gap test measures along x, which says nothing about vertical text, so that is left out.
    if (f->space_blank && !span->wmode)
        ofd_out_add_spaces(cl, space.size * space.hscale);

    unit.append_attribute("Font") = f->id;
    unit.append_attribute("Size") = ofd_out_number(space.size, 4).c_str();
    if (space.hscale != 1)
        unit.append_attribute("HScale") = ofd_out_number(space.hscale, 4).c_str();
    if (space.has_ctm)
        unit.append_attribute("CTM") = ofd_out_matrix(fz_make_matrix(space.ctm.a, space.ctm.b, space.ctm.c,
                                                                     space.ctm.d, 0, 0)).c_str();
    // Embedded glyphs already have their weight and slant in their outlines; asking for them again
    // could embolden or slant the text twice.
    if (named && span->font->flags.is_bold)
        unit.append_attribute("Weight") = 700;
    if (named && span->font->flags.is_italic)
        unit.append_attribute("Italic") = "true";
    float a = alpha * ofd_out_group_alpha(d);
    if (mode == OFD_OUT_FILL) {
        ofd_out_color(ctx, unit, "FillColor", cs, color, a, cp);
    } else if (mode == OFD_OUT_STROKE) {
        unit.append_attribute("Fill") = "false";
        unit.append_attribute("Stroke") = "true";
        float scale = 1;
        ofd_out_uniform(ctm, &scale);
        ofd_out_line_attrs(unit, st, space.has_ctm ? scale / space.size : scale);
        ofd_out_color(ctx, unit, "StrokeColor", cs, color, a, cp);
    } else {
        unit.append_attribute("Fill") = "false";
    }
    ofd_out_text_codes(ctx, unit, f, cl, space.size);
}

static void ofd_out_text(fz_context *ctx, ofd_out_device *d, const fz_text *text, fz_matrix ctm,
                         ofd_out_text_mode mode, const fz_stroke_state *st, fz_colorspace *cs,
                         const float *color, float alpha, fz_color_params cp)
{
    for (fz_text_span *span = text->head; span; span = span->next)
        ofd_out_span(ctx, d, span, ctm, mode, st, cs, color, alpha, cp);
}

/* ---- shadings -------------------------------------------------------------------- */

/* The shading's stops: samples of its function where the colour stops
 * changing in a straight line (within a level of 255). */
static std::vector<int> ofd_out_stops(fz_context *ctx, fz_shade *shade, int n)
{
    // Indices into the 256 samples, always starting with 0 and ending with 255, so the segments
    // cover the whole range.
    std::vector<int> keep = {0};
    int from = 0;
    // True when every sample between a and b lies on the straight line from one to the other, in
    // each colour component and in the opacity stored after them.
    auto close = [&](int a, int b) {
        for (int k = a + 1; k < b; k++) {
            float t = (float)(k - a) / (float)(b - a);
            for (int c = 0; c <= n; c++) {
                float want = shade->function[a][c] + (shade->function[b][c] - shade->function[a][c]) * t;
                if (fabsf(shade->function[k][c] - want) > 0.6f / 255)
                    return false;
            }
        }
        return true;
    };
    // Stretches each segment as far as the line holds, then starts the next at its end. An even
    // two-colour ramp gives just 0 and 255. A sudden change gives two neighbouring samples, since
    // a segment of one step is always accepted.
    while (from < 255) {
        int to = from + 1;
        while (to < 255 && close(from, to + 1))
            to++;
        keep.push_back(to);
        from = to;
    }
    return keep;
}

/* An axial or radial shading as a filled PathObject; false for any other
 * kind. */
static bool ofd_out_shading(fz_context *ctx, ofd_out_device *d, fz_shade *shade, fz_matrix ctm,
                            float alpha, fz_color_params cp)
{
    // Each false return comes before a unit is made, so the caller can fall back to a picture
    // without the shading showing twice. True also covers the cases where nothing shows and no
    // picture is wanted.
    if ((shade->type != FZ_LINEAR && shade->type != FZ_RADIAL) || !shade->use_function)
        return false;
    fz_matrix m = fz_concat(shade->matrix, ctm);
    fz_rect area;
    ofd_guard(ctx, [&] { area = fz_bound_shade(ctx, shade, ctm); });
    area = fz_intersect_rect(area, fz_intersect_rect(ofd_out_clip_bounds(d), d->page));
    if (fz_is_empty_rect(area) || fz_is_infinite_rect(area))
        return true;
    fz_matrix inverse = fz_invert_matrix(m);
    if (!isfinite(inverse.a) || !isfinite(inverse.d))
        return false;
    fz_point o;
    pugi::xml_node unit = ofd_out_unit(ctx, d, "PathObject", area, &o);
    if (!unit)
        return true;
    // The gradient's points and radii are written untouched in the shading's own space, and this
    // matrix takes them to the unit. Circles under an uneven scaling so become ellipses, which the
    // radii alone could not express.
    fz_matrix to_unit = fz_concat(m, fz_translate(-o.x, -o.y));
    unit.append_attribute("CTM") = ofd_out_matrix(to_unit).c_str();
    unit.append_attribute("Stroke") = "false";
    unit.append_attribute("Fill") = "true";
    float a = alpha * ofd_out_group_alpha(d);
    pugi::xml_node fill = ofd_out_element(unit, "FillColor");
    if (a < 0.999f)
        fill.append_attribute("Alpha") = (int)lrintf(fz_clamp(a, 0, 1) * 255);
    bool linear = shade->type == FZ_LINEAR;
    pugi::xml_node shd = ofd_out_element(fill, linear ? "AxialShd" : "RadialShd");
    const float(*c)[3] = shade->u.l_or_r.coords;
    shd.append_attribute("MapType") = "Direct";
    shd.append_attribute("StartPoint") = (ofd_out_number(c[0][0], 4) + " " + ofd_out_number(c[0][1], 4)).c_str();
    shd.append_attribute("EndPoint") = (ofd_out_number(c[1][0], 4) + " " + ofd_out_number(c[1][1], 4)).c_str();
    if (!linear) {
        shd.append_attribute("StartRadius") = ofd_out_number(c[0][2], 4).c_str();
        shd.append_attribute("EndRadius") = ofd_out_number(c[1][2], 4).c_str();
    }
    // Two bits: 1 extends past the start, 2 past the end, 3 both.
    int extend = (shade->u.l_or_r.extend[0] ? 1 : 0) | (shade->u.l_or_r.extend[1] ? 2 : 0);
    if (extend)
        shd.append_attribute("Extend") = extend;
    int n = fz_colorspace_n(ctx, shade->colorspace);
    for (int k : ofd_out_stops(ctx, shade, n)) {
        pugi::xml_node seg = ofd_out_element(shd, "Segment");
        // Sample 51 becomes position 0.2, and 255 becomes 1.
        seg.append_attribute("Position") = ofd_out_number(k / 255.0, 4).c_str();
        ofd_out_color(ctx, seg, "Color", shade->colorspace, shade->function[k], shade->function[k][n], cp);
    }
    /* The unit's own path: the area it paints, in the shading's space. */
    fz_point q[4] = {{area.x0, area.y0}, {area.x1, area.y0}, {area.x1, area.y1}, {area.x0, area.y1}};
    std::string data;
    // The CTM also applies to the unit's path, so the corners are taken back through it and land
    // on the area's rectangle when drawn. With a shading matrix of scale 2 and an area from 10,20
    // to 30,40, they are written as 5,10 to 15,20.
    fz_matrix back = fz_invert_matrix(to_unit);
    for (int i = 0; i < 4; i++) {
        fz_point p = fz_transform_point(fz_make_point(q[i].x - o.x, q[i].y - o.y), back);
        data += (i ? "L " : "M ") + ofd_out_number(p.x, 4) + " " + ofd_out_number(p.y, 4) + " ";
    }
    data += "C";
    ofd_out_element(unit, "AbbreviatedData").text().set(data.c_str());
    return true;
}

// Carries the arguments through the void pointer of ofd_out_picture. It may live on the caller's
// stack, as the drawing is done before ofd_out_picture returns.
struct ofd_out_shade_call {
    fz_shade *shade;
    fz_matrix ctm;
    fz_color_params cp;
};

static void ofd_out_draw_shade(fz_context *ctx, fz_device *dev, void *arg)
{
    ofd_out_shade_call *c = static_cast<ofd_out_shade_call *>(arg);
    // Drawn at full opacity, because the shading's alpha goes on the ImageObject; using it here
    // too would apply it twice. The image mask below follows the same rule.
    fz_fill_shade(ctx, dev, c->shade, c->ctm, 1, c->cp);
}

struct ofd_out_mask_call {
    fz_image *image;
    fz_matrix ctm;
    fz_colorspace *cs;
    const float *color;
    fz_color_params cp;
};

static void ofd_out_draw_mask(fz_context *ctx, fz_device *dev, void *arg)
{
    ofd_out_mask_call *c = static_cast<ofd_out_mask_call *>(arg);
    fz_fill_image_mask(ctx, dev, c->image, c->ctm, c->cs, c->color, 1, c->cp);
}

/* ---- device calls --------------------------------------------------------------- */

static void ofd_od_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd,
                             fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                             fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_fill_path(ctx, r, path, even_odd, ctm, cs, color, alpha, cp);
            }))
            ofd_out_path(ctx, d, path, even_odd, nullptr, ctm, cs, color, alpha, cp);
    });
}

static void ofd_od_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path,
                               const fz_stroke_state *st, fz_matrix ctm, fz_colorspace *cs,
                               const float *color, float alpha, fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_stroke_path(ctx, r, path, st, ctm, cs, color, alpha, cp);
            }))
            ofd_out_path(ctx, d, path, 0, st, ctm, cs, color, alpha, cp);
    });
}

static void ofd_od_clip_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd,
                             fz_matrix ctm, fz_rect scissor)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (ofd_out_recorded(ctx, d, 1, 0, [&](fz_device *r) {
                fz_clip_path(ctx, r, path, even_odd, ctm, scissor);
            }))
            return;
        fz_rect bounds;
        ofd_guard(ctx, [&] { bounds = fz_bound_path(ctx, path, nullptr, ctm); });
        // For a path that is a rectangle on the page, the bounds are the exact shape, so no Clip
        // area is needed and the path is not kept.
        ofd_out_push_clip(ctx, d, path, even_odd, ctm, bounds, ofd_path_is_device_rect(ctx, path, ctm));
    });
}

static void ofd_od_clip_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path,
                                    const fz_stroke_state *st, fz_matrix ctm, fz_rect scissor)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        // Needed only if this call starts a recording; one already running keeps its own area.
        fz_rect bounds;
        ofd_guard(ctx, [&] { bounds = fz_bound_path(ctx, path, st, ctm); });
        ofd_out_capture(ctx, d, bounds, [&](fz_device *r) {
            fz_clip_stroke_path(ctx, r, path, st, ctm, scissor);
        });
    });
}

static void ofd_od_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                             fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_fill_text(ctx, r, text, ctm, cs, color, alpha, cp);
            }))
            ofd_out_text(ctx, d, text, ctm, OFD_OUT_FILL, nullptr, cs, color, alpha, cp);
    });
}

static void ofd_od_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                               const fz_stroke_state *st, fz_matrix ctm, fz_colorspace *cs,
                               const float *color, float alpha, fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_stroke_text(ctx, r, text, st, ctm, cs, color, alpha, cp);
            }))
            ofd_out_text(ctx, d, text, ctm, OFD_OUT_STROKE, st, cs, color, alpha, cp);
    });
}

static void ofd_od_ignore_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) { fz_ignore_text(ctx, r, text, ctm); }))
            ofd_out_text(ctx, d, text, ctm, OFD_OUT_INVISIBLE, nullptr, nullptr, nullptr, 1,
                         fz_default_color_params);
    });
}

/* The outlines of the text's glyphs, in the text's space. */
static fz_path *ofd_out_text_outline(fz_context *ctx, const fz_text *text)
{
    // Gathers every glyph into one path, so the whole text makes a single clip; a clip per glyph
    // would intersect them and leave nothing.
    fz_path *out = fz_new_path(ctx);
    fz_path *glyph = nullptr;
    fz_var(glyph);
    fz_try(ctx)
    {
        for (fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; i++) {
                if (span->items[i].gid < 0)
                    continue;
                fz_matrix trm = span->trm;
                trm.e = span->items[i].x;
                trm.f = span->items[i].y;
                glyph = fz_outline_glyph(ctx, span->font, span->items[i].gid, trm);
                if (glyph)
                    fz_walk_path(ctx, glyph, &ofd_append_path_walker, out);
                fz_drop_path(ctx, glyph);
                // Reset after the drop so that an error in a later round does not make the handler
                // drop the same path again.
                glyph = nullptr;
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_path(ctx, glyph);
        fz_drop_path(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

/* A text clip: the outlines of its glyphs. */
static void ofd_od_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                             fz_rect scissor)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (ofd_out_recorded(ctx, d, 1, 0, [&](fz_device *r) { fz_clip_text(ctx, r, text, ctm, scissor); }))
            return;
        fz_path *outline = nullptr;
        fz_rect bounds;
        ofd_guard(ctx, [&] {
            bounds = fz_bound_text(ctx, text, nullptr, ctm);
            outline = ofd_out_text_outline(ctx, text);
        });
        try {
            // The push takes its own reference, so the one made here is dropped afterwards whether
            // it succeeds or not. The bounds are looser than the glyphs, which is why the outline
            // is always kept as a shape.
            ofd_out_push_clip(ctx, d, outline, 0, ctm, bounds, false);
        } catch (...) {
            fz_drop_path(ctx, outline);
            throw;
        }
        fz_drop_path(ctx, outline);
    });
}

static void ofd_od_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                    const fz_stroke_state *st, fz_matrix ctm, fz_rect scissor)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        fz_rect bounds;
        ofd_guard(ctx, [&] { bounds = fz_bound_text(ctx, text, st, ctm); });
        ofd_out_capture(ctx, d, bounds, [&](fz_device *r) {
            fz_clip_stroke_text(ctx, r, text, st, ctm, scissor);
        });
    });
}

static void ofd_od_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm,
                              float alpha, fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_fill_shade(ctx, r, shade, ctm, alpha, cp);
            }))
            return;
        if (ofd_out_shading(ctx, d, shade, ctm, alpha, cp))
            return;
        fz_rect area;
        ofd_guard(ctx, [&] { area = fz_bound_shade(ctx, shade, ctm); });
        ofd_out_shade_call call = {shade, ctm, cp};
        ofd_out_picture(ctx, d, area, alpha * ofd_out_group_alpha(d), ofd_out_draw_shade, &call);
    });
}

static void ofd_od_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm,
                              float alpha, fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_fill_image(ctx, r, image, ctm, alpha, cp);
            }))
            return;
        fz_point o;
        // MuPDF images fill the unit square, so its image under the matrix is the area the picture
        // covers.
        pugi::xml_node unit = ofd_out_unit(ctx, d, "ImageObject", fz_transform_rect(fz_unit_rect, ctm), &o);
        if (!unit)
            return;
        // Asked for after the visibility test, so a picture that does not show is not added to the
        // output.
        uint32_t id = ofd_out_image(ctx, d->out, image);
        unit.append_attribute("CTM") = ofd_out_matrix(fz_concat(ctm, fz_translate(-o.x, -o.y))).c_str();
        unit.append_attribute("ResourceID") = id;
        float a = alpha * ofd_out_group_alpha(d);
        if (a < 0.999f)
            unit.append_attribute("Alpha") = (int)lrintf(fz_clamp(a, 0, 1) * 255);
    });
}

static void ofd_od_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm,
                                   fz_colorspace *cs, const float *color, float alpha,
                                   fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) {
                fz_fill_image_mask(ctx, r, image, ctm, cs, color, alpha, cp);
            }))
            return;
        ofd_out_mask_call call = {image, ctm, cs, color, cp};
        ofd_out_picture(ctx, d, fz_transform_rect(fz_unit_rect, ctm), alpha * ofd_out_group_alpha(d),
                        ofd_out_draw_mask, &call);
    });
}

static void ofd_od_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm,
                                   fz_rect scissor)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        ofd_out_capture(ctx, d, fz_transform_rect(fz_unit_rect, ctm), [&](fz_device *r) {
            fz_clip_image_mask(ctx, r, image, ctm, scissor);
        });
    });
}

static void ofd_od_pop_clip(fz_context *ctx, fz_device *dev)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        // MuPDF ends stroke clips, image-mask clips and soft masks with this same call, so it may
        // be the one that completes a recording. A pop with nothing open is ignored.
        if (ofd_out_recorded(ctx, d, 0, 1, [&](fz_device *r) { fz_pop_clip(ctx, r); }))
            return;
        if (!d->clips->empty()) {
            fz_drop_path(ctx, d->clips->back().path);
            d->clips->pop_back();
        }
    });
}

static void ofd_od_begin_mask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity,
                              fz_colorspace *cs, const float *bc, fz_color_params cp)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        // Counted as one opening for the mask and what it masks together: end_mask leaves the
        // count alone, and the pop_clip that follows the masked content brings it back to 0.
        ofd_out_capture(ctx, d, area, [&](fz_device *r) {
            fz_begin_mask(ctx, r, area, luminosity, cs, bc, cp);
        });
    });
}

static void ofd_od_end_mask(fz_context *ctx, fz_device *dev)
{
    ofd_out_device *d = ofd_out_dev(dev);
    // Records without changing the depth; ending the recording here would leave the content the
    // mask applies to outside the picture.
    ofd_out_call(ctx, [&] { ofd_out_recorded(ctx, d, 0, 0, [&](fz_device *r) { fz_end_mask(ctx, r); }); });
}

static void ofd_od_begin_group(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs,
                               int isolated, int knockout, int blendmode, float alpha)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 1, 0, [&](fz_device *r) {
                // Once in the list, the group's opacity is applied when the list is replayed, so
                // it is not pushed on `alphas` as well. The matching end_group then also goes to
                // the list.
                fz_begin_group(ctx, r, area, cs, isolated, knockout, blendmode, alpha);
            }))
            d->alphas->push_back(alpha);
    });
}

static void ofd_od_end_group(fz_context *ctx, fz_device *dev)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        if (!ofd_out_recorded(ctx, d, 0, 1, [&](fz_device *r) { fz_end_group(ctx, r); }) &&
            !d->alphas->empty())
            d->alphas->pop_back();
    });
}

static int ofd_od_begin_tile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep,
                             float ystep, fz_matrix ctm, int id)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        ofd_out_capture(ctx, d, fz_transform_rect(area, ctm), [&](fz_device *r) {
            fz_begin_tile_id(ctx, r, area, view, xstep, ystep, ctm, 0);
        });
    });
    // Tells MuPDF that no cached tile was used, so it goes on to send the tile's content, which
    // the recording needs.
    return 0;
}

static void ofd_od_end_tile(fz_context *ctx, fz_device *dev)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] { ofd_out_recorded(ctx, d, 0, 1, [&](fz_device *r) { fz_end_tile(ctx, r); }); });
}

static void ofd_od_close(fz_context *ctx, fz_device *dev)
{
    ofd_out_device *d = ofd_out_dev(dev);
    ofd_out_call(ctx, [&] {
        /* A recording left open by a broken page is written as it stands. */
        if (d->capture_depth > 0) {
            // Set by hand because no closing call will bring it to 0. The clips still on the stack
            // go on cutting the picture.
            d->capture_depth = 0;
            ofd_out_end_capture(ctx, d);
        }
    });
}

static void ofd_od_drop(fz_context *ctx, fz_device *dev)
{
    ofd_out_device *d = ofd_out_dev(dev);
    // Still set only when a recording was never finished, as after an error; both drops accept
    // null.
    fz_drop_device(ctx, d->capture);
    fz_drop_display_list(ctx, d->capture_list);
    if (d->clips)
        for (ofd_out_clip &c : *d->clips)
            fz_drop_path(ctx, c.path);
    delete d->clips;
    delete d->alphas;
}

fz_device *ofd_new_out_device(fz_context *ctx, ofd_out *out, pugi::xml_node layer, fz_rect area)
{
    ofd_out_device *d = fz_new_derived_device(ctx, ofd_out_device);
    d->out = out;
    d->layer = layer;
    d->page = area;
    d->clips = new (std::nothrow) std::vector<ofd_out_clip>;
    d->alphas = new (std::nothrow) std::vector<float>;
    if (!d->clips || !d->alphas) {
        fz_drop_device(ctx, &d->super);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory writing an OFD page");
    }
    // MuPDF passes over a call whose callback is null, so a kind of call not listed here has no
    // effect on the output.
    d->super.close_device = ofd_od_close;
    d->super.drop_device = ofd_od_drop;
    d->super.fill_path = ofd_od_fill_path;
    d->super.stroke_path = ofd_od_stroke_path;
    d->super.clip_path = ofd_od_clip_path;
    d->super.clip_stroke_path = ofd_od_clip_stroke_path;
    d->super.fill_text = ofd_od_fill_text;
    d->super.stroke_text = ofd_od_stroke_text;
    d->super.clip_text = ofd_od_clip_text;
    d->super.clip_stroke_text = ofd_od_clip_stroke_text;
    d->super.ignore_text = ofd_od_ignore_text;
    d->super.fill_shade = ofd_od_fill_shade;
    d->super.fill_image = ofd_od_fill_image;
    d->super.fill_image_mask = ofd_od_fill_image_mask;
    d->super.clip_image_mask = ofd_od_clip_image_mask;
    d->super.pop_clip = ofd_od_pop_clip;
    d->super.begin_mask = ofd_od_begin_mask;
    d->super.end_mask = ofd_od_end_mask;
    d->super.begin_group = ofd_od_begin_group;
    d->super.end_group = ofd_od_end_group;
    d->super.begin_tile = ofd_od_begin_tile;
    d->super.end_tile = ofd_od_end_tile;
    return &d->super;
}
