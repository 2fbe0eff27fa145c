// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/glyphmetrics.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace
{

// From the layout's clef origin to the glyph's left edge, in spaces:
// Bravura's G clef curls round its line 1.3 spaces right of its left edge,
// the F clef's big dot is centred 0.3 spaces right of its left edge. The
// glyph's own origin is on the clef's line already.
struct ClefRow {
    Clef clef;
    SmuflGlyph glyph;
    double toLeftEdge;
};
constexpr ClefRow kClefs[] = {
    {Clef::Treble, SmuflGlyph::GClef, -1.3},
    {Clef::Bass, SmuflGlyph::FClef, -0.05},
};

const ClefRow &clefRow(Clef clef)
{
    const auto it =
        std::find_if(std::begin(kClefs), std::end(kClefs), [&](const ClefRow &r) { return r.clef == clef; });
    // A clef without a row of its own is drawn as the first row, so the treble clef must stay at
    // the top of the table.
    return it != std::end(kClefs) ? *it : kClefs[0];
}

// Rows must stand in ascending order of value, 0 being the breve. A value between two rows takes
// the next shorter note's glyph, and one beyond the last row takes the last glyph.
template <typename Row, std::size_t N> SmuflGlyph glyphOfValue(const Row (&rows)[N], int value)
{
    // The first row whose value the written value reaches (rows longest first).
    for (const Row &r : rows)
        if (value <= r.value)
            return r.glyph;
    return rows[N - 1].glyph;
}

} // namespace

// The box is in staff spaces from the glyph's origin, with y already growing downwards as in Qt,
// so it is scaled and shifted without a flip. At a space of 10, an edge at 1.5 lies 15 units from
// the origin.
QRectF GlyphInk(SmuflGlyph glyph, QPointF o, double space)
{
    const GlyphBox &b = MetricsOf(glyph).box;
    return QRectF(QPointF(o.x() + b.left * space, o.y() + b.top * space),
                  QPointF(o.x() + b.right * space, o.y() + b.bottom * space));
}

SmuflGlyph HeadGlyph(int value)
{
    static constexpr struct {
        int value;
        SmuflGlyph glyph;
    } kHeads[] = {{0, SmuflGlyph::NoteheadDoubleWhole},
                  {1, SmuflGlyph::NoteheadWhole},
                  {2, SmuflGlyph::NoteheadHalf},
                  {128, SmuflGlyph::NoteheadBlack}};
    // A quarter, value 4, passes the rows for 0, 1 and 2 and stops at 128, so it and all shorter
    // notes share the black head.
    return glyphOfValue(kHeads, value);
}

// Any value up to 8 gets the eighth's flag, a quarter's 4 included, so the caller decides first
// whether the note has a flag at all.
SmuflGlyph FlagGlyph(int value, bool stemUp)
{
    static constexpr struct {
        int value;
        SmuflGlyph up, down;
    } kFlags[] = {{8, SmuflGlyph::Flag8thUp, SmuflGlyph::Flag8thDown},
                  {16, SmuflGlyph::Flag16thUp, SmuflGlyph::Flag16thDown},
                  {32, SmuflGlyph::Flag32ndUp, SmuflGlyph::Flag32ndDown},
                  {64, SmuflGlyph::Flag64thUp, SmuflGlyph::Flag64thDown},
                  {128, SmuflGlyph::Flag128thUp, SmuflGlyph::Flag128thDown}};
    for (const auto &r : kFlags)
        if (value <= r.value)
            return stemUp ? r.up : r.down;
    return stemUp ? SmuflGlyph::Flag128thUp : SmuflGlyph::Flag128thDown;
}

SmuflGlyph RestGlyph(int value)
{
    static constexpr struct {
        int value;
        SmuflGlyph glyph;
    } kRests[] = {{0, SmuflGlyph::RestDoubleWhole}, {1, SmuflGlyph::RestWhole}, {2, SmuflGlyph::RestHalf},
                  {4, SmuflGlyph::RestQuarter},     {8, SmuflGlyph::Rest8th},   {16, SmuflGlyph::Rest16th},
                  {32, SmuflGlyph::Rest32nd},       {64, SmuflGlyph::Rest64th}, {128, SmuflGlyph::Rest128th}};
    return glyphOfValue(kRests, value);
}

namespace
{

struct SignRow {
    Sign sign;
    SmuflGlyph one, two;
};
// Naturals and the double signs repeat their glyph in the second column, so DoubleSignGlyph has an
// answer for every row. The natural must stay third, because signRow falls back to it by index.
constexpr SignRow kSigns[] = {{Sign::Sharp, SmuflGlyph::AccidentalSharp, SmuflGlyph::AccidentalDoubleSharp},
                              {Sign::Flat, SmuflGlyph::AccidentalFlat, SmuflGlyph::AccidentalDoubleFlat},
                              {Sign::Natural, SmuflGlyph::AccidentalNatural, SmuflGlyph::AccidentalNatural},
                              {Sign::DoubleSharp, SmuflGlyph::AccidentalDoubleSharp, SmuflGlyph::AccidentalDoubleSharp},
                              {Sign::DoubleFlat, SmuflGlyph::AccidentalDoubleFlat, SmuflGlyph::AccidentalDoubleFlat}};

const SignRow &signRow(Sign sign)
{
    const auto it =
        std::find_if(std::begin(kSigns), std::end(kSigns), [&](const SignRow &r) { return r.sign == sign; });
    return it != std::end(kSigns) ? *it : kSigns[2];
}

} // namespace

