// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/keyaccuracyboard.h"

#include "exercises/reportcard.h"
#include "practice/staffnote.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace
{

// Draws a piano keyboard coloured by the tallies it was given and answers hovering with a tip.
// Layout is the single source of geometry: painting walks its list forwards and keyAt walks it
// backwards, so what is drawn on top is also what is hit first. Layout, DrawOctaveNames and
// ShowTip are static and hold no state, which lets other boards share the same keys, labels and
// tooltip handling.
constexpr int kSemitone[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kWhiteKeys = 36; // C2 .. C7
constexpr int kLabelHeight = 16;

} // namespace

KeyAccuracyBoard::KeyAccuracyBoard(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(600, 110);
    setMouseTracking(true);
}

void KeyAccuracyBoard::setTallies(const std::map<int, Tally> &keys)
{
    keys_ = keys;
    update();
}

std::vector<KeyAccuracyBoard::KeyPlace> KeyAccuracyBoard::Layout(const QRectF &area)
{
    std::vector<KeyPlace> places;
    const double w = area.width() / kWhiteKeys;
    for (int k = 0; k < kWhiteKeys; ++k) {
        // Each seven white keys climb an octave: k = 9 gives 12 * 1 + 4, so 16 semitones above the
        // lowest key.
        const int midi = kLowestKeyMidi + 12 * (k / 7) + kSemitone[k % 7];
        places.push_back({midi, QRectF(area.left() + k * w, area.top(), w, area.height()), false});
    }
    // Stops one short of the last white key, so the top C gets no black key beyond the edge. That
    // leaves 25 black keys beside the 36 white ones.
    for (int k = 0; k < kWhiteKeys - 1; ++k) {
        const int letter = k % 7;
        if (letter == 2 || letter == 6)
            continue; // no black key after E and B
        const int midi = kLowestKeyMidi + 12 * (k / 7) + kSemitone[letter] + 1;
        // Centred on the border between white keys k and k + 1, reaching 0.3 of a white key to
        // either side.
        places.push_back(
            {midi, QRectF(area.left() + (k + 1) * w - w * 0.3, area.top(), w * 0.6, area.height() * 0.6), true});
    }
    return places;
}

// The half pixel inset keeps the outline inside the widget, and the strip below is left for the
// octave names. At the minimum height of 110 the keys are 93 high.
QRectF KeyAccuracyBoard::keysArea() const
{
    return QRectF(0.5, 0.5, width() - 1.0, height() - 1.0 - kLabelHeight);
}

int KeyAccuracyBoard::keyAt(const QPointF &pos) const
{
    const std::vector<KeyPlace> places = Layout(keysArea());
    // Black keys lie over the white ones: look at them first.
    for (auto it = places.rbegin(); it != places.rend(); ++it)
        if (it->rect.contains(pos))
            return it->midi;
    return 0;
}

QString KeyAccuracyBoard::tipAt(const QPointF &pos) const
{
    const int midi = keyAt(pos);
    if (!midi)
        return QString();
    const QString name = KeyNameOfMidi(midi);
    const auto it = keys_.find(midi);
    // An entry with no answers reads the same as no entry, so no accuracy is worked out from a
    // total of zero.
    if (it == keys_.end() || it->second.total == 0)
        return QStringLiteral("%1：没有答过").arg(name);
    return QStringLiteral("%1：正确率 %2%，共 %3 次")
        .arg(name)
        .arg(std::lround(it->second.accuracy() * 100))
        .arg(it->second.total);
}

QColor KeyAccuracyBoard::keyColour(int midi) const
{
    const auto it = keys_.find(midi);
    if (it != keys_.end() && it->second.total > 0)
        return ReportCard::AccuracyColour(it->second.accuracy());
    const int pc = midi % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    return black ? QColor(50, 50, 50) : QColor(255, 255, 255);
}

void KeyAccuracyBoard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    // White keys come first in the list, so the black ones are painted over them.
    for (const KeyPlace &k : Layout(keysArea())) {
        p.setBrush(keyColour(k.midi));
        p.drawRect(k.rect);
    }
    DrawOctaveNames(p, keysArea(), kLabelHeight, palette().color(QPalette::WindowText));
}

void KeyAccuracyBoard::DrawOctaveNames(QPainter &p, const QRectF &area, double labelHeight, const QColor &colour)
{
    const double w = area.width() / kWhiteKeys;
    p.setPen(colour);
    for (int octave = 0; octave <= 5; ++octave)
        p.drawText(QRectF(area.left() + octave * 7 * w, area.bottom() + 1, 3 * w, labelHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("C%1").arg(octave + 2));
}

// A tooltip event counts as handled even when the text is empty; any other event gives false, and
// the caller passes it on to QWidget.
bool KeyAccuracyBoard::ShowTip(QWidget *widget, QEvent *event, const std::function<QString(const QPointF &)> &tip)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *help = static_cast<QHelpEvent *>(event);
    const QString text = tip(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, widget);
    return true;
}

bool KeyAccuracyBoard::event(QEvent *event)
{
    return ShowTip(this, event, [this](const QPointF &pos) { return tipAt(pos); }) || QWidget::event(event);
}
