#include "exercises/exercisestaff.h"

#include "widgets/fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

const QColor kMarkRed(255, 0, 0);

// Accidentals of a chord that would overlap move one column further left.
constexpr int kAccidentalClearance = 6; // positions
constexpr double kAccidentalColumn = 17;
constexpr double kAccidentalOffset = 30; // from the head's centre to column 0

} // namespace

ExerciseStaff::ExerciseStaff(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ExerciseStaff::setClef(Clef clef)
{
    clef_ = clef;
    update();
}

void ExerciseStaff::showQuestion(const Question &question)
{
    question_ = question;
    update();
}

void ExerciseStaff::clearQuestion()
{
    question_ = Question();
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

QList<ExerciseStaff::DrawnNote> ExerciseStaff::drawnNotes() const
{
    QList<DrawnNote> drawn;
    // Columns are filled from the top note down, the usual order for chords.
    QList<int> columnLowest; // lowest position taken in each column so far
    for (auto it = question_.notes.rbegin(); it != question_.notes.rend(); ++it) {
        DrawnNote d;
        d.note = *it;
        const int position = StaffPosition(*it, clef_);
        d.head = QPointF(kNoteX, yOfPosition(position));
        if (it->accidental != 0) {
            d.accidental = it->accidental > 0 ? QString(QChar(0x266F)) : QString(QChar(0x266D));
            int column = 0;
            while (column < columnLowest.size() && columnLowest[column] - position < kAccidentalClearance)
                ++column;
            if (column == columnLowest.size())
                columnLowest.append(position);
            else
                columnLowest[column] = position;
            d.accidentalCentre = QPointF(kNoteX - kAccidentalOffset - column * kAccidentalColumn, d.head.y());
        }
        drawn.prepend(d);
    }
    return drawn;
}

QList<double> ExerciseStaff::ledgerLineYs() const
{
    QList<double> ys;
    if (question_.notes.empty())
        return ys;
    int lowest = kHighestPosition;
    int highest = kLowestPosition;
    for (const StaffNote &n : question_.notes) {
        lowest = std::min(lowest, StaffPosition(n, clef_));
        highest = std::max(highest, StaffPosition(n, clef_));
    }
    for (int p = 10; p <= highest; p += 2)
        ys << yOfPosition(p);
    for (int p = -2; p >= lowest; p -= 2)
        ys << yOfPosition(p);
    return ys;
}

void ExerciseStaff::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    p.setPen(QPen(Qt::black, 1.4));
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(kStaffLeft, lineY(line)), QPointF(kStaffRight, lineY(line)));
    // Bar lines at both ends of the staff.
    p.drawLine(QPointF(kStaffLeft, lineY(4)), QPointF(kStaffLeft, lineY(0)));
    p.drawLine(QPointF(kStaffRight, lineY(4)), QPointF(kStaffRight, lineY(0)));
    paintClef(p);

    p.setPen(QPen(Qt::black, 1.6));
    for (double y : ledgerLineYs())
        p.drawLine(QPointF(kNoteX - kLedgerHalf, y), QPointF(kNoteX + kLedgerHalf, y));

    QFont accidentalFont = TahomaFont(44);
    p.setFont(accidentalFont);
    for (const DrawnNote &d : drawnNotes()) {
        // A whole note: a tilted black oval with a lighter opening.
        p.save();
        p.translate(d.head);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(0, 0), 12.0, 8.2);
        p.rotate(-35);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 4.2, 6.6);
        p.restore();
        if (!d.accidental.isEmpty()) {
            p.setPen(Qt::black);
            // The flat's bowl sits on the note's line or space, so its box is
            // lifted; the sharp is centred on it.
            const double lift = d.note.accidental < 0 ? 0.45 * kSpace : 0;
            const QRectF box(d.accidentalCentre.x() - 15, d.accidentalCentre.y() - 30 - lift, 30, 60);
            p.drawText(box, Qt::AlignCenter, d.accidental);
        }
    }
    paintMark(p);
}

void ExerciseStaff::paintClef(QPainter &p) const
{
    const double s = kSpace;
    p.save();
    p.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (clef_ == Clef::Treble) {
        // Curled round the G line (the second line from the bottom).
        const QPointF o(kStaffLeft + 32, lineY(1));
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
        const QPointF o(kStaffLeft + 18, lineY(3));
        auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
        QPainterPath path(at(0.05, 0.0));
        path.cubicTo(at(0.1, -1.15), at(1.75, -1.2), at(1.75, 0.15));
        path.cubicTo(at(1.75, 1.5), at(0.75, 2.4), at(-0.5, 2.9));
        p.setPen(QPen(Qt::black, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
