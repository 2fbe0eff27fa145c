// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/sightreadingwindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "exercises/sheetdialog.h"
#include "exercises/sightscores.h"
#include "history/wallclock.h"
#include "midiin/midiinmapping.h"
#include "practice/mastery.h"
#include "practice/settingsstore.h"
#include "scores/quoted.h"
#include "sound/notesounder.h"
#include "widgets/clickfilter.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/fonts.h"
#include "widgets/pianokeyboard.h"
#include "widgets/placed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QWidgetAction>

#include <cstdlib>

// Runs sight-reading practice: it shows a line of music, passes the keys struck to a SightRun and
// draws what the run makes of them. Lines come from source(), either the open score's passage or
// the generator. Key strikes, timer ticks and requests for a line become SightRun calls whose
// Events go through apply(), which updates the labels, shows a new line or ends the run. The
// widgets hold the choices; choicesChanged() copies them to choices_, saves them and hands them to
// the generator and the run. The run pauses while the window is hidden, minimised or inactive.
static_assert(GeneratedSightLines::kLineWidth == ExerciseStaff::kLineWidth, "lines are fitted to the staff drawn");

namespace
{

const char *const kLevelNames[] = {"入门", "初级", "中级", "高级"};
const QString kReady = QStringLiteral("选好级别，准备好了就按“开始”\n光标停在下一个音上，按对了才往后走");

QPushButton *button(const QString &text, QWidget *parent, const char *name, QRect at)
{
    auto *b = Placed(new QPushButton(text, parent), name, at);
    // Push buttons in a dialog are auto-default and would take Enter while focused. “开始” is made
    // without this helper and stays the default button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The saved values go into the widgets before their change signals are connected. Otherwise
// setting the level would replace the saved settings with the level's own, and half-filled choices
// would be saved. One call of choicesChanged() near the end then hands everything on together.
SightReadingWindow::SightReadingWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings,
                                       QWidget *parent)
    : QDialog(parent), env_(env), settings_(settings), choices_(LoadSightChoices(env.readingSettings)),
      router_(&env.keys), generated_(env.random, choices_.settings, ReadingSettings{}, settings.clef),
      answers_(env.history, [this] { return exerciseRun(); }), run_(env.clock, env.metronome, &answers_)
{
    setObjectName(QStringLiteral("SightReadingWindow"));
    setWindowTitle(QStringLiteral("视奏练习"));
    setFixedSize(kWidth, kHeight);
    setFont(TahomaFont(12));
    setAcceptDrops(true);

    staff_ = new ExerciseStaff(this, ExerciseStaff::kLineWidth);
    staff_->setObjectName(QStringLiteral("sightStaff"));
    staff_->move(8, 8);

    // The row under the staff: the level, the way to play and the
    // reading-ahead options on the left, the buttons on the right; the
    // learner's scores under it, then the figures of the last line.
    constexpr int kRow = 246;
    Caption(QStringLiteral("级别"), this, QRect(8, kRow + 6, 34, 20));
    level_ = Placed(new QComboBox(this), "cbSightLevel", QRect(44, kRow + 2, 76, 28), QStringLiteral("级别"));
    for (const char *name : kLevelNames)
        level_->addItem(QString::fromUtf8(name));
    mode_ = Placed(new QComboBox(this), "cbSightMode", QRect(128, kRow + 2, 96, 28), QStringLiteral("练习方式"));
    mode_->addItems({QStringLiteral("等待模式"), QStringLiteral("跟拍模式")});
    mode_->setToolTip(QStringLiteral("等待模式：光标等你按对再往后走\n跟拍模式：节拍器先数一小节，然后按拍子走"));
    Caption(QStringLiteral("提前遮住"), this, QRect(234, kRow + 6, 60, 20));
    readAhead_ = Placed(new QSpinBox(this), "sbReadAhead", QRect(294, kRow + 2, 52, 28), QStringLiteral("提前遮住"));
    readAhead_->setRange(0, kMostReadAhead);
    readAhead_->setSuffix(QStringLiteral(" 个"));
    readAheadRun_ =
        Placed(new QCheckBox(QStringLiteral("提前读谱"), this), "cbReadAheadRun", QRect(356, kRow + 4, 86, 24));
    hidePlayed_ =
        Placed(new QCheckBox(QStringLiteral("遮住已弹的音"), this), "cbHidePlayed", QRect(446, kRow + 4, 110, 24));
    stop_ = button(QStringLiteral("结束"), this, "btnStop", QRect(566, kRow, 62, 32));
    stop_->setEnabled(false);
    connect(stop_, &QPushButton::clicked, this, &SightReadingWindow::stopClicked);
    start_ = Placed(new QPushButton(QStringLiteral("开始"), this), "btnStart", QRect(kWidth - 8 - 130, kRow, 130, 32));
    start_->setDefault(true);
    connect(start_, &QPushButton::clicked, this, &SightReadingWindow::startClicked);
    settingsButton_ = button(QStringLiteral("练习设置…"), this, "btnReadingSettings",
                             QRect(kWidth - 8 - 130 - 10 - 130, kRow, 130, 32));
    connect(settingsButton_, &QPushButton::clicked, this, &SightReadingWindow::readingSettingsClicked);

    scores_ = new SightScores(this, kRow + 36, env_, choices_);
    // result_ is made further down and is read when the signal arrives, so nothing may make
    // scores_ speak before then; fillRecent() is called after it for that matter too.
    connect(scores_, &SightScores::said, this, [this](const QString &text) { result_->setText(text); });
    // The run takes its lines from the score, so it is ended, with its summary, before the score
    // changes.
    connect(scores_, &SightScores::aboutToChange, this, [this] {
        if (run_.running())
            stopClicked();
    });
    connect(scores_, &SightScores::changed, this, &SightReadingWindow::scoreChanged);
    connect(scores_, &SightScores::passageChanged, this, &SightReadingWindow::passageChanged);

    result_ = Placed(new QLabel(this), "lbSightResult", QRect(8, kRow + 72, 620, 56));
    result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result_->setWordWrap(true);
    result_->setFont(TahomaFont(11));
    // This is kWidth - 278, which leaves a column of 270 up to the right margin of 8. The widths
    // below follow from it: “打印…” gets 270 - 206 = 64 and the “渐快” start 270 - 136 = 134.
    const int right = settingsButton_->x();
    lbMidi_ = Placed(new QLabel(this), "lbMidi", QRect(right, kRow + 72, kWidth - 8 - right, 16));
    lbMidi_->setFont(TahomaFont(10));
    // The indicator answers clicks only where the environment offers input settings to open.
    if (env_.openInputSettings)
        CallOnClick(lbMidi_, [this] { env_.openInputSettings(this); });
    setMidiIndicator(MidiIndicatorText({}));
    scores_->fillRecent();
    // Under the MIDI indicator, where nothing else stands.
    straightOn_ = Placed(new QCheckBox(QStringLiteral("连续"), this), "cbStraightOn", QRect(right, kRow + 94, 70, 24));
    straightOn_->setToolTip(QStringLiteral("跟拍模式：一行弹完，下一行紧跟着在下一拍开始，不再先数一小节"));
    // At the row's end, right of "伴奏…".
    auto *print = button(QStringLiteral("打印…"), this, "btnPrintSheet",
                         QRect(right + 206, kRow + 94, kWidth - 8 - right - 206, 24));
    print->setToolTip(QStringLiteral("印出这一级别的新练习，或打开的乐谱的选段（PDF、SVG 或打印机）"));
    connect(print, &QPushButton::clicked, this, &SightReadingWindow::printClicked);
    // Beside it and under it, where nothing else stands either: the
    // metronome and what plays along, "听一遍" and "渐快".
    clicks_ = Placed(new QCheckBox(QStringLiteral("节拍器"), this), "cbClicks", QRect(right + 74, kRow + 94, 66, 24));
    clicks_->setToolTip(QStringLiteral("跟拍模式：节拍器响不响；关了拍子照走，跟着伴奏弹"));
    playAlongButton_ = button(QStringLiteral("伴奏…"), this, "btnPlayAlong", QRect(right + 144, kRow + 94, 58, 24));
    playAlongButton_->setToolTip(QStringLiteral("你弹一个声部或一只手时，程序弹其余的声部和另一只手"));
    // A popup, not a menu run in a loop of its own: the window's timers
    // (跟拍模式's cursor) go on while it is open.
    playAlongMenu_ = new QMenu(this);
    playAlongMenu_->setObjectName(QStringLiteral("mnPlayAlong"));
    connect(playAlongButton_, &QPushButton::clicked, this, [this] {
        // Filled anew at each opening, because the voices listed depend on the score and the
        // passage chosen by then.
        fillPlayAlongMenu();
        playAlongMenu_->popup(playAlongButton_->mapToGlobal(QPoint(0, playAlongButton_->height())));
    });
    listen_ = button(QStringLiteral("听一遍"), this, "btnListen", QRect(right, kRow + 120, 70, 22));
    listen_->setToolTip(QStringLiteral("先把这一行（连同伴奏）按选定的速度听一遍；按任意键或“开始”停下"));
    connect(listen_, &QPushButton::clicked, this, &SightReadingWindow::listenClicked);
    accelerando_ =
        Placed(new QCheckBox(QStringLiteral("渐快"), this), "cbAccelerando", QRect(right + 78, kRow + 120, 56, 22));
    accelerando_->setToolTip(QStringLiteral("跟拍模式、循环弹乐谱时：一遍弹对且准的音达到 90%，下一遍快 5%；"
                                            "不到 70%，慢 5%；最快到乐谱速度"));
    accelerandoStart_ = Placed(new QSpinBox(this), "sbAccelerandoStart",
                               QRect(right + 136, kRow + 120, kWidth - 8 - right - 136, 22), QStringLiteral("渐快从"));
    accelerandoStart_->setRange(SightChoices::kFewestTempoPercent, 100);
    accelerandoStart_->setSingleStep(5);
    accelerandoStart_->setPrefix(QStringLiteral("从 "));
    accelerandoStart_->setSuffix(QStringLiteral("%"));

    // Each tick moves the run on through followTick(). The timer is not started here: showLine()
    // starts it for follow mode and listenClicked() for listening.
    follow_ = new QTimer(this);
    follow_->setObjectName(QStringLiteral("tmSightFollow"));
    follow_->setTimerType(Qt::PreciseTimer);
    follow_->setInterval(10);
    connect(follow_, &QTimer::timeout, this, &SightReadingWindow::followTick);

    const WindowKeys keys =
        BuildWindowKeys(this, this, QPoint(8, kHeight - 8 - 153), env_, [this] { emit computerRangeMoved(); });
    keyboard_ = keys.keyboard;
    keyFilter_ = keys.filter;

    // The choices of the last run.
    level_->setCurrentIndex(int(choices_.level));
    readAhead_->setValue(choices_.readAhead);
    readAheadRun_->setChecked(choices_.adaptReadAhead);
    hidePlayed_->setChecked(choices_.hidePlayed);
    straightOn_->setChecked(choices_.straightOn);
    clicks_->setChecked(choices_.clicks);
    accelerando_->setChecked(choices_.accelerando);
    accelerandoStart_->setValue(choices_.accelerandoStart);
    // Loaded before choicesChanged() below, which saves playAlong_ again by way of
    // playAlongChanged() and would otherwise write the defaults over the stored choice.
    playAlong_ = LoadPlayAlong(env_.readingSettings, QString());
    run_.setAccompanist(env_.accompanist);
    // The microphone hears what plays along too: the sounder tells it apart.
    run_.setOnsets([this](int midi, std::int64_t heardUs) { env_.sound.soundsElsewhere(midi, heardUs / 1000); });
    mode_->setCurrentIndex(choices_.mode == SightMode::Follow ? 1 : 0);
    // Another way to play starts the line again in it.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
        // The new mode has to reach the run before it is asked for the next line.
        choicesChanged();
        if (run_.running())
            apply(run_.nextLine());
    });
    // A level chosen sets all of its settings; "练习设置" changes them one by
    // one. A run going on takes a line of the new level at once.
    connect(level_, &QComboBox::currentIndexChanged, this, [this](int level) {
        // Kept so that the hands and the clef outlive the change: SightLevelSettings() replaces
        // the whole struct.
        const SightSettings before = choices_.settings;
        choices_.settings = SightLevelSettings(SightLevel(level));
        choices_.settings.hands = before.hands; // where lines are written is not the level's
        choices_.settings.clef = before.clef;
        // Gives the new settings to the generator before the next line is taken from it.
        choicesChanged();
        // A score's lines do not come from the level, so a run on a score is left alone.
        if (run_.running() && !score())
            apply(run_.nextLine());
    });
    for (QCheckBox *box : {readAheadRun_, straightOn_, clicks_, accelerando_})
        connect(box, &QCheckBox::toggled, this, &SightReadingWindow::choicesChanged);
    connect(accelerandoStart_, &QSpinBox::valueChanged, this, &SightReadingWindow::choicesChanged);
    // The span hides the notes ahead of the cursor at once, in the line too.
    connect(readAhead_, &QSpinBox::valueChanged, this, [this] {
        // Passes the new span to the run first, since showState() asks the run which notes to
        // hide.
        choicesChanged();
        showState();
    });
    connect(hidePlayed_, &QCheckBox::toggled, this, [this] {
        choicesChanged();
        showState();
    });

    // Must come before choicesChanged(), which hands reading_ to the generator, and before
    // exerciseRun(), which copies it.
    reading_ = LoadReadingSettings(env_.readingSettings);
    choicesChanged();
    staff_->prepare(exerciseRun());
    staff_->setMessage(kReady);
    // Key strikes come here from now on; hideEvent() takes the window off the router and
    // showEvent() puts it back.
    env_.keys.pushTarget(*this);
}

