// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/exercisewindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "midiin/midiinmapping.h"
#include "notes/notetable.h"
#include "practice/answerrecord.h"
#include "practice/mastery.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"
#include "widgets/clickfilter.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/computerkeylabels.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/octavedots.h"
#include "widgets/pianokeyboard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace
{

// The exercise keyboard: a pressed black key turns grey so it can be seen,
// and the right keys shown after a miss are green with their names on them,
// apart from anything pressed. Key names sit at the foot of the white keys,
// clear of the black ones.
const KeyboardLook kExerciseKeys{.mark = KeyboardLook::Mark::Right, .greyPressedBlackKeys = true, .namesAtFoot = true};

} // namespace

WindowKeys BuildWindowKeys(QWidget *window, QWidget *page, QPoint at, const ExerciseEnvironment &env,
                           std::function<void()> rangeMoved)
{
    WindowKeys keys;
    PianoKeyboard *keyboard = keys.keyboard = new PianoKeyboard(page, at, kExerciseKeys);
    keyboard->nameWhiteKeys();
    keyboard->setNamesShown(env.showKeyNames);
    for (KeyPanel *k : keyboard->keys()) {
        QObject::connect(k, &BevelPanel::mouseDown, keyboard, &PianoKeyboard::press);
        QObject::connect(k, &BevelPanel::mouseUp, keyboard, &PianoKeyboard::release);
    }
    env.keys.listenTo(*keyboard);
    if (env.computerKeys) {
        keys.filter = new ComputerKeyFilter(window, *env.computerKeys);
        env.keys.listenTo(*keys.filter);
        ComputerKeyboard *computer = env.computerKeys;
        const bool shown = env.showComputerKeys;
        QObject::connect(keys.filter, &ComputerKeyFilter::rangeMoved, window,
                         [keyboard, computer, shown, rangeMoved = std::move(rangeMoved)] {
                             keyboard->showComputerKeys(shown ? computer : nullptr);
                             if (rangeMoved)
                                 rangeMoved();
                         });
        if (shown)
            keyboard->showComputerKeys(computer);
    }
    return keys;
}

ExerciseWindow::ExerciseWindow(const ExerciseEnvironment &env, const ModeInfo &mode, const ExerciseSettings &settings,
                               const QString &finishCaption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      env_(env), mode_(mode), router_(&env.keys),
      session_(mode.makeSession(settings, env.random, env.clock,
                                mode.startsFromHistory && env.history ? env.history->startingWeights(settings.clef)
                                                                      : MissWeights{}))
{
    setWindowTitle(QString::fromUtf8(mode.caption));
    setFixedSize(kWidth, kHeight);
    setFont(TahomaFont(12));

    pages_ = new QStackedWidget(this);
    pages_->setGeometry(0, 0, kWidth, kHeight);
    exercisePage_ = new QWidget(pages_);
    exercisePage_->setObjectName(QStringLiteral("exercisePage"));
    pages_->addWidget(exercisePage_);

    staff_ = new ExerciseStaff(exercisePage_);
    staff_->setObjectName(QStringLiteral("exerciseStaff"));
    staff_->move(8, 8);
    staff_->setClef(session_->settings().clef);

    figures_ = new QWidget(exercisePage_);
    figures_->setObjectName(QStringLiteral("figures"));
    figures_->setGeometry(420, 8, kWidth - 428, 190);

    finish_ = new QPushButton(finishCaption, exercisePage_);
    finish_->setObjectName(QStringLiteral("btnFinish"));
    finish_->setGeometry(kWidth - 8 - 140, 204, 140, 32);
    finish_->setAutoDefault(false);
    finish_->setFocusPolicy(Qt::NoFocus); // a stray Space must not end the exercise
    connect(finish_, &QPushButton::clicked, this, &ExerciseWindow::finishClicked);
    finish_->hide();

    // Before the run: "开始" where the finish button will be, "练习设置…" beside it.
    start_ = new QPushButton(QStringLiteral("开始"), exercisePage_);
    start_->setObjectName(QStringLiteral("btnStart"));
    start_->setGeometry(kWidth - 8 - 140, 204, 140, 32);
    start_->setDefault(true);
    connect(start_, &QPushButton::clicked, this, &ExerciseWindow::startClicked);
    settingsButton_ = new QPushButton(QStringLiteral("练习设置…"), exercisePage_);
    settingsButton_->setObjectName(QStringLiteral("btnReadingSettings"));
    settingsButton_->setGeometry(kWidth - 8 - 140 - 12 - 140, 204, 140, 32);
    settingsButton_->setAutoDefault(false);
    connect(settingsButton_, &QPushButton::clicked, this, &ExerciseWindow::readingSettingsClicked);

    const WindowKeys keys =
        BuildWindowKeys(this, exercisePage_, QPoint(8, 250), env_, [this] { emit computerRangeMoved(); });
    keyboard_ = keys.keyboard;
    keyFilter_ = keys.filter;

    // Under the figures and left of "练习设置…", where neither exercise shows
    // anything; it must not reach over the button, or the button's middle
    // would not take a click.
    lbMidi_ = new QLabel(exercisePage_);
    lbMidi_->setObjectName(QStringLiteral("lbMidi"));
    lbMidi_->setGeometry(420, 212, settingsButton_->x() - 8 - 420, 18);
    lbMidi_->setFont(TahomaFont(11));
    if (env_.openInputSettings)
        CallOnClick(lbMidi_, [this] { env_.openInputSettings(this); });
    setMidiIndicator(MidiIndicatorText({}));

    // The window has the keys while it is there.
    env_.keys.pushTarget(*this);

    ticker_ = new QTimer(this);
    ticker_->setObjectName(QStringLiteral("tmExercise"));
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, &ExerciseWindow::tick);
}

