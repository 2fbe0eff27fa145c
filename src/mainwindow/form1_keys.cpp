// The on-screen keyboard: every key sounds on a left press and shows itself
// pressed; what the press means beyond that depends on the mode.

#include "mainwindow/form1.h"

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
    midiOut_.SendShort(noteTable_.NoteOnMessage(name));
    ShowKeyPressed(key, keyNamesShown());

    if (currentMode_ == PracticeMode::Drill)
        Answer(name);
    else if (currentMode_ == PracticeMode::FreePractice)
        ShowOnStaffForKey(name);
}

void TForm1::Panel1MouseUp(BevelPanel *key, Qt::MouseButton)
{
    ShowKeyReleased(key, keyNamesShown());
}

void TForm1::cbShowKeyClick()
{
    const QColor colour = keyNamesShown() ? kKeyNameShown : kKeyWhite;
    for (BevelPanel *panel : findChildren<BevelPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->width() == kWhiteKeyWidth)
            panel->setFontColor(colour);
    }
}
