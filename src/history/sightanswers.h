// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notes of a sight-reading run as the learning history keeps them: one
// session of "视奏" from the run's first line to its end, every note written
// the moment it is decided.

#include "history/historyrecorder.h"
#include "practice/sightrun.h"

#include <functional>
#include <optional>

class HistorySightAnswers final : public SightAnswers
{
  public:
    // `history` may be null: nothing is kept. `settings` says how the run was
    // set up when it begins.
    HistorySightAnswers(HistoryRecorder *history, std::function<ExerciseSettings()> settings)
        : history_(history), settings_(std::move(settings))
    {
    }
    void begin() override
    {
        if (history_ && !session_)
            session_ = history_->beginSession(HistoryMode::SightReading, settings_());
    }
    void record(const AnswerRecord &answer) override
    {
        if (history_ && session_)
            history_->recordAnswer(*session_, answer);
    }
    void end() override
    {
        if (history_ && session_)
            history_->finishSession(*session_);
        session_.reset();
    }

  private:
    HistoryRecorder *history_;
    std::function<ExerciseSettings()> settings_;
    std::optional<HistoryRecorder::SessionHandle> session_;
};
