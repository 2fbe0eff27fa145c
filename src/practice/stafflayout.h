// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where everything on an exercise staff goes, without painting: the staves
// (treble, bass, or the grand staff with its brace), the clefs, the key
// signature, and a line of columns left to right, each the notes struck
// together there with the signs they need (a sharp, a flat, or a natural
// against the key) and their ledger lines, with bar lines between columns.
// A column has room for note values (stems, flags, beams, dots, rests) by its
// share of the line. The line spacing is chosen once per run so that every
// note the run can ask fits, so the staff does not jump from question to
// question. Tests read every position from here; the widget paints them.

#include "practice/exercise.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// One place in a line: the notes struck together there (one, a chord, or none
// for a rest), its share of the line's width (1 for a quarter note's room)
// and whether a bar line follows it.
struct StaffColumn {
    std::vector<StaffNote> notes; // from the lowest to the highest
    double room = 1.0;
    bool barAfter = false;
    // Beside `notes`, one for each, when they are set (a line from a score):
    // the staff each is written on (on a single staff, the clef it is read
    // in after a change of clef), and the sign written before it.
    std::vector<std::optional<Clef>> staves;
    std::vector<Sign> signs;
    // Beside `signs`: the sign written in parentheses.
    std::vector<bool> parenthesised;
    // Room that does not shrink with the line, in spaces: before the heads
    // for their signs (and after a bar line), after them for a flag or dots
    // before a bar line. StaffLayout::setLine widens `lead` to what the
    // signs it writes need.
    double lead = 0;
    double trail = 0;
    // The clefs in force at this column: the line's own, or the one a
    // change of clef within the line brought (SightColumns sets them).
    StaffClefs clefs;
    // How much further left its signs stand, in spaces: past a chord's head
    // set left of its stem.
    double signShift = 0;
};

// The fixed room, in spaces, before a column whose signs stack in
// `signColumns` columns: the signs and the head of the column before, so a
// sign never reaches it however tight the line.
double SignLead(int signColumns);

class StaffLayout
{
  public:
    static constexpr double kWidth = 400;
    static constexpr double kHeight = 230;
    static constexpr double kLargestSpace = 18.0; // distance between two lines when there is room
    static constexpr double kMargin = 14;         // kept free above the highest and below the lowest head
    static constexpr double kStaffRight = kWidth - 16;
    static constexpr double kNoteX = 290; // centre of a single question's note heads

    StaffLayout();

    // Lays the staff out for a run: which staff, which key, and room for
    // every note the settings can ask.
    void prepare(const ExerciseSettings &settings);
    // Before the first question: the clef of a single staff.
    void setClef(Clef clef) { clef_ = clef; }
    Clef clef() const { return clef_; }
    bool grandStaff() const { return grand_; }
    const KeySignature &key() const { return key_; }

    // One question: a single column at kNoteX.
    void setQuestion(const Question &question);
    // A line of columns under the staff, key and middle C of `context` (its
    // own notes are not shown), spread over the room right of the signature,
    // with `clefs` printed at its start (the signature standing as each of
    // them asks, after the widest).
    void setLine(const Question &context, const std::vector<StaffColumn> &columns, const StaffClefs &clefs = {});
    void clear();
    const std::vector<StaffColumn> &columns() const { return columns_; }
    // The notes shown, as one question (all columns' notes).
    const Question &question() const { return question_; }

