// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window shared by intensive training and the comprehensive test: the
// exercise staff, live figures, a finish button and a 61-key keyboard made
// like the main window's and sounding through its MIDI output. It opens modal
// over the main window, so the main window's keys are out of reach meanwhile.
//
// The session (practice/exercisesession.h) decides; this window shows what it
// says and feeds it key presses and the passing of time (`tick`). While it is
// open it is the key router's target: clicks on its keys, an instrument's
// keys and the computer keys strike its keys alike, so keys held together
// answer a chord.

#include "history/historyrecorder.h"
#include "keyinput/keyrouter.h"
#include "midiin/keystrike.h"
#include "practice/answersource.h"
#include "practice/exercisesession.h"
#include "practice/modes.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>

class BevelPanel;
class ComputerKeyboard;
class ComputerKeyFilter;
class KeyPanel;
class Metronome;
class Accompanist;
class TimeSource;
class Dialogs;
class ExerciseStaff;
class NoteSounder;
class NoteTable;
class PianoKeyboard;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class RandomSource;
class ReadingSettingsDialog;
class SaveFileChooser;
class OpenFileChooser;
class WallClock;
class SettingsStore;

struct ExerciseEnvironment {
    NoteSounder &sound; // the main window's: the questions played aloud
    KeyRouter &keys;    // the main window's: every struck key comes through it
    const NoteTable &notes;
    const TimeSource &clock;
    RandomSource &random;
    Dialogs &dialogs;
    SaveFileChooser &saveChooser;
    SettingsStore &readingSettings; // where "练习设置" is kept between runs
    bool showKeyNames = false;      // "显示键名"
    bool autoPlay = true;           // "自动播放": training plays each question
    bool showCorrectKeys = true;    // "错误后提示正确键位": training shows the right keys after a miss
    // Keeps every answer and, for a test, its report card; null: nothing is kept.
    HistoryRecorder *history = nullptr;
    // Opens the "学习记录" window over `parent` from the result page's button;
    // empty: no button.
    std::function<void(QWidget *parent)> openHistory;
    // Opens "今日练习" (its fluency sets first when `fluency`) in place of the
    // window asking; empty: the training's start page has no links to it.
    std::function<void(bool fluency)> openDaily;
    // Opens "输入设置" over `parent` from a click on the MIDI indicator;
    // empty: the indicator only shows.
    std::function<void(QWidget *parent)> openInputSettings;
    ComputerKeyboard *computerKeys = nullptr; // shared with the main window; null: not played from the computer
    bool showComputerKeys = false;            // "显示电脑键位"
    Metronome *metronome = nullptr;           // "跟拍模式"'s clicks; null: the beat is not heard
    Accompanist *accompanist = nullptr;       // what plays along in 视奏练习; null: nothing does
    OpenFileChooser *openChooser = nullptr;   // "打开乐谱…"; null: no button
    const WallClock *wallClock = nullptr;     // the date a printed sheet is headed with; null: none
};

// The keyboard of an exercise window at `at` on `page`, its clicks handed
// to the main window's router, and the window's computer keys (a filter the
// window deletes; null without them), whose range moving calls `rangeMoved`.
struct WindowKeys {
    PianoKeyboard *keyboard = nullptr;
    ComputerKeyFilter *filter = nullptr;
};
WindowKeys BuildWindowKeys(QWidget *window, QWidget *page, QPoint at, const ExerciseEnvironment &env,
                           std::function<void()> rangeMoved);

