// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/keysignature.h"

namespace
{

// Semitones above C, indexed by letter.
constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Sharps enter the signature in the order F C G D A E B; flats in the reverse.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};

} // namespace

// The octave belongs to the letter, not to the sounding pitch: C♭4 is step 28 with -1, so 60 - 1 =
// 59, the same key as B3.
int Spelling::midi() const
{
    return 12 * (octave() + 1) + kSemitones[letter()] + accidental;
}

std::vector<KeySignature> KeySignature::all()
{
    std::vector<KeySignature> keys;
    for (int f = -kMostAccidentals; f <= kMostAccidentals; ++f)
        keys.push_back(KeySignature(f));
    return keys;
}

int KeySignature::accidentalOf(int letter) const
{
    for (int i = 0; i < sharps(); ++i)
        if (kSharpOrder[i] == letter)
            return 1;
    // Flats read the sharp order from its end: two flats take entries 6 and 5, B and E.
    for (int i = 0; i < flats(); ++i)
        if (kSharpOrder[6 - i] == letter)
            return -1;
    return 0;
}

std::vector<int> KeySignature::signLetters() const
{
    std::vector<int> letters;
    for (int i = 0; i < sharps(); ++i)
        letters.push_back(kSharpOrder[i]);
    for (int i = 0; i < flats(); ++i)
        letters.push_back(kSharpOrder[6 - i]);
    return letters;
}

// The octave counts from C, as in every step. With two sharps 8 % 7 gives letter 1, D; with one
// flat -4 wraps to 3, F.
Spelling KeySignature::tonic(int octave) const
{
    // Each sharp moves the tonic a fifth up (four letters), each flat a fifth down.
    const int letter = ((fifths_ * 4) % 7 + 7) % 7;
    return Spelling{octave * 7 + letter, accidentalOf(letter)};
}

QString KeySignature::name() const
{
    const Spelling t = tonic(4);
    // At least one of sharps() and flats() is 0, so their sum is the number of signs.
    QString count;
    if (fifths_ == 0)
        count = QStringLiteral("无升降号");
    else
        count = QString::number(sharps() + flats()) + AccidentalText(direction());
    return LetterName(t.letter()) + AccidentalText(t.accidental) + QStringLiteral(" 大调（") + count +
           QStringLiteral("）");
}

// Three passes over the letters, and the first match wins. In F major 61 fits neither the key's
// own notes nor a natural, so the third pass spells it D♭.
Spelling KeySignature::spell(int midi) const
{
    const int pitchClass = ((midi % 12) + 12) % 12;
    const int preferred[3] = {-2, 0, direction() < 0 ? -1 : 1}; // -2: the key's own accidental
    for (int wanted : preferred) {
        for (int letter = 0; letter < 7; ++letter) {
            const int accidental = wanted == -2 ? accidentalOf(letter) : wanted;
            // Adding 12 keeps the remainder from going negative for C♭, which gives 11.
            if ((kSemitones[letter] + accidental + 12) % 12 != pitchClass)
                continue;
            // The accidental comes off before the division, so the octave is the letter's own: 60
            // in C♯ major is B♯, (60 - 1 - 11) / 12 - 1 = 3, hence B♯3.
            const int octave = (midi - accidental - kSemitones[letter]) / 12 - 1;
            return Spelling{octave * 7 + letter, accidental};
        }
    }
    return Spelling{}; // not reached: every pitch class has a natural or a sharp
}

Sign KeySignature::signFor(const Spelling &note) const
{
    if (belongs(note))
        return Sign::None;
    if (note.accidental > 0)
        return Sign::Sharp;
    if (note.accidental < 0)
        return Sign::Flat;
    // Left for a plain note on a letter the signature alters, such as F in G major.
    return Sign::Natural;
}

QString LetterName(int letter)
{
    return QString(QLatin1Char("CDEFGAB"[((letter % 7) + 7) % 7]));
}

QString AccidentalText(int accidental)
{
    if (accidental > 0)
        return QString(QChar(0x266F));
    if (accidental < 0)
        return QString(QChar(0x266D));
    return QString();
}
