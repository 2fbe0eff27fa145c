#pragma once
// The exercises' staff: a larger, hand-painted staff in the treble or the bass
// clef with the question's note or chord, its ledger lines and accidentals,
// and the red tick or cross that answers it. The geometry is public so that
// what is painted can be checked without looking at pixels.

#include "practice/exercise.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

class ExerciseStaff : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 230;
    static constexpr double kSpace = 18.0; // distance between two staff lines
    static constexpr double kStaffLeft = 16;
    static constexpr double kStaffRight = kWidth - 16;
    static constexpr double kBottomLineY = 156;
    static constexpr double kNoteX = 230;     // centre of the note heads
    static constexpr double kLedgerHalf = 19; // ledger lines reach this far either side of a head

    explicit ExerciseStaff(QWidget *parent = nullptr);

    void setClef(Clef clef);
    Clef clef() const { return clef_; }
    void showQuestion(const Question &question);
    void clearQuestion();
    const Question &question() const { return question_; }

    void showMark(bool right);
    void hideMark();
    std::optional<bool> mark() const { return mark_; }

    // Line 0 is the bottom line, 4 the top one.
    static double lineY(int line) { return kBottomLineY - kSpace * line; }
    static double yOfPosition(int position) { return kBottomLineY - position * kSpace / 2; }

    struct DrawnNote {
        StaffNote note;
        QPointF head;       // centre of the head
        QString accidental; // "♯", "♭" or empty
        QPointF accidentalCentre;
    };
    QList<DrawnNote> drawnNotes() const;
    QList<double> ledgerLineYs() const; // every ledger line the question needs

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void paintClef(class QPainter &p) const;
    void paintMark(class QPainter &p) const;

    Clef clef_ = Clef::Treble;
    Question question_;
    std::optional<bool> mark_;
};

// The bar that runs down while a training question is open.
class TimeBar : public QWidget
{
    Q_OBJECT
  public:
    explicit TimeBar(QWidget *parent = nullptr);
    void setFraction(double remaining); // 1 = full, 0 = empty
    double fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    double fraction_ = 1.0;
};
