// The five mode buttons, the status line and free practice.

#include "mainwindow/form1.h"

#include "mainwindow/drillcontroller.h"
#include "mainwindow/staffpanel.h"
#include "notes/midimessage.h"
#include "practice/modes.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"

#include <QLabel>

namespace
{

const QColor kSelectedButton(190, 190, 190);

} // namespace

// Any button of the mouse selects: the chosen button stays lowered until
// another mode button is pressed, and every press silences the synthesizer.
void TForm1::Panel67MouseDown(BevelPanel *button, Qt::MouseButton)
{
    const QColor face = palette().color(QPalette::Button);
    for (BevelPanel *b : modeButtons_) {
        b->setColor(face);
        b->setBevel(BevelPanel::Bevel::Raised);
    }
    currentMode_ = PracticeMode(button->tag());
    drill_->endHistorySession(); // the drill's next answer begins a new session
    button->setBevel(BevelPanel::Bevel::Lowered);
    button->setColor(kSelectedButton);
    sounder_->reset();
    // The reset returned the synthesizer to the piano; the instrument the list
    // shows comes back, so what the list shows is what sounds.
    if (listedProgram_ != 0)
        midiOut_.SendShort(ProgramChangeMessage(listedProgram_));
    updateSpeaker();
}

void TForm1::Panel67Click()
{
    NextQuestion();
}

// The help button only stays down while held: after it no mode is selected.
void TForm1::Panel71MouseUp(BevelPanel *button, Qt::MouseButton)
{
    button->setColor(palette().color(QPalette::Button));
    button->setBevel(BevelPanel::Bevel::Raised);
    currentMode_ = PracticeMode::None;
    updateSpeaker();
}

// The text stays after the pointer leaves.
void TForm1::Panel67MouseMove(BevelPanel *button)
{
    const QString text = ModeHoverText(PracticeMode(button->tag()));
    if (!text.isEmpty())
        st->setText(text);
}

// Free practice: a white key moves the head to its note; a black key's name is
// in no row of the note table, so the head shows where it last was.
void TForm1::ShowOnStaffForKey(const QString &name)
{
    if (const std::optional<int> index = noteTable_.FindNote(name)) {
        ShowLedgerLines(*index);
        PlaceNoteHead(*index);
    }
    ShowNoteHead();
}
