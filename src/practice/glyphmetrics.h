// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The music font's measurements, without the font: for every glyph the
// staves draw from Bravura (a SMuFL font, widgets/notationglyphs.h paints
// it), its SMuFL code point, the box of its ink and the anchors stems and
// flags are placed by, in staff spaces from the glyph's own origin with y
// growing downward; the font's line thicknesses; and where each glyph's
// origin goes for the places the layout gives (a clef's origin, a sign's
// centre, a rest's middle). The layout measures ink with these, the painter
// draws with the same numbers, so what is measured is what is drawn. The
// table (glyphmetrics.cpp) is written from the font's metadata.json by
// data/fonts/glyph_metrics.py.

#include "notes/keysignature.h"
#include "practice/staffnote.h"

#include <QPointF>
#include <QRectF>

#include <utility>
#include <vector>

// A glyph by its SMuFL code point.
enum class SmuflGlyph : char16_t {
    Brace = 0xE000,
    GClef = 0xE050,
    GClef8vb = 0xE052,
    GClef8va = 0xE053,
    CClef = 0xE05C,
    FClef = 0xE062,
    FClef8vb = 0xE064,
    TimeSig0 = 0xE080,
    TimeSig1,
    TimeSig2,
    TimeSig3,
    TimeSig4,
    TimeSig5,
    TimeSig6,
    TimeSig7,
    TimeSig8,
    TimeSig9,
    TimeSigCommon = 0xE08A,
    TimeSigCutCommon = 0xE08B,
    NoteheadDoubleWhole = 0xE0A0,
    NoteheadWhole = 0xE0A2,
    NoteheadHalf = 0xE0A3,
    NoteheadBlack = 0xE0A4,
    AugmentationDot = 0xE1E7,
    Flag8thUp = 0xE240,
    Flag8thDown,
    Flag16thUp,
    Flag16thDown,
    Flag32ndUp,
    Flag32ndDown,
    Flag64thUp,
    Flag64thDown,
    Flag128thUp,
    Flag128thDown,
    AccidentalFlat = 0xE260,
    AccidentalNatural,
    AccidentalSharp,
    AccidentalDoubleSharp,
    AccidentalDoubleFlat,
    AccidentalParensLeft = 0xE26A,
    AccidentalParensRight,
    RestDoubleWhole = 0xE4E2,
    RestWhole,
    RestHalf,
    RestQuarter,
    Rest8th,
    Rest16th,
    Rest32nd,
    Rest64th,
    Rest128th,
    RestHBar = 0xE4EE,
    RestHBarLeft,
    RestHBarMiddle,
    RestHBarRight,
    GraceNoteSlashStemUp = 0xE564,
    GraceNoteSlashStemDown,
};

struct GlyphPoint {
    double x = 0;
    double y = 0;
};

// A glyph's ink from its origin, in spaces, y down.
struct GlyphBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct GlyphMetrics {
    SmuflGlyph glyph = SmuflGlyph::Brace;
    GlyphBox box{};
    // A head's stem anchors (an up stem's right edge, a down stem's left
    // edge, each where the stem meets the head) and a flag's (where the stem
    // it hangs from ends).
    bool hasStemUpSE = false;
    GlyphPoint stemUpSE{};
    bool hasStemDownNW = false;
    GlyphPoint stemDownNW{};
    bool hasStemUpNW = false;
    GlyphPoint stemUpNW{};
    bool hasStemDownSW = false;
    GlyphPoint stemDownSW{};
    // An eighth flag's: where an acciaccatura's slash starts (an up flag's
    // lower left, a down flag's upper left).
    bool hasGraceSlashSW = false;
    GlyphPoint graceSlashSW{};
    bool hasGraceSlashNW = false;
    GlyphPoint graceSlashNW{};
};

// The row of `glyph`.
const GlyphMetrics &MetricsOf(SmuflGlyph glyph);
// Every glyph the table holds.
std::vector<SmuflGlyph> AllGlyphs();

// The font's line thicknesses and distances, in spaces.
struct EngravingDefaults {
    double staffLine;
    double stem;
    double beam;
    double beamSpacing;
    double legerLine;
    double legerLineExtension;
    double thinBarline;
    double thickBarline;
    double barlineSeparation;
    double tieMidpoint;
    double tieEndpoint;
};
extern const EngravingDefaults kEngraving;

