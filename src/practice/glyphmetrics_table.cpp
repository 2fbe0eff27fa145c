// SPDX-License-Identifier: GPL-3.0-or-later
// Written by data/fonts/glyph_metrics.py from Bravura 1.392's metadata.json;
// run it again rather than editing the numbers by hand.
#include "practice/glyphmetrics.h"

#include <algorithm>
#include <iterator>

namespace
{

// Code point, box (left, top, right, bottom), and the anchors the font gives.
constexpr GlyphMetrics kGlyphs[] = {
    {.glyph = SmuflGlyph::Brace, .box = {0.008, -3.988, 0.328, 0}},             // brace
    {.glyph = SmuflGlyph::GClef, .box = {0, -4.392, 2.684, 2.632}},             // gClef
    {.glyph = SmuflGlyph::GClef8vb, .box = {0, -4.392, 2.684, 3.512}},          // gClef8vb
    {.glyph = SmuflGlyph::GClef8va, .box = {0, -5.28, 2.684, 2.632}},           // gClef8va
    {.glyph = SmuflGlyph::CClef, .box = {0, -2.024, 2.796, 2.024}},             // cClef
    {.glyph = SmuflGlyph::FClef, .box = {-0.02, -1.048, 2.736, 2.54}},          // fClef
    {.glyph = SmuflGlyph::FClef8vb, .box = {-0.02, -1.048, 2.736, 2.976}},      // fClef8vb
    {.glyph = SmuflGlyph::TimeSig0, .box = {0.08, -1.004, 1.8, 1}},             // timeSig0
    {.glyph = SmuflGlyph::TimeSig1, .box = {0.08, -1.004, 1.256, 1}},           // timeSig1
    {.glyph = SmuflGlyph::TimeSig2, .box = {0.08, -1.016, 1.704, 1.028}},       // timeSig2
    {.glyph = SmuflGlyph::TimeSig3, .box = {0.08, -0.996, 1.604, 1.004}},       // timeSig3
    {.glyph = SmuflGlyph::TimeSig4, .box = {0.08, -1.004, 1.8, 1}},             // timeSig4
    {.glyph = SmuflGlyph::TimeSig5, .box = {0.08, -0.984, 1.532, 1.004}},       // timeSig5
    {.glyph = SmuflGlyph::TimeSig6, .box = {0.08, -1.004, 1.656, 0.996}},       // timeSig6
    {.glyph = SmuflGlyph::TimeSig7, .box = {0.08, -0.996, 1.684, 1}},           // timeSig7
    {.glyph = SmuflGlyph::TimeSig8, .box = {0.08, -1.036, 1.664, 1.036}},       // timeSig8
    {.glyph = SmuflGlyph::TimeSig9, .box = {0.08, -1.004, 1.656, 0.996}},       // timeSig9
    {.glyph = SmuflGlyph::TimeSigCommon, .box = {0.02, -1.004, 1.696, 0.996}},  // timeSigCommon
    {.glyph = SmuflGlyph::TimeSigCutCommon, .box = {0, -1.444, 1.672, 1.436}},  // timeSigCutCommon
    {.glyph = SmuflGlyph::NoteheadDoubleWhole, .box = {0, -0.62, 2.396, 0.62}}, // noteheadDoubleWhole
    {.glyph = SmuflGlyph::NoteheadWhole, .box = {0, -0.5, 1.688, 0.5}},         // noteheadWhole
    {.glyph = SmuflGlyph::NoteheadHalf,
     .box = {0, -0.5, 1.18, 0.5},
     .hasStemUpSE = true,
     .stemUpSE = {1.18, -0.168},
     .hasStemDownNW = true,
     .stemDownNW = {0, 0.168}}, // noteheadHalf
    {.glyph = SmuflGlyph::NoteheadBlack,
     .box = {0, -0.5, 1.18, 0.5},
     .hasStemUpSE = true,
     .stemUpSE = {1.18, -0.168},
     .hasStemDownNW = true,
     .stemDownNW = {0, 0.168}},                                         // noteheadBlack
    {.glyph = SmuflGlyph::AugmentationDot, .box = {0, -0.2, 0.4, 0.2}}, // augmentationDot
    {.glyph = SmuflGlyph::Flag8thUp,
     .box = {0, -0.0352, 1.056, 3.2408},
     .hasStemUpNW = true,
     .stemUpNW = {0, 0.04},
     .hasGraceSlashSW = true,
     .graceSlashSW = {-0.644, 2.456}}, // flag8thUp
    {.glyph = SmuflGlyph::Flag8thDown,
     .box = {0, -3.2329, 1.224, 0.0576},
     .hasStemDownSW = true,
     .stemDownSW = {0, -0.132},
     .hasGraceSlashNW = true,
     .graceSlashNW = {-0.596, -2.168}}, // flag8thDown
    {.glyph = SmuflGlyph::Flag16thUp,
     .box = {0, -0.008, 1.116, 3.252},
     .hasStemUpNW = true,
     .stemUpNW = {0, 0.088}}, // flag16thUp
    {.glyph = SmuflGlyph::Flag16thDown,
     .box = {0, -3.248, 1.1636, 0.036},
     .hasStemDownSW = true,
     .stemDownSW = {0, -0.128}}, // flag16thDown
    {.glyph = SmuflGlyph::Flag32ndUp,
     .box = {0, -0.596, 1.044, 3.248},
     .hasStemUpNW = true,
     .stemUpNW = {0, -0.376}}, // flag32ndUp
    {.glyph = SmuflGlyph::Flag32ndDown,
     .box = {0, -3.248, 1.092, 0.6875},
     .hasStemDownSW = true,
     .stemDownSW = {0, 0.448}}, // flag32ndDown
    {.glyph = SmuflGlyph::Flag64thUp,
     .box = {0, -1.3871, 1.044, 3.248},
     .hasStemUpNW = true,
     .stemUpNW = {0, -1.172}}, // flag64thUp
    {.glyph = SmuflGlyph::Flag64thDown,
     .box = {0, -3.248, 1.092, 1.504},
     .hasStemDownSW = true,
     .stemDownSW = {0, 1.244}}, // flag64thDown
    {.glyph = SmuflGlyph::Flag128thUp,
     .box = {0, -2.132, 1.044, 3.248},
     .hasStemUpNW = true,
     .stemUpNW = {0, -1.9}}, // flag128thUp
    {.glyph = SmuflGlyph::Flag128thDown,
     .box = {0, -3.248, 1.092, 2.32},
     .hasStemDownSW = true,
     .stemDownSW = {0, 2.076}},                                                     // flag128thDown
    {.glyph = SmuflGlyph::AccidentalFlat, .box = {0, -1.756, 0.904, 0.7}},          // accidentalFlat
    {.glyph = SmuflGlyph::AccidentalNatural, .box = {0, -1.364, 0.672, 1.34}},      // accidentalNatural
    {.glyph = SmuflGlyph::AccidentalSharp, .box = {0, -1.4, 0.996, 1.392}},         // accidentalSharp
    {.glyph = SmuflGlyph::AccidentalDoubleSharp, .box = {0, -0.508, 0.988, 0.5}},   // accidentalDoubleSharp
    {.glyph = SmuflGlyph::AccidentalDoubleFlat, .box = {0, -1.748, 1.644, 0.7}},    // accidentalDoubleFlat
    {.glyph = SmuflGlyph::AccidentalParensLeft, .box = {0, -0.988, 0.564, 0.992}},  // accidentalParensLeft
    {.glyph = SmuflGlyph::AccidentalParensRight, .box = {0, -0.988, 0.564, 0.992}}, // accidentalParensRight
    {.glyph = SmuflGlyph::RestDoubleWhole, .box = {0, -1, 0.5, 0}},                 // restDoubleWhole
    {.glyph = SmuflGlyph::RestWhole, .box = {0, -0.036, 1.128, 0.54}},              // restWhole
    {.glyph = SmuflGlyph::RestHalf, .box = {0, -0.568, 1.128, 0.008}},              // restHalf
    {.glyph = SmuflGlyph::RestQuarter, .box = {0.004, -1.492, 1.08, 1.5}},          // restQuarter
    {.glyph = SmuflGlyph::Rest8th, .box = {0, -0.696, 0.988, 1.004}},               // rest8th
    {.glyph = SmuflGlyph::Rest16th, .box = {0, -0.716, 1.28, 2}},                   // rest16th
    {.glyph = SmuflGlyph::Rest32nd, .box = {0, -1.704, 1.452, 2}},                  // rest32nd
    {.glyph = SmuflGlyph::Rest64th, .box = {0, -1.72, 1.692, 3.012}},               // rest64th
    {.glyph = SmuflGlyph::Rest128th, .box = {0, -2.756, 1.94, 3}},                  // rest128th
    {.glyph = SmuflGlyph::RestHBar, .box = {0, -1.044, 3.128, 1.084}},              // restHBar
    {.glyph = SmuflGlyph::RestHBarLeft, .box = {0, -1.048, 1.5, 1.08}},             // restHBarLeft
    {.glyph = SmuflGlyph::RestHBarMiddle, .box = {-0.108, -0.384, 1.42, 0.416}},    // restHBarMiddle
    {.glyph = SmuflGlyph::RestHBarRight, .box = {0, -1.048, 1.5, 1.08}},            // restHBarRight
    {.glyph = SmuflGlyph::GraceNoteSlashStemUp, .box = {0, -1.604, 2.02, 0}},       // graceNoteSlashStemUp
    {.glyph = SmuflGlyph::GraceNoteSlashStemDown, .box = {0, 0, 2.02, 1.604}},      // graceNoteSlashStemDown
};

} // namespace

