/*
 * ofd-charge-areas.cpp: what the calls that paint or hold areas cost the
 * drawing (see ofd-charge.cpp for the unit and how a call is weighed):
 * shadings, transparency groups, soft masks, clips that need a mask, and
 * tiled patterns.
 *
 * Each is reckoned by what MuPDF's draw device does for it at the size
 * drawn, and only over the part of the page it can reach: the clip in
 * force (the device's scissor), the page, and the call's own bounds.  An
 * axial shading extended both ways is bounded only by what clips it: a
 * 10 mm emblem on an A3 page drawn at zoom 8 is a few thousand pixels,
 * not the 110 million of the whole picture.
 *
 * Measured with bench/draw-kinds (Release, this machine, MuPDF 1.21):
 * see docs/engine.md for the table of weight against time per kind.
 */
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <math.h>
#include <string.h>

/* ---- the constants, in units of about 200 ns ------------------------- */

/* A covered device pixel of a plain fill. */
static const double OFD_AREA_PIXEL_WORK = 0.009;
/* A shading's pixel: the colour worked out from its function or its
 * triangles and blended, several times a flat fill. */
static const double OFD_SHADE_PIXEL_TIMES = 8;
/* A triangle of a mesh: set up, however small. */
static const double OFD_TRIANGLE_WORK = 0.5;
/* A row a triangle spans: its edges stepped and the span's ends worked
 * out (2 pt triangles took 0.7 us each at zoom 1, 2.8 us at zoom 4). */
static const double OFD_TRIANGLE_ROW_WORK = 1.3;
/* A pixel a triangle of a mesh covers: interpolated and blended.  MuPDF
 * fills every triangle's pixels, so triangles laid over each other cost
 * each their own (10,000 triangles over an A4 page at zoom 1 took 17 s). */
static const double OFD_TRIANGLE_PIXEL_WORK = 0.017;
/* A transparency group: its picture cleared or copied from what is under
 * it, and blended back at its end. */
static const double OFD_GROUP_PIXEL_TIMES = 1.5;
/* A group that is not isolated starts from a copy of what lies under it,
 * keeps a picture of its own alpha besides and is blended back through
 * it: 1.6-1.7 times an isolated one (1,000 such groups of an A4 page took
 * 3 s at zoom 1, weighed as 2.4 s of work, now 4.8 s). */
static const double OFD_GROUP_BACKDROP_TIMES = 2;
/* An object drawn in a knockout group: MuPDF makes a picture and a shape
 * of the group's area in force around it, copies or clears them, and
 * blends them back, object by object (2,000 fills of 1 pt in a group of an
 * A4 page took more than 24 s at zoom 4, and 3 s, the whole limit, drawn
 * at 72 dpi): 1.6-1.7 times what an isolated group of that area costs,
 * weighed at 2.3 times its weight. */
static const double OFD_KNOCKOUT_PIXEL_TIMES = 3.5;
/* Blended back by a mode other than Normal (a highlight's Multiply): each
 * pixel drawn into the group goes through the mode's function, about
 * 14 ns a pixel, ten times what filling it weighs (10,000 highlights
 * filling a 100 mm page took 21.5-24 s at zoom 1, weighed as 6 s of work,
 * now as 26 s; the same with a 1 mm square in each, 1.2 s, weighed as
 * 0.9 s, is drawn whole). */
static const double OFD_BLEND_CONTENT_TIMES = 10;
/* A soft mask: its picture, the mask made from it, and what it masks
 * blended through it. */
static const double OFD_MASK_PIXEL_TIMES = 1;
/* A clip with a mask, over what is drawn within it: the mask made and
 * what it clips blended back through it (a page fill clipped by a
 * triangle took 3.6 ms more than the fill at zoom 1). */
static const double OFD_CLIP_PIXEL_TIMES = 2.2;
/* A cell of a tiled pattern: the tile copied to its place, 130 ns and
 * some 100 ns for each of its rows besides its pixels (a pattern of step
 * 0.05 pt over a page took 14 s). */
static const double OFD_TILE_CELL_WORK = 0.65;
static const double OFD_TILE_ROW_WORK = 0.5;
/* Bytes a pixel of each kind holds while it is in force: a group and a
 * tile's picture with alpha (4), a soft mask's grey picture and its alpha
 * while it is drawn (2; what it then masks is drawn once it is made), a
 * clip's mask and the picture of what it clips (5). */
