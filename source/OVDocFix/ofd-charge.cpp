/*
 * ofd-charge.cpp: what one device call of the reader may cost.
 *
 * A drawing of a page is bounded by the processor time of the thread that
 * draws it (zel-drawing-clock.h): MuPDF stops between the commands of a
 * display list or a PDF page, the reader between objects.  What the clock
 * cannot interrupt is one device call: one path, one text's glyphs, one
 * picture, one shading, rasterised in one go.  Each is weighed here before
 * it is made, at the resolution the device draws it (the zoom of the
 * picture asked for), and one heavier than OFD_CALL_LIMIT is left out; a
 * text whose glyphs are heavy is made in several calls, so that the clock
 * is looked at between them.  A path is weighed by its segments and the
 * rows each edge crosses, weighted by how many edges are active at once,
 * and the pixels it covers; a glyph by its outline's points and reach at
 * the drawn size, read once per document without hinting, each time it is
 * rasterised (once per size into the glyph cache while it is small
 * enough, every time otherwise, or when it is made into a path).
 *
 * The unit is about 200 ns of MuPDF's rasteriser.  Measured with
 * bench/draw-charge (Release build, this machine, MuPDF 1.21, loaded):
 *   - an edge crossing a row, filled: 110-240 ns with 10 to 10,000 edges
 *     active on the row; crowded into the same few rows, 105 ns with
 *     2,000 active, 165 ns with 20,000, 390 ns with 200,000 and 1,120 ns
 *     with 400,000 (the active list is sorted on each of its 15 sub-rows
 *     and no longer fits the caches)
 *   - a stroked row (the line's two sides): 220-310 ns
 *   - a short segment (2 px, with its rows): filled 240 ns, stroked 660 ns
 *   - a covered pixel: 0.67-0.85 ns (charged 0.9 ns; a picture's twice:
 *     scaled as it is painted)
 *   - an outline of 30,000 points 1,000 rows high: 4.9 s, 160 ns a row
 * The charge comes within about twice these on every shape measured,
 * mostly above them.
 */
#include "ofd-imp.h"
#include "ofd-path-read.h"
#include "ofd-picture-charge.h"
#include "zel-drawing-clock.h"
#include "zel-pdf-pictures.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/* ---- the constants of the charge, in units of about 200 ns ----------- */

/* A device call of a fill, stroke or clip, whatever its path. */
static const double OFD_CALL_WORK = 2;
/* An edge of a filled or clipping path: flattened, clipped and sorted. */
static const double OFD_FILL_SEGMENT_WORK = 0.5;
/* A row an edge of a filled path crosses (fifteen sub-rows stepped), with
 * few edges active; see ofd_active_weight. */
static const double OFD_FILL_ROW_WORK = 0.5;
/* A stroked segment: its two sides, a join and caps. */
static const double OFD_STROKE_SEGMENT_WORK = 2;
/* A row a stroked segment crosses: both sides of the line. */
static const double OFD_STROKE_ROW_WORK = 1.3;
/* A path command read from a page and built, before it is weighed (a PDF
 * form's path is read again at every use of the form). */
static const double OFD_PATH_READ_WORK = 0.2;
/* Making a glyph's outline (the font's data read and scaled). */
static const double OFD_OUTLINE_WORK = 5;
/* A covered device pixel (0.9 ns; groups, soft masks and shadings are
 * weighed on their own, ofd-charge-areas.cpp). */
static const double OFD_PIXEL_WORK = 0.0045;
/* Glyphs up to this size (em, device pixels) are rasterised by FreeType
 * into MuPDF's glyph cache; larger ones are filled as paths every time. */
static const double OFD_CACHED_GLYPH_PX = 256;
/* FreeType's rasteriser spends several times MuPDF's on each row an edge
 * of a glyph crosses: a glyph of 40 bars the height of its em took 2.2 ms
 * at 117 px and 7.3 ms at 235 px, each time the cache let it go. */
static const double OFD_CACHED_ROW_TIMES = 4;
/* The glyph cache holds about a megabyte of glyph pixels: past half of
 * that, glyphs counted as kept are counted again (it lets them go). */
static const double OFD_GLYPH_CACHE_PX = 512.0 * 1024;
/* A glyph of a Type 3 font, placed, besides what its procedure draws: a
 * piece of text holds a hundred. */
static const double OFD_TYPE3_GLYPH_WORK = 2000;
/* One device call heavier than this is left out: about 0.4-0.8 s of
 * rasterising that the clock cannot interrupt. */
static const double OFD_CALL_LIMIT = ENGINE_CALL_LIMIT;
/* A text whose glyphs weigh more than this is made in several device
 * calls, the clock looked at between them. */
static const double OFD_TEXT_CHUNK = 200000;
/* Processor time a drawing of a page may take by default, in ms. */
static const int64_t OFD_DEFAULT_DRAWING_MS = 3000;

static const double OFD_WORK_CAP = 1e15;
/* Bytes the pictures one drawing decodes may hold together: 384 MiB, a
 * page of twenty photographs of 5 million pixels each, or a PNG scan of
 * 48 million RGB pixels (288 MB with its inflated rows); not one PNG of
 * the reader's largest with alpha (64 Mi pixels of 4 bytes, 537 MB and
 * over two seconds to decode). */
static const double OFD_DECODED_BYTES_LIMIT = 384.0 * 1024 * 1024;

/* How much dearer each row an edge crosses is when many edges are active
 * on the same rows: the active list is sorted on every sub-row and its
 * edges no longer stay in the processor's caches. */
static double ofd_active_weight(double active)
{
    if (!(active > 0))
        return 1;
    const double crowd = active / 150000.0;
    return 1 + 0.9 * log10(1 + active / 1000.0) + fmin(crowd * crowd, 1e6);
}

static int64_t ofd_work_of(double w)
{
    if (!(w > 0))
        return 0;
    return w < OFD_WORK_CAP ? (int64_t)ceil(w) : (int64_t)OFD_WORK_CAP;
}

/* ---- one call ----------------------------------------------------------- */

bool ofd_charge_work(fz_context *ctx, ofd_run *run, int64_t amount, const char *what)
{
    return ofd_charge_work_within(ctx, run, amount, amount, what);
}

bool ofd_charge_work_within(fz_context *ctx, ofd_run *run, int64_t amount, int64_t in_picture, const char *what)
{
    const bool fits = in_picture <= (int64_t)OFD_CALL_LIMIT;
    engine_drawing_note_call_within((double)amount, (double)in_picture, !fits);
    if (fits) {
        run->passed++;
        return true;
    }
    run->refused++;
    ofd_report_shortfall(ctx, run, "parts not drawn: more than %lld units of drawing work in one call "
                         "(at %s)", (long long)OFD_CALL_LIMIT, what);
    return false;
}

/* Device pixels the box covers `times`, within the page, in units. */
static double ofd_cover_work(const ofd_run *run, fz_rect box, double times)
{
    if (!(run->scale > 0) || !(times > 0))
        return 0;
    fz_rect r = fz_intersect_rect(box, run->area);
    if (fz_is_empty_rect(r))
        return 0;
    return (double)(r.x1 - r.x0) * (r.y1 - r.y0) * run->scale * run->scale * times * OFD_PIXEL_WORK;
}

namespace {
struct cover_in_band {
    fz_rect box;
    double times;
    double scale;
};

double weigh_cover_within(void *arg, fz_rect within)
{
    const cover_in_band *c = static_cast<const cover_in_band *>(arg);
    return ofd_weigh_cover(c->box, c->times, c->scale, within);
}
} // namespace

/* A picture covers only the pixels of the picture it is drawn into: on a
 * picture made in bands, or in the page view's blocks, one too large for
 * the whole page's picture is a call in each band or block it reaches, as
 * a path is (a page-size photograph on an A0 page printed at 600 dpi
 * covers 558 million pixels, each tile 17 million). */
bool ofd_charge_cover(fz_context *ctx, ofd_run *run, fz_rect box, double times, const char *what)
{
    const double work = ofd_cover_work(run, box, times);
    if (!(work > 0))
        return true;
    if (!(work > OFD_CALL_LIMIT) || (run->bands.rows <= 0 && run->blocks.rows <= 0))
        return ofd_charge_work(ctx, run, ofd_work_of(work), what);
    cover_in_band c = {box, times, run->scale};
    if (run->bands.rows <= 0) {
        const double in_block = ofd_weigh_over_blocks(box, run->area, &run->blocks, weigh_cover_within, &c);
        return ofd_charge_work_within(ctx, run, ofd_work_of(work), ofd_work_of(in_block > 0 ? in_block : work),
                                      what);
    }
    double rest = 0;
    double heaviest = ofd_weigh_over_bands(box, run->area, &run->bands, &rest, weigh_cover_within, &c);
    if (!(heaviest > 0)) {
        heaviest = work;
        rest = 0;
    }
    if (!ofd_charge_work(ctx, run, ofd_work_of(heaviest), what))
        return false;
    engine_drawing_note_call(rest, false);
    engine_drawing_note_band_needed();
    return true;
}

/* A group is a picture (colour and alpha) of the area it covers, held
 * until it ends: nested ones are held together.  Past the outermost, the
 * groups in force may hold OFD_HELD_BYTES_LIMIT. */
bool ofd_group_fits(const ofd_run *run, fz_rect box, double *bytes)
{
    *bytes = 0;
    if (!(run->scale > 0))
        return true;
    const double picture_px = engine_drawing_pixels();
    ofd_weigh_group(fz_intersect_rect(box, run->area), run->scale, picture_px, bytes);
    const bool fit = run->group_bytes <= 0 || run->group_bytes + *bytes <= ofd_held_bytes_limit(picture_px);
    /* A composite's group is not isolated (ofd_draw_clipped_unit). */
    const double held = run->group_bytes + *bytes;
    if (fit)
        engine_drawing_note_held(held, held + ofd_group_alpha_apart(held));
    return fit;
}

bool ofd_charge_group(fz_context *ctx, ofd_run *run, fz_rect box, float alpha)
{
    /* One call in the picture made (a printed tile), and the work of
     * every picture its list is replayed into. */
    double bytes = 0, held = 0, whole_bytes = 0;
    const fz_rect reach = fz_intersect_rect(box, run->area);
    const double work = ofd_weigh_group(reach, run->scale, engine_drawing_made_pixels(), &bytes);
    if (work > 0 && !ofd_charge_work(ctx, run, ofd_work_of(work), "a group"))
        return false;
    /* Painted back through its alpha, every pixel of it, and too large for
     * the allocator to keep, fresh memory at each use (a band's picture,
     * made in bands; the picture's, made at once): time the page's clock
     * and its forecast weigh, as they weigh a PDF's group, not a call to
     * leave out.  Twenty page-size composites through an alpha, each
     * holding another, were foreseen at half the 13 s they took at zoom 8. */
    if (run->scale > 0) {
        const double all = ofd_weigh_group(reach, run->scale, engine_drawing_whole_pixels(), &whole_bytes);
        ofd_weigh_group(reach, run->scale, engine_drawing_pixels(), &held);
        const double in_bands = held > 0 ? ofd_fresh_picture_work(held) * fmax(1.0, whole_bytes / held) : 0;
        const double at_once = bytes > 0 ? ofd_fresh_picture_work(bytes) * fmax(1.0, whole_bytes / bytes) : 0;
        engine_drawing_note_call(all - work +
                                     (alpha < 1 ? ofd_weigh_group_alpha(reach, run->scale, engine_drawing_whole_pixels())
                                                : 0) +
                                     in_bands,
                                 false);
        engine_drawing_note_at_once(at_once - in_bands);
    }
    return true;
}

/* ---- the clock --------------------------------------------------------- */

static int64_t g_drawing_ms = OFD_DEFAULT_DRAWING_MS;

void ofd_set_drawing_time_limit(int64_t ms)
{
    __atomic_store_n(&g_drawing_ms, ms > 0 ? ms : OFD_DEFAULT_DRAWING_MS, __ATOMIC_RELAXED);
}

int64_t ofd_drawing_time_limit(void)
{
    return __atomic_load_n(&g_drawing_ms, __ATOMIC_RELAXED);
}

/* The calling thread's processor time in ns: a drawing is not cut for the
 * time other threads or processes take from it. */
