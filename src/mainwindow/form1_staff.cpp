// The staff panel as the practice handlers drive it.

#include "mainwindow/form1.h"

#include "mainwindow/drillcontroller.h"
#include "mainwindow/staffpanel.h"

#include <QRadioButton>

void TForm1::PlaceNoteHead(int index)
{
    panWord->PlaceNoteHead(index);
}

void TForm1::SetNoteHeadVisible(bool visible)
{
    panWord->SetNoteHeadVisible(visible);
}

void TForm1::ShowNoteHead()
{
    panWord->SetNoteHeadVisible(true);
}

// The staff always shows a treble note, so its ledger lines are drawn whatever
// clef the options group sets for the exercises.
void TForm1::ShowLedgerLines(int index)
{
    panWord->ShowLedgerLines(index);
}

void TForm1::ShowMark(Mark mark)
{
    drill_->ShowMark(mark);
}

void TForm1::HideMark()
{
    drill_->HideMark();
}

QChar TForm1::MarkChar() const
{
    return panWord->MarkChar();
}