// The ink of `glyph` drawn with its origin at `origin`, `space` pixels a
// space (a small glyph passes its smaller space).
QRectF GlyphInk(SmuflGlyph glyph, QPointF origin, double space);

// Glyphs by what they stand for: the head of a written value (1 whole, 2
// half, 4 quarter and shorter; 0 the breve), the flag of a value 8..128 (the
// 8th's for longer ones), the rest of a value 0 (breve) .. 128, a sign, a
// time signature's digit 0..9.
SmuflGlyph HeadGlyph(int value);
SmuflGlyph FlagGlyph(int value, bool stemUp);
SmuflGlyph RestGlyph(int value);
SmuflGlyph SignGlyph(Sign sign);
SmuflGlyph DoubleSignGlyph(Sign sign); // a double sharp or double flat; a natural stays one
SmuflGlyph TimeDigitGlyph(int digit);
SmuflGlyph ClefGlyph(Clef clef);
// The font's glyph for a printed clef: the G, F or C clef, with its octave
// figure where the font has one (treble 8vb and 8va, bass 8vb); any other
// octave change is the plain clef, its figure drawn beside it.
SmuflGlyph ClefShapeGlyph(const ClefShape &shape);
bool ClefGlyphShowsOctave(const ClefShape &shape);

// Where a glyph's origin goes for the place the layout names:
// - a clef from StaffLayout::clefOrigin: the treble clef curls round its G
//   line there, the bass clef's big dot sits on its F line there;
// - a sign's or a head's `centre`: the middle of its ink across, its
//   origin on the line or space it stands for (a flat's bowl);
// - a rest's `centre` as the layout places it: a whole rest's middle (it
//   hangs from the line above), a half rest's (it sits on the line below),
//   the middle of the breve rest's space, and the middle line for shorter
//   rests, which stand across it by the font's own design.
QPointF ClefGlyphOrigin(Clef clef, QPointF clefOrigin, double space);
QPointF CentredGlyphOrigin(SmuflGlyph glyph, QPointF centre, double space);
QPointF RestGlyphOrigin(SmuflGlyph glyph, QPointF centre, double space);

// Where a head's stem starts, from the head's centre: the middle of a stem
// of kEngraving.stem thickness whose outer edge meets the font's anchor
// (an up stem at the head's right, a down stem at its left).
QPointF StemFoot(SmuflGlyph head, QPointF centre, bool stemUp, double space);

// Where a flag's origin goes for a stem whose middle ends at `stemEnd`: the
// font's stem anchor on the stem's left edge, so the flag's root covers the
// stem's end.
QPointF FlagGlyphOrigin(SmuflGlyph flag, QPointF stemEnd, bool stemUp, double space);

// A courtesy sign in parentheses centred on `centre`: the ink of both
// parentheses and the sign between them, kCourtesyGap spaces apart.
constexpr double kCourtesyGap = 0.08;
QRectF CourtesySignInk(SmuflGlyph sign, QPointF centre, double space);

// The written value of a rest `ticks` sixteenths long, as its glyph shows
// it: dotted values as their undotted rest, 16 or more a whole rest.
int RestValueOfTicks(int ticks);

// A time signature's figure ("4", "12"): its digits side by side, the
// whole centred on `centre`; the ink, and each digit's origin.
QRectF TimeFigureInk(int figure, QPointF centre, double space);
std::vector<std::pair<SmuflGlyph, QPointF>> TimeFigureDigits(int figure, QPointF centre, double space);

// From a head's centre to its stem's middle, in spaces (the same either
// side): the font's anchor less half the stem.
double StemFromCentre();

// An acciaccatura's slash (SmuflGlyph::GraceNoteSlashStemUp or ...Down) on
// the eighth flag of a stem whose middle ends at `stemEnd`: its origin at the
// flag's slash anchor, so it crosses the stem and the flag.
SmuflGlyph GraceSlashGlyph(bool stemUp);
QPointF GraceSlashOrigin(QPointF stemEnd, bool stemUp, double space);
