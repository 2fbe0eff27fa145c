// SPDX-License-Identifier: GPL-3.0-or-later
// The main window played from a MIDI instrument (through a fake input) and
// from the computer keys: every strike must do what a click on the same key
// does, in every mode, and the options and the indicator beside the fixed
// layout must keep out of its way.

#include "fakemidiinput.h"
#include "formfixture.h"
#include "mainwindow/drillcontroller.h"
#include "mainwindow/form1.h"
#include "midiin/midiinhub.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <memory>

namespace
{

// The port that tests plug, play and unplug. Sharing one record means a note comes from the same
// port the window saw being plugged in.
const MidiInPort kPiano = AlsaPort("Digital Piano:Digital Piano MIDI 1 20:0");

// The three routes to a key. strike() and release() turn each of them into real input, and run()
// picks the AnswerSource it expects from the same value.
enum class Way { Click, Instrument, ComputerKey };

// A window with a piano plugged in before start.
struct InputFixture {
    FormFixture fx;
    FakeMidiInput input;
    RecordingHistory history;
    // Declared last so that it is destroyed first: fx.env holds plain pointers to input and
    // history, which must outlive the window.
    std::unique_ptr<TForm1> form;

    InputFixture()
    {
        // The port is plugged in and the env pointers are set before the window is built, because
        // the constructor takes the env. No later poll is needed for the piano to play.
        input.plug(kPiano);
        fx.env.midiIn = &input;
        fx.env.history = &history;
        form = std::make_unique<TForm1>(fx.env);
        form->show();
        // Whatever was sent during start-up is dropped, so a test compares just the messages its
        // own strikes caused.
        fx.midi.sent.clear();
    }
    BevelPanel *key(const QString &name) { return KeyNamed(*form, name); }
    // Looks inside panWord, the staff panel. There is no null check on the panel, so it must
    // exist, and a misspelt child name gives a null pointer to the caller.
    QWidget *staff(const char *name) { return form->findChild<QWidget *>("panWord")->findChild<QWidget *>(name); }
    QCheckBox *check(const char *name) { return form->findChild<QCheckBox *>(name); }
    // Sends the event straight to the window and not to the focus widget, so it works whatever has
    // the focus. sendEvent() is synchronous: the effects can be checked as soon as this returns.
    void typeKey(int key, bool press = true, bool autoRepeat = false)
    {
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(form.get(), &e);
    }
    // The computer key that plays `note`, moving the range there first.
    int computerKeyFor(int note)
    {
        // Middle C is 60, and 60 / 12 - 1 = 4; C2 is 36 and gives 2. The clamp matters at the
        // ends: without it the loops below could wait for an octave the range does not reach, and
        // would not end.
        const int octave = std::clamp(note / 12 - 1, kLowestRangeOctave, kHighestRangeOctave);
        // One press and release per step, with the position read again each time. The comma joins
        // the two calls into the single statement the loop repeats.
        while (form->computerKeys().rangeOctave() < octave)
            typeKey(Qt::Key_PageUp), typeKey(Qt::Key_PageUp, false);
        while (form->computerKeys().rangeOctave() > octave)
            typeKey(Qt::Key_PageDown), typeKey(Qt::Key_PageDown, false);
        // The first match in table order wins. That matters where two computer keys play one note,
        // as the comma and Q both play C5 while the range starts at C4.
        for (const ComputerKey &k : ComputerKeyTable())
            if (form->computerKeys().rangeStart() + k.offset == note)
                return k.key;
        // No computer key gives this note at the chosen range; 0 stands for no key found.
        return 0;
    }
    // The name must be that of a key on the keyboard, since the optional note is dereferenced
    // unchecked. The matching release() must follow with the same way and name.
    void strike(Way way, const QString &name)
    {
        const int note = *form->noteTable().MidiNoteOfKey(name);
        switch (way) {
        case Way::Click:
            QTest::mousePress(key(name), Qt::LeftButton);
            break;
        case Way::Instrument:
            // Velocity 64 is 0x40, the velocity a click sends, so C4 played here and C4 clicked
            // both give 0x00403C90 and can be compared as they are.
            input.play(kPiano, 0x90, std::uint8_t(note), 64);
            break;
        case Way::ComputerKey:
            // May first type Page Up or Page Down to move the range. Those keys must send nothing,
            // or the messages would differ from a click's.
            typeKey(computerKeyFor(note));
            break;
        }
    }
    void release(Way way, const QString &name)
    {
        const int note = *form->noteTable().MidiNoteOfKey(name);
        switch (way) {
        case Way::Click:
            QTest::mouseRelease(key(name), Qt::LeftButton);
            break;
        case Way::Instrument:
            input.play(kPiano, 0x80, std::uint8_t(note), 0);
            break;
        case Way::ComputerKey:
            // After strike() the range already reaches the note, so this finds the same key again
            // without moving the range between press and release.
            typeKey(computerKeyFor(note), false);
            break;
        }
    }
};

// What a strike left behind, as far as the user can see or hear it.
struct Seen {
    // Messages in the order sent. For the instrument, run() leaves out the Note Off that is
    // expected on release, since a click has none yet at that moment.
    std::vector<std::uint32_t> sent;
    int headTop = 0;
    bool headShown = false;
    // Object names of the staff bars that are not hidden, gathered in a fixed order so that two
    // lists can be compared directly.
    QStringList bars;
    bool markShown = false;
    // Copied whether or not the mark is visible, so a wrong character behind a hidden mark also
    // counts as a difference.
    QChar mark;
    bool timerRunning = false;
    // Looks read between the strike and the release; the released ones below are read after it.
    BevelPanel::Bevel heldBevel = BevelPanel::Bevel::None;
    QColor heldColour, heldFont;
    BevelPanel::Bevel releasedBevel = BevelPanel::Bevel::None;
    QColor releasedFont;
    // Filled in when the timer was left running, after its tick has been called by hand. It also
    // carries the complaint about a badly kept answer, which makes that part of the comparison.
    QString nextQuestion;

