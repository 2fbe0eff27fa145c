// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard's note model: key names and MIDI numbers, black and white keys.

#include "notes/keys.h"

#include <QTest>

// Checks that key names, MIDI numbers and the layout of white and black keys agree with one
// another. A table covers chosen names, including ones that must be refused, and a walk over the
// whole range then converts each key to its name and back, counts the colours and compares the
// white key positions with the gaps between their MIDI numbers.
class KeysTest : public QObject
{
    Q_OBJECT
  private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("midi"); // -1: names no key
        QTest::newRow("bottom key") << "C2" << 36;
        QTest::newRow("lowest black") << "#C2" << 37;
        QTest::newRow("middle C") << "C4" << 60;
        QTest::newRow("black above F4") << "#F4" << 66;
        QTest::newRow("highest black") << "#A6" << 94;
        QTest::newRow("top key") << "C7" << 96;
        // Well-formed names are refused too when their note lies outside 36 to 96.
        QTest::newRow("below the keyboard") << "B1" << -1;
        QTest::newRow("no black key above the top") << "#C7" << -1;
        QTest::newRow("above the keyboard") << "D7" << -1;
        QTest::newRow("no black key above E") << "#E4" << -1;
        QTest::newRow("no black key above B") << "#B4" << -1;
        QTest::newRow("lower case") << "c4" << -1;
        QTest::newRow("flat spelling") << "Bb3" << -1;
        QTest::newRow("three characters") << "C44" << -1;
        // This and the next row have too few characters for a letter and an octave, so the length
        // has to be checked before either is read.
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("sharp alone") << "#" << -1;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, midi);
        const std::optional<int> found = MidiOfKeyName(name);
        QCOMPARE(found.value_or(-1), midi);
        // The way back is tried for real keys only, since -1 is this table's mark and not a note.
        if (midi >= 0)
            QCOMPARE(KeyNameOfMidi(midi), name);
    }

    // Every key from C2 to C7 names itself and back, the black keys where the
    // pitch classes say, 36 white and 25 black in all.
    void wholeKeyboard()
    {
        int whites = 0;
        int blacks = 0;
        for (int midi = kLowestKeyMidi; midi <= kHighestKeyMidi; ++midi) {
            const QString name = KeyNameOfMidi(midi);
            QCOMPARE(MidiOfKeyName(name).value_or(-1), midi);
            QCOMPARE(IsBlackKeyMidi(midi), name.startsWith(QLatin1Char('#')));
            // The conditional yields the counter itself, so exactly one of the two goes up per
            // key.
            ++(IsBlackKeyMidi(midi) ? blacks : whites);
        }
        QCOMPARE(whites, kWhiteKeyCount);
        QCOMPARE(blacks, kBlackKeyCount);
        for (int k = 0; k < kWhiteKeyCount; ++k) {
            QVERIFY(!IsBlackKeyMidi(WhiteKeyMidi(k)));
            // Two semitones between neighbouring white keys leave room for a black one: C2 to D2
            // is 36 to 38, while E2 to F2 is 40 to 41 and has none.
            const bool blackAbove = k + 1 < kWhiteKeyCount && WhiteKeyMidi(k + 1) - WhiteKeyMidi(k) == 2;
            // HasBlackKeyAbove knows only the place within the octave. The top key has k 35, and
            // 35 % 7 is 0, a C like any other, so it must be excluded separately.
            QCOMPARE(HasBlackKeyAbove(k % 7) && k != kWhiteKeyCount - 1, blackAbove);
        }
        QCOMPARE(WhiteKeyMidi(0), kLowestKeyMidi);
        QCOMPARE(WhiteKeyMidi(kWhiteKeyCount - 1), kHighestKeyMidi);
        QCOMPARE(PitchClass(61), 1);
    }
};

QTEST_MAIN(KeysTest)
#include "test_keys.moc"
