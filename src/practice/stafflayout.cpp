// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/stafflayout.h"

#include "practice/glyphmetrics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

// Distance from the treble staff's bottom line to the bass staff's top line,
// in spaces: middle C under the one and over the other stand a space apart.
constexpr double kGrandGap = 3.0;
// Where the key signature starts after the clef (spaces from the staff's left
// end): after the treble clef, or clear of the bass clef's dots when a bass
// staff may be shown; and the step between its signs.
constexpr double kSignatureAfterTreble = 3.9; // the font's G clef reaches 3.16 spaces in
constexpr double kSignatureAfterBass = 4.4;
constexpr double kSignatureStep = 1.0;
// Between a clef's ink and the key signature's first sign, in spaces: the
// treble clef's gap (3.4 - 1.78 - 0.92, rounded down).
constexpr double kClefGap = 0.7;

// How far a key signature's ink reaches above and below the staff's bottom
// line, in half spaces, for any key the run may use: the sharps' highest
// place (G, a space over the top line) and lowest, the flats' stems.
struct SignatureReach {
    double top = 9;
    double bottom = -1;
};
SignatureReach signatureReach(const KeySignature &key, bool anyKey, const ClefShape &clef)
{
    SignatureReach reach{0, 8};
    const auto cover = [&](const KeySignature &k) {
        for (int position : SignaturePositions(k, clef)) {
            const QRectF ink = StaffLayout::SignInk(k.direction() > 0 ? Sign::Sharp : Sign::Flat, QPointF(0, -position),
                                                    2.0); // half spaces, y up is minus
            reach.top = std::max(reach.top, -ink.top());
            reach.bottom = std::min(reach.bottom, -ink.bottom());
        }
    };
    if (anyKey) {
        cover(KeySignature(7));
        cover(KeySignature(-7));
    } else {
        cover(key);
    }
    return reach;
}
// Signs of a chord that would overlap move one column further left.
constexpr double kSignOffset = 1.7; // spaces from the head's centre to column 0
constexpr double kSignColumn = 1.05;
constexpr double kSignClearance = 2.5; // spaces between two signs in one column: a sixth
// A sign reaching no further than a flat either side of its centre takes a
// usual sign column.
constexpr double kUsualSignHalf = 0.62;
// A ledger line reaches this far either side of the head's centre.
constexpr double kLedgerHalf = 1.05; // spaces
// A line of columns starts this far right of the signature (room for the
// first column's signs) and ends this far left of the staff's end.
constexpr double kLineStart = 1.5; // spaces
constexpr double kLineEnd = 1.0;
// A sign's ink reaches at most half a space left of its centre (the font's
// sharp, 0.498); a fifth of a space more keeps it clear of the head before,
// which reaches 0.62 spaces right of its centre.
constexpr double kSignHalfWidth = 0.5;
constexpr double kGlyphGap = 0.2;
constexpr double kHeadHalf = 0.62;

} // namespace

StaffLayout::StaffLayout()
{
    prepare(ExerciseSettings{});
}

