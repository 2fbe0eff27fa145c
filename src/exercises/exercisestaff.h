// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exercises' staff as a widget: it paints what its StaffLayout says goes
// where (practice/stafflayout.h), the glyphs from widgets/notationglyphs.h,
// the red tick or cross that answers, and a card with a message over the
// empty staff. Tests read positions from layout() without looking at pixels.

#include "notes/notenames.h"
#include "practice/sightnotation.h"
#include "practice/stafflayout.h"
#include "widgets/notationpainter.h"

#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <set>

class ExerciseStaff : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = int(StaffLayout::kWidth);
    static constexpr int kLineWidth = 900; // a line of four bars
    static constexpr int kHeight = int(StaffLayout::kHeight);

    // `width`: wider for a line of several bars.
    explicit ExerciseStaff(QWidget *parent = nullptr, int width = kWidth);

    const StaffLayout &layout() const { return layout_; }

    // Lays the staff out for a run: which staff, which key, and room for
    // every note the settings can ask. Any line shown goes.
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

    // A line to sight-read, written in full (notation and note values), with
    // its names under the notes in `names` unless None.
    void showLine(const SightLine &line, const Question &context, NameStyle names = NameStyle::None);
    // How strongly each note's name under the line is written (0..1), by the
    // note and the staff it stands on; notes not listed in full.
    void setNameStrengths(const std::map<WrittenNote, double> &strengths);
    // The strength the name of `note` on `staff` is written with.
    double nameStrength(const WrittenNote &note) const;
    const std::optional<SightNotation> &notation() const { return notation_; }
    // The line's state as it is played: the event the cursor is on (none when
    // done), events marked red for a wrong key, events hidden.
    void setLineState(std::optional<int> cursorEvent, std::set<int> wrongEvents, std::set<int> hiddenEvents);
    std::optional<int> cursorEvent() const { return cursorEvent_; }
    // 跟拍模式: how each note played came against its beat, written small
    // above it ("准" in green, "早 12" or "晚 35" in orange), by event.
    using TimingMark = LineTimingMark;
    void setTimingMarks(std::map<int, TimingMark> marks);
    const std::map<int, TimingMark> &timingMarks() const { return timingMarks_; }
    const std::set<int> &hiddenEvents() const { return hiddenEvents_; }
    const std::set<int> &wrongEvents() const { return wrongEvents_; }

    void showMark(bool right);
    void hideMark();
    std::optional<bool> mark() const { return mark_; }

  protected:
    void paintEvent(class QPaintEvent *event) override;

  private:
    void paintMessage(class QPainter &p) const;
    int columnOf(int event) const;

    StaffLayout layout_;
    std::optional<bool> mark_;
    QString message_;
    std::optional<SightLine> line_;
    std::optional<SightNotation> notation_;
    NameStyle names_ = NameStyle::None;
    std::map<WrittenNote, double> nameStrengths_;
    std::optional<int> cursorEvent_;
    std::set<int> wrongEvents_;
    std::set<int> hiddenEvents_;
    std::map<int, TimingMark> timingMarks_;
};