// The timer stops before the run, so no tick follows. Leaving the router keeps key strikes from a
// window that is being destroyed.
SightReadingWindow::~SightReadingWindow()
{
    follow_->stop();
    run_.stop();
    if (router_)
        router_->removeTarget(*this);
    delete keyFilter_;
}

void SightReadingWindow::showEvent(QShowEvent *event)
{
    // The keys come back before the run is resumed, so strikes can reach it from the count-in on.
    if (router_)
        router_->pushTarget(*this);
    QDialog::showEvent(event);
    resumeIfShown();
}

// Hidden or minimised in the middle of a line: the clicks stop and no note
// is missed meanwhile; shown again, a bar is counted in.
void SightReadingWindow::hideEvent(QHideEvent *event)
{
    run_.pause();
    if (router_)
        router_->removeTarget(*this);
    QDialog::hideEvent(event);
}

// Another window has the keys (a dialog over this one, another program):
// the run waits for the learner to come back.
void SightReadingWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            resumeIfShown();
        else
            run_.pause();
    } else if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // This branch only pauses; resuming is left to the activation change and to showEvent().
        run_.pause();
    }
}

// May be called at any time: it does nothing unless the run is paused and the window is visible
// and not minimised. A reading settings dialog still counts while it is closing, because it stays
// a child until it is deleted; readingSettingsClicked() therefore calls this again once the dialog
// is destroyed.
void SightReadingWindow::resumeIfShown()
{
    if (!run_.paused() || !isVisible() || isMinimized() || findChild<ReadingSettingsDialog *>())
        return;
    run_.resume();
    showState();
}