void StaffLayout::prepare(const ExerciseSettings &settings)
{
    const ReadingSettings &reading = settings.reading;
    grand_ = reading.staff == StaffChoice::Grand;
    clef_ = settings.clef;
    key_ = reading.randomKey ? KeySignature() : reading.key;
    const double usable = kHeight - 2 * kMargin;
    const bool bassShown = grand_ || reading.staff == StaffChoice::Alternating || settings.clef == Clef::Bass;
    // The clefs a score's line prints: the signature clear of them, every
    // line of the run starting where the widest puts it.
    clefs_ = settings.clefs;
    preparedSignatureStart_ = SignatureStartFor(clefs_, bassShown ? kSignatureAfterBass : kSignatureAfterTreble);
    signatureStart_ = preparedSignatureStart_;
    // Room for the signature's highest and lowest signs as for the notes.
    const auto reach = [&](Clef c) { return signatureReach(key_, reading.randomKey, clefs_.of(c)); };
    const auto position = [&](int step, Clef c) { return double(StaffPosition(StaffNote{step, 0}, clefs_.of(c))); };
    if (grand_) {
        const NoteRange r = RangeOnGrandStaff(reading);
        // Half spaces from the highest treble note down to the lowest bass note.
        const double top = std::max({9.0, position(r.highest, Clef::Treble), reach(Clef::Treble).top});
        const double bottom = std::min({-1.0, position(r.lowest, Clef::Bass), reach(Clef::Bass).bottom});
        const double halfSpaces = top + 2 * kGrandGap + 8 - bottom;
        space_ = std::min(kLargestSpace, 2 * usable / halfSpaces);
        const double topY = (kHeight - halfSpaces * space_ / 2) / 2;
        bottomY_ = topY + top * space_ / 2;
        bassBottomY_ = bottomY_ + (kGrandGap + 4) * space_;
    } else {
        // Room for the staff, its signature and every note of the range (of
        // both clefs when they take turns).
        double lowest = -1, highest = 9;
        for (Clef c : {Clef::Treble, Clef::Bass}) {
            if (c != clef_ && reading.staff != StaffChoice::Alternating)
                continue;
            const NoteRange r = RangeOnStaff(reading, c).range;
            lowest = std::min({lowest, position(r.lowest, c), reach(c).bottom});
            highest = std::max({highest, position(r.highest, c), reach(c).top});
        }
        space_ = std::min(kLargestSpace, 2 * usable / (highest - lowest));
        const double topY = (kHeight - (highest - lowest) * space_ / 2) / 2;
        bottomY_ = topY + highest * space_ / 2;
        bassBottomY_ = bottomY_;
    }
    preparedSpace_ = space_;
    preparedBottomY_ = bottomY_;
    clear();
}

void StaffLayout::place(double space, double bottomY)
{
    space_ = space;
    bottomY_ = bottomY;
    bassBottomY_ = grand_ ? bottomY + (kGrandGap + 4) * space : bottomY;
}

void StaffLayout::setQuestion(const Question &question)
{
    question_ = question;
    if (!question.grandStaff)
        clef_ = question.clef;
    key_ = question.key;
    clefs_ = StaffClefs{};
    signatureStart_ = preparedSignatureStart_;
    StaffColumn only;
    only.notes = question.notes;
    columns_ = {only};
    single_ = true;
}

double SignLead(int signColumns)
{
    if (signColumns <= 0)
        return 0;
    return kSignOffset + (signColumns - 1) * kSignColumn + kSignHalfWidth + kGlyphGap + kHeadHalf;
}

Sign StaffLayout::signOf(const StaffColumn &column, std::size_t k) const
{
    return k < column.signs.size() ? column.signs[k] : key_.signFor(column.notes[k].spelling());
}

bool StaffLayout::parenthesisedAt(const StaffColumn &column, std::size_t k) const
{
    return k < column.parenthesised.size() && column.parenthesised[k];
}

std::vector<int> StaffLayout::signSlots(const StaffColumn &column) const
{
    // The signs of a chord in the order Gould gives (Behind Bars, "Chords"):
    // the highest, then the lowest, then the next highest and the next
    // lowest, inwards; each in the sign column nearest the heads where it
    // clears every sign already there. Signs a sixth or more apart share a
    // column.
    std::vector<std::pair<double, std::size_t>> signed_; // (y, note), top first
    for (std::size_t k = 0; k < column.notes.size(); ++k)
        if (signOf(column, k) != Sign::None)
            signed_.push_back({yOf(staffIn(column, k), positionIn(column, k)), k});
    std::sort(signed_.begin(), signed_.end());
    std::vector<int> places(column.notes.size(), -1);
    std::vector<std::vector<double>> taken; // the heights of the signs in each sign column
    for (std::size_t i = 0; i < signed_.size(); ++i) {
        const std::size_t n = signed_.size();
        const auto &[y, k] = signed_[i % 2 == 0 ? i / 2 : n - 1 - i / 2];
        std::size_t s = 0;
        while (s < taken.size() && std::any_of(taken[s].begin(), taken[s].end(), [&](double other) {
                   return std::abs(other - y) < kSignClearance * space_ - 1e-6;
               }))
            ++s;
        if (s == taken.size())
            taken.emplace_back();
        taken[s].push_back(y);
        places[k] = int(s);
    }
    return places;
}

