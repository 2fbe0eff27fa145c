#include "exercises/exercisestaff.h"

#include "widgets/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

const QColor kMarkRed(255, 0, 0);

// Distance from the treble staff's bottom line to the bass staff's top line,
// in spaces: middle C under the one and over the other stand a space apart.
constexpr double kGrandGap = 3.0;
// Where the key signature starts after the clef, and the step between its signs.
constexpr double kSignatureStart = 3.4; // spaces from the staff's left end
constexpr double kSignatureStep = 1.0;
// Signs of a chord that would overlap move one column further left.
constexpr double kSignOffset = 1.7; // spaces from the head's centre to column 0
constexpr double kSignColumn = 1.05;
constexpr double kSignClearance = 3.0; // spaces between two signs in one column

} // namespace

ExerciseStaff::ExerciseStaff(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    prepare(ExerciseSettings{});
}

void ExerciseStaff::prepare(const ExerciseSettings &settings)
{
    const ReadingSettings &reading = settings.reading;
    grand_ = reading.staff == StaffChoice::Grand;
    clef_ = settings.clef;
    key_ = reading.randomKey ? KeySignature() : reading.key;
    const double usable = kHeight - 2 * kMargin;
    if (grand_) {
        const NoteRange r = RangeOnGrandStaff(reading);
        // Half spaces from the highest treble note down to the lowest bass note.
        const int top = std::max(9, StaffPosition(StaffNote{r.highest, 0}, Clef::Treble));
        const int bottom = std::min(-1, StaffPosition(StaffNote{r.lowest, 0}, Clef::Bass));
        const double halfSpaces = top + 2 * kGrandGap + 8 - bottom;
        space_ = std::min(kLargestSpace, 2 * usable / halfSpaces);
        const double topY = (kHeight - halfSpaces * space_ / 2) / 2;
        bottomY_ = topY + top * space_ / 2;
        bassBottomY_ = bottomY_ + (kGrandGap + 4) * space_;
    } else {
        // Room for the staff, its signature and every note of the range (of
        // both clefs when they take turns).
        int lowest = -1, highest = 9;
        for (Clef c : {Clef::Treble, Clef::Bass}) {
            if (c != clef_ && reading.staff != StaffChoice::Alternating)
                continue;
            const NoteRange r = RangeOnStaff(reading, c).range;
            lowest = std::min(lowest, StaffPosition(StaffNote{r.lowest, 0}, c));
            highest = std::max(highest, StaffPosition(StaffNote{r.highest, 0}, c));
        }
        space_ = std::min(kLargestSpace, 2 * usable / (highest - lowest));
        const double topY = (kHeight - (highest - lowest) * space_ / 2) / 2;
        bottomY_ = topY + highest * space_ / 2;
        bassBottomY_ = bottomY_;
    }
    question_ = Question();
    update();
}

void ExerciseStaff::setClef(Clef clef)
{
    clef_ = clef;
    update();
}

void ExerciseStaff::showQuestion(const Question &question)
{
    question_ = question;
    if (!question.grandStaff)
        clef_ = question.clef;
    key_ = question.key;
    update();
}

void ExerciseStaff::clearQuestion()
{
    question_ = Question();
    update();
}

void ExerciseStaff::setMessage(const QString &text)
{
    message_ = text;
    update();
}

void ExerciseStaff::showMark(bool right)
{
    mark_ = right;
    update();
}

void ExerciseStaff::hideMark()
{
    mark_.reset();
    update();
}

double ExerciseStaff::bottomLineY(Clef staff) const
{
    return grand_ && staff == Clef::Bass ? bassBottomY_ : bottomY_;
}

double ExerciseStaff::yOf(Clef staff, int position) const
{
    return bottomLineY(staff) - position * space_ / 2;
}

QList<Clef> ExerciseStaff::staves() const
{
    if (grand_)
        return {Clef::Treble, Clef::Bass};
    return {clef_};
}

