#include "practice/modes.h"

QString ModeHoverText(PracticeMode mode)
{
    switch (mode) {
    case PracticeMode::Drill:
        return QStringLiteral("进行基本的音符助记练习");
    case PracticeMode::Intensive:
        return QStringLiteral("按照正确率智能改变出题速度,这种训练方式非常有效！");
    case PracticeMode::FreePractice:
        return QStringLiteral("通过演奏查看对应音符");
    case PracticeMode::Test:
        return QStringLiteral("对整体水平进行完整测试，有综合评估和成绩单");
    case PracticeMode::None:
    case PracticeMode::HelpHeld:
        break;
    }
    return QString();
}
