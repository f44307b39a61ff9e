/*
 * zel-text-order.cpp: mending the reading order of forms and tables.
 *
 * Reading an OFD page line by baseline, each line left to right, reads
 * running text well but gets four layouts of receipts and certificates
 * wrong.  Each is mended here, and only where the page's geometry leaves
 * no doubt; a page that merely looks a little like one keeps the order by
 * baseline, which is never far from what a person reads:
 *
 * - Two runs printed over each other on one baseline (a label over
 *   another) would be spliced character by character: they read run by
 *   run.
 * - A vertical label, one character above the other at the same x, would
 *   come out one character per line between the next column's lines: it
 *   reads as one line, before the line its first character stood on.
 * - A table cell that wraps onto two lines, its row's other cells centred
 *   between them, would be read line, row, line: the cell's two lines join
 *   and read in its place in the row.
 * - Two panels side by side (a title block left, a table right) with a
 *   clear vertical gap between them over their whole height would be read
 *   line by line across both: they read panel by panel.
 *
 * Sizes and places are in page pixels; "size" is a glyph's font size.
 */
#include "zel-text-order.h"

#include <math.h>

#include <algorithm>
#include <map>

namespace {

using Lines = std::vector<engine_reading_line>;

bool is_ideograph(int c)
{
    return (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0x20000 && c <= 0x3134f);
}

bool all_horizontal(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    if (l.stacked || l.glyphs.empty())
        return false;
    for (int i : l.glyphs)
        if (!raw[i].horizontal)
            return false;
    return true;
}

float line_size(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    float size = 0;
    for (int i : l.glyphs)
        size = fmaxf(size, raw[i].size);
    return size;
}

float baseline(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    return raw[l.glyphs[0]].origin.y;
}

/* Sets the forced break before glyph k of the line. */
void force_break(engine_reading_line *l, size_t k, int brk)
{
    if (l->breaks.size() != l->glyphs.size())
        l->breaks.assign(l->glyphs.size(), -1);
    l->breaks[k] = (signed char)brk;
}

void place_line(const engine_raw_glyph *raw, engine_reading_line *l)
{
    l->top = raw[l->glyphs[0]].box.y0;
    l->left = raw[l->glyphs[0]].box.x0;
    for (int i : l->glyphs) {
        l->top = fminf(l->top, raw[i].box.y0);
        l->left = fminf(l->left, raw[i].box.x0);
    }
}

/* ---- runs printed over each other -------------------------------------- */

struct UnionFind {
    std::map<int, int> parent;
    int find(int a)
    {
        auto it = parent.find(a);
        if (it == parent.end() || it->second == a)
            return a;
        return it->second = find(it->second);
    }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

/* Two sources overlap when at least two glyphs of each cover a glyph of
 * the other by a third of its width or more: a single overlap is a mark
 * over a box or a character drawn twice, not a second run. */
void overlapping_runs(const engine_raw_glyph *raw, engine_reading_line *l)
{
    const std::vector<int> &g = l->glyphs;
    std::map<std::pair<int, int>, std::pair<std::vector<int>, std::vector<int>>> pairs;
    for (size_t a = 0; a < g.size(); a++) {
        const engine_raw_glyph &ga = raw[g[a]];
        for (size_t b = a + 1; b < g.size() && raw[g[b]].box.x0 < ga.box.x1; b++) {
            const engine_raw_glyph &gb = raw[g[b]];
            /* Spaces are room left for other text, not a run's ink. */
            if (ga.source == gb.source || ga.c == gb.c || engine_is_space(ga.c) || engine_is_space(gb.c))
                continue;
            float overlap = fminf(ga.box.x1, gb.box.x1) - fmaxf(ga.box.x0, gb.box.x0);
            float narrow = fminf(ga.box.x1 - ga.box.x0, gb.box.x1 - gb.box.x0);
            if (narrow <= 0 || overlap < narrow / 3)
                continue;
            bool swap = ga.source > gb.source;
            auto &p = pairs[swap ? std::make_pair(gb.source, ga.source) : std::make_pair(ga.source, gb.source)];
            p.first.push_back(swap ? g[b] : g[a]);
            p.second.push_back(swap ? g[a] : g[b]);
        }
    }
    UnionFind runs;
    std::map<int, bool> grouped;
    for (auto &p : pairs) {
        for (auto *v : {&p.second.first, &p.second.second}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
        if (p.second.first.size() >= 2 && p.second.second.size() >= 2) {
            runs.join(p.first.first, p.first.second);
            grouped[p.first.first] = grouped[p.first.second] = true;
        }
    }
    if (grouped.empty())
        return;
    /* A group of overlapping runs reads where it starts, run by run, each
     * run from where it starts; other glyphs keep their place. */
    std::map<int, float> group_x, run_x;
    for (int i : g) {
        if (!grouped.count(raw[i].source))
            continue;
        int group = runs.find(raw[i].source);
        auto gx = group_x.find(group);
        if (gx == group_x.end() || raw[i].box.x0 < gx->second)
            group_x[group] = raw[i].box.x0;
        auto rx = run_x.find(raw[i].source);
        if (rx == run_x.end() || raw[i].box.x0 < rx->second)
            run_x[raw[i].source] = raw[i].box.x0;
    }
    struct Key {
        float group, run, x;
        int source;
    };
    std::map<int, Key> keys;
    for (int i : g) {
        float x = raw[i].box.x0;
        auto rx = run_x.find(raw[i].source);
        if (rx == run_x.end())
            keys[i] = {x, x, x, -1};
        else
            keys[i] = {group_x[runs.find(raw[i].source)], rx->second, x, raw[i].source};
    }
    std::vector<int> order = g;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Key &ka = keys[a], &kb = keys[b];
        if (ka.group != kb.group)
            return ka.group < kb.group;
        if (ka.run != kb.run)
            return ka.run < kb.run;
        return ka.x < kb.x;
    });
    l->glyphs = order;
    l->breaks.clear();
    for (size_t k = 1; k < order.size(); k++) {
        int s = keys[order[k]].source, before = keys[order[k - 1]].source;
        if (s >= 0 && before >= 0 && s != before && runs.find(s) == runs.find(before))
            force_break(l, k, ZEL_GLYPH_SPACE);
    }
}

/* ---- vertical labels ----------------------------------------------------- */

/* Glyph k of a line stands alone: no neighbour within `reach` of its size
 * on either side. */
bool stands_alone(const engine_raw_glyph *raw, const engine_reading_line &l, size_t k, float reach)
{
    const engine_raw_glyph &g = raw[l.glyphs[k]];
    for (size_t j = 0; j < l.glyphs.size(); j++) {
        if (j == k)
            continue;
        const engine_raw_glyph &o = raw[l.glyphs[j]];
        if (o.box.x1 > g.box.x0 - reach * g.size && o.box.x0 < g.box.x1 + reach * g.size)
            return false;
    }
    return true;
}

/* g stands under `above` at the same x and size, `most` sizes lower at
 * most and one size at least. */
bool stacks_under(const engine_raw_glyph &above, const engine_raw_glyph &g, float most)
{
    float step = g.origin.y - above.origin.y;
    return is_ideograph(g.c) && fabsf(g.origin.x - above.origin.x) <= 0.15f * above.size &&
           fabsf(g.size - above.size) <= 0.1f * above.size && step >= 0.9f * above.size &&
           step <= most * above.size;
}

/* The next character of a vertical label after raw[at]: in lines[from..],
 * the ideograph stacked right under it with nothing else in its column
 * on the lines between.  Either one object stacks its characters itself
 * (the next character is the same object's next, up to 2.5 sizes lower,
 * clear of its neighbours), or lone characters stand one line step apart
 * (up to 1.5 sizes) with no neighbour within half a size (*lone_step set):
 * with neither, -1. */
int find_stacked(const engine_raw_glyph *raw, const Lines &lines, size_t from, int at, bool lone,
                 size_t *line_out, bool *lone_step)
{
    const engine_raw_glyph &g = raw[at];
    bool crowded = !lone;
    for (size_t li = from; li < lines.size(); li++) {
        const engine_reading_line &l = lines[li];
        if (!all_horizontal(raw, l) || baseline(raw, l) - g.origin.y > 2.5f * g.size)
            return -1;
        for (size_t k = 0; k < l.glyphs.size(); k++) {
            const engine_raw_glyph &o = raw[l.glyphs[k]];
            bool near = o.box.x1 > g.box.x0 - 0.5f * g.size && o.box.x0 < g.box.x1 + 0.5f * g.size;
            bool column = o.box.x1 > g.box.x0 && o.box.x0 < g.box.x1;
            if (!column) {
                crowded |= near;
                continue;
            }
            *line_out = li;
            if (l.glyphs[k] == at + 1 && o.source == g.source && stacks_under(g, o, 2.5f) &&
                stands_alone(raw, l, k, 0.2f))
                return (int)k;
            if (!crowded && stacks_under(g, o, 1.5f) && stands_alone(raw, l, k, 0.5f)) {
                *lone_step = true;
                return (int)k;
            }
            return -1; /* something else in the column */
        }
    }
    return -1;
}

/* Whether the text beside raw[at] (glyphs whose boxes overlap it by half
 * its height) starts on its right, within three sizes, with a run of two
 * glyphs or more: the row a label heads.  A column of one-character table
 * cells (units, yes or no) has its row's other cells further off or on
 * its left only, and the characters of a spread-out label have a lone
 * character beside them. */
bool heads_text(const engine_raw_glyph *raw, const Lines &lines, int at)
{
    const engine_raw_glyph &g = raw[at];
    float height = g.box.y1 - g.box.y0;
    int right = -1;
    for (const engine_reading_line &l : lines) {
        if (l.glyphs.empty() || l.top > g.box.y1 + 3.0f * g.size || l.top < g.box.y0 - 3.0f * g.size)
            continue;
        for (int i : l.glyphs) {
            const engine_raw_glyph &o = raw[i];
            if (i == at || engine_is_space(o.c) ||
                fminf(o.box.y1, g.box.y1) - fmaxf(o.box.y0, g.box.y0) < 0.5f * height)
                continue;
            if (o.box.x0 >= g.box.x1 && (right < 0 || o.box.x0 < raw[right].box.x0))
                right = i;
        }
    }
    if (right < 0 || raw[right].box.x0 - g.box.x1 > 3.0f * g.size)
        return false;
    const engine_raw_glyph &r = raw[right];
    for (const engine_reading_line &l : lines)
        for (int i : l.glyphs) {
            const engine_raw_glyph &o = raw[i];
            if (i != right && !engine_is_space(o.c) && fabsf(o.origin.y - r.origin.y) <= 0.35f * r.size &&
                o.box.x0 >= r.box.x0 && o.box.x0 - r.box.x1 <= 0.5f * r.size)
                return true;
        }
    return false;
}

void vertical_labels(const engine_raw_glyph *raw, Lines *lines)
{
    for (size_t li = 0; li < lines->size(); li++) {
        if (!all_horizontal(raw, (*lines)[li]))
            continue;
        for (size_t k = 0; k < (*lines)[li].glyphs.size(); k++) {
            const engine_reading_line &l = (*lines)[li];
            int first = l.glyphs[k];
            if (!is_ideograph(raw[first].c) || !stands_alone(raw, l, k, 0.2f))
                continue;
            bool lone = stands_alone(raw, l, k, 0.5f), lone_steps = false;
            std::vector<std::pair<size_t, size_t>> chain{{li, k}};
            size_t at = 0;
            for (int next; (next = find_stacked(raw, *lines, chain.back().first + 1,
                                                (*lines)[chain.back().first].glyphs[chain.back().second],
                                                lone, &at, &lone_steps)) >= 0;)
                chain.push_back({at, (size_t)next});
            if (chain.size() < 2)
                continue;
            engine_reading_line label;
            label.stacked = true;
            for (auto &c : chain)
                label.glyphs.push_back((*lines)[c.first].glyphs[c.second]);
            /* Lone characters one line step apart are a label only beside
             * the rows they head. */
            if (lone_steps && !std::all_of(label.glyphs.begin(), label.glyphs.end(),
                                           [&](int g) { return heads_text(raw, *lines, g); }))
                continue;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                engine_reading_line &from = (*lines)[it->first];
                from.glyphs.erase(from.glyphs.begin() + (long)it->second);
                if (!from.breaks.empty())
                    from.breaks.erase(from.breaks.begin() + (long)it->second);
            }
            place_line(raw, &label);
            lines->insert(lines->begin() + (long)li, std::move(label));
            lines->erase(std::remove_if(lines->begin(), lines->end(),
                                        [](const engine_reading_line &e) { return e.glyphs.empty(); }),
                         lines->end());
            /* The label stands at li: go on with the rest of its line. */
            li++;
            k = (size_t)-1;
            if (li >= lines->size() || !all_horizontal(raw, (*lines)[li]))
                break;
        }
    }
}

