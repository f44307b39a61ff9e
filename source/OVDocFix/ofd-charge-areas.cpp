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
/* A triangle of a radial shading's rings (its corners worked out, set
 * up), and a row it is stepped over: 25-40 ns, the more as the picture
 * outgrows the processor's caches (a shading from radius 0 to 100 m over
 * an A4 page, 9 million such rows at zoom 4, took 52 ms at zoom 1 and
 * 0.64 s at zoom 4, where its pixels weighed 13 and 206 ms). */
static const double OFD_RING_TRIANGLE_WORK = 0.25;
static const double OFD_RING_ROW_WORK = 0.2;
/* Steps of a ring worked out to weigh it, at most. */
static const int OFD_RING_STEPS_WEIGHED = 64;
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
/* A group blended back at an alpha below 1 (a PDF form painted under
 * `ca 0.5`): MuPDF paints or blends every pixel of its picture back
 * through the alpha, with no pass over the pixels nothing was drawn on,
 * about 5 ns a pixel against 1.3 ns at full alpha (1,000 such groups of
 * an A4 page ran the clock at zoom 1, weighed as 2.4 s of work; now 9.6 s). */
static const double OFD_GROUP_ALPHA_TIMES = 4.5;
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
/* A group not isolated keeps the alpha of what is drawn in it apart from
 * its picture, a byte a pixel: the draw device maps it (a page-size group
 * at zoom 8, 285 MB where its picture is 228 MB), though what the groups
 * in force may hold is counted by their pictures, as bands are fitted. */
static const double OFD_GROUP_ALPHA_APART_BYTES = 1;

/* Pictures larger than this are mapped afresh from the system each time
 * they are made, and handed back when they are dropped (the C library's
 * allocator serves smaller blocks from memory it keeps, up to this size):
 * every page-size group at zoom 4 or 300 dpi is fresh memory, its pages
 * faulted in one by one (200 groups of an A4 page at zoom 4 took 16.5 s
 * of processor time and 30 s of the system's). */
static const double OFD_MAPPED_PICTURE_BYTES = 32.0 * 1024 * 1024;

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
    /* Of a picture no larger than `window` (device pixels along the
     * units' axes; 0: the whole page): what the triangles weigh there. */
    fz_point window;
    double in_window;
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
    if (sum->window.x > 0) {
        const double wrows = fmin(rows, sum->window.y), wpx = fmin(px, (double)sum->window.x * sum->window.y);
        sum->in_window += OFD_TRIANGLE_WORK + wrows * OFD_TRIANGLE_ROW_WORK + wpx * OFD_TRIANGLE_PIXEL_WORK;
    } else {
        sum->in_window = sum->work;
    }
    if (sum->in_window > ENGINE_CALL_LIMIT)
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kMeshTooHeavy);
}

/* What the triangles of a mesh weigh where they can paint, and within a
 * picture no larger than `window` (*in_window); at least over the call
 * limit once that is passed within the window (the walk stops there). */
double ofd_mesh_work(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect box, double scale, fz_point window,
                     double *in_window)
{
    ofd_triangle_sum sum = {box, scale, 0, window, 0};
    fz_try(ctx) fz_process_shade(ctx, shade, ctm, box, nullptr, ofd_add_triangle, &sum);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        /* Past the limit, or a mesh that cannot be read (MuPDF draws as
         * much of it as it reads: what was walked is what it costs). */
        if (!strcmp(fz_caught_message(ctx), kMeshTooHeavy)) {
            sum.work = fmax(sum.work, ENGINE_CALL_LIMIT * 2);
            sum.in_window = fmax(sum.in_window, ENGINE_CALL_LIMIT * 2);
        }
    }
    *in_window = sum.in_window;
    return sum.work;
}

/* A radial shading is painted as rings of triangles: from each circle to
 * the next (the circle where an extended end meets radius 0, or one far
 * out, then the two of the shading), a half turn each way from the line
 * of the centres in `count` steps, each step a quad of two triangles.
 * Every triangle is stepped row by row over the rows it spans within the
 * area painted, however little of each row it covers, and many of them
 * are slivers that cross the whole area: the triangles of a shading from
 * radius 0 to 100 m are a fan about its centre, each crossing half the
 * page. */