    // The defaulted comparison covers each member, so a new field is compared without further
    // work. toString() has to be extended by hand, or a difference in that field would not show in
    // the output.
    bool operator==(const Seen &) const = default;
};

// QCOMPARE prints a difference through this.
char *toString(const Seen &s)
{
    QString text = QStringLiteral("sent");
    // Eight hex digits with leading zeros, so a Note On for middle C prints as 00403c90.
    for (std::uint32_t m : s.sent)
        text += QStringLiteral(" %1").arg(m, 8, 16, QLatin1Char('0'));
    text += QStringLiteral(" head %1%2 bars %3 mark %4%5 timer %6 held %7/%8/%9 released %10/%11 next %12")
                .arg(s.headTop)
                .arg(s.headShown ? "" : " hidden")
                .arg(s.bars.join(','))
                .arg(s.mark)
                .arg(s.markShown ? "" : " hidden")
                .arg(s.timerRunning)
                .arg(int(s.heldBevel))
                .arg(s.heldColour.name(), s.heldFont.name())
                .arg(int(s.releasedBevel))
                .arg(s.releasedFont.name(), s.nextQuestion);
    // The test framework takes over the returned text and frees it with delete[], which is what
    // qstrdup() allocates for.
    return qstrdup(qPrintable(text));
}

} // namespace

// The tests build their windows as local variables, so no mode, option or held key carries over
// from one test to the next. run() is the shared engine behind strikesActAsClicks().
class InputTest : public QObject
{
    Q_OBJECT