/* ---- cells wrapped around their row ------------------------------------ */

struct Segment {
    size_t first, last; /* glyph positions in the line */
    float x0, x1;
};

/* The line's cells: runs of glyphs apart by more than a character. */
std::vector<Segment> segments(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    std::vector<Segment> out;
    for (size_t k = 0; k < l.glyphs.size(); k++) {
        const engine_raw_glyph &g = raw[l.glyphs[k]];
        if (!out.empty() && g.box.x0 - out.back().x1 <= 0.8f * g.size) {
            out.back().last = k;
            out.back().x1 = fmaxf(out.back().x1, g.box.x1);
            continue;
        }
        out.push_back({k, k, g.box.x0, g.box.x1});
    }
    return out;
}

bool wrap_joins(int a, int b)
{
    auto tight = [](int c) { return is_ideograph(c) || (c >= '0' && c <= '9'); };
    return tight(a) && tight(b);
}

/* A row of lone characters is still a row when two of them stand on
 * one baseline within four sizes of each other: a label spread out to
 * the width of its cell ("摘    要"), not what is left of vertical
 * labels. */
bool spread_cell(const engine_raw_glyph *raw, const engine_reading_line &row, const std::vector<Segment> &sr,
                 float size)
{
    for (size_t i = 1; i < sr.size(); i++) {
        const engine_raw_glyph &a = raw[row.glyphs[sr[i - 1].first]], &b = raw[row.glyphs[sr[i].first]];
        if (is_ideograph(a.c) && is_ideograph(b.c) && b.box.x0 - a.box.x1 <= 4.0f * size &&
            fabsf(a.origin.y - b.origin.y) <= 0.1f * size)
            return true;
    }
    return false;
}

