/*
 * zel-text-order.cpp: the reading order of an OFD page.
 *
 * The steps, in order, and what each may and may not join:
 *
 * 1. Lines by baseline (zel-text-extract.cpp): glyphs whose baselines lie
 *    within a third of a size share a line, read left to right, lines top
 *    to bottom.  Joins glyphs of one baseline only, across the whole page.
 * 2. Runs printed over each other on one line read run by run.  Reorders
 *    glyphs within a line; joins no lines.
 * 3. Vertical labels: ideographs stacked at one x with nothing else in
 *    their column (a label, a note in the margin) become one line, read
 *    before the rows they head.  Takes single characters out of their
 *    lines; never joins two characters side by side, nor characters three
 *    sizes apart, nor a column of one-character cells (units, yes and no).
 * 4. Blocks: a window of lines that keeps a vertical gutter parts into a
 *    left and a right block, the left read whole before the right and
 *    each parted again in turn: panels (a clear gap, few lines meeting
 *    across it) and columns of running text (lines filling their column
 *    on both sides, or its narrower measure beside a picture, whatever
 *    baselines they share).  Parts lines at the gutter, small print
 *    across it whole when it stands clear of one side; joins nothing.
 * 5. Rows, inside one block: a table cell wrapped around or onto its row
 *    joins the row.  Joins lines of one block only, never across a gutter
 *    that step 4 found.
 *
 * Each rule acts only where the page's geometry leaves no doubt; a page
 * that merely looks a little like one keeps the order by baseline, which
 * is never far from what a person reads.  Sizes and places are in page
 * pixels; "size" is a glyph's font size.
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

/* How many following glyphs one glyph of a line is compared with. */
constexpr size_t kCoverLook = 16;

/* Two sources overlap when at least two glyphs of each cover a glyph of
 * the other by a third of its width or more: a single overlap is a mark
 * over a box or a character drawn twice, not a second run. */