static int64_t ofd_thread_ns(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void ofd_run_set_page(fz_context *ctx, ofd_run *run, fz_page *page, fz_matrix transform)
{
    run->area = fz_transform_rect(fz_bound_page(ctx, page), transform);
    float size = (run->area.x1 - run->area.x0) * (run->area.y1 - run->area.y0);
    run->area_size = fz_is_empty_rect(run->area) || !isfinite(size) ? 0 : size;
    const double scale = engine_drawing_scale();
    if (scale >= 0) {
        /* Inside a drawing: its clock bounds the run, and a call is
         * weighed at the device's resolution (0: nothing is rasterised). */
        run->scale = run->area_size > 0 ? scale : 0;
        /* The pictures the page's lists are replayed into, which are
         * recorded with the page's own units. */
        run->window = fz_is_identity(transform) ? engine_drawing_window() : fz_make_point(0, 0);
        /* And the bands they are replayed into, when made so. */
        if (fz_is_identity(transform)) {
            run->bands.rows = engine_drawing_bands(&run->bands.ctm, &run->bands.area);
            run->blocks.rows =
                engine_drawing_blocks(&run->blocks.ctm, &run->blocks.area, &run->blocks.unaligned);
        }
        run->clock_abort = &engine_drawing_cookie()->abort;
        run->deadline = 0;
        return;
    }
    /* Outside a drawing nothing is rasterised (text is read, a page is
     * searched): no call is weighed, and the run keeps a clock of its own. */
    run->scale = 0;
    const int64_t now = ofd_thread_ns();
    run->deadline = now > 0 ? now + ofd_drawing_time_limit() * 1000000 : 0;
}

bool ofd_run_stopped(const ofd_run *run)
{
    return run->cut || (run->cookie && run->cookie->abort) ||
           (run->clock_abort && __atomic_load_n(run->clock_abort, __ATOMIC_RELAXED));
}

void ofd_run_check_clock(fz_context *ctx, ofd_run *run)
{
    if (run->cut)
        return;
    if (run->clock_abort) {
        /* The drawing's watchdog reads the clock. */
        if (!__atomic_load_n(run->clock_abort, __ATOMIC_RELAXED))
            return;
    } else {
        /* Reading the clock is a system call: every 16 objects. */
        if (!run->deadline || (run->objects & 15) != 0 || ofd_thread_ns() <= run->deadline)
            return;
    }
    if (run->clock_abort) {
        char message[120];
        engine_drawing_cut_message(message, sizeof message);
        ofd_report_shortfall(ctx, run, "%s", message);
    } else {
        ofd_report_shortfall(ctx, run, "page cut short: more than %lld ms of processor time",
                             (long long)ofd_drawing_time_limit());
    }
    run->cut = true;
}

/* ---- what a path costs ------------------------------------------------- */

/* A path's shape as the rasteriser meets it, in device pixels.  One walk
 * over the path gathers all a call's weight needs, its bounds included:
 * real pages fill paths of tens of thousands of segments (a form of 49
 * paths of 77,506 segments paid 4-6 % of its drawing for two walks, one
 * of them MuPDF's bounding), so each segment costs a few multiplications
 * and comparisons here. */
struct ofd_path_measure {
    fz_matrix m;            /* to device pixels */
    double top, bottom;     /* the page's rows */
    double segments = 0;    /* edges after curves are flattened */
    double rows = 0;        /* rows the edges cross within the page */
    double length = 0;      /* along the path (for dashes; only when asked) */
    bool want_length = false;
    double y0 = 1e300, y1 = -1e300; /* rows the path spans within the page */
    /* the bounds of every point, control points included, in pixels */
    double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
    fz_point at = {0, 0}, start = {0, 0};
};

static inline fz_point ofd_measure_point(ofd_path_measure *pm, float x, float y)
{
    const fz_matrix &m = pm->m;
    const fz_point p = {x * m.a + y * m.c + m.e, x * m.b + y * m.d + m.f};
    if (p.x < pm->bx0)
        pm->bx0 = p.x;
    if (p.x > pm->bx1)
        pm->bx1 = p.x;
    if (p.y < pm->by0)
        pm->by0 = p.y;
    if (p.y > pm->by1)
        pm->by1 = p.y;
    return p;
}

static inline void ofd_measure_rows(ofd_path_measure *pm, fz_point a, fz_point b)
{
    double lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
    if (lo < pm->top)
        lo = pm->top;
    if (hi > pm->bottom)
        hi = pm->bottom;
    if (hi > lo) {
        pm->rows += hi - lo + 1;
        if (lo < pm->y0)
            pm->y0 = lo;
        if (hi > pm->y1)
            pm->y1 = hi;
    } else if (hi == lo) {
        pm->rows += 1;
    }
}

static inline double ofd_measure_distance(fz_point a, fz_point b)
{
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    return sqrt(dx * dx + dy * dy);
}

static void ofd_measure_edge(ofd_path_measure *pm, fz_point a, fz_point b)
{
    ofd_measure_rows(pm, a, b);
    if (pm->want_length)
        pm->length += ofd_measure_distance(a, b);
}

static void ofd_measure_moveto(fz_context *, void *arg, float x, float y)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    pm->at = pm->start = ofd_measure_point(pm, x, y);
}

static void ofd_measure_lineto(fz_context *, void *arg, float x, float y)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    const fz_point p = ofd_measure_point(pm, x, y);
    pm->segments += 1;
    ofd_measure_edge(pm, pm->at, p);
    pm->at = p;
}

static void ofd_measure_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2,
                                float x3, float y3)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    const fz_point p1 = ofd_measure_point(pm, x1, y1), p2 = ofd_measure_point(pm, x2, y2),
                   p3 = ofd_measure_point(pm, x3, y3);
    /* A curve is flattened into lines about as many as the square root of
     * its size in pixels; its edges cross at most the rows of its control
     * polygon. */
    const double polygon =
        ofd_measure_distance(pm->at, p1) + ofd_measure_distance(p1, p2) + ofd_measure_distance(p2, p3);
    ofd_measure_rows(pm, pm->at, p1);
    ofd_measure_rows(pm, p1, p2);
    ofd_measure_rows(pm, p2, p3);
    if (pm->want_length)
        pm->length += polygon;
    pm->segments += 1 + fmin(256.0, sqrt(polygon / 2));
    pm->at = p3;
}

static void ofd_measure_close(fz_context *, void *arg)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    pm->segments += 1;
    ofd_measure_edge(pm, pm->at, pm->start);
    pm->at = pm->start;
}

static const fz_path_walker ofd_measure_walker = {ofd_measure_moveto, ofd_measure_lineto,
                                                  ofd_measure_curveto, ofd_measure_close,
                                                  nullptr, nullptr, nullptr, nullptr};

/* The full measure read from a path's arrays: kept where it is (it is
 * taken for few paths). */
struct ofd_measure_sink {
    ofd_path_measure *pm;
    void moveto(float x, float y) { ofd_measure_moveto(nullptr, pm, x, y); }
    void lineto(float x, float y) { ofd_measure_lineto(nullptr, pm, x, y); }
    void horizontal(float x, float y) { lineto(x, y); }
    void vertical(float x, float y) { lineto(x, y); }
    void curveto(float x1, float y1, float x2, float y2, float x3, float y3)
    {
        ofd_measure_curveto(nullptr, pm, x1, y1, x2, y2, x3, y3);
    }
    void close() { ofd_measure_close(nullptr, pm); }
};

/* The same measure taken the quick way, for a path that lies within the
 * page's rows: the rows its edges cross are then the sum of their heights
 * and one for each, with nothing to cut at the page's top and bottom, so
 * each segment is a transformation, four comparisons for the bounds and
 * one sum, in single precision as MuPDF transforms points. */
struct ofd_quick_measure {
    float a, b, c, d, e, f;
    float x = 0, y = 0, sx = 0, sy = 0;
    float bx0 = 1e30f, by0 = 1e30f, bx1 = -1e30f, by1 = -1e30f;
    double heights = 0; /* of the edges, in rows */
    int64_t lines = 0;  /* lines and closings: an edge and a segment each */
    int64_t curves = 0; /* three edges of their polygon each */
    double flattened = 0; /* the segments curves are flattened into */

    void point(float px, float py, float *tx, float *ty)
    {
        const float X = px * a + py * c + e, Y = px * b + py * d + f;
        bx0 = X < bx0 ? X : bx0;
        bx1 = X > bx1 ? X : bx1;
        by0 = Y < by0 ? Y : by0;
        by1 = Y > by1 ? Y : by1;
        *tx = X;
        *ty = Y;
    }
    void moveto(float px, float py)
    {
        point(px, py, &x, &y);
        sx = x;
        sy = y;
    }
    void lineto(float px, float py)
    {
        const float from = y;
        point(px, py, &x, &y);
        heights += fabsf(y - from);
        lines++;
    }
    void horizontal(float px, float py) { lineto(px, py); }
    void vertical(float px, float py) { lineto(px, py); }
    void curveto(float x1, float y1, float x2, float y2, float x3, float y3)
    {
        fz_point p0 = {x, y}, p1, p2, p3;
        point(x1, y1, &p1.x, &p1.y);
        point(x2, y2, &p2.x, &p2.y);
        point(x3, y3, &p3.x, &p3.y);
        const double polygon =
            ofd_measure_distance(p0, p1) + ofd_measure_distance(p1, p2) + ofd_measure_distance(p2, p3);
        heights += fabs((double)p1.y - p0.y) + fabs((double)p2.y - p1.y) + fabs((double)p3.y - p2.y);
        curves++;
        flattened += 1 + fmin(256.0, sqrt(polygon / 2));
        x = p3.x;
        y = p3.y;
    }
    void close()
    {
        heights += fabsf(sy - y);
        lines++;
        x = sx;
        y = sy;
    }
};

static void ofd_quick_moveto(fz_context *, void *arg, float x, float y)
{
    static_cast<ofd_quick_measure *>(arg)->moveto(x, y);
}

static void ofd_quick_lineto(fz_context *, void *arg, float x, float y)
{
    static_cast<ofd_quick_measure *>(arg)->lineto(x, y);
}

static void ofd_quick_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3,
                              float y3)
{
    static_cast<ofd_quick_measure *>(arg)->curveto(x1, y1, x2, y2, x3, y3);
}

static void ofd_quick_close(fz_context *, void *arg)
{
    static_cast<ofd_quick_measure *>(arg)->close();
}

static const fz_path_walker ofd_quick_walker = {ofd_quick_moveto, ofd_quick_lineto, ofd_quick_curveto,
                                                ofd_quick_close, nullptr, nullptr, nullptr, nullptr};

/* The quick measure of a path drawn through a matrix that keeps the
 * axes (a page's scale and place, turned by quarter turns: nearly every
 * path), taken in the path's own units: the bounds of its points there
 * give its bounds on the device (each device axis follows one of the
 * path's), and the heights of its lines are the reach of their ends along
 * the path's axis that becomes the rows, times its scale.  A line is then
 * four comparisons and one sum; curves, rare in large paths, are measured
 * on the device as above.  RowsFromX: the matrix turns the path a quarter,
 * its x becoming the rows. */
template <bool RowsFromX>
struct ofd_axis_measure {
    /* The curves' measure (their rows and segments) and the matrix, apart:
     * what the lines keep stays few enough to be held in registers. */
    ofd_quick_measure *curved;
    float x = 0, y = 0, sx = 0, sy = 0;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f; /* in the path's units */
    double reach = 0; /* of the lines' ends, along the axis that becomes the rows */
    int64_t lines = 0;

    void bound(float px, float py)
    {
        x0 = px < x0 ? px : x0;
        x1 = px > x1 ? px : x1;
        y0 = py < y0 ? py : y0;
        y1 = py > y1 ? py : y1;
    }
    void moveto(float px, float py)
    {
        bound(px, py);
        sx = x = px;
        sy = y = py;
    }
    void lineto(float px, float py)
    {
        bound(px, py);
        reach += RowsFromX ? fabsf(px - x) : fabsf(py - y);
        x = px;
        y = py;
        lines++;
    }
    /* A line along the path's x or y: the point it leaves is bounded. */
    void horizontal(float px, float)
    {
        x0 = px < x0 ? px : x0;
        x1 = px > x1 ? px : x1;
        if (RowsFromX)
            reach += fabsf(px - x);
        x = px;
        lines++;
    }
    void vertical(float, float py)
    {
        y0 = py < y0 ? py : y0;
        y1 = py > y1 ? py : y1;
        if (!RowsFromX)
            reach += fabsf(py - y);
        y = py;
        lines++;
    }
    void curveto(float x1_, float y1_, float x2, float y2, float x3, float y3)
    {
        bound(x1_, y1_);
        bound(x2, y2);
        bound(x3, y3);
        /* Measured on the device from where it begins. */
        float dx, dy;
        curved->point(x, y, &dx, &dy);
        curved->x = dx;
        curved->y = dy;
        curved->curveto(x1_, y1_, x2, y2, x3, y3);
        x = x3;
        y = y3;
    }
    void close()
    {
        reach += RowsFromX ? fabsf(sx - x) : fabsf(sy - y);
        lines++;
        x = sx;
        y = sy;
    }
};

template <bool RowsFromX>
static void ofd_axis_moveto(fz_context *, void *arg, float x, float y)
{
    static_cast<ofd_axis_measure<RowsFromX> *>(arg)->moveto(x, y);
}

template <bool RowsFromX>
static void ofd_axis_lineto(fz_context *, void *arg, float x, float y)
{
    static_cast<ofd_axis_measure<RowsFromX> *>(arg)->lineto(x, y);
}

template <bool RowsFromX>
static void ofd_axis_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    static_cast<ofd_axis_measure<RowsFromX> *>(arg)->curveto(x1, y1, x2, y2, x3, y3);
}

template <bool RowsFromX>
static void ofd_axis_close(fz_context *, void *arg)
{
    static_cast<ofd_axis_measure<RowsFromX> *>(arg)->close();
}

/* The quick measure of a path through a matrix keeping the axes, as the
 * general one gives it (its bounds exactly: a point's place on each
 * device axis grows or falls with one of its coordinates). */
template <bool RowsFromX>
static ofd_quick_measure ofd_measure_along_axes(fz_context *ctx, const fz_path *path, const ofd_quick_measure &m)
{
    static const fz_path_walker walker = {ofd_axis_moveto<RowsFromX>, ofd_axis_lineto<RowsFromX>,
                                          ofd_axis_curveto<RowsFromX>, ofd_axis_close<RowsFromX>,
                                          nullptr, nullptr, nullptr, nullptr};
    ofd_quick_measure r = m;
    ofd_axis_measure<RowsFromX> q;
    q.curved = &r;
    if (!ofd_read_path_arrays(ctx, path, &q)) {
        r = m; /* what was read of it */
        fz_walk_path(ctx, path, &walker, &q);
    }
    if (q.x1 >= q.x0 && q.y1 >= q.y0) {
        float cx, cy;
        r.point(q.x0, q.y0, &cx, &cy);
        r.point(q.x1, q.y1, &cx, &cy);
        r.point(q.x0, q.y1, &cx, &cy);
        r.point(q.x1, q.y0, &cx, &cy);
    }
    r.heights += q.reach * fabs((double)(RowsFromX ? m.b : m.d));
    r.lines += q.lines;
    return r;
}

/* Measures quickly; false when the path reaches past the page's rows (or
 * is not finite) and must be measured edge by edge. */