/* Lines above, row and below: each segment of `above` has a partner in
 * `below` starting at the same x one line step lower, and all of them
 * stand in the row's empty columns. */
bool wraps_around(const engine_raw_glyph *raw, const engine_reading_line &above,
                  const engine_reading_line &row, const engine_reading_line &below,
                  std::vector<Segment> *sa, std::vector<Segment> *sb)
{
    float size = fmaxf(line_size(raw, above), line_size(raw, below));
    float ya = baseline(raw, above), yr = baseline(raw, row), yb = baseline(raw, below);
    /* The cell's lines one line step apart, the row half way between. */
    if (!(yb - ya >= 0.8f * size && yb - ya <= 1.8f * size &&
          fabsf(yr - (ya + yb) / 2) <= 0.25f * (yb - ya)))
        return false;
    /* The row's cells are of the cell's size (a title beside two small
     * lines is no row), and they are not lone characters (those are
     * spread-out vertical labels). */
    if (fabsf(line_size(raw, above) - line_size(raw, below)) > 0.1f * size ||
        fabsf(line_size(raw, row) - size) > 0.3f * size)
        return false;
    std::vector<Segment> sr = segments(raw, row);
    if (std::none_of(sr.begin(), sr.end(), [](const Segment &r) { return r.last > r.first; }) &&
        !spread_cell(raw, row, sr, size))
        return false;
    *sa = segments(raw, above);
    *sb = segments(raw, below);
    if (sa->size() != sb->size())
        return false;
    for (size_t i = 0; i < sa->size(); i++) {
        /* A cell wraps where its first line is full: the second starts
         * where the first does and ends no further right. */
        const Segment &a = (*sa)[i], &b = (*sb)[i];
        if (fabsf(a.x0 - b.x0) > 0.5f * size || b.x1 > a.x1 + size)
            return false;
        float x0 = fminf(a.x0, b.x0) - 0.3f * size, x1 = fmaxf(a.x1, b.x1) + 0.3f * size;
        /* And the cell is one of the row's: beside a cell of it, not
         * across the page in another panel.  A lone cell whose first line
         * is clearly fuller than its second has wrapped: its label may
         * stand further off. */
        float nearest = 1e30f;
        for (const Segment &r : sr) {
            if (r.x1 > x0 && r.x0 < x1)
                return false;
            nearest = fminf(nearest, r.x0 >= x1 ? r.x0 - x1 : x0 - r.x1);
        }
        bool wrapped = sa->size() == 1 && a.last - a.first >= 4 && b.x1 < a.x1 - 2.0f * size;
        if (nearest > (wrapped ? 8.0f : 4.0f) * size)
            return false;
    }
    return true;
}

