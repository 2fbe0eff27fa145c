#include "exercises/exercisewindow.h"

#include "exercises/exercisestaff.h"
#include "notes/notetable.h"
#include "practice/timesource.h"
#include "sound/midiout.h"
#include "widgets/bevelpanel.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

ExerciseWindow::ExerciseWindow(const ExerciseEnvironment &env, std::unique_ptr<ExerciseSession> session,
                               const QString &title, const QString &finishCaption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      env_(env), session_(std::move(session))
{
    setWindowTitle(title);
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

    keys_ = CreateKeyboard(exercisePage_, QPoint(8, 250));
    for (BevelPanel *k : keys_) {
        if (IsWhiteKey(k)) {
            k->setCaption(k->caption().toUpper());
            k->setHint(k->caption());
            k->setFontColor(env_.showKeyNames ? kKeyNameShown : kKeyWhite);
        }
        connect(k, &BevelPanel::mouseDown, this, &ExerciseWindow::keyDown);
        connect(k, &BevelPanel::mouseUp, this, &ExerciseWindow::keyUp);
    }

    ticker_ = new QTimer(this);
    ticker_->setObjectName(QStringLiteral("tmExercise"));
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, &ExerciseWindow::tick);
}

ExerciseWindow::~ExerciseWindow() = default;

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
    if (env_.history)
        historySession_ = env_.history->beginSession(historyMode(), session_->settings());
    apply(session_->start());
    ticker_->start();
}

BevelPanel *ExerciseWindow::key(const QString &keyName) const
{
    for (BevelPanel *k : keys_)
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

void ExerciseWindow::keyDown(BevelPanel *key, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    const auto midi = env_.notes.MidiNoteOfKey(key->hint());
    if (!midi)
        return;
    env_.midi.SendShort(env_.notes.NoteOnMessage(key->hint()));
    ShowKeyPressed(key, env_.showKeyNames);
    apply(session_->press(*midi));
}

void ExerciseWindow::keyUp(BevelPanel *key, Qt::MouseButton)
{
    // A key shown as the right answer keeps its pressed look until the next question.
    if (shownKeys_.contains(key))
        return;
    ShowKeyReleased(key, env_.showKeyNames);
}

void ExerciseWindow::showKeysPressed(const std::set<int> &midis)
{
    for (BevelPanel *k : keys_) {
        const auto midi = env_.notes.MidiNoteOfKey(k->hint());
        if (midi && midis.contains(*midi)) {
            ShowKeyPressed(k, env_.showKeyNames);
            shownKeys_ << k;
        }
    }
}

void ExerciseWindow::releaseShownKeys()
{
    for (BevelPanel *k : std::as_const(shownKeys_))
        ShowKeyReleased(k, env_.showKeyNames);
    shownKeys_.clear();
}

void ExerciseWindow::apply(ExerciseSession::Event event)
{
    switch (event) {
    case ExerciseSession::Event::None:
        return;
    case ExerciseSession::Event::NewQuestion:
        releaseShownKeys();
        staff_->hideMark();
        staff_->showQuestion(session_->question());
        questionShown();
        break;
    case ExerciseSession::Event::Answered:
        if (env_.history)
            env_.history->recordAnswer(historySession_,
                                       {*session_->last(), session_->settings().clef, AnswerSource::Mouse});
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

void ExerciseWindow::closeEvent(QCloseEvent *event)
{
    // Closing in the middle ends the session and shows what it came to first.
    if (!resultShown() && session_->questions() > 0) {
        session_->finish();
        showResult();
        event->ignore();
        return;
    }
    ticker_->stop();
    session_->finish();
    QDialog::closeEvent(event);
}

void ExerciseWindow::reject()
{
    if (!resultShown() && session_->questions() > 0) {
        session_->finish();
        showResult();
        return;
    }
    ticker_->stop();
    session_->finish();
    QDialog::reject();
}