SmuflGlyph SignGlyph(Sign sign)
{
    return signRow(sign).one;
}

SmuflGlyph DoubleSignGlyph(Sign sign)
{
    return signRow(sign).two;
}

SmuflGlyph TimeDigitGlyph(int digit)
{
    // Relies on SMuFL giving the ten time signature digits consecutive code points. The clamp
    // keeps the result among them: 12 gives the 9 and -1 gives the 0.
    return SmuflGlyph(char16_t(char16_t(SmuflGlyph::TimeSig0) + std::clamp(digit, 0, 9)));
}

SmuflGlyph ClefGlyph(Clef clef)
{
    return clefRow(clef).glyph;
}

namespace
{
struct ClefShapeRow {
    ClefSign sign;
    int octave;
    SmuflGlyph glyph;
};
// Each sign needs a row with octave 0, since ClefShapeGlyph falls back to that row without
// checking for null.
constexpr ClefShapeRow kClefShapes[] = {
    {ClefSign::G, 0, SmuflGlyph::GClef},     {ClefSign::G, -1, SmuflGlyph::GClef8vb},
    {ClefSign::G, 1, SmuflGlyph::GClef8va},  {ClefSign::F, 0, SmuflGlyph::FClef},
    {ClefSign::F, -1, SmuflGlyph::FClef8vb}, {ClefSign::C, 0, SmuflGlyph::CClef},
};
const ClefShapeRow *clefShapeRow(const ClefShape &shape, int octave)
{
    for (const ClefShapeRow &r : kClefShapes)
        if (r.sign == shape.sign && r.octave == octave)
            return &r;
    return nullptr;
}
} // namespace

// A shape whose octave has no glyph, such as an F clef an octave up, is drawn as the plain clef;
// ClefGlyphShowsOctave then returns false, telling the caller that the octave is not in the
// drawing.
SmuflGlyph ClefShapeGlyph(const ClefShape &shape)
{
    if (const ClefShapeRow *r = clefShapeRow(shape, shape.octave))
        return r->glyph;
    return clefShapeRow(shape, 0)->glyph;
}

bool ClefGlyphShowsOctave(const ClefShape &shape)
{
    return shape.octave == 0 || clefShapeRow(shape, shape.octave) != nullptr;
}

QPointF ClefGlyphOrigin(Clef clef, QPointF clefOrigin, double space)
{
    return clefOrigin + QPointF(clefRow(clef).toLeftEdge * space, 0);
}

// Centres the ink horizontally only; y stays on the given line. A box from 0 to 1.2 at a space of
// 10 puts the origin 6 units left of the centre.
QPointF CentredGlyphOrigin(SmuflGlyph glyph, QPointF centre, double space)
{
    const GlyphBox &b = MetricsOf(glyph).box;
    return QPointF(centre.x() - (b.left + b.right) / 2 * space, centre.y());
}

QPointF RestGlyphOrigin(SmuflGlyph glyph, QPointF centre, double space)
{
    // The whole rest hangs from its line, the half rest sits on its, the
    // breve rest fills the space between: the layout names their middle. The
    // shorter rests' own origin is the middle line they stand across.
    static constexpr struct {
        SmuflGlyph glyph;
        // From the rest's middle to the glyph's origin, in spaces, positive downwards. The whole
        // rest's middle lies a quarter space below the line it hangs from, so its origin is 0.25
        // up.
        double down;
    } kToOrigin[] = {{SmuflGlyph::RestDoubleWhole, 0.5}, {SmuflGlyph::RestWhole, -0.25}, {SmuflGlyph::RestHalf, 0.25}};
    double down = 0;
    for (const auto &r : kToOrigin)
        if (r.glyph == glyph)
            down = r.down;
    return CentredGlyphOrigin(glyph, centre, space) + QPointF(0, down * space);
}

// Returns a point on the stem's centre line. The font's anchors mark the stem's outer edge, so
// half the stem's width is taken inwards: left from an up stem's anchor, right from a down stem's.
// An anchor at 1.18 with a stem 0.12 wide gives 1.12.
QPointF StemFoot(SmuflGlyph head, QPointF centre, bool stemUp, double space)
{
    const GlyphMetrics &m = MetricsOf(head);
    const QPointF origin = CentredGlyphOrigin(head, centre, space);
    const double half = kEngraving.stem / 2;
    if (stemUp && m.hasStemUpSE)
        return origin + QPointF((m.stemUpSE.x - half) * space, m.stemUpSE.y * space);
    if (!stemUp && m.hasStemDownNW)
        return origin + QPointF((m.stemDownNW.x + half) * space, m.stemDownNW.y * space);
    // A head without anchors (a whole note) has no stem; its edge then.
    return origin + QPointF((stemUp ? m.box.right - half : m.box.left + half) * space, 0);
}

