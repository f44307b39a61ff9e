#!/usr/bin/python3
"""Writes low-feet.otf beside this script: an OpenType font of CFF outlines
whose one glyph, "A" (U+0041), is a bar from 60 units below the baseline to
700 above (x 25..975, advance 1000 of a 1000-unit em), while the font's box
(the CFF FontBBox, and the head table's) ends at the baseline.  Text in it
reaches 0.06 em below the box its font declares: at 5 mm, 0.85 pt, less than
the point a list recorded in the page's space spares past a glyph's box and
several device pixels at 300 and 600 dpi.  The font box mend for TrueType
fonts does not touch CFF outlines, so only the list's space decides whether
the feet are drawn.

Made once with fontTools (python3-fonttools); the tests read the file and
do not need fontTools.  Run: /usr/bin/python3 make-low-feet-font.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

FEET, TOP = -60, 700


def bar(width, x0, y0, x1, y1):
    pen = T2CharStringPen(width, None)
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()
    return pen.getCharString()


def main():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    empty = T2CharStringPen(500, None).getCharString()
    fb.setupCFF("LowFeet", {"FullName": "LowFeet"}, {".notdef": empty, "A": bar(1000, 25, FEET, 975, TOP)}, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (1000, 25)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "LowFeet", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # The box the font declares ends at the baseline, above the bar's feet;
    # fontTools would otherwise compute it from the outlines.
    fb.font["CFF "].cff.topDictIndex[0].FontBBox = [0, 0, 1000, TOP]
    head = fb.font["head"]
    head.xMin, head.yMin, head.xMax, head.yMax = 0, 0, 1000, TOP
    fb.font.recalcBBoxes = False
    fb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "low-feet.otf"))


if __name__ == "__main__":
    main()