ExerciseWindow::~ExerciseWindow()
{
    // The main window's parts may be gone already when it takes this window with it.
    if (router_)
        router_->removeTarget(*this);
    // Not on the hiding that follows: this window is gone by then.
    delete keyFilter_;
}

// Shown, it has the keys; closed, they go back to the window below.
void ExerciseWindow::showEvent(QShowEvent *event)
{
    if (router_)
        router_->pushTarget(*this);
    QDialog::showEvent(event);
}

void ExerciseWindow::hideEvent(QHideEvent *event)
{
    if (router_)
        router_->removeTarget(*this);
    QDialog::hideEvent(event);
}

QLabel *ExerciseWindow::addFigure(const char *objectName, const QString &caption, QRect place)
{
    auto *frame = new QFrame(figures_);
    frame->setGeometry(place);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *title = new QLabel(caption, frame);
    title->setGeometry(0, 4, place.width(), 18);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(TahomaFont(12));
    auto *value = new QLabel(frame);
    value->setObjectName(QLatin1String(objectName));
    value->setGeometry(0, 24, place.width(), place.height() - 28);
    value->setAlignment(Qt::AlignCenter);
    value->setFont(TahomaFont(26, true));
    return value;
}

QLabel *ExerciseWindow::addNote(const char *objectName, const QString &text, QRect place)
{
    auto *label = new QLabel(text, figures_);
    label->setObjectName(QLatin1String(objectName));
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setFont(TahomaFont(12));
    return label;
}

bool ExerciseWindow::fixedRun() const
{
    const ExerciseSettings &run = session_->settings();
    return run.fluencySet != 0 || !run.plan.empty();
}

void ExerciseWindow::begin()
{
    reading_ = LoadReadingSettings(env_.readingSettings);
    if (fixedRun()) {
        // A fluency set and today's plan ask what they hold; only the names
        // are the learner's.
        const NameStyle names = reading_.names;
        reading_ = session_->settings().reading;
        reading_.names = names;
        settingsButton_->hide();
    }
    readingChosen();
    updateFigures();
}

void ExerciseWindow::readingChosen()
{
    ExerciseSettings run = session_->settings();
    run.reading = reading_;
    session_->setReading(reading_);
    staff_->prepare(run);
    staff_->setMessage(readyText());
    labelKeys(reading_.randomKey ? KeySignature() : reading_.key);
    fadeKeyNames();
}

