// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/form1.h"

#include "exercises/exercisewindow.h"
#include "exercises/sightreadingwindow.h"
#include "history/historyrecorder.h"
#include "listening/miclistener.h"
#include "mainwindow/drillcontroller.h"
#include "mainwindow/infoarea.h"
#include "mainwindow/modebuttons.h"
#include "mainwindow/optionsgroup.h"
#include "mainwindow/staffpanel.h"
#include "midiin/midiinhub.h"
#include "midiin/midiinmapping.h"
#include "midiin/midiinput.h"
#include "notes/midimessage.h"
#include "platform/platform.h"
#include "practice/mastery.h"
#include "practice/readingsettings.h"
#include "practice/timesource.h"
#include "sound/instrumentlist.h"
#include "sound/notesounder.h"
#include "sound/soundfailure.h"
#include "update/versioncheck.h"
#include "widgets/bevelpanel.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"
#include "widgets/shape.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace
{

template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

const QColor kGrey(128, 128, 128);
const QColor kMaroon(128, 0, 0);

// Grey connector lines Shape4..Shape9 from the mode buttons to the options group.
constexpr QRect kConnectors[] = {{578, 28, 17, 2},  {577, 60, 17, 2},  {577, 91, 17, 2},
                                 {577, 123, 17, 2}, {577, 158, 33, 2}, {593, 28, 3, 131}};

} // namespace

TForm1::TForm1(const FormEnvironment &env, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      env_(env), midiOut_(env.midi)
{
    sounder_ = new NoteSounder(
        midiOut_, [&clock = env_.clock] { return clock.nowMs(); }, this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("QuorVane V1.0"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(TahomaFont(11));
    buildLayout();

    drill_ = new DrillController({
                                     .notes = noteTable_,
                                     .sound = *sounder_,
                                     .random = env_.random,
                                     .input = env_.input,
                                     .mode = [this] { return modes_->current(); },
                                     .options = [this] { return options_->drillOptions(); },
                                     .history = env_.history,
                                     .clock = &env_.clock,
                                 },
                                 this);
    connect(drill_, &DrillController::historyNotes, this, &TForm1::showHistoryNotes);
    connect(drill_, &DrillController::answerRecorded, this, &TForm1::fadeKeyNames);
    tmChkVer = named(new QTimer(this), "tmChkVer");
    tmChkVer->setInterval(kVersionCheckDelayMs);
    wb = named(new VersionCheck(this), "wb");

    connectHandlers();
    connectInput();
    makeKeyboardReachable();
    // The check's timer runs from the window's creation, so it also fires
    // while a start-up error box is still open.
    if (env_.updateCheck)
        tmChkVer->start();
    FormCreate();
    if (env_.history) {
        showHistoryNotes(env_.history->takeNotes()); // a history moved aside or not kept at start
        env_.history->setNotesCame([this] { showHistoryNotes(env_.history->takeNotes()); });
    }
    fadeKeyNames();
}

TForm1::~TForm1()
{
    if (env_.history)
        env_.history->setNotesCame({}); // the history may outlive this window
    // An exercise window is a child of this one; it goes while what it was
    // given still stands. The key filter would act on the hiding that follows
    // and the keys it holds are gone by then.
    qDeleteAll(findChildren<ExerciseWindow *>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<SightReadingWindow *>(Qt::FindDirectChildrenOnly));
    delete keyFilter_;
    midiOut_.CloseMidiOut();
}

void TForm1::buildLayout()
{
    info_ = new InfoArea(this, env_.downloadPage);
    info_->setHistoryLinkShown(env_.history && env_.history->figures());

    Shape3 = named(new Shape(Shape::Kind::RoundRect, Qt::white, Qt::black, this), "Shape3");
    Shape3->setGeometry(241, 24, 145, 143);

    panWord = named(new StaffPanel(noteTable_, this), "panWord");
    panWord->setGeometry(252, 12, 172, 141);

    modes_ = new ModeButtons(this);

    int n = 4;
    for (const QRect &r : kConnectors) {
        auto *line = new Shape(Shape::Kind::Rectangle, kGrey, QColor(), this);
        line->setObjectName(QStringLiteral("Shape%1").arg(n++));
        line->setGeometry(r);
    }

    options_ = new OptionsGroup(this);

    st = named(new QLabel(this), "st");
    st->setGeometry(608, 153, 297, 16);
    st->setAutoFillBackground(true);
    QPalette stPalette = st->palette();
    stPalette.setColor(QPalette::Window, kGrey);
    stPalette.setColor(QPalette::WindowText, Qt::white);
    st->setPalette(stPalette);
    st->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    st->setLineWidth(1);
    st->setFont(TahomaFont(11));

    Shape1 = named(new Shape(Shape::Kind::Rectangle, kMaroon, QColor(), this), "Shape1");
    Shape1->setGeometry(8, 181, 901, 4);

    keyboard_ =
        new PianoKeyboard(this, QPoint(8, 184), KeyboardLook{.mark = KeyboardLook::Mark::Pressed, .namesAtFoot = true});
    buildInputIndicator();
}

// Everything that acts can be reached without a mouse: Tab goes from the
// mode buttons through the speaker and the options to the links, each showing
// its focus; F1..F5 work the mode buttons from anywhere in the window, keys
// the computer piano never plays. The window's parts carry names a screen
// reader can say.
void TForm1::makeKeyboardReachable()
{
    for (BevelPanel *b : modes_->buttons()) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + (b->tag() - 1)), this);
        shortcut->setObjectName(QStringLiteral("shortcutF%1").arg(b->tag()));
        connect(shortcut, &QShortcut::activated, b, [b] {
            b->setFocus(Qt::ShortcutFocusReason);
            b->activate();
        });
    }
    QList<QWidget *> order;
    for (BevelPanel *b : modes_->buttons())
        order << b;
    for (const char *name :
         {"Image2", "rbHigh", "rbLow", "rbSingle", "rbMix", "cbHalf", "cbListen", "cbAutoPlay", "cbShowKey", "cbTime",
          "cbPcKeys", "cbCorrect", "cbLocalSound", "cbYS", "lbSightReading", "lbHistory", "Label9", "Edit1"})
        if (auto *w = findChild<QWidget *>(QLatin1String(name)))
            order << w;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    panWord->setAccessibleName(QStringLiteral("谱表"));
    st->setAccessibleName(QStringLiteral("状态栏"));
    lbMidi->setAccessibleName(QStringLiteral("MIDI 设备"));
    if (auto *speaker = findChild<QWidget *>(QStringLiteral("Image2")))
        speaker->setAccessibleName(QStringLiteral("播放"));
}