struct ofd_ring_circle {
    double x, y, r;
};

/* What the triangles of the ring from circle a to circle b weigh over the
 * rows of `band` (device pixels), drawn through m; added to `work`, and
 * no further once that is past the call limit. */
double ofd_ring_rows(fz_matrix m, ofd_ring_circle a, ofd_ring_circle b, int count, fz_rect band, double most_rows,
                     double work)
{
    const double theta = atan2(b.y - a.y, b.x - a.x), step = M_PI / count;
    const double cs = cos(step), sn = sin(step);
    /* A point of a circle at angle phi is at the centre's height plus the
     * radius times (b cos phi + d sin phi) once drawn. */
    const double ya = a.x * m.b + a.y * m.d + m.f, yb = b.x * m.b + b.y * m.d + m.f;
    /* Plain comparisons: libm's fmin and fmax, called for each triangle,
     * made the weighing cost some 0.4 ms a shading. */
    const double first = band.y0, last = band.y1;
    auto triangle = [first, last, most_rows](double y1, double y2, double y3) {
        const double top = y1 < y2 ? (y1 < y3 ? y1 : y3) : (y2 < y3 ? y2 : y3);
        const double bottom = y1 > y2 ? (y1 > y3 ? y1 : y3) : (y2 > y3 ? y2 : y3);
        if (!(bottom > top))
            return OFD_RING_TRIANGLE_WORK; /* flat: passed over at once */
        double rows = (bottom < last ? bottom : last) - (top > first ? top : first);
        rows = rows < most_rows ? rows : most_rows;
        return OFD_RING_TRIANGLE_WORK + (rows > 0 ? rows * OFD_RING_ROW_WORK : 0);
    };
    /* The angles theta + phi and theta - phi, turned `stride` steps at a
     * time: of many steps, one in `stride` is worked out and stands for
     * those it begins (neighbouring quads cross about the same rows), so
     * that a ring of 1,024 steps costs what one of 64 does. */
    const int stride = (count + OFD_RING_STEPS_WEIGHED - 1) / OFD_RING_STEPS_WEIGHED;
    const double cj = cos(step * stride), sj = sin(step * stride);
    double cu = cos(theta), su = sin(theta), cd = cu, sd = su;
    for (int i = 0; i < count && work <= ENGINE_CALL_LIMIT; i += stride) {
        const double cu1 = cu * cs - su * sn, su1 = su * cs + cu * sn;
        const double cd1 = cd * cs + sd * sn, sd1 = sd * cs - cd * sn;
        const double u0 = m.b * cu + m.d * su, u1 = m.b * cu1 + m.d * su1;
        const double d0 = m.b * cd + m.d * sd, d1 = m.b * cd1 + m.d * sd1;
        /* Each side's quad: (a at phi, b at phi, a at phi + step) and
         * (a at phi + step, b at phi + step, b at phi). */
        const double quads = triangle(ya + a.r * u0, yb + b.r * u0, ya + a.r * u1) +
                             triangle(ya + a.r * u1, yb + b.r * u1, yb + b.r * u0) +
                             triangle(ya + a.r * d0, yb + b.r * d0, ya + a.r * d1) +
                             triangle(ya + a.r * d1, yb + b.r * d1, yb + b.r * d0);
        work += quads * (count - i < stride ? count - i : stride);
        const double cu2 = cu * cj - su * sj, su2 = su * cj + cu * sj;
        const double cd2 = cd * cj + sd * sj, sd2 = sd * cj - cd * sj;
        cu = cu2, su = su2, cd = cd2, sd = sd2;
    }
    return work;
}

/* What a radial shading's rings weigh over box (in the units of the
 * calls) at `scale`, added to `work`; each triangle over no more than
 * `most_rows` rows (a picture's height). */