// The lookup is a linear scan over kGlyphs, so rows can stand in whatever order the script writes
// them, and of two rows with the same code point the first would win. The reference points into
// the constant table, which lasts as long as the program, so a caller may keep it or compare
// addresses. Each call walks the table again, at worst through every row.
const GlyphMetrics &MetricsOf(SmuflGlyph glyph)
{
    // The match is made on the code point because it cannot serve as an index: the values leave
    // gaps, such as 0xE000, 0xE050, 0xE052. TimeSig4, for example, follows TimeSig0 = 0xE080 and
    // so is 0xE084, and it is found in the twelfth row, at index 11.
    const auto it =
        std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const GlyphMetrics &m) { return m.glyph == glyph; });
    // A glyph without a row gets the first row, the brace's, rather than an error. Its box is
    // 0.008 to 0.328 across and -3.988 to 0 down, and its anchor flags are all false. A caller can
    // tell by comparing the row's `glyph` with the one it asked for. An enumerator added to
    // SmuflGlyph therefore needs its own row, and moving the brace from the front would change
    // what this fallback measures.
    return it != std::end(kGlyphs) ? *it : kGlyphs[0];
}

// The list is made from the table and not from the enum, so every glyph in it has a row of its own
// and MetricsOf never falls back for it. An enumerator without a row is simply absent here.
std::vector<SmuflGlyph> AllGlyphs()
{
    std::vector<SmuflGlyph> glyphs;
    // The code points come out in row order, from Brace to GraceNoteSlashStemDown. The vector is
    // built afresh for each call, so a caller may sort or shorten its copy without touching the
    // table.
    for (const GlyphMetrics &m : kGlyphs)
        glyphs.push_back(m.glyph);
    return glyphs;
}

// The values are matched to EngravingDefaults by position alone, and since all the fields are
// doubles, two swapped lines would still compile; keep this order and the struct's declaration in
// step. The header's `extern` gives this constant external linkage, so all users read this one
// object. The numbers are staff spaces and have to be multiplied by the pixels in a space: at 10
// pixels a space a staff line is 1.3 pixels thick and a stem 1.2. Two stacked beams repeat every
// 0.5 + 0.25 = 0.75 spaces. Half the stem, 0.06, is what separates a stem's middle from its edge,
// where the font's anchors lie: a black head is 1.18 wide, so its anchor is 0.59 from the centre
// and the stem's middle 0.53.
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
