/*
 * ofd-path-read.cpp: the check that a path's arrays may be read directly
 * (ofd-path-read.h), made once, and the same check over many paths for
 * the tests.
 */
#include "ofd-path-read.h"
#include "zel.h"

#include <string.h>

#include <initializer_list>
#include <mutex>
#include <new>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

/* One call a reading made, for saying which differs. */
struct path_call {
    uint32_t tag = 0;
    int n = 0;
    float args[6] = {0, 0, 0, 0, 0, 0};
};

/* Every call a reading makes, argument for argument: their count, and a
 * sum of their tags and their arguments' bits; each call too when the
 * check is to say what differs. */
struct path_calls_seen {
    uint64_t calls = 0;
    uint64_t sum = 1469598103934665603ull;
    std::vector<path_call> *log = nullptr;
    void add(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            sum = (sum ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
    }
    void note(uint32_t tag, std::initializer_list<float> args)
    {
        calls++;
        add(tag);
        path_call call;
        call.tag = tag;
        for (float a : args) {
            uint32_t bits;
            memcpy(&bits, &a, sizeof bits);
            add(bits);
            if (call.n < 6)
                call.args[call.n++] = a;
        }
        if (log) {
            try {
                log->push_back(call);
            } catch (const std::bad_alloc &) {
                /* Only what the message can show is lost. */
            }
        }
    }
    bool operator==(const path_calls_seen &o) const { return calls == o.calls && sum == o.sum; }
};

/* A call as the message shows it: "L(1.5, 2)". */
std::string call_text(const path_call &c)
{
    std::string text(1, (char)c.tag);
    text += "(";
    for (int i = 0; i < c.n; i++) {
        char v[32];
        snprintf(v, sizeof v, "%s%.9g", i ? ", " : "", (double)c.args[i]);
        text += v;
    }
    return text + ")";
}

/* Where two readings' calls part: "call 12 of 40: walked L(1, 2), read
 * C(...)". */
std::string first_difference(const std::vector<path_call> &walked, const std::vector<path_call> &read)
{
    char head[96];
    for (size_t i = 0; i < walked.size() || i < read.size(); i++) {
        const bool both = i < walked.size() && i < read.size();
        if (both && walked[i].tag == read[i].tag && walked[i].n == read[i].n &&
            !memcmp(walked[i].args, read[i].args, sizeof walked[i].args))
            continue;
        snprintf(head, sizeof head, "call %zu of the %zu walked (%zu read): ", i + 1, walked.size(), read.size());
        return head + std::string("walked ") + (i < walked.size() ? call_text(walked[i]) : "nothing") + ", read " +
               (i < read.size() ? call_text(read[i]) : "nothing");
    }
    return "the same calls, summed otherwise";
}

struct noting_sink {
    path_calls_seen *seen;
    void moveto(float x, float y) { seen->note('M', {x, y}); }
    void lineto(float x, float y) { seen->note('L', {x, y}); }
    void horizontal(float x, float y) { lineto(x, y); }
    void vertical(float x, float y) { lineto(x, y); }
    void curveto(float x1, float y1, float x2, float y2, float x3, float y3)
    {
        seen->note('C', {x1, y1, x2, y2, x3, y3});
    }
    void close() { seen->note('Z', {}); }
};

void walked_moveto(fz_context *, void *arg, float x, float y)
{
    noting_sink{static_cast<path_calls_seen *>(arg)}.moveto(x, y);
}
void walked_lineto(fz_context *, void *arg, float x, float y)
{
    noting_sink{static_cast<path_calls_seen *>(arg)}.lineto(x, y);
}
void walked_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    noting_sink{static_cast<path_calls_seen *>(arg)}.curveto(x1, y1, x2, y2, x3, y3);
}
void walked_close(fz_context *, void *arg)
{
    noting_sink{static_cast<path_calls_seen *>(arg)}.close();
}
const fz_path_walker noting_walker = {walked_moveto, walked_lineto, walked_curveto, walked_close,
                                      nullptr, nullptr, nullptr, nullptr};

/* The bytes MuPDF packs a small path into: its header, then the arrays. */
const int kPackedHeader = 4;

/* Whether reading the path directly makes the walker's calls, and the
 * arrays read are the sizes MuPDF reports for them; *said (when given)
 * tells what differs when they do not. */