void wrapped_cells(const engine_raw_glyph *raw, Lines *lines)
{
    for (size_t r = 1; r + 1 < lines->size(); r++) {
        engine_reading_line &above = (*lines)[r - 1], &row = (*lines)[r], &below = (*lines)[r + 1];
        if (!all_horizontal(raw, above) || !all_horizontal(raw, row) || !all_horizontal(raw, below))
            continue;
        std::vector<Segment> sa, sb;
        if (!wraps_around(raw, above, row, below, &sa, &sb))
            continue;
        /* Pieces placed by where they start: the row's cells and each
         * wrapped cell's two lines, the second straight after the first. */
        struct Piece {
            float x;
            const engine_reading_line *line;
            size_t first, last;
            int join; /* break before a wrapped cell's second line, or -1 */
        };
        std::vector<Piece> pieces;
        for (const Segment &s : segments(raw, row))
            pieces.push_back({s.x0, &row, s.first, s.last, -1});
        for (size_t i = 0; i < sa.size(); i++) {
            int a = raw[above.glyphs[sa[i].last]].c, b = raw[below.glyphs[sb[i].first]].c;
            pieces.push_back({sa[i].x0, &above, sa[i].first, sa[i].last, -1});
            pieces.push_back({sa[i].x0 + 1e-3f, &below, sb[i].first, sb[i].last,
                              wrap_joins(a, b) ? ZEL_GLYPH_JOINED : ZEL_GLYPH_SPACE});
        }
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const Piece &a, const Piece &b) { return a.x < b.x; });
        engine_reading_line merged;
        merged.breaks.clear();
        std::vector<signed char> breaks;
        for (const Piece &p : pieces)
            for (size_t k = p.first; k <= p.last; k++) {
                merged.glyphs.push_back(p.line->glyphs[k]);
                breaks.push_back(k == p.first && p.join >= 0 ? (signed char)p.join : (signed char)-1);
            }
        merged.breaks = breaks;
        place_line(raw, &merged);
        (*lines)[r - 1] = std::move(merged);
        lines->erase(lines->begin() + (long)r, lines->begin() + (long)r + 2);
    }
}

