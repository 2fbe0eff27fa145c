// The instrument selector.

#include "mainwindow/form1.h"

#include "notes/midimessage.h"
#include "sound/instrumentlist.h"

#include <QComboBox>

// Runs for every choice the user makes in the list, with the mouse or with the
// arrow keys on the closed list; selections the program makes do not come here.
// Headings, blank lines and the grand piano (program 0) change nothing: the
// piano comes back only with the reset of the next mode button.
void TForm1::cbYSChange()
{
    const int program = ProgramOfItem(cbYS->currentText());
    if (program == 0)
        return;
    setWindowTitle(QString::number(program));
    midiOut_.SendShort(ProgramChangeMessage(program));
}
