// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "练习设置": the learner's choices for the exercise windows, made before a
// run starts. Rows "音域" (a preset, or two keys clicked on the small
// keyboard), "调号", "谱号" (from 视奏练习: treble or bass of its own, and on
// the grand staff the hands asked) and "唱名"; below them, what the main window's
// options set for the run (clef, chords, half tones, test length), which are
// changed there. Opened with open(), never exec(): the exercise window reads
// chosen() when the dialog is accepted.

#include "practice/exercise.h"
#include "practice/sightline.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

// The keyboard's 36 white keys, C2..C7, painted small. Two clicks choose the
// lowest and highest note; the keys between them are shaded.
class RangeKeyboard : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kKeyWidth = 14;
    static constexpr int kKeyHeight = 48;

    explicit RangeKeyboard(QWidget *parent = nullptr);
    void setRange(const NoteRange &range);
    NoteRange range() const { return range_; }
    // The key waiting for its partner after one click, if any.
    std::optional<int> pendingStep() const { return pending_; }
    // Where the key of `step` is, for clicks.
    QRect keyRect(int step) const;

  signals:
    void rangeChosen(NoteRange range);

  protected:
    void paintEvent(class QPaintEvent *event) override;
    void mousePressEvent(class QMouseEvent *event) override;

  private:
    NoteRange range_;
    std::optional<int> pending_;
};

class ReadingSettingsDialog : public QDialog
{
    Q_OBJECT
  public:
    // `run` holds the main window's options and the learner's last choices;
    // `sight`, from the sight-reading window, adds its rows "拍号", "节奏",
    // "最大音程" and "速度".
    ReadingSettingsDialog(const ExerciseSettings &run, QWidget *parent = nullptr, const SightSettings *sight = nullptr);

    ReadingSettings chosen() const { return chosen_; }
    // The sight-reading rows as chosen; at least one note value.
    SightSettings chosenSight() const;

  private:
    void rangePresetChosen(int index);
    void keysClicked(NoteRange range);
    void showRange();

    ExerciseSettings run_;
    ReadingSettings chosen_;
    QComboBox *cbRange_ = nullptr;
    RangeKeyboard *keyboard_ = nullptr;
    QLabel *lbRange_ = nullptr;
    QComboBox *cbKey_ = nullptr;
    QComboBox *cbStaff_ = nullptr;
    // 视奏练习's own single staff, the items' data beside StaffChoice's.
    static constexpr int kSightTreble = 100;
    static constexpr int kSightBass = 101;
    Clef singleClef_ = Clef::Treble;
    QComboBox *cbHands_ = nullptr;
    QComboBox *cbNames_ = nullptr;
    QCheckBox *cbFadeNames_ = nullptr;
    SightSettings sight_;
    QComboBox *cbTime_ = nullptr;
    QList<QCheckBox *> rhythm_;
    QComboBox *cbInterval_ = nullptr;
    QSpinBox *sbTempo_ = nullptr;
};
