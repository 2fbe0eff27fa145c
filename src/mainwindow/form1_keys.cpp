// The on-screen keyboard: every key sounds on a left press and shows itself
// pressed; what the press means beyond that depends on the mode.

#include "mainwindow/form1.h"

#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include <QCheckBox>
#include <QCoreApplication>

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
    // Let painting and timers catch up, but not input: a release handled here
    // would run before the pressed look below and leave the key stuck down.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ShowKeyPressed(key, keyNamesShown());

    if (currentMode_ == 1)
        Answer(name);
    else if (currentMode_ == 3)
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