void SightReadingWindow::setMidiIndicator(const QString &text)
{
    lbMidi_->setText(text);
}

int SightReadingWindow::readAhead() const
{
    return readAhead_->value();
}

// Reads the widgets into choices_, saves them and passes them on. choices_.settings has no widget
// here: a caller that changes it, such as the level box or the settings dialog, must do so before
// calling. It does not redraw, so callers whose change shows in the present line call showState()
// after it.
void SightReadingWindow::choicesChanged()
{
    choices_.level = SightLevel(level_->currentIndex());
    choices_.mode = mode();
    choices_.readAhead = readAhead_->value();
    choices_.adaptReadAhead = readAheadRun_->isChecked();
    choices_.hidePlayed = hidePlayed_->isChecked();
    choices_.straightOn = straightOn_->isChecked();
    choices_.clicks = clicks_->isChecked();
    choices_.accelerando = accelerando_->isChecked();
    choices_.accelerandoStart = accelerandoStart_->value();
    SaveSightChoices(env_.readingSettings, choices_);
    generated_.set(choices_.settings, reading_, settings_.clef);
    scores_->setFallbackTempo(choices_.settings.tempo);
    run_.setMode(choices_.mode);
    run_.setReadAhead(choices_.readAhead);
    run_.setAdaptReadAhead(choices_.adaptReadAhead);
    run_.setStraightOn(choices_.straightOn);
    run_.setClicks(choices_.clicks);
    // Taken from runOptions() and not from the check box alone, because there “渐快” also needs
    // follow mode and a looping score.
    run_.setAccelerando(runOptions().accelerando, runOptions().accelerandoRule);
    playAlongChanged();
}