/* ---- panels side by side ------------------------------------------------- */

using Intervals = std::vector<std::pair<float, float>>;

/* Adds the columns the line's ink uses; the list stays sorted and merged,
 * so it stays short however many lines it covers. */
void occupy(const engine_raw_glyph *raw, const engine_reading_line &l, Intervals *used)
{
    for (int i : l.glyphs)
        if (!engine_is_space(raw[i].c))
            used->push_back({raw[i].box.x0, raw[i].box.x1});
    std::sort(used->begin(), used->end());
    Intervals merged;
    for (const auto &iv : *used) {
        if (!merged.empty() && iv.first <= merged.back().second)
            merged.back().second = fmaxf(merged.back().second, iv.second);
        else
            merged.push_back(iv);
    }
    used->swap(merged);
}

/* The widest gap of at least `wide` between the intervals, or false. */
bool widest_gap(Intervals used, float wide, float *x0, float *x1)
{
    std::sort(used.begin(), used.end());
    bool found = false;
    float reach = used.empty() ? 0 : used[0].second;
    for (size_t i = 1; i < used.size(); i++) {
        if (used[i].first - reach >= wide && (!found || used[i].first - reach > *x1 - *x0)) {
            *x0 = reach;
            *x1 = used[i].first;
            found = true;
        }
        reach = fmaxf(reach, used[i].second);
    }
    return found;
}

/* Lines on the two sides whose baselines meet (within 0.6 of a size):
 * rows of a form, not panels. */
int meeting_rows(const engine_raw_glyph *raw, const Lines &left, const Lines &right)
{
    int n = 0;
    for (const engine_reading_line &l : left)
        for (const engine_reading_line &r : right) {
            /* A title beside a dense table meets some row by chance; a
             * form's label and value are of one size. */
            float sl = line_size(raw, l), sr = line_size(raw, r);
            if (fabsf(sl - sr) <= 0.25f * fmaxf(sl, sr) &&
                fabsf(baseline(raw, l) - baseline(raw, r)) <= 0.6f * fmaxf(sl, sr)) {
                n++;
                break;
            }
        }
    return n;
}