void TForm1::connectHandlers()
{
    for (KeyPanel *key : keyboard_->keys()) {
        connect(key, &BevelPanel::mouseDown, this, &TForm1::Panel1MouseDown);
        connect(key, &BevelPanel::mouseUp, this, &TForm1::Panel1MouseUp);
    }

    for (BevelPanel *b : modes_->buttons()) {
        connect(b, &BevelPanel::mouseDown, this, &TForm1::Panel67MouseDown);
        if (PracticeMode(b->tag()) != PracticeMode::HelpHeld)
            connect(b, &BevelPanel::mouseMoved, this, &TForm1::Panel67MouseMove);
    }
    connect(modes_->button(PracticeMode::Drill), &BevelPanel::clicked, this, &TForm1::Panel67Click);
    connect(modes_->button(PracticeMode::Intensive), &BevelPanel::clicked, this, &TForm1::Panel68Click);
    connect(modes_->button(PracticeMode::Test), &BevelPanel::clicked, this, &TForm1::Panel70Click);
    connect(modes_->button(PracticeMode::HelpHeld), &BevelPanel::clicked, this, &TForm1::Panel71Click);
    connect(modes_->button(PracticeMode::HelpHeld), &BevelPanel::mouseUp, this, &TForm1::Panel71MouseUp);
    // Every press of a mode button begins a new history session and silences
    // the synthesizer; the instrument the list shows comes back after the
    // reset, so what the list shows is what sounds.
    connect(modes_, &ModeButtons::selected, this, [this] {
        drill_->endHistorySession();
        sounder_->reset();
        if (listedProgram_ != 0)
            midiOut_.SendShort(ProgramChangeMessage(listedProgram_));
        updateSpeaker();
    });
    connect(modes_, &ModeButtons::statusText, this, [this](const QString &text) { showStatus(text); });

    connect(options_, &OptionsGroup::listenToggled, this, &TForm1::cbListenClick);
    connect(options_, &OptionsGroup::keyNamesToggled, this, &TForm1::cbShowKeyClick);
    connect(options_, &OptionsGroup::instrumentChosen, this, &TForm1::cbYSChange);

    connect(tmChkVer, &QTimer::timeout, this, &TForm1::tmChkVerTimer);
    connect(wb, &VersionCheck::finished, this, [this](bool newVersion) {
        if (newVersion)
            OfferNewVersion();
    });
    connect(info_, &InfoArea::linkClicked, this, &TForm1::Label9Click);
    connect(info_, &InfoArea::historyClicked, this, [this] { openHistory(this); });
    connect(info_, &InfoArea::sightReadingClicked, this, &TForm1::openSightReading);
    connect(info_, &InfoArea::dailyClicked, this, [this] { openDaily(false); });
    connect(panWord, &StaffPanel::speakerClicked, this, &TForm1::Image2Click);
    connectDrill();
}

