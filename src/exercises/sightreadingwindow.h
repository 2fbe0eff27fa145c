#pragma once
// "视奏练习": lines of music to read in order, left to right, on a wide
// staff above the shared keyboard. A line stays until it is played through;
// then its figures are shown and the next line takes its place. The level
// ("入门" … "高级") sets the time signature, the values, the largest
// interval and the tempo, which "练习设置" can change one by one; range, key,
// staff and names come from there too, kept as the other exercises keep them.
//
// This window plays "等待模式": the cursor waits on the next note, the right
// key moves it on, a wrong key turns the note red and is counted. "提前遮住"
// hides each note as many notes before the cursor reaches it; "提前读谱" lets
// that span grow after a line played at least 90 % right and shrink after
// one below 70 %; "遮住已弹的音" hides what was played.

#include "exercises/exercisewindow.h"
#include "practice/sightsession.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <set>

class QCheckBox;
class QComboBox;
class QSpinBox;

class SightReadingWindow : public QDialog, public KeyTarget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 916;
    static constexpr int kHeight = 470;

    SightReadingWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, QWidget *parent = nullptr);
    ~SightReadingWindow() override;

    ExerciseStaff *staff() const { return staff_; }
    // The line being played; null before "开始".
    const SightSession *session() const { return session_.get(); }
    int linesPlayed() const { return linesPlayed_; }
    int readAhead() const;
    const ReadingSettings &reading() const { return reading_; }
    // The level's preset as "练习设置" last changed it.
    const SightSettings &sightSettings() const { return sight_; }

    // "开始": the first line, at the level chosen.
    void startClicked();
    void readingSettingsClicked();

    PianoKeyboard &keyboard() override { return *keyboard_; }
    void keyStruck(int midi, const KeyStrike &strike) override;
    void setMidiIndicator(const QString &text);

  signals:
    void computerRangeMoved();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void newLine();
    void lineDone();
    void showState();
    void settingsChanged();
    ExerciseSettings run() const;
    Question context() const;

    ExerciseEnvironment env_;
    ExerciseSettings settings_;
    ReadingSettings reading_;
    SightSettings sight_;
    QPointer<KeyRouter> router_;
    ExerciseStaff *staff_ = nullptr;
    PianoKeyboard *keyboard_ = nullptr;
    ComputerKeyFilter *keyFilter_ = nullptr;
    QComboBox *level_ = nullptr;
    QSpinBox *readAhead_ = nullptr;
    QCheckBox *readAheadRun_ = nullptr;
    QCheckBox *hidePlayed_ = nullptr;
    QLabel *result_ = nullptr;
    QLabel *lbMidi_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *settingsButton_ = nullptr;
    std::unique_ptr<SightSession> session_;
    std::set<int> wrongEvents_;
    int linesPlayed_ = 0;
    Clef nextClef_ = Clef::Treble; // the clefs in turn, line by line
};