bool reads_as_walked(fz_context *ctx, const fz_path *path, std::string *said)
{
    char why[160];
    if (!ofd_path_is_arrays(path)) {
        if (said)
            *said = "MuPDF holds it otherwise than as arrays";
        return false;
    }
    const ofd_path_arrays *p = reinterpret_cast<const ofd_path_arrays *>(path);
    const int packed_size = fz_packed_path_size(path);
    const int expected = p->cmd_len > 255 || p->coord_len > 255
                             ? (int)sizeof(ofd_path_arrays)
                             : kPackedHeader + (int)sizeof(float) * p->coord_len + p->cmd_len;
    if (p->cmd_len < 0 || p->coord_len < 0 || packed_size != expected) {
        if (said) {
            snprintf(why, sizeof why, "its arrays read as %d commands and %d coordinates (%d bytes packed), "
                     "MuPDF packs it into %d bytes", p->cmd_len, p->coord_len, expected, packed_size);
            *said = why;
        }
        return false;
    }
    std::vector<path_call> walked_calls, read_calls;
    path_calls_seen walked, read;
    if (said) {
        walked.log = &walked_calls;
        read.log = &read_calls;
    }
    fz_walk_path(ctx, path, &noting_walker, &walked);
    noting_sink reader = {&read};
    if (!ofd_read_path_arrays(ctx, path, &reader, true)) {
        if (said) {
            snprintf(why, sizeof why, "the engine's reading gave it up (%d commands, %d coordinates)", p->cmd_len,
                     p->coord_len);
            *said = why;
        }
        return false;
    }
    if (walked == read && walked.calls > 0)
        return true;
    if (said) {
        snprintf(why, sizeof why, "%d commands, %d coordinates: ", p->cmd_len, p->coord_len);
        *said = why + (walked.calls ? first_difference(walked_calls, read_calls) : std::string("MuPDF walked no call"));
    }
    return false;
}

/* A path with every kind of command MuPDF makes, some closed, begun at
 * (x, y) and as long as `more` segments besides. */
fz_path *every_kind_of_path(fz_context *ctx, float x, float y, int more, unsigned seed)
{
    fz_path *path = fz_new_path(ctx);
    fz_try(ctx)
    {
        fz_moveto(ctx, path, x, y);
        fz_lineto(ctx, path, x + 20, y + 25);                       /* a line */
        fz_lineto(ctx, path, x + 50, y + 25);                       /* along a row */
        fz_lineto(ctx, path, x + 50, y + 60);                       /* along a column */
        fz_curveto(ctx, path, x + 60, y + 70, x + 70, y + 65, x + 85, y + 40);
        fz_curveto(ctx, path, x + 85, y + 40, x + 90, y + 20, x + 80, y + 10); /* first control at the point */
        fz_curveto(ctx, path, x + 70, y + 0, x + 60, y - 10, x + 60, y - 10); /* second at the end */
        fz_quadto(ctx, path, x + 40, y - 20, x + 20, y - 5);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x + 5, y + 5);
        fz_lineto(ctx, path, x + 5, y + 5); /* a point */
        fz_closepath(ctx, path);
        fz_rectto(ctx, path, x + 100, y + 100, x + 150, y + 170);
        fz_moveto(ctx, path, x + 1, y + 1);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x + 3, y + 4);
        fz_lineto(ctx, path, x + 9, y + 9);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x, y);
        fz_lineto(ctx, path, x, y + 7);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x, y);
        fz_lineto(ctx, path, x + 8, y);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x + 10, y + 10);
        fz_curveto(ctx, path, x + 12, y + 30, x + 30, y + 35, x + 40, y + 12);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x + 10, y + 10);
        fz_curveto(ctx, path, x + 10, y + 10, x + 30, y + 35, x + 40, y + 12);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x + 10, y + 10);
        fz_curveto(ctx, path, x + 12, y + 30, x + 40, y + 12, x + 40, y + 12);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, x + 10, y + 10);
        fz_quadto(ctx, path, x + 25, y + 40, x + 40, y + 12);
        fz_closepath(ctx, path);
        /* Rectangles drawn as closed lines along the axes, read a run at a
         * time: three begun along a column, two along a row, then one
         * left open and one closed without its fourth line (read command
         * by command), then a run of two, on which a path with nothing
         * more ends: its last command and coordinate the run's. */
        for (int turn = 0; turn < 2; turn++) {
            for (int r = 0; r < 3 - turn; r++) {
                const float rx = x + 11 * r - 30, ry = y + 13 * turn + 50, w = 4.5f + r, h = 7.25f - r;
                fz_moveto(ctx, path, rx, ry);
                fz_lineto(ctx, path, turn ? rx + w : rx, turn ? ry : ry + h);
                fz_lineto(ctx, path, rx + w, ry + h);
                fz_lineto(ctx, path, turn ? rx : rx + w, turn ? ry + h : ry);
                fz_lineto(ctx, path, rx, ry);
                fz_closepath(ctx, path);
            }
        }
        fz_moveto(ctx, path, x - 5, y - 5);
        fz_lineto(ctx, path, x - 5, y + 5);
        fz_lineto(ctx, path, x + 5, y + 5);
        fz_lineto(ctx, path, x + 5, y - 5);
        fz_lineto(ctx, path, x - 5, y - 5);
        fz_moveto(ctx, path, x - 6, y - 6);
        fz_lineto(ctx, path, x + 6, y - 6);
        fz_lineto(ctx, path, x + 6, y + 6);
        fz_lineto(ctx, path, x - 6, y + 6);
        fz_closepath(ctx, path);
        for (int r = 0; r < 2; r++) {
            const float rx = x + 40 + 9 * r, ry = y - 40;
            fz_moveto(ctx, path, rx, ry);
            fz_lineto(ctx, path, rx, ry + 8);
            fz_lineto(ctx, path, rx + 5, ry + 8);
            fz_lineto(ctx, path, rx + 5, ry);
            fz_lineto(ctx, path, rx, ry);
            fz_closepath(ctx, path);
        }
        unsigned r = seed * 2654435761u + 1;
        float px = x, py = y;
        for (int i = 0; i < more; i++) {
            r = r * 1103515245u + 12345u;
            const float dx = (float)((int)(r >> 8) % 2001 - 1000) / 37.0f;
            r = r * 1103515245u + 12345u;
            const float dy = (float)((int)(r >> 8) % 2001 - 1000) / 41.0f;
            switch ((r >> 4) % 7) {
            case 0:
                fz_curveto(ctx, path, px + dy, py + dx, px - dx, py + dy, px + dx, py + dy);
                break;
            case 1:
                fz_lineto(ctx, path, px + dx, py);
                break;
            case 2:
                fz_lineto(ctx, path, px, py + dy);
                break;
            case 3:
                fz_closepath(ctx, path);
                fz_moveto(ctx, path, px + dx, py + dy);
                break;
            case 4:
                fz_quadto(ctx, path, px + dy, py - dx, px + dx, py + dy);
                break;
            default:
                fz_lineto(ctx, path, px + dx, py + dy);
                break;
            }
            const fz_point at = fz_currentpoint(ctx, path);
            px = at.x;
            py = at.y;
        }
    }
    fz_catch(ctx)
    {
        fz_drop_path(ctx, path);
        fz_rethrow(ctx);
    }
    return path;
}

