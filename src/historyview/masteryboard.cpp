// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/masteryboard.h"

#include "historyview/keyaccuracyboard.h"
#include "notes/keys.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace
{

// Draws two views of practice: a keyboard coloured by mastery level for one staff, and a calendar
// of squares shaded by minutes practised. Both keep a copy of the map they are given and repaint,
// looking keys or days up in it when painting and when hovering. The keyboard borrows its
// geometry, octave names and tooltip handling from KeyAccuracyBoard. The calendar derives
// everything from today_: firstDay fixes the grid, dayRect turns a day into a square and dayAt
// goes the other way. Until setDays supplies a valid date the calendar stays blank and gives no
// tips.
constexpr int kLabelHeight = 16;

bool IsBlack(int midi)
{
    const int pc = midi % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The spellings a key of the map may stand for, as the tooltip names them.
QString KeyNotes(int midi)
{
    // MIDI 60 is C4, so the octave is one less than the quotient: 61 gives 61 / 12 - 1 = 4 and
    // name 1, which reads C♯4/D♭4.
    const int octave = midi / 12 - 1;
    static const char *const kNames[] = {"C",     "C♯/D♭", "D",     "D♯/E♭", "E",     "F",
                                         "F♯/G♭", "G",     "G♯/A♭", "A",     "A♯/B♭", "B"};
    const QString name = QString::fromUtf8(kNames[midi % 12]);
    if (!name.contains(QLatin1Char('/')))
        return name + QString::number(octave);
    const QStringList parts = name.split(QLatin1Char('/'));
    return parts[0] + QString::number(octave) + QLatin1Char('/') + parts[1] + QString::number(octave);
}

} // namespace

MasteryBoard::MasteryBoard(Clef clef, QWidget *parent) : QWidget(parent), clef_(clef)
{
    setMinimumSize(600, 100);
    setMouseTracking(true);
}

void MasteryBoard::setKeys(const std::map<int, KeyMastery> &keys)
{
    keys_ = keys;
    update();
}

QColor MasteryBoard::LevelColour(MasteryLevel level)
{
    switch (level) {
    case MasteryLevel::Learning:
        return QColor(245, 205, 60);
    case MasteryLevel::Mastered:
        return QColor(70, 170, 90);
    case MasteryLevel::Weak:
        return QColor(220, 75, 60);
    case MasteryLevel::New:
        break;
    }
    return QColor(255, 255, 255);
}

// A key with an entry takes its level's colour, whichever kind of key it is; one without an entry
// keeps its own black or white.
QColor MasteryBoard::keyColour(int midi) const
{
    const auto it = keys_.find(midi);
    if (it != keys_.end())
        return LevelColour(it->second.level);
    return IsBlack(midi) ? QColor(50, 50, 50) : QColor(255, 255, 255);
}

QRectF MasteryBoard::keysArea() const
{
    return QRectF(0.5, 0.5, width() - 1.0, height() - 1.0 - kLabelHeight);
}

// Searches backwards because Layout puts the black keys last and they overlap the white ones. 0
// stands for no key.
int MasteryBoard::keyAt(const QPointF &pos) const
{
    const auto places = KeyAccuracyBoard::Layout(keysArea());
    for (auto it = places.rbegin(); it != places.rend(); ++it)
        if (it->rect.contains(pos))
            return it->midi;
    return 0;
}

QString MasteryBoard::tipAt(const QPointF &pos) const
{
    const int midi = keyAt(pos);
    if (!midi)
        return QString();
    const QString staff = clef_ == Clef::Treble ? QStringLiteral("高音谱表") : QStringLiteral("低音谱表");
    const auto it = keys_.find(midi);
    // A key without an entry is described by a default KeyMastery, so hovering it still names the
    // note and the staff.
    const KeyMastery k = it == keys_.end() ? KeyMastery{} : it->second;
    QString tip = QStringLiteral("%1（%2）：%3").arg(KeyNotes(midi), staff, MasteryLevelName(k.level));
    if (k.due)
        tip += QStringLiteral("，今天该复习");
    return tip;
}

void MasteryBoard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    const auto places = KeyAccuracyBoard::Layout(keysArea());
    for (const auto &k : places) {
        p.setBrush(keyColour(k.midi));
        p.drawRect(k.rect);
    }
    // The due keys: a blue dot near the foot of the key.
    p.setRenderHint(QPainter::Antialiasing, true);
    // Dots are drawn in a second pass with smoothing on, while the key outlines above stay sharp
    // without it.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(30, 90, 200));
    for (const auto &k : places) {
        const auto it = keys_.find(k.midi);
        if (it == keys_.end() || !it->second.due)
            continue;
        // The radius follows the key's width up to 5 pixels: a black key 10 wide gets a radius of
        // 3, a white key 20 wide is held at 5. The centre sits r + 3 above the foot, leaving 3
        // pixels free below the dot.
        const double r = std::min(k.rect.width() * 0.3, 5.0);
        p.drawEllipse(QPointF(k.rect.center().x(), k.rect.bottom() - r - 3), r, r);
    }
    KeyAccuracyBoard::DrawOctaveNames(p, keysArea(), kLabelHeight, palette().color(QPalette::WindowText));
}

bool MasteryBoard::event(QEvent *event)
{
    return KeyAccuracyBoard::ShowTip(this, event, [this](const QPointF &pos) { return tipAt(pos); }) ||
           QWidget::event(event);
}

