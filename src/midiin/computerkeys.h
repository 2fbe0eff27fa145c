// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing the keyboard from the computer's keys, as common music programs do:
// the lower letter row Z S X D C V G B H N J M , is C..C' with the black keys
// on the row above it, and Q 2 W 3 E R 5 T 6 Y 7 U I plays the next octave
// the same way. The range starts at C4; PageUp/PageDown and Right/Left move
// it by an octave while all 25 notes stay on the keyboard (C2..C7). A key
// held down plays once however long the system repeats it, and lets go of the
// note it struck even when the range moved meanwhile.

#include <QString>
#include <Qt>

#include <map>
#include <vector>

struct ComputerKey {
    Qt::Key key;
    int offset; // semitones above the range's C
    const char *label;
};

// The 26 playing keys, lower row first.
const std::vector<ComputerKey> &ComputerKeyTable();

constexpr int kLowestRangeOctave = 2;  // C2..C4 on the keys
constexpr int kHighestRangeOctave = 5; // C5..C7
constexpr int kStartRangeOctave = 4;

enum class ComputerKeyAction {
    NotMine,      // let the window handle it as it would anyway
    Swallowed,    // a repeat or a second press of a held key: nothing happens
    Press,        // strike `note`
    Release,      // let go of `note`
    RangeMoved,   // the range now starts at another octave
    RangeAtLimit, // asked to move beyond C2..C7: nothing changes
};

struct ComputerKeyOutcome {
    ComputerKeyAction action = ComputerKeyAction::NotMine;
    int note = -1;
};

class ComputerKeyboard
{
  public:
    // A key went down. With Ctrl, Alt, Meta, Shift or on the number pad it is
    // a shortcut or a digit, not a piano key.
    ComputerKeyOutcome keyPress(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    ComputerKeyOutcome keyRelease(int key, bool autoRepeat);
    // The window lost the keyboard: every held note is let go, lowest first.
    std::vector<int> releaseAll();

    int rangeOctave() const { return octave_; }
    // MIDI number of the range's lowest C: 60 for C4.
    int rangeStart() const { return (octave_ + 1) * 12; }
    // The keys that play `note` in the current range, for showing on the key:
    // "Z", "S", ",/Q" for the C both rows share; empty for other notes.
    QString labelFor(int note) const;

  private:
    int octave_ = kStartRangeOctave;
    std::map<int, int> held_; // key → the note it struck
};