QString ExerciseWindow::readyText() const
{
    // The range as notes where one staff takes it; the clefs in turn each have their own.
    const ExerciseSettings &run = session_->settings();
    if (!run.plan.empty())
        return QStringLiteral("准备好了就按“开始”\n今日练习 · %1 个音符").arg(run.plan.size());
    if (const FluencySet *set = FluencySetById(run.fluencySet))
        return QStringLiteral("准备好了就按“开始”\n%1 · %2 秒 · 题目固定")
            .arg(QString::fromUtf8(set->title))
            .arg(run.testSeconds);
    QString range = RangePresetTitle(reading_.range);
    std::optional<NoteRange> r;
    if (reading_.staff == StaffChoice::Grand)
        r = RangeOnGrandStaff(reading_);
    else if (reading_.staff == StaffChoice::MainWindowClef)
        r = RangeOnStaff(reading_, run.clef).range;
    if (r)
        range += QStringLiteral(" %1–%2").arg(StaffNote{r->lowest, 0}.name(), StaffNote{r->highest, 0}.name());
    return QStringLiteral("准备好了就按“开始”\n%1 · %2 · %3")
        .arg(range, KeyChoiceTitle(reading_), StaffChoiceTitle(reading_.staff, run.clef));
}

void ExerciseWindow::readingSettingsClicked()
{
    if (session_->phase() != ExerciseSession::Phase::NotStarted || dialog_)
        return;
    ExerciseSettings run = session_->settings();
    run.reading = reading_;
    auto *dialog = new ReadingSettingsDialog(run, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        reading_ = dialog->chosen();
        SaveReadingSettings(env_.readingSettings, reading_);
        readingChosen();
    });
    connect(dialog, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    dialog_ = dialog;
    dialog_->open();
}

void ExerciseWindow::startClicked()
{
    if (session_->phase() != ExerciseSession::Phase::NotStarted)
        return;
    start_->hide();
    settingsButton_->hide();
    finish_->show();
    staff_->setMessage(QString());
    if (env_.history)
        historySession_ = env_.history->beginSession(*mode_.history, session_->settings());
    apply(session_->start());
    ticker_->start();
}

QString ExerciseWindow::noteLabel(const StaffNote &note) const
{
    return NoteLabel(note.spelling(), reading_.names, session_->question().key);
}

void ExerciseWindow::fadeKeyNames()
{
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    if (!reading_.fadeNames || !figures) {
        keyboard_->setNameStrengths({});
        return;
    }
    // Each white key's name as strongly as the note it names, spelt in the
    // question's key, is known on the staff it would be written on.
    // Before the start, the staff the run will begin on.
    const std::map<WrittenNote, double> known = NameStrengths(figures->mastery());
    const bool started = session_->phase() != ExerciseSession::Phase::NotStarted;
    const Question &q = session_->question();
    const Clef clef = started ? q.clef : session_->settings().clef;
    const bool grand = started ? q.grandStaff : reading_.staff == StaffChoice::Grand;
    std::map<int, double> strengths;
    for (KeyPanel *k : keyboard_->keys()) {
        if (!k->isWhite())
            continue;
        const StaffNote note = StaffNote::of(q.key.spell(k->midi()));
        const auto it = known.find(WrittenNote{grand ? GrandStaffClef(note, q.middleCOnTreble) : clef, note});
        strengths[k->midi()] = it == known.end() ? 1.0 : it->second;
    }
    keyboard_->setNameStrengths(strengths);
}

void ExerciseWindow::labelKeys(const KeySignature &key)
{
    // The white keys carry their names in the learner's style (letters when
    // names are off in the dialog but "显示键名" asks for them).
    const NameStyle style = reading_.names == NameStyle::None ? NameStyle::Letters : reading_.names;
    QStringList captions;
    for (KeyPanel *k : keyboard_->keys())
        if (k->isWhite()) {
            k->setCaption(NoteLabel(key.spell(k->midi()), style, key));
            captions << k->caption();
        }
    // Numbered names stand level whatever octave dots they carry.
    const int dotRoom = MostDotsBelow(captions);
    for (KeyPanel *k : keyboard_->keys())
        if (k->isWhite())
            k->setCaptionDotRoom(dotRoom);
    // The computer keys' letters stand above the names where they now end.
    if (env_.computerKeys && env_.showComputerKeys)
        keyboard_->showComputerKeys(env_.computerKeys);
}

