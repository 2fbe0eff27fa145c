// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The note-reading drill as it runs on the main window: the asked note, the
// answer mark, the feedback timer `tmr1` and the reveal of the right key after
// a wrong answer. It holds no widget; it reads the mode and the options when
// it acts, and tells the window what to show through its signals.
//
// The reveal is a state, not a wait: the right key is shown pressed, user
// input is ignored, and a single-shot timer ends it. When it fires, the input
// still queued is dropped, input counts again, the key is released and the
// next question asked. Work that comes due meanwhile (the version check's
// question) is held back until then, so no dialog opens while input is
// ignored.

#include "history/historyrecorder.h"
#include "practice/drill.h"
#include "practice/modes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class InputIgnoring;
class NoteSounder;
class NoteTable;
class QTimer;
class RandomSource;
class TimeSource;

// The options the drill reads.
struct DrillOptions {
    bool listening = false;       // "听音练习": play the note, do not show it
    bool autoPlay = true;         // "自动播放": play the asked note
    bool revealAfterWrong = true; // "错误后提示正确键位"
};

class DrillController : public QObject
{
    Q_OBJECT
  public:
    struct Environment {
        const NoteTable &notes;
        NoteSounder &sound; // plays the question; it ends by itself after a while
        RandomSource &random;
        InputIgnoring &input;
        std::function<PracticeMode()> mode;
        std::function<DrillOptions()> options;
        // Keeps every answer with the time since its question was asked;
        // null: nothing is kept.
        HistoryRecorder *history = nullptr;
        const TimeSource *clock = nullptr;
    };

    DrillController(const Environment &env, QObject *parent = nullptr);
    ~DrillController() override;

    // Draws the next note, plays it if auto-play is on, and has it shown.
    void NextQuestion();
    // Plays the asked note again; nothing before the first question.
    void ReplayQuestion();
    // Judges a key pressed in the drill and starts the feedback timer unless
    // it runs already. Every answer to an asked note is kept in the history.
    void Answer(const QString &keyName, AnswerSource source = AnswerSource::Mouse);
    // Another mode was chosen: the next answer begins a new session.
    void endHistorySession();
    void tmr1Timer();
    // Starts the reveal of the asked note's key; false when no key names the
    // asked note (nothing asked yet).
    bool RevealCorrectKey();
    // The reveal timer's end: drop queued input, then go on.
    void FlushUserInput();

    void ShowMark(Mark mark);
    void HideMark();

    // Runs `action` now, or once the reveal is over when one is under way.
    void afterReveal(std::function<void()> action);

    const QString &CurrentNote() const { return currentNote_; }
    Mark mark() const { return mark_; }
    bool revealing() const { return revealing_; }

  signals:
    // Place the head of note-table row `index`; with `listening` it is hidden
    // together with the ledger lines.
    void questionAsked(int index, bool listening);
    void markShown(Mark mark);
    void markHidden();
    void revealStarted(const QString &keyName);
    void revealEnded(const QString &keyName);
    // Sentences from the history for the status line.
    void historyNotes(const QStringList &notes);
    // An answer went to the learning history.
    void answerRecorded();

  private:
    void endReveal();
    void record(const QString &keyName, AnswerSource source);

    Environment env_;
    QString currentNote_;
    Mark mark_ = Mark::Tick;
    bool revealing_ = false;
    QString revealedNote_;
    std::vector<std::function<void()>> afterReveal_;
    QTimer *tmr1 = nullptr;
    QTimer *tmrReveal = nullptr;
    qint64 askedAt_ = 0;
    HistoryRecorder::SessionHandle historySession_ = -1;
    HistoryMode historyMode_ = HistoryMode::Drill;
};
