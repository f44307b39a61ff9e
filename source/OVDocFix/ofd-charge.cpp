/*
 * ofd-charge.cpp: the page's work budget, charged where every drawing
 * road meets: the device calls the reader makes.
 *
 * A path, a clip, a text, a picture or a shading costs what the renderer
 * will do for it, each time it is drawn (inside a composite unit, a
 * template, a pattern or an annotation alike): the rows every edge of a
 * path crosses, weighted by how many edges are active at once, its
 * segments, and the pixels it covers; a glyph its outline's points and
 * reach at the drawn size when it is rasterised (once into the glyph
 * cache, or every time when it is made into a path, as text clips are).
 * Behind the budget, a page whose drawing passes a few seconds of the
 * thread's processor time is cut short between objects.
 *
 * The unit is about 200 ns of MuPDF's rasteriser on the reference raster
 * (the page drawn at the size of A4 at 96 dpi, 794 x 1123 pixels), so the
 * page's 8,000,000 are about 1.6 s of rasterising.  Measured with
 * bench/draw-charge (Release build, this machine, MuPDF 1.21, loaded):
 *   - an edge crossing a row, filled: 110-240 ns with 10 to 10,000 edges
 *     active on the row; crowded into the same few rows, 105 ns with
 *     2,000 active, 165 ns with 20,000, 390 ns with 200,000 and 1,120 ns
 *     with 400,000 (the active list is sorted on each of its 15 sub-rows
 *     and no longer fits the caches)
 *   - a stroked row (the line's two sides): 220-310 ns
 *   - a short segment (2 px, with its rows): filled 240 ns, stroked 660 ns
 *   - a covered pixel: 0.67 ns (the budget charges 1.8 ns: blending,
 *     groups and masks cost more)
 *   - an outline of 30,000 points 1,000 rows high: 4.9 s, 160 ns a row
 * The charge comes within about twice these on every shape measured,
 * mostly above them.
 */
#include "ofd-imp.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/* ---- the constants of the charge, in units of about 200 ns ----------- */

/* Area of the reference raster, in pixels: A4 at 96 dpi. */
static const double OFD_REFERENCE_PIXELS = 794.0 * 1123.0;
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
/* Making a glyph's outline (the font's data read and scaled). */
static const double OFD_OUTLINE_WORK = 5;
/* A pixel of a picture decoded (once per drawing of the page). */
static const double OFD_IMAGE_PIXEL_WORK = 0.05;
/* A shading costs per pixel several times a flat fill. */
static const double OFD_SHADE_COVER_TIMES = 4;
/* A point of a mesh shading: each triangle is set up and rasterised on its
 * own however small it is drawn (a 100,000-point Gouraud mesh filled 1 mm
 * wide took some 650 ns a point). */
static const double OFD_MESH_POINT_WORK = 3.5;
/* Glyphs up to this size (em, reference pixels) are rasterised once into
 * MuPDF's glyph cache (which keeps them up to 256 device pixels: half of
 * it leaves room for zoom); larger ones are filled as paths every time. */
static const double OFD_CACHED_GLYPH_PX = 128;
/* Processor time a drawing of a page may take by default, in ms. */
static const int64_t OFD_DEFAULT_DRAWING_MS = 5000;

static const double OFD_WORK_CAP = 1e15;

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

/* ---- the budget -------------------------------------------------------- */

bool ofd_charge_work(fz_context *ctx, ofd_run *run, int64_t amount, const char *what)
{
    const int64_t budget = ofd_default_limits().max_page_work;
    run->work += amount;
    if (run->work <= budget)
        return true;
    if (!run->cut)
        ofd_report_shortfall(ctx, run, "page cut short: more than %lld units of drawing work "
                             "(at %s)", (long long)budget, what);
    run->cut = true;
    return false;
}

bool ofd_charge_cover(fz_context *ctx, ofd_run *run, fz_rect box, double times, const char *what)
{
    if (!(run->area_size > 0) || !(times > 0))
        return true;
    fz_rect r = fz_intersect_rect(box, run->area);
    if (fz_is_empty_rect(r))
        return true;
    return ofd_charge_cover_area(ctx, run, (double)(r.x1 - r.x0) * (r.y1 - r.y0) * times, what);
}

