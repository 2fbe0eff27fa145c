// Intensive training and the comprehensive test, each in a window of its own
// that opens modal over this one. The options group's clef, chord, half-tone
// and duration settings are read when the exercise starts.

#include "mainwindow/form1.h"

#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "platform/qtplatform.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace
{

// The items of "综合测试时长:" in order: 1, 3, 5, 10, 20 minutes, an hour, 不限.
constexpr int kTestSeconds[] = {60, 180, 300, 600, 1200, 3600, 0};

ExerciseSettings readSettings(const QRadioButton *rbLow, const QRadioButton *rbMix, const QCheckBox *cbHalf,
                              const QComboBox *cbTime)
{
    ExerciseSettings s;
    s.clef = rbLow->isChecked() ? Clef::Bass : Clef::Treble;
    s.chords = rbMix->isChecked();
    s.halfTones = cbHalf->isChecked();
    const int item = cbTime->currentIndex();
    s.testSeconds = item >= 0 && item < int(std::size(kTestSeconds)) ? kTestSeconds[item] : kTestSeconds[0];
    return s;
}

// Without injected ones, the exercises use the steady clock, the window's own
// random source and the desktop's save dialog.
ExerciseEnvironment exerciseEnvironment(const FormEnvironment &env, NoteSounder &sound, const NoteTable &notes,
                                        RandomSource &windowRandom, bool showKeyNames, bool autoPlay,
                                        bool showCorrectKeys)
{
    static const SteadyTimeSource steadyClock;
    static QtSaveFileChooser fileDialog;
    return ExerciseEnvironment{sound,
                               notes,
                               env.exerciseClock ? *env.exerciseClock : steadyClock,
                               env.exerciseRandom ? *env.exerciseRandom : windowRandom,
                               env.dialogs,
                               env.saveChooser ? *env.saveChooser : fileDialog,
                               showKeyNames,
                               autoPlay,
                               showCorrectKeys,
                               nullptr,
                               {}};
}

void openModal(ExerciseWindow *w)
{
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (auto *form = qobject_cast<TForm1 *>(w->parentWidget()))
        QObject::connect(w, &QDialog::finished, form, [form, history = w->history()] {
            if (history)
                form->showHistoryNotes(history->takeNotes());
        });
    w->open(); // modal over the main window; the main window's keys wait meanwhile
}

} // namespace

// Every answer goes into the learning history, whose window the result pages
// open; what the history has to say shows in the status line afterwards.
ExerciseEnvironment TForm1::withHistory(ExerciseEnvironment e)
{
    e.history = env_.history;
    if (env_.historyStore)
        e.openHistory = [this](QWidget *parent) { openHistory(parent); };
    return e;
}

void TForm1::Panel68Click()
{
    const ExerciseEnvironment e = exerciseEnvironment(env_, *sounder_, noteTable_, *random_, cbShowKey->isChecked(),
                                                      cbAutoPlay->isChecked(), cbCorrect->isChecked());
    openModal(new TrainingWindow(withHistory(e), readSettings(rbLow, rbMix, cbHalf, cbTime), this));
}

void TForm1::Panel70Click()
{
    // The test never plays the question (it tests reading, not hearing) and
    // never shows the right keys.
    const ExerciseEnvironment e =
        exerciseEnvironment(env_, *sounder_, noteTable_, *random_, cbShowKey->isChecked(), false, false);
    openModal(new TestWindow(withHistory(e), readSettings(rbLow, rbMix, cbHalf, cbTime), this));
}