BevelPanel *ExerciseWindow::key(const QString &keyName) const
{
    return keyboard_->keyNamed(keyName);
}

const QList<KeyPanel *> &ExerciseWindow::keys() const
{
    return keyboard_->keys();
}

QList<BevelPanel *> ExerciseWindow::rightKeysShown() const
{
    QList<BevelPanel *> shown;
    for (int midi : keyboard_->marked())
        shown << keyboard_->key(midi);
    return shown;
}

bool ExerciseWindow::resultShown() const
{
    return pages_->currentWidget() != exercisePage_;
}

void ExerciseWindow::tick()
{
    apply(session_->poll());
    if (!resultShown())
        updateFigures();
}

void ExerciseWindow::finishClicked()
{
    session_->finish();
    showResult();
}

void ExerciseWindow::keyStruck(int midi, const KeyStrike &strike)
{
    lastAnswerSource_ = strike.source;
    apply(session_->press(midi));
}

void ExerciseWindow::setMidiIndicator(const QString &text)
{
    // Long instrument names are cut with "…"; the whole text shows on hovering.
    lbMidi_->setText(lbMidi_->fontMetrics().elidedText(text, Qt::ElideRight, lbMidi_->width()));
    lbMidi_->setToolTip(text);
}

void ExerciseWindow::showRightKeys(const std::set<int> &midis)
{
    keyboard_->mark(midis);
}

void ExerciseWindow::releaseShownKeys()
{
    keyboard_->unmarkAll();
}

void ExerciseWindow::apply(ExerciseSession::Event event)
{
    switch (event) {
    case ExerciseSession::Event::None:
        return;
    case ExerciseSession::Event::NewQuestion:
        releaseShownKeys();
        if (reading_.randomKey)
            labelKeys(session_->question().key);
        fadeKeyNames();
        staff_->hideMark();
        staff_->showQuestion(session_->question());
        questionShown();
        break;
    case ExerciseSession::Event::Answered:
        if (env_.history)
            env_.history->recordAnswer(historySession_, ExerciseAnswer(*session_->last(), lastAnswerSource_));
        staff_->showMark(session_->last()->right);
        answered(*session_->last());
        break;
    case ExerciseSession::Event::Finished:
        showResult();
        return;
    }
    updateFigures();
}

void ExerciseWindow::showResult()
{
    if (resultShown())
        return;
    ticker_->stop();
    releaseShownKeys();
    QWidget *page = buildResultPage();
    if (env_.history)
        env_.history->finishSession(historySession_, historyReport());
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
}

void ExerciseWindow::addHistoryButton(QWidget *page, QRect place)
{
    if (!env_.openHistory)
        return;
    auto *button = new QPushButton(QStringLiteral("学习记录…"), page);
    button->setObjectName(QStringLiteral("btnHistory"));
    button->setGeometry(place);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { env_.openHistory(this); });
}

ExerciseWindow::EndRequest ExerciseWindow::endRequested()
{
    return session_->questions() > 0 ? EndRequest::ShowResult : EndRequest::Close;
}

// Esc and the close box in the middle: end the session and show what it came
// to first, or go on, as the exercise decides.
bool ExerciseWindow::endedInstead()
{
    if (resultShown())
        return false;
    switch (endRequested()) {
    case EndRequest::Close:
        return false;
    case EndRequest::ShowResult:
        session_->finish();
        showResult();
        return true;
    case EndRequest::Stay:
        return true;
    }
    return false;
}

void ExerciseWindow::closeEvent(QCloseEvent *event)
{
    if (endedInstead()) {
        event->ignore();
        return;
    }
    // Decided: the reject() the dialog's close runs must not ask again, now
    // that the session has finished.
    closing_ = true;
    ticker_->stop();
    session_->finish();
    QDialog::closeEvent(event);
}

void ExerciseWindow::reject()
{
    if (!closing_ && endedInstead())
        return;
    ticker_->stop();
    session_->finish();
    QDialog::reject();
}