bool ofd_charge_cover_area(fz_context *ctx, ofd_run *run, double area, const char *what)
{
    if (!(run->area_size > 0) || !(area > 0))
        return true;
    double work = area / run->area_size * OFD_PAGE_COVER_WORK;
    return ofd_charge_work(ctx, run, ofd_work_of(work), what);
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
    run->scale = run->area_size > 0 ? sqrt(OFD_REFERENCE_PIXELS / run->area_size) : 0;
    const int64_t now = ofd_thread_ns();
    run->deadline = now > 0 ? now + ofd_drawing_time_limit() * 1000000 : 0;
    run->work_at_clock = run->work;
}

bool ofd_run_stopped(const ofd_run *run)
{
    return run->cut || (run->cookie && run->cookie->abort);
}

void ofd_run_check_clock(fz_context *ctx, ofd_run *run)
{
    /* Reading the clock is a system call: every 16 objects, or sooner
     * after a costly one. */
    if (!run->deadline || run->cut ||
        ((run->objects & 15) != 0 && run->work - run->work_at_clock < 100000))
        return;
    run->work_at_clock = run->work;
    if (ofd_thread_ns() <= run->deadline)
        return;
    ofd_report_shortfall(ctx, run, "page cut short: more than %lld ms of processor time",
                         (long long)ofd_drawing_time_limit());
    run->cut = true;
}

/* ---- what a path costs ------------------------------------------------- */

/* A path's shape as the rasteriser meets it, in reference pixels. */
struct ofd_path_measure {
    fz_matrix m;            /* to reference pixels */
    double top, bottom;     /* the page's rows */
    double segments = 0;    /* edges after curves are flattened */
    double rows = 0;        /* rows the edges cross within the page */
    double length = 0;      /* along the path (for dashes) */
    double y0 = 1e300, y1 = -1e300; /* rows the path spans within the page */
    fz_point at = {0, 0}, start = {0, 0};
};

static void ofd_measure_edge(ofd_path_measure *pm, fz_point a, fz_point b)
{
    const double lo = fmax(fmin(a.y, b.y), pm->top), hi = fmin(fmax(a.y, b.y), pm->bottom);
    if (hi > lo) {
        pm->rows += hi - lo + 1;
        pm->y0 = fmin(pm->y0, lo);
        pm->y1 = fmax(pm->y1, hi);
    } else if (hi == lo) {
        pm->rows += 1;
    }
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    pm->length += sqrt(dx * dx + dy * dy);
}

static void ofd_measure_moveto(fz_context *, void *arg, float x, float y)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    pm->at = pm->start = fz_transform_point_xy(x, y, pm->m);
}

static void ofd_measure_lineto(fz_context *, void *arg, float x, float y)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    fz_point p = fz_transform_point_xy(x, y, pm->m);
    pm->segments += 1;
    ofd_measure_edge(pm, pm->at, p);
    pm->at = p;
}