static bool ofd_measure_quickly(fz_context *ctx, const fz_path *path, ofd_path_measure *pm)
{
    ofd_quick_measure q;
    q.a = pm->m.a, q.b = pm->m.b, q.c = pm->m.c, q.d = pm->m.d, q.e = pm->m.e, q.f = pm->m.f;
    if (q.b == 0 && q.c == 0) {
        q = ofd_measure_along_axes<false>(ctx, path, q);
    } else if (q.a == 0 && q.d == 0) {
        q = ofd_measure_along_axes<true>(ctx, path, q);
    } else if (!ofd_read_path_arrays(ctx, path, &q)) {
        fz_walk_path(ctx, path, &ofd_quick_walker, &q);
    }
    if (!(q.bx1 >= q.bx0) || !(q.by1 >= q.by0)) /* no point: nothing to draw */
        return true;
    if (!(q.by0 >= pm->top) || !(q.by1 <= pm->bottom) || !isfinite(q.bx0) || !isfinite(q.bx1) ||
        !isfinite(q.heights))
        return false;
    const double edges = (double)q.lines + 3.0 * (double)q.curves;
    pm->segments = (double)q.lines + q.flattened;
    pm->rows = q.heights + edges;
    pm->bx0 = q.bx0, pm->bx1 = q.bx1, pm->by0 = q.by0, pm->by1 = q.by1;
    if (edges > 0) {
        pm->y0 = q.by0;
        pm->y1 = q.by1;
    }
    return true;
}

/* Measures the path drawn through ctm, in device pixels (its length only
 * when want_length); false when nothing is rasterised (nothing is then
 * charged). */
static bool ofd_measure_path(fz_context *ctx, const ofd_run *run, const fz_path *path, fz_matrix ctm,
                             ofd_path_measure *pm, bool want_length = false)
{
    if (!(run->scale > 0))
        return false;
    const fz_matrix ref = fz_scale((float)run->scale, (float)run->scale);
    pm->m = fz_concat(ctm, ref);
    pm->top = run->area.y0 * run->scale;
    pm->bottom = run->area.y1 * run->scale;
    pm->want_length = want_length;
    if (!want_length && ofd_measure_quickly(ctx, path, pm))
        return true;
    const ofd_path_measure empty = *pm;
    ofd_measure_sink sink = {pm};
    if (!ofd_read_path_arrays(ctx, path, &sink)) {
        *pm = empty; /* what was read of it */
        fz_walk_path(ctx, path, &ofd_measure_walker, pm);
    }
    return true;
}

/* The path's bounds in the units of the calls (the page's), as
 * fz_bound_path gives them: every point, control points included. */
static fz_rect ofd_measured_bounds(const ofd_run *run, const ofd_path_measure &pm)
{
    if (!(pm.bx1 >= pm.bx0) || !(pm.by1 >= pm.by0))
        return fz_empty_rect;
    const double s = run->scale;
    return fz_make_rect((float)(pm.bx0 / s), (float)(pm.by0 / s), (float)(pm.bx1 / s), (float)(pm.by1 / s));
}

static double ofd_measure_active(const ofd_path_measure &pm)
{
    return pm.y1 > pm.y0 ? pm.rows / (pm.y1 - pm.y0 + 1) : pm.rows;
}

/* The line's width in device pixels. */
static double ofd_stroke_px(const ofd_run *run, const fz_stroke_state *st, fz_matrix ctm)
{
    const double expand = sqrt(fabs((double)ctm.a * ctm.d - (double)ctm.b * ctm.c)) * run->scale;
    const double w = st->linewidth * expand;
    return isfinite(w) ? fmax(w, 1.0) : 1e9;
}

static double ofd_path_work(const ofd_run *run, const ofd_path_measure &pm, const fz_stroke_state *st,
                            fz_matrix ctm)
{
    const double weight = ofd_active_weight(ofd_measure_active(pm));
    if (!st)
        return OFD_CALL_WORK + pm.segments * OFD_FILL_SEGMENT_WORK + pm.rows * OFD_FILL_ROW_WORK * weight;
    /* A stroke's sides run a line's width apart: a segment along the rows
     * still crosses that many. */
    const double width = ofd_stroke_px(run, st, ctm);
    double segments = pm.segments;
    if (st->dash_len > 0) {
        /* Each dash is a piece of line of its own, with its caps. */
        double period = 0;
        for (int i = 0; i < st->dash_len; i++)
            period += fabs(st->dash_list[i]);
        const double expand = sqrt(fabs((double)ctm.a * ctm.d - (double)ctm.b * ctm.c)) * run->scale;
        const double period_px = period * expand;
        if (period_px > 0 && isfinite(period_px))
            segments += pm.length / period_px * st->dash_len;
    }
    return OFD_CALL_WORK + segments * OFD_STROKE_SEGMENT_WORK +
           (pm.rows + pm.segments * fmin(width, 1e6)) * OFD_STROKE_ROW_WORK * weight;
}

/* What the path drawn (st: stroked) through ctm weighs, with the pixels
 * it covers; a clip by a rectangle along the axes weighs a call. */
static double ofd_path_call_work(fz_context *ctx, const ofd_run *run, const fz_path *path,
                                 const fz_stroke_state *st, fz_matrix ctm, bool clip = false)
{
    /* MuPDF clips by a rectangle along the device's axes without making a
     * mask, at about the cost of a call whatever its size (50,000 clips of
     * a whole page, one for each composite unit drawn, took 0.12 s). */
    if (clip && !st && ofd_path_is_device_rect(ctx, path, ctm))
        return OFD_CALL_WORK;
    ofd_path_measure pm;
    if (!ofd_measure_path(ctx, run, path, ctm, &pm, st && st->dash_len > 0))
        return 0;
    double work = ofd_path_work(run, pm, st, ctm);
    const fz_rect box = ofd_measured_bounds(run, pm);
    if (!st) {
        /* A clip's mask is made and blended back only over what is drawn
         * inside it once the page is recorded (a display list narrows
         * each clip to what it holds): a clip of the whole page around a
         * small object costs about the call.  What it holds is weighed
         * on its own; the mask's share of the pixels is a quarter. */
        work += ofd_cover_work(run, box, clip ? 0.25 : 1);
    } else {
        /* A stroke covers a band of its width along the box's sides. */
        const double w = box.x1 - box.x0, h = box.y1 - box.y0;
        const double width = ofd_stroke_px(run, st, ctm) / run->scale;
        const double times = w * h > 0 ? fmin(1.0, 2 * (w + h) * width / (w * h)) : 0;
        work += ofd_cover_work(run, fz_expand_rect(box, (float)fmin(width, 1e6)), times);
    }
    return work;
}

/* Charges the path drawn (st: stroked) through ctm; false when it is too
 * heavy to draw.  On a picture made in bands a path too heavy for the
 * whole picture is a call in each band it reaches, as a shading is: the
 * heaviest band is the call judged (a chart's line of 50,000 points, a
 * form's cells in one path, drawn at 600 dpi). */
static bool ofd_charge_path(fz_context *ctx, ofd_run *run, const fz_path *path, const fz_stroke_state *st,
                            fz_matrix ctm, const char *what, bool clip = false)
{
    if (!(run->scale > 0))
        return true;
    const double work = ofd_path_call_work(ctx, run, path, st, ctm, clip);
    if (!(work > OFD_CALL_LIMIT) || (run->bands.rows <= 0 && run->blocks.rows <= 0))
        return ofd_charge_work(ctx, run, ofd_work_of(work), what);
    if (run->bands.rows <= 0) {
        /* The page view's blocks draw their share of the page's work. */
        const double in_block =
            ofd_weigh_path_in_blocks(ctx, path, st, ctm, run->scale, run->area, clip, &run->blocks);
        return ofd_charge_work_within(ctx, run, ofd_work_of(work), ofd_work_of(in_block), what);
    }
    double rest = 0;
    const double heaviest =
        ofd_weigh_path_in_bands(ctx, path, st, ctm, run->scale, run->area, clip, &run->bands, &rest);
    if (!ofd_charge_work(ctx, run, ofd_work_of(heaviest), what))
        return false;
    engine_drawing_note_call(rest, false);
    engine_drawing_note_band_needed();
    return true;
}

/* A run that only measures: the device at `scale` pixels per unit, the
 * page covering `area`. */
static ofd_run ofd_measuring_run(double scale, fz_rect area)
{
    ofd_run run{};
    run.area = area;
    const double size = (double)(area.x1 - area.x0) * (area.y1 - area.y0);
    run.area_size = fz_is_empty_rect(area) || !isfinite(size) ? 0 : (float)size;
    run.scale = run.area_size > 0 && scale > 0 ? scale : 0;
    return run;
}

double ofd_weigh_path(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                      double scale, fz_rect area, bool clip)
{
    const ofd_run run = ofd_measuring_run(scale, area);
    return run.scale > 0 ? ofd_path_call_work(ctx, &run, path, st, ctm, clip) : 0;
}

namespace {
struct path_in_band {
    fz_context *ctx;
    const fz_path *path;
    const fz_stroke_state *st;
    fz_matrix ctm;
    double scale;
    bool clip;
};

double weigh_path_within(void *arg, fz_rect within)
{
    const path_in_band *p = static_cast<const path_in_band *>(arg);
    return ofd_weigh_path(p->ctx, p->path, p->st, p->ctm, p->scale, within, p->clip);
}
} // namespace

double ofd_weigh_path_in_bands(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                               double scale, fz_rect area, bool clip, const ofd_bands *bands, double *rest)
{
    *rest = 0;
    path_in_band p = {ctx, path, st, ctm, scale, clip};
    const double heaviest =
        ofd_weigh_over_bands(fz_bound_path(ctx, path, st, ctm), area, bands, rest, weigh_path_within, &p);
    /* Reaching no band, it is flattened all the same: weighed whole. */
    if (heaviest > 0)
        return heaviest;
    *rest = 0;
    return ofd_weigh_path(ctx, path, st, ctm, scale, area, clip);
}

double ofd_weigh_path_in_blocks(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                                double scale, fz_rect area, bool clip, const ofd_bands *blocks)
{
    path_in_band p = {ctx, path, st, ctm, scale, clip};
    const double heaviest = ofd_weigh_over_blocks(fz_bound_path(ctx, path, st, ctm), area, blocks, weigh_path_within, &p);
    /* Reaching no block, it is flattened all the same: weighed whole. */
    return heaviest > 0 ? heaviest : ofd_weigh_path(ctx, path, st, ctm, scale, area, clip);
}

namespace {
void ofd_count_point(fz_context *, void *arg, float, float)
{
    *static_cast<double *>(arg) += 1;
}
void ofd_count_curve(fz_context *, void *arg, float, float, float, float, float, float)
{
    *static_cast<double *>(arg) += 1;
}
void ofd_count_close(fz_context *, void *arg)
{
    *static_cast<double *>(arg) += 1;
}
const fz_path_walker ofd_count_walker = {ofd_count_point, ofd_count_point, ofd_count_curve, ofd_count_close,
                                         nullptr, nullptr, nullptr, nullptr};
} // namespace

double ofd_path_read_work(fz_context *ctx, const fz_path *path)
{
    double commands = 0;
    fz_walk_path(ctx, path, &ofd_count_walker, &commands);
    return commands * OFD_PATH_READ_WORK;
}

double ofd_weigh_clip_outline(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                              double scale, fz_rect area)
{
    const ofd_run run = ofd_measuring_run(scale, area);
    ofd_path_measure pm;
    if (!ofd_measure_path(ctx, &run, path, ctm, &pm))
        return 0;
    return OFD_CALL_WORK + pm.segments * (st ? OFD_STROKE_SEGMENT_WORK : OFD_FILL_SEGMENT_WORK);
}

double ofd_weigh_cover(fz_rect box, double times, double scale, fz_rect area)
{
    const ofd_run run = ofd_measuring_run(scale, area);
    return ofd_cover_work(&run, box, times);
}

/* ---- what glyphs cost -------------------------------------------------- */

/* A glyph's outline in glyph space (an em is 1): its points on and off
 * the curve, their reach along each axis (summed over the outline's
 * polygon) and its box. */
struct ofd_glyph_shape {
    float lines = 0, curves = 0;
    float reach_x = 0, reach_y = 0;
    fz_rect box = fz_empty_rect;
};

struct ofd_glyph_key {
    const fz_font *font;
    int gid;
    int size; /* quarter pixels of the em, for Type 3 glyphs; 0 otherwise */
    bool operator==(const ofd_glyph_key &o) const
    {
        return font == o.font && gid == o.gid && size == o.size;
    }
};

struct ofd_glyph_key_hash {
    size_t operator()(const ofd_glyph_key &k) const
    {
        return std::hash<const void *>()(k.font) ^ ((size_t)k.gid * 0x9e3779b97f4a7c15ull) ^
               ((size_t)k.size << 20);
    }
};

/* The shapes of the glyphs a document has drawn, read once each. */
struct ofd_glyph_shapes {
    std::unordered_map<ofd_glyph_key, ofd_glyph_shape, ofd_glyph_key_hash> shapes;
    std::vector<fz_font *> fonts; /* kept while their glyphs are keys */
};

void ofd_drop_glyph_shapes(fz_context *ctx, ofd_document *doc)
{
    ofd_drop_glyph_store(ctx, &doc->glyph_shapes);
}

void ofd_drop_glyph_store(fz_context *ctx, ofd_glyph_shapes **store)
{
    ofd_glyph_shapes *shapes = *store;
    *store = nullptr;
    if (!shapes)
        return;
    for (fz_font *f : shapes->fonts)
        fz_drop_font(ctx, f);
    delete shapes;
}

/* What the charge learns during one drawing: glyphs at a size already in
 * the glyph cache, pictures already decoded. */
struct ofd_path_use_key {
    ofd_path_use use;
    bool operator==(const ofd_path_use_key &o) const { return !memcmp(&use, &o.use, sizeof use); }
};

struct ofd_path_use_hash {
    size_t operator()(const ofd_path_use_key &k) const
    {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&k.use);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof k.use; i++)
            h = (h ^ b[i]) * 1099511628211ull;
        return (size_t)h;
    }
};