QList<ExerciseStaff::SignatureSign> ExerciseStaff::signature() const
{
    QList<SignatureSign> signs;
    const Sign sign = key_.direction() > 0 ? Sign::Sharp : Sign::Flat;
    for (Clef staff : staves()) {
        const std::vector<int> positions = SignaturePositions(key_, staff);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const double x = staffLeft() + (kSignatureStart + i * kSignatureStep) * space_;
            signs.append(SignatureSign{staff, positions[i], sign, QPointF(x, yOf(staff, positions[i]))});
        }
    }
    return signs;
}

// On a card over the empty staff, right of the clefs and the key signature,
// which stay in sight; the card's middle is the staves' middle.
void ExerciseStaff::paintMessage(QPainter &p) const
{
    const QList<Clef> shown = staves();
    const double middle = (lineY(shown.front(), 4) + lineY(shown.back(), 0)) / 2;
    const QFont font = TahomaFont(13, true);
    const double left = signatureRight() + 6;
    const QRectF room(left, 0, kStaffRight - left, kHeight);
    const QRectF text = QFontMetricsF(font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, message_);
    const QRectF card = QRectF(room.left(), middle - text.height() / 2 - 6, room.width(), text.height() + 12);
    p.setPen(QPen(QColor(220, 200, 220), 1));
    p.setBrush(QColor(255, 253, 246));
    p.drawRoundedRect(card, 6, 6);
    p.setFont(font);
    p.setPen(QColor(150, 60, 150));
    p.drawText(card, Qt::AlignCenter | Qt::TextWordWrap, message_);
}

double ExerciseStaff::signatureRight() const
{
    return staffLeft() + (kSignatureStart + (key_.sharps() + key_.flats()) * kSignatureStep) * space_;
}

QList<ExerciseStaff::DrawnNote> ExerciseStaff::drawnNotes() const
{
    QList<DrawnNote> drawn;
    // Columns are filled from the top note down, the usual order for chords.
    QList<double> columnLowest; // lowest sign taken in each column so far
    for (auto it = question_.notes.rbegin(); it != question_.notes.rend(); ++it) {
        DrawnNote d;
        d.note = *it;
        d.staff = question_.grandStaff ? question_.staffOf(*it) : clef_;
        d.head = QPointF(kNoteX, yOf(d.staff, StaffPosition(*it, d.staff)));
        d.sign = question_.key.signFor(it->spelling());
        if (d.sign != Sign::None) {
            int column = 0;
            while (column < columnLowest.size() && d.head.y() - columnLowest[column] < kSignClearance * space_)
                ++column;
            if (column == columnLowest.size())
                columnLowest.append(d.head.y());
            else
                columnLowest[column] = d.head.y();
            d.signCentre = QPointF(kNoteX - (kSignOffset + column * kSignColumn) * space_, d.head.y());
        }
        drawn.prepend(d);
    }
    return drawn;
}

QList<double> ExerciseStaff::ledgerLineYs() const
{
    QList<double> ys;
    for (Clef staff : staves()) {
        int lowest = 0, highest = 8;
        for (const StaffNote &n : question_.notes) {
            if ((question_.grandStaff ? question_.staffOf(n) : clef_) != staff)
                continue;
            lowest = std::min(lowest, StaffPosition(n, staff));
            highest = std::max(highest, StaffPosition(n, staff));
        }
        for (int p = 10; p <= highest; p += 2)
            ys << yOf(staff, p);
        for (int p = -2; p >= lowest; p -= 2)
            ys << yOf(staff, p);
    }
    return ys;
}

void ExerciseStaff::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    for (Clef staff : staves())
        paintStaff(p, staff);
    if (grand_)
        paintBrace(p);
    for (const SignatureSign &s : signature())
        paintSign(p, s.sign, s.centre);

    p.setPen(QPen(Qt::black, std::max(1.4, 0.09 * space_)));
    const double ledgerHalf = 1.05 * space_;
    for (double y : ledgerLineYs())
        p.drawLine(QPointF(kNoteX - ledgerHalf, y), QPointF(kNoteX + ledgerHalf, y));

    for (const DrawnNote &d : drawnNotes()) {
        // A whole note: a tilted black oval with a lighter opening.
        p.save();
        p.translate(d.head);
        p.scale(space_ / kLargestSpace, space_ / kLargestSpace);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(0, 0), 12.0, 8.2);
        p.rotate(-35);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 4.2, 6.6);
        p.restore();
        if (d.sign != Sign::None)
            paintSign(p, d.sign, d.signCentre);
    }

    if (question_.notes.empty() && !message_.isEmpty())
        paintMessage(p);
    paintMark(p);
}

