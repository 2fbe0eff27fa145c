// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A passage of a score as the lines of a sight-reading run: the lines of the
// passage in order, each at the score's tempo times the percentage chosen,
// then the end of the passage, or its start again with "循环". In 等待模式 a
// line with nothing to play in the hands chosen (the other hand's bars)
// would wait for ever, so it is passed over; 跟拍模式 counts its rests.
// Each line comes with what the voices of the accompaniment that are on
// play in its bars.

#include "practice/sightrun.h"
#include "scores/scoreaccompaniment.h"
#include "scores/scorelines.h"

class ScoreSightLines final : public SightLineSource
{
  public:
    // `score` outlives the source.
    explicit ScoreSightLines(const Score &score) : score_(score) {}
    // The passage chosen and its lines; the next line is its first.
    void set(const ScorePassage &passage, std::vector<ScoreLine> lines);

    void setLoop(bool on) { loop_ = on; }
    // The tempo of a score without a tempo mark, and the percentage of the
    // score's tempo to play at.
    void setTempo(int fallback, int percent);
    const std::vector<ScoreLine> &lines() const { return lines_; }
    int tempoPercent() const override { return percent_; }
    // The other parts and hands, each on or off, for the lines to come.
    void setVoices(std::vector<AccompanimentVoice> voices) { voices_ = std::move(voices); }
    const std::vector<AccompanimentVoice> &voices() const { return voices_; }
    // The line given last was the passage's last: a pass of 循环 ends with it.
    bool lastOfPass() const override { return last_; }
    void setTempoPercent(int percent) override { percent_ = percent; }

    std::optional<SightRunLine> next(SightMode mode) override;
    void rewind() override { next_ = 0; }

  private:
    const Score &score_;
    ScorePassage passage_;
    std::vector<ScoreLine> lines_;
    bool loop_ = false;
    int fallbackTempo_ = 60;
    int percent_ = 100;
    int next_ = 0;
    bool last_ = false;
    std::vector<AccompanimentVoice> voices_;
};