void overlapping_runs(const engine_raw_glyph *raw, engine_reading_line *l)
{
    const std::vector<int> &g = l->glyphs;
    if (std::all_of(g.begin(), g.end(), [&](int i) { return raw[i].source == raw[g[0]].source; }))
        return;
    std::map<std::pair<int, int>, std::pair<std::vector<int>, std::vector<int>>> pairs;
    for (size_t a = 0; a < g.size(); a++) {
        const engine_raw_glyph &ga = raw[g[a]];
        /* A glyph of a run printed over another covers one or two of its
         * neighbours: looking at the next few glyphs that start before it
         * ends finds them, and glyphs heaped on one spot cost no more. */
        size_t last = std::min(g.size(), a + 1 + kCoverLook);
        for (size_t b = a + 1; b < last && raw[g[b]].box.x0 < ga.box.x1; b++) {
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
    auto near = [&](size_t j) {
        const engine_raw_glyph &o = raw[l.glyphs[j]];
        return o.box.x1 > g.box.x0 - reach * g.size && o.box.x0 < g.box.x1 + reach * g.size;
    };
    /* A line reads left to right: its neighbours in the line settle most
     * glyphs of running text at once. */
    if ((k > 0 && near(k - 1)) || (k + 1 < l.glyphs.size() && near(k + 1)))
        return false;
    for (size_t j = 0; j < l.glyphs.size(); j++)
        if (j != k && near(j))
            return false;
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

/* How far apart, in sizes, one object may stack the characters of a
 * vertical label: a label spread down the height of its box (an invoice's
 * 备注) stands three sizes apart and more.  Further than kObjectStep
 * only when the object is that column whole (take_label checks). */
constexpr float kObjectStep = 2.5f, kObjectSpread = 4.0f;

/* The next character of a vertical label after raw[at]: in lines[from..],
 * the ideograph stacked right under it with nothing else in its column
 * on the lines between.  Either one object stacks its characters itself
 * (the next character is the same object's next, up to kObjectSpread
 * sizes lower, clear of its neighbours; *far_step set beyond
 * kObjectStep), or lone characters stand one line step apart (up to 2.2
 * sizes: a label spread over its rows; three sizes apart they are cells
 * of their own rows) with no neighbour within half a size (*lone_step
 * set): with neither, -1. */
int find_stacked(const engine_raw_glyph *raw, int count, const Lines &lines, size_t from, int at, bool lone,
                 size_t *line_out, bool *lone_step, bool *far_step)
{
    const engine_raw_glyph &g = raw[at];
    bool crowded = !lone;
    /* Lines further down than kObjectStep are looked at only when the
     * object's next character stands there. */
    float reach = at + 1 < count && raw[at + 1].source == g.source && stacks_under(g, raw[at + 1], kObjectSpread)
                      ? kObjectSpread
                      : kObjectStep;
    for (size_t li = from; li < lines.size(); li++) {
        const engine_reading_line &l = lines[li];
        if (!all_horizontal(raw, l) || baseline(raw, l) - g.origin.y > reach * g.size)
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
            if (l.glyphs[k] == at + 1 && o.source == g.source && stacks_under(g, o, kObjectSpread) &&
                stands_alone(raw, l, k, 0.2f)) {
                *far_step |= o.origin.y - g.origin.y > kObjectStep * g.size;
                return (int)k;
            }
            if (!crowded && stacks_under(g, o, 2.2f) && stands_alone(raw, l, k, 0.5f)) {
                *lone_step = true;
                return (int)k;
            }
            return -1; /* something else in the column */
        }
    }
    return -1;
}

/* Glyph k of a line is a row's text: a character of a cell that has two
 * or more, not a lone character such as another label's. */
bool row_text(const engine_raw_glyph *raw, const engine_reading_line &l, size_t k)
{
    const engine_raw_glyph &g = raw[l.glyphs[k]];
    if (engine_is_space(g.c))
        return false;
    for (size_t j = 0; j < l.glyphs.size(); j++) {
        const engine_raw_glyph &o = raw[l.glyphs[j]];
        if (j != k && !engine_is_space(o.c) && o.box.x1 > g.box.x0 - 0.5f * g.size &&
            o.box.x0 < g.box.x1 + 0.5f * g.size)
            return true;
    }
    return false;
}

bool has_row_text(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    for (size_t k = 0; k < l.glyphs.size(); k++)
        if (row_text(raw, l, k))
            return true;
    return false;
}

/* Where a character of a chain stands among the rows beside it. */
struct ChainPlace {
    bool level;     /* its line holds a row's text */
    bool heads_row; /* and none of that text stands on its left in its box */
    bool across;    /* text does, but beyond a gutter: another box's row */
};

ChainPlace chain_place(const engine_raw_glyph *raw, const engine_reading_line &l, size_t k)
{
    ChainPlace place{false, true, false};
    const engine_raw_glyph &g = raw[l.glyphs[k]];
    float left_end = -1e30f, right_start = 1e30f, next = 1e30f;
    for (size_t j = 0; j < l.glyphs.size(); j++) {
        const fz_rect &o = raw[l.glyphs[j]].box;
        if (j != k && o.x0 >= g.box.x1 && !engine_is_space(raw[l.glyphs[j]].c))
            next = fminf(next, o.x0);
        if (j == k || !row_text(raw, l, j))
            continue;
        if (o.x1 <= g.box.x0)
            left_end = fmaxf(left_end, o.x1);
        else
            right_start = fminf(right_start, o.x0);
    }
    /* Its row: row text on its left (a cell before it), or on its right
     * with the line going on within a gutter of it (its own cell, or the
     * rest of a spread-out label).  Text only far off on the right, with
     * nothing nearer, is the row of another box beside (an invoice's
     * cipher lines level with the buyer's label). */
    place.level = left_end > -1e30f || (right_start < 1e30f && next - g.box.x1 < 4.0f * g.size);
    if (left_end > -1e30f) {
        /* Two boxes side by side, each headed by its own label: the
         * row text on the left ends a gutter away, the character's own
         * row starts right beside it. */
        place.across = g.box.x0 - left_end >= 4.0f * g.size && right_start - g.box.x1 <= 2.0f * g.size;
        place.heads_row = place.across;
    }
    return place;
}

/* Something stands in the column of raw[at] on a line just above line li
 * (within 2.5 sizes), in about the size of its characters: the header of
 * a column of cells.  A title above, set a quarter larger or more, heads
 * the page, not a column. */
bool column_has_header(const engine_raw_glyph *raw, const Lines &lines, size_t li, int at)
{
    const engine_raw_glyph &g = raw[at];
    for (size_t j = li; j-- > 0;) {
        const engine_reading_line &l = lines[j];
        if (l.stacked || !all_horizontal(raw, l))
            continue;
        if (g.origin.y - baseline(raw, l) > 2.5f * g.size)
            return false;
        for (int i : l.glyphs)
            if (!engine_is_space(raw[i].c) && raw[i].box.x1 > g.box.x0 && raw[i].box.x0 < g.box.x1 &&
                fabsf(raw[i].size - g.size) < 0.25f * fmaxf(raw[i].size, g.size))
                return true;
    }
    return false;
}

/* Lone characters one line step apart are a label or a column of
 * one-character cells (units, yes or no).  A column has a cell on every
 * row: each character stands level with a row, after the row's first
 * cell, under the column's header.  A label spans its rows: some of its
 * characters stand between them, or each heads the row it stands on
 * (where another box's rows stand on its left, it has no header), one
 * line step apart (spread: further apart). */
bool lone_chain_is_label(const std::vector<ChainPlace> &places, bool header, bool spread)
{
    if (std::any_of(places.begin(), places.end(), [](const ChainPlace &p) { return !p.level; }))
        return true;
    /* Characters more than a line step apart that each stand on a row
     * are the rows' own first characters ("地  理  位  置"). */
    if (spread || !std::all_of(places.begin(), places.end(), [](const ChainPlace &p) { return p.heads_row; }))
        return false;
    return !header || std::none_of(places.begin(), places.end(), [](const ChainPlace &p) { return p.across; });
}

/* The line goes on right of g, within a gutter of it: g may head it.  A
 * note down the page's edge has the rows all on its left. */
bool goes_on_beside(const engine_raw_glyph *raw, const engine_reading_line &l, const engine_raw_glyph &g)
{
    for (int i : l.glyphs) {
        const fz_rect &o = raw[i].box;
        if (!engine_is_space(raw[i].c) && o.x0 >= g.box.x1 - 0.2f * g.size && o.x0 - g.box.x1 < 4.0f * g.size)
            return true;
    }
    return false;
}

/* Where a vertical label reads.  Before the line its first
 * character stands on; but a label whose first character stands between
 * two rows heads the row above it too when that row goes on right beside
 * it and that character starts beside the row (its top higher than the
 * row's baseline), or the label is centred on its rows, its last
 * character as far above the row after it as its first is below the row
 * above. */
size_t label_place(const engine_raw_glyph *raw, const Lines &lines,
                   const std::vector<std::pair<size_t, size_t>> &chain, bool first_level)
{
    size_t li = chain.front().first;
    if (first_level)
        return li;
    const engine_raw_glyph &first = raw[lines[li].glyphs[chain.front().second]];
    const engine_raw_glyph &last = raw[lines[chain.back().first].glyphs[chain.back().second]];
    size_t above = li;
    for (size_t j = li; j-- > 0;) {
        if (lines[j].stacked)
            continue;
        if (all_horizontal(raw, lines[j]) && has_row_text(raw, lines[j]))
            above = j;
        break;
    }
    if (above == li)
        return li;
    float over = first.origin.y - baseline(raw, lines[above]);
    /* Its first character starts beside that row (its top above the
     * row's baseline): the label starts with it. */
    bool heads = first.box.y0 < baseline(raw, lines[above]);
    for (size_t j = chain.back().first + 1; !heads && j < lines.size(); j++) {
        if (!all_horizontal(raw, lines[j]) || !has_row_text(raw, lines[j]))
            continue;
        float under = baseline(raw, lines[j]) - last.origin.y;
        heads = over <= 2.0f * first.size && fabsf(over - under) <= 0.35f * first.size;
        break;
    }
    return heads && goes_on_beside(raw, lines[above], first) ? above : li;
}

/* Whether glyph i starts (step -1) or ends (step 1) its object's text:
 * MuPDF reads an object's characters one after the other. */
bool object_ends(const engine_raw_glyph *raw, int count, int i, int step)
{
    int j = i + step;
    return j < 0 || j >= count || raw[j].source != raw[i].source;
}

/* A label that heads a box of its own to the right of another box's rows
 * (an invoice's 备注 beside the seller's rows): the rows level with it
 * all end on its left, and those rows have their own vertical label on
 * their left.  Its box may hold text, starting on its right within a
 * gutter of it, on lines of its own or near a row's baseline but on none
 * (within a tenth of a size: rows that go on across the label are one
 * table's, whose labels read before them).  It reads after the rows, as
 * the next box, its text after it.  Gives the line after the last row
 * level with the label (the label's box given, its characters of the size
 * given), or 0 when the label is not such; *own gets the lines level with
 * it that hold text of its box. */
size_t after_labelled_rows(const engine_raw_glyph *raw, const Lines &lines, const std::vector<int> &label,
                           const fz_rect &box, float size, std::vector<size_t> *own)
{
    size_t after = 0;
    bool headed = false;
    own->clear();
    /* The labels on the left first: without one, the rows need no look
     * (the label of a box whose rows stand on its right). */
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1 && !headed)
            return 0;
        for (size_t j = 0; j < lines.size(); j++) {
            const engine_reading_line &l = lines[j];
            if (l.stacked != (pass == 0))
                continue;
            float l_top = 1e30f, l_bottom = -1e30f;
            int right = -1; /* the first glyph of the label's box */
            bool left = false, across = false;
            for (int i : l.glyphs) {
                if (std::find(label.begin(), label.end(), i) != label.end() || engine_is_space(raw[i].c))
                    continue;
                l_top = fminf(l_top, raw[i].box.y0);
                l_bottom = fmaxf(l_bottom, l.stacked ? raw[i].box.y1 : raw[i].origin.y);
                if (raw[i].box.x1 <= box.x0)
                    left = true;
                else if (raw[i].box.x0 < box.x1)
                    across = true;
                else if (right < 0 || raw[i].box.x0 < raw[right].box.x0)
                    right = i;
            }
            /* Level with the label: the line's ink starts above the
             * label's bottom and its baseline is under the label's top. */
            if (l_top >= box.y1 || l_bottom <= box.y0)
                continue;
            /* Text across the label's column, or further off on its right
             * than its own box's text stands: not such a label. */
            if (across || (right >= 0 && (l.stacked || raw[right].box.x0 - box.x1 >= 4.0f * size)))
                return 0;
            if (l.stacked) {
                headed = true;
                continue;
            }
            if (right >= 0) {
                for (int i : l.glyphs)
                    if (raw[i].box.x1 <= box.x0 && !engine_is_space(raw[i].c) &&
                        fabsf(raw[i].origin.y - raw[right].origin.y) <= 0.1f * fminf(raw[i].size, raw[right].size))
                        return 0;
                own->push_back(j);
            }
            if (left)
                after = j + 1;
        }
    }
    return after;
}

