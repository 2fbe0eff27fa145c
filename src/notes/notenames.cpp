// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notenames.h"

namespace
{

const char *const kSyllables[7] = {"do", "re", "mi", "fa", "sol", "la", "si"};
constexpr QChar kDotAbove(0x0307);
constexpr QChar kDotBelow(0x0323);

// Division rounding down, for a positive b; plain integer division would round -3 / 7 to 0 and put
// notes just below the tonic in its own octave. Here -7 gives -1 and -8 gives -2.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

QString NumberedName::text() const
{
    QString s = degree;
    // A combining mark attaches to the character before it, so the dots must follow the digit. The
    // sign of dots lets at most one of the two loops run.
    for (int i = 0; i < dots; ++i)
        s += kDotAbove;
    for (int i = 0; i < -dots; ++i)
        s += kDotBelow;
    return s;
}

// Counts diatonic steps from the tonic in octave 4. D4 in G major is 29 - 32 = -3: floorDiv gives
// -1, one dot below, and -3 + 7 = 4 gives degree 5.
NumberedName NumberedNameOf(const Spelling &note, const KeySignature &key)
{
    const int fromTonic = note.step - key.tonic(4).step;
    const int degree = fromTonic - 7 * floorDiv(fromTonic, 7);
    // A note the key does not hold carries its own sign relative to the key:
    // F♮ in G major is ♭7.
    const int offKey = note.accidental - key.accidentalOf(note.letter());
    return NumberedName{AccidentalText(offKey) + QString::number(degree + 1), floorDiv(fromTonic, 7)};
}

QString FixedDoName(const Spelling &note)
{
    // The syllable depends on the letter alone, so no key is needed.
    return QLatin1String(kSyllables[note.letter()]) + AccidentalText(note.accidental);
}

QString LetterNameOf(const Spelling &note, bool withOctave)
{
    QString s = LetterName(note.letter()) + AccidentalText(note.accidental);
    if (withOctave)
        s += QString::number(note.octave());
    return s;
}

QString NoteLabel(const Spelling &note, NameStyle style, const KeySignature &key, bool withOctave)
{
    switch (style) {
    case NameStyle::Letters:
        return LetterNameOf(note, withOctave);
    case NameStyle::FixedDo:
        return FixedDoName(note);
    case NameStyle::Numbered:
        return NumberedNameOf(note, key).text();
    // None leaves the switch for the empty result; without a default label a compiler can report a
    // style not handled here.
    case NameStyle::None:
        break;
    }
    return QString();
}

QString NameStyleTitle(NameStyle style)
{
    switch (style) {
    case NameStyle::Letters:
        return QStringLiteral("字母（C D E）");
    case NameStyle::FixedDo:
        return QStringLiteral("唱名（do re mi）");
    case NameStyle::Numbered:
        return QStringLiteral("简谱（1 2 3）");
    case NameStyle::None:
        break;
    }
    return QStringLiteral("不显示");
}
