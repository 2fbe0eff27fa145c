// SPDX-License-Identifier: GPL-3.0-or-later
// The training and test windows played from an instrument (a fake MIDI input
// behind the main window) and from the computer keys: chords from keys held
// together, the instrument's own sound, the indicator beside the finish button.

#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "fakemidiinput.h"
#include "formfixture.h"
#include "mainwindow/form1.h"
#include "midiin/midiinhub.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace
{

// Feeds notes and key presses in at the edges of the running main window and reads the results at
// the far side: the session's verdict, the recorded history, the MIDI messages sent out and the
// bevels of the drawn keys. init() builds a whole window for each test, open() starts an exercise
// from its button, and play() sends raw messages as this piano. Questions come from a fixed seed,
// and the clock stands still until a test moves it, so nothing depends on real time.
const MidiInPort kPiano = AlsaPort("Digital Piano:Digital Piano MIDI 1 20:0");

} // namespace

class ExerciseInputTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<FakeMidiInput> input;
    std::unique_ptr<ManualTimeSource> clock;
    std::unique_ptr<SeededRandom> random;
    std::unique_ptr<RecordingHistory> history;
    // Declared last so that it is also destroyed first if cleanup() has not run; the objects above
    // are handed to it.
    std::unique_ptr<TForm1> form;

    // Opens the exercise and starts it with "开始".
    template <class W> W *open(const char *button)
    {
        // Clicks the button on the main window, then looks for the first child of type W. The
        // result is null if no such window appeared, so callers check it or rely on the window
        // being there.
        QTest::mouseClick(form->findChild<QWidget *>(button), Qt::LeftButton);
        W *w = form->findChild<W *>();
        if (w) {
            w->show();
            QTest::mouseClick(w->template findChild<QPushButton *>(QStringLiteral("btnStart")), Qt::LeftButton);
        }
        return w;
    }
    // The values are narrowed to bytes, so notes and velocities must be MIDI data values from 0 to
    // 127.
    void play(std::uint8_t status, int note, int velocity)
    {
        input->play(kPiano, status, std::uint8_t(note), std::uint8_t(velocity));
    }

  private slots:
    // Runs before each test. The history and the input have to be in the environment before
    // envWith() is called, because the form is built from its result.
    void init()
    {
        fx = std::make_unique<FormFixture>();
        input = std::make_unique<FakeMidiInput>();
        clock = std::make_unique<ManualTimeSource>();
        random = std::make_unique<SeededRandom>(77);
        history = std::make_unique<RecordingHistory>();
        input->plug(kPiano);
        fx->env.history = history.get();
        fx->env.midiIn = input.get();
        form = std::make_unique<TForm1>(fx->envWith(*random, *clock, fx->saveChooser));
        form->show();
    }
    void cleanup()
    {
        // The form goes before the objects it was given, and the fixture, whose environment points
        // at two of them, goes last.
        form.reset();
        history.reset();
        random.reset();
        clock.reset();
        input.reset();
        fx.reset();
    }

    void chordFromKeysHeldTogether()
    {
        form->findChild<QRadioButton *>("rbMix")->setChecked(true);
        auto *training = open<TrainingWindow>("Panel68");
        QVERIFY(training);
        // A copy, so the notes can still be compared after the session has moved past this
        // question.
        const Question chord = training->session().question();
        QVERIFY(chord.isChord());
        // Drops whatever opening the exercise sent, so that the list holds the played keys alone.
        fx->midi.sent.clear();
        for (const StaffNote &n : chord.notes) {
            QVERIFY(!training->session().last()); // open until every key is down
            play(0x90, n.midi(), 70);
        }
        QVERIFY(training->session().last());
        QVERIFY(training->session().last()->right);
        QCOMPARE(history->answers.size(), size_t(1));
        QCOMPARE(history->answers.back().answer.source, AnswerSource::MidiKeyboard);
        std::vector<std::uint32_t> expected;
        for (const StaffNote &n : chord.notes) {
            // Status in the low byte, note above it, velocity above that. Velocity 70 is 0x46, so
            // middle C (60, 0x3C) would be 0x00463C90.
            expected.push_back(0x00460090u | (unsigned(n.midi()) << 8));
            QCOMPARE(training->key(n.keyName())->bevel(), BevelPanel::Bevel::Lowered);
        }
        QCOMPARE(fx->midi.sent, expected);
        for (const StaffNote &n : chord.notes)
            play(0x80, n.midi(), 0);
        for (const StaffNote &n : chord.notes)
            QCOMPARE(training->key(n.keyName())->bevel(), BevelPanel::Bevel::Raised);
        // Each key let go stops sounding at once, as played.
        QCOMPARE(fx->midi.sent.size(), 2 * chord.notes.size());
        // The first half of the list is the note-ons checked above, so the releases start at index
        // chord.notes.size(). Masking with 0xF0 leaves the message type without its channel.
        for (size_t i = chord.notes.size(); i < fx->midi.sent.size(); ++i)
            QCOMPARE(fx->midi.sent[i] & 0xF0, 0x80u);
    }

    void strayKeyInAChordIsWrong()
    {
        form->findChild<QRadioButton *>("rbMix")->setChecked(true);
        auto *test = open<TestWindow>("Panel70");
        const Question chord = test->session().question();
        play(0x90, chord.notes.front().midi(), 70);
        // One semitone above the chord's last note. The verdict must come with this key, without
        // waiting for the rest of the chord.
        play(0x90, chord.notes.back().midi() + 1, 70);
        QVERIFY(test->session().last());
        QVERIFY(!test->session().last()->right);
    }

    void computerKeysPlayTheExercise()
    {
        auto *training = open<TrainingWindow>("Panel68");
        const Question q = training->session().question();
        QVERIFY(!q.isChord());
        const int note = q.notes.front().midi();
        // Move the range onto the asked note, then strike it.
        ComputerKeyboard &keys = form->computerKeys();
        // Sends the event straight to the window and returns once it has been handled, so results
        // can be read on the next line and keyboard focus plays no part.
        auto send = [training](int key, bool press) {
            QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(training, &e);
        };
        // Middle C, 60, gives 60 / 12 - 1 = 4. The clamp keeps the goal among the octaves the
        // range can take, so the loop below can reach it.
        const int octave = std::clamp(note / 12 - 1, kLowestRangeOctave, kHighestRangeOctave);
        while (keys.rangeOctave() != octave) {
            const int key = keys.rangeOctave() < octave ? Qt::Key_PageUp : Qt::Key_PageDown;
            send(key, true);
            send(key, false);
        }
        int key = 0;
        // Takes the first key whose offset from the range's start lands on the note; 0 means that
        // none was found.
        for (const ComputerKey &k : ComputerKeyTable())
            if (keys.rangeStart() + k.offset == note && !key)
                key = k.key;
        QVERIFY(key);
        send(key, true);
        send(key, true); // a second press without a release: the key is still down
        QVERIFY(training->session().last());
        QVERIFY(training->session().last()->right);
        QCOMPARE(history->answers.size(), size_t(1));
        QCOMPARE(history->answers.back().answer.source, AnswerSource::ComputerKeyboard);
        QCOMPARE(training->session().last()->pressed(), std::set<int>{note});
        fx->midi.sent.clear();
        send(key, false);
        QCOMPARE(training->key(q.notes.front().keyName())->bevel(), BevelPanel::Bevel::Raised);
        // Like a click it rings its minimum, then ends.
        QVERIFY(fx->midi.sent.empty());
        clock->advance(NoteOffSchedule::kMinRingMs);
        // The clock is moved by hand, so the release is asked for by hand too. The note-off
        // carries velocity 0x40; for note 60 it is 0x00403C80. It is counted, not compared with
        // the whole list, because other notes may end in the same call.
        form->sounder().releaseDue();
        QVERIFY(std::ranges::count(fx->midi.sent, 0x00400080u | (unsigned(note) << 8)) == 1);
        // The main window's keys were left alone.
        QCOMPARE(KeyNamed(*form, q.notes.front().keyName())->bevel(), BevelPanel::Bevel::Raised);
    }

    void instrumentThatSoundsItselfStillAnswers()
    {
        // Switched before the exercise opens. With the instrument making its own sound, the keys
        // must still be judged while nothing is sent out.
        QTest::mouseClick(form->findChild<QCheckBox *>("cbLocalSound"), Qt::LeftButton);
        auto *test = open<TestWindow>("Panel70");
        const Question q = test->session().question();
        fx->midi.sent.clear();
        for (const StaffNote &n : q.notes)
            play(0x90, n.midi(), 70);
        QVERIFY(test->session().last() && test->session().last()->right);
        QVERIFY(fx->midi.sent.empty());
    }

    void indicatorBesideTheFinishButton()
    {
        auto *training = open<TrainingWindow>("Panel68");
        auto *indicator = training->findChild<QLabel *>("lbMidi");
        QVERIFY(indicator);
        QCOMPARE(indicator->text(), QStringLiteral("MIDI：Digital Piano"));
        const QRect finish = training->findChild<QWidget *>("btnFinish")->geometry();
        QVERIFY(!indicator->geometry().intersects(finish));
        QVERIFY(!indicator->geometry().intersects(training->findChild<QWidget *>("figures")->geometry()));
        input->unplug(kPiano);
        // Polls by hand so that the unplugging is noticed at once, without waiting for a timer.
        form->midiHub().poll();
        QCOMPARE(indicator->text(), QStringLiteral("未连接 MIDI 设备"));
    }
};

QTEST_MAIN(ExerciseInputTest)
#include "test_exercise_input.moc"
