// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The staff panel: a treble staff with one movable note head, seven ledger-line
// bars and the answer mark. Every element is a child widget that is moved,
// shown or hidden; later children lie on top of earlier ones.

#include "practice/drill.h"
#include "widgets/bevelpanel.h"

#include <QChar>

class CornerOrnament;
class MarkLabel;
class NoteHeadLabel;
class NoteTable;
class Shape;
class SpeakerNoteIcon;
class StaffPicture;

class StaffPanel : public BevelPanel
{
    Q_OBJECT
  public:
    StaffPanel(const NoteTable &notes, QWidget *parent = nullptr);

    // Moves the note head to the note's place; notes the staff cannot show go
    // above the panel, out of sight. Visibility is left alone.
    void PlaceNoteHead(int index);
    void SetNoteHeadVisible(bool visible);
    // Hides every ledger line, then shows the ones the note at `index` needs:
    // the staff shows treble notes whatever clef the exercises are set to, and
    // a note far above it needs its lines to be read.
    void ShowLedgerLines(int index);
    void HideLedgerLines();
    // The loudspeaker picture: clickable (with a hand) while a click would
    // play the question again.
    void SetSpeakerClickable(bool clickable);
    bool SpeakerClickable() const;
    // A tick or a cross; the mark keeps its glyph while it is hidden.
    void ShowMark(Mark mark);
    void HideMark();
    // The mark's glyph in the symbol font: "P" a tick, "O" a cross.
    QChar MarkChar() const;
    static QChar glyphOf(Mark mark);

  signals:
    void speakerClicked();

  private:
    // ::Shape: QFrame has an enum of the same name.
    const NoteTable &notes_;
    ::Shape *Shape2 = nullptr;
    StaffPicture *Image1 = nullptr;
    NoteHeadLabel *lbS = nullptr;
    ::Shape *sp1 = nullptr;  // A5
    ::Shape *sp2 = nullptr;  // C6
    ::Shape *sp4 = nullptr;  // G6
    ::Shape *sp3 = nullptr;  // E6
    ::Shape *spd1 = nullptr; // C4
    ::Shape *spd2 = nullptr; // A3
    ::Shape *spd3 = nullptr; // F3
    SpeakerNoteIcon *Image2 = nullptr;
    MarkLabel *lbRes = nullptr;
    CornerOrnament *Image3 = nullptr;
};