/* Moves the text of a label's own box (glyphs from x on, on the lines
 * `own`) out of those lines into lines of its own, in their order. */
Lines take_box_text(const engine_raw_glyph *raw, Lines *lines, const std::vector<size_t> &own, float x)
{
    Lines out;
    for (size_t j : own) {
        engine_reading_line &from = (*lines)[j];
        engine_reading_line kept, text;
        for (size_t k = 0; k < from.glyphs.size(); k++) {
            engine_reading_line &to = raw[from.glyphs[k]].box.x0 >= x ? text : kept;
            to.glyphs.push_back(from.glyphs[k]);
            if (!from.breaks.empty())
                to.breaks.push_back(from.breaks[k]);
        }
        if (!kept.glyphs.empty())
            place_line(raw, &kept);
        place_line(raw, &text);
        from = std::move(kept);
        out.push_back(std::move(text));
    }
    return out;
}

using Chain = std::vector<std::pair<size_t, size_t>>; /* (line, glyph in it) */

/* Whether the chain of stacked characters that starts on line *li is a
 * label, and if so, takes its characters out of their lines into one
 * label line where it reads, and sets *li to the line to go on with:
 * what is left of the first character's line, or the line after it when
 * the label reads before.  Kept out of the loop that looks at every
 * glyph for a label's first character: a page has few labels, and that
 * loop runs faster without their work inside it. */
__attribute__((noinline)) bool take_label(const engine_raw_glyph *raw, int count, Lines *lines, size_t *li,
                                          const Chain &chain, bool lone_steps, bool far_steps)
{
    int first = (*lines)[*li].glyphs[chain.front().second];
    int last = (*lines)[chain.back().first].glyphs[chain.back().second];
    /* Characters of one object far apart are one label only when the
     * object is nothing but that column: the object set them one under
     * the other on purpose.  Part of an object (the last characters of
     * one line, the first of another) is not. */
    if (far_steps && (!object_ends(raw, count, first, -1) || !object_ends(raw, count, last, 1)))
        return false;
    std::vector<ChainPlace> places;
    for (auto &c : chain)
        places.push_back(chain_place(raw, (*lines)[c.first], c.second));
    bool spread = false;
    for (size_t c = 1; c < chain.size(); c++) {
        const engine_raw_glyph &a = raw[(*lines)[chain[c - 1].first].glyphs[chain[c - 1].second]];
        const engine_raw_glyph &b = raw[(*lines)[chain[c].first].glyphs[chain[c].second]];
        spread |= b.origin.y - a.origin.y > 1.5f * a.size;
    }
    if (lone_steps && !lone_chain_is_label(places, column_has_header(raw, *lines, *li, first), spread))
        return false;
    size_t place = label_place(raw, *lines, chain, places.front().level);
    engine_reading_line label;
    label.stacked = true;
    for (auto &c : chain)
        label.glyphs.push_back((*lines)[c.first].glyphs[c.second]);
    place_line(raw, &label);
    /* Where the label stands: from its first character's top to its
     * last's bottom, across its column. */
    fz_rect box = {label.left, raw[first].box.y0, label.left, raw[last].box.y1};
    for (int g : label.glyphs)
        box.x1 = fmaxf(box.x1, raw[g].box.x1);
    std::vector<size_t> own;
    size_t after =
        places.front().level ? 0 : after_labelled_rows(raw, *lines, label.glyphs, box, raw[first].size, &own);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        engine_reading_line &from = (*lines)[it->first];
        from.glyphs.erase(from.glyphs.begin() + (long)it->second);
        if (!from.breaks.empty())
            from.breaks.erase(from.breaks.begin() + (long)it->second);
    }
    auto empty = [](const engine_reading_line &e) { return e.glyphs.empty(); };
    if (after > *li) {
        /* Read after the rows beside it, its box's text straight after
         * it: the lines its characters or that text left empty go (those
         * above its place move it up, those above line li move li), then
         * the label and the text take its place. */
        Lines text = take_box_text(raw, lines, own, box.x1);
        after -= (size_t)std::count_if(lines->begin(), lines->begin() + (long)after, empty);
        *li -= (size_t)std::count_if(lines->begin(), lines->begin() + (long)*li, empty);
        lines->erase(std::remove_if(lines->begin(), lines->end(), empty), lines->end());
        lines->insert(lines->begin() + (long)after, std::move(label));
        lines->insert(lines->begin() + (long)after + 1, std::make_move_iterator(text.begin()),
                      std::make_move_iterator(text.end()));
        return true;
    }
    lines->insert(lines->begin() + (long)place, std::move(label));
    lines->erase(std::remove_if(lines->begin() + (long)place + 1, lines->end(), empty), lines->end());
    *li += 1;
    return true;
}