double ofd_radial_rows_work(fz_shade *shade, fz_matrix ctm, fz_rect box, double scale, double most_rows, double work)
{
    const fz_matrix m = fz_concat(fz_concat(shade->matrix, ctm), fz_scale((float)scale, (float)scale));
    const fz_rect band = fz_transform_rect(box, fz_scale((float)scale, (float)scale));
    const float(*c)[3] = shade->u.l_or_r.coords;
    const ofd_ring_circle c0 = {c[0][0], c[0][1], c[0][2]}, c1 = {c[1][0], c[1][1], c[1][2]};
    /* Steps a half turn: four times the square root of the larger radius
     * drawn, 3 to 1,024. */
    const double reach = (double)fz_matrix_expansion(m) * fmax(c0.r, c1.r);
    const int count = !(reach < 1e8) ? 1024 : (int)fmin(fmax(4 * sqrt(reach), 3), 1024);
    /* An extended end's ring goes to where the cone meets radius 0, or,
     * where it widens that way, 32,000 times the centres' distance out. */
    const double far_out = -32000;
    if (shade->u.l_or_r.extend[0]) {
        const double t = c0.r < c1.r ? c0.r / (c0.r - c1.r) : far_out;
        const ofd_ring_circle e = {c0.x + (c1.x - c0.x) * t, c0.y + (c1.y - c0.y) * t, c0.r + (c1.r - c0.r) * t};
        work = ofd_ring_rows(m, e, c0, count, band, most_rows, work);
    }
    work = ofd_ring_rows(m, c0, c1, count, band, most_rows, work);
    if (shade->u.l_or_r.extend[1]) {
        const double t = c0.r > c1.r ? c1.r / (c1.r - c0.r) : far_out;
        const ofd_ring_circle e = {c1.x + (c0.x - c1.x) * t, c1.y + (c0.y - c1.y) * t, c1.r + (c0.r - c1.r) * t};
        work = ofd_ring_rows(m, c1, e, count, band, most_rows, work);
    }
    return isfinite(work) ? work : OFD_AREA_WORK_CAP;
}

} // namespace

double ofd_weigh_shade(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect scissor, double scale,
                       fz_rect area, fz_point window, double *in_window)
{
    *in_window = 0;
    if (!(scale > 0))
        return 0;
    const fz_rect box = ofd_reachable_box(fz_bound_shade(ctx, shade, ctm), scissor, area);
    if (fz_is_empty_rect(box))
        return 0;
    /* The window matters only where the shading reaches past it. */
    const bool past = window.x > 0 && window.y > 0 &&
                      ((double)(box.x1 - box.x0) * scale > window.x || (double)(box.y1 - box.y0) * scale > window.y);
    const fz_point within = past ? window : fz_make_point(0, 0);
    const double px = ofd_box_pixels(box, scale);
    double work = px * OFD_AREA_PIXEL_WORK * OFD_SHADE_PIXEL_TIMES;
    double windowed = past ? fmin(fmin((double)(box.x1 - box.x0) * scale, window.x) *
                                      fmin((double)(box.y1 - box.y0) * scale, window.y),
                                  px) *
                                 OFD_AREA_PIXEL_WORK * OFD_SHADE_PIXEL_TIMES
                           : work;
    /* A mesh is filled triangle by triangle, a radial shading ring by
     * ring (up to 12,288 triangles, which may each cross the area); an
     * axial one is a few triangles that the pixels above reckon. */
    if (shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7) {
        double mesh_in_window = 0;
        work += ofd_mesh_work(ctx, shade, ctm, box, scale, within, &mesh_in_window);
        windowed += mesh_in_window;
    } else if (shade->type == FZ_RADIAL) {
        work = ofd_radial_rows_work(shade, ctm, box, scale, HUGE_VAL, work);
        windowed = past ? ofd_radial_rows_work(shade, ctm, box, scale, window.y, windowed) : work;
    }
    *in_window = fmin(windowed, OFD_AREA_WORK_CAP);
    return fmin(work, OFD_AREA_WORK_CAP);
}

