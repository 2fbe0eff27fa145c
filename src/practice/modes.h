#pragma once
// The practice modes the five mode buttons select. A button's tag is the mode
// it selects.

#include <QString>

enum PracticeMode {
    kNoMode = 0,
    kDrillMode = 1,        // "1. 基础练习": the note-reading drill
    kIntensiveMode = 2,    // "2. 强化训练"
    kFreePracticeMode = 3, // "3. 自由练习": played keys appear on the staff
    kTestMode = 4,         // "4. 综合测试"
    kHelpHeldMode = 5,     // only while the help button is held down
};

// The status-line text for hovering over the button of `mode`; empty for the
// help button and anything else.
QString ModeHoverText(int mode);
