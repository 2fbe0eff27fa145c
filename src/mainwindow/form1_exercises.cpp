// SPDX-License-Identifier: GPL-3.0-or-later
// Intensive training and the comprehensive test, each in a window of its own
// that opens modal over this one. The options group's settings are read when
// the exercise starts. Every answer goes into the learning history, whose
// window the result pages open; what the history has to say shows in the
// status line afterwards.

#include "mainwindow/form1.h"

#include "exercises/dailywindow.h"
#include "exercises/modewindows.h"
#include "exercises/sightreadingwindow.h"
#include "mainwindow/optionsgroup.h"
#include "midiin/midiinhub.h"

ExerciseEnvironment TForm1::exerciseEnvironment(const ModeInfo *mode)
{
    return ExerciseEnvironment{
        .sound = *sounder_,
        .keys = *router_,
        .notes = noteTable_,
        .clock = env_.clock,
        .random = env_.random,
        .dialogs = env_.dialogs,
        .saveChooser = env_.saveChooser,
        .readingSettings = env_.readingSettings,
        .showKeyNames = options_->keyNamesShown(),
        .autoPlay = mode && mode->playsQuestion && options_->autoPlay(),
        .showCorrectKeys = mode && mode->showsRightKeys && options_->revealAfterWrong(),
        .history = env_.history,
        .openHistory = env_.history && env_.history->figures()
                           ? std::function<void(QWidget *)>([this](QWidget *parent) { openHistory(parent); })
                           : std::function<void(QWidget *)>(),
        .openDaily = env_.history && env_.history->figures()
                         ? std::function<void(bool)>([this](bool fluency) { openDaily(fluency); })
                         : std::function<void(bool)>(),
        .openInputSettings = [this](QWidget *parent) { openInputSettings(parent); },
        .computerKeys = &computerKeys_,
        .showComputerKeys = options_->computerKeysShown(),
        .metronome = env_.metronome,
        .accompanist = env_.accompanist,
        .openChooser = env_.openChooser,
        .wallClock = env_.wallClock,
    };
}

void TForm1::openExercise(PracticeMode button)
{
    const ModeInfo *mode = ModeOfButton(button);
    if (!mode)
        return;
    const ExerciseEnvironment e = exerciseEnvironment(mode);
    const ExerciseSettings settings = options_->exerciseSettings();
    ExerciseWindow *w = CreateModeWindow(*mode, e, settings, this);
    if (!w)
        return;
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(w, &QDialog::finished, this, [this, history = env_.history] {
        if (history)
            showHistoryNotes(history->takeNotes());
        fadeKeyNames(); // after answers, and maybe other reading settings
    });
    exercise_ = w;
    w->setMidiIndicator(midiHub_->indicatorText());
    // The range moved there is the range here too.
    connect(w, &ExerciseWindow::computerRangeMoved, this, &TForm1::showComputerKeyLabels);
    w->open(); // modal over the main window; the main window's keys wait meanwhile
}

// "视奏练习", from its link: modal over this window like the exercises.
void TForm1::openSightReading()
{
    auto *w = new SightReadingWindow(exerciseEnvironment(nullptr), options_->exerciseSettings(), this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(w, &QDialog::finished, this, &TForm1::fadeKeyNames);
    sightReading_ = w;
    w->setMidiIndicator(midiHub_->indicatorText());
    connect(w, &SightReadingWindow::computerRangeMoved, this, &TForm1::showComputerKeyLabels);
    w->open();
}

void TForm1::openScore(const QString &path)
{
    if (!sightReading_)
        openSightReading();
    sightReading_->openScore(path);
}

// "今日练习": modal over this window like the exercises, which it opens over
// itself.
void TForm1::openDaily(bool fluency)
{
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    if (!figures || daily_)
        return;
    auto prepare = [this](ExerciseWindow *w) {
        w->setMidiIndicator(midiHub_->indicatorText());
        connect(w, &ExerciseWindow::computerRangeMoved, this, &TForm1::showComputerKeyLabels);
        exercise_ = w;
    };
    auto *w = new DailyWindow(exerciseEnvironment(&ModeOfHistory(HistoryMode::Daily)), options_->exerciseSettings(),
                              *figures, prepare, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(w, &QDialog::finished, this, [this, history = env_.history] {
        if (history)
            showHistoryNotes(history->takeNotes());
        fadeKeyNames(); // after answers, and maybe other reading settings
    });
    daily_ = w;
    w->open();
    if (fluency)
        w->focusFluency();
}