class ExerciseWindow : public QDialog, public KeyTarget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 916;
    static constexpr int kHeight = 420;
    static constexpr int kTickMs = 40;

    ~ExerciseWindow() override;

    ExerciseSession &session() { return *session_; }
    const ModeInfo &mode() const { return mode_; }
    HistoryRecorder *history() const { return env_.history; }
    const QList<KeyPanel *> &keys() const;
    BevelPanel *key(const QString &keyName) const;
    ExerciseStaff *staff() const { return staff_; }
    // True once the summary or the report card has replaced the exercise.
    bool resultShown() const;

    // "开始": the run starts with the reading settings chosen so far.
    void startClicked();
    // "练习设置…", before the start: opens the dialog (not modal-looping).
    void readingSettingsClicked();
    ReadingSettingsDialog *readingSettingsDialog() const { return dialog_; }
    const ReadingSettings &reading() const { return reading_; }

    // The tick timer's handler: lets the session see the time.
    void tick();
    // The finish button: ends the session and shows the result.
    void finishClicked();
    // The right keys shown after a miss, until the next question.
    QList<BevelPanel *> rightKeysShown() const;

    // The key router's target while the window is open: a struck key
    // answers the question, until the result is shown.
    PianoKeyboard &keyboard() override { return *keyboard_; }
    bool takesStrikes() const override { return !resultShown(); }
    void keyStruck(int midi, const KeyStrike &strike) override;
    // "MIDI：..." or "未连接 MIDI 设备", beside the finish button.
    void setMidiIndicator(const QString &text);

  signals:
    // The computer keyboard's range moved here; the main window shows it too.
    void computerRangeMoved();

  protected:
    // Runs the session of `mode` (a row of the modes' table) under `settings`,
    // titled with the mode's caption.
    ExerciseWindow(const ExerciseEnvironment &env, const ModeInfo &mode, const ExerciseSettings &settings,
                   const QString &finishCaption, QWidget *parent);

    // Called once the exercise page is built: shows the run's settings and
    // waits for "开始".
    void begin();
    virtual void updateFigures() = 0;
    virtual void questionShown() {}
    virtual void answered(const QuestionResult &result) = 0;
    // Builds the page shown after the session ended.
    virtual QWidget *buildResultPage() = 0;
    // The report card the learning history keeps with the session (a test's,
    // once its result page is built).
    virtual const Report *historyReport() const { return nullptr; }
    // The result page's "学习记录…" button at `place`, when the history can be opened.
    void addHistoryButton(QWidget *page, QRect place);

    // What Esc or the close box does while the exercise runs.
    enum class EndRequest {
        Close,      // close the window at once
        ShowResult, // end the session and show its result
        Stay,       // go on as if nothing happened
    };
    // By default a session with answers shows its result first; one without
    // closes.
    virtual EndRequest endRequested();

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

    QWidget *figuresArea() const { return figures_; }
    // A caption over a large value in the figures area; returns the value label.
    QLabel *addFigure(const char *objectName, const QString &caption, QRect place);
    // A line of smaller text in the figures area.
    QLabel *addNote(const char *objectName, const QString &text, QRect place);
    QWidget *exercisePage() const { return exercisePage_; }
    void showRightKeys(const std::set<int> &midis);
    void releaseShownKeys();
    const ExerciseEnvironment &env() const { return env_; }

    // Names a note as the learner chose, in the key of the current question.
    QString noteLabel(const StaffNote &note) const;

    // A fluency set or today's plan: what it asks is fixed, the reading
    // settings cannot change it.
    bool fixedRun() const;

  private:
    void apply(ExerciseSession::Event event);
    bool endedInstead();
    void readingChosen();
    void labelKeys(const KeySignature &key);
    // With "唱名随掌握渐隐", each key's name as strong as its note is known.
    void fadeKeyNames();
    QString readyText() const;
    void showResult();

    ExerciseEnvironment env_;
    const ModeInfo &mode_;
    QPointer<KeyRouter> router_; // the main window's
    std::unique_ptr<ExerciseSession> session_;
    QStackedWidget *pages_ = nullptr;
    QWidget *exercisePage_ = nullptr;
    QWidget *figures_ = nullptr;
    ExerciseStaff *staff_ = nullptr;
    QPushButton *finish_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *settingsButton_ = nullptr;
    ReadingSettingsDialog *dialog_ = nullptr;
    ReadingSettings reading_;
    PianoKeyboard *keyboard_ = nullptr;
    QTimer *ticker_ = nullptr;
    HistoryRecorder::SessionHandle historySession_ = -1;
    QLabel *lbMidi_ = nullptr;
    ComputerKeyFilter *keyFilter_ = nullptr;
    AnswerSource lastAnswerSource_ = AnswerSource::Mouse; // of the last key that reached the session
    bool closing_ = false;                                // the close box was answered: close
};
