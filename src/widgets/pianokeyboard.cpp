// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pianokeyboard.h"

#include "widgets/computerkeylabels.h"
#include "widgets/keyboard.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps the look of a row of piano keys and turns mouse events on them into signals carrying MIDI
// notes. Three looks, pressed, released and marked, are put on by private methods; showDown(),
// showUp(), mark() and unmarkAll() choose between them. The set of marked notes decides what a key
// returns to when let go, while namesShown_ and the name strengths decide the colour of a white
// key's name.
const QColor kBlackKey(0, 0, 0);
const QColor kBlackKeyPressed(120, 120, 120);
const QColor kRightWhiteKey(150, 220, 150);
const QColor kRightBlackKey(20, 140, 60);
const QColor kRightNameOnWhite(0, 80, 0);
const QColor kRightNameOnBlack(255, 255, 255);

// Upper-cased a..z, then every leading and trailing character up to code 32 removed.
QString keyNameFromCaption(const QString &caption)
{
    QString s = caption;
    for (QChar &c : s) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    // " c4 " becomes "C4"; a caption of blanks alone ends with begin equal to end and gives an
    // empty string.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

PianoKeyboard::PianoKeyboard(QWidget *parent, QPoint origin, KeyboardLook look) : QObject(parent), look_(look)
{
    keys_ = CreateKeyboard(parent, origin);
    // White keys' names in the free part below the black keys; a black key's
    // name (shown when it is marked) at its top, clear of the computer key
    // written at its foot.
    if (look_.namesAtFoot)
        for (KeyPanel *k : std::as_const(keys_))
            k->setCaptionAlignment(Qt::AlignHCenter | (k->isWhite() ? Qt::AlignBottom : Qt::AlignTop));
}

void PianoKeyboard::press(BevelPanel *key, Qt::MouseButton button)
{
    // The cast gives null for a panel that is no KeyPanel, and such a press is ignored.
    const auto *k = qobject_cast<const KeyPanel *>(key);
    if (k && button == Qt::LeftButton)
        emit pressed(k->midi());
}

void PianoKeyboard::release(BevelPanel *key, Qt::MouseButton button)
{
    const auto *k = qobject_cast<const KeyPanel *>(key);
    if (!k)
        return;
    // The left button's branch only signals; it changes no look itself.
    if (button == Qt::LeftButton)
        emit released(k->midi());
    else
        showUp(k->midi()); // the look only: another button never struck it
}

void PianoKeyboard::nameWhiteKeys()
{
    for (KeyPanel *key : std::as_const(keys_)) {
        if (!key->isWhite())
            continue;
        key->setCaption(keyNameFromCaption(key->caption()));
        // Read back after setCaption(), so the hint holds the cleaned name that keyNamed()
        // compares exactly.
        key->setHint(key->caption());
    }
}

KeyPanel *PianoKeyboard::key(int midi) const
{
    return KeyPlaying(keys_, midi);
}

KeyPanel *PianoKeyboard::keyNamed(const QString &name) const
{
    for (KeyPanel *k : keys_)
        if (k->hint() == name)
            return k;
    return nullptr;
}

void PianoKeyboard::setNamesShown(bool shown)
{
    namesShown_ = shown;
    // Marked keys are passed over to keep the mark's colours; they take the new name colour when
    // unmarkAll() releases them.
    for (KeyPanel *key : std::as_const(keys_))
        if (key->isWhite() && !marked_.contains(key->midi()))
            key->setFontColor(nameColour(key->midi()));
}

void PianoKeyboard::setNameStrengths(const std::map<int, double> &strengths)
{
    nameStrengths_ = strengths;
    // Sets the same value again just to recolour the names with the new strengths.
    setNamesShown(namesShown_);
}

QColor PianoKeyboard::nameColour(int midi) const
{
    // A hidden name stays as the key's caption, written in the key's own white.
    if (!namesShown_)
        return kKeyWhite;
    const auto it = nameStrengths_.find(midi);
    // A component of 0 when shown and 255 in white becomes 128 at strength 0.5.
    const double strength = it == nameStrengths_.end() ? 1.0 : std::clamp(it->second, 0.0, 1.0);
    // Faded towards the key's white.
    auto mix = [strength](int shown, int white) { return int(std::lround(white + (shown - white) * strength)); };
    return QColor(mix(kKeyNameShown.red(), kKeyWhite.red()), mix(kKeyNameShown.green(), kKeyWhite.green()),
                  mix(kKeyNameShown.blue(), kKeyWhite.blue()));
}

void PianoKeyboard::showComputerKeys(const ComputerKeyboard *keys)
{
    ShowComputerKeyLabels(keys_, keys);
}

void PianoKeyboard::showDown(int midi)
{
    if (KeyPanel *k = key(midi))
        lookPressed(k);
}

void PianoKeyboard::showUp(int midi)
{
    KeyPanel *k = key(midi);
    if (!k)
        return;
    if (marked_.contains(midi))
        lookMarked(k);
    else
        lookReleased(k);
}

void PianoKeyboard::mark(const std::set<int> &midis)
{
    for (int midi : midis) {
        // A note without a key is not recorded, so isMarked() stays false for it. Marks add to
        // those already set.
        if (KeyPanel *k = key(midi)) {
            marked_.insert(midi);
            lookMarked(k);
        }
    }
}

void PianoKeyboard::unmarkAll(bool strays)
{
    // Emptied before the loop, because showUp() would give a key still in marked_ its mark again.
    const std::set<int> was = std::exchange(marked_, {});
    for (int midi : was)
        showUp(midi);
    if (strays)
        for (KeyPanel *k : std::as_const(keys_))
            if (k->bevel() == BevelPanel::Bevel::Lowered)
                lookReleased(k);
}

void PianoKeyboard::lookPressed(KeyPanel *key) const
{
    ShowKeyPressed(key, namesShown_);
    // Comes after ShowKeyPressed() so that the grey is the colour that stays.
    if (!key->isWhite() && look_.greyPressedBlackKeys)
        key->setColor(kBlackKeyPressed);
}

void PianoKeyboard::lookReleased(KeyPanel *key) const
{
    ShowKeyReleased(key, namesShown_);
    if (key->isWhite()) {
        key->setColor(kKeyWhite);
        key->setFontColor(nameColour(key->midi()));
    } else {
        // Undoes the grey of a press or the green of a mark, and the caption that lookMarked()
        // wrote goes too.
        key->setColor(kBlackKey);
        key->setCaption(QString());
    }
}

void PianoKeyboard::lookMarked(KeyPanel *key) const
{
    if (look_.mark == KeyboardLook::Mark::Pressed) {
        lookPressed(key);
        return;
    }
    // Green with the name on it; a black key is 13 pixels wide, so its name
    // stands one sign a line, read downwards: F, ♯, 4.
    key->setBevel(BevelPanel::Bevel::Lowered);
    // A white key already has its name as caption, so the colour alone brings it out, even while
    // names are hidden.
    if (key->isWhite()) {
        key->setColor(kRightWhiteKey);
        key->setFontColor(kRightNameOnWhite);
        return;
    }
    key->setColor(kRightBlackKey);
    key->setFontColor(kRightNameOnBlack);
    const QString hint = key->hint(); // "#F4"
    // Skips the hint's leading "#", since the middle line supplies the sign: "F", then ♯, then
    // "4".
    key->setCaption(hint.mid(1, 1) + QStringLiteral("\n\u266F\n") + hint.mid(2));
}