    Seen run(Way way, int mode, const QString &keyName, bool listening, bool namesShown)
    {
        // A new window for each call. Results from two ways can match only if the same steps lead
        // the drill to the same questions in both windows.
        InputFixture f;
        if (namesShown)
            QTest::mouseClick(f.check("cbShowKey"), Qt::LeftButton);
        // Mode 0 means that no mode button is pressed, which is the state the window starts in.
        if (mode > 0)
            QTest::mouseClick(ModeButton(*f.form, mode), Qt::LeftButton);
        if (listening)
            QTest::mouseClick(f.check("cbListen"), Qt::LeftButton);
        // The word "asked" can be resolved only now: the question exists once the mode button has
        // started the drill.
        const QString name = keyName == QLatin1String("asked") ? f.form->CurrentNote() : keyName;
        // Cleared again because a mode button sends a reset and an instrument change of its own,
        // which are not part of the strike.
        f.fx.midi.sent.clear();
        Seen seen;
        f.strike(way, name);
        // Must be read before the release, which puts the key's look back.
        seen.heldBevel = f.key(name)->bevel();
        seen.heldColour = f.key(name)->color();
        seen.heldFont = f.key(name)->fontColor();
        f.release(way, name);
        seen.releasedBevel = f.key(name)->bevel();
        seen.releasedFont = f.key(name)->fontColor();
        for (std::uint32_t m : f.fx.midi.sent) {
            // The instrument's key stops sounding when let go; a click rings
            // on for its minimum, which the test's clock never reaches.
            if (way == Way::Instrument && (m & 0xF0) == 0x80) {
                // The low two bytes are the status and the note: for C4, 0x80 | 60 << 8 is 0x3C80.
                // The release velocity in the third byte is left out of the check.
                if ((m & 0xFFFF) != (0x80u | (unsigned(*f.form->noteTable().MidiNoteOfKey(name)) << 8)))
                    seen.sent.push_back(m); // a wrong Note Off shows as a difference
                continue;
            }
            seen.sent.push_back(m);
        }
        // The staff is read after the release, so what is recorded is what remains on it once the
        // key is up.
        QWidget *head = f.staff("lbS");
        seen.headTop = head->y();
        seen.headShown = !head->isHidden();
        for (const char *bar : {"sp1", "sp2", "sp3", "sp4", "spd1", "spd2", "spd3"})
            if (!f.staff(bar)->isHidden())
                seen.bars << QLatin1String(bar);
        seen.markShown = !f.staff("lbRes")->isHidden();
        seen.mark = f.form->MarkChar();
        seen.timerRunning = f.form->findChild<QTimer *>("tmr1")->isActive();
        // The tick is called directly, so the test need not wait for real time. It comes after the
        // staff and the mark were read, because it may change them.
        if (seen.timerRunning) {
            f.form->tmr1Timer();
            seen.nextQuestion = f.form->CurrentNote();
        }
        // The history keeps how each drill answer was given.
        if (mode == 1) {
            const AnswerSource expected = way == Way::Instrument    ? AnswerSource::MidiKeyboard
                                          : way == Way::ComputerKey ? AnswerSource::ComputerKeyboard
                                                                    : AnswerSource::Mouse;
            // The count is tested first, so back() is not called on an empty history. One strike
            // must leave exactly one answer, with the source that fits the way it was given.
            if (f.history.answers.size() != 1 || f.history.answers.back().answer.source != expected)
                seen.nextQuestion += QStringLiteral(" (answer not kept with its source)");
        }
        return seen;
    }

