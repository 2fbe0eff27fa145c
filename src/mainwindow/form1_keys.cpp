// The on-screen keyboard: every key sounds on a left press and shows itself
// pressed; what the press means beyond that depends on the mode.

#include "mainwindow/form1.h"

#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include <QCheckBox>

bool TForm1::keyNamesShown() const
{
    return cbShowKey->isChecked();
}

void TForm1::Panel1MouseDown(BevelPanel *key, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    const QString name = key->hint();
    if (const std::optional<int> note = noteTable_.MidiNoteOfKey(name))
        sounder_->keyDown(*note);
    ShowKeyPressed(key, keyNamesShown());

    if (currentMode_ == PracticeMode::Drill)
        Answer(name);
    else if (currentMode_ == PracticeMode::FreePractice)
        ShowOnStaffForKey(name);
}

// Letting go of the key ends its note, once it has rung its minimum.
void TForm1::Panel1MouseUp(BevelPanel *key, Qt::MouseButton button)
{
    ShowKeyReleased(key, keyNamesShown());
    if (button != Qt::LeftButton)
        return;
    if (const std::optional<int> note = noteTable_.MidiNoteOfKey(key->hint()))
        sounder_->keyUp(*note);
}

void TForm1::cbShowKeyClick()
{
    const QColor colour = keyNamesShown() ? kKeyNameShown : kKeyWhite;
    for (BevelPanel *panel : findChildren<BevelPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->width() == kWhiteKeyWidth)
            panel->setFontColor(colour);
    }
}
