#pragma once
// The exercises' staff: a hand-painted treble or bass staff, or the grand
// staff with its brace, with the clef, the key signature, the question's note
// or chord with the signs it needs (a sharp, a flat, or a natural against the
// key), its ledger lines, and the red tick or cross that answers it. The
// line spacing is chosen once per run so that every note the run can ask
// fits, so the staff does not jump from question to question. The geometry is
// public so that what is painted can be checked without looking at pixels.

#include "practice/exercise.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class ExerciseStaff : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 230;
    static constexpr double kLargestSpace = 18.0; // distance between two lines when there is room
    static constexpr double kMargin = 14;         // kept free above the highest and below the lowest head
    static constexpr double kStaffRight = kWidth - 16;
    static constexpr double kNoteX = 290; // centre of the note heads

    explicit ExerciseStaff(QWidget *parent = nullptr);

    // Lays the staff out for a run: which staff, which key, and room for
    // every note the settings can ask.
    void prepare(const ExerciseSettings &settings);
    // Before the first question: the clef of a single staff.
    void setClef(Clef clef);
    Clef clef() const { return clef_; }
    bool grandStaff() const { return grand_; }
    const KeySignature &key() const { return key_; }
    void showQuestion(const Question &question);
    void clearQuestion();
    const Question &question() const { return question_; }
    // Text on a card over the empty staff, beside its clefs and key signature
    // ("准备好了就按“开始”").
    void setMessage(const QString &text);

    void showMark(bool right);
    void hideMark();
    std::optional<bool> mark() const { return mark_; }

    double space() const { return space_; }
    double staffLeft() const { return grand_ ? 30.0 : 16.0; }
    // Line 0 is the bottom line, 4 the top one, of the given staff (a single
    // staff has only one, whatever its clef).
    double lineY(Clef staff, int line) const { return yOf(staff, 2 * line); }
    double yOf(Clef staff, int position) const;
    // The staves drawn, top first.
    QList<Clef> staves() const;

    struct DrawnNote {
        StaffNote note;
        Clef staff = Clef::Treble;
        QPointF head; // centre of the head
        Sign sign = Sign::None;
        QPointF signCentre; // the middle of the sign's ink
    };
    QList<DrawnNote> drawnNotes() const;
    QList<double> ledgerLineYs() const; // every ledger line the question needs

    struct SignatureSign {
        Clef staff = Clef::Treble;
        int position = 0;
        Sign sign = Sign::Sharp;
        QPointF centre;
    };
    QList<SignatureSign> signature() const;

  protected:
    void paintEvent(class QPaintEvent *event) override;

  private:
    double bottomLineY(Clef staff) const;
    double signatureRight() const;
    void paintStaff(class QPainter &p, Clef clef) const;
    void paintClef(class QPainter &p, Clef clef) const;
    void paintBrace(class QPainter &p) const;
    void paintSign(class QPainter &p, Sign sign, QPointF centre) const;
    void paintMark(class QPainter &p) const;
    void paintMessage(class QPainter &p) const;

    Clef clef_ = Clef::Treble;
    bool grand_ = false;
    KeySignature key_;
    Question question_;
    std::optional<bool> mark_;
    QString message_;
    double space_ = kLargestSpace;
    double bottomY_ = 156;     // bottom line of a single staff, or of the grand staff's treble staff
    double bassBottomY_ = 156; // the grand staff's bass staff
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
