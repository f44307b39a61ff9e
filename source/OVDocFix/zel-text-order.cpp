/*
 * zel-text-order.cpp: the reading order of an OFD page's text.
 *
 * OFD writers place every character where it stands and write objects in
 * any order, so the order is rebuilt from the page.  Receipts, invoices
 * and certificates are forms and tables, and reading them line by line
 * across the whole page breaks what a person reads as one:
 * - a table cell whose text wraps onto two lines sits beside cells of one
 *   line set between them: read line by line, an account number printed
 *   on two lines comes apart around its row;
 * - labels set one character above the other ("购买方", one TextObject
 *   with DeltaY) come out one character per line, mixed with the column
 *   beside them;
 * - two objects overlapping on one baseline (a label printed over
 *   another) mix character by character when sorted glyph by glyph;
 * - side-by-side panels (a title block beside a table, their baselines
 *   apart) interleave line by line.
 * So the glyphs are first gathered into units: runs of one text object on
 * one baseline without a wide gap, and a text object's characters set one
 * below the other.  The units are then cut, as a reader's eye does: into
 * panels at a clear vertical gap that no baseline crosses, into rows at
 * horizontal gaps, and a row into cells at vertical gaps; cells on one
 * baseline read as one line (a gap between them reads as a space), and a
 * cell's lines follow each other, joined where the first fills the cell.
 */
#include "zel-text-imp.h"

#include <math.h>

#include <algorithm>

namespace {

/* Cuts nested deeper than this read the rest as lines. */
const int kMaxDepth = 48;

struct engine_unit {
    std::vector<int> glyphs; /* indexes into raw, in reading order */
    fz_rect box = fz_empty_rect;
    float top = 0, bottom = 0; /* the band it takes: ascent to baseline */
    float base = 0;            /* baseline of its first glyph */
    float size = 0;
    bool own_line = false;     /* set vertically, or turned: a line of its own */
};

struct engine_order_state {
    const engine_raw_glyph *raw;
    std::vector<engine_unit> units;
    std::vector<engine_reading_line> *lines;
};

void engine_unit_add(engine_unit *u, const engine_raw_glyph *raw, int i)
{
    const engine_raw_glyph &g = raw[i];
    if (u->glyphs.empty()) {
        u->base = g.origin.y;
        u->size = g.size;
        u->box = g.box;
        u->top = g.origin.y - 0.8f * g.size;
        u->bottom = g.origin.y + 0.1f * g.size;
    }
    u->glyphs.push_back(i);
    u->box = fz_union_rect(u->box, g.box);
    u->size = fmaxf(u->size, g.size);
    u->top = fminf(u->top, g.origin.y - 0.8f * g.size);
    u->bottom = fmaxf(u->bottom, g.origin.y + 0.1f * g.size);
}

/* Whether glyph g goes on the horizontal run that ends with glyph last. */
bool engine_continues_run(const engine_raw_glyph &last, const engine_raw_glyph &g, float base)
{
    float size = fmaxf(last.size, g.size);
    if (g.source != last.source || !g.horizontal || fabsf(g.origin.y - base) > 0.35f * size)
        return false;
    /* A zero-width further character of a ligature stays with it. */
    if (g.box.x1 - g.box.x0 < 1e-3f)
        return true;
    return g.box.x0 - last.box.x1 <= size && g.box.x1 >= last.box.x0 - 0.1f * size;
}

/* Whether a one-glyph unit v stands right below the column unit u ends. */
bool engine_continues_column(const engine_raw_glyph &last, const engine_unit &u, const engine_unit &v,
                             const engine_raw_glyph &g)
{
    float size = fmaxf(last.size, g.size);
    float step = g.origin.y - last.origin.y;
    /* One object for the whole label, or (some writers) one object per
     * character, written one after the other. */
    bool same_label = (g.source == last.source && last.source != 0) ||
                      (engine_is_cjk(g.c) && engine_is_cjk(last.c));
    return v.glyphs.size() == 1 && same_label &&
           (u.glyphs.size() == 1 || u.own_line) && fabsf(g.origin.x - last.origin.x) <= 0.3f * size &&
           step > 0.6f * size && step < 4.0f * size;
}

void engine_make_units(engine_order_state *st, int count)
{
    const engine_raw_glyph *raw = st->raw;
    std::vector<engine_unit> runs;
    for (int i = 0; i < count; i++) {
        const engine_raw_glyph &g = raw[i];
        if (!g.horizontal) {
            /* Turned text: MuPDF's line is one line of its own. */
            if (runs.empty() || !runs.back().own_line || raw[runs.back().glyphs.back()].line != g.line ||
                raw[runs.back().glyphs.back()].horizontal)
                runs.push_back(engine_unit());
            runs.back().own_line = true;
            engine_unit_add(&runs.back(), raw, i);
            continue;
        }
        if (runs.empty() || runs.back().own_line ||
            !engine_continues_run(raw[runs.back().glyphs.back()], g, runs.back().base))
            runs.push_back(engine_unit());
        engine_unit_add(&runs.back(), raw, i);
    }
    /* Characters of one object set one below the other: one column. */
    for (engine_unit &v : runs) {
        const engine_raw_glyph &g = raw[v.glyphs[0]];
        if (!st->units.empty() && g.horizontal) {
            engine_unit &u = st->units.back();
            const engine_raw_glyph &last = raw[u.glyphs.back()];
            if (last.horizontal && engine_continues_column(last, u, v, g)) {
                engine_unit_add(&u, raw, v.glyphs[0]);
                u.own_line = true;
                continue;
            }
        }
        st->units.push_back(std::move(v));
    }
}

/* ---- cutting ------------------------------------------------------------ */

typedef std::vector<int> engine_unit_set; /* indexes into the units */

/* Gaps of the units' projections on one axis: pieces in order. */
template <typename Lo, typename Hi>
std::vector<engine_unit_set> engine_split(const engine_order_state *st, const engine_unit_set &set,
                                          Lo lo, Hi hi, float min_gap, float *widest)
{
    engine_unit_set sorted = set;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return lo(st->units[a]) < lo(st->units[b]); });
    std::vector<engine_unit_set> pieces;
    float reach = 0;
    *widest = 0;
    for (int u : sorted) {
        float gap = lo(st->units[u]) - reach;
        if (pieces.empty() || gap > min_gap) {
            if (!pieces.empty())
                *widest = fmaxf(*widest, gap);
            pieces.push_back(engine_unit_set());
            reach = hi(st->units[u]);
        }
        pieces.back().push_back(u);
        reach = fmaxf(reach, hi(st->units[u]));
    }
    return pieces;
}