static const double OFD_GROUP_PIXEL_BYTES = 4;
static const double OFD_MASK_PIXEL_BYTES = 2;
static const double OFD_CLIP_PIXEL_BYTES = 5;

/* A byte of memory a drawing takes for the first time, touched: the
 * system's page faults, dear on the virtual machines measured (3.5 ns a
 * byte, a page of 4 KiB some 14 us). */
static const double OFD_FRESH_BYTE_WORK = 0.0175;

static const double OFD_AREA_WORK_CAP = 1e15;

/* Device pixels of box (in the units of the calls) at `scale`. */
static double ofd_box_pixels(fz_rect box, double scale)
{
    if (fz_is_empty_rect(box) || !(scale > 0))
        return 0;
    if (fz_is_infinite_rect(box))
        return OFD_AREA_WORK_CAP;
    const double px = (double)(box.x1 - box.x0) * (box.y1 - box.y0) * scale * scale;
    return isfinite(px) ? fmin(px, OFD_AREA_WORK_CAP) : OFD_AREA_WORK_CAP;
}

fz_rect ofd_reachable_box(fz_rect box, fz_rect scissor, fz_rect area)
{
    return fz_intersect_rect(fz_intersect_rect(box, scissor), area);
}

/* ---- shadings ------------------------------------------------------------ */

namespace {

struct ofd_triangle_sum {
    fz_rect box;  /* where pixels can be painted */
    double scale;
    double work;
};

/* Thrown past the call limit: the rest of the mesh need not be walked. */
const char *const kMeshTooHeavy = "ofd: mesh too heavy to draw";

void ofd_add_triangle(fz_context *ctx, void *arg, fz_vertex *a, fz_vertex *b, fz_vertex *c)
{
    ofd_triangle_sum *sum = static_cast<ofd_triangle_sum *>(arg);
    fz_rect t = fz_make_rect(fminf(a->p.x, fminf(b->p.x, c->p.x)), fminf(a->p.y, fminf(b->p.y, c->p.y)),
                             fmaxf(a->p.x, fmaxf(b->p.x, c->p.x)), fmaxf(a->p.y, fmaxf(b->p.y, c->p.y)));
    const double cross = fabs(((double)b->p.x - a->p.x) * ((double)c->p.y - a->p.y) -
                              ((double)c->p.x - a->p.x) * ((double)b->p.y - a->p.y));
    const fz_rect shown = fz_intersect_rect(t, sum->box);
    double px = fmin(cross / 2 * sum->scale * sum->scale, ofd_box_pixels(shown, sum->scale));
    double rows = fz_is_empty_rect(shown) ? 0 : ((double)shown.y1 - shown.y0) * sum->scale;
    if (!isfinite(px) || !isfinite(rows))
        px = rows = OFD_AREA_WORK_CAP;
    sum->work += OFD_TRIANGLE_WORK + rows * OFD_TRIANGLE_ROW_WORK + px * OFD_TRIANGLE_PIXEL_WORK;
    if (sum->work > ENGINE_CALL_LIMIT)
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kMeshTooHeavy);
}

/* What the triangles of a mesh weigh where they can paint; at least
 * over the call limit once that is passed (the walk stops there). */
double ofd_mesh_work(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect box, double scale)
{
    ofd_triangle_sum sum = {box, scale, 0};
    fz_try(ctx) fz_process_shade(ctx, shade, ctm, box, nullptr, ofd_add_triangle, &sum);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        /* Past the limit, or a mesh that cannot be read (MuPDF draws as
         * much of it as it reads: what was walked is what it costs). */
        if (!strcmp(fz_caught_message(ctx), kMeshTooHeavy))
            sum.work = fmax(sum.work, ENGINE_CALL_LIMIT * 2);
    }
    return sum.work;
}

} // namespace

double ofd_weigh_shade(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect scissor, double scale,
                       fz_rect area)
{
    if (!(scale > 0))
        return 0;
    const fz_rect box = ofd_reachable_box(fz_bound_shade(ctx, shade, ctm), scissor, area);
    if (fz_is_empty_rect(box))
        return 0;
    double work = ofd_box_pixels(box, scale) * OFD_AREA_PIXEL_WORK * OFD_SHADE_PIXEL_TIMES;
    /* A mesh is filled triangle by triangle; axial and radial shadings
     * are a few triangles (a radial one up to 4,096 rings' quarters) that
     * the pixels above already reckon. */
    if (shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7)
        work += ofd_mesh_work(ctx, shade, ctm, box, scale);
    return fmin(work, OFD_AREA_WORK_CAP);
}

