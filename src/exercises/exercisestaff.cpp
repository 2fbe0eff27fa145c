// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/exercisestaff.h"

#include "widgets/fonts.h"
#include "widgets/notationglyphs.h"
#include "widgets/notationpainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <set>

// Paints a white, rounded panel with the staves, then either a sight-reading line or the notes of
// a single question, and on top a message card and the answer mark. The setters only store state
// and call update(), so drawing happens in paintEvent, with positions taken from the shared
// layout_. Whether notation_ holds a value decides between line and question. prepare() sets the
// layout up for a run before questions or lines are shown, and showLine() drops the cursor and the
// marks of the previous line.
ExerciseStaff::ExerciseStaff(QWidget *parent, int width) : QWidget(parent)
{
    setFixedSize(width, kHeight);
    layout_.setWidth(width);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// line_, the message and the answer mark keep their values here; with notation_ empty, the old
// line_ is no longer painted.
void ExerciseStaff::prepare(const ExerciseSettings &settings)
{
    layout_.prepare(settings);
    // A run begins on an empty staff: a line left from the last run goes.
    notation_.reset();
    cursorEvent_.reset();
    wrongEvents_.clear();
    hiddenEvents_.clear();
    timingMarks_.clear();
    update();
}

void ExerciseStaff::setClef(Clef clef)
{
    layout_.setClef(clef);
    update();
}

void ExerciseStaff::showQuestion(const Question &question)
{
    layout_.setQuestion(question);
    update();
}

// The cursor and event marks may stay set, since they are painted only with a notation and
// showLine() empties them first. A tick or cross stays until hideMark().
void ExerciseStaff::clearQuestion()
{
    layout_.clear();
    line_.reset();
    notation_.reset();
    update();
}

void ExerciseStaff::setMessage(const QString &text)
{
    message_ = text;
    update();
}

void ExerciseStaff::showLine(const SightLine &line, const Question &context, NameStyle names)
{
    // Staves placed, and where it must drawn smaller, so that every glyph
    // and name of the line stays in the panel.
    notation_ = FitSightLine(layout_, line, context, names != NameStyle::None);
    line_ = line;
    names_ = names;
    cursorEvent_.reset();
    wrongEvents_.clear();
    hiddenEvents_.clear();
    timingMarks_.clear();
    update();
}

// The whole map is replaced, so an event missing from `marks` loses its mark; an equal map causes
// no repaint.
void ExerciseStaff::setTimingMarks(std::map<int, TimingMark> marks)
{
    if (marks == timingMarks_)
        return;
    timingMarks_ = std::move(marks);
    update();
}

void ExerciseStaff::setLineState(std::optional<int> cursorEvent, std::set<int> wrongEvents, std::set<int> hiddenEvents)
{
    // 跟拍模式 asks a hundred times a second; the staff is painted only when
    // something changed.
    if (cursorEvent == cursorEvent_ && wrongEvents == wrongEvents_ && hiddenEvents == hiddenEvents_)
        return;
    cursorEvent_ = cursorEvent;
    wrongEvents_ = std::move(wrongEvents);
    hiddenEvents_ = std::move(hiddenEvents);
    update();
}

// Without a line shown, ColumnOfEvent gets a null notation.
int ExerciseStaff::columnOf(int event) const
{
    return ColumnOfEvent(notation_ ? &*notation_ : nullptr, event);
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

// On a card over the empty staff, right of the clefs and the key signature,
// which stay in sight; the card's middle is the staves' middle.
void ExerciseStaff::paintMessage(QPainter &p) const
{
    const QList<Clef> shown = layout_.staves();
    const double middle = (layout_.lineY(shown.front(), 4) + layout_.lineY(shown.back(), 0)) / 2;
    const QFont font = TahomaFont(13, true);
    const double left = layout_.signatureRight() + 6;
    const QRectF room(left, 0, layout_.staffRight() - left, kHeight);
    // The wrapped text is measured first so that the card grows with it: text 40 high gives a card
    // 52 high, 6 spare above and below.
    const QRectF text = QFontMetricsF(font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, message_);
    const QRectF card = QRectF(room.left(), middle - text.height() / 2 - 6, room.width(), text.height() + 12);
    p.setPen(QPen(QColor(220, 200, 220), 1));
    p.setBrush(QColor(255, 253, 246));
    p.drawRoundedRect(card, 6, 6);
    p.setFont(font);
    p.setPen(QColor(150, 60, 150));
    p.drawText(card, Qt::AlignCenter | Qt::TextWordWrap, message_);
}

void ExerciseStaff::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // WA_OpaquePaintEvent stops Qt from erasing the background, so every pixel has to be filled
    // here, the corners outside the rounded frame included.
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    // The half-pixel inset centres the 1-pixel pen on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    PaintStaves(p, layout_);
    // Only showLine() gives notation_ a value, and it fills line_ too, so line_ can be
    // dereferenced here.
    if (notation_) {
        LineLook look;
        look.cursorEvent = cursorEvent_;
        look.wrongEvents = wrongEvents_;
        look.hiddenEvents = hiddenEvents_;
        look.timingMarks = timingMarks_;
        look.names = names_;
        look.nameStrength = [this](const WrittenNote &note) { return nameStrength(note); };
        PaintSightLine(p, layout_, *notation_, *line_, look);
    } else {
        PaintQuestionNotes(p, layout_);
    }

    if (layout_.columns().empty() && !message_.isEmpty())
        paintMessage(p);
    if (mark_)
        PaintMark(p, QPointF(kWidth - 52, kHeight - 44), *mark_);
}

void ExerciseStaff::setNameStrengths(const std::map<WrittenNote, double> &strengths)
{
    nameStrengths_ = strengths;
    update();
}

// Strengths are stored as given and limited here: 1.3 reads as 1.0 and -0.2 as 0.0.
double ExerciseStaff::nameStrength(const WrittenNote &note) const
{
    const auto it = nameStrengths_.find(note);
    return it == nameStrengths_.end() ? 1.0 : std::clamp(it->second, 0.0, 1.0);
}
