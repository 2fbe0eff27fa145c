// SPDX-License-Identifier: GPL-3.0-or-later
// The drill controller on its own: what the feedback timer does with the
// mode, the reveal option and the answers given, driven by its timers, and
// how work due during a reveal waits for its end.

#include "desktopfakes.h"
#include "fakes.h"
#include "mainwindow/drillcontroller.h"
#include "notes/midimessage.h"
#include "notes/notetable.h"
#include "sound/midiout.h"
#include "sound/notesounder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(PracticeMode)
Q_DECLARE_METATYPE(Mark)

class DrillControllerTest : public QObject
{
    Q_OBJECT
    NoteTable notes;
    RecordingMidiOut port;
    std::unique_ptr<MidiOut> midi;
    std::int64_t now = 0;
    std::unique_ptr<NoteSounder> sounder;
    SeededRandom random{99};
    RecordingInputIgnoring input;
    PracticeMode mode = PracticeMode::Drill;
    DrillOptions options;
    std::unique_ptr<DrillController> drill;

    QTimer *tmr1() { return drill->findChild<QTimer *>(QStringLiteral("tmr1")); }
    QTimer *revealTimer() { return drill->findChild<QTimer *>(QStringLiteral("tmrReveal")); }
    // Fires a timer the way the event loop would: only if it runs.
    void fire(QTimer *timer, void (DrillController::*handler)())
    {
        QVERIFY(timer->isActive());
        (drill.get()->*handler)();
    }

  private slots:
    void init()
    {
        notes.BuildNoteTable();
        port = RecordingMidiOut();
        midi = std::make_unique<MidiOut>(port);
        midi->OpenMidiOut();
        now = 0;
        sounder = std::make_unique<NoteSounder>(*midi, [this] { return now; });
        input = RecordingInputIgnoring();
        mode = PracticeMode::Drill;
        options = DrillOptions();
        drill = std::make_unique<DrillController>(DrillController::Environment{
            .notes = notes,
            .sound = *sounder,
            .random = random,
            .input = input,
            .mode = [this] { return mode; },
            .options = [this] { return options; },
        });
    }
    void cleanup()
    {
        drill.reset();
        sounder.reset();
        midi.reset();
    }

    void timerTable_data()
    {
        QTest::addColumn<PracticeMode>("modeWhenFired");
        QTest::addColumn<bool>("reveal");
        QTest::addColumn<bool>("asked");          // a question was asked before the answers
        QTest::addColumn<QStringList>("answers"); // "right", "wrong", "black" (the black key above the asked note)
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<bool>("inputIgnored");
        QTest::addColumn<bool>("nextQuestion");

        const PracticeMode drillMode = PracticeMode::Drill;
        QTest::newRow("right") << drillMode << true << true << QStringList{"right"} << Mark::Tick << false << true;
        QTest::newRow("wrong, reveal on")
            << drillMode << true << true << QStringList{"wrong"} << Mark::Cross << true << true;
        QTest::newRow("wrong, reveal off")
            << drillMode << false << true << QStringList{"wrong"} << Mark::Cross << false << true;
        QTest::newRow("black key above the asked note")
            << drillMode << true << true << QStringList{"black"} << Mark::Cross << true << true;
        QTest::newRow("wrong then right: the tick decides")
            << drillMode << true << true << QStringList{"wrong", "right"} << Mark::Tick << false << true;
        QTest::newRow("right then wrong: the cross decides")
            << drillMode << true << true << QStringList{"right", "wrong"} << Mark::Cross << true << true;
        QTest::newRow("nothing asked yet: no key to reveal")
            << drillMode << true << false << QStringList{"wrong"} << Mark::Cross << false << true;
        QTest::newRow("left for free practice: the mark stays")
            << PracticeMode::FreePractice << true << true << QStringList{"wrong"} << Mark::Cross << false << false;
        QTest::newRow("left for no mode")
            << PracticeMode::None << true << true << QStringList{"right"} << Mark::Tick << false << false;
        QTest::newRow("help held") << PracticeMode::HelpHeld << false << true << QStringList{"wrong"} << Mark::Cross
                                   << false << false;
    }
    void timerTable()
    {
        QFETCH(PracticeMode, modeWhenFired);
        QFETCH(bool, reveal);
        QFETCH(bool, asked);
        QFETCH(QStringList, answers);
        QFETCH(Mark, mark);
        QFETCH(bool, inputIgnored);
        QFETCH(bool, nextQuestion);

        options.revealAfterWrong = reveal;
        QSignalSpy questions(drill.get(), &DrillController::questionAsked);
        QSignalSpy hidden(drill.get(), &DrillController::markHidden);
        QSignalSpy revealed(drill.get(), &DrillController::revealStarted);
        QSignalSpy released(drill.get(), &DrillController::revealEnded);
        if (asked)
            drill->NextQuestion();
        const QString note = drill->CurrentNote();
        const qsizetype askedBefore = questions.size();
        for (const QString &a : answers) {
            if (a == QLatin1String("right"))
                drill->Answer(note);
            else if (a == QLatin1String("black"))
                drill->Answer(QLatin1Char('#') + note);
            else
                drill->Answer(QStringLiteral("C2")); // never asked on the staff
        }
        QCOMPARE(drill->mark(), mark);
        mode = modeWhenFired;

        fire(tmr1(), &DrillController::tmr1Timer);
        QVERIFY(!tmr1()->isActive());
        QCOMPARE(input.ignoring, inputIgnored);
        QCOMPARE(drill->revealing(), inputIgnored);
        QCOMPARE(revealTimer()->isActive(), inputIgnored);
        if (inputIgnored) {
            QCOMPARE(revealed.size(), 1);
            QCOMPARE(revealed.at(0).at(0).toString(), note);
            QCOMPARE(questions.size(), askedBefore); // not before the reveal is over
            QVERIFY(hidden.isEmpty());               // the cross stays meanwhile
            fire(revealTimer(), &DrillController::FlushUserInput);
            QCOMPARE(input.stops, 1);
            QVERIFY(released.isEmpty()); // the queued input first
            input.drain();
            QCOMPARE(released.size(), 1);
            QCOMPARE(released.at(0).at(0).toString(), note);
            QVERIFY(!drill->revealing());
        } else {
            QVERIFY(revealed.isEmpty());
            QCOMPARE(input.starts, 0);
        }
        QCOMPARE(questions.size(), askedBefore + (nextQuestion ? 1 : 0));
        QCOMPARE(hidden.size(), nextQuestion ? 1 : 0);
        QVERIFY(!tmr1()->isActive());
    }

