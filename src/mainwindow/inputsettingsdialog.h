// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "输入设置": the ways of answering in one place, opened by a click on the
// MIDI indicator of any window. The MIDI instruments found and the computer
// keys are listed; "麦克风" is set up here: on or off, the recording device
// (the sound server's sources by their description), a live level meter with
// the note heard and how far off it is, "校准" (a second of the room's sound
// sets the gate above it), the tuning reference A4 and the instrument, so
// that the written note is what answers. What befalls the recording (a
// device unplugged, a server gone, frozen or back) is said in its words.
// The first time the microphone is turned on it asks for a second of quiet
// and calibrates; notes heard too near the gate to be heard reliably are said.

#include "listening/audiocapture.h"
#include "listening/notedecider.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class MicListener;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class SettingsStore;

// What the learner chose for the microphone, kept between runs.
struct MicPreferences {
    bool on = false;
    QString source; // empty: the default recording device
    int a4Hz = 440;
    QString instrument = QStringLiteral("piano");
    double gateDb = -55.0;
    bool calibrated = false; // 校准 has run once: the first turning on asks for it
    bool operator==(const MicPreferences &) const = default;
};
// Missing or unreadable values keep their defaults.
MicPreferences LoadMicPreferences(const SettingsStore &store);
void SaveMicPreferences(SettingsStore &store, const MicPreferences &prefs);
DeciderSettings DeciderSettingsOf(const MicPreferences &prefs);
// What the dialog says when the server moved the recording to the device
// `name`, with the learner's choice `chosen` (empty: the default device).
QString DeviceChangeText(const QString &chosen, const QString &name, const QString &description);

class InputSettingsDialog final : public QDialog
{
    Q_OBJECT
  public:
    // `mic` null: the program has no microphone input; `listDevices` runs on
    // a thread of its own.
    InputSettingsDialog(const MicPreferences &prefs, MicListener *mic,
                        std::function<std::vector<RecordingDevice>()> listDevices, const QString &midiText,
                        const QString &computerKeysText, QWidget *parent = nullptr);

    const MicPreferences &preferences() const { return prefs_; }

  signals:
    void preferencesChanged(const MicPreferences &prefs);

  private:
    void changed();
    void devicesListed(const std::vector<RecordingDevice> &devices);
    void showLevel(double db, int midi, double cents);

    MicPreferences prefs_;
    QCheckBox *cbMic_ = nullptr;
    QComboBox *cbDevice_ = nullptr;
    QProgressBar *pbLevel_ = nullptr;
    QLabel *lbHeard_ = nullptr;
    QLabel *lbMicStatus_ = nullptr;
    QPushButton *btnCalibrate_ = nullptr;
    QSpinBox *spA4_ = nullptr;
    QComboBox *cbInstrument_ = nullptr;
    bool filling_ = false;
    bool hearing_ = false;       // a level came since listening last broke off
    bool noDevicesSaid_ = false; // "没有找到录音设备" is shown
    bool quietSaid_ = false;     // "声音很轻" is shown
    MicListener *mic_ = nullptr;
};
