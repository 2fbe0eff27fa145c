// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/modes.h"

#include <algorithm>

namespace
{

// Holds the fixed table of practice modes and answers lookups into it by button, by history mode
// or for a text to show. A row carries either a function that builds its session, made from the
// template below, or null. The lookups scan from the top and take the first matching row, so order
// matters where rows share a button. Pointers and references handed out lead into the table
// itself, which is const.
template <class Session>
std::unique_ptr<ExerciseSession> makeSession(const ExerciseSettings &settings, RandomSource &random,
                                             const TimeSource &clock, const MissWeights &weights)
{
    // Only TrainingSession is built with the weights; for any other Session they are dropped. With
    // if constexpr the branch not taken is discarded, so a Session without a four-argument
    // constructor still compiles.
    if constexpr (std::is_same_v<Session, TrainingSession>)
        return std::make_unique<TrainingSession>(settings, random, clock, weights);
    else
        return std::make_unique<Session>(settings, random, clock);
}

// The reading drill has to stay above the listening drill: both have Drill as their button, and
// ModeOfButton returns the first. As the front row it is also what ModeOfHistory falls back to.
const std::vector<ModeInfo> kModes = {
    {.button = PracticeMode::Drill,
     .caption = "1. 基础练习",
     .history = HistoryMode::Drill,
     .historyName = "基础练习",
     .window = ModeWindow::Main,
     .makeSession = nullptr,
     .hoverText = "进行基本的音符助记练习",
     .playsQuestion = true,
     .showsRightKeys = true},
    // The drill with "听音练习" on: the same button, filed apart (it is about hearing).
    {.button = PracticeMode::Drill,
     .caption = "1. 基础练习",
     .history = HistoryMode::ListeningDrill,
     .historyName = "听音练习",
     .window = ModeWindow::Main,
     .makeSession = nullptr,
     .hoverText = "进行基本的音符助记练习",
     .playsQuestion = true,
     .showsRightKeys = true},
    {.button = PracticeMode::Intensive,
     .caption = "2. 强化训练",
     .history = HistoryMode::Training,
     .historyName = "强化训练",
     .window = ModeWindow::Training,
     .makeSession = makeSession<TrainingSession>,
     .hoverText = "按照正确率智能改变出题速度,这种训练方式非常有效！",
     .playsQuestion = true,
     .showsRightKeys = true,
     .startsFromHistory = true},
    {.button = PracticeMode::FreePractice,
     .caption = "3. 自由练习",
     .history = std::nullopt,
     .historyName = "自由练习",
     .window = ModeWindow::Main,
     .makeSession = nullptr,
     .hoverText = "通过演奏查看对应音符"},
    // The test tests reading, not hearing: it never plays the question and
    // never shows the right keys.
    {.button = PracticeMode::Test,
     .caption = "4. 综合测试",
     .history = HistoryMode::Test,
     .historyName = "综合测试",
     .window = ModeWindow::Test,
     .makeSession = makeSession<TestSession>,
     .hoverText = "对整体水平进行完整测试，有综合评估和成绩单"},
    // Reached by its link, not by a mode button; its lines are not questions.
    {.button = PracticeMode::None,
     .caption = "视奏练习",
     .history = HistoryMode::SightReading,
     .historyName = "视奏",
     .window = ModeWindow::SightReading,
     .makeSession = nullptr,
     .hoverText = ""},
    // Reached from "今日练习" and the training's start page: the training's
    // window and rules over today's plan, and the test's over a fixed set.
    {.button = PracticeMode::None,
     .caption = "今日练习",
     .history = HistoryMode::Daily,
     .historyName = "今日练习",
     .window = ModeWindow::Training,
     .makeSession = makeSession<TrainingSession>,
     .hoverText = "",
     .playsQuestion = true,
     .showsRightKeys = true},
    {.button = PracticeMode::None,
     .caption = "流利度测试",
     .history = HistoryMode::Fluency,
     .historyName = "流利度测试",
     .window = ModeWindow::Test,
     .makeSession = makeSession<TestSession>,
     .hoverText = ""},
    {.button = PracticeMode::HelpHeld,
     .caption = "5. 使用帮助",
     .history = std::nullopt,
     .historyName = "",
     .window = ModeWindow::Main,
     .makeSession = nullptr,
     .hoverText = ""},
};

} // namespace

const std::vector<ModeInfo> &PracticeModes()
{
    return kModes;
}

const ModeInfo *ModeOfButton(PracticeMode mode)
{
    // Several rows have None as their button, so searching for it would return the sight-reading
    // row.
    if (mode == PracticeMode::None)
        return nullptr;
    const auto it = std::find_if(kModes.begin(), kModes.end(), [mode](const ModeInfo &m) { return m.button == mode; });
    return it == kModes.end() ? nullptr : &*it;
}

const ModeInfo &ModeOfHistory(HistoryMode mode)
{
    // An empty history never equals a mode, so the free practice and help rows can't match.
    const auto it = std::find_if(kModes.begin(), kModes.end(), [mode](const ModeInfo &m) { return m.history == mode; });
    // A reference can't be null, so a mode without a row gets the reading drill's.
    return it == kModes.end() ? kModes.front() : *it;
}

QString ModeHoverText(PracticeMode mode)
{
    const ModeInfo *m = ModeOfButton(mode);
    return m ? QString::fromUtf8(m->hoverText) : QString();
}

QString HistoryModeName(HistoryMode mode)
{
    // Searches for itself because ModeOfHistory would give a mode without a row the drill's name;
    // here it gets an empty string.
    const auto it = std::find_if(kModes.begin(), kModes.end(), [mode](const ModeInfo &m) { return m.history == mode; });
    return it == kModes.end() ? QString() : QString::fromUtf8(it->historyName);
}
