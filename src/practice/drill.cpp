// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/drill.h"

#include "practice/modes.h"

// Plain functions of their arguments that keep nothing between calls; only DrawQuestion changes an
// outside object, the random source.
QuestionRange QuestionRangeFor(bool listening)
{
    return listening ? QuestionRange{1, 35} : QuestionRange{2, 25};
}

int DrawQuestion(RandomSource &random, bool listening)
{
    const QuestionRange range = QuestionRangeFor(listening);
    random.reseed();
    return random.uniform(range.first, range.last);
}

Mark JudgeAnswer(const QString &keyName, const QString &currentNote)
{
    // The match is exact and case-sensitive; two empty names would also give a tick.
    return keyName == currentNote ? Mark::Tick : Mark::Cross;
}

FeedbackStep FeedbackWhenTimerFires(PracticeMode mode, bool revealAfterWrong, Mark mark)
{
    if (mode != PracticeMode::Drill)
        return FeedbackStep::Stay;
    if (revealAfterWrong && mark == Mark::Cross)
        return FeedbackStep::RevealThenNextQuestion;
    return FeedbackStep::NextQuestion;
}

ListenToggleResult AfterListenToggle(bool listening, bool autoPlayChecked, PracticeMode mode)
{
    // The OR never clears a tick: switching listening off with auto-play ticked gives true, true.
    return {listening || autoPlayChecked, !listening, mode != PracticeMode::None};
}

bool CanReplayQuestion(PracticeMode mode, bool listening, const QString &currentNote)
{
    // HelpHeld has to be refused before the listening test below, which would otherwise let it
    // through.
    if (currentNote.isEmpty() || mode == PracticeMode::None || mode == PracticeMode::HelpHeld)
        return false;
    return listening || mode == PracticeMode::Drill;
}