double ofd_weigh_over_bands(fz_rect reach, fz_rect area, const ofd_bands *bands, double *rest,
                            double (*weigh)(void *arg, fz_rect within), void *arg)
{
    *rest = 0;
    reach = fz_intersect_rect(reach, area);
    if (fz_is_empty_rect(reach) || bands->rows <= 0)
        return 0;
    const fz_rect on_device = fz_transform_rect(reach, bands->ctm);
    const fz_matrix back = fz_invert_matrix(bands->ctm);
    const fz_irect a = bands->area;
    const int rows = bands->rows;
    const double from = fmax((double)a.y0, floor(on_device.y0)), to = fmin((double)a.y1, ceil(on_device.y1));
    double heaviest = 0;
    for (double y = a.y0 + floor((from - a.y0) / rows) * rows; y < to; y += rows) {
        const fz_rect band = fz_make_rect((float)a.x0, (float)y, (float)a.x1, (float)fmin(y + rows, (double)a.y1));
        const double band_work = weigh(arg, fz_intersect_rect(area, fz_transform_rect(band, back)));
        *rest += fmin(band_work, heaviest);
        heaviest = fmax(band_work, heaviest);
    }
    return heaviest;
}

double ofd_weigh_over_blocks(fz_rect reach, fz_rect area, const ofd_bands *blocks,
                             double (*weigh)(void *arg, fz_rect within), void *arg)
{
    double rest = 0;
    if (!blocks->unaligned)
        return ofd_weigh_over_bands(reach, area, blocks, &rest, weigh, arg);
    /* Two rows of blocks at a time, from the first row and from the
     * second: a block of no more rows than one lies within one of them. */
    ofd_bands pairs = *blocks;
    pairs.rows = blocks->rows * 2;
    pairs.unaligned = false;
    const double first = ofd_weigh_over_bands(reach, area, &pairs, &rest, weigh, arg);
    pairs.area.y0 -= blocks->rows;
    return fmax(first, ofd_weigh_over_bands(reach, area, &pairs, &rest, weigh, arg));
}

namespace {
struct shade_in_band {
    fz_context *ctx;
    fz_shade *shade;
    fz_matrix ctm;
    fz_rect scissor;
    double scale;
    fz_point window;
};

double weigh_shade_within(void *arg, fz_rect within)
{
    const shade_in_band *s = static_cast<const shade_in_band *>(arg);
    double in_band = 0;
    return ofd_weigh_shade(s->ctx, s->shade, s->ctm, s->scissor, s->scale, within, s->window, &in_band);
}
} // namespace

double ofd_weigh_shade_in_bands(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect scissor, double scale,
                                fz_rect area, fz_point window, const ofd_bands *bands, double *rest)
{
    *rest = 0;
    const fz_rect reach = ofd_reachable_box(fz_bound_shade(ctx, shade, ctm), scissor, area);
    shade_in_band s = {ctx, shade, ctm, scissor, scale, window};
    return ofd_weigh_over_bands(reach, area, bands, rest, weigh_shade_within, &s);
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

double ofd_weigh_group_alpha(fz_rect box, double scale, double picture_px)
{
    return ofd_held_pixels(box, scale, picture_px) * OFD_AREA_PIXEL_WORK * OFD_GROUP_ALPHA_TIMES;
}

double ofd_fresh_picture_work(double bytes)
{
    return bytes > OFD_MAPPED_PICTURE_BYTES ? ofd_fresh_bytes_work(bytes) : 0;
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

double ofd_group_pixel_bytes(void)
{
    return OFD_GROUP_PIXEL_BYTES;
}

double ofd_group_alpha_apart(double bytes)
{
    return bytes > 0 ? bytes * OFD_GROUP_ALPHA_APART_BYTES / OFD_GROUP_PIXEL_BYTES : 0;
}

double ofd_mask_pixel_bytes(void)
{
    return OFD_MASK_PIXEL_BYTES;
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
