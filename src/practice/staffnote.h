// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A written note as the exercises ask it: a line or space on the staff plus an
// optional sharp or flat. Positions count half line-spaces from the bottom
// line of the chosen clef (0 = bottom line, 8 = top line), so the same rules
// serve the treble staff (bottom line E4) and the bass staff (bottom line G2).

#include "notes/keys.h"
#include "notes/keysignature.h"

#include <QString>

#include <compare>
#include <vector>

// The staff a note is read on, as the history, the mastery and the answer
// records know it: the upper, treble-like staff or the lower, bass-like one.
// The clef printed on it is its ClefShape.
enum class Clef { Treble, Bass };

// A clef as printed: its sign, the staff line it marks (1 the bottom line ..
// 5 the top one) and its octave mark (-1 an "8" below, +1 above, ±2 "15").
// The treble clef is G on line 2, the bass clef F on line 4, the alto clef
// C on line 3; a tenor voice's treble clef is G2 an octave down.
enum class ClefSign { G, F, C };
struct ClefShape {
    ClefSign sign = ClefSign::G;
    int line = 2;
    int octave = 0;
    bool operator==(const ClefShape &) const = default;
};
constexpr ClefShape kTrebleClef{ClefSign::G, 2, 0};
constexpr ClefShape kBassClef{ClefSign::F, 4, 0};
constexpr ClefShape kAltoClef{ClefSign::C, 3, 0};
// The usual clef of each staff: treble over bass.
constexpr ClefShape UsualClef(Clef staff)
{
    return staff == Clef::Treble ? kTrebleClef : kBassClef;
}
// Which staff a clef is read as when a part has one staff: G clefs and the
// C clefs on the lower three lines (soprano, mezzo-soprano, alto) are
// treble-like, F clefs and the tenor and baritone C clefs bass-like (cello
// and bassoon parts move between the bass and the tenor clef).
Clef StaffOfClef(const ClefShape &shape);

// The printed clef of each staff where it is not the usual one: a viola
// part's alto clef, a piano piece's two F clefs.
struct StaffClefs {
    ClefShape upper = kTrebleClef;
    ClefShape lower = kBassClef;
    const ClefShape &of(Clef staff) const { return staff == Clef::Treble ? upper : lower; }
    ClefShape &of(Clef staff) { return staff == Clef::Treble ? upper : lower; }
    bool operator==(const StaffClefs &) const = default;
};

// Where on the staff a note sits, for the report's regions.
enum class StaffRegion { OnStaff, LedgerAbove, LedgerBelow };

struct StaffNote {
    int step = 0;       // diatonic steps from C0: octave * 7 + letter (C = 0 .. B = 6)
    int accidental = 0; // -1 flat, 0 natural, +1 sharp

    static StaffNote of(char letter, int octave, int accidental = 0);

    int letter() const { return step % 7; }
    int octave() const { return step / 7; }
    int midi() const;
    // "C4", "F♯4", "B♭3".
    QString name() const;
    // The keyboard key that sounds it: "C4", "#F4"; a flat is the black key
    // named after the white key below it (B♭3 is "#A3").
    QString keyName() const;

    Spelling spelling() const { return Spelling{step, accidental}; }
    static StaffNote of(const Spelling &s) { return StaffNote{s.step, s.accidental}; }

    auto operator<=>(const StaffNote &) const = default;
};

// A note as written on one staff: the same spelling on the treble and on the
// bass staff are two things to read.
struct WrittenNote {
    Clef clef = Clef::Treble;
    StaffNote note;
    auto operator<=>(const WrittenNote &) const = default;
};

// Three ledger lines either side: the lowest note hangs below the third line
// under the staff, the highest sits above the third line over it.
constexpr int kLowestPosition = -7;
constexpr int kHighestPosition = 15;

int BottomLineStep(Clef clef);
// The step of the bottom line under `shape`: G2 E4, F4 G2, C3 F3, G2 8vb E3.
int BottomLineStep(const ClefShape &shape);
int StaffPosition(const StaffNote &note, Clef clef);
int StaffPosition(const StaffNote &note, const ClefShape &shape);
StaffNote NoteAtPosition(int position, Clef clef, int accidental = 0);
StaffRegion RegionOfPosition(int position);
// Ledger lines a note at `position` needs: positive above the staff, negative below.
int LedgerLinesFor(int position);

// The most ledger lines a staff shows, above or below: enough for the
// keyboard's top C7 over the treble staff (it sits on the fifth line's top).
constexpr int kMostLedgerLines = 5;
// Positions from the note hanging under the fifth line below the staff to the
// one sitting on the fifth line above it.
constexpr int kLowestReadablePosition = -2 * kMostLedgerLines - 1;
constexpr int kHighestReadablePosition = 8 + 2 * kMostLedgerLines + 1;

// The grand staff: notes above middle C are written on the treble staff,
// notes below it on the bass staff, and middle C on either (one ledger line
// under the treble staff or over the bass staff); C♯4 and C♭4 share its place.
Clef GrandStaffClef(const StaffNote &note, bool middleCOnTreble);

// Where the signature's signs stand on a staff, in writing order: the sharps
// of treble F5 C5 G5 D5 A4 E5 B4, the flats B4 E5 A4 D5 G4 C5 F4; the bass
// staff puts each sign a line lower (F3 C3 G3 ...).
std::vector<int> SignaturePositions(const KeySignature &key, Clef clef);
// The same for any clef, by the letter of its bottom line: the signs keep
// their letters' order and keep within a space of the staff, so the tenor
// clef's sharps begin low (F3 on its second line) and the alto clef's flats
// end on its bottom line (Gould, Behind Bars, "Key signatures").
std::vector<int> SignaturePositions(const KeySignature &key, const ClefShape &shape);