float engine_median_size(const engine_order_state *st, const engine_unit_set &set)
{
    std::vector<float> sizes;
    for (int u : set)
        sizes.push_back(st->units[u].size);
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    return sizes[sizes.size() / 2];
}

/* How many units of b share a baseline with a unit of a. */
size_t engine_shared_baselines(const engine_order_state *st, const engine_unit_set &a, const engine_unit_set &b)
{
    size_t n = 0;
    for (int j : b)
        for (int i : a) {
            const engine_unit &x = st->units[i], &y = st->units[j];
            if (!x.own_line && !y.own_line && fabsf(x.base - y.base) <= 0.35f * fminf(x.size, y.size)) {
                n++;
                break;
            }
        }
    return n;
}

/* Whether unit u repeats, glyph for glyph in the same places, a unit of
 * the line (some writers draw text twice for a bolder look). */
bool engine_drawn_twice(const engine_order_state *st, const engine_unit_set &line, int u)
{
    const std::vector<int> &b = st->units[u].glyphs;
    for (int k : line) {
        const std::vector<int> &a = st->units[k].glyphs;
        bool same = a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); i++)
            same = engine_same_glyph_twice(st->raw[a[i]], st->raw[b[i]]);
        if (same)
            return true;
    }
    return false;
}

void engine_emit(engine_order_state *st, const engine_unit_set &set, bool joined)
{
    engine_reading_line line;
    line.joined = joined;
    engine_unit_set sorted = set;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return st->units[a].box.x0 < st->units[b].box.x0; });
    engine_unit_set kept;
    for (int u : sorted) {
        if (engine_drawn_twice(st, kept, u))
            continue;
        kept.push_back(u);
        line.glyphs.insert(line.glyphs.end(), st->units[u].glyphs.begin(), st->units[u].glyphs.end());
    }
    st->lines->push_back(std::move(line));
}

/* Units that overlap without a gap either way: lines by baseline. */
void engine_emit_by_baseline(engine_order_state *st, engine_unit_set set)
{
    std::stable_sort(set.begin(), set.end(), [&](int a, int b) { return st->units[a].base < st->units[b].base; });
    size_t i = 0;
    while (i < set.size()) {
        const engine_unit &first = st->units[set[i]];
        size_t j = i + 1;
        while (j < set.size() && !first.own_line && !st->units[set[j]].own_line &&
               st->units[set[j]].base - first.base <= 0.35f * fminf(first.size, st->units[set[j]].size))
            j++;
        engine_emit(st, engine_unit_set(set.begin() + (long)i, set.begin() + (long)j), false);
        i = j;
    }
}

bool engine_one_baseline(const engine_order_state *st, const engine_unit_set &set)
{
    const engine_unit &first = st->units[set[0]];
    for (int u : set) {
        const engine_unit &x = st->units[u];
        if (x.own_line || fabsf(x.base - first.base) > 0.35f * fminf(x.size, first.size))
            return false;
    }
    return true;
}

void engine_cut(engine_order_state *st, const engine_unit_set &set, int depth,
                const std::vector<float> *beside);

