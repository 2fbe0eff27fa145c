// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/staffnote.h"

StaffNote StaffNote::of(char letter, int octave, int accidental)
{
    int index = 0;
    while (index < 7 && kNoteLetters[index] != letter)
        ++index;
    return StaffNote{octave * 7 + index, accidental};
}

int StaffNote::midi() const
{
    return NaturalMidi(letter(), octave()) + accidental;
}

QString StaffNote::name() const
{
    QString s(QLatin1Char(kNoteLetters[letter()]));
    if (accidental > 0)
        s += QChar(0x266F);
    else if (accidental < 0)
        s += QChar(0x266D);
    return s + QString::number(octave());
}

QString StaffNote::keyName() const
{
    return KeyNameOfMidi(midi());
}

int BottomLineStep(Clef clef)
{
    return clef == Clef::Treble ? StaffNote::of('E', 4).step : StaffNote::of('G', 2).step;
}

int StaffPosition(const StaffNote &note, Clef clef)
{
    return note.step - BottomLineStep(clef);
}

StaffNote NoteAtPosition(int position, Clef clef, int accidental)
{
    return StaffNote{BottomLineStep(clef) + position, accidental};
}

StaffRegion RegionOfPosition(int position)
{
    if (position >= 10)
        return StaffRegion::LedgerAbove;
    if (position <= -2)
        return StaffRegion::LedgerBelow;
    return StaffRegion::OnStaff;
}

int LedgerLinesFor(int position)
{
    if (position >= 10)
        return (position - 8) / 2;
    if (position <= -2)
        return -(-position / 2);
    return 0;
}

Clef GrandStaffClef(const StaffNote &note, bool middleCOnTreble)
{
    const int middleC = StaffNote::of('C', 4).step;
    if (note.step == middleC)
        return middleCOnTreble ? Clef::Treble : Clef::Bass;
    return note.step > middleC ? Clef::Treble : Clef::Bass;
}

std::vector<int> SignaturePositions(const KeySignature &key, Clef clef)
{
    // Treble places: sharps from F5 (8), flats from B4 (4); the bass staff's
    // signs stand two positions lower (F3 is 6 above G2, F5 8 above E4).
    constexpr int kSharpPlaces[7] = {8, 5, 9, 6, 3, 7, 4};
    constexpr int kFlatPlaces[7] = {4, 7, 3, 6, 2, 5, 1};
    const int shift = clef == Clef::Bass ? -2 : 0;
    std::vector<int> positions;
    for (int i = 0; i < key.sharps(); ++i)
        positions.push_back(kSharpPlaces[i] + shift);
    for (int i = 0; i < key.flats(); ++i)
        positions.push_back(kFlatPlaces[i] + shift);
    return positions;
}