/* Reorders lines[a..e) as panel by panel when the gap [x0, x1] parts them
 * and the evidence holds; the new end of the window, or 0 when it did
 * not. */
size_t read_panels(const engine_raw_glyph *raw, Lines *lines, size_t a, size_t e, float x0, float x1)
{
    float middle = (x0 + x1) / 2;
    Lines left, right;
    int left_only = 0, right_only = 0;
    float left_top = 1e30f, left_bottom = -1e30f, right_top = 1e30f, right_bottom = -1e30f;
    for (size_t li = a; li < e; li++) {
        engine_reading_line l = (*lines)[li], r;
        r.stacked = l.stacked;
        engine_reading_line kept;
        kept.stacked = l.stacked;
        for (size_t k = 0; k < l.glyphs.size(); k++) {
            engine_reading_line &to = raw[l.glyphs[k]].box.x0 < middle ? kept : r;
            to.glyphs.push_back(l.glyphs[k]);
            if (!l.breaks.empty())
                to.breaks.push_back(l.breaks[k]);
        }
        left_only += r.glyphs.empty();
        right_only += kept.glyphs.empty();
        if (!kept.glyphs.empty()) {
            place_line(raw, &kept);
            left_top = fminf(left_top, kept.top);
            left_bottom = fmaxf(left_bottom, baseline(raw, kept));
            left.push_back(std::move(kept));
        }
        if (!r.glyphs.empty()) {
            place_line(raw, &r);
            right_top = fminf(right_top, r.top);
            right_bottom = fmaxf(right_bottom, baseline(raw, r));
            right.push_back(std::move(r));
        }
    }
    /* Panels: both sides have lines of their own, few lines meet across
     * the gap by chance (rows of a form or a table meet), and the sides
     * stand beside each other (each starts above where the other ends). */
    int fewer = (int)std::min(left.size(), right.size());
    if (left_only < 2 || right_only < 2 || meeting_rows(raw, left, right) * 3 > fewer ||
        left_top >= right_bottom || right_top >= left_bottom)
        return 0;
    size_t end = a + left.size() + right.size();
    Lines out = std::move(left);
    for (engine_reading_line &l : right)
        out.push_back(std::move(l));
    lines->erase(lines->begin() + (long)a, lines->begin() + (long)e);
    lines->insert(lines->begin() + (long)a, std::make_move_iterator(out.begin()),
                  std::make_move_iterator(out.end()));
    return end;
}

void side_by_side_panels(const engine_raw_glyph *raw, Lines *lines)
{
    size_t a = 0;
    while (a < lines->size()) {
        /* Grow a window of lines while the columns they use keep a clear
         * gap of four characters between them. */
        Intervals used;
        float size = 0, gap0 = 0, gap1 = 0;
        bool seen = false;
        size_t e = a;
        for (; e < lines->size(); e++) {
            const engine_reading_line &l = (*lines)[e];
            if (!l.stacked && !all_horizontal(raw, l))
                break;
            if (e > a && (l.top - (*lines)[e - 1].top > 3.0f * fmaxf(size, line_size(raw, l)) ||
                          e - a > 400))
                break;
            Intervals more = used;
            occupy(raw, l, &more);
            float s = fmaxf(size, line_size(raw, l)), g0 = 0, g1 = 0;
            bool gap = widest_gap(more, 4.0f * s, &g0, &g1);
            if (!gap && seen)
                break;
            used = std::move(more);
            size = s;
            if (gap) {
                seen = true;
                gap0 = g0;
                gap1 = g1;
            }
        }
        size_t end = seen && e - a >= 4 ? read_panels(raw, lines, a, e, gap0, gap1) : 0;
        if (end) {
            a = end;
            continue;
        }
        a++;
    }
}

} // namespace

void engine_refine_order(const engine_raw_glyph *raw, std::vector<engine_reading_line> *lines)
{
    for (engine_reading_line &l : *lines)
        if (all_horizontal(raw, l))
            overlapping_runs(raw, &l);
    vertical_labels(raw, lines);
    wrapped_cells(raw, lines);
    side_by_side_panels(raw, lines);
}
