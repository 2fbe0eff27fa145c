// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/modebuttons.h"

#include "widgets/bevelpanel.h"
#include "widgets/fonts.h"

#include <QWidget>

namespace
{

const QColor kModeCaption(200, 100, 200);
const QColor kSelectedButton(190, 190, 190);

// The buttons' names in the window's design, top to bottom; their captions
// come from the modes' table.
struct ModeButtonDesign {
    const char *name;
    PracticeMode mode;
};
constexpr ModeButtonDesign kModeButtons[] = {
    {"Panel67", PracticeMode::Drill}, {"Panel68", PracticeMode::Intensive}, {"Panel69", PracticeMode::FreePractice},
    {"Panel70", PracticeMode::Test},  {"Panel71", PracticeMode::HelpHeld},
};

PracticeMode modeOf(const BevelPanel *button)
{
    return PracticeMode(button->tag());
}

} // namespace

ModeButtons::ModeButtons(QWidget *form) : QObject(form), form_(form)
{
    int row = 0;
    for (const ModeButtonDesign &d : kModeButtons) {
        auto *b = new BevelPanel(form);
        b->setObjectName(QLatin1String(d.name));
        b->setGeometry(449, 16 + 32 * row++, 129, 25);
        b->setTag(int(d.mode)); // a button's tag is its mode's number
        b->setCaption(QString::fromUtf8(ModeOfButton(d.mode)->caption));
        b->setFont(TahomaFont(11));
        b->setBevel(BevelPanel::Bevel::Raised);
        // Tab reaches it, Space or Enter works it; F1..F5 start it from
        // anywhere in the window (the form's shortcuts).
        b->setKeyboardReachable(true);
        b->setAccessibleName(b->caption());
        const QString shortcut = QStringLiteral("F%1").arg(row);
        const QString hover = ModeHoverText(d.mode);
        b->setAccessibleDescription(hover.isEmpty()
                                        ? QStringLiteral("快捷键 ") + shortcut
                                        : hover + QStringLiteral("（快捷键 ") + shortcut + QStringLiteral("）"));
        buttons_ << b;
    }
}

void ModeButtons::applyStartupLooks()
{
    for (BevelPanel *b : buttons_)
        b->setFontColor(kModeCaption);
}

BevelPanel *ModeButtons::button(PracticeMode mode) const
{
    for (BevelPanel *b : buttons_)
        if (modeOf(b) == mode)
            return b;
    return nullptr;
}

void ModeButtons::raiseAll()
{
    const QColor face = form_->palette().color(QPalette::Button);
    for (BevelPanel *b : buttons_) {
        b->setColor(face);
        b->setBevel(BevelPanel::Bevel::Raised);
    }
}

// The chosen button stays lowered until another mode button is pressed.
void ModeButtons::press(BevelPanel *button)
{
    raiseAll();
    current_ = modeOf(button);
    button->setBevel(BevelPanel::Bevel::Lowered);
    button->setColor(kSelectedButton);
    emit selected(current_);
}

void ModeButtons::releaseHelp(BevelPanel *button)
{
    button->setColor(form_->palette().color(QPalette::Button));
    button->setBevel(BevelPanel::Bevel::Raised);
    current_ = PracticeMode::None;
}

// The text stays after the pointer leaves.
void ModeButtons::hover(BevelPanel *button)
{
    const QString text = ModeHoverText(modeOf(button));
    if (!text.isEmpty())
        emit statusText(text);
}
