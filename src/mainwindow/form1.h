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
//   widgets/    bevel panel, shapes, fonts, list look, the keyboard's design
//   platform/   dialogs, the open operation, the save dialog, input ignoring
//   exercises/  the intensive-training and test windows, the report card
//   mainwindow/ this window: the information area (infoarea.*), the staff
//               panel (staffpanel.*), the drill (drillcontroller.*) and the
//               handlers (form1_*.cpp)
//
// Everything outside the process (MIDI device, message boxes, the desktop's
// open operation, ignoring input, the download address) comes in through
// FormEnvironment.

#include "notes/notetable.h"
#include "practice/drill.h"
#include "practice/modes.h"
#include "sound/midiout.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class BevelPanel;
class DrillController;
class InputIgnoring;
class TimeSource;
class Dialogs;
struct ExerciseEnvironment;
class HistoryRecorder;
class HistoryStore;
class InfoArea;
class MidiOutPort;
class NoteSounder;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimer;
class RandomSource;
class SaveFileChooser;
class Shape;
class ShellOpener;
class VersionCheck;
class StaffPanel;

struct FormEnvironment {
    MidiOutPort &midi;
    Dialogs &dialogs;
    ShellOpener &opener;
    InputIgnoring &input;              // deaf to the user while the drill shows the right key
    QUrl downloadPage;                 // shown in the link, opened by it, fetched by the version check
    bool updateCheck = true;           // false: the version-check timer never starts
    RandomSource *random = nullptr;    // the drill's questions; nullptr: seeded from the clock
    const TimeSource *clock = nullptr; // when sounding notes are let go; null: the steady clock
    // Intensive training and the comprehensive test: their clock, randomness
    // and the report card's save dialog. Null: the real ones.
    const TimeSource *exerciseClock = nullptr;
    RandomSource *exerciseRandom = nullptr;
    SaveFileChooser *saveChooser = nullptr;
    // The learning history: every answer is kept through `history` (null:
    // nothing is kept); `historyStore` feeds the "学习记录" window (null: no
    // link to it).
    HistoryRecorder *history = nullptr;
    HistoryStore *historyStore = nullptr;
};

class TForm1 : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 915;
    static constexpr int kClientHeight = 341;

    explicit TForm1(const FormEnvironment &env, QWidget *parent = nullptr);
    ~TForm1() override;

    // Start-up and close.
    void FormCreate();
    void FormClose();
    void OpenMidiOut();

    // Keyboard.
    void Panel1MouseDown(BevelPanel *key, Qt::MouseButton button);
    void Panel1MouseUp(BevelPanel *key, Qt::MouseButton button);
    void cbShowKeyClick();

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
    void Answer(const QString &name);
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
    void showHistoryNotes(const QStringList &notes);

    PracticeMode CurrentMode() const { return currentMode_; }
    const QString &CurrentNote() const;
    DrillController &drill() { return *drill_; }
    const QString &StartDir() const { return startDir_; }
    const QUrl &DownloadPageUrl() const { return env_.downloadPage; }
    const NoteTable &noteTable() const { return noteTable_; }
    MidiOut &midiOut() { return midiOut_; }
    NoteSounder &sounder() { return *sounder_; }
    const QList<BevelPanel *> &keys() const { return keys_; }

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    ExerciseEnvironment withHistory(ExerciseEnvironment e);
    void buildLayout();
    void buildOptionsGroup();
    void buildModeButtons();
    void connectHandlers();
    void connectDrill();
    BevelPanel *keyShowing(const QString &note) const;
    bool keyNamesShown() const;
    void updateSpeaker();

    FormEnvironment env_;
    NoteTable noteTable_;
    MidiOut midiOut_;
    QString startDir_;
    PracticeMode currentMode_ = PracticeMode::None;
    bool centred_ = false;
    std::unique_ptr<RandomSource> ownRandom_;
    RandomSource *random_ = nullptr;
    NoteSounder *sounder_ = nullptr;
    int listedProgram_ = 0; // the program last chosen in the instrument list
    DrillController *drill_ = nullptr;

    // Widgets, named as in the window's design.
    QList<BevelPanel *> keys_;
    Shape *Shape1 = nullptr;
    Shape *Shape3 = nullptr;
    StaffPanel *panWord = nullptr;
    QList<BevelPanel *> modeButtons_; // Panel67 .. Panel71
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *rbHigh = nullptr;
    QRadioButton *rbLow = nullptr;
    QWidget *Panel11 = nullptr;
    QRadioButton *rbSingle = nullptr;
    QRadioButton *rbMix = nullptr;
    QCheckBox *cbHalf = nullptr;
    QCheckBox *cbListen = nullptr;
    QCheckBox *cbAutoPlay = nullptr;
    QCheckBox *cbShowKey = nullptr;
    QLabel *Label10 = nullptr;
    QComboBox *cbTime = nullptr;
    QCheckBox *cbCorrect = nullptr;
    QLabel *Label11 = nullptr;
    QComboBox *cbYS = nullptr;
    QLabel *st = nullptr;
    InfoArea *info_ = nullptr;
    QTimer *tmChkVer = nullptr;
    VersionCheck *wb = nullptr; // the download page's one-time check
};