  private slots:
    // Mode 0 is no mode, 1 the drill and 3 free practice. The key is a name on the keyboard, or
    // "asked" for whatever the drill wants at that moment.
    void strikesActAsClicks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("namesShown");
        QTest::newRow("no mode, white key") << 0 << "E4" << false << false;
        QTest::newRow("no mode, black key") << 0 << "#F4" << false << false;
        QTest::newRow("no mode, names shown") << 0 << "G4" << false << true;
        QTest::newRow("drill, the asked note") << 1 << "asked" << false << false;
        // C2 is not among the notes the drill asks, so this strike is wrong whatever the question
        // is.
        QTest::newRow("drill, a wrong key") << 1 << "C2" << false << false;
        QTest::newRow("drill, a black key") << 1 << "#C4" << false << false;
        QTest::newRow("listening, the asked note") << 1 << "asked" << true << false;
        QTest::newRow("free practice, C4") << 3 << "C4" << false << false;
        // C7 is note 96, the last key. For the computer keys it gives octave 7 before clamping, so
        // this row also tries the top of the movable range.
        QTest::newRow("free practice, top key") << 3 << "C7" << false << false;
        QTest::newRow("free practice, black key") << 3 << "#C4" << false << false;
        QTest::newRow("free practice, names shown") << 3 << "A5" << false << true;
    }
    void strikesActAsClicks()
    {
        QFETCH(int, mode);
        QFETCH(QString, key);
        QFETCH(bool, listening);
        QFETCH(bool, namesShown);
        // The click is the reference the other two are measured against. Each row therefore builds
        // three windows.
        const Seen click = run(Way::Click, mode, key, listening, namesShown);
        QCOMPARE(run(Way::Instrument, mode, key, listening, namesShown), click);
        QCOMPARE(run(Way::ComputerKey, mode, key, listening, namesShown), click);
    }

    // Checks how messages from the instrument are passed on: they come in on channel 4 and go out
    // on channel 1, with controller and velocity values kept.
    void instrumentSoundsAsPlayed()
    {
        InputFixture f;
        f.input.play(kPiano, 0xB3, 64, 127); // pedal down, on the instrument's channel 4
        f.input.play(kPiano, 0x93, 60, 100);
        QCOMPARE(f.key("C4")->bevel(), BevelPanel::Bevel::Lowered);
        // A Note On with velocity 0 counts as a Note Off in MIDI, and many instruments send it
        // that way, so it must raise the key.
        f.input.play(kPiano, 0x93, 60, 0);
        QCOMPARE(f.key("C4")->bevel(), BevelPanel::Bevel::Raised);
        // The pedal and the velocity as played; the Note Off on the release,
        // not after a click's minimum ring.
        const std::vector<std::uint32_t> expected{0x007F40B0, 0x00643C90, 0x00403C80};
        // The status is the lowest byte: 0x007F40B0 is B0 40 7F, pedal controller 64 at 127. In
        // 0x00643C90 the note is 0x3C, or 60, and the velocity 0x64, or 100. The clock has not
        // moved, so the Note Off did not wait.
        QCOMPARE(f.fx.midi.sent, expected);

        // A click on the same key rings its minimum as always.
        f.fx.midi.sent.clear();
        QTest::mouseClick(f.key("C4"), Qt::LeftButton);
        QCOMPARE(f.fx.midi.sent, std::vector<std::uint32_t>{0x00403C90});
        // One millisecond short of the minimum: releaseDue() must find nothing to end. It is
        // called by hand because the clock is a fake one, which the test moves itself.
        f.fx.clock.advance(NoteOffSchedule::kMinRingMs - 1);
        f.form->sounder().releaseDue();
        QCOMPARE(f.fx.midi.sent.size(), size_t(1));
        f.fx.clock.advance(1);
        // Exactly at the minimum the note is due, so the limit itself counts as reached.
        f.form->sounder().releaseDue();
        QCOMPARE(f.fx.midi.sent.back(), 0x00403C80u);
    }

    // A mode button silences everything; a key still held on the instrument
    // is let go without a stray Note Off when it comes up.
    void modeButtonSilencesHeldInstrumentKeys()
    {
        InputFixture f;
        f.input.play(kPiano, 0x90, 62, 70);
        QTest::mouseClick(ModeButton(*f.form, 3), Qt::LeftButton);
        // Drops the messages of the mode button, so that anything left afterwards comes from
        // letting the key go.
        f.fx.midi.sent.clear();
        f.input.play(kPiano, 0x80, 62, 0);
        QVERIFY(f.fx.midi.sent.empty());
        QCOMPARE(f.key("D4")->bevel(), BevelPanel::Bevel::Raised);
    }

    // With the option on, strikes from the instrument still move the keys and the staff but send
    // nothing to the program's own synthesiser.
    void instrumentThatSoundsItself()
    {
        InputFixture f;
        auto *option = f.check("cbLocalSound");
        QCOMPARE(option->text(), QStringLiteral("用电子琴自带的声音"));
        QVERIFY(!option->isChecked());
        QTest::mouseClick(option, Qt::LeftButton);
        // The mode is chosen after the option, which shows that changing the mode does not switch
        // the option off again.
        QTest::mouseClick(ModeButton(*f.form, 3), Qt::LeftButton);
        f.fx.midi.sent.clear();

        f.input.play(kPiano, 0xB0, 64, 127);
        f.input.play(kPiano, 0x90, 64, 90);
        QCOMPARE(f.key("E4")->bevel(), BevelPanel::Bevel::Lowered); // still pressed and shown
        QCOMPARE(f.staff("lbS")->y(), 75);
        f.input.play(kPiano, 0x80, 64, 0);
        // Neither the pedal, the Note On nor the Note Off may have been passed on.
        QVERIFY(f.fx.midi.sent.empty());

        // Clicks and computer keys still sound.
        QTest::mouseClick(f.key("E4"), Qt::LeftButton);
        f.typeKey(Qt::Key_Z);
        f.typeKey(Qt::Key_Z, false);
        // 0x40 is 64, the clicked E4, and 0x3C is 60, the C4 that Z plays at the starting range.
        // No Note Off is listed because the clock stands still and the minimum ring is not over.
        const std::vector<std::uint32_t> expected{0x00404090, 0x00403C90};
        QCOMPARE(f.fx.midi.sent, expected);

        // Switched off while a key is down: its release does not stop a note
        // the program never started.
        f.input.play(kPiano, 0x90, 67, 90);
        // Clears the option between the strike and its release. What counts is whether the note
        // was started here, not how the option stands when the key comes up.
        QTest::mouseClick(option, Qt::LeftButton);
        f.fx.midi.sent.clear();
        f.input.play(kPiano, 0x80, 67, 0);
        QVERIFY(f.fx.midi.sent.empty());
    }

    void notesBeyondTheKeyboardAreToldOnce()
    {
        InputFixture f;
        auto *status = f.form->findChild<QLabel *>("st");
        // The keyboard runs from 36 to 96, so 35 lies just below its lowest key. It is named on
        // the status line and not sent.
        f.input.play(kPiano, 0x90, 35, 80);
        QCOMPARE(status->text(), QStringLiteral("超出键盘范围：B1"));
        QVERIFY(f.fx.midi.sent.empty());
        // Puts another text in place, so that a second message for the same note would be seen to
        // overwrite it.
        status->setText(QStringLiteral("通过演奏查看对应音符"));
        f.input.play(kPiano, 0x90, 35, 80);
        QCOMPARE(status->text(), QStringLiteral("通过演奏查看对应音符"));
        // 98 is two semitones above the top key. A different note out of range is still reported
        // after the first one has been.
        f.input.play(kPiano, 0x90, 98, 80);
        QCOMPARE(status->text(), QStringLiteral("超出键盘范围：D7"));
    }

    // Follows keys held into the reveal, struck during it and let go during it, then checks which
    // are down once it has ended.
    void nothingAnswersWhileTheRightKeyIsShown()
    {
        InputFixture f;
        QTest::mouseClick(ModeButton(*f.form, 1), Qt::LeftButton);
        f.input.play(kPiano, 0x90, 36, 80); // C2 is never asked: wrong
        QCOMPARE(f.form->MarkChar(), QLatin1Char('O'));
        // Note 40 is E2. It is not let go anywhere in this test, so the window must still show it
        // pressed at the end.
        f.input.play(kPiano, 0x90, 40, 80); // held into the reveal
        f.typeKey(Qt::Key_X);               // held into the reveal too
        f.fx.midi.sent.clear();
        const size_t answered = f.history.answers.size(); // all three, wrong
        // Calls the tick by hand. After the wrong answers it starts the reveal and does not go
        // straight to the next question.
        f.form->tmr1Timer();
        QVERIFY(f.form->drill().revealing());
        f.input.play(kPiano, 0x90, 60, 80);
        // C2 was struck before the reveal and comes up during it. The window has to keep track of
        // that, or the key would look pressed afterwards.
        f.input.play(kPiano, 0x80, 36, 0);
        // The learner plays the key shown as right and lets it go: it stays shown.
        const QString right = f.form->drill().CurrentNote();
        const int rightNote = *f.form->noteTable().MidiNoteOfKey(right);
        BevelPanel *rightKey = KeyNamed(*f.form, right);
        QCOMPARE(rightKey->bevel(), BevelPanel::Bevel::Lowered);
        f.input.play(kPiano, 0x90, std::uint8_t(rightNote), 80);
        f.input.play(kPiano, 0x80, std::uint8_t(rightNote), 0);
        QCOMPARE(rightKey->bevel(), BevelPanel::Bevel::Lowered);
        // Only Note Ons are ruled out. Note Offs for keys let go in the meantime may appear.
        for (std::uint32_t m : f.fx.midi.sent)
            QVERIFY2((m & 0xFF) != 0x90, "a key played during the reveal sounded");
        QCOMPARE(f.key("C4")->bevel(), BevelPanel::Bevel::Raised);
        // Neither middle C nor the key shown as right may have been counted as an answer.
        QCOMPARE(f.history.answers.size(), answered);

        auto *revealTimer = f.form->findChild<QTimer *>("tmrReveal");
        // Stopped so that it cannot fire by itself while the next lines end the reveal by hand.
        revealTimer->stop();
        f.form->FlushUserInput();
        f.fx.input.drain();
        QVERIFY(!f.form->drill().revealing());
        QCOMPARE(f.key("C2")->bevel(), BevelPanel::Bevel::Raised);
        QCOMPARE(f.key("E2")->bevel(), BevelPanel::Bevel::Lowered); // still held on the instrument
        QCOMPARE(f.key("D4")->bevel(), BevelPanel::Bevel::Raised);  // its release was swallowed
        // The computer key let go during the reveal strikes again at once.
        f.typeKey(Qt::Key_X);
        QCOMPARE(f.key("D4")->bevel(), BevelPanel::Bevel::Lowered);
        // One more answer than before the reveal: with the reveal over, strikes are judged again.
        QCOMPARE(f.history.answers.size(), answered + 1);
        QCOMPARE(f.history.answers.back().answer.source, AnswerSource::ComputerKeyboard);
    }

    // While a key is held, repeats must neither sound, lift the key nor strike again. A release
    // without the repeat mark is what ends it.
    void autoRepeatNeverStrikesTwice()
    {
        InputFixture f;
        QTest::mouseClick(ModeButton(*f.form, 1), Qt::LeftButton);
        f.fx.midi.sent.clear();
        f.typeKey(Qt::Key_C);
        for (int i = 0; i < 5; ++i) {
            // On some platforms Qt delivers auto-repeat as pairs of release and press, both marked
            // as repeats. Taking that release for a real one would raise the key and let the next
            // press strike.
            f.typeKey(Qt::Key_C, false, true);
            f.typeKey(Qt::Key_C, true, true);
        }
        QCOMPARE(f.fx.midi.sent, std::vector<std::uint32_t>{0x00404090});
        QCOMPARE(f.key("E4")->bevel(), BevelPanel::Bevel::Lowered);
        f.typeKey(Qt::Key_C, false);
        QCOMPARE(f.key("E4")->bevel(), BevelPanel::Bevel::Raised);
    }

    void listBoxKeepsItsKeys()
    {
        InputFixture f;
        f.form->activateWindow();
        // A widget can have the application's focus only in the active window, so the focus check
        // below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        auto *instruments = f.form->findChild<QComboBox *>("cbYS");
        instruments->setFocus();
        QCOMPARE(QApplication::focusWidget(), instruments);
        // A mix of keys that would play notes and keys that would move the range, had the window
        // taken them from the list.
        for (int key : {int(Qt::Key_Z), int(Qt::Key_Q), int(Qt::Key_2), int(Qt::Key_Left), int(Qt::Key_PageUp)})
            QTest::keyClick(instruments, Qt::Key(key));
        // Other messages are allowed here, since these keys may change the choice in the list.
        // What must not appear is a Note On.
        for (std::uint32_t m : f.fx.midi.sent)
            QVERIFY2((m & 0xF0) != 0x90, "a key typed into the list played");
        QCOMPARE(f.form->computerKeys().rangeOctave(), kStartRangeOctave);

        // Elsewhere the arrows move the range.
        auto *showNames = f.check("cbShowKey");
        showNames->setFocus();
        QTest::keyClick(showNames, Qt::Key_Left);
        // One press of Left moves the range down by one octave, so Z now plays 48, or 0x30, where
        // it played 60 before.
        QCOMPARE(f.form->computerKeys().rangeOctave(), kStartRangeOctave - 1);
        QTest::keyClick(showNames, Qt::Key_Z);
        QCOMPARE(f.fx.midi.sent.back(), 0x00403090u); // C3
        QVERIFY(!showNames->isChecked());             // and did nothing to the box
    }

    void computerKeysShownOnTheKeys()
    {
        InputFixture f;
        auto *option = f.check("cbPcKeys");
        QCOMPARE(option->text(), QStringLiteral("显示电脑键位"));
        QVERIFY(!option->isChecked());
        // A key with no label and a label with empty text both read as an empty string, so the
        // checks below do not depend on how a label is taken away.
        auto label = [&f](const char *key) {
            auto *l = f.key(QLatin1String(key))->findChild<QLabel *>("pcKey");
            return l ? l->text() : QString();
        };
        QCOMPARE(label("C4"), QString());
        QTest::mouseClick(option, Qt::LeftButton);
        QCOMPARE(label("C4"), QStringLiteral("Z"));
        QCOMPARE(label("#C4"), QStringLiteral("S"));
        // Two computer keys play C5 at this range, so the label has to name both.
        QCOMPARE(label("C5"), QStringLiteral(",/Q"));
        QCOMPARE(label("C6"), QStringLiteral("I"));
        QCOMPARE(label("B3"), QString());
        f.typeKey(Qt::Key_PageDown);
        QCOMPARE(label("C3"), QStringLiteral("Z"));
        // With the range starting at C3, C6 is no longer reached and must lose the letter it had.
        QCOMPARE(label("C6"), QString());
        // Clicks still reach the key under its label.
        QTest::mouseClick(f.key("C3"), Qt::LeftButton, {}, QPoint(12, 140));
        // 0x30 is 48, C3. The click lands near the foot of the key, and the label must let it
        // through.
        QCOMPARE(f.fx.midi.sent.back(), 0x00403090u);
        QTest::mouseClick(option, Qt::LeftButton);
        QCOMPARE(label("C3"), QString());
    }

    void indicatorFollowsTheInstruments()
    {
        FormFixture fx;
        FakeMidiInput input;
        fx.env.midiIn = &input;
        TForm1 form(fx.env);
        auto *indicator = form.findChild<QLabel *>("lbMidi");
        QCOMPARE(indicator->text(), QStringLiteral("未连接 MIDI 设备"));
        input.plug(kPiano);
        // Looks for changes at once, so the test does not wait for the hub to notice the new port
        // by itself.
        form.midiHub().poll();
        // Only the instrument's name is shown, not the rest of the long port name.
        QCOMPARE(indicator->text(), QStringLiteral("MIDI：Digital Piano"));
        input.unplug(kPiano);
        form.midiHub().poll();
        QCOMPARE(indicator->text(), QStringLiteral("未连接 MIDI 设备"));
    }

    // Having no MIDI input is a normal way to run: no error dialog, the same indicator text as
    // with nothing plugged in, and a hub that can still be asked for its ports.
    void noMidiInputAtAll()
    {
        FormFixture fx; // no MIDI input given
        TForm1 form(fx.env);
        QVERIFY(fx.dialogs.errors.isEmpty());
        QCOMPARE(form.findChild<QLabel *>("lbMidi")->text(), QStringLiteral("未连接 MIDI 设备"));
        QVERIFY(form.midiHub().openPorts().empty());
    }

    // The new widgets take free room only: none overlaps a widget of the design.
    void newWidgetsLeaveTheLayoutAlone()
    {
        InputFixture f;
        for (const char *name : {"cbPcKeys", "cbLocalSound", "lbMidi"}) {
            auto *added = f.form->findChild<QWidget *>(name);
            QVERIFY2(added, name);
            QVERIFY(added->isVisibleTo(f.form.get()));
            // The size hint includes the room the text needs with the current font, so a narrower
            // widget would cut it.
            QVERIFY2(added->width() >= added->sizeHint().width(), name); // its text is not cut
            const QWidget *parent = added->parentWidget();
            // Siblings share one coordinate system, so their geometries can be compared directly.
            // Hidden ones are skipped, as they cover nothing.
            for (const QObject *o : parent->children()) {
                const auto *sibling = qobject_cast<const QWidget *>(o);
                if (!sibling || sibling == added || sibling->isHidden())
                    continue;
                QVERIFY2(!sibling->geometry().intersects(added->geometry()),
                         qPrintable(QStringLiteral("%1 overlaps %2").arg(name, sibling->objectName())));
            }
            // A child is clipped to its parent, so a widget reaching past the edge would be partly
            // invisible even with no sibling in its way.
            QVERIFY(parent->rect().contains(added->geometry()));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(InputTest)
#include "test_input.moc"