/* A font at a size on the device (its glyphs' matrix without the place). */
struct ofd_light_size {
    const fz_font *font;
    float m[4];
    bool operator==(const ofd_light_size &o) const { return font == o.font && !memcmp(m, o.m, sizeof m); }
};

struct ofd_light_size_hash {
    size_t operator()(const ofd_light_size &k) const
    {
        uint32_t b[4];
        memcpy(b, k.m, sizeof b);
        uint64_t h = (uint64_t)(uintptr_t)k.font * 0x9e3779b97f4a7c15ull;
        for (uint32_t v : b)
            h = (h ^ v) * 0x100000001b3ull;
        return (size_t)(h ^ (h >> 29));
    }
};

/* A glyph rasterised into MuPDF's glyph cache: kept by its matrix on the
 * device to 1/65536 of a pixel, as the cache keeps it (a glyph at a size
 * a hair's breadth from another is rasterised again). */
struct ofd_raster_key {
    const fz_font *font;
    int gid;
    int32_t m[4];
    bool operator==(const ofd_raster_key &o) const
    {
        return font == o.font && gid == o.gid && !memcmp(m, o.m, sizeof m);
    }
};

struct ofd_raster_key_hash {
    size_t operator()(const ofd_raster_key &k) const
    {
        uint64_t h = (uint64_t)(uintptr_t)k.font * 0x9e3779b97f4a7c15ull ^ (uint64_t)(uint32_t)k.gid;
        for (int32_t v : k.m)
            h = (h ^ (uint32_t)v) * 0x100000001b3ull;
        return (size_t)(h ^ (h >> 29));
    }
};

static int32_t ofd_raster_fixed(float v)
{
    const double f = (double)v * 65536;
    return f > 2e9 ? INT32_MAX : f < -2e9 ? INT32_MIN : (int32_t)f;
}

struct ofd_outline_key {
    const fz_font *font;
    int gid;
    float m[4]; /* a, b, c, d of the glyph's matrix */
    bool operator==(const ofd_outline_key &o) const
    {
        return font == o.font && gid == o.gid && !memcmp(m, o.m, sizeof m);
    }
};

struct ofd_outline_key_hash {
    size_t operator()(const ofd_outline_key &k) const
    {
        uint32_t bits[4];
        memcpy(bits, k.m, sizeof bits);
        size_t h = std::hash<const void *>()(k.font) ^ ((size_t)k.gid * 0x9e3779b97f4a7c15ull);
        for (uint32_t b : bits)
            h = h * 31 + b;
        return h;
    }
};

struct ofd_charge_memo {
    std::unordered_set<ofd_raster_key, ofd_raster_key_hash> rasterised;
    /* What the procedures of Type 3 glyphs draw, by glyph and size, and
     * how deep the procedure being measured is nested. */
    std::unordered_map<ofd_glyph_key, double, ofd_glyph_key_hash> type3;
    int type3_depth = 0;
    double rasterised_px = 0; /* their pixels */
    std::unordered_set<const fz_image *> decoded;
    std::vector<fz_image *> images;
    double decoded_bytes = 0; /* what their decoders held */
    std::unordered_set<ofd_path_use_key, ofd_path_use_hash> refused_paths;
    /* The last font asked whether it is light, and the answer (an
     * ofd_light_kind). */
    const fz_font *asked_font = nullptr;
    int light_kind = 0;
    /* The sizes small font programs are light at in this drawing, the
     * bytes of their programs together, and the last one asked. */
    std::unordered_set<ofd_light_size, ofd_light_size_hash> light_sizes;
    double light_size_bytes = 0;
    ofd_light_size last_light_size = {nullptr, {0, 0, 0, 0}};
    /* Glyphs of small TrueType programs light by themselves at sizes their
     * whole programs are not, counted in light_size_bytes; and where the
     * last such program keeps its outlines. */
    std::unordered_set<ofd_raster_key, ofd_raster_key_hash> light_glyphs;
    const fz_font *table_font = nullptr;
    ofd_true_glyph_table table;
    /* Outlines of glyphs drawn as paths (stroked text, text clips), by
     * font, glyph and the size and turn they are drawn at, at the origin:
     * a glyph used again in the drawing is not read from its font again. */
    std::unordered_map<ofd_outline_key, fz_path *, ofd_outline_key_hash> outlines;
};

void ofd_drop_charge_memo(fz_context *ctx, ofd_run *run)
{
    ofd_charge_memo *memo = run->memo;
    run->memo = nullptr;
    if (!memo)
        return;
    for (fz_image *i : memo->images)
        fz_drop_image(ctx, i);
    for (auto &kept : memo->outlines)
        fz_drop_path(ctx, kept.second);
    delete memo;
}

static ofd_charge_memo *ofd_memo(fz_context *ctx, ofd_run *run)
{
    if (!run->memo)
        run->memo = new (std::nothrow) ofd_charge_memo;
    if (!run->memo)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    return run->memo;
}

/* At most this many outlines are kept in a drawing (some megabytes of
 * CJK glyphs); past them a glyph's outline is read at each use. */
static const size_t OFD_KEPT_OUTLINES = 2048;

fz_path *ofd_glyph_outline_at_origin(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm,
                                     bool *kept)
{
    *kept = false;
    /* Only a FreeType font's outline is its points mapped by the matrix,
     * so that the outline at the origin moved is the outline in place. */
    if (!font || !fz_font_ft_face(ctx, font))
        return nullptr;
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    const ofd_outline_key key = {font, gid, {trm.a, trm.b, trm.c, trm.d}};
    auto found = memo->outlines.find(key);
    if (found != memo->outlines.end()) {
        *kept = true;
        return found->second;
    }
    if (memo->outlines.size() >= OFD_KEPT_OUTLINES)
        return nullptr;
    trm.e = trm.f = 0;
    fz_path *path = fz_outline_glyph(ctx, font, gid, trm);
    try {
        memo->outlines.emplace(key, path);
    } catch (...) {
        fz_drop_path(ctx, path);
        return nullptr;
    }
    *kept = true;
    return path;
}

void ofd_path_use_of(ofd_path_use *use, pugi::xml_node unit, fz_matrix m, const ofd_line &line)
{
    /* Compared and hashed as bytes: padding and unused dashes are zero. */
    memset(use, 0, sizeof *use);
    use->unit = unit.internal_object();
    memcpy(use->m, &m, sizeof use->m);
    use->width = line.width;
    use->miter = line.miter;
    use->dash_offset = line.dash_offset;
    use->cap = (int)line.cap;
    use->join = (int)line.join;
    use->dash_len = std::max(0, std::min(line.dash_len, 32));
    memcpy(use->dash, line.dash, sizeof(float) * (size_t)use->dash_len);
    use->fill_shading = line.fill.shading.internal_object();
    use->stroke_shading = line.stroke.shading.internal_object();
}

bool ofd_path_use_refused(const ofd_run *run, const ofd_path_use &use)
{
    return run->memo && run->memo->refused_paths.count(ofd_path_use_key{use});
}

void ofd_note_path_use_refused(ofd_run *run, const ofd_path_use &use)
{
    if (!run->memo)
        run->memo = new (std::nothrow) ofd_charge_memo;
    if (!run->memo)
        return;
    try {
        run->memo->refused_paths.insert(ofd_path_use_key{use});
    } catch (const std::bad_alloc &) {
        /* Only the saving is lost. */
    }
}

/* Reads the glyph's outline as the font stores it, unscaled and without
 * running the font's hinting program (which costs many times the
 * drawing of a small glyph). */
static int g_glyph_outlines_read;
/* The last glyph whose outline was read, for the tests' messages: kept as
 * it is and put in words only when a test asks, for a print reads many. */
static pthread_mutex_t g_glyph_read_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
    bool any;
    int gid;
    double em_px;
    char font[64];
} g_glyph_read_last;

static void ofd_read_glyph_shape(fz_context *ctx, fz_font *font, int gid, double em_px, ofd_glyph_shape *shape)
{
    FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
    if (!face)
        return; /* no outlines to rasterise */
    __atomic_add_fetch(&g_glyph_outlines_read, 1, __ATOMIC_RELAXED);
    pthread_mutex_lock(&g_glyph_read_lock);
    g_glyph_read_last.any = true;
    g_glyph_read_last.gid = gid;
    g_glyph_read_last.em_px = em_px;
    const char *name = fz_font_name(ctx, font);
    size_t len = strnlen(name, sizeof g_glyph_read_last.font - 1);
    memcpy(g_glyph_read_last.font, name, len);
    g_glyph_read_last.font[len] = 0;
    pthread_mutex_unlock(&g_glyph_read_lock);
    /* MuPDF's FreeType lock, taken as fz_lock does (whose checking twin in
     * debugging builds the library does not have). */
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_FREETYPE);
    const FT_Error err = FT_Load_Glyph(face, (FT_UInt)gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING |
                                                               FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM);
    if (!err && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        const FT_Outline &o = face->glyph->outline;
        const double em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
        double reach_x = 0, reach_y = 0;
        int first = 0;
        for (int c = 0; c < o.n_contours; c++) {
            const int last = o.contours[c];
            if (last < first || last >= o.n_points)
                break;
            FT_Vector at = o.points[last];
            for (int k = first; k <= last; k++) {
                if (FT_CURVE_TAG(o.tags[k]) == FT_CURVE_TAG_ON)
                    shape->lines += 1;
                else
                    shape->curves += 1;
                reach_x += fabs((double)o.points[k].x - at.x);
                reach_y += fabs((double)o.points[k].y - at.y);
                at = o.points[k];
            }
            first = last + 1;
        }
        FT_BBox box;
        FT_Outline_Get_CBox(&o, &box);
        shape->reach_x = (float)(reach_x / em);
        shape->reach_y = (float)(reach_y / em);
        shape->box = fz_make_rect((float)(box.xMin / em), (float)(box.yMin / em), (float)(box.xMax / em),
                                  (float)(box.yMax / em));
    }
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_FREETYPE);
}

static double ofd_em_px(const ofd_run *run, fz_matrix trm);

/* The glyph's shape, read on its first use in the document (placed by
 * trm, which only the tests' messages use). */
static const ofd_glyph_shape *ofd_glyph_shape_of(fz_context *ctx, ofd_run *run, fz_font *font, int gid,
                                                 fz_matrix trm)
{
    if (gid < 0 || !font)
        return nullptr;
    ofd_glyph_shapes **store = run->glyph_store ? run->glyph_store : &run->doc->glyph_shapes;
    if (!*store && !(*store = new (std::nothrow) ofd_glyph_shapes))
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    ofd_glyph_shapes *all = *store;
    const ofd_glyph_key key = {font, gid, 0};
    auto found = all->shapes.find(key);
    if (found != all->shapes.end())
        return &found->second;
    ofd_glyph_shape shape;
    ofd_read_glyph_shape(ctx, font, gid, ofd_em_px(run, trm), &shape);
    const ofd_glyph_shape *kept = nullptr;
    try {
        all->fonts.reserve(all->fonts.size() + 1);
        kept = &all->shapes.emplace(key, shape).first->second;
        if ((all->fonts.empty() || all->fonts.back() != font) &&
            std::find(all->fonts.begin(), all->fonts.end(), font) == all->fonts.end())
            all->fonts.push_back(fz_keep_font(ctx, font));
    } catch (...) {
        kept = nullptr;
    }
    if (!kept)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    return kept;
}

/* A glyph drawn through trm (glyph space to device), in device pixels:
 * its outline's edges, the rows they cross within the page, and the rows
 * it spans there. */
struct ofd_glyph_cost {
    double segments = 0, rows = 0, y0 = 0, y1 = 0, em = 0;
    bool shows = false;   /* within the page's rows */
    bool on_page = false; /* within the page */
};

static ofd_glyph_cost ofd_measure_glyph(const ofd_run *run, const ofd_glyph_shape &shape, fz_matrix trm)
{
    ofd_glyph_cost c;
    const fz_matrix ref = fz_concat(trm, fz_scale((float)run->scale, (float)run->scale));
    c.em = sqrt(fabs((double)ref.a * ref.d - (double)ref.b * ref.c));
    fz_rect box = fz_transform_rect(shape.box, ref);
    const double top = run->area.y0 * run->scale, bottom = run->area.y1 * run->scale;
    c.y0 = fmax(box.y0, top);
    c.y1 = fmin(box.y1, bottom);
    c.shows = !fz_is_empty_rect(shape.box) && c.y1 >= c.y0;
    if (!c.shows)
        return c;
    c.on_page = box.x1 >= run->area.x0 * run->scale - 2 && box.x0 <= run->area.x1 * run->scale + 2;
    /* Rows crossed, at most what the outline's reach gives, and no more
     * than its edges crossing every row it spans. */
    const double rows = fabs((double)ref.b) * shape.reach_x + fabs((double)ref.d) * shape.reach_y;
    const double edges = shape.lines + shape.curves;
    c.rows = fmin(rows + edges, edges * (c.y1 - c.y0 + 1));
    const double curve_px = shape.curves > 0 ? c.em : 0;
    c.segments = shape.lines + shape.curves * (1 + fmin(256.0, sqrt(curve_px / 8)));
    return c;
}

static bool ofd_remember(fz_context *, std::unordered_set<ofd_raster_key, ofd_raster_key_hash> &set,
                         const ofd_raster_key &key)
{
    try {
        set.insert(key);
        return true;
    } catch (...) {
        return false;
    }
}

/* The glyph's trm on the device. */
static fz_matrix ofd_item_trm(const fz_text_span *span, const fz_text_item &it, fz_matrix ctm)
{
    fz_matrix trm = span->trm;
    trm.e = it.x;
    trm.f = it.y;
    return fz_concat(trm, ctm);
}

/* What rasterising one glyph from the glyph cache costs: its outline when
 * it is not there yet at this size (or too large to be kept), else
 * nothing beyond placing it. */
/* ---- what a Type 3 glyph's procedure draws ---------------------------- */

static double ofd_cached_glyph_work(fz_context *ctx, ofd_run *run, const fz_text_span *span,
                                    const fz_text_item &it, fz_matrix ctm);
