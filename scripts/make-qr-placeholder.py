#!/usr/bin/python3
"""Draws the designer's QR placeholder "qr.png": 50 x 50 pixels, 25 x 25
modules of 2 pixels that look like a QR code (three finder squares, timing
lines and a fixed pseudo-random fill).  It encodes nothing: the canvas shows
it for QR code fields whose picture is generated from data.

Usage: make-qr-placeholder.py [OUTPUT]
(default: source/MXOFDDesigner/resources/image/qr.png of the tree).
"""

import os
import random
import struct
import sys
import zlib

MODULES = 25
SCALE = 2


def modules():
    grid = [[0] * MODULES for _ in range(MODULES)]
    rng = random.Random(75)
    for y in range(MODULES):
        for x in range(MODULES):
            grid[y][x] = 1 if rng.random() < 0.45 else 0
    for y in range(MODULES):
        grid[y][6] = 1 - y % 2
        grid[6][y] = 1 - y % 2
    for ox, oy in ((0, 0), (MODULES - 7, 0), (0, MODULES - 7)):
        for y in range(-1, 8):
            for x in range(-1, 8):
                if 0 <= ox + x < MODULES and 0 <= oy + y < MODULES:
                    ring = max(abs(x - 3), abs(y - 3))
                    grid[oy + y][ox + x] = 1 if ring in (0, 1, 3) else 0
    return grid


def png(grid):
    side = MODULES * SCALE
    rows = b""
    for y in range(side):
        row = bytes(0 if grid[y // SCALE][x // SCALE] else 255 for x in range(side))
        rows += b"\x00" + row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "source", "MXOFDDesigner", "resources", "image", "qr.png")
    with open(output, "wb") as out:
        out.write(png(modules()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