namespace
{
constexpr int kCell = 14;
constexpr int kGap = 3;
constexpr int kDayLabels = 24; // room for 一 三 五 on the left
constexpr int kMonthLabels = 16;
} // namespace

PracticeCalendar::PracticeCalendar(QWidget *parent) : QWidget(parent)
{
    // Each cell takes 17 pixels with its gap, so seven rows under the month names need 16 + 7 * 17
    // = 135 pixels.
    setMinimumSize(kDayLabels + kWeeks * (kCell + kGap), kMonthLabels + 7 * (kCell + kGap));
    setMouseTracking(true);
}

void PracticeCalendar::setDays(const std::map<QDate, double> &minutes, const QDate &today)
{
    minutes_ = minutes;
    today_ = today;
    update();
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so on a Wednesday this goes back two days to
// Monday and then kWeeks - 1 whole weeks.
QDate PracticeCalendar::firstDay() const
{
    // The last column holds the week of today, Monday first.
    return today_.addDays(-(today_.dayOfWeek() - 1) - 7 * (kWeeks - 1));
}

// Gives an empty rectangle for days before the grid, after today, or when no date is set. A day
// with index 9 falls in column 1, row 2, so its square starts at x = 24 + 17 = 41 and y = 16 + 34
// = 50.
QRectF PracticeCalendar::dayRect(const QDate &day) const
{
    const qint64 index = firstDay().daysTo(day);
    if (!today_.isValid() || index < 0 || day > today_)
        return {};
    const int column = int(index / 7);
    const int row = int(index % 7);
    return QRectF(kDayLabels + column * (kCell + kGap), kMonthLabels + row * (kCell + kGap), kCell, kCell);
}

QDate PracticeCalendar::dayAt(const QPointF &pos) const
{
    if (!today_.isValid())
        return {};
    // Floor rather than a plain cast: x = 20 gives -0.24, which a cast would turn into column 0,
    // while floor gives -1 and is rejected below.
    const int column = int(std::floor((pos.x() - kDayLabels) / (kCell + kGap)));
    const int row = int(std::floor((pos.y() - kMonthLabels) / (kCell + kGap)));
    if (column < 0 || column >= kWeeks || row < 0 || row >= 7)
        return {};
    const QDate day = firstDay().addDays(column * 7 + row);
    // Asking dayRect again rules out the gaps between squares and the days after today. At x = 39
    // the column is 0, but its square ends at 38, so no day is returned.
    return dayRect(day).contains(pos) ? day : QDate();
}

// Blends each channel between the two greens by the share of half an hour. 15 minutes give a share
// of 0.5 and the colour 110, 180, 127. 3 minutes would give 0.1 but are raised to 0.15, so a short
// day still stands out from the grey of a day without an entry.
QColor PracticeCalendar::dayColour(const QDate &day) const
{
    const auto it = minutes_.find(day);
    if (it == minutes_.end())
        return QColor(230, 230, 230);
    // A few minutes light, half an hour and more full.
    const double share = std::clamp(it->second / 30.0, 0.15, 1.0);
    const QColor light(190, 230, 195), full(30, 130, 60);
    return QColor(int(light.red() + (full.red() - light.red()) * share),
                  int(light.green() + (full.green() - light.green()) * share),
                  int(light.blue() + (full.blue() - light.blue()) * share));
}

void PracticeCalendar::paintEvent(QPaintEvent *)
{
    if (!today_.isValid())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QStringList days{QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("五")};
    // The three labels belong to rows 0, 2 and 4, hence the step of two cells.
    for (int i = 0; i < 3; ++i)
        p.drawText(QRectF(0, kMonthLabels + 2 * i * (kCell + kGap), kDayLabels - 4, kCell),
                   Qt::AlignRight | Qt::AlignVCenter, days[i]);
    for (int column = 0; column < kWeeks; ++column) {
        // Each column starts on a Monday, so comparing it with the Monday before finds where the
        // month changes. The first column is labelled in any case, and the text may run across
        // four columns.
        const QDate monday = firstDay().addDays(7 * column);
        // A month's name over the first week that begins in it.
        if (column == 0 || monday.month() != monday.addDays(-7).month())
            p.drawText(QRectF(kDayLabels + column * (kCell + kGap), 0, 4 * (kCell + kGap), kMonthLabels),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1月").arg(monday.month()));
    }
    // Ends at today, so the rest of the current week stays unpainted. Today's square alone gets an
    // outline.
    for (QDate d = firstDay(); d <= today_; d = d.addDays(1)) {
        p.setPen(d == today_ ? QPen(QColor(30, 90, 200), 2) : Qt::NoPen);
        p.setBrush(dayColour(d));
        p.drawRect(dayRect(d));
    }
}

bool PracticeCalendar::event(QEvent *event)
{
    return KeyAccuracyBoard::ShowTip(
               this, event,
               [this](const QPointF &pos) {
                   const QDate day = dayAt(pos);
                   // Gaps, labels and days to come give an empty text, on which ShowTip hides any
                   // tip still showing.
                   if (!day.isValid())
                       return QString();
                   const auto it = minutes_.find(day);
                   const QString when = day.toString(QStringLiteral("yyyy年M月d日"));
                   return it == minutes_.end()
                              ? QStringLiteral("%1：没有练习").arg(when)
                              : QStringLiteral("%1：练习 %2 分钟").arg(when).arg(std::lround(it->second));
               }) ||
           QWidget::event(event);
}