static double ofd_stroked_glyph_work(fz_context *ctx, ofd_run *run, const fz_text_span *span,
                                     const fz_text_item &it, fz_matrix ctm, const fz_stroke_state *st);
static bool ofd_decode_fits(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm, double *work,
                            double *bytes);
static bool ofd_note_decoded_kept(fz_context *ctx, ofd_run *run, fz_image *image, double bytes);
static bool ofd_decoded(const ofd_run *run, const fz_image *image);

/* A Type 3 glyph larger than the glyph cache takes, made at each use: a
 * picture of the part of its box on the page, cleared, drawn into, made
 * into a glyph (run-length coded, pixel by pixel) and painted back, about
 * 15-20 ns a pixel at zoom 4 with its memory's faults (30 glyphs nested 3
 * deep over a 200 pt page: 2.0 s), weighed at 24 covered pixels. */
static const double OFD_TYPE3_PICTURE_TIMES = 24;

/* Type 3 glyphs whose procedures show Type 3 glyphs, this deep: no real
 * font nests them further, and a font that shows itself would never end. */
static const int OFD_TYPE3_NESTING = 4;

namespace {

/* A device that adds up what the calls made through it weigh at the run's
 * scale, and draws nothing.  Once what it has added up is past one call's
 * limit, the rest is not weighed: the glyph is left out whatever it is. */
struct ofd_measure_pending {
    fz_image *image;
    double work, bytes;
};

struct ofd_measure_device {
    fz_device super;
    ofd_run *run;
    double work;
    /* Pictures the glyph would decode first in this drawing: decoding is
     * part of the call that first draws the glyph (on the heap: the
     * device is C's). */
    std::vector<ofd_measure_pending> *pending;
    double pending_work;
    /* What each container in force is, by its depth in the device's
     * stack (deeper ones count as the deepest kept): a knockout group,
     * or a group or soft mask (which ends the knockout around it); a clip
     * keeps the knockout of the group around it. */
    unsigned char kind[64];
};

enum : unsigned char { OFD_MEASURE_CLIP = 0, OFD_MEASURE_KNOCKOUT = 1, OFD_MEASURE_GROUP = 2 };

ofd_measure_device *ofd_measurer(fz_device *dev)
{
    return reinterpret_cast<ofd_measure_device *>(dev);
}

bool ofd_measure_full(const ofd_measure_device *m)
{
    return m->work > OFD_CALL_LIMIT;
}

void ofd_measure_add(ofd_measure_device *m, double work)
{
    m->work = fmin(m->work + work, OFD_WORK_CAP);
}

/* The area of the knockout group whose object a call made at `depth`
 * containers deep would be; empty when none.  MuPDF makes, copies and
 * blends back a picture of it around each of its objects, however small. */
fz_rect ofd_measure_knockout_area(const ofd_measure_device *m, int depth)
{
    for (int i = std::min(depth, m->super.container_len) - 1; i >= 0; i--) {
        const unsigned char kind = m->kind[std::min(i, 63)];
        if (kind == OFD_MEASURE_KNOCKOUT)
            return m->super.container[i].scissor;
        if (kind == OFD_MEASURE_GROUP)
            break;
    }
    return fz_empty_rect;
}

/* An object drawn now: what the knockout group around it adds. */
void ofd_measure_knocked(ofd_measure_device *m, int depth)
{
    const fz_rect area = ofd_measure_knockout_area(m, depth);
    if (!fz_is_empty_rect(area))
        ofd_measure_add(m, ofd_weigh_knockout(fz_intersect_rect(area, m->run->area), m->run->scale,
                                              engine_drawing_pixels()));
}

void ofd_measure_add_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *st,
                          fz_matrix ctm, bool clip)
{
    ofd_measure_device *m = ofd_measurer(dev);
    if (ofd_measure_full(m))
        return;
    ofd_measure_add(m, ofd_weigh_path(ctx, path, st, ctm, m->run->scale, m->run->area, clip));
    if (!clip)
        ofd_measure_knocked(m, m->super.container_len);
}

/* The container just pushed (the device keeps the stack). */
void ofd_measure_pushed(ofd_measure_device *m, unsigned char kind)
{
    const int depth = m->super.container_len;
    if (depth > 0)
        m->kind[std::min(depth - 1, 63)] = kind;
}

void ofd_measure_clip_pushed(fz_device *dev)
{
    ofd_measure_pushed(ofd_measurer(dev), OFD_MEASURE_CLIP);
}

/* A group in a glyph is a picture of its area made and blended back, as
 * on the page; one that knocks out makes one more for each object in it. */
void ofd_measure_begin_group(fz_context *ctx, fz_device *dev, fz_rect, fz_colorspace *, int isolated, int knockout,
                             int, float alpha)
{
    ofd_measure_device *m = ofd_measurer(dev);
    ofd_measure_pushed(m, knockout ? OFD_MEASURE_KNOCKOUT : OFD_MEASURE_GROUP);
    if (ofd_measure_full(m))
        return;
    const double picture_px = engine_drawing_pixels();
    const fz_rect reach = fz_intersect_rect(fz_device_current_scissor(ctx, dev), m->run->area);
    double bytes = 0;
    ofd_measure_add(m, ofd_weigh_group(reach, m->run->scale, picture_px, &bytes, isolated != 0));
    if (alpha < 1)
        ofd_measure_add(m, ofd_weigh_group_alpha(reach, m->run->scale, picture_px));
    ofd_measure_add(m, ofd_fresh_picture_work(bytes));
    ofd_measure_knocked(m, m->super.container_len - 1);
}

void ofd_measure_begin_mask(fz_context *ctx, fz_device *dev, fz_rect, int, fz_colorspace *, const float *,
                            fz_color_params)
{
    ofd_measure_device *m = ofd_measurer(dev);
    ofd_measure_pushed(m, OFD_MEASURE_GROUP);
    if (ofd_measure_full(m))
        return;
    double bytes = 0;
    const fz_rect reach = fz_intersect_rect(fz_device_current_scissor(ctx, dev), m->run->area);
    ofd_measure_add(m, ofd_weigh_mask(reach, m->run->scale, engine_drawing_pixels(), &bytes));
}

/* A tiled pattern in a glyph: its cell copied to every place over what it
 * fills (a glyph of 500 pt filled with cells of 0.05 pt is a hundred
 * million copies each time it is drawn).  Once the glyph is too heavy
 * the cell's content is not run at all. */
int ofd_measure_begin_tile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep,
                           fz_matrix ctm, int)
{
    ofd_measure_device *m = ofd_measurer(dev);
    ofd_measure_pushed(m, OFD_MEASURE_CLIP);
    if (ofd_measure_full(m))
        return 1;
    const int n = m->super.container_len;
    const fz_rect before = n >= 2 ? m->super.container[n - 2].scissor : fz_infinite_rect;
    const fz_rect reach = ofd_reachable_box(fz_transform_rect(area, ctm), before, m->run->area);
    double bytes = 0;
    ofd_measure_add(m, ofd_weigh_tile(reach, view, xstep, ystep, ctm, m->run->scale, &bytes));
    ofd_measure_knocked(m, n - 1);
    return ofd_measure_full(m) ? 1 : 0;
}

void ofd_measure_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int, fz_matrix ctm,
                           fz_colorspace *, const float *, float, fz_color_params)
{
    ofd_measure_add_path(ctx, dev, path, nullptr, ctm, false);
}

void ofd_measure_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *st,
                             fz_matrix ctm, fz_colorspace *, const float *, float, fz_color_params)
{
    ofd_measure_add_path(ctx, dev, path, st, ctm, false);
}

void ofd_measure_clip_path(fz_context *ctx, fz_device *dev, const fz_path *path, int, fz_matrix ctm, fz_rect)
{
    ofd_measure_clip_pushed(dev);
    ofd_measure_add_path(ctx, dev, path, nullptr, ctm, true);
}

void ofd_measure_clip_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path,
                                  const fz_stroke_state *st, fz_matrix ctm, fz_rect)
{
    ofd_measure_clip_pushed(dev);
    ofd_measure_add_path(ctx, dev, path, st, ctm, true);
}

/* Texts, pictures and shadings in a glyph: the pixels they cover. */
void ofd_measure_cover(fz_device *dev, fz_rect box, double times)
{
    ofd_measure_device *m = ofd_measurer(dev);
    ofd_measure_add(m, ofd_weigh_cover(box, times, m->run->scale, m->run->area));
}

/* A text in a glyph: the pixels it covers, and each of its glyphs as one
 * placed on the page weighs (stroked with st when given), a Type 3 glyph
 * by what its own procedure draws.  A procedure showing twenty thousand
 * glyphs, each as large as the one it draws, is twenty thousand pictures
 * of a glyph each time the glyph is drawn. */
void ofd_measure_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                      fz_matrix ctm)
{
    ofd_measure_device *m = ofd_measurer(dev);
    if (ofd_measure_full(m))
        return;
    ofd_measure_cover(dev, fz_bound_text(ctx, text, st, ctm), 1);
    ofd_measure_knocked(m, m->super.container_len);
    for (const fz_text_span *span = text->head; span && !ofd_measure_full(m); span = span->next)
        for (int i = 0; i < span->len && !ofd_measure_full(m); i++) {
            const fz_text_item &it = span->items[i];
            if (it.gid < 0)
                continue;
            ofd_measure_add(m, OFD_GLYPH_WORK + (st ? ofd_stroked_glyph_work(ctx, m->run, span, it, ctm, st)
                                                    : ofd_cached_glyph_work(ctx, m->run, span, it, ctm)));
        }
}

void ofd_measure_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                           fz_colorspace *, const float *, float, fz_color_params)
{
    ofd_measure_text(ctx, dev, text, nullptr, ctm);
}

void ofd_measure_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                             fz_matrix ctm, fz_colorspace *, const float *, float, fz_color_params)
{
    ofd_measure_text(ctx, dev, text, st, ctm);
}

void ofd_measure_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect)
{
    ofd_measure_clip_pushed(dev);
    ofd_measure_text(ctx, dev, text, nullptr, ctm);
}

void ofd_measure_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                                  fz_matrix ctm, fz_rect)
{
    ofd_measure_clip_pushed(dev);
    ofd_measure_text(ctx, dev, text, st, ctm);
}

/* A picture in a glyph is decoded as any other: its header is read and
 * one too costly to decode leaves the glyph out (the glyph's picture is
 * made whole or not at all).  Its decoding is the drawing's once, in the
 * call that first draws the glyph; its box is covered each time. */
void ofd_measure_picture(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm)
{
    ofd_measure_device *m = ofd_measurer(dev);
    if (ofd_measure_full(m))
        return;
    ofd_measure_cover(dev, fz_transform_rect(fz_unit_rect, ctm), 2);
    ofd_measure_knocked(m, m->super.container_len);
    if (ofd_decoded(m->run, image))
        return;
    for (const ofd_measure_pending &p : *m->pending)
        if (p.image == image)
            return;
    double work = 0, bytes = 0;
    if (!ofd_decode_fits(ctx, m->run, image, ctm, &work, &bytes)) {
        m->work = OFD_WORK_CAP;
        return;
    }
    bool kept = false;
    try {
        m->pending->push_back({image, work, bytes});
        kept = true;
    } catch (const std::bad_alloc &) {
    }
    if (!kept) /* thrown outside the handler: MuPDF's throw is a long jump */
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    m->run->memo->decoded_bytes += bytes; /* held beside those to come */
    m->pending_work = fmin(m->pending_work + work, OFD_WORK_CAP);
}

void ofd_measure_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float,
                            fz_color_params)
{
    ofd_measure_picture(ctx, dev, image, ctm);
}

void ofd_measure_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *,
                                 const float *, float, fz_color_params)
{
    ofd_measure_picture(ctx, dev, image, ctm);
}

void ofd_measure_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect)
{
    ofd_measure_clip_pushed(dev);
    ofd_measure_picture(ctx, dev, image, ctm);
}

void ofd_measure_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float,
                            fz_color_params)
{
    ofd_measure_device *m = ofd_measurer(dev);
    if (ofd_measure_full(m))
        return;
    /* A glyph's procedure is drawn whole into its picture, in one call. */
    double in_picture = 0;
    ofd_measure_add(m, ofd_weigh_shade(ctx, shade, ctm, fz_device_current_scissor(ctx, dev), m->run->scale,
                                       m->run->area, fz_make_point(0, 0), &in_picture));
    ofd_measure_knocked(m, m->super.container_len);
}

} // namespace

/* What the procedure of the Type 3 glyph gid draws through trm (glyph
 * space to the page), weighed once for each size in a drawing: a glyph is
 * a little page of its own, which MuPDF runs into a picture of the glyph
 * (or onto the page when it is large) each time it cannot take it from
 * its cache.  A glyph whose procedure cannot be read weighs nothing more. */
