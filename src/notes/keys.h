// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard's notes: the key range C2..C7, pitch classes, which white keys
// have a black key above them, and the mapping between key names ("E4", "#F4")
// and MIDI note numbers. The keyboards of the windows and the report card, the
// note table, the exercises' questions and the staff all count from here.

#include <QString>

#include <optional>

inline constexpr int kLowestKeyMidi = 36;  // C2, the leftmost key
inline constexpr int kHighestKeyMidi = 96; // C7, the rightmost key
inline constexpr int kWhiteKeyCount = 36;
inline constexpr int kBlackKeyCount = 25;

// The natural notes' letters from C, and their semitones above C.
inline constexpr char kNoteLetters[] = "CDEFGAB";
inline constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// 0 = C .. 11 = B.
constexpr int PitchClass(int midi)
{
    return ((midi % 12) + 12) % 12;
}

constexpr bool IsBlackKeyMidi(int midi)
{
    const int pc = PitchClass(midi);
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// C, D, F, G and A (letters 0, 1, 3, 4, 5) have a black key above them; E and B do not.
constexpr bool HasBlackKeyAbove(int letter)
{
    return letter != 2 && letter != 6;
}

// The MIDI number of a natural note: letter 0 (C) .. 6 (B), C4 = 60.
constexpr int NaturalMidi(int letter, int octave)
{
    return 12 * (octave + 1) + kLetterSemitones[letter];
}

// The k-th white key from the left: 0 = C2 .. 35 = C7.
constexpr int WhiteKeyMidi(int k)
{
    return NaturalMidi(k % 7, 2 + k / 7);
}

// "C4" for a white key, "#" and the white key below for a black one ("#F4").
QString KeyNameOfMidi(int midi);

// The key a name names, exactly as KeyNameOfMidi writes it and within the
// keyboard; nothing for any other text ("#E4", "c4", "C8").
std::optional<int> MidiOfKeyName(const QString &name);