void TForm1::connectDrill()
{
    connect(drill_, &DrillController::questionAsked, this, [this](int index, bool listening) {
        PlaceNoteHead(index);
        SetNoteHeadVisible(!listening);
        // The bars go with the head: a listening question shows an empty staff.
        if (listening)
            panWord->HideLedgerLines();
        else
            ShowLedgerLines(index);
        updateSpeaker();
    });
    connect(drill_, &DrillController::markShown, panWord, &StaffPanel::ShowMark);
    connect(drill_, &DrillController::markHidden, panWord, &StaffPanel::HideMark);
    // The right key after a wrong answer: shown pressed, and kept so when it
    // is played and let go meanwhile.
    connect(drill_, &DrillController::revealStarted, this, [this](const QString &keyName) {
        if (const KeyPanel *key = keyboard_->keyNamed(keyName))
            keyboard_->mark({key->midi()});
    });
    connect(drill_, &DrillController::revealEnded, this, &TForm1::revealEnded);
}

void TForm1::FormCreate()
{
    modes_->applyStartupLooks();
    info_->applyStartupLooks();

    startDir_ = QDir::currentPath();
    if (!startDir_.endsWith(QLatin1Char('/')))
        startDir_ += QLatin1Char('/');

    QComboBox *cbYS = options_->instrumentList();
    cbYS->addItems(PrepareInstrumentList(DesignInstrumentItems()));
    cbYS->setCurrentIndex(0); // a selection made here does not reach cbYSChange
    noteTable_.BuildNoteTable();
    keyboard_->nameWhiteKeys();

    OpenMidiOut();
    // Instruments: those plugged in now open here, later ones within two seconds.
    midiHub_->start();
}

void TForm1::OpenMidiOut()
{
    // A sound server is connected in the background: when no audio output can
    // be started the same box comes, after the window has appeared.
    const auto report = [this](int result) {
        QString text = QStringLiteral("初始化声卡失败，错误号:") + QString::number(result);
        if (const QString why = SoundFailureExplanation(result); !why.isEmpty())
            text += QLatin1Char('\n') + why;
        env_.dialogs.error(nullptr, QStringLiteral("错误"), text);
    };
    const int result = midiOut_.OpenMidiOut(report);
    if (result != 0)
        report(result);
}