/* every_kind_of_path, or null when MuPDF could not make it (its message
 * in *failed). */
fz_path *try_every_kind_of_path(fz_context *ctx, int i, int more, std::string *failed)
{
    fz_path *volatile path = nullptr;
    fz_try(ctx) path = every_kind_of_path(ctx, 3.5f * i, -2.25f * i, more, (unsigned)i);
    fz_catch(ctx)
    {
        if (failed)
            *failed = std::string("the check failed: ") + fz_caught_message(ctx);
        return nullptr;
    }
    return path;
}

/* How many of `count` paths read otherwise than walked (-1: the check
 * itself could not be made); *said (when given) tells which path was the
 * first, and what differs. */
int paths_read_otherwise(fz_context *ctx, int count, std::string *said)
{
    int otherwise = 0;
    for (int i = 0; i < count; i++) {
        /* Small paths and long ones (MuPDF reports the sizes of each
         * otherwise). */
        const int more = i % 2 ? 40 * i : i;
        fz_path *path = try_every_kind_of_path(ctx, i, more, said);
        if (!path)
            return -1;
        std::string why;
        const bool alike = reads_as_walked(ctx, path, said && !otherwise ? &why : nullptr);
        fz_drop_path(ctx, path);
        if (!alike && !otherwise && said) {
            char which[96];
            snprintf(which, sizeof which, "path %d of %d (every kind of command and %d segments more): ", i + 1,
                     count, more);
            *said = which + why;
        }
        otherwise += !alike;
    }
    return otherwise;
}

} // namespace

bool ofd_path_arrays_readable(fz_context *ctx)
{
#if OFD_PATH_ARRAYS_KNOWN
    static std::once_flag once;
    static bool readable = false;
    std::call_once(once, [ctx] { readable = paths_read_otherwise(ctx, 4, nullptr) == 0; });
    return readable;
#else
    (void)ctx;
    return false;
#endif
}

ZEL_API int zel_check_path_reading_said_for_test(char *said, size_t size)
{
    std::string why;
    int otherwise = -1;
    try {
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
        if (!ctx) {
            why = "no context";
        } else if (!ofd_path_arrays_readable(ctx)) {
            /* Read anew to say why the check at first use failed. */
            if (OFD_PATH_ARRAYS_KNOWN && paths_read_otherwise(ctx, 4, &why) == 0)
                why = "the check at first use failed, but not now";
            else if (!OFD_PATH_ARRAYS_KNOWN)
                why = "this MuPDF's paths are walked";
            why = "every path walked: " + why;
        } else {
            otherwise = paths_read_otherwise(ctx, 200, &why);
        }
        fz_drop_context(ctx);
    } catch (const std::bad_alloc &) {
        why = "out of memory";
    }
    if (said && size > 0)
        snprintf(said, size, "%s", why.c_str());
    return otherwise;
}

ZEL_API int zel_check_path_reading_for_test(void)
{
    return zel_check_path_reading_said_for_test(nullptr, 0);
}