std::vector<double> StaffLayout::signColumnOffsets(const StaffColumn &column, const std::vector<int> &places) const
{
    const int used = places.empty() ? 0 : *std::max_element(places.begin(), places.end()) + 1;
    // Each column's reach beyond a usual sign's, either side.
    std::vector<double> wider(std::size_t(std::max(used, 0)), 0.0);
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (places[k] < 0)
            continue;
        const QRectF ink = AccidentalInk(signOf(column, k), parenthesisedAt(column, k), QPointF(0, 0), 1.0);
        const double half = std::max(-ink.left(), ink.right());
        wider[std::size_t(places[k])] = std::max(wider[std::size_t(places[k])], half - kUsualSignHalf);
    }
    std::vector<double> offsets;
    double before = 0;
    for (int s = 0; s < used; ++s) {
        offsets.push_back(kSignOffset + s * kSignColumn + before + wider[std::size_t(s)]);
        before += 2 * wider[std::size_t(s)];
    }
    return offsets;
}

void StaffLayout::setLine(const Question &context, const std::vector<StaffColumn> &columns, const StaffClefs &clefs)
{
    clefs_ = clefs;
    signatureStart_ = SignatureStartFor(clefs, preparedSignatureStart_);
    question_ = context;
    question_.notes.clear();
    for (const StaffColumn &c : columns)
        question_.notes.insert(question_.notes.end(), c.notes.begin(), c.notes.end());
    if (!context.grandStaff)
        clef_ = context.clef;
    key_ = context.key;
    columns_ = columns;
    single_ = false;
    // Every column's signs get their own room left of its heads.
    for (StaffColumn &c : columns_) {
        const std::vector<int> places = signSlots(c);
        const int used = places.empty() ? 0 : *std::max_element(places.begin(), places.end()) + 1;
        const std::vector<double> offsets = signColumnOffsets(c, places);
        // Wide signs push the columns left of them further out.
        const double wider = used > 0 ? offsets.back() - (kSignOffset + (used - 1) * kSignColumn) : 0.0;
        c.lead = std::max(c.lead, SignLead(used) + 2 * wider + (used > 0 ? c.signShift : 0.0));
    }
}

void StaffLayout::clear()
{
    question_ = Question();
    question_.clef = clef_;
    columns_.clear();
    single_ = true;
}

double StaffLayout::bottomLineY(Clef staff) const
{
    return grand_ && staff == Clef::Bass ? bassBottomY_ : bottomY_;
}

double StaffLayout::yOf(Clef staff, int position) const
{
    return bottomLineY(staff) - position * space_ / 2;
}

QList<Clef> StaffLayout::staves() const
{
    if (grand_)
        return {Clef::Treble, Clef::Bass};
    return {clef_};
}

Clef StaffLayout::staffIn(const StaffColumn &column, std::size_t index) const
{
    if (index < column.staves.size() && column.staves[index])
        return *column.staves[index];
    return staffOf(column.notes[index]);
}

double StaffLayout::SignatureStartFor(const StaffClefs &clefs, double start)
{
    for (Clef staff : {Clef::Treble, Clef::Bass}) {
        const ClefShape &shape = clefs.of(staff);
        if (!(shape == UsualClef(staff)))
            start = std::max(start, ClefOriginOffset(shape) + ClefRightOffset(shape) + kClefGap);
    }
    return start;
}

int StaffLayout::positionIn(const StaffColumn &column, std::size_t index) const
{
    return StaffPosition(column.notes[index], column.clefs.of(staffIn(column, index)));
}

Clef StaffLayout::staffOf(const StaffNote &note) const
{
    return question_.grandStaff ? question_.staffOf(note) : clef_;
}

QPointF StaffLayout::clefOrigin(Clef staff) const
{
    const ClefShape &shape = clefs_.of(staff);
    return QPointF(staffLeft() + ClefOriginOffset(shape) * space_, lineY(staff, ClefOriginLine(shape)));
}

double StaffLayout::clefRight(Clef staff) const
{
    return clefOrigin(staff).x() + ClefRightOffset(clefs_.of(staff)) * space_;
}