static double ofd_type3_glyph_work(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm)
{
    if (!(run->scale > 0) || gid < 0 || gid > 255)
        return 0;
    /* Its procedure was found too costly to read before the page ran, and
     * the font was loaded without it: left out. */
    if (engine_pdf_glyph_left_out(font, gid))
        return OFD_WORK_CAP;
    const fz_matrix ref = fz_concat(trm, fz_scale((float)run->scale, (float)run->scale));
    const double em = sqrt(fabs((double)ref.a * ref.d - (double)ref.b * ref.c));
    const ofd_glyph_key key = {font, gid, (int)fmin(4 * em, 1e9)};
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    auto found = run->weighing_band ? memo->type3.end() : memo->type3.find(key);
    if (found != memo->type3.end())
        return found->second;
    /* Nested deeper than any real font: left out (not remembered, as the
     * same glyph less deep may be measured). */
    if (memo->type3_depth >= OFD_TYPE3_NESTING)
        return OFD_WORK_CAP;
    std::vector<ofd_measure_pending> *pending = new (std::nothrow) std::vector<ofd_measure_pending>;
    if (!pending)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    ofd_measure_device *dev = nullptr;
    double work = 0, decode = 0;
    fz_var(dev);
    memo->type3_depth++;
    fz_try(ctx)
    {
        dev = reinterpret_cast<ofd_measure_device *>(fz_new_device_of_size(ctx, sizeof *dev));
        dev->run = run;
        dev->pending = pending;
        dev->super.fill_path = ofd_measure_fill_path;
        dev->super.stroke_path = ofd_measure_stroke_path;
        dev->super.clip_path = ofd_measure_clip_path;
        dev->super.clip_stroke_path = ofd_measure_clip_stroke_path;
        dev->super.fill_text = ofd_measure_fill_text;
        dev->super.stroke_text = ofd_measure_stroke_text;
        dev->super.clip_text = ofd_measure_clip_text;
        dev->super.clip_stroke_text = ofd_measure_clip_stroke_text;
        dev->super.fill_image = ofd_measure_fill_image;
        dev->super.fill_image_mask = ofd_measure_fill_image_mask;
        dev->super.clip_image_mask = ofd_measure_clip_image_mask;
        dev->super.fill_shade = ofd_measure_fill_shade;
        dev->super.begin_group = ofd_measure_begin_group;
        dev->super.begin_mask = ofd_measure_begin_mask;
        dev->super.begin_tile = ofd_measure_begin_tile;
        fz_run_t3_glyph(ctx, font, gid, trm, &dev->super);
        fz_close_device(ctx, &dev->super);
        work = dev->work;
        decode = dev->pending_work;
    }
    fz_always(ctx)
    {
        memo->type3_depth--;
        fz_drop_device(ctx, dev ? &dev->super : nullptr);
        for (const ofd_measure_pending &p : *pending)
            memo->decoded_bytes -= p.bytes;
    }
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) {
            delete pending;
            fz_rethrow(ctx);
        }
        pending->clear();
        work = 0;
        decode = 0;
    }
    /* Up to the size of the glyph cache, the procedure is run into a
     * picture of the glyph's box, however little of it is on the page. */
    fz_rect box = fz_empty_rect;
    fz_try(ctx) box = fz_bound_glyph(ctx, font, gid, ref);
    fz_catch(ctx) box = fz_empty_rect;
    if (em <= OFD_CACHED_GLYPH_PX) {
        if (!fz_is_empty_rect(box))
            work = fmin(work + fmin((double)(box.x1 - box.x0) * (box.y1 - box.y0), OFD_WORK_CAP) * OFD_PIXEL_WORK,
                        OFD_WORK_CAP);
    } else {
        /* A larger glyph is run anew at each use into a picture of as
         * much of its box as the page shows, cleared, drawn and painted
         * back: a glyph whose procedure shows such a glyph makes a picture
         * for each (three nested, 100 of them at zoom 4, ran the clock). */
        const fz_rect page = fz_transform_rect(run->area, fz_scale((float)run->scale, (float)run->scale));
        const fz_rect shown = fz_intersect_rect(box, page);
        if (!fz_is_empty_rect(shown))
            work = fmin(work + fmin((double)(shown.x1 - shown.x0) * (shown.y1 - shown.y0), OFD_WORK_CAP) *
                                   OFD_PIXEL_WORK * OFD_TYPE3_PICTURE_TIMES,
                        OFD_WORK_CAP);
    }
    /* The pictures the glyph decodes first are decoded in the call that
     * draws it first: that call weighs them too.  A glyph left out for
     * them decodes nothing, and weighs the same at its next use. */
    const bool drawn = work + decode <= OFD_CALL_LIMIT;
    bool noted = true;
    if (drawn && !run->weighing_band)
        for (const ofd_measure_pending &p : *pending)
            noted = noted && ofd_note_decoded_kept(ctx, run, p.image, p.bytes);
    delete pending;
    if (!noted)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    try {
        if (!run->weighing_band)
            memo->type3.emplace(key, drawn ? work : fmin(work + decode, OFD_WORK_CAP));
    } catch (const std::bad_alloc &) {
        /* Only the saving is lost. */
    }
    return fmin(work + decode, OFD_WORK_CAP);
}

/* ---- light glyphs -------------------------------------------------------- */

/* Reading a glyph's outline to weigh it costs about what the rasteriser
 * then spends on the glyph: FreeType reads the same outline again to put
 * it in the glyph cache (a page's headings printed at 300 dpi spent 12 %
 * more so).  A glyph the cache takes, of a font that cannot be hostile,
 * needs no outline: a font the process holds itself (an installed file,
 * MuPDF's own), or a font program small enough that all its outlines
 * rasterised once at such a size cost about a second.  Body text and
 * headings are such glyphs.  One larger than the light size weighs its
 * pixels, as many as that many light glyphs have. */
static const double OFD_LIGHT_GLYPH_PX = 64; /* em, device pixels */
static const size_t OFD_LIGHT_FONT_BYTES = 512 * 1024;
/* A small font program is rasterised anew at each size it is drawn at
 * (MuPDF's glyph cache keeps a glyph by its size), and a glyph of many
 * points costs FreeType more than the square of its size (one of 30,000
 * points: 11 ms at 15 px, 55 ms at 30, 300 ms at 60).  The sizes of one
 * drawing are light while their programs' bytes, each by its size to the
 * light size to that power, add up to no more than this (half a second
 * of such glyphs at any size); past it, a glyph at a size not met before
 * is weighed by its outline.
 * 100,000 texts of that glyph, each at its own size near 4 mm,
 * rasterised it 100,000 times. */
static const double OFD_LIGHT_SIZES_BYTES = 128.0 * 1024;
static const double OFD_LIGHT_SIZE_POWER = 2.4;
/* A light text longer than this is made in pieces the clock can end
 * between: MuPDF's glyph cache may let glyphs go before they come again. */
static const int64_t OFD_LIGHT_PIECE_GLYPHS = 512;
/* The same for a font the process holds itself, whose glyphs rasterise
 * in microseconds even when the cache lets them go: a page's text is one
 * call, not copied into pieces (a 397-page manual spent 2 % of its
 * drawing copying its texts so). */
static const int64_t OFD_OWN_FONT_PIECE_GLYPHS = 8192;

enum ofd_light_kind {
    OFD_WEIGHED = 0,  /* small glyphs are weighed by their outlines */
    OFD_LIGHT_SMALL,  /* a small font program: light at the sizes allowed */
    OFD_LIGHT_OWN     /* a font the process holds itself: light */
};

static ofd_light_kind ofd_font_light_kind(fz_context *ctx, ofd_run *run, fz_font *font)
{
    if (!font || font->t3procs || !fz_font_ft_face(ctx, font))
        return OFD_WEIGHED;
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    if (memo->asked_font != font) {
        memo->asked_font = font;
        /* Its bytes shared: MuPDF's own fonts and mapped installed files;
         * a document's fonts are read into buffers of their own. */
        if ((font->buffer && font->buffer->shared) || ofd_font_is_substitute(font))
            memo->light_kind = OFD_LIGHT_OWN;
        else if (font->buffer && font->buffer->len <= OFD_LIGHT_FONT_BYTES)
            memo->light_kind = OFD_LIGHT_SMALL;
        else
            memo->light_kind = OFD_WEIGHED;
    }
    return (ofd_light_kind)memo->light_kind;
}

/* Counts a program's bytes drawn at em against the drawing's allowance and
 * remembers `key` as light: false, nothing counted, past the allowance
 * (or out of memory: weighed instead). */
template <typename Set, typename Key>
static bool ofd_spend_light_bytes(ofd_charge_memo *memo, Set &light, const Key &key, double bytes, double em)
{
    const double cost = bytes * pow(em / OFD_LIGHT_GLYPH_PX, OFD_LIGHT_SIZE_POWER);
    if (memo->light_size_bytes + cost > OFD_LIGHT_SIZES_BYTES)
        return false;
    try {
        light.insert(key);
    } catch (const std::bad_alloc &) {
        return false;
    }
    memo->light_size_bytes += cost;
    return true;
}

/* Whether the glyphs of the font drawn through trm are light: a font the
 * process holds at any size the glyph cache takes, a small program at
 * the sizes its drawing allows. */
static bool ofd_light_at(fz_context *ctx, ofd_run *run, fz_font *font, fz_matrix trm, double em)
{
    if (!(em <= OFD_CACHED_GLYPH_PX))
        return false;
    const ofd_light_kind kind = ofd_font_light_kind(ctx, run, font);
    if (kind != OFD_LIGHT_SMALL)
        return kind == OFD_LIGHT_OWN;
    ofd_charge_memo *memo = run->memo;
    const ofd_light_size size = {font, {trm.a, trm.b, trm.c, trm.d}};
    if (size == memo->last_light_size)
        return true;
    if (!memo->light_sizes.count(size) &&
        !ofd_spend_light_bytes(memo, memo->light_sizes, size, (double)font->buffer->len, em))
        return false;
    memo->last_light_size = size;
    return true;
}

/* A glyph of a small TrueType program at a size the whole program is not
 * light at.  What the rasteriser makes is the glyphs drawn, not the
 * program: each glyph's outline bytes, by its size as a program's are,
 * count against the same allowance, once for each size.  A document's
 * subset of a CJK font (half a megabyte) printed at 300 dpi had every
 * glyph's outline read to weigh it, 4 % of the print. */
static bool ofd_light_glyph_at(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm, double em)
{
    if (!(em <= OFD_CACHED_GLYPH_PX) || gid < 0 || ofd_font_light_kind(ctx, run, font) != OFD_LIGHT_SMALL)
        return false;
    ofd_charge_memo *memo = run->memo;
    const ofd_raster_key key = {font, gid, {ofd_raster_fixed(trm.a), ofd_raster_fixed(trm.b),
                                            ofd_raster_fixed(trm.c), ofd_raster_fixed(trm.d)}};
    if (memo->light_glyphs.count(key))
        return true;
    if (memo->table_font != font) {
        memo->table_font = font;
        ofd_true_glyph_table_of(font->buffer->data, font->buffer->len, &memo->table);
    }
    size_t bytes = 0;
    if (!ofd_true_glyph_bytes(memo->table, (unsigned)gid, &bytes))
        return false;
    return ofd_spend_light_bytes(memo, memo->light_glyphs, key, (double)bytes, em);
}

/* The em of the glyphs drawn through trm, in device pixels. */
static double ofd_em_px(const ofd_run *run, fz_matrix trm)
{
    return sqrt(fabs((double)trm.a * trm.d - (double)trm.b * trm.c)) * run->scale;
}

/* A light glyph larger than the light size costs its pixels, painted from
 * the glyph cache (and rasterised into it once): as many glyphs of the
 * light size as its em holds. */
static double ofd_light_glyph_times(double em)
{
    return em > OFD_LIGHT_GLYPH_PX ? em * em / (OFD_LIGHT_GLYPH_PX * OFD_LIGHT_GLYPH_PX) : 1;
}

int64_t ofd_light_text_glyphs(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm, int64_t *piece,
                              double *work)
{
    int64_t glyphs = 0;
    bool own = true;
    double weight = 0, most = 1;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        const fz_matrix trm = fz_concat(span->trm, ctm);
        const double em = ofd_em_px(run, trm);
        if (!ofd_light_at(ctx, run, span->font, trm, em)) {
            for (int i = 0; i < span->len; i++)
                if (span->items[i].gid >= 0 && !ofd_light_glyph_at(ctx, run, span->font, span->items[i].gid, trm, em))
                    return -1;
        }
        own = own && run->memo->light_kind == OFD_LIGHT_OWN;
        glyphs += span->len;
        const double times = ofd_light_glyph_times(em);
        weight += (double)span->len * OFD_GLYPH_WORK * times;
        most = fmax(most, times);
    }
    *piece = std::max<int64_t>(1, (int64_t)((own ? OFD_OWN_FONT_PIECE_GLYPHS : OFD_LIGHT_PIECE_GLYPHS) / most));
    *work = weight;
    return glyphs;
}

void ofd_fill_light_text(fz_context *ctx, ofd_run *run, const fz_text *text, int64_t glyphs, int64_t piece,
                         double work, fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                         fz_color_params cp)
{
    engine_drawing_note_call(work, false);
    if (glyphs <= piece) {
        fz_fill_text(ctx, run->dev, text, ctm, cs, color, alpha, cp);
        return;
    }
    for (int64_t from = 0; from < glyphs && !ofd_run_stopped(run); from += piece) {
        ofd_fill_text_piece(ctx, run, text, from, from + piece, ctm, cs, color, alpha, cp);
        ofd_run_check_clock(ctx, run);
    }
}

/* The pixels a glyph too large for the glyph cache covers, filled as a
 * path: MuPDF fills only what lies within the page's picture, and a glyph
 * wholly beside it is not filled at all (a Type 3 glyph's procedure
 * showing a hundred such glyphs in a row, two of them on the page). */
static double ofd_filled_glyph_px(const ofd_run *run, const ofd_glyph_shape &shape, fz_matrix trm)
{
    const fz_matrix ref = fz_concat(trm, fz_scale((float)run->scale, (float)run->scale));
    const fz_rect page = fz_transform_rect(run->area, fz_scale((float)run->scale, (float)run->scale));
    const fz_rect shown = fz_intersect_rect(fz_transform_rect(shape.box, ref), page);
    if (fz_is_empty_rect(shown))
        return 0;
    return fmin((double)(shown.x1 - shown.x0) * (shown.y1 - shown.y0), OFD_WORK_CAP);
}

