#pragma once
// The options group "功能表": clef, single notes or chords, half tones,
// listening practice, auto-play, key names, the test's duration, showing the
// right key and the instrument list. Its widgets are children of the group box
// on the window; this object creates them and gives their settings as structs.

#include "mainwindow/drillcontroller.h"
#include "practice/exercise.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;

class OptionsGroup : public QObject
{
    Q_OBJECT
  public:
    // Creates GroupBox1 and its contents on `form`.
    explicit OptionsGroup(QWidget *form);

    // What the drill reads.
    DrillOptions drillOptions() const;
    // What the two exercises read when they start.
    ExerciseSettings exerciseSettings() const;
    bool keyNamesShown() const;
    bool autoPlay() const;
    bool revealAfterWrong() const;

    // Listening practice was switched: auto-play follows. True when the
    // selected mode asks a fresh question.
    bool applyListenToggle(PracticeMode mode);

    QComboBox *instrumentList() const { return cbYS; }

  signals:
    void listenToggled();
    void keyNamesToggled();
    void instrumentChosen();

  private:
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
};
