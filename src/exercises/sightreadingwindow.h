#pragma once
// "视奏练习": lines of music to read in order, left to right, on a wide
// staff above the shared keyboard. A line stays until it is played through;
// then its figures are shown and the next line takes its place. The level
// ("入门" … "高级") sets the time signature, the values, the largest
// interval and the tempo, which "练习设置" can change one by one; range, key,
// staff and names come from there too, kept as the other exercises keep them.
//
// "等待模式": the cursor waits on the next note, the right key moves it on,
// a wrong key turns the note red and is counted. "跟拍模式": the metronome
// counts a bar in and keeps the beat, the cursor moves in time, and each note
// is judged for pitch and for timing against the click as heard; keys count
// from when they arrived, not from when the window got to them.
// "提前遮住" hides each note as many notes before the cursor reaches it;
// "提前读谱" lets that span grow after a line played at least 90 % right and
// shrink after one below 70 %; "遮住已弹的音" hides what was played. "结束"
// ends the run with a summary of the notes and places missed most; every note
// played is kept in the learning history.
//
// "打开乐谱…" (or a recent score, a file dropped on the window, or the
// command line) reads the learner's own MusicXML piece instead of generated
// lines: a part (a piano part's 右手, 左手 or 两手), the bars from–to, once or
// "循环", at a percentage of its tempo, in either mode. A score is read off
// the window's thread; a bad file gets its sentence and changes nothing.

#include "exercises/exercisewindow.h"
#include "history/historyrecorder.h"
#include "practice/sightsession.h"
#include "scores/scorelines.h"

#include <QDialog>
#include <QPointer>
#include <QThreadPool>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimer;

class SightReadingWindow : public QDialog, public KeyTarget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 916;
    static constexpr int kHeight = 550;
    static constexpr int kMostRecentScores = 10;
    // From "开始" to the first click, at least: the output's buffer settles.
    static constexpr int kLeadMs = 300;
    // How long after its deadline a note waits for a key that arrived in
    // time but has not been handled yet.
    static constexpr int kLateKeyGraceMs = 100;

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
    // "结束": the run's summary; the next "开始" begins a new run.
    void stopClicked();
    void readingSettingsClicked();
    SightMode mode() const;
    // 跟拍模式: the time on the line's clock (ms from its first beat, the
    // count-in before 0); empty until the first click has been placed.
    std::optional<std::int64_t> lineNowMs() const;
    // 跟拍模式: moves the line on to now; the timer "tmSightFollow" calls it.
    void followTick();
    const SightRunSummary &runSummary() const { return run_; }

    // Reads the score at `path` off the window's thread and, once read, puts
    // it in place of generated lines (or says why it cannot).
    void openScore(const QString &path);
    // "打开乐谱…": the file dialog, then openScore().
    void openScoreClicked();
    // Whether a score is being read now.
    bool openingScore() const { return opening_; }
    const std::optional<Score> &score() const { return score_; }
    const ScorePassage &passage() const { return passage_; }
    const std::vector<ScoreLine> &scoreLines() const { return scoreLines_; }
    // The recent scores, newest first, as kept between runs.
    QStringList recentScores() const;

    PianoKeyboard &keyboard() override { return *keyboard_; }
    void keyStruck(int midi, const KeyStrike &strike) override;
    void setMidiIndicator(const QString &text);

  signals:
    void computerRangeMoved();

  protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void newLine();
    void scoreLoaded(const QString &path, const ScoreLoad &load);
    void fillScoreControls();
    void passageChanged();
    void closeScore();
    void rememberScore(const QString &path);
    void fillRecent();
    ExerciseSettings scoreRun(const ScoreLine &line) const;
    int scoreTempo(const ScoreLine &line) const;
    void lineDone();
    void recordLine();
    void endRun();
    void pieceDone();
    std::optional<std::int64_t> lineStartUs() const;
    QString lineText() const;
    QString summaryText() const;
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
    QComboBox *mode_ = nullptr;
    QPushButton *stop_ = nullptr;
    QTimer *follow_ = nullptr;
    QSpinBox *readAhead_ = nullptr;
    QCheckBox *readAheadRun_ = nullptr;
    QCheckBox *hidePlayed_ = nullptr;
    QLabel *result_ = nullptr;
    QLabel *lbMidi_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *settingsButton_ = nullptr;
    QPushButton *openScore_ = nullptr;
    QComboBox *source_ = nullptr; // "生成的乐句" or a recent score
    QLabel *scoreTitle_ = nullptr;
    QComboBox *part_ = nullptr;
    QSpinBox *fromBar_ = nullptr;
    QSpinBox *toBar_ = nullptr;
    QCheckBox *loop_ = nullptr;
    QSpinBox *tempoPercent_ = nullptr;
    // Scores are read on a thread of the window's own, kept apart from the
    // toolkit's shared pool; closing the window waits for a read under way.
    QThreadPool reader_;
    bool opening_ = false;
    bool filling_ = false; // the score's controls are being filled, not changed
    std::optional<Score> score_;
    QString scorePath_;
    ScorePassage passage_;
    std::vector<ScoreLine> scoreLines_;
    int nextScoreLine_ = 0;
    std::optional<ScoreLine> scoreLine_; // the score line being played
    std::unique_ptr<SightSession> session_;
    std::set<int> wrongEvents_;
    SightRunSummary run_;
    int recordedNotes_ = 0; // notes of the line already in the history
    std::optional<HistoryRecorder::SessionHandle> historySession_;
    // 跟拍模式: when the first click reaches the listener, and whether the
    // metronome sounds (else the beat is kept from the window's clock).
    std::optional<std::int64_t> firstClickUs_;
    bool clicksHeard_ = false;
    std::map<int, AnswerSource> sources_; // how each note's key was given
    std::int64_t lineShownUs_ = 0;
    int linesPlayed_ = 0;
    Clef nextClef_ = Clef::Treble; // the clefs in turn, line by line
};
