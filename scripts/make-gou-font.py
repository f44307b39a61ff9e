#!/usr/bin/python3
"""Builds the template designer's check-mark font "gou.ttf".

The designer embeds this font into a template whenever a ticked check box is
saved, so that a filled document shows the mark without the font being
installed.  It holds ten glyphs taken from DejaVu Sans, in this order:

    0 .notdef  1 .null  2 nonmarkingreturn  3 space
    4 U+2713 ✓  5 U+2714 ✔  6 U+2715 ✕  7 U+2716 ✖  8 U+2717 ✗  9 U+2718 ✘

The character map holds U+2713 to U+2718 and nothing else; records name the
heavy check mark by its glyph index 5.  Family, style and full name are "gou.ttf":
a reopened check box takes its family from the record's "FontName", and the
engine names an embedded font after the font's own name, so record, font
database and document agree.

Outlines are redrawn without hinting, and the table dates are fixed, so that
the same DejaVu Sans gives the same bytes on every run.

Usage: make-gou-font.py [--source DejaVuSans.ttf] [OUTPUT]
(default output: source/MXOFDDesigner/resources/fonts/gou.ttf of the tree).
Needs python3-fonttools and fonts-dejavu-core.
"""

import argparse
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

DEFAULT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MARKS = list(range(0x2713, 0x2719))
GLYPHS = [".notdef", ".null", "nonmarkingreturn", "space"] + ["uni%04X" % c for c in MARKS]
FAMILY = "gou.ttf"
# 2020-01-01 00:00:00 UTC in seconds since 1904-01-01, the epoch of 'head'.
FIXED_DATE = 3660681600


def redraw(source_glyf, name):
    """The glyph's outline as a new glyph without instructions."""
    pen = TTGlyphPen(source_glyf)
    source_glyf[name].draw(pen, source_glyf)
    return pen.glyph()


def build(source_path, output_path):
    source = TTFont(source_path)
    source_cmap = source.getBestCmap()
    for code in MARKS:
        if source_cmap.get(code) != "uni%04X" % code:
            raise SystemExit("%s has no glyph for U+%04X" % (source_path, code))

    glyf = source["glyf"]
    hmtx = source["hmtx"]
    hhea = source["hhea"]
    os2 = source["OS/2"]

    builder = FontBuilder(source["head"].unitsPerEm, isTTF=True)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(GLYPHS)
    builder.setupCharacterMap({code: "uni%04X" % code for code in MARKS})
    builder.setupGlyf({name: redraw(glyf, name) for name in GLYPHS})
    builder.setupHorizontalMetrics({name: hmtx[name] for name in GLYPHS})
    builder.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
    builder.setupNameTable({
        "copyright": "Glyphs from DejaVu Sans. Copyright (c) 2003 by Bitstream, Inc. "
                     "DejaVu changes are in public domain.",
        "familyName": FAMILY,
        # The style repeats the family: a font's own name, as the engine and
        # MuPDF take it, is the family followed by the style unless the style
        # begins with the family ("gou.ttf Regular" otherwise).
        "styleName": FAMILY,
        "uniqueFontIdentifier": FAMILY,
        "fullName": FAMILY,
        "version": "Version 1.0",
        "psName": "gou",
        "licenseDescription": "Bitstream Vera Fonts license with the DejaVu changes in the public domain.",
    })
    builder.setupOS2(
        sTypoAscender=os2.sTypoAscender,
        sTypoDescender=os2.sTypoDescender,
        sTypoLineGap=os2.sTypoLineGap,
        usWinAscent=os2.usWinAscent,
        usWinDescent=os2.usWinDescent,
        achVendID="MRVX",
    )
    builder.setupPost()
    head = builder.font["head"]
    head.created = FIXED_DATE
    head.modified = FIXED_DATE
    builder.save(output_path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_output = os.path.join(here, "..", "source", "MXOFDDesigner", "resources", "fonts", "gou.ttf")
    parser = argparse.ArgumentParser(description="Builds the check-mark font gou.ttf.")
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("output", nargs="?", default=default_output)
    args = parser.parse_args()
    build(args.source, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
