#include "exercises/exercisewindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "midiin/midiinmapping.h"
#include "notes/notetable.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/computerkeylabels.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace
{

// The exercise keyboard's looks. Here a pressed black key turns grey so it can
// be seen, and the right keys shown after a miss are green with their names on
// them, apart from anything pressed. Key names sit at the foot of the white
// keys, clear of the black ones.
const QColor kBlackKey(0, 0, 0);
const QColor kBlackKeyPressed(120, 120, 120);
const QColor kRightWhiteKey(150, 220, 150);
const QColor kRightBlackKey(20, 140, 60);
const QColor kRightNameOnWhite(0, 80, 0);
const QColor kRightNameOnBlack(255, 255, 255);

QColor nameColour(bool namesShown)
{
    return namesShown ? kKeyNameShown : kKeyWhite;
}

void showPressed(BevelPanel *key, bool namesShown)
{
    if (IsWhiteKey(key)) {
        ShowKeyPressed(key, namesShown);
        return;
    }
    key->setBevel(BevelPanel::Bevel::Lowered);
    key->setColor(kBlackKeyPressed);
}

void showReleased(BevelPanel *key, bool namesShown)
{
    if (IsWhiteKey(key)) {
        key->setBevel(BevelPanel::Bevel::Raised);
        key->setColor(kKeyWhite);
        key->setFontColor(nameColour(namesShown));
        return;
    }
    key->setBevel(BevelPanel::Bevel::None);
    key->setColor(kBlackKey);
    key->setCaption(QString());
}

// A black key is 13 pixels wide: its name ("#F4") stands one character a line.
void showRight(BevelPanel *key)
{
    key->setBevel(BevelPanel::Bevel::Lowered);
    if (IsWhiteKey(key)) {
        key->setColor(kRightWhiteKey);
        key->setFontColor(kRightNameOnWhite);
        return;
    }
    key->setColor(kRightBlackKey);
    key->setFontColor(kRightNameOnBlack);
    key->setCaption(key->hint().split(QString(), Qt::SkipEmptyParts).join(QLatin1Char('\n')));
}

} // namespace

ExerciseWindow::ExerciseWindow(const ExerciseEnvironment &env, const ModeInfo &mode, const ExerciseSettings &settings,
                               const QString &finishCaption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      env_(env), mode_(mode),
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

    keys_ = CreateKeyboard(exercisePage_, QPoint(8, 250));
    for (KeyPanel *k : keys_) {
        if (k->isWhite()) {
            k->setCaption(k->caption().toUpper());
            k->setHint(k->caption());
            k->setFontColor(nameColour(env_.showKeyNames));
        }
        k->setCaptionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        connect(k, &BevelPanel::mouseDown, this, [this, k](BevelPanel *, Qt::MouseButton b) { keyDown(k, b); });
        connect(k, &BevelPanel::mouseUp, this, &ExerciseWindow::keyUp);
    }

    // Under the figures and left of "练习设置…", where neither exercise shows
    // anything; it must not reach over the button, or the button's middle
    // would not take a click.
    lbMidi_ = new QLabel(exercisePage_);
    lbMidi_->setObjectName(QStringLiteral("lbMidi"));
    lbMidi_->setGeometry(420, 212, settingsButton_->x() - 8 - 420, 18);
    lbMidi_->setFont(TahomaFont(11));
    setMidiIndicator(MidiIndicatorText({}));

    if (env_.computerKeys) {
        keyFilter_ = new ComputerKeyFilter(this, *env_.computerKeys);
        connect(keyFilter_, &ComputerKeyFilter::pressed, this,
                [this](int note) { strikeNote(note, {.source = AnswerSource::ComputerKeyboard}); });
        connect(keyFilter_, &ComputerKeyFilter::released, this, &ExerciseWindow::releaseNote);
        connect(keyFilter_, &ComputerKeyFilter::rangeMoved, this, [this] {
            ShowComputerKeyLabels(keys_, env_.showComputerKeys ? env_.computerKeys : nullptr);
            emit computerRangeMoved();
        });
        if (env_.showComputerKeys)
            ShowComputerKeyLabels(keys_, env_.computerKeys);
    }

    ticker_ = new QTimer(this);
    ticker_->setObjectName(QStringLiteral("tmExercise"));
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, &ExerciseWindow::tick);
}