namespace
{

// Each clef sign's place in its room, in spaces: where the layout's origin
// stands from the staff's left end (the G clef's curl, the F clef's big dot,
// the C clef's point, on the clef's own line), and from there to the left
// edge of the font's glyph, whose own origin is on that line. The ink and the
// right end that spacing keeps clear of come from the font's box.
struct ClefPlace {
    double originOffset;
    double toLeftEdge;
};
const ClefPlace &PlaceOf(ClefSign sign)
{
    static const ClefPlace kPlaces[3] = {
        {1.78, -1.3}, // G
        {1.0, -0.05}, // F
        {0.8, -0.3},  // C
    };
    return kPlaces[int(sign)];
}
// An octave figure the font has no clef for ("15" or an F clef's 8va):
// its middle below or above the clef's ink, its half width and height.
constexpr double kFigureGap = 0.65;
constexpr double kFigureHalfWidth = 0.4;
constexpr double kFigureHalfHeight = 0.55;

QRectF GlyphInkOf(const ClefShape &shape, QPointF origin, double space)
{
    return GlyphInk(ClefShapeGlyph(shape), origin + QPointF(PlaceOf(shape.sign).toLeftEdge * space, 0), space);
}

} // namespace

QPointF StaffLayout::ClefGlyphOriginOf(const ClefShape &shape, QPointF origin, double space)
{
    return origin + QPointF(PlaceOf(shape.sign).toLeftEdge * space, 0);
}

double StaffLayout::ClefOriginOffset(const ClefShape &shape)
{
    return PlaceOf(shape.sign).originOffset;
}

double StaffLayout::ClefRightOffset(const ClefShape &shape)
{
    return GlyphInkOf(shape, QPointF(), 1.0).right();
}

QPointF StaffLayout::ClefOctaveCentre(const ClefShape &shape, QPointF origin, double space)
{
    const QRectF glyph = GlyphInkOf(shape, origin, space);
    const double dy = kFigureGap * space;
    return shape.octave < 0 ? QPointF(glyph.center().x(), glyph.bottom() + dy)
                            : QPointF(glyph.center().x(), glyph.top() - dy);
}

QRectF StaffLayout::ClefInk(const ClefShape &shape, QPointF origin, double space)
{
    QRectF ink = GlyphInkOf(shape, origin, space);
    if (shape.octave != 0 && !ClefGlyphShowsOctave(shape)) {
        const QPointF c = ClefOctaveCentre(shape, origin, space);
        const double halfWidth = kFigureHalfWidth * space * (std::abs(shape.octave) > 1 ? 2 : 1);
        ink |=
            QRectF(c.x() - halfWidth, c.y() - kFigureHalfHeight * space, 2 * halfWidth, 2 * kFigureHalfHeight * space);
    }
    return ink;
}

QRectF StaffLayout::SignInk(Sign sign, QPointF c, double s)
{
    if (sign == Sign::None)
        return QRectF(c, c);
    return GlyphInk(SignGlyph(sign), CentredGlyphOrigin(SignGlyph(sign), c, s), s);
}

QRectF StaffLayout::AccidentalInk(Sign sign, bool parenthesised, QPointF c, double s)
{
    if (!parenthesised || sign == Sign::None)
        return SignInk(sign, c, s);
    // The font's parentheses around the sign (PaintCourtesySign).
    return CourtesySignInk(SignGlyph(sign), c, s);
}

std::optional<StaffLayout::Brace> StaffLayout::brace() const
{
    if (!grand_)
        return std::nullopt;
    return Brace{staffLeft() - 6, lineY(Clef::Treble, 4), lineY(Clef::Bass, 0)};
}

QList<StaffLayout::SignatureSign> StaffLayout::signature() const
{
    QList<SignatureSign> signs;
    const Sign sign = key_.direction() > 0 ? Sign::Sharp : Sign::Flat;
    for (Clef staff : staves()) {
        const std::vector<int> positions = SignaturePositions(key_, clefs_.of(staff));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const double x = staffLeft() + (signatureStart_ + i * kSignatureStep) * space_;
            signs.append(SignatureSign{staff, positions[i], sign, QPointF(x, yOf(staff, positions[i]))});
        }
    }
    return signs;
}

