#pragma once
// The exercises' staff as a widget: it paints what its StaffLayout says goes
// where (practice/stafflayout.h), the glyphs from widgets/notationglyphs.h,
// the red tick or cross that answers, and a card with a message over the
// empty staff. Tests read positions from layout() without looking at pixels.

#include "practice/stafflayout.h"

#include <QString>
#include <QWidget>

#include <optional>

class ExerciseStaff : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = int(StaffLayout::kWidth);
    static constexpr int kHeight = int(StaffLayout::kHeight);

    explicit ExerciseStaff(QWidget *parent = nullptr);

    const StaffLayout &layout() const { return layout_; }

    // Lays the staff out for a run: which staff, which key, and room for
    // every note the settings can ask.
    void prepare(const ExerciseSettings &settings);
    // Before the first question: the clef of a single staff.
    void setClef(Clef clef);
    Clef clef() const { return layout_.clef(); }
    bool grandStaff() const { return layout_.grandStaff(); }
    const KeySignature &key() const { return layout_.key(); }
    void showQuestion(const Question &question);
    void clearQuestion();
    const Question &question() const { return layout_.question(); }
    // Text on a card over the empty staff, beside its clefs and key signature
    // ("准备好了就按“开始”").
    void setMessage(const QString &text);

    void showMark(bool right);
    void hideMark();
    std::optional<bool> mark() const { return mark_; }

  protected:
    void paintEvent(class QPaintEvent *event) override;

  private:
    void paintStaff(class QPainter &p, Clef clef) const;
    void paintMessage(class QPainter &p) const;

    StaffLayout layout_;
    std::optional<bool> mark_;
    QString message_;
};
