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
    return BottomLineStep(UsualClef(clef));
}

Clef StaffOfClef(const ClefShape &shape)
{
    switch (shape.sign) {
    case ClefSign::G:
        return Clef::Treble;
    case ClefSign::F:
        return Clef::Bass;
    case ClefSign::C:
        break;
    }
    return shape.line <= 3 ? Clef::Treble : Clef::Bass;
}

int BottomLineStep(const ClefShape &shape)
{
    // The clef's own note on its line: G4, F3 or middle C, moved by its octave mark.
    constexpr int kSignStep[3] = {4 * 7 + 4, 3 * 7 + 3, 4 * 7 + 0};
    return kSignStep[int(shape.sign)] + 7 * shape.octave - 2 * (shape.line - 1);
}

int StaffPosition(const StaffNote &note, const ClefShape &shape)
{
    return note.step - BottomLineStep(shape);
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

// Lines lie on even positions, and integer division lets the space beyond a line share its count:
// 10 and 11 both give 1, 12 gives 2, -2 and -3 both give -1.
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

std::vector<int> SignaturePositions(const KeySignature &key, const ClefShape &shape)
{
    // Positions of the sharps F C G D A E B and the flats B E A D G C F by
    // the letter of the staff's bottom line (C .. B): each letter's row is
    // where engravers put them, and every clef with that bottom letter
    // (treble and sub-bass on E, bass and French violin on G, baritone F3
    // and C5 on B) shares it.
    struct Places {
        int sharps[7];
        int flats[7];
    };
    static constexpr Places kByBottomLetter[7] = {
        {{3, 7, 4, 8, 5, 9, 6}, {6, 2, 5, 1, 4, 0, 3}},  // C: soprano
        {{2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}},  // D: tenor, sharps from its second line
        {{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},  // E: treble, sub-bass
        {{7, 4, 8, 5, 2, 6, 3}, {3, 6, 2, 5, 1, 4, 0}},  // F: alto
        {{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}}, // G: bass, French violin
        {{5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}},  // A: mezzo-soprano
        {{4, 8, 5, 9, 6, 3, 7}, {7, 3, 6, 2, 5, 1, 4}},  // B: baritone
    };
    const int bottom = BottomLineStep(shape);
    const Places &row = kByBottomLetter[((bottom % 7) + 7) % 7];
    std::vector<int> positions;
    for (int i = 0; i < key.sharps(); ++i)
        positions.push_back(row.sharps[i]);
    for (int i = 0; i < key.flats(); ++i)
        positions.push_back(row.flats[i]);
    return positions;
}

std::vector<int> SignaturePositions(const KeySignature &key, Clef clef)
{
    return SignaturePositions(key, UsualClef(clef));
}
