// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the learner sets in "练习设置" for the two exercise windows: the range
// of notes, the key signature, the staff (the main window's clef, the two
// clefs in turn, or the grand staff) and how notes are named. Remembered
// between runs through a SettingsStore.
//
// Ranges are written notes from a lowest to a highest white key; a note with
// an accidental belongs to the range of its line or space. The presets per
// staff:
//   入门  treble C4–G4, bass F3–C4
//   初级  the five lines and the notes hanging just outside them (treble
//         D4–G5, bass F2–B3): no ledger lines
//   中级  up to two ledger lines either side (treble G3–D6, bass C2–F4)
//   高级  the whole keyboard C2..C7, as far as the staff shows it (five ledger
//         lines: treble A2–C7, bass C2–E5)
// The grand staff's range runs from the bass staff's lowest to the treble
// staff's highest note of the same preset, middle C included.

#include "notes/keysignature.h"
#include "notes/notenames.h"
#include "practice/staffnote.h"

#include <QString>

#include <vector>

class SettingsStore;

enum class RangePreset { Beginner, Elementary, Intermediate, Advanced, Custom };
enum class StaffChoice { MainWindowClef, Alternating, Grand };

struct NoteRange {
    int lowest = 0; // diatonic steps (StaffNote::step), both ends included
    int highest = 0;
    bool contains(int step) const { return step >= lowest && step <= highest; }
    bool empty() const { return lowest > highest; }
    bool operator==(const NoteRange &) const = default;
};

struct ReadingSettings {
    RangePreset range = RangePreset::Intermediate;
    // The two keys clicked for a range of one's own (white keys, as steps).
    NoteRange custom{StaffNote::of('C', 2).step, StaffNote::of('C', 7).step};
    bool randomKey = false; // "随机": a new key for every question
    KeySignature key{};
    StaffChoice staff = StaffChoice::MainWindowClef;
    NameStyle names = NameStyle::Letters;
    // "唱名随掌握渐隐": the names on the keys and under the notes fade as each
    // note is mastered (practice/mastery.h).
    bool fadeNames = false;

    bool operator==(const ReadingSettings &) const = default;
};

// The keyboard's white keys as steps: C2 .. C7.
NoteRange KeyboardRange();
NoteRange PresetRange(RangePreset preset, Clef clef);
NoteRange GrandStaffPresetRange(RangePreset preset);

// The notes one staff asks: the chosen range within what the staff can show
// and the keyboard can play. A range of one's own that leaves no note on this
// staff (C2–E2 on the treble staff) falls back to the staff's 中级 range.
struct StaffRange {
    NoteRange range;
    bool fellBack = false;
};
StaffRange RangeOnStaff(const ReadingSettings &settings, Clef clef);
NoteRange RangeOnGrandStaff(const ReadingSettings &settings);

QString RangePresetTitle(RangePreset preset); // "入门" .. "高级", "自定义"
QString StaffChoiceTitle(StaffChoice choice, Clef mainWindowClef);
QString KeyChoiceTitle(const ReadingSettings &settings); // a key's name or "随机"

// Missing or unreadable values keep their defaults, each on its own.
ReadingSettings LoadReadingSettings(const SettingsStore &store);
void SaveReadingSettings(SettingsStore &store, const ReadingSettings &settings);