// Works back from the stem's end to the flag's origin. The flag's anchor belongs on the stem's
// left edge while stemEnd is on its centre line, hence the extra half width for both directions.
QPointF FlagGlyphOrigin(SmuflGlyph flag, QPointF stemEnd, bool stemUp, double space)
{
    const GlyphMetrics &m = MetricsOf(flag);
    const GlyphPoint anchor = stemUp ? m.stemUpNW : m.stemDownSW;
    return stemEnd - QPointF((kEngraving.stem / 2 + anchor.x) * space, anchor.y * space);
}

QRectF CourtesySignInk(SmuflGlyph sign, QPointF centre, double space)
{
    const QRectF ink = GlyphInk(sign, CentredGlyphOrigin(sign, centre, space), space);
    const GlyphBox &l = MetricsOf(SmuflGlyph::AccidentalParensLeft).box;
    const GlyphBox &r = MetricsOf(SmuflGlyph::AccidentalParensRight).box;
    // Both parentheses are measured at x 0 because only their vertical extent is read from these
    // boxes; their widths are added to the sign's ink below, together with the gap.
    const QRectF left = GlyphInk(SmuflGlyph::AccidentalParensLeft, QPointF(0, centre.y()), space);
    const QRectF right = GlyphInk(SmuflGlyph::AccidentalParensRight, QPointF(0, centre.y()), space);
    return QRectF(
        QPointF(ink.left() - (kCourtesyGap + l.right - l.left) * space, std::min(ink.top(), left.top())),
        QPointF(ink.right() + (kCourtesyGap + r.right - r.left) * space, std::max(ink.bottom(), right.bottom())));
}

// A tick is a sixteenth here. The result is the longest single rest that fits, so 6 ticks give a
// quarter and leave 2 for the caller to fill; zero or less still gives a sixteenth.
int RestValueOfTicks(int ticks)
{
    static constexpr struct {
        int ticks, value;
    } kValues[] = {{16, 1}, {8, 2}, {4, 4}, {2, 8}, {1, 16}};
    for (const auto &row : kValues)
        if (ticks >= row.ticks)
            return row.value;
    return 16;
}

// Sets the digits ink to ink and centres the whole row. With digits 1 and 2 spaces wide, a space
// of 10 and the centre at 100, the ink starts at 85 and the second digit at 95.
std::vector<std::pair<SmuflGlyph, QPointF>> TimeFigureDigits(int figure, QPointF centre, double space)
{
    const QString digits = QString::number(std::max(0, figure));
    double width = 0;
    for (QChar d : digits) {
        const GlyphBox &b = MetricsOf(TimeDigitGlyph(d.digitValue())).box;
        width += b.right - b.left;
    }
    std::vector<std::pair<SmuflGlyph, QPointF>> placed;
    double x = centre.x() - width / 2 * space;
    for (QChar d : digits) {
        const SmuflGlyph glyph = TimeDigitGlyph(d.digitValue());
        const GlyphBox &b = MetricsOf(glyph).box;
        // Taking off the box's left edge puts the ink, not the glyph's origin, at x.
        placed.emplace_back(glyph, QPointF(x - b.left * space, centre.y()));
        x += (b.right - b.left) * space;
    }
    return placed;
}

QRectF TimeFigureInk(int figure, QPointF centre, double space)
{
    QRectF ink;
    for (const auto &[glyph, origin] : TimeFigureDigits(figure, centre, space))
        ink = ink.isNull() ? GlyphInk(glyph, origin, space) : ink.united(GlyphInk(glyph, origin, space));
    return ink;
}

// Measured at a space of 1, so the result is in staff spaces and has to be multiplied by the space
// in use.
double StemFromCentre()
{
    return StemFoot(SmuflGlyph::NoteheadBlack, QPointF(0, 0), true, 1.0).x();
}

SmuflGlyph GraceSlashGlyph(bool stemUp)
{
    return stemUp ? SmuflGlyph::GraceNoteSlashStemUp : SmuflGlyph::GraceNoteSlashStemDown;
}

QPointF GraceSlashOrigin(QPointF stemEnd, bool stemUp, double space)
{
    // The slash's anchors are read from the eighth's flag, so the flag is placed first and the
    // anchor added to its origin; the slash fits a stem that carries this flag.
    const SmuflGlyph flag = FlagGlyph(8, stemUp);
    const GlyphMetrics &m = MetricsOf(flag);
    const GlyphPoint anchor = stemUp ? m.graceSlashSW : m.graceSlashNW;
    return FlagGlyphOrigin(flag, stemEnd, stemUp, space) + QPointF(anchor.x * space, anchor.y * space);
}