void vertical_labels(const engine_raw_glyph *raw, int count, Lines *lines)
{
    /* Whether line `checked` is horizontal, looked at once per line: a
     * line of many glyphs is not walked again for each of them. */
    size_t checked = (size_t)-1;
    bool horizontal = false;
    for (size_t li = 0; li < lines->size(); li++) {
        for (size_t k = 0; li < lines->size() && k < (*lines)[li].glyphs.size(); k++) {
            const engine_reading_line &l = (*lines)[li];
            if (checked != li) {
                horizontal = all_horizontal(raw, l);
                checked = li;
            }
            if (!horizontal)
                break;
            int first = l.glyphs[k];
            if (!is_ideograph(raw[first].c) || !stands_alone(raw, l, k, 0.2f))
                continue;
            bool lone = stands_alone(raw, l, k, 0.5f), lone_steps = false, far_steps = false;
            Chain chain{{li, k}};
            size_t at = 0;
            for (int next; (next = find_stacked(raw, count, *lines, chain.back().first + 1,
                                                (*lines)[chain.back().first].glyphs[chain.back().second],
                                                lone, &at, &lone_steps, &far_steps)) >= 0;)
                chain.push_back({at, (size_t)next});
            if (chain.size() < 2)
                continue;
            if (!take_label(raw, count, lines, &li, chain, lone_steps, far_steps))
                continue;
            checked = (size_t)-1;
            k = (size_t)-1;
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

/* A cell whose one object wraps from above its row onto it: its first
 * line above the row, its second on the row beside the row's label.
 * Each segment of `above` is the start of an object whose next character
 * starts a segment of `row`, where the segment starts, one line step
 * lower, and ends the object there: a cell of two lines, not a block of
 * more lines beside several rows.  The row has a cell of its own
 * besides.  Gives, for each segment of `above`, the segment of `row` it
 * goes on in. */
bool wraps_onto_row(const engine_raw_glyph *raw, int count, const engine_reading_line &above,
                    const engine_reading_line &row, std::vector<Segment> *sa, std::vector<size_t> *onto)
{
    *sa = segments(raw, above);
    std::vector<Segment> sr = segments(raw, row);
    if (sr.size() <= sa->size())
        return false;
    onto->clear();
    for (const Segment &a : *sa) {
        const engine_raw_glyph &end = raw[above.glyphs[a.last]];
        if (!object_ends(raw, count, above.glyphs[a.first], -1))
            return false;
        size_t found = sr.size();
        for (size_t i = 0; i < sr.size(); i++) {
            int next = row.glyphs[sr[i].first];
            const engine_raw_glyph &g = raw[next];
            float step = g.origin.y - end.origin.y;
            if (next == above.glyphs[a.last] + 1 && g.source == end.source &&
                object_ends(raw, count, row.glyphs[sr[i].last], 1) &&
                fabsf(g.size - end.size) <= 0.1f * end.size && fabsf(sr[i].x0 - a.x0) <= 0.5f * g.size &&
                sr[i].x1 <= a.x1 + g.size && step >= 0.8f * g.size && step <= 1.8f * g.size)
                found = i;
        }
        if (found == sr.size())
            return false;
        onto->push_back(found);
    }
    return true;
}

void cells_wrapped_onto_row(const engine_raw_glyph *raw, int count, Lines *lines)
{
    for (size_t r = 1; r < lines->size(); r++) {
        const engine_reading_line &above = (*lines)[r - 1], &row = (*lines)[r];
        if (!all_horizontal(raw, above) || !all_horizontal(raw, row))
            continue;
        std::vector<Segment> sa;
        std::vector<size_t> onto;
        if (!wraps_onto_row(raw, count, above, row, &sa, &onto))
            continue;
        /* The row's cells in their order, each wrapped cell's first line
         * straight before its second. */
        engine_reading_line merged;
        std::vector<Segment> sr = segments(raw, row);
        for (size_t i = 0; i < sr.size(); i++) {
            for (size_t s = 0; s < sa.size(); s++) {
                if (onto[s] != i)
                    continue;
                for (size_t k = sa[s].first; k <= sa[s].last; k++) {
                    merged.glyphs.push_back(above.glyphs[k]);
                    merged.breaks.push_back(above.breaks.empty() ? (signed char)-1 : above.breaks[k]);
                }
            }
            int before = merged.glyphs.empty() ? -1 : raw[merged.glyphs.back()].c;
            bool wrapped = std::count(onto.begin(), onto.end(), i) > 0;
            for (size_t k = sr[i].first; k <= sr[i].last; k++) {
                merged.glyphs.push_back(row.glyphs[k]);
                signed char brk = row.breaks.empty() ? (signed char)-1 : row.breaks[k];
                if (k == sr[i].first && wrapped)
                    brk = wrap_joins(before, raw[row.glyphs[k]].c) ? ZEL_GLYPH_JOINED : ZEL_GLYPH_SPACE;
                merged.breaks.push_back(brk);
            }
        }
        place_line(raw, &merged);
        (*lines)[r - 1] = std::move(merged);
        lines->erase(lines->begin() + (long)r);
    }
}

/* ---- blocks: panels and columns ------------------------------------------ */

/* Columns that ink uses, with the sizes of the characters at their left
 * and right ends. */
struct Span {
    float x0, x1, size0, size1;
};
using Spans = std::vector<Span>;

bool span_before(const Span &a, const Span &b)
{
    return a.x0 < b.x0 || (a.x0 == b.x0 && a.size0 > b.size0);
}

/* Sorted spans into the columns they use, overlapping ones merged: the
 * list stays short however many lines it covers.  Merged in place. */
void merge_spans(Spans *spans)
{
    size_t n = 0;
    for (size_t i = 0; i < spans->size(); i++) {
        const Span &s = (*spans)[i];
        if (n == 0 || s.x0 > (*spans)[n - 1].x1) {
            (*spans)[n++] = s;
            continue;
        }
        Span &m = (*spans)[n - 1];
        if (s.x1 > m.x1 || (s.x1 == m.x1 && s.size1 > m.size1)) {
            m.x1 = s.x1;
            m.size1 = s.size1;
        }
    }
    spans->resize(n);
}

/* The columns one line's ink uses. */
Spans line_spans(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    Spans spans;
    for (int i : l.glyphs)
        if (!engine_is_space(raw[i].c))
            spans.push_back({raw[i].box.x0, raw[i].box.x1, raw[i].size, raw[i].size});
    std::sort(spans.begin(), spans.end(), span_before);
    merge_spans(&spans);
    return spans;
}

/* The columns used and a line's columns (line_spans) together, into
 * *both: a window grows line by line without a new list for each. */
void occupy(const Spans &used, const Spans &line, Spans *both)
{
    both->resize(used.size() + line.size());
    std::merge(used.begin(), used.end(), line.begin(), line.end(), both->begin(), span_before);
    merge_spans(both);
}

/* What parts two blocks side by side: a panel's clear gap (a title block
 * beside a table) or the gutter between columns of running text. */
enum class Parting { Panels, Columns };

struct Gap {
    float x0, x1;
};

/* The gutters between the columns, widest first.  A gutter is measured
 * against the text that borders it, not the largest size on the page:
 * panels stand at least four times the smaller size beside the gap apart
 * and twice the larger (a large title beside small lines needs no gap of
 * four title sizes); columns of running text at least twice the size
 * beside it, as articles set their columns. */
void find_gutters(const Spans &used, Parting parting, std::vector<Gap> *gaps)
{
    gaps->clear();
    for (size_t i = 1; i < used.size(); i++) {
        float width = used[i].x0 - used[i - 1].x1;
        float small = fminf(used[i - 1].size1, used[i].size0), large = fmaxf(used[i - 1].size1, used[i].size0);
        bool clear = parting == Parting::Panels ? width >= 4.0f * small && width >= 2.0f * large
                                                : width >= 2.0f * large;
        if (clear)
            gaps->push_back({used[i - 1].x1, used[i].x0});
    }
    /* Found left to right: equal widths stay in that order. */
    std::sort(gaps->begin(), gaps->end(), [](const Gap &a, const Gap &b) {
        float wa = a.x1 - a.x0, wb = b.x1 - b.x0;
        return wa != wb ? wa > wb : a.x0 < b.x0;
    });
}

std::vector<Gap> gutters(const Spans &used, Parting parting)
{
    std::vector<Gap> gaps;
    find_gutters(used, parting, &gaps);
    return gaps;
}

struct RowPlace {
    float base, size;
    bool stacked;
};

/* Each line's baseline and size, worked out once for the pairs below. */
std::vector<RowPlace> row_places(const engine_raw_glyph *raw, const Lines &side)
{
    std::vector<RowPlace> out;
    for (const engine_reading_line &l : side)
        out.push_back({baseline(raw, l), line_size(raw, l), l.stacked});
    return out;
}

/* Lines on the two sides that are rows of a form, not panels: their
 * baselines meet, within 0.6 of a size for lines of one size (values a
 * little lower than their labels), within a third of the smaller size
 * for lines whose sizes differ by a quarter at most, and within a tenth
 * of the smaller size whatever their sizes (labels larger than their
 * values).  A title beside a dense table, or a certificate's
 * lines beside a table's rows, meet some row by chance, but seldom on
 * one baseline. */
int meeting_rows(const engine_raw_glyph *raw, const Lines &left, const Lines &right)
{
    const std::vector<RowPlace> lr = row_places(raw, left), rr = row_places(raw, right);
    int n = 0;
    for (const RowPlace &l : lr)
        for (const RowPlace &r : rr) {
            float apart = fabsf(l.base - r.base);
            float differ = fabsf(l.size - r.size), large = fmaxf(l.size, r.size), small = fminf(l.size, r.size);
            if ((differ <= 0.1f * large && apart <= 0.6f * large) ||
                (differ <= 0.25f * large && apart <= 0.35f * small) || apart <= 0.1f * small) {
                n++;
                break;
            }
        }
    return n;
}

/* A line of one side and a line of the other, labels apart, on one
 * baseline (within a tenth of the smaller size). */
bool rows_on_one_baseline(const engine_raw_glyph *raw, const Lines &left, const Lines &right)
{
    const std::vector<RowPlace> lr = row_places(raw, left), rr = row_places(raw, right);
    for (const RowPlace &l : lr)
        for (const RowPlace &r : rr)
            if (!l.stacked && !r.stacked && fabsf(l.base - r.base) <= 0.1f * fminf(l.size, r.size))
                return true;
    return false;
}

/* The run of the line nearest the gutter (its last when the line is on
 * the gutter's left, its first when on its right): characters none more
 * than half a size from the next.  Running text when it has eight
 * characters or more. */
bool running_text(const engine_raw_glyph *raw, const engine_reading_line &l, bool last, float *x0, float *x1)
{
    int n = 0;
    const engine_raw_glyph *prev = nullptr;
    for (int i : l.glyphs) {
        const engine_raw_glyph &g = raw[i];
        if (engine_is_space(g.c))
            continue;
        if (prev && g.box.x0 - prev->box.x1 > 0.5f * fmaxf(g.size, prev->size)) {
            if (!last)
                break;
            n = 0;
        }
        *x0 = n ? fminf(*x0, g.box.x0) : g.box.x0;
        *x1 = n ? fmaxf(*x1, g.box.x1) : g.box.x1;
        prev = &g;
        n++;
    }
    return n >= 8;
}

/* The line holds a piece of running text: eight characters in a row,
 * none more than half a size from the next. */
bool holds_running_text(const engine_raw_glyph *raw, const engine_reading_line &l)
{
    int n = 0;
    const engine_raw_glyph *prev = nullptr;
    for (int i : l.glyphs) {
        const engine_raw_glyph &g = raw[i];
        if (engine_is_space(g.c))
            continue;
        n = prev && g.box.x0 - prev->box.x1 > 0.5f * fmaxf(g.size, prev->size) ? 1 : n + 1;
        if (n >= 8)
            return true;
        prev = &g;
    }
    return false;
}

/* The run of a side's line nearest the gutter, and the line's place. */
struct ColumnRun {
    float x0, x1, size;
    size_t line;
};

/* How many of the runs fill a narrower measure of the column
 * [start, end]: a picture beside part of a column (text wrapping around
 * it) shortens the lines level with it, all to one x, on the picture's
 * side, and leaves the other margin where it is.  The largest such
 * group of runs, at least three, one x within a quarter of a size, with
 * no run filling the whole measure between its first and last: the
 * stretch beside the picture.  Gives 0 when there is none.  The runs
 * are in the lines' order. */
size_t narrowed_stretch(const std::vector<ColumnRun> &runs, float start, float end)
{
    /* Runs filling the whole measure before each run. */
    std::vector<size_t> full(runs.size() + 1, 0);
    for (size_t i = 0; i < runs.size(); i++)
        full[i + 1] = full[i] + (runs[i].x0 <= start + 0.5f * runs[i].size && runs[i].x1 >= end - 1.5f * runs[i].size);
    size_t best = 0;
    for (bool right : {true, false}) {
        /* Runs keeping the other margin that stop short on this side,
         * by the x where they stop. */
        std::vector<std::pair<float, size_t>> edge;
        for (size_t i = 0; i < runs.size(); i++) {
            const ColumnRun &r = runs[i];
            bool kept = right ? r.x0 <= start + 0.5f * r.size : r.x1 >= end - 1.5f * r.size;
            bool short_of = right ? r.x1 < end - 1.5f * r.size : r.x0 > start + 0.5f * r.size;
            if (kept && short_of)
                edge.push_back({right ? r.x1 : r.x0, i});
        }
        std::sort(edge.begin(), edge.end());
        for (size_t a = 0, b = 0; a < edge.size(); a = b) {
            float reach = edge[a].first + 0.25f * runs[edge[a].second].size;
            size_t first = edge[a].second, last = edge[a].second;
            for (b = a + 1; b < edge.size() && edge[b].first <= reach; b++) {
                first = std::min(first, edge[b].second);
                last = std::max(last, edge[b].second);
            }
            if (b - a >= 3 && b - a > best && full[last] == full[first])
                best = b - a;
        }
    }
    return best;
}

/* Columns of running text align on their margins: in at least three lines
 * of each side, and half its lines, the run by the gutter is running text
 * that fills its column, starting where the column starts and ending
 * within a size and a half of where it ends, or filling the narrower
 * measure of a stretch of the column beside a picture.  The column is the
 * one by the gutter: a side that holds further columns beyond it measures
 * only the runs in that column, since a line whose column by the gutter is
 * empty (a paragraph break, a picture over its top) gives the run of a
 * column further off; such lines are none of the column's and do not
 * count among its lines, however many the picture leaves beside it.  So
 * do an article's columns, whatever baselines their lines share across
 * the gutter; the cells of a table or a form are short, or stand apart
 * within their line, or end ragged, and a certificate's lines are
 * centred. */
bool columns_align(const engine_raw_glyph *raw, const Lines &left, const Lines &right)
{
    auto aligned = [&](const Lines &side, bool last) {
        std::vector<ColumnRun> runs;
        for (size_t li = 0; li < side.size(); li++) {
            const engine_reading_line &l = side[li];
            float x0 = 0, x1 = 0;
            if (!l.stacked && running_text(raw, l, last, &x0, &x1))
                runs.push_back({x0, x1, line_size(raw, l), li});
        }
        /* The runs side by side in columns, the column by the gutter
         * last: runs that share no x belong to different columns. */
        std::sort(runs.begin(), runs.end(),
                  [&](const ColumnRun &a, const ColumnRun &b) { return last ? a.x0 < b.x0 : a.x1 > b.x1; });
        size_t from = 0;
        float reach = runs.empty() ? 0 : last ? runs[0].x1 : runs[0].x0;
        for (size_t i = 1; i < runs.size(); i++) {
            bool apart = last ? runs[i].x0 > reach : runs[i].x1 < reach;
            if (apart)
                from = i;
            reach = last ? fmaxf(apart ? runs[i].x1 : reach, runs[i].x1) : fminf(apart ? runs[i].x0 : reach, runs[i].x0);
        }
        float start = 1e30f, end = -1e30f;
        for (size_t i = from; i < runs.size(); i++) {
            start = fminf(start, runs[i].x0);
            end = fmaxf(end, runs[i].x1);
        }
        size_t n = 0;
        for (size_t i = from; i < runs.size(); i++)
            n += runs[i].x0 <= start + 0.5f * runs[i].size && runs[i].x1 >= end - 1.5f * runs[i].size;
        auto enough = [&]() { return n >= 3 && 2 * n >= side.size() - from; };
        if (!enough() && runs.size() - from >= 3) {
            /* The column's runs in the lines' order, for a stretch beside
             * a picture. */
            std::vector<ColumnRun> column(runs.begin() + from, runs.end());
            std::sort(column.begin(), column.end(),
                      [](const ColumnRun &a, const ColumnRun &b) { return a.line < b.line; });
            n += narrowed_stretch(column, start, end);
        }
        return enough();
    };
    return aligned(left, true) && aligned(right, false);
}

/* The part a line left on one side when the gap split it stood where its
 * whole line did, which its other part may have placed higher (a table
 * row level with a large title): it goes down past the side's lines that
 * stand above it. */
void settle_parts(Lines *side, std::vector<char> split)
{
    for (size_t i = side->size(); i-- > 0;) {
        if (!split[i])
            continue;
        size_t j = i;
        for (; j + 1 < side->size() && (*side)[j + 1].top < (*side)[j].top; j++) {
            std::swap((*side)[j], (*side)[j + 1]);
            std::swap(split[j], split[j + 1]);
        }
    }
}

/* The side a line in small print that the gutter at x middle crosses
 * goes to whole, lines[a..e) the window and small[i] whether line i is in
 * small print: right (1) when it starts clear of the left side's ink on
 * the lines level with it (a picture's caption beside the lines of the
 * column on its left, over the column on its right), left (0) when it
 * ends clear of the right side's, else -1: parted where the gutter runs,
 * as any line. */
int small_print_side(const engine_raw_glyph *raw, const Lines &lines, const std::vector<char> &small, size_t a,
                     size_t e, size_t li, float middle)
{
    const engine_reading_line &l = lines[li];
    float x0 = 1e30f, x1 = -1e30f, size = line_size(raw, l), base = baseline(raw, l);
    bool parts[2] = {false, false};
    for (int i : l.glyphs) {
        x0 = fminf(x0, raw[i].box.x0);
        x1 = fmaxf(x1, raw[i].box.x1);
        parts[raw[i].box.x0 < middle ? 0 : 1] = true;
    }
    if (!parts[0] || !parts[1])
        return -1;
    float left_end = -1e30f, right_start = 1e30f;
    for (ptrdiff_t step : {-1, 1})
        for (ptrdiff_t lj = (ptrdiff_t)li + step; lj >= (ptrdiff_t)a && lj < (ptrdiff_t)e; lj += step) {
            const engine_reading_line &o = lines[lj];
            if (fabsf(baseline(raw, o) - base) > 1.5f * line_size(raw, o))
                break;
            if (small[lj])
                continue;
            for (int i : o.glyphs) {
                if (raw[i].box.x0 < middle)
                    left_end = fmaxf(left_end, raw[i].box.x1);
                else
                    right_start = fminf(right_start, raw[i].box.x0);
            }
        }
    bool clear_left = left_end > -1e30f && x0 >= left_end + 0.5f * size;
    bool clear_right = right_start < 1e30f && x1 <= right_start - 0.5f * size;
    return clear_left == clear_right ? -1 : clear_left ? 1 : 0;
}

/* Splits lines[a..e) at the gap [x0, x1] into the left and the right
 * block when the evidence for the parting holds; small[i] tells whether
 * line i is in small print. */
bool split_blocks(const engine_raw_glyph *raw, const Lines &lines, const std::vector<char> &small, size_t a, size_t e,
                  float x0, float x1, Parting parting, Lines *left, Lines *right)
{
    float middle = (x0 + x1) / 2;
    if (parting == Parting::Panels) {
        /* Most gaps tried are a table's columns, whose every row stands
         * on both sides: a look at the sides before the lines are split. */
        int own[2] = {0, 0};
        for (size_t li = a; li < e && (own[0] < 2 || own[1] < 2); li++) {
            bool sides[2] = {false, false};
            for (int i : lines[li].glyphs)
                sides[raw[i].box.x0 < middle ? 0 : 1] = true;
            own[0] += sides[0] && !sides[1];
            own[1] += sides[1] && !sides[0];
        }
        if (own[0] < 2 || own[1] < 2)
            return false;
    }
    left->clear();
    right->clear();
    std::vector<char> left_split, right_split;
    int left_only = 0, right_only = 0;
    float left_top = 1e30f, left_bottom = -1e30f, right_top = 1e30f, right_bottom = -1e30f;
    for (size_t li = a; li < e; li++) {
        const engine_reading_line &l = lines[li];
        engine_reading_line kept, r;
        kept.stacked = r.stacked = l.stacked;
        int whole = parting == Parting::Columns && small[li] ? small_print_side(raw, lines, small, a, e, li, middle) : -1;
        for (size_t k = 0; k < l.glyphs.size(); k++) {
            bool on_left = whole >= 0 ? whole == 0 : raw[l.glyphs[k]].box.x0 < middle;
            engine_reading_line &to = on_left ? kept : r;
            to.glyphs.push_back(l.glyphs[k]);
            if (!l.breaks.empty())
                to.breaks.push_back(l.breaks[k]);
        }
        /* A lone character is no panel's line: a piece of a label or
         * of a note beside the rows. */
        left_only += r.glyphs.empty() && (kept.stacked || kept.glyphs.size() > 1);
        right_only += kept.glyphs.empty() && (r.stacked || r.glyphs.size() > 1);
        bool split = !kept.glyphs.empty() && !r.glyphs.empty();
        if (!kept.glyphs.empty()) {
            place_line(raw, &kept);
            left_top = fminf(left_top, kept.top);
            left_bottom = fmaxf(left_bottom, baseline(raw, kept));
            left->push_back(std::move(kept));
            left_split.push_back(split);
        }
        if (!r.glyphs.empty()) {
            place_line(raw, &r);
            right_top = fminf(right_top, r.top);
            right_bottom = fmaxf(right_bottom, baseline(raw, r));
            right->push_back(std::move(r));
            right_split.push_back(split);
        }
    }
    /* The sides stand beside each other: each starts above where the
     * other ends. */
    if (left->empty() || right->empty() || left_top >= right_bottom || right_top >= left_bottom)
        return false;
    if (parting == Parting::Panels) {
        /* Panels: both sides have lines of their own, and few lines meet
         * across the gap by chance (rows of a form or a table meet).  Two
         * boxes each headed by a vertical label of its own are panels
         * unless a row of one stands on a row of the other's baseline:
         * the rows of one table go on across the gap on their baselines,
         * the lines of another box beside (an invoice's cipher area)
         * come near some rows at a pitch of their own. */
        int fewer = (int)std::min(left->size(), right->size());
        auto labelled = [](const Lines &side) {
            return std::any_of(side.begin(), side.end(), [](const engine_reading_line &l) { return l.stacked; });
        };
        bool boxes = labelled(*left) && labelled(*right) && !rows_on_one_baseline(raw, *left, *right);
        if (left_only < 2 || right_only < 2 || (!boxes && meeting_rows(raw, *left, *right) * 3 > fewer))
            return false;
    } else if (!columns_align(raw, *left, *right)) {
        return false;
    }
    settle_parts(left, left_split);
    settle_parts(right, right_split);
    return true;
}

/* The window of lines from a that keeps a gutter of the parting between
 * the columns they use: its end, and the columns used.  spans[i] and
 * horizontal[i] are line i's columns and whether it reads left to right,
 * worked out once for every window that takes the line in.
 *
 * A gutter may go on below the boxes it parts in a narrower gap of what
 * follows: a box of short values beside another box, then a table whose
 * first column ends where the values do, its next column well inside the
 * boxes' gap.  The window then takes in the table's rows, which stand on
 * both sides.  *narrowed gets the shorter window, up to the first line
 * that leaves less than half of a gutter's width open, but some, with the
 * columns used above it (its end is a when there is none).  A gutter a
 * line closes is not one going on: the window ends there, or goes on in
 * another gutter as before.  small[i] tells whether line i is in small
 * print. */
struct Window {
    size_t end = 0;
    Spans used;
};

size_t grow_window(const Lines &lines, const std::vector<Spans> &spans, const std::vector<char> &horizontal,
                   const std::vector<char> &small, size_t a, Parting parting, Spans *used, Window *narrowed)
{
    bool seen = false;
    size_t e = a;
    used->clear();
    narrowed->end = a;
    narrowed->used.clear();
    Spans more;
    std::vector<Gap> gaps, next;
    for (; e < lines.size(); e++) {
        if (!lines[e].stacked && !horizontal[e])
            break;
        if (e - a > 400)
            break;
        /* Small print between columns of running text (a picture's
         * caption, a page number) neither opens nor closes their gutter. */
        if (parting == Parting::Columns && small[e])
            continue;
        occupy(*used, spans[e], &more);
        find_gutters(more, parting, &next);
        if (next.empty() && seen)
            break;
        if (narrowed->end == a && !gaps.empty())
            for (const Gap &g : gaps) {
                float kept = 0;
                for (const Gap &n : next)
                    kept = fmaxf(kept, fminf(g.x1, n.x1) - fmaxf(g.x0, n.x0));
                if (kept > 0 && kept < 0.5f * (g.x1 - g.x0)) {
                    narrowed->end = e;
                    narrowed->used = *used;
                    break;
                }
            }
        used->swap(more);
        gaps.swap(next);
        seen |= !gaps.empty();
    }
    return seen ? e : a;
}

/* The lines at the top of the window [a, e) that stand right of its
 * gutter (at x middle) above a blank band across the whole window, at
 * least twice their size high, with the left side starting only below
 * it: a running head over a diagram, read before the blocks it stands
 * above rather than after the left one.  Gives how many there are, or 0
 * (no such band; the left side starts beside them). */
size_t leading_lines(const engine_raw_glyph *raw, const Lines &lines, size_t a, size_t e, float middle)
{
    float bottom = -1e30f, size = 0;
    for (size_t li = a; li < e; li++) {
        const engine_reading_line &l = lines[li];
        if (li > a && l.top - bottom >= 2.0f * size)
            return li - a;
        for (int i : l.glyphs) {
            if (raw[i].box.x0 < middle)
                return 0;
            bottom = fmaxf(bottom, raw[i].box.y1);
        }
        size = fmaxf(size, line_size(raw, l));
    }
    return 0;
}

/* The lines at the foot of the window [a, e) that stand left of its
 * gutter (at x middle) below a blank band across the whole window, at
 * least twice their size high: a page's footer under columns of running
 * text, read after them rather than at the end of the left one.  Gives how
 * many there are, or 0. */
size_t trailing_lines(const engine_raw_glyph *raw, const Lines &lines, size_t a, size_t e, float middle)
{
    float top = 1e30f, size = 0;
    for (size_t li = e; li-- > a;) {
        const engine_reading_line &l = lines[li];
        float bottom = -1e30f;
        for (int i : l.glyphs)
            bottom = fmaxf(bottom, raw[i].box.y1);
        if (li + 1 < e && top - bottom >= 2.0f * size)
            return e - 1 - li;
        for (int i : l.glyphs) {
            if (raw[i].box.x0 >= middle)
                return 0;
            top = fminf(top, raw[i].box.y0);
        }
        size = fmaxf(size, line_size(raw, l));
    }
    return 0;
}

/* The size of the page's running text: the median size of the lines
 * that hold some (holds[i] for line i), 0 when none does. */
float running_text_size(const engine_raw_glyph *raw, const Lines &lines, const std::vector<char> &holds)
{
    std::vector<float> sizes;
    for (size_t i = 0; i < lines.size(); i++)
        if (holds[i])
            sizes.push_back(line_size(raw, lines[i]));
    if (sizes.empty())
        return 0;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    return sizes[sizes.size() / 2];
}

/* The rules that read rows, inside one block: cells wrapped around or
 * onto their row join it. */
void read_rows(const engine_raw_glyph *raw, int count, Lines *block)
{
    wrapped_cells(raw, block);
    cells_wrapped_onto_row(raw, count, block);
}

/* Reads the lines of a block, top to bottom: where a window of lines
 * parts into two blocks side by side, the left block whole, then the
 * right, each read the same way; the lines between such windows are read
 * as rows.  text_size is the page's running text's size, worked out here
 * when negative (the page itself). */
void read_blocks(const engine_raw_glyph *raw, int count, float text_size, Lines *lines, int depth)
{
    Lines out, rows;
    /* Lines of running text up to each line: columns need several, and
     * most pages (forms, tables) have none to look at. */
    std::vector<size_t> running(lines->size() + 1, 0);
    std::vector<Spans> spans(lines->size());
    std::vector<char> horizontal(lines->size()), holds(lines->size()), small(lines->size());
    for (size_t i = 0; i < lines->size(); i++) {
        const engine_reading_line &l = (*lines)[i];
        holds[i] = !l.stacked && holds_running_text(raw, l);
        running[i + 1] = running[i] + holds[i];
        spans[i] = line_spans(raw, l);
        horizontal[i] = all_horizontal(raw, l);
    }
    if (text_size < 0)
        text_size = running_text_size(raw, *lines, holds);
    /* Small print: a line under four fifths of the running text's size
     * with none of its own, such as a picture's caption. */
    for (size_t i = 0; i < lines->size(); i++)
        small[i] = !holds[i] && horizontal[i] && line_size(raw, (*lines)[i]) < 0.8f * text_size;
    size_t a = 0;
    while (a < lines->size()) {
        bool parted = false;
        Lines left, right;
        size_t e = a;
        float middle = 0;
        for (Parting parting : {Parting::Columns, Parting::Panels}) {
            if (depth >= 8)
                break;
            if (parting == Parting::Columns && running[std::min(lines->size(), a + 401)] - running[a] < 3)
                continue;
            Spans used;
            Window narrowed;
            e = grow_window(*lines, spans, horizontal, small, a, parting, &used, &narrowed);
            if (e - a < 4)
                continue;
            /* The widest gutter may be one inside a panel (a table's
             * columns far apart): each is tried, widest first. */
            for (const Gap &g : gutters(used, parting)) {
                /* A footer under columns is none of theirs. */
                float at = (g.x0 + g.x1) / 2;
                size_t end = e - (parting == Parting::Columns ? trailing_lines(raw, *lines, a, e, at) : 0);
                if ((parted = split_blocks(raw, *lines, small, a, end, g.x0, g.x1, parting, &left, &right))) {
                    middle = at;
                    e = end;
                    break;
                }
            }
            /* Panels that the whole window does not part may part above
             * the line that narrowed their gap (boxes above a table). */
            if (!parted && parting == Parting::Panels && narrowed.end - a >= 4)
                for (const Gap &g : gutters(narrowed.used, parting))
                    if ((parted = split_blocks(raw, *lines, small, a, narrowed.end, g.x0, g.x1, parting, &left,
                                               &right))) {
                        middle = (g.x0 + g.x1) / 2;
                        e = narrowed.end;
                        break;
                    }
            if (parted)
                break;
        }
        size_t lead = parted ? leading_lines(raw, *lines, a, e, middle) : 0;
        if (!parted || lead) {
            /* Lines no block holds: read as rows, in their place. */
            for (size_t n = std::max<size_t>(lead, 1); n-- > 0;)
                rows.push_back(std::move((*lines)[a++]));
            continue;
        }
        read_rows(raw, count, &rows);
        for (engine_reading_line &l : rows)
            out.push_back(std::move(l));
        rows.clear();
        read_blocks(raw, count, text_size, &left, depth + 1);
        read_blocks(raw, count, text_size, &right, depth + 1);
        for (Lines *side : {&left, &right})
            for (engine_reading_line &l : *side)
                out.push_back(std::move(l));
        a = e;
    }
    read_rows(raw, count, &rows);
    for (engine_reading_line &l : rows)
        out.push_back(std::move(l));
    lines->swap(out);
}

} // namespace

void engine_refine_order(const engine_raw_glyph *raw, int count, std::vector<engine_reading_line> *lines)
{
    for (engine_reading_line &l : *lines)
        if (all_horizontal(raw, l))
            overlapping_runs(raw, &l);
    vertical_labels(raw, count, lines);
    read_blocks(raw, count, -1, lines, 0);
}
