// SPDX-License-Identifier: GPL-3.0-or-later
// Written by data/fonts/glyph_metrics.py from Bravura 1.392's metadata.json;
// run it again rather than editing the numbers by hand.
#include "practice/glyphmetrics.h"

#include <algorithm>
#include <iterator>

namespace
{

// Code point, box (left, top, right, bottom), then stemUpSE, stemDownNW,
// stemUpNW, stemDownSW where the font gives them.
constexpr GlyphMetrics kGlyphs[] = {
    {SmuflGlyph::Brace, {0.008, -3.988, 0.328, 0}, false, {}, false, {}, false, {}, false, {}},        // brace
    {SmuflGlyph::GClef, {0, -4.392, 2.684, 2.632}, false, {}, false, {}, false, {}, false, {}},        // gClef
    {SmuflGlyph::GClef8vb, {0, -4.392, 2.684, 3.512}, false, {}, false, {}, false, {}, false, {}},     // gClef8vb
    {SmuflGlyph::GClef8va, {0, -5.28, 2.684, 2.632}, false, {}, false, {}, false, {}, false, {}},      // gClef8va
    {SmuflGlyph::CClef, {0, -2.024, 2.796, 2.024}, false, {}, false, {}, false, {}, false, {}},        // cClef
    {SmuflGlyph::FClef, {-0.02, -1.048, 2.736, 2.54}, false, {}, false, {}, false, {}, false, {}},     // fClef
    {SmuflGlyph::FClef8vb, {-0.02, -1.048, 2.736, 2.976}, false, {}, false, {}, false, {}, false, {}}, // fClef8vb
    {SmuflGlyph::TimeSig0, {0.08, -1.004, 1.8, 1}, false, {}, false, {}, false, {}, false, {}},        // timeSig0
    {SmuflGlyph::TimeSig1, {0.08, -1.004, 1.256, 1}, false, {}, false, {}, false, {}, false, {}},      // timeSig1
    {SmuflGlyph::TimeSig2, {0.08, -1.016, 1.704, 1.028}, false, {}, false, {}, false, {}, false, {}},  // timeSig2
    {SmuflGlyph::TimeSig3, {0.08, -0.996, 1.604, 1.004}, false, {}, false, {}, false, {}, false, {}},  // timeSig3
    {SmuflGlyph::TimeSig4, {0.08, -1.004, 1.8, 1}, false, {}, false, {}, false, {}, false, {}},        // timeSig4
    {SmuflGlyph::TimeSig5, {0.08, -0.984, 1.532, 1.004}, false, {}, false, {}, false, {}, false, {}},  // timeSig5
    {SmuflGlyph::TimeSig6, {0.08, -1.004, 1.656, 0.996}, false, {}, false, {}, false, {}, false, {}},  // timeSig6
    {SmuflGlyph::TimeSig7, {0.08, -0.996, 1.684, 1}, false, {}, false, {}, false, {}, false, {}},      // timeSig7
    {SmuflGlyph::TimeSig8, {0.08, -1.036, 1.664, 1.036}, false, {}, false, {}, false, {}, false, {}},  // timeSig8
    {SmuflGlyph::TimeSig9, {0.08, -1.004, 1.656, 0.996}, false, {}, false, {}, false, {}, false, {}},  // timeSig9
    {SmuflGlyph::TimeSigCommon,
     {0.02, -1.004, 1.696, 0.996},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // timeSigCommon
    {SmuflGlyph::TimeSigCutCommon,
     {0, -1.444, 1.672, 1.436},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // timeSigCutCommon
    {SmuflGlyph::NoteheadDoubleWhole,
     {0, -0.62, 2.396, 0.62},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // noteheadDoubleWhole
    {SmuflGlyph::NoteheadWhole, {0, -0.5, 1.688, 0.5}, false, {}, false, {}, false, {}, false, {}}, // noteheadWhole
    {SmuflGlyph::NoteheadHalf,
     {0, -0.5, 1.18, 0.5},
     true,
     {1.18, -0.168},
     true,
     {0, 0.168},
     false,
     {},
     false,
     {}}, // noteheadHalf
    {SmuflGlyph::NoteheadBlack,
     {0, -0.5, 1.18, 0.5},
     true,
     {1.18, -0.168},
     true,
     {0, 0.168},
     false,
     {},
     false,
     {}},                                                                                           // noteheadBlack
    {SmuflGlyph::AugmentationDot, {0, -0.2, 0.4, 0.2}, false, {}, false, {}, false, {}, false, {}}, // augmentationDot
    {SmuflGlyph::Flag8thUp, {0, -0.0352, 1.056, 3.2408}, false, {}, false, {}, true, {0, 0.04}, false, {}}, // flag8thUp
    {SmuflGlyph::Flag8thDown,
     {0, -3.2329, 1.224, 0.0576},
     false,
     {},
     false,
     {},
     false,
     {},
     true,
     {0, -0.132}}, // flag8thDown
    {SmuflGlyph::Flag16thUp,
     {0, -0.008, 1.116, 3.252},
     false,
     {},
     false,
     {},
     true,
     {0, 0.088},
     false,
     {}}, // flag16thUp
    {SmuflGlyph::Flag16thDown,
     {0, -3.248, 1.1636, 0.036},
     false,
     {},
     false,
     {},
     false,
     {},
     true,
     {0, -0.128}}, // flag16thDown
    {SmuflGlyph::Flag32ndUp,
     {0, -0.596, 1.044, 3.248},
     false,
     {},
     false,
     {},
     true,
     {0, -0.376},
     false,
     {}}, // flag32ndUp
    {SmuflGlyph::Flag32ndDown,
     {0, -3.248, 1.092, 0.6875},
     false,
     {},
     false,
     {},
     false,
     {},
     true,
     {0, 0.448}}, // flag32ndDown
    {SmuflGlyph::Flag64thUp,
     {0, -1.3871, 1.044, 3.248},
     false,
     {},
     false,
     {},
     true,
     {0, -1.172},
     false,
     {}}, // flag64thUp
    {SmuflGlyph::Flag64thDown,
     {0, -3.248, 1.092, 1.504},
     false,
     {},
     false,
     {},
     false,
     {},
     true,
     {0, 1.244}}, // flag64thDown
    {SmuflGlyph::Flag128thUp,
     {0, -2.132, 1.044, 3.248},
     false,
     {},
     false,
     {},
     true,
     {0, -1.9},
     false,
     {}}, // flag128thUp
    {SmuflGlyph::Flag128thDown,
     {0, -3.248, 1.092, 2.32},
     false,
     {},
     false,
     {},
     false,
     {},
     true,
     {0, 2.076}},                                                                                      // flag128thDown
    {SmuflGlyph::AccidentalFlat, {0, -1.756, 0.904, 0.7}, false, {}, false, {}, false, {}, false, {}}, // accidentalFlat
    {SmuflGlyph::AccidentalNatural,
     {0, -1.364, 0.672, 1.34},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // accidentalNatural
    {SmuflGlyph::AccidentalSharp,
     {0, -1.4, 0.996, 1.392},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // accidentalSharp
    {SmuflGlyph::AccidentalDoubleSharp,
     {0, -0.508, 0.988, 0.5},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // accidentalDoubleSharp
    {SmuflGlyph::AccidentalDoubleFlat,
     {0, -1.748, 1.644, 0.7},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // accidentalDoubleFlat
    {SmuflGlyph::AccidentalParensLeft,
     {0, -0.988, 0.564, 0.992},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // accidentalParensLeft
    {SmuflGlyph::AccidentalParensRight,
     {0, -0.988, 0.564, 0.992},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}},                                                                                       // accidentalParensRight
    {SmuflGlyph::RestDoubleWhole, {0, -1, 0.5, 0}, false, {}, false, {}, false, {}, false, {}}, // restDoubleWhole
    {SmuflGlyph::RestWhole, {0, -0.036, 1.128, 0.54}, false, {}, false, {}, false, {}, false, {}},     // restWhole
    {SmuflGlyph::RestHalf, {0, -0.568, 1.128, 0.008}, false, {}, false, {}, false, {}, false, {}},     // restHalf
    {SmuflGlyph::RestQuarter, {0.004, -1.492, 1.08, 1.5}, false, {}, false, {}, false, {}, false, {}}, // restQuarter
    {SmuflGlyph::Rest8th, {0, -0.696, 0.988, 1.004}, false, {}, false, {}, false, {}, false, {}},      // rest8th
    {SmuflGlyph::Rest16th, {0, -0.716, 1.28, 2}, false, {}, false, {}, false, {}, false, {}},          // rest16th
    {SmuflGlyph::Rest32nd, {0, -1.704, 1.452, 2}, false, {}, false, {}, false, {}, false, {}},         // rest32nd
    {SmuflGlyph::Rest64th, {0, -1.72, 1.692, 3.012}, false, {}, false, {}, false, {}, false, {}},      // rest64th
    {SmuflGlyph::Rest128th, {0, -2.756, 1.94, 3}, false, {}, false, {}, false, {}, false, {}},         // rest128th
    {SmuflGlyph::RestHBar, {0, -1.044, 3.128, 1.084}, false, {}, false, {}, false, {}, false, {}},     // restHBar
    {SmuflGlyph::RestHBarLeft, {0, -1.048, 1.5, 1.08}, false, {}, false, {}, false, {}, false, {}},    // restHBarLeft
    {SmuflGlyph::RestHBarMiddle,
     {-0.108, -0.384, 1.42, 0.416},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}},                                                                                            // restHBarMiddle
    {SmuflGlyph::RestHBarRight, {0, -1.048, 1.5, 1.08}, false, {}, false, {}, false, {}, false, {}}, // restHBarRight
    {SmuflGlyph::GraceNoteSlashStemUp,
     {0, -1.604, 2.02, 0},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // graceNoteSlashStemUp
    {SmuflGlyph::GraceNoteSlashStemDown,
     {0, 0, 2.02, 1.604},
     false,
     {},
     false,
     {},
     false,
     {},
     false,
     {}}, // graceNoteSlashStemDown
};

} // namespace

const GlyphMetrics &MetricsOf(SmuflGlyph glyph)
{
    const auto it =
        std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const GlyphMetrics &m) { return m.glyph == glyph; });
    return it != std::end(kGlyphs) ? *it : kGlyphs[0];
}

std::vector<SmuflGlyph> AllGlyphs()
{
    std::vector<SmuflGlyph> glyphs;
    for (const GlyphMetrics &m : kGlyphs)
        glyphs.push_back(m.glyph);
    return glyphs;
}

const EngravingDefaults kEngraving = {
    0.13, // staffLineThickness
    0.12, // stemThickness
    0.5,  // beamThickness
    0.25, // beamSpacing
    0.16, // legerLineThickness
    0.4,  // legerLineExtension
    0.16, // thinBarlineThickness
    0.5,  // thickBarlineThickness
    0.4,  // barlineSeparation
    0.22, // tieMidpointThickness
    0.1,  // tieEndpointThickness
};