void ExerciseStaff::paintStaff(QPainter &p, Clef clef) const
{
    p.setPen(QPen(Qt::black, 1.4));
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(staffLeft(), lineY(clef, line)), QPointF(kStaffRight, lineY(clef, line)));
    // Bar lines at both ends; the grand staff's left one joins its staves.
    const double top = lineY(grand_ ? Clef::Treble : clef, 4);
    const double bottom = lineY(grand_ ? Clef::Bass : clef, 0);
    p.drawLine(QPointF(staffLeft(), top), QPointF(staffLeft(), bottom));
    p.drawLine(QPointF(kStaffRight, lineY(clef, 4)), QPointF(kStaffRight, lineY(clef, 0)));
    paintClef(p, clef);
}

void ExerciseStaff::paintBrace(QPainter &p) const
{
    const double top = lineY(Clef::Treble, 4);
    const double bottom = lineY(Clef::Bass, 0);
    const double mid = (top + bottom) / 2;
    const double x = staffLeft() - 6;
    const double w = 10;
    // Two mirrored halves, thin at the ends and thick in the middle, with
    // the point towards the staff's left end.
    QPainterPath brace(QPointF(x, top));
    brace.cubicTo(QPointF(x - w * 1.3, top + (mid - top) * 0.3), QPointF(x + w * 0.2, mid - (mid - top) * 0.25),
                  QPointF(x - w, mid));
    brace.cubicTo(QPointF(x + w * 0.2, mid + (bottom - mid) * 0.25),
                  QPointF(x - w * 1.3, bottom - (bottom - mid) * 0.3), QPointF(x, bottom));
    brace.cubicTo(QPointF(x - w * 0.9, bottom - (bottom - mid) * 0.3), QPointF(x - w * 0.3, mid + (bottom - mid) * 0.2),
                  QPointF(x - w, mid));
    brace.cubicTo(QPointF(x - w * 0.3, mid - (mid - top) * 0.2), QPointF(x - w * 0.9, top + (mid - top) * 0.3),
                  QPointF(x, top));
    p.save();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::black);
    p.drawPath(brace);
    p.restore();
}

