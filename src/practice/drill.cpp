#include "practice/drill.h"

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

QChar JudgeAnswer(const QString &keyName, const QString &currentNote)
{
    return keyName == currentNote ? kTickMark : kCrossMark;
}

FeedbackStep FeedbackWhenTimerFires(int currentMode, bool revealAfterWrong, QChar mark)
{
    if (currentMode != 1)
        return FeedbackStep::Stay;
    if (revealAfterWrong && mark == kCrossMark)
        return FeedbackStep::RevealThenNextQuestion;
    return FeedbackStep::NextQuestion;
}

ListenToggleResult AfterListenToggle(bool listening, bool autoPlayChecked, int currentMode)
{
    return {listening || autoPlayChecked, !listening, currentMode != 0};
}
