#!/usr/bin/env python3
"""Generates src/text/font_data.cpp, the bitmaps of the three glyph sets.

font_8x8 and font_8x16 are the code page 850 console fonts of Debian's console-data package
(cp850-8x8.psf.gz and cp850-8x16.psf.gz, GPL-2.0 per /usr/share/doc/console-data/copyright),
copied unchanged. font_16x16 is this program's own bold design, derived from the 8x16 set by
the transform below and then corrected by hand where the transform does not give the shapes
the set is drawn to (HAND_16X16).

The 16x16 transform, for every code that is not a cell graphic:
  1. Embolden: in every source row a run of a single ink pixel widens by one column, to the
     right if that column and the one beyond it are empty, else to the left on the same
     condition, so that a one-pixel gap to other ink always remains; column 7 is never
     written unless the source uses it.
  2. Rows: the 16 source rows map to the 16 cell rows by ROW_MAP; source row 2 (the top of
     the capitals) is doubled, so capitals fill rows 2..12 and the x-height rows 6..12, and
     source rows 12 and 13 are merged, so descenders end at row 14.
  3. Columns: every source column becomes two pixels (two-pixel strokes become the 4-pixel
     strokes of the design); the row then moves right by 2 columns when source column 7 is
     empty, which puts the ink of the letters in columns 2..15.
Cell graphics (box drawing, shades and blocks) keep their rows and only double their columns,
so that they still join from cell to cell.

Usage: tools/gen_fonts.py [output]   (default: src/text/font_data.cpp beside this script)
"""
import gzip
import os
import sys

FONT_DIR = "/usr/share/consolefonts"

# Code page 850 names of the 256 codes, for the comments of the generated tables.
CP850_CONTROL_PICTURES = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def code_name(code):
    if code == 0:
        return "blank"
    if code < 32:
        return CP850_CONTROL_PICTURES[code]
    if code == 32:
        return "space"
    if code == 127:
        return "⌂"
    if code == 0x5C:
        return "backslash"
    if code == 255:
        return "no-break space (blank)"
    ch = bytes([code]).decode("cp850")
    if code == 0xF0:
        return "soft hyphen"
    return ch


# Cell graphics of code page 850: box drawing, shades and blocks.
CELL_GRAPHICS = set(range(0xB0, 0xB5)) | set(range(0xB9, 0xBD)) | {0xBF} | \
    set(range(0xC0, 0xC6)) | set(range(0xC8, 0xCF)) | {0xD9, 0xDA, 0xDB, 0xDC, 0xDF}

# Cell row <- source rows (ORed together).
ROW_MAP = [(0,), (1,), (2,), (2,), (3,), (4,), (5,), (6,), (7,), (8,), (9,), (10,), (11,),
           (12, 13), (14,), (15,)]

# Hand-drawn glyphs of the 16x16 set: the shapes the set is drawn to, and the letters whose
# parts must agree with them (e is the body of é).
HAND_16X16 = {
    0x21: [0x0000, 0x0000, 0x03C0, 0x07E0, 0x0FF0, 0x0FF0, 0x0FF0, 0x07E0,  # !
           0x03C0, 0x03C0, 0x0000, 0x03C0, 0x03C0, 0x0000, 0x0000, 0x0000],
    0x41: [0x0000, 0x0000, 0x03C0, 0x07E0, 0x0FF0, 0x1E78, 0x3C3C, 0x3C3C,  # A
           0x3FFC, 0x3C3C, 0x3C3C, 0x3C3C, 0x3C3C, 0x0000, 0x0000, 0x0000],
    0x61: [0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0FE0, 0x0078,  # a
           0x0FF8, 0x3C78, 0x3C78, 0x3C78, 0x0F9E, 0x0000, 0x0000, 0x0000],
    0x65: [0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0FFC, 0x3C0F,  # e
           0x3C0F, 0x3FFF, 0x3C00, 0x3C0F, 0x0FFC, 0x0000, 0x0000, 0x0000],
    0x67: [0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0F9E, 0x3C78,  # g
           0x3C78, 0x3C78, 0x3C78, 0x0FF8, 0x0078, 0x3C78, 0x0FE0, 0x0000],
    0x82: [0x0000, 0x0000, 0x003C, 0x00F0, 0x03C0, 0x0000, 0x0FFC, 0x3C0F,  # é
           0x3C0F, 0x3FFF, 0x3C00, 0x3C0F, 0x0FFC, 0x0000, 0x0000, 0x0000],
    0x90: [0x00F0, 0x03C0, 0x0F00, 0x0000, 0x3FFF, 0x0F0F, 0x0F00, 0x0F00,  # É
           0x0FFC, 0x0F00, 0x0F00, 0x0F0F, 0x3FFF, 0x0000, 0x0000, 0x0000],
}