// "伴奏…": on or off, each voice of a score, the volume.
void SightReadingWindow::fillPlayAlongMenu()
{
    // Also deletes the actions of the last opening, with the volume row, since the menu owns them.
    playAlongMenu_->clear();
    QAction *on = playAlongMenu_->addAction(score() ? QStringLiteral("伴奏") : QStringLiteral("和弦伴奏（I–IV–V）"));
    on->setObjectName(QStringLiteral("actPlayAlong"));
    on->setCheckable(true);
    on->setChecked(playAlong_.on);
    // Connected after setChecked(), so that filling the menu does not count as a choice and save
    // anything.
    connect(on, &QAction::toggled, this, [this](bool checked) {
        playAlong_.on = checked;
        playAlongChanged();
    });
    const std::vector<AccompanimentVoice> voices = scores_->voices();
    // A score whose passage has no other voice gets a greyed line saying so; for generated lines
    // no voices are expected and nothing is said.
    if (score() && voices.empty())
        playAlongMenu_->addAction(QStringLiteral("（这一段没有别的声部）"))->setEnabled(false);
    for (int i = 0; i < int(voices.size()); ++i) {
        QAction *voice = playAlongMenu_->addAction(QStringLiteral("    %1").arg(Quoted(voices[std::size_t(i)].name)));
        voice->setObjectName(QStringLiteral("actVoice%1").arg(i));
        voice->setCheckable(true);
        voice->setChecked(voices[std::size_t(i)].on);
        // Fixed when the menu is filled. Switching “伴奏” shows in these entries at the next
        // opening, when they are built again.
        voice->setEnabled(playAlong_.on);
        connect(voice, &QAction::toggled, this, [this, i](bool checked) {
            // setVoiceOn() answers with the voice's name, which is what playAlong_.off keeps. The
            // name is removed first and added back only when the voice is switched off, so it
            // stands there at most once: with “A” off, switching it on empties the list and
            // switching it off again lists “A” once. An empty name is not kept.
            const QString name = scores_->setVoiceOn(i, checked);
            playAlong_.off.removeAll(name);
            if (!checked && !name.isEmpty())
                playAlong_.off << name;
            playAlongChanged();
        });
    }
    playAlongMenu_->addSeparator();
    auto *row = new QWidget(playAlongMenu_);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(new QLabel(QStringLiteral("伴奏音量"), row));
    auto *volume = new QSlider(Qt::Horizontal, row);
    volume->setObjectName(QStringLiteral("slPlayAlongVolume"));
    volume->setAccessibleName(QStringLiteral("伴奏音量"));
    volume->setRange(0, 100);
    volume->setSingleStep(5);
    volume->setPageStep(10);
    volume->setValue(playAlong_.volume);
    volume->setMinimumWidth(120);
    auto *figure = new QLabel(QStringLiteral("%1%").arg(playAlong_.volume), row);
    figure->setMinimumWidth(40);
    layout->addWidget(volume);
    layout->addWidget(figure);
    // Runs at each step of the slider, so the volume is saved and passed to the run while it is
    // being dragged. The figure lives in the same row as the slider, so the captured pointer lasts
    // as long as the signal can come.
    connect(volume, &QSlider::valueChanged, this, [this, figure](int value) {
        figure->setText(QStringLiteral("%1%").arg(value));
        playAlong_.volume = value;
        playAlongChanged();
    });
    // A widget action lets the slider stand inside the menu; it takes ownership of the row.
    auto *action = new QWidgetAction(playAlongMenu_);
    action->setDefaultWidget(row);
    playAlongMenu_->addAction(action);
}