static void ofd_measure_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2,
                                float x3, float y3)
{
    ofd_path_measure *pm = static_cast<ofd_path_measure *>(arg);
    fz_point p1 = fz_transform_point_xy(x1, y1, pm->m), p2 = fz_transform_point_xy(x2, y2, pm->m),
             p3 = fz_transform_point_xy(x3, y3, pm->m);
    /* A curve is flattened into lines about as many as the square root of
     * its size in pixels; its edges cross at most the rows of its control
     * polygon. */
    const double before = pm->length;
    ofd_measure_edge(pm, pm->at, p1);
    ofd_measure_edge(pm, p1, p2);
    ofd_measure_edge(pm, p2, p3);
    pm->segments += 1 + fmin(256.0, sqrt((pm->length - before) / 2));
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

/* Measures the path drawn through ctm; false when the run has no page to
 * reckon against (nothing is then charged). */
static bool ofd_measure_path(fz_context *ctx, const ofd_run *run, const fz_path *path, fz_matrix ctm,
                             ofd_path_measure *pm)
{
    if (!(run->scale > 0))
        return false;
    const fz_matrix ref = fz_scale((float)run->scale, (float)run->scale);
    pm->m = fz_concat(ctm, ref);
    pm->top = run->area.y0 * run->scale;
    pm->bottom = run->area.y1 * run->scale;
    fz_walk_path(ctx, path, &ofd_measure_walker, pm);
    return true;
}

static double ofd_measure_active(const ofd_path_measure &pm)
{
    return pm.y1 > pm.y0 ? pm.rows / (pm.y1 - pm.y0 + 1) : pm.rows;
}

/* The line's width in reference pixels. */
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

/* Charges the path drawn (st: stroked) through ctm, with the pixels it
 * covers; false once the budget is spent. */
static bool ofd_charge_path(fz_context *ctx, ofd_run *run, const fz_path *path, const fz_stroke_state *st,
                            fz_matrix ctm, const char *what)
{
    ofd_path_measure pm;
    if (!ofd_measure_path(ctx, run, path, ctm, &pm))
        return true;
    if (!ofd_charge_work(ctx, run, ofd_work_of(ofd_path_work(run, pm, st, ctm)), what))
        return false;
    fz_rect box = fz_bound_path(ctx, path, nullptr, ctm);
    if (!st)
        return ofd_charge_cover(ctx, run, box, 1, what);
    /* A stroke covers a band of its width along the box's sides. */
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    const double width = ofd_stroke_px(run, st, ctm) / run->scale;
    const double times = w * h > 0 ? fmin(1.0, 2 * (w + h) * width / (w * h)) : 0;
    box = fz_expand_rect(box, (float)fmin(width, 1e6));
    return ofd_charge_cover(ctx, run, box, times, what);
}

/* ---- what glyphs cost -------------------------------------------------- */

/* A glyph's outline in glyph space (an em is 1), measured once. */
struct ofd_glyph_shape {
    double lines = 0, curves = 0;
    double reach_x = 0, reach_y = 0; /* along each axis, summed */
    fz_rect box = fz_empty_rect;
};

struct ofd_glyph_key {
    const fz_font *font;
    int gid;
    int size; /* quarter pixels of the em, for the rasterised set; 0 otherwise */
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

struct ofd_charge_memo {
    std::unordered_map<ofd_glyph_key, ofd_glyph_shape, ofd_glyph_key_hash> shapes;
    std::unordered_set<ofd_glyph_key, ofd_glyph_key_hash> rasterised;
    std::unordered_set<const fz_image *> decoded;
    std::vector<fz_font *> fonts; /* kept while their glyphs are keys */
    std::vector<fz_image *> images;
};

void ofd_drop_charge_memo(fz_context *ctx, ofd_run *run)
{
    ofd_charge_memo *memo = run->memo;
    run->memo = nullptr;
    if (!memo)
        return;
    for (fz_font *f : memo->fonts)
        fz_drop_font(ctx, f);
    for (fz_image *i : memo->images)
        fz_drop_image(ctx, i);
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

struct ofd_glyph_walk {
    ofd_glyph_shape *shape;
    fz_point at, start;
};

static void ofd_glyph_reach(ofd_glyph_walk *w, fz_point p)
{
    w->shape->reach_x += fabs((double)p.x - w->at.x);
    w->shape->reach_y += fabs((double)p.y - w->at.y);
    w->at = p;
}

static void ofd_glyph_moveto(fz_context *, void *arg, float x, float y)
{
    ofd_glyph_walk *w = static_cast<ofd_glyph_walk *>(arg);
    w->at = w->start = fz_make_point(x, y);
}

static void ofd_glyph_lineto(fz_context *, void *arg, float x, float y)
{
    ofd_glyph_walk *w = static_cast<ofd_glyph_walk *>(arg);
    w->shape->lines += 1;
    ofd_glyph_reach(w, fz_make_point(x, y));
}

static void ofd_glyph_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3,
                              float y3)
{
    ofd_glyph_walk *w = static_cast<ofd_glyph_walk *>(arg);
    w->shape->curves += 1;
    ofd_glyph_reach(w, fz_make_point(x1, y1));
    ofd_glyph_reach(w, fz_make_point(x2, y2));
    ofd_glyph_reach(w, fz_make_point(x3, y3));
}

static void ofd_glyph_close(fz_context *, void *arg)
{
    ofd_glyph_walk *w = static_cast<ofd_glyph_walk *>(arg);
    w->shape->lines += 1;
    ofd_glyph_reach(w, w->start);
}

static const fz_path_walker ofd_glyph_walker = {ofd_glyph_moveto, ofd_glyph_lineto, ofd_glyph_curveto,
                                                ofd_glyph_close, nullptr, nullptr, nullptr, nullptr};

/* The glyph's outline, measured on first use in this drawing; null when it
 * has none (a space, a font without outlines). */
static const ofd_glyph_shape *ofd_glyph_shape_of(fz_context *ctx, ofd_run *run, fz_font *font, int gid)
{
    if (gid < 0 || !font)
        return nullptr;
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    const ofd_glyph_key key = {font, gid, 0};
    auto found = memo->shapes.find(key);
    if (found != memo->shapes.end())
        return &found->second;
    ofd_glyph_shape shape;
    fz_path *outline = nullptr;
    fz_var(outline);
    fz_try(ctx)
    {
        outline = fz_outline_glyph(ctx, font, gid, fz_identity);
        if (outline) {
            ofd_glyph_walk w = {&shape, {0, 0}, {0, 0}};
            fz_walk_path(ctx, outline, &ofd_glyph_walker, &w);
            shape.box = fz_bound_path(ctx, outline, nullptr, fz_identity);
        }
    }
    fz_always(ctx) fz_drop_path(ctx, outline);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        /* A glyph that cannot be outlined draws nothing, and costs its
         * placing only. */
    }
    const ofd_glyph_shape *kept = nullptr;
    try {
        memo->fonts.reserve(memo->fonts.size() + 1);
        kept = &memo->shapes.emplace(key, shape).first->second;
        if ((memo->fonts.empty() || memo->fonts.back() != font) &&
            std::find(memo->fonts.begin(), memo->fonts.end(), font) == memo->fonts.end())
            memo->fonts.push_back(fz_keep_font(ctx, font));
    } catch (...) {
        kept = nullptr;
    }
    if (!kept)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    return kept;
}

/* A glyph drawn through trm (glyph space to device), in reference pixels:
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

static bool ofd_remember(fz_context *, std::unordered_set<ofd_glyph_key, ofd_glyph_key_hash> &set,
                         const ofd_glyph_key &key)
{
    try {
        set.insert(key);
        return true;
    } catch (...) {
        return false;
    }
}

/* Charges the rasterising of the text's glyph outlines.  outline: each
 * glyph every time, all in one path (filled, or stroked with st);
 * otherwise only glyphs not yet in the glyph cache, each by itself. */
static bool ofd_charge_glyphs(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                              bool outline, const fz_stroke_state *st, const char *what)
{
    if (!(run->scale > 0))
        return true;
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    double segments = 0, rows = 0, work = 0, y0 = 1e300, y1 = -1e300;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; i++) {
            const fz_text_item &it = span->items[i];
            if (it.gid < 0)
                continue;
            fz_matrix trm = span->trm;
            trm.e = it.x;
            trm.f = it.y;
            trm = fz_concat(trm, ctm);
            const bool known = memo->shapes.count({span->font, it.gid, 0}) != 0;
            const ofd_glyph_shape *shape = ofd_glyph_shape_of(ctx, run, span->font, it.gid);
            double here = known ? 0 : OFD_OUTLINE_WORK;
            if (shape) {
                ofd_glyph_cost c = ofd_measure_glyph(run, *shape, trm);
                if (outline) {
                    /* Filled or clipped, the outlines of glyphs off the
                     * page are left out of the path (ofd-text.cpp). */
                    here += OFD_OUTLINE_WORK;
                    if (st ? c.shows : c.on_page) {
                        segments += c.segments;
                        rows += c.rows;
                        y0 = fmin(y0, c.y0);
                        y1 = fmax(y1, c.y1);
                    }
                } else if (c.shows) {
                    const ofd_glyph_key seen = {span->font, it.gid,
                                                (int)fmin(4 * c.em, 1e9)};
                    const bool cached = c.em <= OFD_CACHED_GLYPH_PX;
                    if (!cached || memo->rasterised.count(seen) == 0) {
                        const double active = c.rows / (c.y1 - c.y0 + 1);
                        here += OFD_CALL_WORK + c.segments * OFD_FILL_SEGMENT_WORK +
                                c.rows * OFD_FILL_ROW_WORK * ofd_active_weight(active);
                        if (cached && !ofd_remember(ctx, memo->rasterised, seen))
                            fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
                    }
                }
            }
            work += here;
            /* Charged as it goes: a text of many costly glyphs stops at
             * the budget, not after measuring them all. */
            if (work >= 10000) {
                if (!ofd_charge_work(ctx, run, ofd_work_of(work), what))
                    return false;
                work = 0;
            }
        }
    }
    if (outline && rows > 0) {
        /* All the outlines are one path: the edges of every glyph on a
         * line are active together. */
        const double active = y1 > y0 ? rows / (y1 - y0 + 1) : rows;
        const double weight = ofd_active_weight(active);
        if (st) {
            ofd_path_measure pm;
            pm.segments = segments;
            pm.rows = rows;
            pm.y0 = y0;
            pm.y1 = y1;
            work += ofd_path_work(run, pm, st, ctm);
        } else {
            work += OFD_CALL_WORK + segments * OFD_FILL_SEGMENT_WORK + rows * OFD_FILL_ROW_WORK * weight;
        }
    }
    return ofd_charge_work(ctx, run, ofd_work_of(work), what);
}

