#!/usr/bin/env python3
"""Derives the 8-line font from the 14-line one (terminus-derived-8x14.fnt).

Each glyph is cut into bands that map onto the 8-line cell: the part above the x-height
(lines 0-4, with accents) onto lines 0-1, the x-height (lines 5-11) onto lines 2-6 and the
descenders (lines 12-13) onto line 7. A band is shrunk by merging, again and again, the two
neighbouring lines that differ least (a merged line is the OR of both), so that stems get
shorter while strokes stay. Box drawing (0xB3-0xDA) keeps a fixed choice of lines that holds
lines 5-7, where its single and double strokes lie, so that lines still meet between cells;
shades keep their first 8 lines (their pattern repeats); blocks and a few other glyphs are
drawn by hand below.

usage: make_8x8.py IN_8x14.fnt OUT_8x8.fnt
"""
import sys

SOURCE_HEIGHT = 14
BANDS = [((0, 5), 2), ((5, 12), 5), ((12, 14), 1)]
BOX_LINES = [0, 2, 4, 5, 6, 7, 9, 12]

# Hand-drawn glyphs, '#' set: (code, rows top to bottom).
HAND = {
    0xDB: ["########"] * 8,
    0xDC: ["........"] * 4 + ["########"] * 4,
    0xDD: ["####...."] * 8,
    0xDE: ["....####"] * 8,
    0xDF: ["########"] * 4 + ["........"] * 4,
    0xFE: ["........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"],
}


def popcount(value):
    return bin(value).count("1")


def shrink(lines, count):
    lines = list(lines)
    while len(lines) > count:
        costs = [popcount(lines[i] ^ lines[i + 1]) for i in range(len(lines) - 1)]
        i = costs.index(min(costs))
        lines[i:i + 2] = [lines[i] | lines[i + 1]]
    return lines


def derive(glyph, code):
    if code in HAND:
        return [int(row.replace("#", "1").replace(".", "0"), 2) for row in HAND[code]]
    if 0xB0 <= code <= 0xB2:
        return list(glyph[:8])
    if 0xB3 <= code <= 0xDA:
        return [glyph[line] for line in BOX_LINES]
    out = []
    for (first, end), lines in BANDS:
        out += shrink(glyph[first:end], lines)
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source = open(sys.argv[1], "rb").read()
    if len(source) % SOURCE_HEIGHT != 0:
        sys.exit(f"{sys.argv[1]}: not a font of {SOURCE_HEIGHT}-line glyphs")
    out = bytearray()
    for code in range(len(source) // SOURCE_HEIGHT):
        out += bytes(derive(source[code * SOURCE_HEIGHT:(code + 1) * SOURCE_HEIGHT], code))
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