// Kept with the piece (or for generated lines); heard from the next line on.
void SightReadingWindow::playAlongChanged()
{
    // Saved under the path of the present score, so playAlong_ must already hold that piece's
    // choices when this is called; scoreChanged() loads them first.
    SavePlayAlong(env_.readingSettings, scores_->path(), playAlong_);
    // Generated lines have no other voices to play, so the generator is told to supply chords when
    // the accompaniment is on.
    generated_.setChords(playAlong_.on);
    run_.setAccompaniment(playAlong_.on, playAlong_.volume);
    playAlongButton_->setText(playAlong_.on ? QStringLiteral("伴奏 %1%").arg(playAlong_.volume)
                                            : QStringLiteral("伴奏 关"));
}

SightMode SightReadingWindow::mode() const
{
    // Index 1 is “跟拍模式”, by the order in which the constructor adds the items.
    return mode_->currentIndex() == 1 ? SightMode::Follow : SightMode::Wait;
}

SightRun::Options SightReadingWindow::runOptions() const
{
    // The braces fill the first members of Options by position: the mode, the span, whether it
    // adapts, and straight on. Reordering them there would mix up the two flags without an error.
    SightRun::Options o{mode(), readAhead_->value(), readAheadRun_->isChecked(), straightOn_->isChecked()};
    o.clicks = clicks_->isChecked();
    o.accompaniment = playAlong_.on;
    o.accompanimentPercent = playAlong_.volume;
    // "渐快" raises a passage played in time, over and over.
    o.accelerando = accelerando_->isChecked() && o.mode == SightMode::Follow && score() && scores_->looping();
    o.accelerandoRule.start = accelerandoStart_->value();
    o.accelerandoRule.lowest = SightChoices::kFewestTempoPercent;
    return o;
}