bool ofd_charge_text_outline(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                             const fz_stroke_state *st, const char *what)
{
    return ofd_charge_glyphs(ctx, run, text, ctm, true, st, what);
}

bool ofd_glyph_may_show(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm)
{
    if (!(run->area_size > 0))
        return true;
    const ofd_glyph_shape *shape = ofd_glyph_shape_of(ctx, run, font, gid);
    if (!shape)
        return true;
    if (fz_is_empty_rect(shape->box))
        return false;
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
    if (!ofd_charge_path(ctx, run, path, nullptr, ctm, "a clip"))
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: page budget spent");
    fz_clip_path(ctx, run->dev, path, even_odd, ctm, fz_infinite_rect);
}

void ofd_clip_stroke_path(fz_context *ctx, ofd_run *run, const fz_path *path,
                          const fz_stroke_state *st, fz_matrix ctm)
{
    if (!ofd_charge_path(ctx, run, path, st, ctm, "a clip"))
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: page budget spent");
    fz_clip_stroke_path(ctx, run->dev, path, st, ctm, fz_infinite_rect);
}

bool ofd_fill_text(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                   fz_colorspace *cs, const float *color, float alpha)
{
    if (!ofd_charge_glyphs(ctx, run, text, ctm, false, nullptr, "a text"))
        return false;
    fz_fill_text(ctx, run->dev, text, ctm, cs, color, alpha, fz_default_color_params);
    return true;
}