ExerciseWindow::~ExerciseWindow()
{
    // Not on the hiding that follows: this window is gone by then.
    delete keyFilter_;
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

void ExerciseWindow::begin()
{
    reading_ = LoadReadingSettings(env_.readingSettings);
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
}

QString ExerciseWindow::readyText() const
{
    // The range as notes where one staff takes it; the clefs in turn each have their own.
    const ExerciseSettings &run = session_->settings();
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

void ExerciseWindow::labelKeys(const KeySignature &key)
{
    // The white keys carry their names in the learner's style (letters when
    // names are off in the dialog but "显示键名" asks for them).
    const NameStyle style = reading_.names == NameStyle::None ? NameStyle::Letters : reading_.names;
    for (KeyPanel *k : std::as_const(keys_))
        if (k->isWhite())
            k->setCaption(NoteLabel(key.spell(k->midi()), style, key));
}

BevelPanel *ExerciseWindow::key(const QString &keyName) const
{
    for (KeyPanel *k : keys_)
        if (k->hint() == keyName)
            return k;
    return nullptr;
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

void ExerciseWindow::keyDown(KeyPanel *key, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    strikeKey(key, KeyStrike{});
}

void ExerciseWindow::strikeKey(KeyPanel *key, const KeyStrike &strike)
{
    if (resultShown())
        return;
    if (strike.sounded && strike.source != AnswerSource::Mouse)
        struckSounded_.insert(key->midi());
    if (strike.sounded)
        env_.sound.keyDown(key->midi(), strike.velocity, strike.endsOnRelease ? 0 : NoteOffSchedule::kMinRingMs);
    showPressed(key, env_.showKeyNames);
    lastAnswerSource_ = strike.source;
    apply(session_->press(key->midi()));
}

void ExerciseWindow::strikeNote(int midi, const KeyStrike &strike)
{
    if (KeyPanel *k = KeyPlaying(keys_, midi))
        strikeKey(k, strike);
}

void ExerciseWindow::releaseNote(int midi)
{
    if (KeyPanel *k = KeyPlaying(keys_, midi))
        keyUp(k, Qt::NoButton); // the look only; the sound is let go below
    if (struckSounded_.erase(midi) > 0)
        env_.sound.keyUp(midi);
}

void ExerciseWindow::setMidiIndicator(const QString &text)
{
    lbMidi_->setText(text);
}

void ExerciseWindow::keyUp(BevelPanel *key, Qt::MouseButton button)
{
    // A key shown as the right answer keeps that look until the next question.
    if (shownKeys_.contains(key))
        showRight(key);
    else
        showReleased(key, env_.showKeyNames);
    if (button != Qt::LeftButton)
        return;
    if (const auto *k = qobject_cast<const KeyPanel *>(key))
        env_.sound.keyUp(k->midi());
}

void ExerciseWindow::showRightKeys(const std::set<int> &midis)
{
    for (KeyPanel *k : keys_) {
        if (midis.contains(k->midi())) {
            showRight(k);
            shownKeys_ << k;
        }
    }
}

void ExerciseWindow::releaseShownKeys()
{
    for (BevelPanel *k : std::as_const(shownKeys_))
        showReleased(k, env_.showKeyNames);
    shownKeys_.clear();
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
        staff_->hideMark();
        staff_->showQuestion(session_->question());
        questionShown();
        break;
    case ExerciseSession::Event::Answered:
        if (env_.history) {
            // Kept under the staff the question was written on (its lowest
            // note's on the grand staff).
            const Question &q = session_->last()->question;
            env_.history->recordAnswer(historySession_,
                                       {*session_->last(), q.staffOf(q.notes.front()), lastAnswerSource_});
        }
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
    ticker_->stop();
    session_->finish();
    QDialog::closeEvent(event);
}

void ExerciseWindow::reject()
{
    if (endedInstead())
        return;
    ticker_->stop();
    session_->finish();
    QDialog::reject();
}