def read_psf1(path):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    if count != 256:
        sys.exit(f"{path}: expected 256 glyphs")
    glyphs = data[4:4 + 256 * height]
    return [list(glyphs[c * height:(c + 1) * height]) for c in range(256)]


def embolden_row(row, may_use_col7):
    # Bit 7 is column 0. Columns are 0..7 left to right.
    cols = [(row >> (7 - c)) & 1 for c in range(8)]
    out = cols[:]
    last = 7 if may_use_col7 else 6
    c = 0
    while c < 8:
        if not cols[c]:
            c += 1
            continue
        end = c
        while end + 1 < 8 and cols[end + 1]:
            end += 1
        if end == c:
            def free(k):
                return k < 0 or k > 7 or not cols[k]
            if c + 1 <= last and free(c + 1) and free(c + 2):
                out[c + 1] = 1
            elif c - 1 >= 0 and free(c - 1) and free(c - 2):
                out[c - 1] = 1
        c = end + 1
    return sum(bit << (7 - c) for c, bit in enumerate(out))


def double_columns(row):
    out = 0
    for c in range(8):
        if (row >> (7 - c)) & 1:
            out |= 0b11 << (14 - 2 * c)
    return out


def derive_16x16(src, code):
    if code in CELL_GRAPHICS:
        return [double_columns(r) for r in src]
    uses_col7 = any(r & 1 for r in src)
    bold = [embolden_row(r, uses_col7) for r in src]
    shift = 0 if uses_col7 else 2
    rows = []
    for sources in ROW_MAP:
        merged = 0
        for s in sources:
            merged |= bold[s]
        rows.append(double_columns(merged) >> shift)
    return rows


def emit(out, name, elem, rows_per_glyph, glyphs, digits):
    out.append("// clang-format off")
    out.append(f"const {elem} {name}[256][{rows_per_glyph}] = {{")
    for code, rows in enumerate(glyphs):
        body = ", ".join(f"0x{r:0{digits}X}" for r in rows)
        out.append(f"    {{{body}}},  // 0x{code:02X} {code_name(code)}")
    out.append("};")
    out.append("// clang-format on")
    out.append("")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "text",
                                                                 "font_data.cpp")
    f8 = read_psf1(os.path.join(FONT_DIR, "cp850-8x8.psf.gz"))
    f16 = read_psf1(os.path.join(FONT_DIR, "cp850-8x16.psf.gz"))
    f32 = [HAND_16X16.get(c) or derive_16x16(f16[c], c) for c in range(256)]
    out = [
        "// The bitmaps of the three glyph sets, generated by tools/gen_fonts.py; do not edit.",
        "// font_8x8 and font_8x16: the code page 850 console fonts of Debian's console-data",
        "// package (cp850-8x8.psf.gz, cp850-8x16.psf.gz; GPL-2.0). font_16x16: this program's",
        "// own bold design, derived from the 8x16 set as tools/gen_fonts.py describes.",
        '#include "text/font_data.h"',
        "",
    ]
    emit(out, "font_8x8_rows", "uint8_t", 8, f8, 2)
    emit(out, "font_8x16_rows", "uint8_t", 16, f16, 2)
    emit(out, "font_16x16_rows", "uint16_t", 16, f32, 4)
    with open(target, "w", encoding="utf-8") as fh:
        fh.write("\n".join(out))


if __name__ == "__main__":
    main()
