// What MuPDF's rasteriser really spends on the shapes the OFD page budget
// charges: the measurement behind the constants of ofd-charge.cpp.  Each
// shape is drawn into the reference raster (A4 at 96 dpi, 794 x 1123
// pixels) by MuPDF's draw device, and the thread's processor time is
// divided by what the shape is made of.  The charge's unit is about
// 200 ns: the page's budget of 8,000,000 units is about 1.6 s.
// Build in a Release build directory and run
//   cmake --build <dir> --target bench-draw-charge
#include <mupdf/fitz.h>

#include <math.h>
#include <stdio.h>
#include <time.h>

#include <initializer_list>

namespace {

const int kWidth = 794, kHeight = 1123;
const float kBlack[3] = {0, 0, 0};

double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Seconds of processor time drawing each path `repeat` times takes, the
// best of `runs` runs on a fresh white page.
double timePaths(fz_context *ctx, fz_path **paths, int count, const fz_stroke_state *stroke, int repeat,
                 int runs = 3)
{
    double best = 1e9;
    for (int run = 0; run < runs; run++) {
        fz_pixmap *pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), kWidth, kHeight, nullptr, 1);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        fz_device *dev = fz_new_draw_device(ctx, fz_identity, pix);
        const double t0 = threadSeconds();
        for (int r = 0; r < repeat; r++)
            for (int i = 0; i < count; i++) {
                if (stroke)
                    fz_stroke_path(ctx, dev, paths[i], stroke, fz_identity, fz_device_rgb(ctx), kBlack, 1,
                                   fz_default_color_params);
                else
                    fz_fill_path(ctx, dev, paths[i], 0, fz_identity, fz_device_rgb(ctx), kBlack, 1,
                                 fz_default_color_params);
            }
        const double t = threadSeconds() - t0;
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        best = t < best ? t : best;
    }
    return best;
}

double timePath(fz_context *ctx, fz_path *path, const fz_stroke_state *stroke, int repeat = 1, int runs = 3)
{
    return timePaths(ctx, &path, 1, stroke, repeat, runs);
}

} // namespace

int main()
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_stroke_state *thin = fz_new_stroke_state(ctx);
    thin->linewidth = 0.1f * 96 / 25.4f; // 0.1 mm

    // Short segments: 1,000 separate zig-zags of 19 segments 2 px long.
    static fz_path *zigzags[1000];
    for (int i = 0; i < 1000; i++) {
        zigzags[i] = fz_new_path(ctx);
        const float x = (float)(i * 7 % 750), y = (float)(i * 13 % 1100);
        fz_moveto(ctx, zigzags[i], x, y);
        for (int k = 1; k < 20; k++)
            fz_lineto(ctx, zigzags[i], x + k * 2, y + (k % 2) * 2);
    }
    const double segs = 1000.0 * 19 * 10;
    printf("short segments: filled %.0f ns, stroked %.0f ns each\n",
           timePaths(ctx, zigzags, 1000, nullptr, 10) / segs * 1e9,
           timePaths(ctx, zigzags, 1000, thin, 10) / segs * 1e9);

    // Long segments, from the page's top to its bottom: per row crossed,
    // with as many edges active on every row as there are lines.
    for (int lines : {10, 100, 1000, 10000}) {
        fz_path *p = fz_new_path(ctx);
        fz_moveto(ctx, p, 0, 0);
        for (int i = 1; i <= lines; i++)
            fz_lineto(ctx, p, (float)i / lines * 790, (i % 2) ? (float)kHeight : 0.0f);
        const int repeat = 10000 / lines + 1;
        const double rows = (double)lines * kHeight * repeat;
        printf("long segments, %5d active: filled %.0f ns, stroked %.0f ns per row crossed\n", lines,
               timePath(ctx, p, nullptr, repeat) / rows * 1e9, timePath(ctx, p, thin, repeat) / rows * 1e9);
        fz_drop_path(ctx, p);
    }

    // Short edges crowded on the same rows: triangles in a band 11 rows
    // high, as the outlines of a long text clip or a stack of glyphs are.
    for (int n : {1000, 10000, 100000, 200000}) {
        fz_path *p = fz_new_path(ctx);
        for (int i = 0; i < n; i++) {
            const float x = 20 + 700.0f * i / n;
            fz_moveto(ctx, p, x, 100);
            fz_lineto(ctx, p, x + 3, 105.5f);
            fz_lineto(ctx, p, x, 111);
            fz_closepath(ctx, p);
        }
        const double edgeRows = n * 2.0 * 11; // the edges cross 22 rows per triangle
        printf("crowded edges, %6d active: filled %.0f ns per row crossed\n", 2 * n,
               timePath(ctx, p, nullptr, 1, n > 10000 ? 1 : 3) / edgeRows * 1e9);
        fz_drop_path(ctx, p);
    }

    // Covered pixels: the page filled 50 times.
    fz_path *page = fz_new_path(ctx);
    fz_rectto(ctx, page, 0, 0, kWidth, kHeight);
    printf("covered pixels: %.2f ns each\n",
           timePath(ctx, page, nullptr, 50) / (50.0 * kWidth * kHeight) * 1e9);

    // A glyph-sized outline of 30,000 points zig-zagging across a
    // 1,000-pixel em, as MuPDF fills a glyph too large for its cache.
    fz_path *glyph = fz_new_path(ctx);
    fz_moveto(ctx, glyph, 50, 50);
    for (int i = 1; i < 30000; i++)
        fz_lineto(ctx, glyph, 50 + i / 30000.0f * 700, (i % 2) ? 1050.0f : 50.0f);
    fz_closepath(ctx, glyph);
    const double glyphTime = timePath(ctx, glyph, nullptr, 1, 1);
    printf("outline of 30,000 points, 1,000 rows high: %.2f s (%.0f ns per row crossed)\n", glyphTime,
           glyphTime / (30000.0 * 1000) * 1e9);

    for (fz_path *p : zigzags)
        fz_drop_path(ctx, p);
    fz_drop_path(ctx, page);
    fz_drop_path(ctx, glyph);
    fz_drop_stroke_state(ctx, thin);
    fz_drop_context(ctx);
    return 0;
}
