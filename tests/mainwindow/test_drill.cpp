// SPDX-License-Identifier: GPL-3.0-or-later
// The note-reading drill in the window: questions, answers, the feedback
// timer, the reveal of the right key and listening practice. The timers are
// driven by calling their handlers; the reveal ignores input in name only
// unless a test hands in the real filter.

#include "formfixture.h"
#include "mainwindow/drillcontroller.h"
#include "mainwindow/form1.h"
#include "notes/midimessage.h"
#include "platform/inputignoring.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace
{

constexpr std::uint32_t kReset = RecordingMidiOut::kResetMarker;
constexpr std::uint32_t kProgramZero = 0xC0; // a reset also returns to program 0

constexpr std::uint32_t noteOn(int note)
{
    return 0x00400090u | (unsigned(note) << 8);
}

// Notices whether a key was painted while it looked pressed.
struct PaintWatcher : QObject {
    BevelPanel *key = nullptr;
    bool paintedPressed = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == key && event->type() == QEvent::Paint && key->bevel() == BevelPanel::Bevel::Lowered)
            paintedPressed = true;
        return false;
    }
};

} // namespace

class DrillTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    BevelPanel *button(int tag) { return ModeButton(*form, tag); }
    BevelPanel *key(const QString &name) { return KeyNamed(*form, name); }
    QCheckBox *check(const char *name) { return form->findChild<QCheckBox *>(name); }
    QTimer *timer() { return form->findChild<QTimer *>("tmr1"); }
    QWidget *staff(const char *name) { return form->findChild<QWidget *>("panWord")->findChild<QWidget *>(name); }
    QWidget *head() { return staff("lbS"); }
    QWidget *mark() { return staff("lbRes"); }
    int askedIndex() { return form->noteTable().FindNote(form->CurrentNote()).value_or(0); }
    int askedMidi() { return form->noteTable()[askedIndex()].midi; }
    // A white key that is not the asked note (C2 is never asked on the staff).
    QString wrongKey()
    {
        return form->CurrentNote() == QLatin1String("C2") ? QStringLiteral("D2") : QStringLiteral("C2");
    }
    bool anyBarShown()
    {
        for (const char *name : {"sp1", "sp2", "sp3", "sp4", "spd1", "spd2", "spd3"})
            if (!staff(name)->isHidden())
                return true;
        return false;
    }
    void startDrill() { QTest::mouseClick(button(1), Qt::LeftButton); }
    QTimer *revealTimer() { return form->findChild<QTimer *>("tmrReveal"); }
    // The reveal's two seconds are over and the queued input has drained.
    void endReveal()
    {
        QVERIFY(revealTimer()->isActive());
        revealTimer()->stop();
        form->FlushUserInput();
        fx->input.drain();
    }
    void answer(const QString &name) { QTest::mouseClick(key(name), Qt::LeftButton); }
    int noteOnsSent()
    {
        return int(std::count_if(fx->midi.sent.begin(), fx->midi.sent.end(),
                                 [](std::uint32_t m) { return m != kReset && (m & 0xF0) == 0x90; }));
    }

    // The window again, ignoring input for real during the reveal.
    void useRealFilter(ApplicationInputFilter &filter)
    {
        form.reset();
        form = std::make_unique<TForm1>(FormEnvironment{.midi = fx->midi,
                                                        .dialogs = fx->dialogs,
                                                        .opener = fx->opener,
                                                        .input = filter,
                                                        .random = fx->random,
                                                        .clock = fx->clock,
                                                        .saveChooser = fx->saveChooser,
                                                        .readingSettings = fx->readingSettings,
                                                        .downloadPage = fx->env.downloadPage,
                                                        .updateCheck = false});
    }
    void postClick(QWidget *w)
    {
        const QPointF at(5, 5);
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                                                       Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at),
                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    void postSpace(QWidget *w)
    {
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        fx->midi.sent.clear();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    // Each question is a natural note from A6 to F3, played, and shown at its
    // place with exactly the bars it needs.
    void questionsOnTheStaff()
    {
        QCOMPARE(timer()->interval(), 2000);
        QVERIFY(!timer()->isActive());
        startDrill();
        for (int q = 0; q < 40; ++q) {
            const int index = askedIndex();
            QVERIFY2(index >= 2 && index <= 25, qPrintable(form->CurrentNote()));
            QCOMPARE(fx->midi.sent.back(), noteOn(askedMidi()));
            QVERIFY(!head()->isHidden());
            QCOMPARE(head()->y(), form->noteTable()[index].staffTop);
            QCOMPARE(anyBarShown(), index <= 9 || index >= 21);
            answer(form->CurrentNote());
            form->tmr1Timer();
        }
        QCOMPARE(fx->input.starts, 0);
    }

    void autoPlayOffAsksSilently()
    {
        QTest::mouseClick(check("cbAutoPlay"), Qt::LeftButton);
        startDrill();
        QVERIFY(!form->CurrentNote().isEmpty());
        const std::vector<std::uint32_t> resetOnly{kReset, kProgramZero};
        QCOMPARE(fx->midi.sent, resetOnly);
        QVERIFY(!head()->isHidden());
    }

    void rightAnswer()
    {
        startDrill();
        fx->midi.sent.clear();
        const QString asked = form->CurrentNote();
        answer(asked);
        QCOMPARE(fx->midi.sent, std::vector<std::uint32_t>{noteOn(askedMidi())}); // the key sounds
        QVERIFY(!mark()->isHidden());
        QCOMPARE(form->MarkChar(), QLatin1Char('P'));
        QVERIFY(timer()->isActive());

        form->tmr1Timer();
        QVERIFY(!timer()->isActive());
        QVERIFY(mark()->isHidden());
        QCOMPARE(fx->input.starts, 0);
        QCOMPARE(noteOnsSent(), 2); // the next question is played
        QCOMPARE(fx->midi.sent.back(), noteOn(askedMidi()));
    }

    // After a wrong answer the right key is shown pressed, painted so, for two
    // seconds, without sounding; then it is released and the next note asked.
    void wrongAnswerReveals_data()
    {
        QTest::addColumn<bool>("namesShown");
        QTest::addColumn<QColor>("pressedFont");
        QTest::addColumn<QColor>("releasedFont");
        QTest::newRow("names hidden") << false << QColor(230, 230, 230) << QColor(255, 255, 255);
        QTest::newRow("names shown") << true << QColor(100, 100, 100) << QColor(100, 100, 100);
    }
    void wrongAnswerReveals()
    {
        QFETCH(bool, namesShown);
        QFETCH(QColor, pressedFont);
        QFETCH(QColor, releasedFont);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        if (namesShown)
            QTest::mouseClick(check("cbShowKey"), Qt::LeftButton);
        startDrill();
        BevelPanel *right = key(form->CurrentNote());
        PaintWatcher watcher;
        watcher.key = right;
        right->installEventFilter(&watcher);

        answer(wrongKey());
        QCOMPARE(form->MarkChar(), QLatin1Char('O'));
        fx->midi.sent.clear();
        form->tmr1Timer();

        QCOMPARE(fx->input.starts, 1);
        QVERIFY(fx->input.ignoring);
        QCOMPARE(revealTimer()->interval(), 2000);
        QVERIFY(revealTimer()->isSingleShot());
        QCOMPARE(right->bevel(), BevelPanel::Bevel::Lowered);
        QCOMPARE(right->color(), QColor(230, 230, 230));
        QCOMPARE(right->fontColor(), pressedFont);
        QTRY_VERIFY(watcher.paintedPressed); // the loop runs on during the reveal
        QVERIFY(!mark()->isHidden());
        QCOMPARE(form->MarkChar(), QLatin1Char('O'));
        QVERIFY(fx->midi.sent.empty());

        // The timer ended the reveal; the key stays pressed until the queued
        // input has drained.
        revealTimer()->stop();
        form->FlushUserInput();
        QCOMPARE(right->bevel(), BevelPanel::Bevel::Lowered);
        fx->input.drain();
        QCOMPARE(right->bevel(), BevelPanel::Bevel::Raised);
        QCOMPARE(right->color(), QColor(255, 255, 255));
        QCOMPARE(right->fontColor(), releasedFont);
        QVERIFY(mark()->isHidden());
        // Only the next question sounds, not the revealed key.
        QCOMPARE(noteOnsSent(), 1);
        QCOMPARE(fx->midi.sent.back(), noteOn(askedMidi()));
    }

    void wrongAnswerWithoutReveal()
    {
        QTest::mouseClick(check("cbCorrect"), Qt::LeftButton);
        startDrill();
        const QString asked = form->CurrentNote();
        answer(wrongKey());
        form->tmr1Timer();
        QCOMPARE(fx->input.starts, 0);
        QCOMPARE(key(asked)->bevel(), BevelPanel::Bevel::Raised);
        QVERIFY(mark()->isHidden());
        QVERIFY(timer()->isActive() == false);
        QCOMPARE(noteOnsSent(), 3); // question, answer, next question
    }

    // A second answer within the two seconds only replaces the mark: the
    // timer keeps running from the first, and the tick showing when it fires
    // means no reveal.
    void wrongThenRight()
    {
        startDrill();
        answer(wrongKey());
        QTest::qWait(300);
        answer(form->CurrentNote());
        QCOMPARE(form->MarkChar(), QLatin1Char('P'));
        QVERIFY(timer()->isActive());
        // A restarted timer would have 2000 ms left, give or take its 5% slack.
        QVERIFY2(timer()->remainingTime() <= 1850, qPrintable(QString::number(timer()->remainingTime())));
        form->tmr1Timer();
        QCOMPARE(fx->input.starts, 0);
        QVERIFY(mark()->isHidden());
    }

    // "1. 基础练习" pressed again while the timer runs: a new note is asked at
    // once, the cross stays, and when the timer fires it reveals the new note's
    // key and asks another.
    void drillRestartedWhileTimerRuns()
    {
        startDrill();
        answer(wrongKey());
        startDrill();
        const QString second = form->CurrentNote();
        QVERIFY(!mark()->isHidden());
        QVERIFY(timer()->isActive());
        fx->midi.sent.clear();
        form->tmr1Timer();
        QString revealed;
        for (BevelPanel *k : form->keys())
            if (k->bevel() == BevelPanel::Bevel::Lowered)
                revealed += k->hint();
        QCOMPARE(revealed, second);
        endReveal();
        QCOMPARE(noteOnsSent(), 1); // another question
    }

    // Leaving the drill while the timer runs: when it fires it only stops, and
    // the mark stays into the next mode.
    void modeLeftWhileTimerRuns()
    {
        startDrill();
        const QString asked = form->CurrentNote();
        answer(wrongKey());
        QTest::mouseClick(button(3), Qt::LeftButton);
        fx->midi.sent.clear();
        form->tmr1Timer();
        QVERIFY(!timer()->isActive());
        QCOMPARE(fx->input.starts, 0);
        QVERIFY(fx->midi.sent.empty());
        QCOMPARE(form->CurrentNote(), asked);
        QVERIFY(!mark()->isHidden());
        QCOMPARE(form->MarkChar(), QLatin1Char('O'));
        answer(QStringLiteral("G4")); // free practice moves the head, judges nothing
        QCOMPARE(head()->y(), 65);
        QVERIFY(!mark()->isHidden());
        QVERIFY(!timer()->isActive());
    }

    // Clicks and key strokes given during the reveal, and those still queued
    // when it ends, are thrown away: no key sounds, no mode changes, no option
    // toggles. Input after the reveal counts again.
    void inputDuringRevealDiscarded()
    {
        ApplicationInputFilter filter;
        useRealFilter(filter);
        startDrill();
        answer(wrongKey());
        BevelPanel *c2 = key(QStringLiteral("C2"));
        BevelPanel *freePractice = button(3);
        QCheckBox *correct = check("cbCorrect");
        fx->midi.sent.clear();
        form->tmr1Timer();
        QVERIFY(form->drill().revealing());

        QTest::mouseClick(c2, Qt::LeftButton); // delivered at once
        postClick(freePractice);
        postSpace(correct);
        QCoreApplication::processEvents();
        postClick(c2); // still queued when the reveal ends
        postSpace(correct);
        revealTimer()->stop();
        form->FlushUserInput();
        QTRY_VERIFY(!form->drill().revealing());

        QCOMPARE(form->CurrentMode(), PracticeMode::Drill);
        QCOMPARE(freePractice->bevel(), BevelPanel::Bevel::Raised);
        QVERIFY(correct->isChecked());
        QCOMPARE(noteOnsSent(), 1); // the next question only; C2 never sounded
        QVERIFY(!std::count(fx->midi.sent.begin(), fx->midi.sent.end(), noteOn(36)));
        answer(QStringLiteral("C2"));
        QCOMPARE(fx->midi.sent.back(), noteOn(36));
    }

    // A key still held when the reveal begins loses its release to it; once
    // the button is up it does not stay looking pressed.
    void keyHeldIntoTheReveal()
    {
        ApplicationInputFilter filter;
        useRealFilter(filter);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        startDrill();
        BevelPanel *held = key(wrongKey());
        QTest::mousePress(held, Qt::LeftButton);
        QCOMPARE(form->MarkChar(), QLatin1Char('O'));
        form->tmr1Timer();
        QTest::mouseRelease(held, Qt::LeftButton);
        QCOMPARE(held->bevel(), BevelPanel::Bevel::Lowered); // the release did not arrive
        revealTimer()->stop();
        form->FlushUserInput();
        QTRY_VERIFY(!form->drill().revealing());
        QCOMPARE(held->bevel(), BevelPanel::Bevel::Raised);
        QCOMPARE(held->color(), QColor(255, 255, 255));
    }

    // Listening practice: played, not shown, from every white key but C7;
    // auto-play ticked and greyed out meanwhile.
    void listeningPractice()
    {
        QCheckBox *autoPlay = check("cbAutoPlay");
        QTest::mouseClick(autoPlay, Qt::LeftButton); // off before listening
        startDrill();
        QVERIFY(!head()->isHidden());
        fx->midi.sent.clear();

        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(autoPlay->isChecked());
        QVERIFY(!autoPlay->isEnabled());
        QSet<int> asked;
        for (int q = 0; q < 300; ++q) {
            const int index = askedIndex();
            QVERIFY2(index >= 1 && index <= 35, qPrintable(form->CurrentNote()));
            asked.insert(index);
            QVERIFY(head()->isHidden());
            QVERIFY(!anyBarShown()); // the bars go with the head
            QCOMPARE(fx->midi.sent.back(), noteOn(askedMidi()));
            answer(form->CurrentNote());
            form->tmr1Timer();
        }
        QVERIFY(asked.contains(1));  // B6, beyond the staff
        QVERIFY(asked.contains(35)); // C2
        QVERIFY(asked.size() > 30);

        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(autoPlay->isEnabled());
        QVERIFY(autoPlay->isChecked()); // stays ticked
        QVERIFY(!head()->isHidden());
        QVERIFY(askedIndex() >= 2 && askedIndex() <= 25);
        QCOMPARE(fx->midi.sent.back(), noteOn(askedMidi()));
    }

    // The loudspeaker picture plays the question again in listening practice
    // and in the drill; elsewhere, and before any question, it is only a
    // picture. A hand shows where a click plays.
    void speakerReplaysTheQuestion()
    {
        QWidget *speaker = staff("Image2");
        auto clickSpeaker = [&] {
            fx->midi.sent.clear();
            QTest::mouseClick(speaker, Qt::LeftButton);
            return fx->midi.sent;
        };
        auto hand = [&] {
            return speaker->testAttribute(Qt::WA_SetCursor) && speaker->cursor().shape() == Qt::PointingHandCursor;
        };
        QVERIFY(!hand());
        QVERIFY(clickSpeaker().empty());

        startDrill();
        QVERIFY(hand());
        QCOMPARE(clickSpeaker(), std::vector<std::uint32_t>{noteOn(askedMidi())});

        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(head()->isHidden());
        QVERIFY(hand());
        QCOMPARE(clickSpeaker(), std::vector<std::uint32_t>{noteOn(askedMidi())});
        // The replay ends by itself like the question.
        fx->clock.set(1500);
        form->sounder().releaseDue();
        QVERIFY(std::count(fx->midi.sent.begin(), fx->midi.sent.end(), NoteOffMessageForNote(askedMidi())) == 1);

        // Free practice: a listening question still replays, a shown note not.
        QTest::mouseClick(button(3), Qt::LeftButton);
        QVERIFY(hand());
        QCOMPARE(clickSpeaker(), std::vector<std::uint32_t>{noteOn(askedMidi())});
        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(!hand());
        QVERIFY(clickSpeaker().empty());

        // The help button leaves no mode selected.
        QTest::mouseClick(button(1), Qt::LeftButton);
        QVERIFY(hand());
        QTest::mouseClick(button(5), Qt::LeftButton);
        QVERIFY(!hand());
        QVERIFY(clickSpeaker().empty());
    }

    void listeningToggleOutsideTheDrill()
    {
        // No mode: only the options change.
        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(!check("cbAutoPlay")->isEnabled());
        QCOMPARE(form->CurrentNote(), QString());
        QVERIFY(fx->midi.sent.empty());
        QTest::mouseClick(check("cbListen"), Qt::LeftButton);

        // Free practice: a question is drawn but answers are not judged.
        QTest::mouseClick(button(3), Qt::LeftButton);
        fx->midi.sent.clear();
        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(!form->CurrentNote().isEmpty());
        QCOMPARE(fx->midi.sent, std::vector<std::uint32_t>{noteOn(askedMidi())});
        QVERIFY(head()->isHidden());
        QTest::mouseClick(check("cbListen"), Qt::LeftButton);
        QVERIFY(!head()->isHidden());
        QCOMPARE(head()->y(), form->noteTable()[askedIndex()].staffTop);
        answer(QStringLiteral("C2"));
        QVERIFY(mark()->isHidden());
        QVERIFY(!timer()->isActive());
    }

    // Mode 1 chosen by a press released elsewhere: nothing is asked, so every
    // answer is wrong, there is no key to reveal, and the timer asks the first
    // question.
    void answerBeforeAnyQuestion()
    {
        QTest::mousePress(button(1), Qt::LeftButton);
        QTest::mouseRelease(button(1), Qt::LeftButton, {}, QPoint(-40, 10));
        QCOMPARE(form->CurrentMode(), PracticeMode::Drill);
        answer(QStringLiteral("C4"));
        QCOMPARE(form->MarkChar(), QLatin1Char('O'));
        form->tmr1Timer();
        QCOMPARE(fx->input.starts, 0);
        for (BevelPanel *k : form->keys())
            QVERIFY(k->bevel() != BevelPanel::Bevel::Lowered);
        QVERIFY(mark()->isHidden());
        QVERIFY(askedIndex() >= 2 && askedIndex() <= 25);
    }
};

QTEST_MAIN(DrillTest)
#include "test_drill.moc"