static double ofd_cached_glyph_work(fz_context *ctx, ofd_run *run, const fz_text_span *span,
                                    const fz_text_item &it, fz_matrix ctm)
{
    const fz_matrix trm = ofd_item_trm(span, it, ctm);
    const double em = ofd_em_px(run, trm);
    if (ofd_light_at(ctx, run, span->font, trm, em) || ofd_light_glyph_at(ctx, run, span->font, it.gid, trm, em))
        return OFD_GLYPH_WORK * (ofd_light_glyph_times(em) - 1);
    const ofd_glyph_shape *shape = ofd_glyph_shape_of(ctx, run, span->font, it.gid, trm);
    if (!shape)
        return 0;
    /* A glyph of a Type 3 font is a little page of its own, run at each
     * placement MuPDF cannot take from its cache: its outline is not
     * known, so it is weighed as a small drawing, which keeps a long text
     * of them in pieces the clock can end between. */
    if (fz_is_empty_rect(shape->box) && span->font->t3procs)
        return OFD_TYPE3_GLYPH_WORK + ofd_type3_glyph_work(ctx, run, span->font, it.gid, trm);
    const ofd_glyph_cost c = ofd_measure_glyph(run, *shape, trm);
    if (!c.shows)
        return 0;
    const bool cached = c.em <= OFD_CACHED_GLYPH_PX;
    if (cached) {
        ofd_charge_memo *memo = ofd_memo(ctx, run);
        const fz_matrix ref = fz_concat(trm, fz_scale((float)run->scale, (float)run->scale));
        const ofd_raster_key seen = {span->font, it.gid, {ofd_raster_fixed(ref.a), ofd_raster_fixed(ref.b),
                                                          ofd_raster_fixed(ref.c), ofd_raster_fixed(ref.d)}};
        if (memo->rasterised.count(seen))
            return 0;
        memo->rasterised_px += c.em * c.em;
        if (memo->rasterised_px > OFD_GLYPH_CACHE_PX) {
            memo->rasterised.clear();
            memo->rasterised_px = c.em * c.em;
        }
        if (!ofd_remember(ctx, memo->rasterised, seen))
            fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    const double active = c.rows / (c.y1 - c.y0 + 1);
    return OFD_CALL_WORK + c.segments * OFD_FILL_SEGMENT_WORK +
           c.rows * OFD_FILL_ROW_WORK * ofd_active_weight(active) * (cached ? OFD_CACHED_ROW_TIMES : 1) +
           (cached ? 0 : ofd_filled_glyph_px(run, *shape, trm) * OFD_PIXEL_WORK);
}

/* What rasterising the text's glyph outlines as one path costs (filled,
 * or stroked with st): each glyph every time. */
static double ofd_outline_work(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                               const fz_stroke_state *st)
{
    double segments = 0, rows = 0, work = 0, y0 = 1e300, y1 = -1e300;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; i++) {
            const fz_text_item &it = span->items[i];
            if (it.gid < 0)
                continue;
            const fz_matrix trm = ofd_item_trm(span, it, ctm);
            const ofd_glyph_shape *shape = ofd_glyph_shape_of(ctx, run, span->font, it.gid, trm);
            /* Making a glyph's outline: the font's data read and scaled. */
            work += OFD_OUTLINE_WORK;
            if (!shape)
                continue;
            ofd_glyph_cost c = ofd_measure_glyph(run, *shape, trm);
            /* Filled or clipped, the outlines of glyphs off the page are
             * left out of the path (ofd-text.cpp). */
            if (st ? c.shows : c.on_page) {
                segments += c.segments;
                rows += c.rows;
                y0 = fmin(y0, c.y0);
                y1 = fmax(y1, c.y1);
            }
        }
        if (work > OFD_WORK_CAP)
            break;
    }
    if (rows > 0) {
        /* All the outlines are one path: the edges of every glyph on a
         * line are active together. */
        ofd_path_measure pm;
        pm.segments = segments;
        pm.rows = rows;
        pm.y0 = y0;
        pm.y1 = y1;
        work += ofd_path_work(run, pm, st, ctm);
    }
    return work;
}

