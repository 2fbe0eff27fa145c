// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm1, the main window. It owns every widget, the practice state, the note
// table and the MIDI connection for the whole run; its handlers carry the
// program's names and hand the work to the parts that live on it:
//
//   notes/      NoteTable, MIDI message packing
//   sound/      MidiOut over a MidiOutPort (FluidSynth, Windows MIDI, fakes),
//               the instrument list
//   practice/   mode, free-practice and drill decisions, the exercises' logic
//   update/     the one-time new-version check
//   widgets/    bevel panel, shapes, fonts, list look, the keyboard every
//               window plays on (PianoKeyboard), the music glyphs
//   platform/   dialogs, the open operation, the save dialog, input ignoring
//   exercises/  the intensive-training and test windows, the report card
//   midiin/     MIDI instruments and the computer keys as other ways of
//               striking the keys
//   keyinput/   the key router every way of striking a key goes through
//               (built in form1_input.cpp)
//   mainwindow/ this window: the information area (infoarea.*), the staff
//               panel (staffpanel.*), the drill (drillcontroller.*) and the
//               handlers (form1_*.cpp)
//
// Everything outside the process (MIDI device, message boxes, the desktop's
// open operation, ignoring input, the download address) comes in through
// FormEnvironment.

#include "keyinput/keyrouter.h"
#include "listening/audiocapture.h"
#include "midiin/computerkeys.h"
#include "midiin/keystrike.h"
#include "notes/notetable.h"
#include "practice/answersource.h"
#include "practice/drill.h"
#include "practice/modes.h"
#include "practice/settingsstore.h"
#include "sound/midiout.h"
#include "widgets/keyboard.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>

class BevelPanel;
class ComputerKeyFilter;
class Dialogs;
class OpenFileChooser;
class WallClock;
class DrillController;
struct ExerciseEnvironment;
class HistoryRecorder;
class InputSettingsDialog;
class MicListener;
class DailyWindow;
class ExerciseWindow;
class SightReadingWindow;
class InfoArea;
class InputIgnoring;
class MidiInHub;
class MidiInput;
class Metronome;
class Accompanist;
class MidiOutPort;
class ModeButtons;
class NoteSounder;
class PianoKeyboard;
class OptionsGroup;
class QLabel;
class QTimer;
class RandomSource;
class SaveFileChooser;
class Shape;
class ShellOpener;
class StaffPanel;
class TimeSource;
class VersionCheck;

// The outside world as main() creates it; tests hand in recorders and fakes.
struct FormEnvironment {
    MidiOutPort &midi;
    Dialogs &dialogs;
    ShellOpener &opener;
    InputIgnoring &input;         // deaf to the user while the drill shows the right key
    RandomSource &random;         // the drill's questions and the exercises'
    const TimeSource &clock;      // response times, the exercises' time, when notes are let go
    SaveFileChooser &saveChooser; // where the report card and the history's export are saved
    // "练习设置" kept between runs; by default kept only while the program runs.
    SettingsStore &readingSettings = SettingsKeptInMemory();
    QUrl downloadPage;       // shown in the link, opened by it, fetched by the version check
    bool updateCheck = true; // false: the version-check timer never starts
    // The learning history: every answer is kept through `history` (null:
    // nothing is kept); its figures feed the "学习记录" window (none: no link
    // to it).
    HistoryRecorder *history = nullptr;
    MidiInput *midiIn = nullptr; // instruments played into the program; null: none
    // The clicks of "跟拍模式", in the sound output; null: the beat is kept
    // without being heard.
    Metronome *metronome = nullptr;
    // What plays along with 视奏练习, in the sound output; null: nothing.
    Accompanist *accompanist = nullptr;
    // "打开乐谱…" in 视奏练习; null: scores are opened only from the command line.
    OpenFileChooser *openChooser = nullptr;
    // The date a printed sheet of 视奏练习 is headed with; null: none printed.
    const WallClock *wallClock = nullptr;
    // Recording streams for "麦克风" and the recording devices to choose
    // from; empty: no microphone.
    AudioCaptureFactory microphone = {};
    std::function<std::vector<RecordingDevice>()> recordingDevices = {};
};

class TForm1 : public QWidget, public KeyTarget
{
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 915;
    static constexpr int kClientHeight = 341;
    static constexpr int kVersionCheckDelayMs = 3000;

    explicit TForm1(const FormEnvironment &env, QWidget *parent = nullptr);
    // A score given on the command line: "视奏练习" opens with it.
    void openScore(const QString &path);
    ~TForm1() override;

    // Start-up and close.
    void FormCreate();
    void FormClose();
    void OpenMidiOut();

    // Keyboard.
    void Panel1MouseDown(BevelPanel *key, Qt::MouseButton button);
    void Panel1MouseUp(BevelPanel *key, Qt::MouseButton button);
    void cbShowKeyClick();
    void fadeKeyNames();

