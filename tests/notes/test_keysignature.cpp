// SPDX-License-Identifier: GPL-3.0-or-later
// Key signatures, spelling in a key and the names of notes: every major key
// from seven flats to seven sharps, and the three ways of naming a note.

#include "notes/keysignature.h"
#include "notes/notenames.h"

#include "notetext.h"

#include <QTest>

#include <set>

namespace
{

// The major scale's semitones above its tonic.
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};

// The one-argument call keeps the octave in the name, as in "F♯4"; callers that want the bare
// letter and sign call LetterNameOf with false instead.
QString text(const Spelling &s)
{
    return LetterNameOf(s);
}

} // namespace

// Each slot with a _data partner runs once per row, and the QFETCH names and types must match the
// columns declared there. A failed check leaves only the current row, so the other rows still
// report.
class KeySignatureTest : public QObject
{
    Q_OBJECT

  private slots:
    // The flats' letters are the first |fifths| of BEADGCF and the sharps' the first of FCGDAEB,
    // so -3 gives BEA and 3 gives FCG. Order counts, because the letters are compared as one
    // string.
    void everyKey_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signs"); // letters of the signs in writing order
        QTest::newRow("seven flats") << -7 << "C♭ 大调（7♭）"
                                     << "BEADGCF";
        QTest::newRow("six flats") << -6 << "G♭ 大调（6♭）"
                                   << "BEADGC";
        QTest::newRow("five flats") << -5 << "D♭ 大调（5♭）"
                                    << "BEADG";
        QTest::newRow("four flats") << -4 << "A♭ 大调（4♭）"
                                    << "BEAD";
        QTest::newRow("three flats") << -3 << "E♭ 大调（3♭）"
                                     << "BEA";
        QTest::newRow("two flats") << -2 << "B♭ 大调（2♭）"
                                   << "BE";
        QTest::newRow("one flat") << -1 << "F 大调（1♭）"
                                  << "B";
        // An empty string contains no letter, so for this row everyKey expects an accidental of 0
        // on all seven.
        QTest::newRow("none") << 0 << "C 大调（无升降号）"
                              << "";
        QTest::newRow("one sharp") << 1 << "G 大调（1♯）"
                                   << "F";
        QTest::newRow("two sharps") << 2 << "D 大调（2♯）"
                                    << "FC";
        QTest::newRow("three sharps") << 3 << "A 大调（3♯）"
                                      << "FCG";
        QTest::newRow("four sharps") << 4 << "E 大调（4♯）"
                                     << "FCGD";
        QTest::newRow("five sharps") << 5 << "B 大调（5♯）"
                                     << "FCGDA";
        QTest::newRow("six sharps") << 6 << "F♯ 大调（6♯）"
                                    << "FCGDAE";
        QTest::newRow("seven sharps") << 7 << "C♯ 大调（7♯）"
                                      << "FCGDAEB";
    }
    // Goes from the key's name to its signs, then to each letter's accidental, and last to the
    // scale spelt in it, so a failure shows which layer broke first.
    void everyKey()
    {
        QFETCH(int, fifths);
        QFETCH(QString, name);
        QFETCH(QString, signs);
        const KeySignature key(fifths);
        QCOMPARE(key.name(), name);

        QString written;
        for (int letter : key.signLetters())
            written += LetterName(letter);
        QCOMPARE(written, signs);
        for (int letter = 0; letter < 7; ++letter) {
            // With two flats the signs are "BE": B and E must carry key.direction() and the other
            // five letters 0.
            const int expected = signs.contains(LetterName(letter)) ? key.direction() : 0;
            QCOMPARE(key.accidentalOf(letter), expected);
        }

        // The scale spelt from its tonic uses each letter once, each with the
        // signature's accidental and no sign in front: C♭ major stays C♭, not B.
        const Spelling tonic = key.tonic(4);
        // The octave is left off because the key's name has none: the prefix is "D 大调", not "D4
        // 大调".
        QVERIFY(name.startsWith(LetterNameOf(tonic, false) + QStringLiteral(" 大调")));
        std::set<int> letters;
        for (int degree = 0; degree < 7; ++degree) {
            // With D4 (62) as tonic, degree 2 asks for 66, which must come back as F♯, two letters
            // above D, and not as G♭, three above.
            const Spelling s = key.spell(tonic.midi() + kMajorScale[degree]);
            QCOMPARE(s.midi(), tonic.midi() + kMajorScale[degree]);
            QCOMPARE(s.accidental, key.accidentalOf(s.letter()));
            QCOMPARE(key.signFor(s), Sign::None);
            // The remainder wraps the letter round after the seventh; without it any scale that
            // doesn't start on letter 0 would run past 6.
            QCOMPARE(s.letter(), (tonic.letter() + degree) % 7);
            letters.insert(s.letter());
        }
        // A set drops duplicates, so a letter used twice would leave fewer than seven.
        QCOMPARE(letters.size(), std::size_t(7));
    }

    // The rows cover three outcomes: a pitch of the key takes the key's spelling and no sign, a
    // white key whose letter the signature alters takes a natural, and the other black keys take a
    // sharp or a flat with the key's direction, sharps in C major.
    void spellingOutsideAndInsideTheKey_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<int>("midi");
        QTest::addColumn<QString>("spelt");
        QTest::addColumn<int>("sign");
        // The signs travel as int because the column is declared int, so the test casts signFor's
        // result in the same way.
        const int none = int(Sign::None), sharp = int(Sign::Sharp), flat = int(Sign::Flat),
                  natural = int(Sign::Natural);
        QTest::newRow("C major names black keys as sharps") << 0 << 66 << "F♯4" << sharp;
        QTest::newRow("F major names the same key G flat") << -1 << 66 << "G♭4" << flat;
        QTest::newRow("G major: F sharp is the key's own") << 1 << 66 << "F♯4" << none;
        QTest::newRow("G major: F natural needs a natural sign") << 1 << 65 << "F4" << natural;
        QTest::newRow("G major: E flat leans against the key") << 1 << 63 << "D♯4" << sharp;
        QTest::newRow("F major: B natural needs a natural sign") << -1 << 71 << "B4" << natural;
        // Six sharps include E, and E4 (64) raised by one is 65, so this white key belongs to the
        // scale under the letter E.
        QTest::newRow("F♯ major: F natural is the key's E sharp") << 6 << 65 << "E♯4" << none;
        // The octave number follows the letter, not the sounding key: B3 is 59 and its sharp 60,
        // the same key as C4, yet the name keeps the 3.
        QTest::newRow("C♯ major: middle C is B sharp 3") << 7 << 60 << "B♯3" << none;
        QTest::newRow("C♯ major: D natural cancels the sharp") << 7 << 62 << "D4" << natural;
        // The same rule downwards: C5 is 72 and its flat 71, so the name says 5 although the key
        // is also B4.
        QTest::newRow("G♭ major: B is C flat 5") << -6 << 71 << "C♭5" << none;
        QTest::newRow("C♭ major: B3 is C flat 4") << -7 << 59 << "C♭4" << none;
        QTest::newRow("C♭ major: C natural cancels the flat") << -7 << 60 << "C4" << natural;
        QTest::newRow("D♭ major: A natural") << -5 << 69 << "A4" << natural;
    }
    void spellingOutsideAndInsideTheKey()
    {
        QFETCH(int, fifths);
        QFETCH(int, midi);
        QFETCH(QString, spelt);
        QFETCH(int, sign);
        const KeySignature key(fifths);
        const Spelling s = key.spell(midi);
        QCOMPARE(text(s), spelt);
        // Turning the spelling back into a key catches an octave slip at the B–C border: B♯4 in
        // place of B♯3 would give 72, not 60.
        QCOMPARE(s.midi(), midi);
        QCOMPARE(int(key.signFor(s)), sign);
        // belongs() and signFor() must agree: a note is in the key exactly when no sign has to be
        // written before it.
        QCOMPARE(key.belongs(s), sign == int(Sign::None));
    }

    // Letters and fixed do name the note whatever the key; the number and its dots are counted
    // from the key's tonic.
    void noteNames_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("fixedDo");
        QTest::addColumn<QString>("degree");
        QTest::addColumn<int>("dots");
        QTest::newRow("middle C in C major") << 0 << "C4"
                                             << "C4"
                                             << "do"
                                             << "1" << 0;
        // In C major the undotted octave runs from C4 to B4, so B3, one semitone under it, already
        // takes a dot below.
        QTest::newRow("B3 is below the undotted octave") << 0 << "B3"
                                                         << "B3"
                                                         << "si"
                                                         << "7" << -1;
        QTest::newRow("B4 is the top of it") << 0 << "B4"
                                             << "B4"
                                             << "si"
                                             << "7" << 0;
        QTest::newRow("C5 takes a dot above") << 0 << "C5"
                                              << "C5"
                                              << "do"
                                              << "1" << 1;
        QTest::newRow("C6 takes two") << 0 << "C6"
                                      << "C6"
                                      << "do"
                                      << "1" << 2;
        QTest::newRow("C2 takes two below") << 0 << "C2"
                                            << "C2"
                                            << "do"
                                            << "1" << -2;
        // The undotted octave starts on the tonic, not on C: in G major it runs from G4 to F♯5.
        QTest::newRow("G major counts from G") << 1 << "G4"
                                               << "G4"
                                               << "sol"
                                               << "1" << 0;
        // F♯4 (66) lies just under G4 (67) and gets a dot below, while F♯5 (78), eleven semitones
        // above G4, gets none.
        QTest::newRow("G major's leading note under G4") << 1 << "F#4"
                                                         << "F♯4"
                                                         << "fa♯"
                                                         << "7" << -1;
        QTest::newRow("G major's leading note over it") << 1 << "F#5"
                                                        << "F♯5"
                                                        << "fa♯"
                                                        << "7" << 0;
        // The sign before a degree is measured against the signature: G major has F♯, so a plain F
        // is the seventh lowered by one, though the note itself carries no accidental.
        QTest::newRow("F natural in G major is flat seven") << 1 << "F4"
                                                            << "F4"
                                                            << "fa"
                                                            << "♭7" << -1;
        // The reverse case: B♭ is F major's own fourth, so the degree stays plain while fixed do
        // still shows the flat.
        QTest::newRow("B flat in F major is plain four") << -1 << "Bb4"
                                                         << "B♭4"
                                                         << "si♭"
                                                         << "4" << 0;
        QTest::newRow("sharp four in C major") << 0 << "F#4"
                                               << "F♯4"
                                               << "fa♯"
                                               << "♯4" << 0;
        // C♭4 sounds as 59, below middle C, but as the tonic it opens the undotted octave and gets
        // no dot.
        QTest::newRow("C flat major counts from C flat 4") << -7 << "Cb4"
                                                           << "C♭4"
                                                           << "do♭"
                                                           << "1" << 0;
        QTest::newRow("C sharp major: B sharp 3 is seven below") << 7 << "B#3"
                                                                 << "B♯3"
                                                                 << "si♯"
                                                                 << "7" << -1;
    }
    void noteNames()
    {
        QFETCH(int, fifths);
        QFETCH(QString, note);
        QFETCH(QString, letters);
        QFETCH(QString, fixedDo);
        QFETCH(QString, degree);
        QFETCH(int, dots);
        const KeySignature key(fifths);
        // The input is typed with ASCII # and b while the labels use ♯ and ♭. The spelling comes
        // from the text and not from the key, so B#3 stays a B.
        const Spelling s = ParsedSpelling(note);
        QCOMPARE(NoteLabel(s, NameStyle::Letters, key), letters);
        QCOMPARE(NoteLabel(s, NameStyle::FixedDo, key), fixedDo);
        const NumberedName numbered = NumberedNameOf(s, key);
        QCOMPARE(numbered.degree, degree);
        QCOMPARE(numbered.dots, dots);
        // This style must give an empty label for every row, whatever the note or key.
        QVERIFY(NoteLabel(s, NameStyle::None, key).isEmpty());
    }

    // Dots are written as combining marks after the degree, one per octave: U+0307 above for
    // positive counts, U+0323 below for negative ones.
    void numberedTextCarriesItsDots()
    {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((NumberedName{QStringLiteral("1"), 0}).text(), QStringLiteral("1"));
        QCOMPARE((NumberedName{QStringLiteral("1"), 2}).text(), QStringLiteral("1\u0307\u0307"));
        QCOMPARE((NumberedName{QStringLiteral("♭7"), -1}).text(), QStringLiteral("♭7\u0323"));
        QCOMPARE(LetterNameOf(ParsedSpelling(QStringLiteral("Bb3")), false), QStringLiteral("B♭"));
    }
};

// Runs with a QCoreApplication, so no display is needed; the moc include below is required because
// the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(KeySignatureTest)
#include "test_keysignature.moc"