namespace {
/* A text made into one device call: its glyphs' outlines as one path
 * (`outline`, stroked with st or filled), or its glyphs as one clip. */
struct ofd_text_call {
    fz_context *ctx;
    ofd_run *run;
    const fz_text *text;
    fz_matrix ctm;
    const fz_stroke_state *st;
    bool outline;
    bool in_bands; /* false: each band draws all of it */
};

double ofd_text_call_work(const ofd_text_call &t)
{
    return t.outline ? ofd_outline_work(t.ctx, t.run, t.text, t.ctm, t.st)
                     : ofd_text_clip_work(t.ctx, t.run, t.text, t.ctm);
}

/* The call's weight in the part of the page `area` (a band of the picture
 * it is replayed into), measured as a glyph over one band is
 * (ofd_glyph_in_band): with the run's area the band's, nothing measured
 * remembered. */
double ofd_text_call_within(void *arg, fz_rect area)
{
    const ofd_text_call *t = static_cast<const ofd_text_call *>(arg);
    fz_context *ctx = t->ctx;
    ofd_run *run = t->run;
    const fz_rect whole = run->area;
    const bool was_weighing = run->weighing_band;
    double work = 0;
    fz_var(work);
    run->area = area;
    run->weighing_band = true;
    fz_try(ctx) work = ofd_text_call_work(*t);
    fz_always(ctx)
    {
        run->area = whole;
        run->weighing_band = was_weighing;
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return work;
}

/* Where the text's glyphs reach on the page; empty when their boxes
 * cannot be read (the call is then weighed whole). */
fz_rect ofd_text_call_reach(const ofd_text_call &t)
{
    fz_context *ctx = t.ctx;
    fz_rect reach = fz_empty_rect;
    fz_var(reach);
    fz_try(ctx) reach = fz_bound_text(ctx, t.text, t.st, t.ctm);
    fz_catch(ctx)
    {
        const int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
            fz_rethrow(ctx);
        reach = fz_empty_rect;
    }
    return reach;
}
} // namespace

/* Charges a text made into one call; false when it is too heavy to draw.
 * On a picture made in bands, or in the page view's blocks, one too heavy
 * for the whole picture is a call in each band or block it reaches, as a
 * path is (an OFD text of twelve lines of 200 glyphs 20 mm high down the
 * page, shaded, outlined or clipping, printed at 600 dpi or drawn at zoom
 * 8, was left out of every tile and block): the heaviest band is the call
 * judged, the other bands' work besides; the blocks draw their share of
 * the page's work.  Reaching no band, it is weighed whole. */
static bool ofd_charge_text_call(const ofd_text_call &t, const char *what)
{
    fz_context *ctx = t.ctx;
    ofd_run *run = t.run;
    const double work = ofd_text_call_work(t);
    if (!(work > OFD_CALL_LIMIT) || (run->bands.rows <= 0 && run->blocks.rows <= 0) || run->weighing_band ||
        !t.in_bands)
        return ofd_charge_work(ctx, run, ofd_work_of(work), what);
    const fz_rect reach = ofd_text_call_reach(t);
    ofd_text_call within = t;
    if (run->bands.rows <= 0) {
        const double in_block = ofd_weigh_over_blocks(reach, run->area, &run->blocks, ofd_text_call_within, &within);
        return ofd_charge_work_within(ctx, run, ofd_work_of(work), ofd_work_of(in_block > 0 ? in_block : work),
                                      what);
    }
    double rest = 0;
    const double heaviest = ofd_weigh_over_bands(reach, run->area, &run->bands, &rest, ofd_text_call_within, &within);
    if (!(heaviest > 0))
        return ofd_charge_work(ctx, run, ofd_work_of(work), what);
    if (!ofd_charge_work(ctx, run, ofd_work_of(heaviest), what))
        return false;
    engine_drawing_note_call(rest, false);
    engine_drawing_note_band_needed();
    return true;
}

bool ofd_charge_text_outline(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                             const fz_stroke_state *st, const char *what, bool in_bands)
{
    if (!(run->scale > 0))
        return true;
    return ofd_charge_text_call({ctx, run, text, ctm, st, true, in_bands}, what);
}

bool ofd_glyph_may_show(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm)
{
    if (!(run->area_size > 0))
        return true;
    const ofd_glyph_shape *shape = ofd_glyph_shape_of(ctx, run, font, gid, trm);
    if (!shape)
        return true;
    if (fz_is_empty_rect(shape->box))
        return fz_font_ft_face(ctx, font) == nullptr;
    /* A pixel around the page for the renderer's antialiasing. */
    fz_rect box = fz_transform_rect(shape->box, trm);
    return !fz_is_empty_rect(fz_intersect_rect(fz_expand_rect(box, 2), run->area));
}

/* ---- the device calls -------------------------------------------------- */

bool ofd_fill_path(fz_context *ctx, ofd_run *run, const fz_path *path, int even_odd, fz_matrix ctm,
                   fz_colorspace *cs, const float *color, float alpha)
{
    if (!ofd_charge_path(ctx, run, path, nullptr, ctm, "a path"))
        return false;
    fz_fill_path(ctx, run->dev, path, even_odd, ctm, cs, color, alpha, fz_default_color_params);
    return true;
}

bool ofd_stroke_path(fz_context *ctx, ofd_run *run, const fz_path *path, const fz_stroke_state *st,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha)
{
    if (!ofd_charge_path(ctx, run, path, st, ctm, "a path"))
        return false;
    fz_stroke_path(ctx, run->dev, path, st, ctm, cs, color, alpha, fz_default_color_params);
    return true;
}

void ofd_clip_path(fz_context *ctx, ofd_run *run, const fz_path *path, int even_odd, fz_matrix ctm)
{
    if (!ofd_charge_path(ctx, run, path, nullptr, ctm, "a clip", true))
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: clip too heavy to draw");
    fz_clip_path(ctx, run->dev, path, even_odd, ctm, fz_infinite_rect);
}

void ofd_clip_stroke_path(fz_context *ctx, ofd_run *run, const fz_path *path,
                          const fz_stroke_state *st, fz_matrix ctm)
{
    if (!ofd_charge_path(ctx, run, path, st, ctm, "a clip"))
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: clip too heavy to draw");
    fz_clip_stroke_path(ctx, run->dev, path, st, ctm, fz_infinite_rect);
}

void ofd_copy_glyph(fz_context *ctx, fz_text *into, const fz_text_span *span, int i)
{
    const fz_text_item &it = span->items[i];
    fz_matrix trm = span->trm;
    trm.e = it.x;
    trm.f = it.y;
    fz_show_glyph(ctx, into, span->font, trm, it.gid, it.ucs, span->wmode, span->bidi_level,
                  (fz_bidi_direction)span->markup_dir, (fz_text_language)span->language);
}

/* A text of the glyphs [from, to) of `text`, counted over its spans. */
static fz_text *ofd_text_piece(fz_context *ctx, const fz_text *text, int64_t from, int64_t to)
{
    fz_text *piece = fz_new_text(ctx);
    fz_try(ctx)
    {
        int64_t n = 0;
        for (const fz_text_span *span = text->head; span && n < to; span = span->next) {
            if (n + span->len <= from) {
                n += span->len;
                continue;
            }
            for (int i = 0; i < span->len && n < to; i++, n++) {
                if (n >= from)
                    ofd_copy_glyph(ctx, piece, span, i);
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, piece);
        fz_rethrow(ctx);
    }
    return piece;
}

/* Fills the glyphs [from, to) of the text as one device call. */
void ofd_fill_text_piece(fz_context *ctx, ofd_run *run, const fz_text *text, int64_t from,
                                int64_t to, fz_matrix ctm, fz_colorspace *cs, const float *color,
                                float alpha, fz_color_params cp)
{
    if (to <= from || ofd_run_stopped(run))
        return;
    fz_text *piece = ofd_text_piece(ctx, text, from, to);
    fz_try(ctx) fz_fill_text(ctx, run->dev, piece, ctm, cs, color, alpha, cp);
    fz_always(ctx) fz_drop_text(ctx, piece);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* A glyph weighed over one band of the picture (see ofd_weigh_over_bands):
 * the run's area is the band's while weigh(span, item) measures it. */
template <typename Weigh>
struct ofd_glyph_in_band {
    fz_context *ctx;
    ofd_run *run;
    Weigh *weigh;
    const fz_text_span *span;
    const fz_text_item *it;

    static double within(void *arg, fz_rect area)
    {
        ofd_glyph_in_band *g = static_cast<ofd_glyph_in_band *>(arg);
        fz_context *ctx = g->ctx;
        ofd_run *run = g->run;
        const fz_rect whole = run->area;
        double work = 0;
        fz_var(work);
        run->area = area;
        run->weighing_band = true;
        fz_try(ctx) work = OFD_GLYPH_WORK + (*g->weigh)(g->span, *g->it);
        fz_always(ctx)
        {
            run->area = whole;
            run->weighing_band = false;
        }
        fz_catch(ctx) fz_rethrow(ctx);
        return work;
    }
};

/* On a picture made in bands, a glyph too heavy for the whole picture is
 * a call in each band it reaches, as a path or a shading is (a Type 3
 * glyph showing a hundred glyphs of the page's height, drawn at zoom 8 or
 * printed at 600 dpi): the heaviest band's weight, *rest the others';
 * `work` as it was when the picture is made whole. */
template <typename Weigh>
static double ofd_glyph_over_bands(fz_context *ctx, ofd_run *run, Weigh &weigh, const fz_text_span *span,
                                   const fz_text_item &it, fz_matrix ctm, double work, double *rest)
{
    *rest = 0;
    /* A glyph left out whatever its size (its procedure too costly to
     * read) stays out. */
    if ((run->bands.rows <= 0 && run->blocks.rows <= 0) || run->weighing_band || !(work < OFD_WORK_CAP))
        return work;
    fz_rect reach = fz_empty_rect;
    fz_try(ctx) reach = fz_bound_glyph(ctx, span->font, it.gid, ofd_item_trm(span, it, ctm));
    fz_catch(ctx) return work;
    ofd_glyph_in_band<Weigh> g = {ctx, run, &weigh, span, &it};
    if (run->bands.rows <= 0) {
        /* In the page view's blocks: the heaviest block's weight is the
         * call, the whole glyph's the page's work, of which each block
         * draws its share. */
        const double heaviest =
            ofd_weigh_over_blocks(reach, run->area, &run->blocks, ofd_glyph_in_band<Weigh>::within, &g);
        if (heaviest > 0 && !(heaviest > OFD_CALL_LIMIT))
            engine_drawing_note_call_within(fmax(work - heaviest, 0.0), 0, false);
        return heaviest > 0 ? heaviest : work;
    }
    const double heaviest =
        ofd_weigh_over_bands(reach, run->area, &run->bands, rest, ofd_glyph_in_band<Weigh>::within, &g);
    /* Reaching no band, it is weighed as before. */
    if (!(heaviest > 0))
        *rest = 0;
    return heaviest > 0 ? heaviest : work;
}

/* Makes the text in the calls its glyphs' weights allow (weigh(span, item)
 * for each glyph; draw(from, to) makes the glyphs [from, to) one call, or
 * the whole text with from = to = -1).  The glyphs are weighed in order;
 * once those not yet made into a call weigh more than a piece, they are
 * one call of their own, and the clock is looked at before the next.  A
 * glyph too heavy by itself is left out.  Ordinary text is one call, the
 * text itself. */
template <typename Weigh, typename Draw>
static bool ofd_text_in_pieces(fz_context *ctx, ofd_run *run, const fz_text *text, const fz_matrix *banded,
                               Weigh weigh, Draw draw)
{
    int64_t n = 0, from = 0;
    double piece = 0, weighed = 0;
    bool split = false, foreseen = false;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; i++, n++) {
            double work = OFD_GLYPH_WORK + (span->items[i].gid < 0 ? 0 : weigh(span, span->items[i]));
            if (work > OFD_CALL_LIMIT) {
                double rest = 0;
                const double heaviest =
                    banded ? ofd_glyph_over_bands(ctx, run, weigh, span, span->items[i], *banded, work, &rest) : work;
                if (!(heaviest > OFD_CALL_LIMIT)) {
                    engine_drawing_note_call(rest, false);
                    engine_drawing_note_band_needed();
                    work = heaviest;
                }
            }
            if (work > OFD_CALL_LIMIT) {
                draw(from, n);
                ofd_charge_work(ctx, run, ofd_work_of(work), "a glyph");
                from = n + 1;
                piece = 0;
                split = true;
                continue;
            }
            if (piece + work > OFD_TEXT_CHUNK && n > from) {
                /* The first piece tells the drawing what the whole text
                 * will weigh if its other glyphs weigh as these did: a
                 * text of tens of seconds ends the drawing early, though
                 * it is drawn piece by piece, the pixels of each made
                 * before the next is weighed (printing, a large page). */
                if (!foreseen) {
                    int64_t glyphs = 0;
                    for (const fz_text_span *s = text->head; s; s = s->next)
                        glyphs += s->len;
                    engine_drawing_foresee((weighed + piece) / (double)n * (double)glyphs);
                    foreseen = true;
                }
                engine_drawing_note_call(piece, false, foreseen);
                draw(from, n);
                ofd_run_check_clock(ctx, run);
                from = n;
                weighed += piece;
                piece = 0;
                split = true;
            }
            piece += work;
            if (ofd_run_stopped(run))
                return false;
        }
    }
    engine_drawing_note_call(piece, false, foreseen);
    if (!split)
        draw(-1, -1);
    else
        draw(from, n);
    return !ofd_run_stopped(run);
}

bool ofd_fill_text(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                   fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    if (!(run->scale > 0)) {
        fz_fill_text(ctx, run->dev, text, ctm, cs, color, alpha, cp);
        return true;
    }
    int64_t piece = 0;
    double work = 0;
    const int64_t light = ofd_light_text_glyphs(ctx, run, text, ctm, &piece, &work);
    if (light >= 0) {
        ofd_fill_light_text(ctx, run, text, light, piece, work, ctm, cs, color, alpha, cp);
        return !ofd_run_stopped(run);
    }
    /* A filled glyph too large for the glyph cache is filled as a path
     * over the picture, which a band cuts. */
    return ofd_text_in_pieces(
        ctx, run, text, &ctm,
        [&](const fz_text_span *span, const fz_text_item &it) { return ofd_cached_glyph_work(ctx, run, span, it, ctm); },
        [&](int64_t from, int64_t to) {
            if (from < 0)
                fz_fill_text(ctx, run->dev, text, ctm, cs, color, alpha, cp);
            else
                ofd_fill_text_piece(ctx, run, text, from, to, ctm, cs, color, alpha, cp);
        });
}

/* What one stroked glyph weighs: MuPDF has FreeType stroke it into a
 * picture of the glyph's whole box (not kept in the glyph cache, and not
 * cut to the page: a glyph tens of thousands of pixels wide is a picture
 * of that size), or strokes its outline as a path when it is larger. */
static double ofd_stroked_glyph_work(fz_context *ctx, ofd_run *run, const fz_text_span *span,
                                     const fz_text_item &it, fz_matrix ctm, const fz_stroke_state *st)
{
    const fz_matrix trm = ofd_item_trm(span, it, ctm);
    const fz_matrix ref = fz_concat(trm, fz_scale((float)run->scale, (float)run->scale));
    double work = OFD_OUTLINE_WORK;
    const ofd_glyph_shape *shape = ofd_glyph_shape_of(ctx, run, span->font, it.gid, trm);
    fz_rect box = fz_empty_rect;
    if (shape && !fz_is_empty_rect(shape->box)) {
        const ofd_glyph_cost c = ofd_measure_glyph(run, *shape, trm);
        const double width = ofd_stroke_px(run, st, ctm);
        work += c.segments * OFD_STROKE_SEGMENT_WORK +
                (c.rows + c.segments * fmin(width, 1e6)) * OFD_STROKE_ROW_WORK * OFD_CACHED_ROW_TIMES;
        box = fz_transform_rect(shape->box, ref);
    } else {
        fz_try(ctx) box = fz_bound_glyph(ctx, span->font, it.gid, ref);
        fz_catch(ctx) box = fz_empty_rect;
        work += OFD_TYPE3_GLYPH_WORK;
    }
    if (!fz_is_empty_rect(box) && !fz_is_infinite_rect(box))
        work += fmin((double)(box.x1 - box.x0) * (box.y1 - box.y0), OFD_WORK_CAP) * OFD_PIXEL_WORK;
    return work;
}

bool ofd_stroke_text(fz_context *ctx, ofd_run *run, const fz_text *text, const fz_stroke_state *st,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    if (!(run->scale > 0)) {
        fz_stroke_text(ctx, run->dev, text, st, ctm, cs, color, alpha, cp);
        return true;
    }
    /* Each glyph is stroked by itself: the text is made in pieces as a
     * filled one is, but into a picture of its whole box, which no band
     * cuts. */
    return ofd_text_in_pieces(
        ctx, run, text, nullptr,
        [&](const fz_text_span *span, const fz_text_item &it) {
            return ofd_stroked_glyph_work(ctx, run, span, it, ctm, st);
        },
        [&](int64_t from, int64_t to) {
            if (from < 0) {
                fz_stroke_text(ctx, run->dev, text, st, ctm, cs, color, alpha, cp);
                return;
            }
            if (to <= from || ofd_run_stopped(run))
                return;
            fz_text *piece = ofd_text_piece(ctx, text, from, to);
            fz_try(ctx) fz_stroke_text(ctx, run->dev, piece, st, ctm, cs, color, alpha, cp);
            fz_always(ctx) fz_drop_text(ctx, piece);
            fz_catch(ctx) fz_rethrow(ctx);
        });
}

double ofd_text_clip_work(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm)
{
    /* A clip is one call: its glyphs are weighed together. */
    double work = 0;
    if (run->scale > 0) {
        for (const fz_text_span *span = text->head; span && work <= OFD_CALL_LIMIT; span = span->next)
            for (int i = 0; i < span->len; i++)
                work += OFD_GLYPH_WORK +
                        (span->items[i].gid < 0 ? 0 : ofd_cached_glyph_work(ctx, run, span, span->items[i], ctm));
    }
    return work;
}

double ofd_weigh_text_clip_over(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm, fz_rect reach,
                                fz_rect area, const ofd_bands *bands, bool blocks, double *rest)
{
    ofd_text_call t = {ctx, run, text, ctm, nullptr, false, true};
    *rest = 0;
    return blocks ? ofd_weigh_over_blocks(reach, area, bands, ofd_text_call_within, &t)
                  : ofd_weigh_over_bands(reach, area, bands, rest, ofd_text_call_within, &t);
}

void ofd_clip_text(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm)
{
    if (!ofd_charge_text_call({ctx, run, text, ctm, nullptr, false, true}, "a text clip"))
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: clip too heavy to draw");
    fz_clip_text(ctx, run->dev, text, ctm, fz_infinite_rect);
}

/* Whether the picture may be decoded in this drawing, not decoded yet:
 * its decoding has a limit of its own (ofd-picture-charge.cpp), and the
 * pictures decoded hold a bounded memory together.  *work and *bytes
 * tell what decoding it costs and holds. */
static bool ofd_decode_fits(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm, double *work,
                            double *bytes)
{
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    bool fits = true;
    *work = ofd_picture_work(ctx, image, ctm, run->scale, &fits);
    *bytes = 0;
    if (!fits) {
        engine_drawing_note_call(*work, true);
        run->refused++;
        if (ofd_picture_unreadable(ctx, image))
            ofd_report_shortfall(ctx, run, "parts not drawn: a JPEG 2000 picture is damaged (its header "
                                 "cannot be read)");
        else
            ofd_report_shortfall(ctx, run, "parts not drawn: more than %.0f units of drawing work in one call "
                                 "(at a picture)", OFD_DECODE_LIMIT);
        return false;
    }
    /* The pictures one drawing decodes are held together (MuPDF keeps
     * each decoded picture while it may be used again): past the bound, a
     * picture is left out rather than decoded beside the others (a page of
     * two PNGs of 67 million pixels with alpha held 537 MB). */
    *bytes = ofd_picture_decoded_bytes(ctx, image, ctm, run->scale);
    if (memo->decoded_bytes + *bytes > OFD_DECODED_BYTES_LIMIT) {
        run->refused++;
        engine_drawing_note_call(0, true);
        ofd_report_shortfall(ctx, run, "parts not drawn: the pictures decoded for the page would hold more "
                             "than %.0f MiB", OFD_DECODED_BYTES_LIMIT / (1024 * 1024));
        return false;
    }
    return true;
}

/* The picture is decoded in this drawing: it is not weighed again.  False
 * when it could not be noted (memory). */
static bool ofd_note_decoded_kept(fz_context *ctx, ofd_run *run, fz_image *image, double bytes)
{
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    memo->decoded_bytes += bytes;
    run->passed++;
    try {
        memo->images.reserve(memo->images.size() + 1);
        memo->decoded.insert(image);
        memo->images.push_back(fz_keep_image(ctx, image));
        return true;
    } catch (...) {
        return false;
    }
}

static void ofd_note_decoded(fz_context *ctx, ofd_run *run, fz_image *image, double bytes)
{
    if (!ofd_note_decoded_kept(ctx, run, image, bytes))
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
}

static bool ofd_decoded(const ofd_run *run, const fz_image *image)
{
    return run->memo && run->memo->decoded.count(image);
}

bool ofd_charge_picture(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm)
{
    /* Decoded once (MuPDF keeps the picture), covering its box each time. */
    if (run->scale > 0) {
        if (!ofd_decoded(run, image)) {
            double work = 0, bytes = 0;
            if (!ofd_decode_fits(ctx, run, image, ctm, &work, &bytes))
                return false;
            engine_drawing_note_call(work, false);
            ofd_note_decoded(ctx, run, image, bytes);
        }
        if (!ofd_charge_cover(ctx, run, fz_transform_rect(fz_unit_rect, ctm), 2, "a picture"))
            return false;
    }
    return true;
}

bool ofd_fill_image(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm, float alpha)
{
    if (!ofd_charge_picture(ctx, run, image, ctm))
        return false;
    fz_fill_image(ctx, run->dev, image, ctm, alpha, fz_default_color_params);
    return true;
}

bool ofd_fill_shade(fz_context *ctx, ofd_run *run, fz_shade *shade, fz_matrix ctm, float alpha)
{
    if (run->scale > 0) {
        /* Filled within the clip in force: the path it fills; as one call,
         * over no more than the picture it is drawn into. */
        const fz_rect scissor = fz_device_current_scissor(ctx, run->dev);
        double in_picture = 0;
        const double work =
            ofd_weigh_shade(ctx, shade, ctm, scissor, run->scale, run->area, run->window, &in_picture);
        if (run->bands.rows <= 0) {
            if (!ofd_charge_work_within(ctx, run, ofd_work_of(work), ofd_work_of(in_picture), "a shading"))
                return false;
        } else {
            /* Made in bands: the heaviest band is the call judged. */
            double rest = 0;
            const double heaviest = ofd_weigh_shade_in_bands(ctx, shade, ctm, scissor, run->scale, run->area,
                                                             run->window, &run->bands, &rest);
            if (!ofd_charge_work(ctx, run, ofd_work_of(heaviest), "a shading"))
                return false;
            engine_drawing_note_call(rest, false);
            if (in_picture > ENGINE_CALL_LIMIT)
                engine_drawing_note_band_needed();
        }
    }
    fz_fill_shade(ctx, run->dev, shade, ctm, alpha, fz_default_color_params);
    return true;
}

extern "C" ZEL_API int zel_get_glyph_outlines_read_for_test(void)
{
    return __atomic_load_n(&g_glyph_outlines_read, __ATOMIC_RELAXED);
}

extern "C" ZEL_API int zel_get_glyph_outline_read_said_for_test(char *said, size_t size)
{
    pthread_mutex_lock(&g_glyph_read_lock);
    if (said && size > 0 && !g_glyph_read_last.any)
        said[0] = 0;
    else if (said && size > 0)
        snprintf(said, size, "glyph %d of %s at %.1f px", g_glyph_read_last.gid, g_glyph_read_last.font,
                 g_glyph_read_last.em_px);
    pthread_mutex_unlock(&g_glyph_read_lock);
    return __atomic_load_n(&g_glyph_outlines_read, __ATOMIC_RELAXED);
}