    // Work due during the reveal runs after it, once the next question is
    // asked and input counts again; outside a reveal it runs at once.
    void workDueDuringTheRevealWaits()
    {
        int ran = 0;
        drill->afterReveal([&] { ++ran; });
        QCOMPARE(ran, 1);

        drill->NextQuestion();
        drill->Answer(QStringLiteral("C2"));
        fire(tmr1(), &DrillController::tmr1Timer);
        QVERIFY(drill->revealing());
        QSignalSpy questions(drill.get(), &DrillController::questionAsked);
        bool afterQuestion = false;
        bool inputCounted = false;
        drill->afterReveal([&] {
            ++ran;
            afterQuestion = questions.size() == 1;
            inputCounted = !input.ignoring;
        });
        QCOMPARE(ran, 1);
        fire(revealTimer(), &DrillController::FlushUserInput);
        QCOMPARE(ran, 1);
        input.drain();
        QCOMPARE(ran, 2);
        QVERIFY(afterQuestion);
        QVERIFY(inputCounted);
    }

    // The questions play their note only with auto-play; a listening question
    // is said to be hidden.
    void questionsPlayAndShow_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("autoPlay");
        QTest::newRow("shown and played") << false << true;
        QTest::newRow("shown, silent") << false << false;
        QTest::newRow("listening") << true << true;
    }
    void questionsPlayAndShow()
    {
        QFETCH(bool, listening);
        QFETCH(bool, autoPlay);
        options.listening = listening;
        options.autoPlay = autoPlay;
        QSignalSpy questions(drill.get(), &DrillController::questionAsked);
        drill->NextQuestion();
        QCOMPARE(questions.size(), 1);
        const int index = questions.at(0).at(0).toInt();
        QCOMPARE(questions.at(0).at(1).toBool(), listening);
        QCOMPARE(drill->CurrentNote(), notes[index].name);
        const int note = notes[index].midi;
        const std::vector<std::uint32_t> played{NoteOnMessageForNote(note)};
        QCOMPARE(port.sent, autoPlay ? played : std::vector<std::uint32_t>{});

        // Nobody holds the asked note: it ends 1.5 s after it began.
        now = 1499;
        sounder->releaseDue();
        QCOMPARE(port.sent, autoPlay ? played : std::vector<std::uint32_t>{});
        now = 1500;
        sounder->releaseDue();
        const std::vector<std::uint32_t> playedAndEnded{NoteOnMessageForNote(note), NoteOffMessageForNote(note)};
        QCOMPARE(port.sent, autoPlay ? playedAndEnded : std::vector<std::uint32_t>{});
    }

    // Played again on request, silent or not, and ending 1.5 s after the
    // replay; nothing to play before the first question.
    void replay()
    {
        drill->ReplayQuestion();
        QVERIFY(port.sent.empty());
        options.autoPlay = false;
        drill->NextQuestion();
        const int note = notes.MidiNoteOfKey(drill->CurrentNote()).value();
        now = 1000;
        drill->ReplayQuestion();
        QCOMPARE(port.sent, std::vector<std::uint32_t>{NoteOnMessageForNote(note)});
        now = 2499;
        sounder->releaseDue();
        QCOMPARE(port.sent.size(), size_t(1));
        now = 2500;
        sounder->releaseDue();
        QCOMPARE(port.sent.back(), NoteOffMessageForNote(note));
    }

    // A window closed during the reveal does not leave the program deaf.
    void destroyedDuringTheReveal()
    {
        drill->NextQuestion();
        drill->Answer(QStringLiteral("C2"));
        fire(tmr1(), &DrillController::tmr1Timer);
        QVERIFY(input.ignoring);
        drill.reset();
        QCOMPARE(input.stops, 1);
    }

    // Closed after the reveal's end but before the queued input drained: the
    // release finds the controller gone and does nothing.
    void destroyedBeforeTheRelease()
    {
        drill->NextQuestion();
        drill->Answer(QStringLiteral("C2"));
        fire(tmr1(), &DrillController::tmr1Timer);
        fire(revealTimer(), &DrillController::FlushUserInput);
        const std::function<void()> release = input.pendingRelease;
        QVERIFY(release);
        drill.reset();
        port.sent.clear();
        release();
        QVERIFY(port.sent.empty()); // no question asked by a controller that is gone
    }
};

QTEST_MAIN(DrillControllerTest)
#include "test_drillcontroller.moc"
