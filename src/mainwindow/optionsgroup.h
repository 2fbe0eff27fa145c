// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options group "功能表": clef, single notes or chords, half tones,
// listening practice, auto-play, key names, the test's duration, showing the
// right key and the instrument list; in the free room of the same rows,
// showing the computer keys on the keys and leaving the sound to an
// instrument that sounds itself. Its widgets are children of the group box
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
    bool computerKeysShown() const;      // "显示电脑键位"
    bool instrumentSoundsItself() const; // "用电子琴自带的声音"

    // Listening practice was switched: auto-play follows. True when the
    // selected mode asks a fresh question.
    bool applyListenToggle(PracticeMode mode);

    QComboBox *instrumentList() const { return cbYS; }

  signals:
    void listenToggled();
    void keyNamesToggled();
    void instrumentChosen();
    void computerKeysToggled();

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
    QCheckBox *cbPcKeys = nullptr;
    QCheckBox *cbLocalSound = nullptr;
};
