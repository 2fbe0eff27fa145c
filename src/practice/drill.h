// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decisions of the note-reading drill, free of widgets: which notes a
// question may ask, how an answer is judged, what the feedback timer does when
// it fires, and what switching listening practice does to the other options.

#include "practice/modes.h"
#include "practice/randomsource.h"

#include <QString>

// The answer mark: also the drill's memory of whether the last answer was
// right. Before any answer it is a tick, as the staff shows it.
enum class Mark { Tick, Cross };

// The feedback timer runs this long after an answer, and the right key is
// shown pressed this long after a wrong one.
inline constexpr int kFeedbackMs = 2000;
inline constexpr int kRevealMs = 2000;

// Note-table indexes a question is drawn from, both ends included.
struct QuestionRange {
    int first;
    int last;
};

// A6..F3 on the staff; every white key but the top C7 when only listening.
// The drill never asks E3 outside listening practice, although the staff could
// show it.
QuestionRange QuestionRangeFor(bool listening);

// Reseeds the source, then draws one index uniformly from the range.
int DrawQuestion(RandomSource &random, bool listening);

// Tick when the key names the asked note, cross otherwise (black keys are
// never right: only natural notes are asked).
Mark JudgeAnswer(const QString &keyName, const QString &currentNote);

enum class FeedbackStep {
    Stay,                   // the drill was left meanwhile: the mark stays as it is
    NextQuestion,           // hide the mark, ask the next note
    RevealThenNextQuestion, // show the right key pressed for a while first
};

// What the feedback timer does when it fires. The mark showing at that moment
// decides, not the first answer that started the timer.
FeedbackStep FeedbackWhenTimerFires(PracticeMode mode, bool revealAfterWrong, Mark mark);

struct ListenToggleResult {
    bool autoPlayChecked; // listening practice always plays the note
    bool autoPlayEnabled; // greyed out while listening
    bool newQuestion;     // any selected mode draws a fresh question
};

// Switching listening practice on ticks auto-play; switching it off only
// enables auto-play again, it stays ticked.
ListenToggleResult AfterListenToggle(bool listening, bool autoPlayChecked, PracticeMode mode);

// Whether a click on the loudspeaker picture plays the question again: always
// in listening practice while a mode is selected (the ear is all the learner
// has), and in the drill while the head shows the note. Before the first
// question there is nothing to play.
bool CanReplayQuestion(PracticeMode mode, bool listening, const QString &currentNote);
