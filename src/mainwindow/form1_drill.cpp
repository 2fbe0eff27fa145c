// The note-reading drill and its listening variant: the drill controller
// thinks, these handlers show what it says on the staff and the keyboard.

#include "mainwindow/form1.h"

#include "mainwindow/drillcontroller.h"
#include "mainwindow/staffpanel.h"
#include "practice/drill.h"
#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include <QCheckBox>
#include <QGuiApplication>

void TForm1::connectDrill()
{
    connect(drill_, &DrillController::questionAsked, this, [this](int index, bool listening) {
        PlaceNoteHead(index);
        SetNoteHeadVisible(!listening);
        // The bars go with the head: a listening question shows an empty staff.
        if (listening)
            panWord->HideLedgerLines();
        else
            ShowLedgerLines(index);
        updateSpeaker();
    });
    connect(drill_, &DrillController::markShown, panWord, &StaffPanel::ShowMark);
    connect(drill_, &DrillController::markHidden, panWord, &StaffPanel::HideMark);
    connect(drill_, &DrillController::revealStarted, this, [this](const QString &note) {
        if (BevelPanel *key = keyShowing(note))
            ShowKeyPressed(key, keyNamesShown());
    });
    connect(drill_, &DrillController::revealEnded, this, [this](const QString &note) {
        if (BevelPanel *key = keyShowing(note))
            ShowKeyReleased(key, keyNamesShown());
        // A key held down when the reveal began lost its release meanwhile;
        // once the button is up, let it up too rather than leave it looking
        // pressed.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            for (BevelPanel *k : keys_)
                if (k->bevel() == BevelPanel::Bevel::Lowered)
                    ShowKeyReleased(k, keyNamesShown());
        }
    });
}

// The first key whose name, upper-cased, is the note (always a white key).
BevelPanel *TForm1::keyShowing(const QString &note) const
{
    for (BevelPanel *k : keys_)
        if (k->hint().toUpper() == note)
            return k;
    return nullptr;
}

const QString &TForm1::CurrentNote() const
{
    return drill_->CurrentNote();
}
void TForm1::NextQuestion()
{
    drill_->NextQuestion();
}
void TForm1::Answer(const QString &name)
{
    drill_->Answer(name);
}
void TForm1::tmr1Timer()
{
    drill_->tmr1Timer();
}
void TForm1::RevealCorrectKey()
{
    drill_->RevealCorrectKey();
}
void TForm1::FlushUserInput()
{
    drill_->FlushUserInput();
}

void TForm1::cbListenClick()
{
    const ListenToggleResult r = AfterListenToggle(cbListen->isChecked(), cbAutoPlay->isChecked(), currentMode_);
    cbAutoPlay->setChecked(r.autoPlayChecked);
    cbAutoPlay->setEnabled(r.autoPlayEnabled);
    if (r.newQuestion)
        NextQuestion();
    updateSpeaker();
}

void TForm1::Image2Click()
{
    if (CanReplayQuestion(currentMode_, cbListen->isChecked(), CurrentNote()))
        drill_->ReplayQuestion();
}

// The hand over the loudspeaker says a click will play the question.
void TForm1::updateSpeaker()
{
    panWord->SetSpeakerClickable(CanReplayQuestion(currentMode_, cbListen->isChecked(), CurrentNote()));
}
