// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/drillcontroller.h"

#include "notes/notetable.h"
#include "platform/inputignoring.h"
#include "practice/answerrecord.h"
#include "practice/timesource.h"
#include "sound/notesounder.h"

#include <QPointer>
#include <QTimer>

// Runs the note-reading drill as a loop of signals and two timers. NextQuestion draws a note and
// stamps the time; Answer records the key against that stamp, shows the mark and starts tmr1. When
// tmr1 fires, the latest mark and the current options decide between staying, asking the next note
// and revealing the right key first. A reveal ignores input until tmrReveal fires and the queued
// input has drained; endReveal then moves on and runs the work held back meanwhile.
DrillController::DrillController(const Environment &env, QObject *parent) : QObject(parent), env_(env)
{
    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(kFeedbackMs);
    connect(tmr1, &QTimer::timeout, this, &DrillController::tmr1Timer);

    tmrReveal = new QTimer(this);
    tmrReveal->setObjectName(QStringLiteral("tmrReveal"));
    tmrReveal->setInterval(kRevealMs);
    tmrReveal->setSingleShot(true);
    connect(tmrReveal, &QTimer::timeout, this, &DrillController::FlushUserInput);
}

DrillController::~DrillController()
{
    endHistorySession();
    // A window closed during the reveal must not leave the program deaf.
    if (revealing_)
        env_.input.stop({});
}

void DrillController::NextQuestion()
{
    const DrillOptions options = env_.options();
    const int index = DrawQuestion(env_.random, options.listening);
    currentNote_ = env_.notes[index].name;
    askedAt_ = env_.clock ? env_.clock->nowMs() : 0;
    if (options.autoPlay)
        env_.sound.play(env_.notes[index].midi);
    emit questionAsked(index, options.listening);
}

void DrillController::ReplayQuestion()
{
    if (const std::optional<int> index = env_.notes.FindNote(currentNote_))
        env_.sound.play(env_.notes[*index].midi);
}

void DrillController::Answer(const QString &keyName, AnswerSource source)
{
    record(keyName, source);
    ShowMark(JudgeAnswer(keyName, currentNote_));
    // Answers given while the timer runs only replace the mark; the timer is
    // not restarted.
    if (!tmr1->isActive())
        tmr1->start();
}

void DrillController::record(const QString &keyName, AnswerSource source)
{
    if (!env_.history)
        return;
    const qint64 responseMs = env_.clock ? env_.clock->nowMs() - askedAt_ : 0;
    const std::optional<AnswerRecord> answer = DrillAnswer(currentNote_, keyName, responseMs, source);
    if (!answer)
        return; // nothing asked yet
    const HistoryMode mode = env_.options().listening ? HistoryMode::ListeningDrill : HistoryMode::Drill;
    // Sessions open lazily, at the first answer that needs one; -1 means none is open. If
    // listening is switched on after a plain drill answer, the next answer finishes the Drill
    // session and begins a ListeningDrill one.
    if (historySession_ < 0 || mode != historyMode_) {
        endHistorySession();
        historySession_ = env_.history->beginSession(mode, ExerciseSettings{});
        historyMode_ = mode;
    }
    env_.history->recordAnswer(historySession_, *answer);
    emit answerRecorded();
    if (const QStringList notes = env_.history->takeNotes(); !notes.isEmpty())
        emit historyNotes(notes);
}

void DrillController::endHistorySession()
{
    if (env_.history && historySession_ >= 0)
        env_.history->finishSession(historySession_);
    // Forgetting the handle makes a second call do nothing, so a mode change followed by
    // destruction finishes the session once.
    historySession_ = -1;
}

void DrillController::tmr1Timer()
{
    // tmr1 repeats, unlike tmrReveal, so it must be stopped here even when the step is Stay;
    // Answer also starts it only when it is inactive.
    tmr1->stop();
    switch (FeedbackWhenTimerFires(env_.mode(), env_.options().revealAfterWrong, mark_)) {
    case FeedbackStep::Stay:
        return;
    case FeedbackStep::RevealThenNextQuestion:
        // The cross stays during the reveal; its end asks the next question.
        if (RevealCorrectKey())
            return;
        break;
    case FeedbackStep::NextQuestion:
        break;
    }
    HideMark();
    NextQuestion();
}

// The right key is not sounded.
bool DrillController::RevealCorrectKey()
{
    // Before the first question the asked note is "", which names no key.
    if (!env_.notes.FindNote(currentNote_))
        return false;
    // Set before the signal, so that a slot calling afterReveal already has its action queued.
    revealing_ = true;
    revealedNote_ = currentNote_;
    emit revealStarted(revealedNote_);
    env_.input.start();
    tmrReveal->start();
    return true;
}

void DrillController::FlushUserInput()
{
    // The window may be gone by the time the queued input has drained.
    env_.input.stop([self = QPointer<DrillController>(this)] {
        if (self)
            self->endReveal();
    });
}

void DrillController::endReveal()
{
    // Cleared first, so that an action which calls afterReveal again runs its work at once instead
    // of queueing it.
    revealing_ = false;
    emit revealEnded(revealedNote_);
    HideMark();
    NextQuestion();
    std::vector<std::function<void()>> due;
    // The list is emptied before anything runs, so an action that queues more work cannot change
    // the vector being walked.
    due.swap(afterReveal_);
    for (const std::function<void()> &action : due)
        action();
}

void DrillController::ShowMark(Mark mark)
{
    // Stored as well as shown, because tmr1Timer reads it later; HideMark leaves it unchanged.
    mark_ = mark;
    emit markShown(mark);
}

void DrillController::HideMark()
{
    emit markHidden();
}

void DrillController::afterReveal(std::function<void()> action)
{
    if (revealing_)
        afterReveal_.push_back(std::move(action));
    else
        action();
}
