/*
 * Sets up a white panel without a bevel and remembers the last mark character. The note table is
 * held by reference, so it must outlive the panel.
 */
#include "window/staffpanel.h"

#include "notes/notetable.h"

StaffPanel::StaffPanel(const NoteTable &notes, QWidget *parent) : BevelPanel(parent), notes_(notes)
{
    setBevel(Bevel::None);
    setColor(Qt::white);
}

void StaffPanel::PlaceNoteHead(int) {}
void StaffPanel::SetNoteHeadVisible(bool) {}
void StaffPanel::ShowLedgerLines(int, bool) {}
void StaffPanel::ShowMark(QChar ch) { mark_ = ch; }
void StaffPanel::HideMark() {}
