#include "practice/staffnote.h"

namespace
{

constexpr char kLetters[] = "CDEFGAB";
constexpr int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};

} // namespace

StaffNote StaffNote::of(char letter, int octave, int accidental)
{
    int index = 0;
    while (index < 7 && kLetters[index] != letter)
        ++index;
    return StaffNote{octave * 7 + index, accidental};
}

int StaffNote::midi() const
{
    return 12 * (octave() + 1) + kSemitones[letter()] + accidental;
}

QString StaffNote::name() const
{
    QString s(QLatin1Char(kLetters[letter()]));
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

QString KeyNameOfMidi(int midi)
{
    const int octave = midi / 12 - 1;
    const int semitone = midi % 12;
    int letter = 6;
    while (kSemitones[letter] > semitone)
        --letter;
    const QString white = QLatin1Char(kLetters[letter]) + QString::number(octave);
    return kSemitones[letter] == semitone ? white : QLatin1Char('#') + white;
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