bool ofd_stroke_text(fz_context *ctx, ofd_run *run, const fz_text *text, const fz_stroke_state *st,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha)
{
    /* A stroked glyph is its outline stroked, each glyph by itself. */
    if (!ofd_charge_glyphs(ctx, run, text, ctm, true, st, "a text"))
        return false;
    fz_stroke_text(ctx, run->dev, text, st, ctm, cs, color, alpha, fz_default_color_params);
    return true;
}

void ofd_clip_text(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm)
{
    if (!ofd_charge_glyphs(ctx, run, text, ctm, false, nullptr, "a text clip"))
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: page budget spent");
    fz_clip_text(ctx, run->dev, text, ctm, fz_infinite_rect);
}

bool ofd_fill_image(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm, float alpha)
{
    /* Decoded once (MuPDF keeps the picture), covering its box each time. */
    ofd_charge_memo *memo = ofd_memo(ctx, run);
    if (!memo->decoded.count(image)) {
        const double pixels = (double)image->w * image->h;
        if (!ofd_charge_work(ctx, run, ofd_work_of(pixels * OFD_IMAGE_PIXEL_WORK), "a picture"))
            return false;
        bool kept = false;
        try {
            memo->images.reserve(memo->images.size() + 1);
            memo->decoded.insert(image);
            memo->images.push_back(fz_keep_image(ctx, image));
            kept = true;
        } catch (...) {
        }
        if (!kept)
            fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    if (!ofd_charge_cover(ctx, run, fz_transform_rect(fz_unit_rect, ctm), 1, "a picture"))
        return false;
    fz_fill_image(ctx, run->dev, image, ctm, alpha, fz_default_color_params);
    return true;
}

/* The points of a mesh shading as the engine writes them (ofd-shade.cpp:
 * a flag byte in type 4, two 32-bit coordinates, 16-bit components); 0
 * for any other shading. */
static double ofd_mesh_points(fz_context *ctx, const fz_shade *shade)
{
    if (shade->type < FZ_MESH_TYPE4 || shade->type > FZ_MESH_TYPE7 || !shade->buffer || !shade->buffer->buffer)
        return 0;
    const size_t each = (shade->type == FZ_MESH_TYPE4 ? 1 : 0) + 8 + 2 * (size_t)fz_colorspace_n(ctx, shade->colorspace);
    return (double)(shade->buffer->buffer->len / each);
}

bool ofd_fill_shade(fz_context *ctx, ofd_run *run, fz_shade *shade, fz_matrix ctm, float alpha)
{
    const double points = ofd_mesh_points(ctx, shade);
    if (points > 0 && !ofd_charge_work(ctx, run, ofd_work_of(points * OFD_MESH_POINT_WORK), "a shading"))
        return false;
    if (!ofd_charge_cover(ctx, run, fz_bound_shade(ctx, shade, ctm), OFD_SHADE_COVER_TIMES, "a shading"))
        return false;
    fz_fill_shade(ctx, run->dev, shade, ctm, alpha, fz_default_color_params);
    return true;
}
