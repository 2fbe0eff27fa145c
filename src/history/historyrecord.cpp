// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historyrecord.h"

#include <QStringList>

#include <algorithm>

namespace
{

// Turns the stored text of an answer back into a result and derives figures from it. DecodeResult
// rebuilds the result from its spelling and key list; MistakeOf can then diagnose it, and
// NoteTallies splits it into one tally per note asked. MidiList and ParseMidiList are the two
// directions of the key text. The remaining functions give display names, the first day of a
// period and sums over report cards.
struct Named {
    int value;
    const char *name;
};

const Named kSourceNames[] = {
    {int(AnswerSource::Mouse), "鼠标"},
    {int(AnswerSource::MidiKeyboard), "MIDI 键盘"},
    {int(AnswerSource::ComputerKeyboard), "电脑键盘"},
    {int(AnswerSource::Microphone), "麦克风"},
};

template <std::size_t N> QString nameIn(const Named (&table)[N], int value)
{
    for (const Named &n : table)
        if (n.value == value)
            return QString::fromUtf8(n.name);
    // A value outside the table gives a null string.
    return QString();
}

} // namespace

QString AnswerSourceName(AnswerSource source)
{
    return nameIn(kSourceNames, int(source));
}

QString ClefName(Clef clef)
{
    return clef == Clef::Treble ? QStringLiteral("高音谱号") : QStringLiteral("低音谱号");
}

QDate FirstDayOf(HistoryPeriod period, const QDate &today)
{
    switch (period) {
    case HistoryPeriod::Week:
        // Six days back, because today counts too: on the 10th the week starts on the 4th.
        return today.addDays(-6);
    case HistoryPeriod::Month:
        return today.addDays(-29);
    case HistoryPeriod::All:
        break;
    }
    return QDate();
}

QString MidiList(const std::set<int> &keys)
{
    QStringList parts;
    for (int k : keys)
        parts << QString::number(k);
    // No keys is an empty text, never a null one, which the file would keep as NULL.
    return keys.empty() ? QStringLiteral("") : parts.join(QLatin1Char(','));
}

std::set<int> ParseMidiList(const QString &text)
{
    std::set<int> keys;
    // Empty parts and parts that are not numbers are dropped, so "60,,x,64" gives 60 and 64, and
    // an empty text gives no keys.
    for (QStringView part : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int k = part.toInt(&ok);
        if (ok)
            keys.insert(k);
    }
    return keys;
}

bool DecodeResult(const QString &spelling, const QString &pressed, bool right, bool timedOut, qint64 responseMs,
                  int limitMs, QuestionResult &out)
{
    // Callers reuse one result for many rows, so nothing of the previous row may remain. The clef
    // and staff are not set here; callers that need them fill them in afterwards.
    out = QuestionResult();
    if (!ParseSpelling(spelling, out.question.notes))
        return false;
    out.struck = StrikesOfKeys(out.question, ParseMidiList(pressed), responseMs);
    out.right = right;
    out.timedOut = timedOut;
    out.responseMs = responseMs;
    out.limitMs = limitMs;
    return true;
}

std::optional<Mistake> MistakeOf(const QuestionResult &result)
{
    if (result.right || result.timedOut)
        return std::nullopt;
    if (result.mistake)
        return result.mistake->kind;
    // The keys struck again through the rule the question was answered by.
    ChordRule rule(result.question);
    // The awaited notes are taken before each strike, so that the diagnosis sees what was still
    // expected when the wrong key came.
    for (const Strike &s : result.struck) {
        const std::vector<StaffNote> awaited = rule.awaited();
        if (rule.strike(s.midi) == AnswerRule::State::Wrong)
            return DiagnoseWrongKey(result.question, s.midi, awaited).kind;
    }
    return std::nullopt;
}

void ReadingFigures::add(const Report &report)
{
    // Counts are added, not shares: 1 of 2 and 9 of 10 make 10 of 12.
    for (int a = 0; a < Report::AreaCount; ++a) {
        areas[a].right += report.areas[a].right;
        areas[a].total += report.areas[a].total;
    }
    for (int k = 0; k < kMistakeKinds; ++k)
        mistakes[k] += report.mistakes[k];
}

std::vector<std::pair<Mistake, int>> ReadingFigures::commonMistakes() const
{
    return CommonMistakes(mistakes);
}

std::vector<NoteTally> NoteTallies(const QuestionResult &result, int day)
{
    std::vector<NoteTally> tallies;
    // Whole-number division: a three-note chord answered in 2000 ms gives each note 666 ms.
    // Without notes the loop never divides.
    const qint64 notes = qint64(result.question.notes.size());
    for (const StaffNote &note : result.question.notes) {
        // As on the report card: a chord's note is known when its key went
        // down, a single note only with the right answer.
        const bool known = result.right || (result.question.isChord() && result.notePressed(note));
        tallies.push_back({day, note, known, result.responseMs / notes});
    }
    return tallies;
}
