// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/computerkeys.h"

#include <QTest>

// Checks the computer keyboard played as a two-octave piano by feeding Qt key codes straight into
// a ComputerKeyboard and comparing the action and note that come back. Each test builds its own
// keyboard, so every one begins in the starting range with no key held. Within a test the order of
// presses and releases matters, because the keyboard remembers which keys are down, which note
// each one struck and where the range stands. The metatype declaration lets an action travel as a
// column of a test table.
Q_DECLARE_METATYPE(ComputerKeyAction)

namespace
{

// Presses and releases a key without repeat, returning the note it struck.
int strike(ComputerKeyboard &keys, int key)
{
    const ComputerKeyOutcome down = keys.keyPress(key, Qt::NoModifier, false);
    // Without this release the key would still count as down, and a second strike of it would be
    // swallowed.
    keys.keyRelease(key, false);
    // -1 covers every outcome other than Press, so the tables can use it as the expected note of a
    // silent key.
    return down.action == ComputerKeyAction::Press ? down.note : -1;
}

} // namespace

class ComputerKeysTest : public QObject
{
    Q_OBJECT
  private slots:
    void keysFromC4_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("note");
        QTest::newRow("Z is C4") << int(Qt::Key_Z) << 60;
        QTest::newRow("S is #C4") << int(Qt::Key_S) << 61;
        QTest::newRow("X is D4") << int(Qt::Key_X) << 62;
        QTest::newRow("C is E4") << int(Qt::Key_C) << 64;
        QTest::newRow("V is F4") << int(Qt::Key_V) << 65;
        QTest::newRow("G is #F4") << int(Qt::Key_G) << 66;
        QTest::newRow("M is B4") << int(Qt::Key_M) << 71;
        QTest::newRow("comma is C5") << int(Qt::Key_Comma) << 72;
        QTest::newRow("Q is C5 too") << int(Qt::Key_Q) << 72;
        QTest::newRow("2 is #C5") << int(Qt::Key_2) << 73;
        QTest::newRow("E is E5") << int(Qt::Key_E) << 76;
        QTest::newRow("R is F5") << int(Qt::Key_R) << 77;
        QTest::newRow("7 is #A5") << int(Qt::Key_7) << 82;
        QTest::newRow("U is B5") << int(Qt::Key_U) << 83;
        QTest::newRow("I is C6") << int(Qt::Key_I) << 84;
        QTest::newRow("4 plays nothing (no black key between E and F)") << int(Qt::Key_4) << -1;
        QTest::newRow("A plays nothing") << int(Qt::Key_A) << -1;
    }
    void keysFromC4()
    {
        QFETCH(int, key);
        QFETCH(int, note);
        ComputerKeyboard keys;
        QCOMPARE(strike(keys, key), note);
    }

    void everyKeyOfTheTableIsOneSemitoneApart()
    {
        // Lower row C..C', upper row C'..C'': 26 keys, the shared C twice.
        ComputerKeyboard keys;
        QList<int> notes;
        // The notes are gathered in table order, so this pins the order of the table as well as
        // its pitches: lower row first, each row ascending.
        for (const ComputerKey &k : ComputerKeyTable())
            notes.append(strike(keys, k.key));
        QList<int> expected;
        for (int n = 60; n <= 72; ++n)
            expected.append(n);
        // Starts at 72 again, not 73: the comma ends the lower row on the same C that Q opens the
        // upper row with, giving 13 + 13 notes.
        for (int n = 72; n <= 84; ++n)
            expected.append(n);
        QCOMPARE(notes, expected);
    }

    void rangeMovesByOctavesWithinTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<ComputerKeyAction>("last");
        using A = ComputerKeyAction;
        const int up = Qt::Key_PageUp, down = Qt::Key_PageDown, left = Qt::Key_Left, right = Qt::Key_Right;
        QTest::newRow("PageUp once: C5..C7") << QList<int>{up} << 72 << A::RangeMoved;
        QTest::newRow("PageUp twice stops at C5") << QList<int>{up, up} << 72 << A::RangeAtLimit;
        QTest::newRow("PageDown twice: C2..C4") << QList<int>{down, down} << 36 << A::RangeMoved;
        QTest::newRow("PageDown three times stops at C2") << QList<int>{down, down, down} << 36 << A::RangeAtLimit;
        QTest::newRow("Right is PageUp") << QList<int>{right} << 72 << A::RangeMoved;
        QTest::newRow("Left is PageDown") << QList<int>{left, left, left} << 36 << A::RangeAtLimit;
        QTest::newRow("down and back up") << QList<int>{down, down, up} << 48 << A::RangeMoved;
    }
    void rangeMovesByOctavesWithinTheKeyboard()
    {
        QFETCH(QList<int>, moves);
        QFETCH(int, lowest);
        QFETCH(ComputerKeyAction, last);
        ComputerKeyboard keys;
        ComputerKeyOutcome outcome;
        for (int key : moves) {
            outcome = keys.keyPress(key, Qt::NoModifier, false);
            // Released each time so that the next press of the same key is a fresh one and not a
            // held key.
            keys.keyRelease(key, false);
        }
        // Only the outcome of the last move is compared; the effect of the earlier ones shows in
        // the note Z strikes next.
        QCOMPARE(outcome.action, last);
        QCOMPARE(strike(keys, Qt::Key_Z), lowest);
        // The top key I never leaves the keyboard.
        QVERIFY(strike(keys, Qt::Key_I) <= 96);
    }

    void autoRepeatNeverStrikesTwice()
    {
        ComputerKeyboard keys;
        QCOMPARE(keys.keyPress(Qt::Key_Z, Qt::NoModifier, false).action, ComputerKeyAction::Press);
        // X11 repeats as release + press, both marked as repeats.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(keys.keyRelease(Qt::Key_Z, true).action, ComputerKeyAction::Swallowed);
            QCOMPARE(keys.keyPress(Qt::Key_Z, Qt::NoModifier, true).action, ComputerKeyAction::Swallowed);
        }
        // A system that repeats without marking it: the key is still down.
        QCOMPARE(keys.keyPress(Qt::Key_Z, Qt::NoModifier, false).action, ComputerKeyAction::Swallowed);
        // The marked releases above did not end the note, so the real one still has it to let go.
        const ComputerKeyOutcome up = keys.keyRelease(Qt::Key_Z, false);
        QCOMPARE(up.action, ComputerKeyAction::Release);
        QCOMPARE(up.note, 60);
        QCOMPARE(keys.keyPress(Qt::Key_Z, Qt::NoModifier, false).action, ComputerKeyAction::Press);
        // A held PageUp moves the range once.
        QCOMPARE(keys.keyPress(Qt::Key_PageUp, Qt::NoModifier, false).action, ComputerKeyAction::RangeMoved);
        QCOMPARE(keys.keyPress(Qt::Key_PageUp, Qt::NoModifier, true).action, ComputerKeyAction::Swallowed);
        // One octave above the start at C4, although two presses arrived.
        QCOMPARE(keys.rangeOctave(), 5);
    }

    // In the lowered range the C key would strike 52, but its release must still name 64, the note
    // it struck before the move; otherwise 64 would be left sounding.
    void releaseLetsGoOfTheNoteItStruck()
    {
        ComputerKeyboard keys;
        QCOMPARE(keys.keyPress(Qt::Key_C, Qt::NoModifier, false).note, 64);
        keys.keyPress(Qt::Key_PageDown, Qt::NoModifier, false);
        const ComputerKeyOutcome up = keys.keyRelease(Qt::Key_C, false);
        QCOMPARE(up.action, ComputerKeyAction::Release);
        QCOMPARE(up.note, 64);
    }

    void sharedMiddleCSoundsUntilBothKeysAreUp()
    {
        ComputerKeyboard keys;
        QCOMPARE(keys.keyPress(Qt::Key_Comma, Qt::NoModifier, false).note, 72);
        QCOMPARE(keys.keyPress(Qt::Key_Q, Qt::NoModifier, false).note, 72);
        // Q still holds 72, so letting go of the comma must not end the note; only the last key up
        // reports the release.
        QCOMPARE(keys.keyRelease(Qt::Key_Comma, false).action, ComputerKeyAction::Swallowed);
        QCOMPARE(keys.keyRelease(Qt::Key_Q, false).action, ComputerKeyAction::Release);
    }

    void shortcutsAndOtherKeysAreNotPlayed_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Alt+X") << int(Qt::Key_X) << int(Qt::AltModifier);
        QTest::newRow("Shift+Z") << int(Qt::Key_Z) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier);
        // The same key code without the keypad modifier plays 73, so the modifier alone tells the
        // two keys apart.
        QTest::newRow("2 on the number pad") << int(Qt::Key_2) << int(Qt::KeypadModifier);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Up arrow") << int(Qt::Key_Up) << int(Qt::NoModifier);
    }
    void shortcutsAndOtherKeysAreNotPlayed()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ComputerKeyboard keys;
        QCOMPARE(keys.keyPress(key, Qt::KeyboardModifiers(modifiers), false).action, ComputerKeyAction::NotMine);
        // A release carries no modifiers, so it can be turned down only because the press was
        // never recorded as held.
        QCOMPARE(keys.keyRelease(key, false).action, ComputerKeyAction::NotMine);
        QCOMPARE(keys.rangeOctave(), kStartRangeOctave);
    }

    void focusLostLetsGoOfEverything()
    {
        ComputerKeyboard keys;
        keys.keyPress(Qt::Key_B, Qt::NoModifier, false);
        keys.keyPress(Qt::Key_Z, Qt::NoModifier, false);
        keys.keyPress(Qt::Key_Comma, Qt::NoModifier, false);
        keys.keyPress(Qt::Key_Q, Qt::NoModifier, false);
        // The notes come back in ascending order, not in the order pressed, and 72 appears once
        // though two keys hold it.
        QCOMPARE(keys.releaseAll(), (std::vector<int>{60, 67, 72}));
        QVERIFY(keys.releaseAll().empty());
        // The keys strike again after coming back.
        QCOMPARE(keys.keyPress(Qt::Key_Z, Qt::NoModifier, false).action, ComputerKeyAction::Press);
    }

    void labelsFollowTheRange()
    {
        ComputerKeyboard keys;
        QCOMPARE(keys.labelFor(60), QStringLiteral("Z"));
        QCOMPARE(keys.labelFor(61), QStringLiteral("S"));
        QCOMPARE(keys.labelFor(72), QStringLiteral(",/Q"));
        QCOMPARE(keys.labelFor(84), QStringLiteral("I"));
        // 59 and 85 lie just outside the range of 60 to 84, and a note no key can reach has an
        // empty label.
        QCOMPARE(keys.labelFor(59), QString());
        QCOMPARE(keys.labelFor(85), QString());
        keys.keyPress(Qt::Key_PageDown, Qt::NoModifier, false);
        QCOMPARE(keys.labelFor(48), QStringLiteral("Z"));
        // After the move down 60 is the shared C, so it trades its Z for the labels of both keys.
        QCOMPARE(keys.labelFor(60), QStringLiteral(",/Q"));
        QCOMPARE(keys.labelFor(84), QString());
    }
};

// No application object is needed, since key codes are passed in directly and no events or widgets
// are involved.
QTEST_APPLESS_MAIN(ComputerKeysTest)
#include "test_computerkeys.moc"
