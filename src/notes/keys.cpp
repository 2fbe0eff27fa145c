// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/keys.h"

// Turns MIDI numbers into key names and back, naming a black key after the white key below it: 66
// has semitone 6, the search stops at F (5), and the name is "#F4". Reading a name refuses keys
// outside the keyboard, while writing one checks no range.
QString KeyNameOfMidi(int midi)
{
    const int octave = midi / 12 - 1;
    const int semitone = PitchClass(midi);
    int letter = 6;
    while (kLetterSemitones[letter] > semitone)
        --letter;
    const QString white = QLatin1Char(kNoteLetters[letter]) + QString::number(octave);
    return kLetterSemitones[letter] == semitone ? white : QLatin1Char('#') + white;
}

std::optional<int> MidiOfKeyName(const QString &name)
{
    const bool sharp = name.startsWith(QLatin1Char('#'));
    const QString natural = sharp ? name.mid(1) : name;
    if (natural.size() != 2)
        return std::nullopt;
    // toLatin1() gives 0 for a character outside Latin-1, which matches no letter or digit below.
    const char letterChar = natural.at(0).toLatin1();
    const char octaveChar = natural.at(1).toLatin1();
    int letter = 0;
    while (letter < 7 && kNoteLetters[letter] != letterChar)
        ++letter;
    if (letter == 7 || octaveChar < '0' || octaveChar > '9')
        return std::nullopt;
    if (sharp && !HasBlackKeyAbove(letter))
        return std::nullopt;
    const int midi = NaturalMidi(letter, octaveChar - '0') + (sharp ? 1 : 0);
    if (midi < kLowestKeyMidi || midi > kHighestKeyMidi)
        return std::nullopt;
    return midi;
}