    double space() const { return space_; }
    // The staves' place for one line: the distance between two lines and the
    // height of the bottom line of the top staff (the grand staff's bass staff
    // keeps its gap below it). Every line starts where prepare() put the
    // staves; resetPlace() returns there.
    void place(double space, double bottomY);
    void resetPlace() { place(preparedSpace_, preparedBottomY_); }
    double topStaffBottomY() const { return bottomY_; }
    double staffLeft() const { return grand_ ? 30.0 : 16.0; }
    double staffRight() const { return width_ - (kWidth - kStaffRight); }
    // A wider staff for a line of several bars; kWidth unless set.
    void setWidth(double width) { width_ = width; }
    double width() const { return width_; }
    // Room kept after the key signature before the first column, in spaces
    // (a time signature stands there).
    void setLeadIn(double spaces) { leadIn_ = spaces; }
    // Where the line's columns begin and end.
    double lineLeft() const;
    double lineRight() const;
    // Line 0 is the bottom line, 4 the top one, of the given staff (a single
    // staff has only one, whatever its clef).
    double lineY(Clef staff, int line) const { return yOf(staff, 2 * line); }
    double yOf(Clef staff, int position) const;
    // The staves drawn, top first.
    QList<Clef> staves() const;
    // The clefs printed at the start of the staves.
    const StaffClefs &clefs() const { return clefs_; }
    // Where the clef of `staff` is drawn from: the treble clef curls round its
    // G line, the bass clef's dot sits on its F line, the alto clef's middle
    // on its C line (ClefOriginOf).
    QPointF clefOrigin(Clef staff) const;
    // The right end of the clef's ink (the bass clef's dots).
    double clefRight(Clef staff) const;
    // A clef of `shape` at `space`: its origin's distance from the left end
    // of the room it stands in, in spaces, and the right end of its ink
    // from its origin (what the key signature or a note keeps clear of).
    // A music font's clef replaces the numbers, never the callers.
    static double ClefOriginOffset(const ClefShape &shape);
    static double ClefRightOffset(const ClefShape &shape);
    // The line a clef's origin stands on (0 the bottom line): the treble
    // clef's G, the bass clef's F, a C clef's middle C.
    static int ClefOriginLine(const ClefShape &shape) { return shape.line - 1; }
    // Its whole ink around `origin`, the "8" or "15" of an octave clef
    // included, and where that figure's middle stands.
    static QRectF ClefInk(const ClefShape &shape, QPointF origin, double space);
    static QPointF ClefOctaveCentre(const ClefShape &shape, QPointF origin, double space);
    // Where the font's clef glyph has its origin for the layout's `origin`.
    static QPointF ClefGlyphOriginOf(const ClefShape &shape, QPointF origin, double space);
    // The ink of a sharp, flat or natural drawn centred on `centre` (a flat's
    // bowl sits there, its stem rises above).
    static QRectF SignInk(Sign sign, QPointF centre, double space);
    // A sign's ink with its parentheses when it has them.
    static QRectF AccidentalInk(Sign sign, bool parenthesised, QPointF centre, double space);

    // The brace of the grand staff: its right end's x and its ends' heights.
    struct Brace {
        double x = 0;
        double top = 0;
        double bottom = 0;
    };
    std::optional<Brace> brace() const;

    struct SignatureSign {
        Clef staff = Clef::Treble;
        int position = 0;
        Sign sign = Sign::Sharp;
        QPointF centre;
    };
    QList<SignatureSign> signature() const;
    // The right end of the key signature: the room for a message or the line starts here.
    double signatureRight() const;

    // The centre of column `column`'s note heads.
    double columnX(int column) const;

    struct DrawnNote {
        StaffNote note;
        Clef staff = Clef::Treble;
        int column = 0;
        QPointF head; // centre of the head
        Sign sign = Sign::None;
        QPointF signCentre; // the middle of the sign's ink
        bool parenthesised = false;
    };
    QList<DrawnNote> drawnNotes() const;

    struct LedgerLine {
        double y = 0;
        double left = 0;
        double right = 0;
    };
    QList<LedgerLine> ledgerLines() const;
    QList<double> ledgerLineYs() const; // the height of each ledger line, column by column

    // The bar lines within the line (the staff's ends have their own).
    QList<double> barLineXs() const;

  private:
    // Which sign column each note of `column` takes (0 nearest its head);
    // -1: no sign.
    std::vector<int> signSlots(const StaffColumn &column) const;
    // How far each sign column's centre stands left of the heads, in spaces:
    // one kSignColumn a column, and more for a column holding a wide sign
    // (a double flat, a sign in parentheses).
    std::vector<double> signColumnOffsets(const StaffColumn &column, const std::vector<int> &places) const;
    Sign signOf(const StaffColumn &column, std::size_t index) const;
    bool parenthesisedAt(const StaffColumn &column, std::size_t index) const;
    // The width of one share of room, and where column `column`'s slot
    // starts (before or after its lead).
    double scale() const;
    double slotStart(int column, bool beforeLead) const;
    double bottomLineY(Clef staff) const;
    Clef staffOf(const StaffNote &note) const;
    Clef staffIn(const StaffColumn &column, std::size_t index) const;
    // Where the key signature starts after `clefs`, in spaces from the
    // staff's left end: as far from every clef as from the usual ones
    // (`start`), further after a wider one.
    static double SignatureStartFor(const StaffClefs &clefs, double start);
    // Note `index` of `column`'s place on its staff, in the clef in force there.
    int positionIn(const StaffColumn &column, std::size_t index) const;

    Clef clef_ = Clef::Treble;
    StaffClefs clefs_;
    bool grand_ = false;
    KeySignature key_;
    Question question_; // the context with every shown note
    std::vector<StaffColumn> columns_;
    bool single_ = true; // one question at kNoteX
    double space_ = kLargestSpace;
    double width_ = kWidth;
    double leadIn_ = 0;
    double signatureStart_ = 3.4; // spaces from the staff's left end to the first sign
    double preparedSignatureStart_ = 3.4;
    double bottomY_ = 156;     // bottom line of a single staff, or of the grand staff's treble staff
    double bassBottomY_ = 156; // the grand staff's bass staff
    double preparedSpace_ = kLargestSpace;
    double preparedBottomY_ = 156;
};
