// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The natural notes the keyboard can play, from B6 down to C2 with C7 last,
// each with the top of the note-head label on the staff and its MIDI number.
// Indexes run from 1 to 36; the drill's ranges and the ledger-line rules rely
// on this order.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct NoteEntry {
    QString name;     // "C4": letter A..G and octave 2..7
    int staffTop = 0; // top of the note-head label in the staff panel; kOffStaff when not drawn
    int midi = 0;     // MIDI 1.0 note number, C4 = 60
};

class NoteTable
{
  public:
    static constexpr int kFirst = 1;
    static constexpr int kLast = 36;
    static constexpr int kOffStaff = -100;

    // Fills all 36 rows. Until it runs every row is empty.
    void BuildNoteTable();

    // Row 1..36; anything else is a programming error.
    const NoteEntry &operator[](int index) const;

    // Index of the first row named exactly `name` (case-sensitive), or none.
    std::optional<int> FindNote(const QString &name) const;

    // Note On, channel 1, velocity 64 for a key name ("E4", or "#F4" for the
    // black key above F4). A name whose natural part is not in the table gives 0,
    // which the MIDI output treats as "nothing to send".
    std::uint32_t NoteOnMessage(const QString &keyName) const;

    // The MIDI note a key name sounds, if the name is a key's.
    std::optional<int> MidiNoteOfKey(const QString &keyName) const;

  private:
    std::array<NoteEntry, kLast + 1> rows_{}; // row 0 is never used
};