double StaffLayout::signatureRight() const
{
    return staffLeft() + (signatureStart_ + (key_.sharps() + key_.flats()) * kSignatureStep) * space_;
}

double StaffLayout::lineLeft() const
{
    return signatureRight() + (kLineStart + leadIn_) * space_;
}

double StaffLayout::lineRight() const
{
    return staffRight() - kLineEnd * space_;
}

double StaffLayout::columnX(int column) const
{
    if (single_)
        return kNoteX;
    // Each column's slot is its share of the room after its fixed lead; the
    // heads stand in the middle of their shares.
    return slotStart(column, false) + (column < int(columns_.size()) ? columns_[column].room : 0.0) * scale() / 2;
}

double StaffLayout::scale() const
{
    double total = 0, fixed = 0;
    for (const StaffColumn &c : columns_) {
        total += c.room;
        fixed += c.lead + c.trail;
    }
    const double width = std::max(0.0, lineRight() - lineLeft() - fixed * space_);
    return total > 0 ? width / total : 0;
}

double StaffLayout::slotStart(int column, bool beforeLead) const
{
    const double k = scale();
    double x = lineLeft();
    for (int i = 0; i < column && i < int(columns_.size()); ++i)
        x += columns_[i].room * k + (columns_[i].lead + columns_[i].trail) * space_;
    if (!beforeLead && column < int(columns_.size()))
        x += columns_[column].lead * space_;
    return x;
}

QList<StaffLayout::DrawnNote> StaffLayout::drawnNotes() const
{
    QList<DrawnNote> drawn;
    for (int c = 0; c < int(columns_.size()); ++c) {
        const double x = columnX(c);
        const std::vector<StaffNote> &notes = columns_[c].notes;
        QList<DrawnNote> column;
        const std::vector<int> places = signSlots(columns_[c]);
        const std::vector<double> offsets = signColumnOffsets(columns_[c], places);
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
            const std::size_t index = std::size_t(notes.rend() - it - 1);
            DrawnNote d;
            d.note = *it;
            d.staff = staffIn(columns_[c], index);
            d.column = c;
            d.head = QPointF(x, yOf(d.staff, positionIn(columns_[c], index)));
            d.sign = signOf(columns_[c], index);
            d.parenthesised = d.sign != Sign::None && parenthesisedAt(columns_[c], index);
            if (d.sign != Sign::None)
                d.signCentre =
                    QPointF(x - (offsets[std::size_t(std::max(0, places[index]))] + columns_[c].signShift) * space_,
                            d.head.y());
            column.prepend(d);
        }
        drawn += column;
    }
    return drawn;
}

QList<StaffLayout::LedgerLine> StaffLayout::ledgerLines() const
{
    QList<LedgerLine> lines;
    for (int c = 0; c < int(columns_.size()); ++c) {
        const double x = columnX(c);
        for (Clef staff : staves()) {
            int lowest = 0, highest = 8;
            for (std::size_t i = 0; i < columns_[c].notes.size(); ++i) {
                // On a single staff a note may be read in another clef after a change.
                const Clef own = staffIn(columns_[c], i);
                if (grand_ && own != staff)
                    continue;
                lowest = std::min(lowest, positionIn(columns_[c], i));
                highest = std::max(highest, positionIn(columns_[c], i));
            }
            const double half = kLedgerHalf * space_;
            for (int p = 10; p <= highest; p += 2)
                lines << LedgerLine{yOf(staff, p), x - half, x + half};
            for (int p = -2; p >= lowest; p -= 2)
                lines << LedgerLine{yOf(staff, p), x - half, x + half};
        }
    }
    return lines;
}

QList<double> StaffLayout::ledgerLineYs() const
{
    QList<double> ys;
    for (const LedgerLine &l : ledgerLines())
        ys << l.y;
    return ys;
}

QList<double> StaffLayout::barLineXs() const
{
    QList<double> xs;
    // At the border between the two columns' places: after the one's flags,
    // before the other's signs.
    for (int c = 0; c + 1 < int(columns_.size()); ++c)
        if (columns_[c].barAfter)
            xs << slotStart(c + 1, true);
    return xs;
}