    // Every struck key (a click, an instrument, the computer keys) comes
    // through the key router (form1_input.cpp); what it means here: the
    // drill's answer, free practice's note on the staff. In an open training
    // or test window the keys are that window's.
    PianoKeyboard &keyboard() override { return *keyboard_; }
    bool takesStrikes() const override;
    void keyStruck(int midi, const KeyStrike &strike) override;
    KeyRouter &keyRouter() { return *router_; }
    void instrumentController(std::uint32_t message);
    void instrumentsChanged(const QString &indicatorText);
    void showComputerKeyLabels();
    MidiInHub &midiHub() { return *midiHub_; }
    ComputerKeyboard &computerKeys() { return computerKeys_; }

    // Staff panel.
    void PlaceNoteHead(int index);
    void SetNoteHeadVisible(bool visible);
    void ShowNoteHead();
    void ShowLedgerLines(int index);
    void ShowMark(Mark mark);
    void HideMark();
    QChar MarkChar() const;

    // Mode buttons and free practice.
    void Panel67MouseDown(BevelPanel *button, Qt::MouseButton mouseButton);
    void Panel67Click();
    void Panel68Click();
    void Panel70Click();
    void Panel71Click();
    void Panel71MouseUp(BevelPanel *button, Qt::MouseButton mouseButton);
    void Panel67MouseMove(BevelPanel *button);
    void ShowOnStaffForKey(const QString &name);
    // The loudspeaker picture: plays the question again where that helps.
    void Image2Click();

    // Note-reading drill.
    void NextQuestion();
    void Answer(const QString &name, AnswerSource source = AnswerSource::Mouse);
    void tmr1Timer();
    void RevealCorrectKey();
    void FlushUserInput();
    void cbListenClick();

    // Instrument selector.
    void cbYSChange();

    // Information area and new-version check.
    void Label9Click();
    void tmChkVerTimer();
    void OfferNewVersion(); // the check found a newer version: ask, and open the page

    // The learning history: the "学习记录" window over `parent` (the link in
    // the information area, the exercises' result pages), and the history's
    // sentences in the status line.
    void openHistory(QWidget *parent);
    // "今日练习" over this window (its fluency sets first when `fluency`):
    // the link under "学习记录" and the training's start page.
    void openDaily(bool fluency);
    void showHistoryNotes(const QStringList &notes);
    // A sentence in the status line, cut with "…" where it does not fit and
    // said whole in the line's tooltip.
    void showStatus(const QString &text);

    PracticeMode CurrentMode() const;
    const QString &CurrentNote() const;
    DrillController &drill() { return *drill_; }
    const QString &StartDir() const { return startDir_; }
    const QUrl &DownloadPageUrl() const { return env_.downloadPage; }
    const NoteTable &noteTable() const { return noteTable_; }
    MidiOut &midiOut() { return midiOut_; }
    NoteSounder &sounder() { return *sounder_; }
    const QList<KeyPanel *> &keys() const;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void buildLayout();
    void connectHandlers();
    void makeKeyboardReachable();
    void connectDrill();
    void openExercise(PracticeMode mode);
    void openSightReading();
    ExerciseEnvironment exerciseEnvironment(const ModeInfo *mode);
    void updateSpeaker();
    void buildInputIndicator();
    void connectInput();
    void revealEnded();

    FormEnvironment env_;
    NoteTable noteTable_;
    MidiOut midiOut_;
    QString startDir_;
    bool centred_ = false;
    NoteSounder *sounder_ = nullptr;
    int listedProgram_ = 0; // the program last chosen in the instrument list

    // The parts, and the widgets the window keeps itself, named as in its design.
    InfoArea *info_ = nullptr;
    Shape *Shape3 = nullptr;
    StaffPanel *panWord = nullptr;
    ModeButtons *modes_ = nullptr;
    OptionsGroup *options_ = nullptr;
    QLabel *st = nullptr;
    Shape *Shape1 = nullptr;
    PianoKeyboard *keyboard_ = nullptr;
    KeyRouter *router_ = nullptr;
    DrillController *drill_ = nullptr;
    QTimer *tmChkVer = nullptr;
    VersionCheck *wb = nullptr; // the download page's one-time check
    QLabel *lbMidi = nullptr;   // beside the design: "MIDI：..." under the status line

    std::unique_ptr<MidiInput> ownMidiIn_; // when none was given
    std::unique_ptr<MidiInHub> midiHub_;   // after its input: closes its ports first
    ComputerKeyboard computerKeys_;        // shared with the exercise windows
    ComputerKeyFilter *keyFilter_ = nullptr;
    QPointer<ExerciseWindow> exercise_; // the open training or test window
    QPointer<SightReadingWindow> sightReading_;
    QPointer<DailyWindow> daily_;

    // The microphone (form1_microphone.cpp).
  public:
    // "输入设置" over `parent`: opened by a click on any window's MIDI indicator.
    void openInputSettings(QWidget *parent);
    InputSettingsDialog *inputSettings() const;
    MicListener *microphone() const { return mic_.get(); }

  private:
    void connectMicrophone();
    void applyMicrophone();
    void heard(int midi, double delayMs, bool attacked);
    void unheard(int midi);
    std::unique_ptr<MicListener> mic_;
    std::set<int> notHeard_; // notes dropped while the program's own sound rang
    QPointer<InputSettingsDialog> inputSettings_;
};
