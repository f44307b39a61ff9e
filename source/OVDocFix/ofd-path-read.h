/*
 * ofd-path-read.h: a path's commands read without MuPDF's walker.
 *
 * fz_walk_path calls back for every command of a path: about 36
 * instructions a segment before the callback does anything, which is more
 * than weighing the segment costs.  Real pages fill paths of tens of
 * thousands of segments, each weighed before it is drawn, so the weighing
 * reads the commands of a path under construction (the interpreter's and
 * the reader's paths: two plain arrays, commands and coordinates) itself,
 * with its measure inlined, and calls it exactly as the walker would.
 *
 * MuPDF keeps those arrays' layout to itself.  It is read only for the
 * MuPDF this engine is built with (1.21), only for paths long enough to
 * matter, and only once a check at the first of them
 * (ofd_path_arrays_readable) has found it so: the sizes MuPDF reports
 * for a path agree with the arrays read, and the calls made by reading
 * paths of every kind of command are the walker's, argument for argument.
 * A path packed into a display list, a command not known, or a failed
 * check: the walker is used.
 */
#ifndef OFD_PATH_READ_H
#define OFD_PATH_READ_H

#include <mupdf/fitz.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR == 21
#define OFD_PATH_ARRAYS_KNOWN 1
#else
#define OFD_PATH_ARRAYS_KNOWN 0
#endif

/* A path under construction as MuPDF 1.21 lays it out. */
struct ofd_path_arrays {
    int8_t refs;
    uint8_t packed; /* 0 while the path is not packed */
    int cmd_len, cmd_cap;
    unsigned char *cmds;
    int coord_len, coord_cap;
    float *coords;
    fz_point current, begin;
};

/* Whether the path is one under construction, laid out as arrays: a path
 * packed into a display list may lie at any four bytes, so its kind is
 * read as a byte before it is read as arrays at all. */
inline bool ofd_path_is_arrays(const fz_path *path)
{
    return reinterpret_cast<const uint8_t *>(path)[offsetof(ofd_path_arrays, packed)] == 0 &&
           reinterpret_cast<uintptr_t>(path) % alignof(ofd_path_arrays) == 0;
}

/* Whether the five commands at `p` draw a rectangle as four lines along
 * the axes, closed, begun along a column (FromColumn) or a row. */
template <bool FromColumn>
inline bool ofd_axis_rectangle_at(const unsigned char *p)
{
    uint32_t first, form;
    memcpy(&first, p, 4);
    memcpy(&form, FromColumn ? "MIHI" : "MHIH", 4);
    return first == form && p[4] == (FromColumn ? 'h' : 'i');
}

/* Reads the run of such rectangles, all begun the same way round, that
 * begins at command i and coordinate k (the first is there): each a
 * moveto, four lines and a close, as the walker gives them. */
template <bool FromColumn, typename Sink>
inline void ofd_read_axis_rectangles(Sink &sink, const unsigned char *cmds, int n, const float *c, int len, int &i,
                                     int &k)
{
    const unsigned char *p = cmds + i, *const last = cmds + (n - 5);
    const float *r = c + k, *const last_r = c + (len - 6);
    do {
        sink.moveto(r[0], r[1]);
        if (FromColumn) {
            sink.vertical(r[0], r[2]);
            sink.horizontal(r[3], r[2]);
            sink.vertical(r[3], r[4]);
            sink.horizontal(r[5], r[4]);
        } else {
            sink.horizontal(r[2], r[1]);
            sink.vertical(r[2], r[3]);
            sink.horizontal(r[4], r[3]);
            sink.vertical(r[4], r[5]);
        }
        sink.close();
        p += 5;
        r += 6;
    } while (p <= last && r <= last_r && ofd_axis_rectangle_at<FromColumn>(p));
    i = (int)(p - cmds);
    k = (int)(r - c);
}

/* Whether paths' arrays may be read here (checked once, at first call). */
bool ofd_path_arrays_readable(fz_context *ctx);

/* Reads the path's commands into `out`, as fz_walk_path does with a
 * walker that has only moveto, lineto, curveto and close: false, `out`
 * untouched, when the path must be walked instead.  A line along a row
 * or a column (most of a large path's, which MuPDF stores with the one
 * coordinate that changes) is given to the sink's horizontal or vertical,
 * with both ends' coordinates as lineto would have them.  The measure is
 * taken in a copy of its own: the coordinates are floats, and a measure
 * kept where they might be would be read back from memory at every
 * point.  `checked` skips the check (the check's own use). */
