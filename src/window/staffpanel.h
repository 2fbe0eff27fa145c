#pragma once
// The staff panel: a treble staff with one movable note head, seven ledger-line
// bars and the answer mark. Every element is a child widget that is moved,
// shown or hidden.

#include "window/bevelpanel.h"

#include <QChar>

class NoteTable;

class StaffPanel : public BevelPanel {
    Q_OBJECT
public:
    StaffPanel(const NoteTable &notes, QWidget *parent = nullptr);

    void PlaceNoteHead(int index);
    void SetNoteHeadVisible(bool visible);
    // Hides every ledger line, then, with the treble clef selected, shows the
    // ones the note at `index` needs.
    void ShowLedgerLines(int index, bool trebleClef);
    void ShowMark(QChar ch);
    void HideMark();
    QChar MarkChar() const { return mark_; }

private:
    const NoteTable &notes_;
    QChar mark_ = QLatin1Char('P');
};
