// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/computerkeys.h"

#include <algorithm>

namespace
{

struct RangeKey {
    Qt::Key key;
    int step; // octaves the range moves
};

constexpr RangeKey kRangeKeys[] = {
    {Qt::Key_PageUp, +1},
    {Qt::Key_PageDown, -1},
    {Qt::Key_Right, +1},
    {Qt::Key_Left, -1},
};

// With one of these held, a press neither plays nor moves the range. The keypad counts too because
// its digits have the same key codes as the top row, where 2, 3, 5, 6 and 7 play notes.
constexpr Qt::KeyboardModifiers kNotPlaying =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier;

const ComputerKey *playingKey(int key)
{
    for (const ComputerKey &k : ComputerKeyTable()) {
        if (k.key == key)
            return &k;
    }
    return nullptr;
}

} // namespace

// Offsets are semitones from the start of the range. The lower row of letters runs from 0 to 12
// and the upper from 12 to 24, so 26 keys cover 25 notes.
const std::vector<ComputerKey> &ComputerKeyTable()
{
    static const std::vector<ComputerKey> table{
        {Qt::Key_Z, 0, "Z"},      {Qt::Key_S, 1, "S"},  {Qt::Key_X, 2, "X"},  {Qt::Key_D, 3, "D"},
        {Qt::Key_C, 4, "C"},      {Qt::Key_V, 5, "V"},  {Qt::Key_G, 6, "G"},  {Qt::Key_B, 7, "B"},
        {Qt::Key_H, 8, "H"},      {Qt::Key_N, 9, "N"},  {Qt::Key_J, 10, "J"}, {Qt::Key_M, 11, "M"},
        {Qt::Key_Comma, 12, ","}, {Qt::Key_Q, 12, "Q"}, {Qt::Key_2, 13, "2"}, {Qt::Key_W, 14, "W"},
        {Qt::Key_3, 15, "3"},     {Qt::Key_E, 16, "E"}, {Qt::Key_R, 17, "R"}, {Qt::Key_5, 18, "5"},
        {Qt::Key_T, 19, "T"},     {Qt::Key_6, 20, "6"}, {Qt::Key_Y, 21, "Y"}, {Qt::Key_7, 22, "7"},
        {Qt::Key_U, 23, "U"},     {Qt::Key_I, 24, "I"},
    };
    return table;
}

ComputerKeyOutcome ComputerKeyboard::keyPress(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (modifiers & kNotPlaying)
        return {};
    if (const ComputerKey *k = playingKey(key)) {
        // Some systems repeat a held key without saying so: the held set
        // catches those too.
        if (autoRepeat || held_.count(key) > 0)
            return {ComputerKeyAction::Swallowed};
        const int note = rangeStart() + k->offset;
        // The note is stored with the key because the range may move before the release: Z pressed
        // with the range starting at 60 still releases 60 after a move.
        held_[key] = note;
        return {ComputerKeyAction::Press, note};
    }
    for (const RangeKey &r : kRangeKeys) {
        if (r.key != key)
            continue;
        if (autoRepeat)
            return {ComputerKeyAction::Swallowed};
        const int octave = octave_ + r.step;
        // Both limits are included in the range; a step past either leaves octave_ unchanged.
        if (octave < kLowestRangeOctave || octave > kHighestRangeOctave)
            return {ComputerKeyAction::RangeAtLimit};
        octave_ = octave;
        return {ComputerKeyAction::RangeMoved};
    }
    return {};
}

// Modifiers are not looked at here, so a note begun plainly still ends if Ctrl went down
// meanwhile.
ComputerKeyOutcome ComputerKeyboard::keyRelease(int key, bool autoRepeat)
{
    const auto it = held_.find(key);
    if (it == held_.end())
        return {};
    // The system's repeat sends a release before each repeated press; the
    // key is still down.
    if (autoRepeat)
        return {ComputerKeyAction::Swallowed};
    const int note = it->second;
    // Erased before the search below, which would otherwise find this very key and never report a
    // release.
    held_.erase(it);
    // "," and Q both play the range's middle C: it sounds on until both are up.
    for (const auto &[otherKey, otherNote] : held_) {
        if (otherNote == note)
            return {ComputerKeyAction::Swallowed};
    }
    return {ComputerKeyAction::Release, note};
}

std::vector<int> ComputerKeyboard::releaseAll()
{
    std::vector<int> notes;
    for (const auto &[key, note] : held_)
        notes.push_back(note);
    held_.clear();
    // Two held keys can give the same note, and unique() drops only neighbouring duplicates, hence
    // the sort. With held_ empty, a later release of these keys does not end their notes again.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return notes;
}

// Follows the current range, so labels change when it moves. The note 12 above the start gives
// ",/Q", in table order; a note outside the range gives an empty string.
QString ComputerKeyboard::labelFor(int note) const
{
    QString label;
    for (const ComputerKey &k : ComputerKeyTable()) {
        if (rangeStart() + k.offset != note)
            continue;
        if (!label.isEmpty())
            label += QLatin1Char('/');
        label += QLatin1String(k.label);
    }
    return label;
}
