#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes src/practice/glyphmetrics_table.cpp from Bravura's metadata.json.

The staves' layout measures a glyph's ink without loading the font: this
table holds, for each glyph the staves draw, its box and the anchors the
layout places stems by, in staff spaces with y growing downward as on the
screen (the font's own y grows upward), and the font's line thicknesses.

    python3 data/fonts/glyph_metrics.py path/to/metadata.json |
        clang-format --assume-filename=src/practice/glyphmetrics_table.cpp > src/practice/glyphmetrics_table.cpp

metadata.json comes with the font in the npm package @vexflow-fonts/bravura
1.0.2. The code points are SMuFL's; a test compares every row with the
outline the font itself draws at that code point.
"""
import json
import sys

# (enumerator in SmuflGlyph, SMuFL name, code point), in the order of the enum.
GLYPHS = [
    ("Brace", "brace", 0xE000),
    ("GClef", "gClef", 0xE050),
    ("GClef8vb", "gClef8vb", 0xE052),
    ("GClef8va", "gClef8va", 0xE053),
    ("CClef", "cClef", 0xE05C),
    ("FClef", "fClef", 0xE062),
    ("FClef8vb", "fClef8vb", 0xE064),
] + [("TimeSig%d" % d, "timeSig%d" % d, 0xE080 + d) for d in range(10)] + [
    ("TimeSigCommon", "timeSigCommon", 0xE08A),
    ("TimeSigCutCommon", "timeSigCutCommon", 0xE08B),
    ("NoteheadDoubleWhole", "noteheadDoubleWhole", 0xE0A0),
    ("NoteheadWhole", "noteheadWhole", 0xE0A2),
    ("NoteheadHalf", "noteheadHalf", 0xE0A3),
    ("NoteheadBlack", "noteheadBlack", 0xE0A4),
    ("AugmentationDot", "augmentationDot", 0xE1E7),
    ("Flag8thUp", "flag8thUp", 0xE240),
    ("Flag8thDown", "flag8thDown", 0xE241),
    ("Flag16thUp", "flag16thUp", 0xE242),
    ("Flag16thDown", "flag16thDown", 0xE243),
    ("Flag32ndUp", "flag32ndUp", 0xE244),
    ("Flag32ndDown", "flag32ndDown", 0xE245),
    ("Flag64thUp", "flag64thUp", 0xE246),
    ("Flag64thDown", "flag64thDown", 0xE247),
    ("Flag128thUp", "flag128thUp", 0xE248),
    ("Flag128thDown", "flag128thDown", 0xE249),
    ("AccidentalFlat", "accidentalFlat", 0xE260),
    ("AccidentalNatural", "accidentalNatural", 0xE261),
    ("AccidentalSharp", "accidentalSharp", 0xE262),
    ("AccidentalDoubleSharp", "accidentalDoubleSharp", 0xE263),
    ("AccidentalDoubleFlat", "accidentalDoubleFlat", 0xE264),
    ("AccidentalParensLeft", "accidentalParensLeft", 0xE26A),
    ("AccidentalParensRight", "accidentalParensRight", 0xE26B),
    ("RestDoubleWhole", "restDoubleWhole", 0xE4E2),
    ("RestWhole", "restWhole", 0xE4E3),
    ("RestHalf", "restHalf", 0xE4E4),
    ("RestQuarter", "restQuarter", 0xE4E5),
    ("Rest8th", "rest8th", 0xE4E6),
    ("Rest16th", "rest16th", 0xE4E7),
    ("Rest32nd", "rest32nd", 0xE4E8),
    ("Rest64th", "rest64th", 0xE4E9),
    ("Rest128th", "rest128th", 0xE4EA),
    ("RestHBar", "restHBar", 0xE4EE),
    ("RestHBarLeft", "restHBarLeft", 0xE4EF),
    ("RestHBarMiddle", "restHBarMiddle", 0xE4F0),
    ("RestHBarRight", "restHBarRight", 0xE4F1),
    ("GraceNoteSlashStemUp", "graceNoteSlashStemUp", 0xE564),
    ("GraceNoteSlashStemDown", "graceNoteSlashStemDown", 0xE565),
]

# engravingDefaults read into EngravingDefaults, in spaces.
DEFAULTS = [
    ("staffLine", "staffLineThickness"),
    ("stem", "stemThickness"),
    ("beam", "beamThickness"),
    ("beamSpacing", "beamSpacing"),
    ("legerLine", "legerLineThickness"),
    ("legerLineExtension", "legerLineExtension"),
    ("thinBarline", "thinBarlineThickness"),
    ("thickBarline", "thickBarlineThickness"),
    ("barlineSeparation", "barlineSeparation"),
    ("tieMidpoint", "tieMidpointThickness"),
    ("tieEndpoint", "tieEndpointThickness"),
]

# Anchors the layout reads, by their field in GlyphMetrics.
ANCHORS = [("stemUpSE", "stemUpSE"), ("stemDownNW", "stemDownNW"), ("stemUpNW", "stemUpNW"),
           ("stemDownSW", "stemDownSW"), ("graceSlashSW", "graceNoteSlashSW"),
           ("graceSlashNW", "graceNoteSlashNW")]


def number(v):
    text = "%.4f" % v
    text = text.rstrip("0").rstrip(".") if "." in text else text
    return "0" if text in ("-0", "") else text


def point(p):
    # The font's y grows up; the screen's down.
    return "{%s, %s}" % (number(p[0]), number(-p[1]))


def main():
    meta = json.load(open(sys.argv[1], encoding="utf-8"))
    boxes = meta["glyphBBoxes"]
    anchors = meta["glyphsWithAnchors"]
    out = []
    out.append("// SPDX-License-Identifier: GPL-3.0-or-later")
    out.append("// Written by data/fonts/glyph_metrics.py from Bravura %s's metadata.json;" % meta["fontVersion"])
    out.append("// run it again rather than editing the numbers by hand.")
    out.append('#include "practice/glyphmetrics.h"')
    out.append("")
    out.append("#include <algorithm>")
    out.append("#include <iterator>")
    out.append("")
    out.append("namespace")
    out.append("{")
    out.append("")
    out.append("// Code point, box (left, top, right, bottom), and the anchors the font gives.")
    out.append("constexpr GlyphMetrics kGlyphs[] = {")
    for enum, name, code in GLYPHS:
        box = boxes[name]
        sw, ne = box["bBoxSW"], box["bBoxNE"]
        fields = ".glyph = SmuflGlyph::%s, .box = {%s, %s, %s, %s}" % (enum, number(sw[0]), number(-ne[1]),
                                                                      number(ne[0]), number(-sw[1]))
        a = anchors.get(name, {})
        for field, key in ANCHORS:
            if key in a:
                fields += ", .has%s = true, .%s = %s" % (field[0].upper() + field[1:], field, point(a[key]))
        out.append("    {%s}, // %s" % (fields, name))
    out.append("};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("const GlyphMetrics &MetricsOf(SmuflGlyph glyph)")
    out.append("{")
    out.append("    const auto it = std::find_if(std::begin(kGlyphs), std::end(kGlyphs),")
    out.append("                                 [&](const GlyphMetrics &m) { return m.glyph == glyph; });")
    out.append("    return it != std::end(kGlyphs) ? *it : kGlyphs[0];")
    out.append("}")
    out.append("")
    out.append("std::vector<SmuflGlyph> AllGlyphs()")
    out.append("{")
    out.append("    std::vector<SmuflGlyph> glyphs;")
    out.append("    for (const GlyphMetrics &m : kGlyphs)")
    out.append("        glyphs.push_back(m.glyph);")
    out.append("    return glyphs;")
    out.append("}")
    out.append("")
    d = meta["engravingDefaults"]
    out.append("const EngravingDefaults kEngraving = {")
    for field, key in DEFAULTS:
        out.append("    %s, // %s" % (number(d[key]), key))
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
