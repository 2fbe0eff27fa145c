// The instrument selector.

#include "mainwindow/form1.h"

#include "notes/midimessage.h"
#include "sound/instrumentlist.h"

#include <QComboBox>

// Runs for every choice the user makes in the list, with the mouse or with the
// arrow keys on the closed list; selections the program makes do not come here.
// Headings and blank lines change nothing. The grand piano (program 0) is sent
// like any other program, but leaves the title alone.
void TForm1::cbYSChange()
{
    const std::optional<int> program = ProgramSelectedBy(cbYS->currentText());
    if (!program)
        return;
    if (*program != 0)
        setWindowTitle(QString::number(*program));
    listedProgram_ = *program;
    midiOut_.SendShort(ProgramChangeMessage(*program));
}
