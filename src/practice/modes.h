#pragma once
// The practice modes the five mode buttons select. A button's tag is the
// number of the mode it selects.

#include <QString>

enum class PracticeMode {
    None = 0,
    Drill = 1,        // "1. 基础练习": the note-reading drill
    Intensive = 2,    // "2. 强化训练"
    FreePractice = 3, // "3. 自由练习": played keys appear on the staff
    Test = 4,         // "4. 综合测试"
    HelpHeld = 5,     // only while the help button is held down
};

// The status-line text for hovering over the button of `mode`; empty for the
// help button and anything else.
QString ModeHoverText(PracticeMode mode);