void TForm1::FormClose()
{
    midiOut_.CloseMidiOut();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!centred_) {
        centred_ = true;
        if (QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

// Every key sounds on a left press and shows itself pressed; what the press
// means beyond that depends on the mode.
// What a struck key means in the mode: the drill's answer, or free
// practice's note on the staff.
void TForm1::keyStruck(int midi, const KeyStrike &strike)
{
    const KeyPanel *key = keyboard_->key(midi);
    if (!key)
        return;
    if (CurrentMode() == PracticeMode::Drill)
        Answer(key->hint(), strike.source);
    else if (CurrentMode() == PracticeMode::FreePractice)
        ShowOnStaffForKey(key->hint());
}

// Free practice: a white key moves the head to its note; a black key's name is
// in no row of the note table, so the head shows where it last was.
void TForm1::ShowOnStaffForKey(const QString &name)
{
    if (const std::optional<int> index = noteTable_.FindNote(name)) {
        ShowLedgerLines(*index);
        PlaceNoteHead(*index);
    }
    ShowNoteHead();
}

// Runs for every choice the user makes in the list, with the mouse or with the
// arrow keys on the closed list; selections the program makes do not come here.
// Headings and blank lines change nothing. The grand piano (program 0) is sent
// like any other program, but leaves the title alone.
void TForm1::cbYSChange()
{
    const std::optional<int> program = ProgramSelectedBy(options_->instrumentList()->currentText());
    if (!program)
        return;
    if (*program != 0)
        setWindowTitle(QString::number(*program));
    listedProgram_ = *program;
    midiOut_.SendShort(ProgramChangeMessage(*program));
}

void TForm1::cbListenClick()
{
    if (options_->applyListenToggle(CurrentMode()))
        NextQuestion();
    updateSpeaker();
}

void TForm1::Image2Click()
{
    if (CanReplayQuestion(CurrentMode(), options_->drillOptions().listening, CurrentNote()))
        drill_->ReplayQuestion();
}

// The hand over the loudspeaker says a click will play the question.
void TForm1::updateSpeaker()
{
    panWord->SetSpeakerClickable(CanReplayQuestion(CurrentMode(), options_->drillOptions().listening, CurrentNote()));
}

// The handlers the parts answer.
void TForm1::Panel1MouseDown(BevelPanel *key, Qt::MouseButton button)
{
    keyboard_->press(key, button);
}
void TForm1::Panel1MouseUp(BevelPanel *key, Qt::MouseButton button)
{
    keyboard_->release(key, button);
}
void TForm1::cbShowKeyClick()
{
    keyboard_->setNamesShown(options_->keyNamesShown());
    fadeKeyNames();
}

// With "唱名随掌握渐隐" (练习设置), the names on this window's keys fade as
// each natural note is mastered on the treble staff the drill reads.
void TForm1::fadeKeyNames()
{
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    if (!figures || !LoadReadingSettings(env_.readingSettings).fadeNames) {
        keyboard_->setNameStrengths({});
        return;
    }
    const std::map<WrittenNote, double> known = NameStrengths(figures->mastery());
    std::map<int, double> strengths;
    for (KeyPanel *k : keyboard_->keys()) {
        if (!k->isWhite())
            continue;
        const auto it = known.find(WrittenNote{Clef::Treble, StaffNote::of(KeySignature().spell(k->midi()))});
        strengths[k->midi()] = it == known.end() ? 1.0 : it->second;
    }
    keyboard_->setNameStrengths(strengths);
}
void TForm1::PlaceNoteHead(int index)
{
    panWord->PlaceNoteHead(index);
}
void TForm1::SetNoteHeadVisible(bool visible)
{
    panWord->SetNoteHeadVisible(visible);
}
void TForm1::ShowNoteHead()
{
    panWord->SetNoteHeadVisible(true);
}
void TForm1::ShowLedgerLines(int index)
{
    // The staff always shows a treble note, so its ledger lines are drawn
    // whatever clef the options group sets for the exercises.
    panWord->ShowLedgerLines(index);
}
void TForm1::ShowMark(Mark mark)
{
    drill_->ShowMark(mark);
}
void TForm1::HideMark()
{
    drill_->HideMark();
}
QChar TForm1::MarkChar() const
{
    return panWord->MarkChar();
}
void TForm1::Panel67MouseDown(BevelPanel *button, Qt::MouseButton)
{
    modes_->press(button);
}
void TForm1::Panel67Click()
{
    NextQuestion();
}
void TForm1::Panel68Click()
{
    openExercise(PracticeMode::Intensive);
}
void TForm1::Panel70Click()
{
    openExercise(PracticeMode::Test);
}
void TForm1::Panel71MouseUp(BevelPanel *button, Qt::MouseButton)
{
    modes_->releaseHelp(button);
    updateSpeaker();
}
void TForm1::Panel67MouseMove(BevelPanel *button)
{
    modes_->hover(button);
}
void TForm1::NextQuestion()
{
    drill_->NextQuestion();
}
void TForm1::Answer(const QString &name, AnswerSource source)
{
    drill_->Answer(name, source);
}
void TForm1::tmr1Timer()
{
    drill_->tmr1Timer();
}
void TForm1::RevealCorrectKey()
{
    drill_->RevealCorrectKey();
}
void TForm1::FlushUserInput()
{
    drill_->FlushUserInput();
}
PracticeMode TForm1::CurrentMode() const
{
    return modes_->current();
}
const QString &TForm1::CurrentNote() const
{
    return drill_->CurrentNote();
}
const QList<KeyPanel *> &TForm1::keys() const
{
    return keyboard_->keys();
}
