// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/scorerun.h"

#include <algorithm>

// Feeds a sight-reading run with the lines of a passage, one for each call of next(). set() stores
// the passage with its lines and puts the cursor next_ at the first; next() moves the cursor on,
// passes over lines the mode can't use, and packs the line it finds with its tempo, bar numbers
// and accompaniment. The tempo and the voices are read when a line is handed out, so a change to
// either shows from the following line and leaves the cursor alone.
void ScoreSightLines::set(const ScorePassage &passage, std::vector<ScoreLine> lines)
{
    passage_ = passage;
    lines_ = std::move(lines);
    next_ = 0;
}

void ScoreSightLines::setTempo(int fallback, int percent)
{
    fallbackTempo_ = fallback;
    percent_ = percent;
}

std::optional<SightRunLine> ScoreSightLines::next(SightMode mode)
{
    const auto nothingToPlay = [mode](const ScoreLine &l) {
        return mode == SightMode::Wait && l.line.struckEvents().empty();
    };
    // A bar's printed number (a line is only ever cut from a part with bars).
    const auto number = [&](int bar) {
        const auto &measures =
            score_.parts[std::size_t(std::clamp(passage_.part, 0, int(score_.parts.size()) - 1))].measures;
        return measures[std::size_t(std::clamp(bar, 0, int(measures.size()) - 1))].number;
    };
    QStringList skipped; // the bars of each line passed over
    // Each line is tried at most once a call. Without this bound, a looping passage of nothing but
    // rests would go round for ever in Wait mode; here it runs out and gives nullopt.
    for (int tried = 0; tried < int(lines_.size()); ++tried) {
        if (next_ >= int(lines_.size())) {
            if (!loop_)
                return std::nullopt;
            next_ = 0;
        }
        // The cursor moves before the line is tested, so a line passed over is not met again until
        // the next pass.
        const int i = next_++;
        const ScoreLine &l = lines_[std::size_t(i)];
        if (nothingToPlay(l)) {
            skipped << (l.firstBar == l.lastBar ? number(l.firstBar)
                                                : QStringLiteral("%1–%2").arg(number(l.firstBar), number(l.lastBar)));
            continue;
        }
        SightRunLine run;
        run.line = l.line;
        run.where.grandStaff = l.grandStaff;
        run.where.clef = l.clef;
        run.where.key = l.line.key;
        run.tempo = ScoreTempo(score_, l.line.time, fallbackTempo_, percent_);
        run.piece = score_.title;
        const auto &measures =
            score_.parts[std::size_t(std::clamp(passage_.part, 0, int(score_.parts.size()) - 1))].measures;
        for (int b = l.firstBar; b <= l.lastBar && b < int(measures.size()); ++b)
            run.bars.push_back(measures[std::size_t(std::max(b, 0))].number);
        // A line that starts past the last measure gets no number from the loop, so it takes the
        // last measure's.
        if (run.bars.empty() && !measures.empty())
            run.bars.push_back(measures.back().number);
        run.scoreLine = i;
        run.accompaniment = ScoreAccompaniment(score_, passage_, voices_, l.firstBar, l.lastBar);
        for (const AccompanimentVoice &v : voices_)
            if (v.on)
                run.programs[v.channel] = v.program;
        // Indexed by the count of voices, whether on or off, so switching a voice does not move
        // the player's own channel; the remainder keeps the index inside the table.
        run.ownChannel = kAccompanimentChannels[voices_.size() % kMostAccompanimentChannels];
        run.ownProgram = score_.parts[std::size_t(std::clamp(passage_.part, 0, int(score_.parts.size()) - 1))].program;
        last_ = next_ >= int(lines_.size());
        if (!skipped.isEmpty())
            run.passedOver =
                QStringLiteral("第 %1 小节只有休止符，等待模式里跳过了。").arg(skipped.join(QStringLiteral("、")));
        return run;
    }
    return std::nullopt;
}