/* ---- groups, masks, clips and tiles -------------------------------------- */

/* The pixels of box, no more than the picture's (0: not known): the draw
 * device's pictures are cut to its own. */
static double ofd_held_pixels(fz_rect box, double scale, double picture_px)
{
    const double px = ofd_box_pixels(box, scale);
    return picture_px > 0 ? fmin(px, picture_px) : px;
}

double ofd_weigh_group(fz_rect box, double scale, double picture_px, double *bytes, bool isolated)
{
    const double px = ofd_held_pixels(box, scale, picture_px);
    *bytes = px * OFD_GROUP_PIXEL_BYTES;
    return px * OFD_AREA_PIXEL_WORK * OFD_GROUP_PIXEL_TIMES * (isolated ? 1 : OFD_GROUP_BACKDROP_TIMES);
}

double ofd_weigh_knockout(fz_rect box, double scale, double picture_px)
{
    return ofd_held_pixels(box, scale, picture_px) * OFD_AREA_PIXEL_WORK * OFD_KNOCKOUT_PIXEL_TIMES;
}

double ofd_blend_extra_work(double content_work)
{
    return content_work > 0 ? content_work * OFD_BLEND_CONTENT_TIMES : 0;
}

double ofd_weigh_mask(fz_rect box, double scale, double picture_px, double *bytes)
{
    const double px = ofd_held_pixels(box, scale, picture_px);
    *bytes = px * OFD_MASK_PIXEL_BYTES;
    return px * OFD_AREA_PIXEL_WORK * OFD_MASK_PIXEL_TIMES;
}

double ofd_clip_bytes(fz_rect box, double scale, double picture_px)
{
    return ofd_held_pixels(box, scale, picture_px) * OFD_CLIP_PIXEL_BYTES;
}

double ofd_weigh_clip_pixels(fz_rect box, double scale)
{
    return ofd_box_pixels(box, scale) * OFD_AREA_PIXEL_WORK * OFD_CLIP_PIXEL_TIMES;
}

double ofd_fresh_bytes_work(double bytes)
{
    return bytes > 0 ? fmin(bytes * OFD_FRESH_BYTE_WORK, OFD_AREA_WORK_CAP) : 0;
}

double ofd_held_bytes_limit(double picture_px)
{
    /* A large picture may hold more: a soft mask of the whole page and
     * its group at zoom 8 are two pictures of the page. */
    return fmax(OFD_HELD_BYTES_LIMIT, 2 * OFD_GROUP_PIXEL_BYTES * picture_px);
}

double ofd_weigh_tile(fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm, double scale,
                      double *bytes)
{
    *bytes = 0;
    if (!(scale > 0) || fz_is_empty_rect(area))
        return 0;
    /* The tile's picture is the cell's view whole, however little of it
     * shows. */
    const fz_rect tile = fz_transform_rect(view, ctm);
    const double tile_px = ofd_box_pixels(tile, scale);
    const double tile_rows = fz_is_empty_rect(tile) ? 0 : fmin(((double)tile.y1 - tile.y0) * scale, OFD_AREA_WORK_CAP);
    *bytes = tile_px * OFD_GROUP_PIXEL_BYTES;
    /* The cells over the area reached, counted in the pattern's space. */
    const fz_rect cells_area = fz_transform_rect(area, fz_invert_matrix(ctm));
    const double sx = fabs(xstep) > 0 ? fabs(xstep) : 1, sy = fabs(ystep) > 0 ? fabs(ystep) : 1;
    const double across = (double)(cells_area.x1 - cells_area.x0) / sx + 2,
                 down = (double)(cells_area.y1 - cells_area.y0) / sy + 2;
    double cells = across * down;
    if (!isfinite(cells) || cells > OFD_AREA_WORK_CAP)
        cells = OFD_AREA_WORK_CAP;
    /* Each cell copies the tile's pixels that fall within the area; all
     * the cells together copy at least the area's pixels once. */
    const double area_px = ofd_box_pixels(area, scale);
    const double copied = fmin(cells * fmin(tile_px, area_px), OFD_AREA_WORK_CAP);
    const double work = tile_px * OFD_AREA_PIXEL_WORK + cells * (OFD_TILE_CELL_WORK + tile_rows * OFD_TILE_ROW_WORK) +
                        fmax(copied, area_px) * OFD_AREA_PIXEL_WORK;
    return fmin(work, OFD_AREA_WORK_CAP);
}
