/*
 * zel-text-order.h: what zel-text-extract.cpp reads of a page's characters
 * and the reading lines it puts them in, shared with zel-text-order.cpp,
 * which mends the order of forms and tables that reading line by baseline
 * gets wrong.
 */
#ifndef ZEL_TEXT_ORDER_H
#define ZEL_TEXT_ORDER_H

#include "zel-text-imp.h"

#include <vector>

/* One character as MuPDF read it, in page pixels. */
struct engine_raw_glyph {
    int c;
    int source;
    fz_quad quad;
    fz_rect box;
    fz_point origin;
    float size;
    bool horizontal; /* upright, left to right */
    int line;        /* MuPDF's line on the page */
};

struct engine_reading_line {
    std::vector<int> glyphs; /* indexes into raw, in reading order */
    /* Empty, or one per glyph: the break before it that the order decided
     * (ZEL_GLYPH_JOINED or _SPACE), or -1 where the gap decides. */
    std::vector<signed char> breaks;
    float top = 0, left = 0;
    bool stacked = false; /* characters one above the other */
};

/* Mends the reading lines of an OFD page, already ordered top to bottom:
 * runs printed over each other, vertical labels, the page's blocks
 * (panels and columns side by side, each read whole) and, inside each
 * block, table cells that wrap around or onto their row; raw holds the
 * page's count glyphs.  Each rule acts only on clear geometric evidence;
 * elsewhere the order stays as it is. */
void engine_refine_order(const engine_raw_glyph *raw, int count, std::vector<engine_reading_line> *lines);

#endif
