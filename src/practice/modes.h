// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice modes, one row each in one table: the mode button that starts
// it (a button's tag is the number of its PracticeMode), its caption (also
// the title of its window), how the learning history files and names its
// answers, the window that shows it, the session it runs there and what the
// options may do in it. Adding a mode is a row here and its classes.

#include "practice/exercisesession.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

enum class PracticeMode {
    None = 0,
    Drill = 1,        // "1. 基础练习": the note-reading drill
    Intensive = 2,    // "2. 强化训练"
    FreePractice = 3, // "3. 自由练习": played keys appear on the staff
    Test = 4,         // "4. 综合测试"
    HelpHeld = 5,     // only while the help button is held down
};

// How the learning history files a session's answers. Stored as these
// numbers; never renumber.
enum class HistoryMode {
    Drill = 1,
    ListeningDrill = 2,
    Training = 3,
    Test = 4,
    SightReading = 5,
    Daily = 6,   // "今日练习": the training over today's plan
    Fluency = 7, // "流利度测试": one of the six fixed sets
};
inline constexpr HistoryMode kLastHistoryMode = HistoryMode::Fluency;

// Where a mode runs: on the main window itself, or in a window of its own.
enum class ModeWindow { Main, Training, Test, SightReading };

// A session of a mode run in a window of its own; the weights are the
// training's start, left aside by modes that draw evenly.
using MakeSession = std::unique_ptr<ExerciseSession> (*)(const ExerciseSettings &settings, RandomSource &random,
                                                         const TimeSource &clock, const MissWeights &weights);

struct ModeInfo {
    PracticeMode button;
    const char *caption;                // on the button, and the title of its window
    std::optional<HistoryMode> history; // none: its answers are not kept
    const char *historyName;            // how the history and its export name it
    ModeWindow window;
    MakeSession makeSession;        // null: not run as an exercise session (the drill, free practice, help)
    const char *hoverText;          // the status line while the pointer is over its button
    bool playsQuestion = false;     // "自动播放" may play the question
    bool showsRightKeys = false;    // "错误后提示正确键位" may show the right keys after a miss
    bool startsFromHistory = false; // the session starts from the weights the history's answers give
};

// Every mode, the buttons' modes in their order.
const std::vector<ModeInfo> &PracticeModes();
// The row of the mode button of `mode` (for the drill, the drill read, not heard); null for None.
const ModeInfo *ModeOfButton(PracticeMode mode);
// The row that files answers as `mode`.
const ModeInfo &ModeOfHistory(HistoryMode mode);

// The status-line text for hovering over the button of `mode`; empty for the
// help button and anything else.
QString ModeHoverText(PracticeMode mode);
// "基础练习", "听音练习", ...
QString HistoryModeName(HistoryMode mode);