template <typename Sink>
inline bool ofd_read_path_arrays(fz_context *ctx, const fz_path *path, Sink *out, bool checked = false)
{
#if OFD_PATH_ARRAYS_KNOWN
    /* A path of fewer than 256 commands is walked: it costs little either
     * way, and a page of such paths never pays for the check.  MuPDF says
     * so itself: it would pack any other path open, in a copy of the
     * whole structure. */
    if (!checked && (fz_packed_path_size(path) != (int)sizeof(ofd_path_arrays) || !ofd_path_arrays_readable(ctx)))
        return false;
    if (!ofd_path_is_arrays(path))
        return false;
    const ofd_path_arrays *p = reinterpret_cast<const ofd_path_arrays *>(path);
    const int n = p->cmd_len, len = p->coord_len;
    const unsigned char *cmds = p->cmds;
    const float *c = p->coords;
    if (n <= 0)
        return n == 0;
    if (!cmds || len < 0 || (len > 0 && !c))
        return false;
    Sink sink = *out;
    float x = 0, y = 0, sx = 0, sy = 0;
    int k = 0;
    for (int i = 0; i < n; i++) {
        /* A command's closing form is its lower case (a rectangle closes
         * without one). */
        const unsigned char cmd = cmds[i];
        /* Rectangles drawn as four lines along the axes and closed, as
         * forms and tables draw their cells (MuPDF keeps 'R' for the ones
         * drawn as rectangles): a run of them is read a rectangle at a
         * time, one test of five commands' bytes and six coordinates where
         * each command alone would pay its own. */
        if (cmd == 'M' && k + 6 <= len && n - i >= 5) {
            const bool column = ofd_axis_rectangle_at<true>(cmds + i);
            if (column || ofd_axis_rectangle_at<false>(cmds + i)) {
                if (column)
                    ofd_read_axis_rectangles<true>(sink, cmds, n, c, len, i, k);
                else
                    ofd_read_axis_rectangles<false>(sink, cmds, n, c, len, i, k);
                /* Closed: where the last one began. */
                x = sx = c[k - 6];
                y = sy = c[k - 5];
                i--; /* the loop's own step */
                continue;
            }
        }
        /* Lines along the axes first, most of a large path. */
        if ((cmd | 0x20) == 'i') {
            if (k + 1 > len)
                return false;
            sink.vertical(x, y = c[k]);
            k += 1;
        } else if ((cmd | 0x20) == 'h') {
            if (k + 1 > len)
                return false;
            sink.horizontal(x = c[k], y);
            k += 1;
        } else switch (cmd) {
        case 'L':
        case 'l':
            if (k + 2 > len)
                return false;
            sink.lineto(x = c[k], y = c[k + 1]);
            k += 2;
            break;
        case 'M':
        case 'm':
            if (k + 2 > len)
                return false;
            sink.moveto(x = c[k], y = c[k + 1]);
            sx = x;
            sy = y;
            k += 2;
            break;
        case 'C':
        case 'c':
            if (k + 6 > len)
                return false;
            sink.curveto(c[k], c[k + 1], c[k + 2], c[k + 3], x = c[k + 4], y = c[k + 5]);
            k += 6;
            break;
        case 'V': /* the first control point where it is */
        case 'v':
            if (k + 4 > len)
                return false;
            sink.curveto(x, y, c[k], c[k + 1], c[k + 2], c[k + 3]);
            x = c[k + 2];
            y = c[k + 3];
            k += 4;
            break;
        case 'Y': /* the second control point at its end */
        case 'y':
            if (k + 4 > len)
                return false;
            sink.curveto(c[k], c[k + 1], c[k + 2], c[k + 3], x = c[k + 2], y = c[k + 3]);
            k += 4;
            break;
        case 'Q': /* raised to a cubic curve */
        case 'q': {
            if (k + 4 > len)
                return false;
            float c2x = c[k] * 2, c2y = c[k + 1] * 2;
            const float c1x = (x + c2x) / 3, c1y = (y + c2y) / 3;
            x = c[k + 2];
            y = c[k + 3];
            c2x = (c2x + x) / 3;
            c2y = (c2y + y) / 3;
            sink.curveto(c1x, c1y, c2x, c2y, x, y);
            k += 4;
            break;
        }
        case 'D': /* a line to where it is */
        case 'd':
            sink.lineto(x, y);
            break;
        case 'R':
            if (k + 4 > len)
                return false;
            sink.moveto(x = c[k], y = c[k + 1]);
            sink.lineto(c[k + 2], c[k + 1]);
            sink.lineto(c[k + 2], c[k + 3]);
            sink.lineto(c[k], c[k + 3]);
            sink.close();
            sx = x;
            sy = y;
            k += 4;
            break;
        default:
            return false;
        }
        if (cmd >= 'a') {
            sink.close();
            x = sx;
            y = sy;
        }
    }
    *out = sink;
    return true;
#else
    (void)ctx, (void)path, (void)out, (void)checked;
    return false;
#endif
}

#endif