void SightReadingWindow::printClicked()
{
    // The offer is filled with copies, so the sheet dialog keeps what was chosen when it was
    // opened.
    SheetOffer offer;
    offer.generated.level = choices_.level;
    offer.generated.sight = choices_.settings;
    offer.generated.reading = reading_;
    offer.generated.clef = settings_.clef;
    // Without a wall clock the request keeps the date it was made with.
    if (env_.wallClock)
        offer.generated.date = env_.wallClock->now().date();
    if (score()) {
        offer.score = *score();
        offer.passage = scores_->passage();
        offer.passageText = scores_->passageText();
    }
    auto *dialog = new SheetDialog(std::move(offer), env_.random, env_.saveChooser, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// The main window's settings with this window's reading settings put in. They are put together at
// each call, so the staff and answers_, which asks through a callback, get the choices as they
// stand then.
ExerciseSettings SightReadingWindow::exerciseRun() const
{
    ExerciseSettings s = settings_;
    s.reading = reading_;
    s.chords = false; // one note at a time in this mode
    // A clef of its own chosen in "练习设置", the bass staff alone too.
    if (reading_.staff == StaffChoice::MainWindowClef)
        s.clef = choices_.settings.clef.value_or(settings_.clef);
    return s;
}

// A generated line as large as its own notes let it be: room for the whole
// range (C2–C7 on the grand staff at 高级) would draw every line at half
// the size, most of them using less than half of it.
ExerciseSettings SightReadingWindow::generatedStaff(const SightRunLine &line) const
{
    // The generated line is dressed up as a line of a score, so that ScoreLineStaff() fits the
    // staff to its notes as it does for real scores.
    ScoreLine own;
    own.line = line.line;
    own.clef = line.where.clef;
    own.grandStaff = line.where.grandStaff;
    return ScoreLineStaff(own, exerciseRun());
}

// The open score's lines win when scores_ has any. A run is given the source when it starts, so a
// change of passage has to hand it over again, as passageChanged() does.
SightLineSource &SightReadingWindow::source()
{
    if (ScoreSightLines *lines = scores_->source())
        return *lines;
    return generated_;
}

void SightReadingWindow::readingSettingsClicked()
{
    ExerciseSettings run = exerciseRun();
    run.clef = settings_.clef; // the main window's, as the dialog says of it
    // The dialog is shown the present sight settings; what it chose is copied back only when it is
    // accepted, so a cancelled dialog changes nothing here.
    auto *dialog = new ReadingSettingsDialog(run, this, &choices_.settings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    run_.pause(); // the dialog has the keys now
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Both results are stored before choicesChanged(), which gives them to the generator, and
        // the next line is taken after that, so it already follows the new settings.
        reading_ = dialog->chosen();
        SaveReadingSettings(env_.readingSettings, reading_);
        choices_.settings = dialog->chosenSight();
        choicesChanged();
        staff_->prepare(exerciseRun());
        if (run_.running())
            apply(run_.nextLine());
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        // Its own close may still be under way: resume once it has gone.
        QTimer::singleShot(0, this, [this] { resumeIfShown(); });
    });
    // By now the dialog is no longer found as a child of its type, so resumeIfShown() can go
    // through, after accepting as well as after cancelling.
    connect(dialog, &QObject::destroyed, this, [this] { resumeIfShown(); });
    dialog->open();
}

// One button with three uses: it ends listening, starts a run, or swaps the line of a run going
// on. Listening is tested before the others because a run is going on then too, and the learner
// should get the present line, not another one.
void SightReadingWindow::startClicked()
{
    // A passage without lines gives nothing to play, so the buttons are left as they are.
    if (score() && scoreLines().empty())
        return;
    if (run_.listening()) { // "开始" stops "听一遍": the learner plays the line
        apply(run_.stopListening());
        return;
    }
    start_->setText(QStringLiteral("换一行"));
    stop_->setEnabled(true);
    if (!run_.running()) {
        // Taken once, so the share shown and the run started go by the same choices.
        const SightRun::Options options = runOptions();
        if (options.accelerando) // the first pass at the share chosen
            scores_->showTempoPercent(options.accelerandoRule.start);
        apply(run_.start(source(), options));
        return;
    }
    apply(run_.nextLine());
}

void SightReadingWindow::listenClicked()
{
    if (run_.listening())
        return;
    // Listening needs a line, so a run is started first if there is none.
    if (!run_.running())
        startClicked();
    if (!run_.listen()) {
        result_->setText(QStringLiteral("没有声音输出，不能听一遍。"));
        return;
    }
    // While listening the button reads “开始”, since pressing it then lets the learner play; apply()
    // puts “换一行” back when the listening is over.
    start_->setText(QStringLiteral("开始"));
    // Started even in wait mode, where showLine() has just stopped it: listening moves on by
    // ticks. apply() stops it again afterwards in that mode.
    follow_->start();
    showState();
}

void SightReadingWindow::stopClicked()
{
    ended(run_.stop());
}

// The run has ended ("结束", or the bars chosen were played through): its
// summary stands on an empty staff.
void SightReadingWindow::ended(const QString &summary)
{
    follow_->stop();
    // Cleared so that a wrong key in the next run is not written under the figures of this one.
    lineText_.clear();
    wrongKeyShown_ = false;
    start_->setText(QStringLiteral("开始"));
    stop_->setEnabled(false);
    result_->setText(summary);
    // The empty staff keeps the shape of the passage's first line, or of the exercise settings
    // when there is no such line.
    if (score() && !scoreLines().empty())
        staff_->prepare(scores_->staffFor(scoreLines().front(), exerciseRun()));
    else
        staff_->prepare(exerciseRun());
    staff_->setMessage(summary);
}

// The order of the steps matters. The figures of the finished line are stored before a wrong key
// is written under them, the end of a passage returns before a new line is looked for, and
// showState() comes last so that the cursor and the marks are drawn on the line now shown.
void SightReadingWindow::apply(const SightRun::Events &events)
{
    if (events.lineDone) {
        lineText_ = events.lineText;
        result_->setText(lineText_);
        wrongKeyShown_ = false;
    }
    // Goes back to the figures alone when the line changed without being finished; after a
    // finished line the flag is already clear.
    if (events.newLine && wrongKeyShown_) { // it named a note of the line before
        result_->setText(lineText_);
        wrongKeyShown_ = false;
    }
    // Built from lineText_ and not from the label's text, so a second wrong key replaces the first
    // instead of piling up below it.
    if (!events.wrongKey.isEmpty()) { // under the last line's figures, which stay
        result_->setText(lineText_.isEmpty() ? events.wrongKey : lineText_ + u'\n' + events.wrongKey);
        wrongKeyShown_ = true;
    }
    if (events.readAheadNow) {
        // The run itself chose this span. Without the blocker, setValue() would set off
        // choicesChanged() and hand the run its own value back, so choices_ is updated and saved
        // by hand instead.
        const QSignalBlocker quiet(readAhead_);
        readAhead_->setValue(*events.readAheadNow);
        choices_.readAhead = *events.readAheadNow;
        SaveSightChoices(env_.readingSettings, choices_);
    }
    // ended() has cleared the staff and written the summary, which the steps below must not draw
    // over.
    if (events.passageDone) {
        ended(events.summary);
        return;
    }
    if (events.tempoPercentNow)
        scores_->showTempoPercent(*events.tempoPercentNow);
    // Outside follow mode nothing needs the ticks once the line has been heard.
    if (events.listened) {
        start_->setText(QStringLiteral("换一行"));
        if (run_.session() && run_.session()->mode() != SightMode::Follow)
            follow_->stop();
    }
    if (events.newLine)
        showLine();
    showState();
}

// The line the run took: its own staff and key, the names faded by mastery.
void SightReadingWindow::showLine()
{
    const SightRunLine *line = run_.line();
    if (!line)
        return;
    // The index is checked against the present lines, as they are read from scores_ and not from
    // the run. With a score and an index out of range, the staff stays as it was prepared.
    if (score() && line->scoreLine >= 0 && line->scoreLine < int(scoreLines().size()))
        staff_->prepare(scores_->staffFor(scoreLines()[std::size_t(line->scoreLine)], exerciseRun()));
    else if (!score())
        staff_->prepare(generatedStaff(*line));
    staff_->setMessage(QString());
    // Without a history, or without its figures, the map of strengths stays empty.
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    staff_->setNameStrengths(reading_.fadeNames && figures ? NameStrengths(figures->mastery())
                                                           : std::map<WrittenNote, double>{});
    // Comes after prepare(), so that the line is drawn on the staff fitted to it.
    staff_->showLine(line->line, line->where, reading_.names);
    if (!line->passedOver.isEmpty()) { // said under the last line's figures
        lineText_ = lineText_.isEmpty() ? line->passedOver : lineText_ + u'\n' + line->passedOver;
        result_->setText(lineText_);
    }
    // Follow mode needs ticks to move its cursor; in wait mode the cursor moves when keys are
    // struck.
    if (run_.session()->mode() == SightMode::Follow)
        follow_->start();
    else
        follow_->stop();
}

void SightReadingWindow::followTick()
{
    // A tick that is still due after the run ended, or that comes in wait mode when nothing is
    // being listened to, is dropped.
    if (!run_.session() || (run_.session()->mode() != SightMode::Follow && !run_.listening()))
        return;
    const SightRun::Events events = run_.tick();
    // Asked after tick(), so it is the beat just reached, and written before apply(), whose own
    // text may then replace it.
    if (const std::optional<int> beat = run_.silentCountIn()) // shown since it is not heard
        result_->setText(QStringLiteral("预备：%1（没有声音输出，节拍器不响）").arg(*beat));
    apply(events);
}

void SightReadingWindow::showState()
{
    const SightSession *session = run_.session();
    if (!session)
        return;
    staff_->setLineState(run_.cursorEvent(), run_.wrongEvents(), run_.hiddenEvents(hidePlayed_->isChecked()));
    // Marks are kept by event, so notes struck together share one: the last of them in the list
    // that has a timing decides it.
    std::map<int, ExerciseStaff::TimingMark> marks;
    for (const SightNote &n : session->notes())
        if (n.right && n.offsetMs && n.timing) {
            // The sign is dropped because the word gives the direction: an offset of 35 either
            // way, judged early, reads “早 35”. A note on time shows no figure.
            const int ms = int(std::llabs(*n.offsetMs));
            marks[n.event] = {*n.timing == Timing::OnTime  ? QStringLiteral("准")
                              : *n.timing == Timing::Early ? QStringLiteral("早 %1").arg(ms)
                                                           : QStringLiteral("晚 %1").arg(ms),
                              *n.timing == Timing::OnTime};
        }
    staff_->setTimingMarks(std::move(marks));
}

void SightReadingWindow::keyStruck(int midi, const KeyStrike &strike)
{
    // The strike's own time is passed on, not the moment this call is handled.
    apply(run_.press(midi, strike.atUs, strike.source));
}

// A score came (its title, no level) or went (generated lines again).
void SightReadingWindow::scoreChanged()
{
    const std::optional<Score> &score = scores_->score();
    level_->setEnabled(!score);
    // Loaded for the new piece before playAlongChanged() saves; the other way round, the choices
    // of the piece before would be stored under the new path.
    playAlong_ = LoadPlayAlong(env_.readingSettings, scores_->path());
    playAlongChanged();
    setWindowTitle(score ? QStringLiteral("视奏练习 — %1").arg(Quoted(score->title)) : QStringLiteral("视奏练习"));
    // Back to generated lines: an empty staff with the opening message, as when the window was
    // made.
    if (!score) {
        staff_->prepare(exerciseRun());
        staff_->setMessage(kReady);
    }
}

// The part, hands or bars chosen: a run going on starts over from the first
// bar chosen.
void SightReadingWindow::passageChanged()
{
    if (run_.running()) {
        // The run must have the new source before nextLine() asks it for a line.
        run_.setSource(source());
        apply(run_.nextLine());
        return;
    }
    // With no run going on, the passage is only announced: an empty staff shaped for its first
    // line, with the passage's text on it.
    if (!scoreLines().empty())
        staff_->prepare(scores_->staffFor(scoreLines().front(), exerciseRun()));
    staff_->setMessage(scores_->passageText());
}

void SightReadingWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file with a score's name is taken; other drags are not accepted. The count is
    // tested first, so front() is never called on an empty list.
    if (urls.size() == 1 && urls.front().isLocalFile() && SightScores::IsScoreName(urls.front().toLocalFile()))
        event->acceptProposedAction();
}

void SightReadingWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop carries its own data, so the count and the local path are tested again before
    // front() is used.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    openScore(urls.front().toLocalFile());
}
