// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "视奏练习": lines of music to read in order, left to right, on a wide
// staff above the shared keyboard. A line stays until it is played through;
// then its figures are shown and the next line takes its place. The level
// ("入门" … "高级") sets the time signature, the values, the largest
// interval and the tempo, which "练习设置" can change one by one; range, key,
// staff and names come from there too, kept as the other exercises keep them.
//
// "等待模式": the cursor waits on the next note, the right key moves it on,
// a wrong key turns red the note it was taken for (in a chord of both hands,
// the one of the hand nearest to it), is counted, and is named under the
// last line's figures ("按了 D3，红色的音是 C3"). "跟拍模式": the metronome
// counts a bar in and keeps the beat, the cursor moves in time, and each note
// is judged for pitch and for timing against the click as heard; keys count
// from when they arrived, not from when the window got to them.
// "提前遮住" hides each note as many notes before the cursor reaches it;
// "提前读谱" lets that span grow after a line played at least 90 % right and
// shrink after one below 70 %; "遮住已弹的音" hides what was played. A
// level or a span chosen in the middle of a line takes hold at once: the
// level with a new line of its own, the span on the line being played. "结束"
// ends the run with a summary of the notes and places missed most; every note
// played is kept in the learning history.
//
// "打开乐谱…" (or a recent score, a file dropped on the window, or the
// command line) reads the learner's own MusicXML piece instead of generated
// lines: a part (a piano part's 右手, 左手 or 两手), the bars from–to, once or
// "循环", at a percentage of its tempo, in either mode. A score is read off
// the window's thread; a bad file gets its sentence and changes nothing.

#include "exercises/exercisewindow.h"
#include "exercises/sightscores.h"
#include "history/sightanswers.h"
#include "practice/sightchoices.h"
#include "practice/sightrun.h"
#include "scores/scorelines.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QMenu;
class QSlider;
class QSpinBox;
class QTimer;

class SightReadingWindow : public QDialog, public KeyTarget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 916;
    static constexpr int kHeight = 550;
    static constexpr int kMostRecentScores = SightChoices::kMostRecentScores;
    static constexpr int kLeadMs = SightRun::kLeadMs;
    static constexpr int kLateKeyGraceMs = SightRun::kLateKeyGraceMs;

    SightReadingWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, QWidget *parent = nullptr);
    ~SightReadingWindow() override;

    ExerciseStaff *staff() const { return staff_; }
    const SightRun &run() const { return run_; }
    // The line being played; null before "开始".
    const SightSession *session() const { return run_.session(); }
    int linesPlayed() const { return run_.linesPlayed(); }
    int readAhead() const;
    const ReadingSettings &reading() const { return reading_; }
    // The level's preset as "练习设置" last changed it.
    const SightSettings &sightSettings() const { return choices_.settings; }

    // "开始": the first line, at the level chosen ("换一行" once a run is going).
    void startClicked();
    // "结束": the run's summary; the next "开始" begins a new run.
    void stopClicked();
    void readingSettingsClicked();
    // "打印…": the sheet to print of this level or of the passage chosen.
    void printClicked();
    SightMode mode() const;
    // 跟拍模式: the time on the line's clock (ms from its first beat, the
    // count-in before 0); empty until the first click has been placed.
    std::optional<std::int64_t> lineNowMs() const { return run_.lineNowMs(); }
    // 跟拍模式 and "听一遍": moves the line on to now; the timer
    // "tmSightFollow" calls it.
    void followTick();
    // "听一遍": the line (the first, before a run) played once, the cursor
    // moving with it; a key or "开始" stops it.
    void listenClicked();
    // What plays along, as chosen for the piece or for generated lines.
    const PlayAlong &playAlong() const { return playAlong_; }
    // "伴奏…"'s menu, filled as it opens.
    QMenu *playAlongMenu() const { return playAlongMenu_; }

    // Reads the score at `path` off the window's thread and, once read, puts
    // it in place of generated lines (or says why it cannot).
    void openScore(const QString &path) { scores_->open(path); }
    // "打开乐谱…": the file dialog, then openScore().
    void openScoreClicked() { scores_->chooseFile(); }
    // Whether a score is being read now.
    bool openingScore() const { return scores_->opening(); }
    const std::optional<Score> &score() const { return scores_->score(); }
    const ScorePassage &passage() const { return scores_->passage(); }
    const std::vector<ScoreLine> &scoreLines() const { return scores_->lines(); }
    // The recent scores, newest first, as kept between runs.
    QStringList recentScores() const { return choices_.recentScores; }

    PianoKeyboard &keyboard() override { return *keyboard_; }
    void keyStruck(int midi, const KeyStrike &strike) override;
    void setMidiIndicator(const QString &text);

  signals:
    void computerRangeMoved();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void apply(const SightRun::Events &events);
    void showLine();
    void ended(const QString &summary);
    void resumeIfShown();
    void scoreChanged();
    void passageChanged();
    void showState();
    void choicesChanged();
    ExerciseSettings exerciseRun() const;
    SightRun::Options runOptions() const;
    SightLineSource &source();
    ExerciseSettings generatedStaff(const SightRunLine &line) const;
    void fillPlayAlongMenu();
    void playAlongChanged();

    ExerciseEnvironment env_;
    ExerciseSettings settings_;
    ReadingSettings reading_;
    SightChoices choices_;
    QPointer<KeyRouter> router_;
    ExerciseStaff *staff_ = nullptr;
    PianoKeyboard *keyboard_ = nullptr;
    ComputerKeyFilter *keyFilter_ = nullptr;
    QComboBox *level_ = nullptr;
    QComboBox *mode_ = nullptr;
    QPushButton *stop_ = nullptr;
    QTimer *follow_ = nullptr;
    QSpinBox *readAhead_ = nullptr;
    QCheckBox *readAheadRun_ = nullptr;
    QCheckBox *hidePlayed_ = nullptr;
    QCheckBox *straightOn_ = nullptr;
    QCheckBox *clicks_ = nullptr;
    QPushButton *playAlongButton_ = nullptr;
    QMenu *playAlongMenu_ = nullptr;
    QPushButton *listen_ = nullptr;
    QCheckBox *accelerando_ = nullptr;
    QSpinBox *accelerandoStart_ = nullptr;
    PlayAlong playAlong_;
    QLabel *result_ = nullptr;
    QString lineText_;           // the figures of the last line played, while the next is played
    bool wrongKeyShown_ = false; // a wrong key of this line is named under them
    QLabel *lbMidi_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *settingsButton_ = nullptr;
    SightScores *scores_ = nullptr; // the row of the learner's scores
    GeneratedSightLines generated_;
    HistorySightAnswers answers_;
    SightRun run_;
};