void ExerciseStaff::paintSign(QPainter &p, Sign sign, QPointF c) const
{
    const double s = space_;
    auto at = [&](double x, double y) { return c + QPointF(x * s, y * s); };
    // A thick bar rising to the right, centred on (0, y).
    auto bar = [&](double y, double halfWidth, double rise, double thickness) {
        QPainterPath path(at(-halfWidth, y + rise / 2 + thickness / 2));
        path.lineTo(at(halfWidth, y - rise / 2 + thickness / 2));
        path.lineTo(at(halfWidth, y - rise / 2 - thickness / 2));
        path.lineTo(at(-halfWidth, y + rise / 2 - thickness / 2));
        path.closeSubpath();
        return path;
    };
    p.save();
    p.setPen(QPen(Qt::black, 0.12 * s, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case Sign::Sharp:
        // Turned half round about its centre it is the same: the centre of
        // its ink is the line or space it stands for.
        p.drawLine(at(-0.2, -1.25), at(-0.2, 1.45));
        p.drawLine(at(0.2, -1.45), at(0.2, 1.25));
        p.fillPath(bar(-0.42, 0.45, 0.25, 0.26), Qt::black);
        p.fillPath(bar(0.42, 0.45, 0.25, 0.26), Qt::black);
        break;
    case Sign::Natural:
        p.drawLine(at(-0.2, -1.4), at(-0.2, 0.55));
        p.drawLine(at(0.2, -0.55), at(0.2, 1.4));
        p.fillPath(bar(-0.38, 0.2, 0.18, 0.24), Qt::black);
        p.fillPath(bar(0.38, 0.2, 0.18, 0.24), Qt::black);
        break;
    case Sign::Flat: {
        // The bowl sits on the line or space, the stem rises above it.
        p.drawLine(at(-0.3, -1.9), at(-0.3, 0.5));
        QPainterPath bowl(at(-0.3, -0.05));
        bowl.cubicTo(at(0.05, -0.5), at(0.8, -0.45), at(0.45, 0.05));
        bowl.cubicTo(at(0.25, 0.3), at(0.0, 0.45), at(-0.3, 0.5));
        p.setPen(QPen(Qt::black, 0.17 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(bowl);
        break;
    }
    case Sign::None:
        break;
    }
    p.restore();
}

void ExerciseStaff::paintClef(QPainter &p, Clef clef) const
{
    const double s = space_;
    p.save();
    p.setPen(QPen(Qt::black, 2.4 * s / kLargestSpace, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (clef == Clef::Treble) {
        // Curled round the G line (the second line from the bottom).
        const QPointF o(staffLeft() + 1.78 * s, lineY(clef, 1));
        auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
        QPainterPath path(at(0.15, 0.35));
        path.cubicTo(at(-0.55, 0.3), at(-0.5, -0.65), at(0.15, -0.65));
        path.cubicTo(at(1.0, -0.6), at(1.05, 0.95), at(0.1, 1.0));
        path.cubicTo(at(-1.15, 1.0), at(-1.25, -0.55), at(-0.3, -1.35));
        path.cubicTo(at(0.45, -2.0), at(0.8, -3.0), at(0.45, -3.7));
        path.cubicTo(at(0.2, -4.1), at(-0.35, -3.6), at(-0.2, -2.6));
        path.lineTo(at(0.35, 1.9));
        path.cubicTo(at(0.45, 2.6), at(-0.15, 2.85), at(-0.45, 2.35));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(at(-0.3, 2.25), 0.28 * s, 0.28 * s);
    } else {
        // The F clef: its dot on the F line (the second line from the top),
        // the two dots either side of that line.
        const QPointF o(staffLeft() + 1.0 * s, lineY(clef, 3));
        auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
        QPainterPath path(at(0.05, 0.0));
        path.cubicTo(at(0.1, -1.15), at(1.75, -1.2), at(1.75, 0.15));
        path.cubicTo(at(1.75, 1.5), at(0.75, 2.4), at(-0.5, 2.9));
        p.setPen(QPen(Qt::black, 3.0 * s / kLargestSpace, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(at(0.25, 0.05), 0.35 * s, 0.35 * s);
        p.drawEllipse(at(2.35, -0.5), 0.17 * s, 0.17 * s);
        p.drawEllipse(at(2.35, 0.5), 0.17 * s, 0.17 * s);
    }
    p.restore();
}

void ExerciseStaff::paintMark(QPainter &p) const
{
    if (!mark_)
        return;
    p.save();
    p.setPen(QPen(kMarkRed, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c(kWidth - 52, kHeight - 44);
    if (*mark_) {
        QPainterPath tick(c + QPointF(-18, 0));
        tick.lineTo(c + QPointF(-5, 14));
        tick.lineTo(c + QPointF(20, -20));
        p.drawPath(tick);
    } else {
        p.drawLine(c + QPointF(-16, -16), c + QPointF(16, 16));
        p.drawLine(c + QPointF(16, -16), c + QPointF(-16, 16));
    }
    p.restore();
}

TimeBar::TimeBar(QWidget *parent) : QWidget(parent) {}

void TimeBar::setFraction(double remaining)
{
    remaining = std::clamp(remaining, 0.0, 1.0);
    if (remaining == fraction_)
        return;
    fraction_ = remaining;
    update();
}

void TimeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(235, 235, 235));
    // Green while there is time, then orange, red at the end.
    const QColor fill = fraction_ > 0.5   ? QColor(80, 170, 90)
                        : fraction_ > 0.2 ? QColor(230, 150, 40)
                                          : QColor(220, 50, 40);
    p.fillRect(QRect(r.left(), r.top(), int(r.width() * fraction_), r.height()), fill);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