bool engine_is_word_char(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/* Whether line b goes on with the word line a ends: letters or digits on
 * both sides (an account number, a code).  CJK text needs no joining:
 * search reads across its line ends, and a label after a value must not
 * run into it. */
bool engine_wraps_word(const engine_order_state *st, const engine_reading_line &a, const engine_reading_line &b)
{
    return !a.glyphs.empty() && !b.glyphs.empty() && engine_is_word_char(st->raw[a.glyphs.back()].c) &&
           engine_is_word_char(st->raw[b.glyphs.front()].c);
}

/* The rows of a cell: a row that goes on where the one before filled the
 * cell's width continues it (a wrapped value) when a cell beside it has
 * its baseline between the two (the row's other cells sit in its middle).
 * beside: those baselines; null outside a cell. */
void engine_cut_rows(engine_order_state *st, const std::vector<engine_unit_set> &rows, int depth,
                     const std::vector<float> *beside)
{
    float left = INFINITY, right = -INFINITY;
    for (const engine_unit_set &r : rows)
        for (int u : r) {
            left = fminf(left, st->units[u].box.x0);
            right = fmaxf(right, st->units[u].box.x1);
        }
    float prev_right = -INFINITY, prev_base = INFINITY;
    for (const engine_unit_set &r : rows) {
        size_t before = st->lines->size();
        engine_cut(st, r, depth + 1, nullptr);
        float base = st->units[r[0]].base;
        bool between = false;
        for (size_t i = 0; beside && i < beside->size(); i++)
            between = between || ((*beside)[i] > prev_base && (*beside)[i] < base);
        float size = engine_median_size(st, r), row_left = INFINITY, row_right = -INFINITY;
        for (int u : r) {
            row_left = fminf(row_left, st->units[u].box.x0);
            row_right = fmaxf(row_right, st->units[u].box.x1);
        }
        if (between && st->lines->size() > before && prev_right >= right - size && row_left <= left + size &&
            engine_wraps_word(st, (*st->lines)[before - 1], (*st->lines)[before]))
            (*st->lines)[before].joined = true;
        prev_right = st->lines->size() == before + 1 ? row_right : -INFINITY;
        prev_base = base;
    }
}

void engine_cut(engine_order_state *st, const engine_unit_set &set, int depth,
                const std::vector<float> *beside)
{
    if (set.empty())
        return;
    if (set.size() == 1 || depth > kMaxDepth) {
        engine_emit_by_baseline(st, set);
        return;
    }
    float size = engine_median_size(st, set), widest = 0;
    auto x0 = [](const engine_unit &u) { return u.box.x0; };
    auto x1 = [](const engine_unit &u) { return u.box.x1; };
    auto top = [](const engine_unit &u) { return u.top; };
    auto bottom = [](const engine_unit &u) { return u.bottom; };
    /* Panels: a clear gap top to bottom that no baseline crosses. */
    std::vector<engine_unit_set> columns = engine_split(st, set, x0, x1, 0.3f * size, &widest);
    if (columns.size() > 1 && widest >= 2 * size) {
        engine_unit_set left, right;
        float cut_at = -INFINITY;
        float reach = -INFINITY;
        for (size_t i = 0; i + 1 < columns.size(); i++) {
            float r = -INFINITY, l = INFINITY;
            for (int u : columns[i])
                r = fmaxf(r, st->units[u].box.x1);
            for (int u : columns[i + 1])
                l = fminf(l, st->units[u].box.x0);
            reach = fmaxf(reach, r);
            if (l - reach >= widest - 1e-3f) {
                cut_at = l;
                break;
            }
        }
        for (int u : set)
            (st->units[u].box.x0 < cut_at ? left : right).push_back(u);
        if (!left.empty() && !right.empty() && engine_shared_baselines(st, left, right) * 2 < right.size() &&
            engine_shared_baselines(st, right, left) * 2 < left.size()) {
            engine_cut(st, left, depth + 1, nullptr);
            engine_cut(st, right, depth + 1, nullptr);
            return;
        }
    }
    std::vector<engine_unit_set> rows = engine_split(st, set, top, bottom, 0, &widest);
    if (rows.size() > 1) {
        engine_cut_rows(st, rows, depth, beside);
        return;
    }
    if (engine_one_baseline(st, set)) {
        engine_emit(st, set, false);
        return;
    }
    if (columns.size() > 1) {
        for (size_t i = 0; i < columns.size(); i++) {
            std::vector<float> bases;
            for (size_t j = 0; j < columns.size(); j++)
                for (int u : columns[j])
                    if (j != i && !st->units[u].own_line)
                        bases.push_back(st->units[u].base);
            engine_cut(st, columns[i], depth + 1, &bases);
        }
        return;
    }
    engine_emit_by_baseline(st, set);
}

} // namespace

void engine_order_ofd(const engine_raw_glyph *raw, int count, std::vector<engine_reading_line> *lines)
{
    engine_order_state st;
    st.raw = raw;
    st.lines = lines;
    engine_make_units(&st, count);
    engine_unit_set all;
    for (size_t i = 0; i < st.units.size(); i++)
        all.push_back((int)i);
    engine_cut(&st, all, 0, nullptr);
}
