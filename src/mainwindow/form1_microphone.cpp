// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone on the main window: while "麦克风" is on, notes heard go
// through the key router like an instrument that sounds itself (the program
// adds no sound), in whichever window has the keys; the program's own sound
// heard back (a question played aloud, a key clicked) is not taken for an
// answer, while the learner's attack is even as that sound still rings. "输入设置" opens from a click on the MIDI
// indicator.

#include "mainwindow/form1.h"

#include "exercises/exercisewindow.h"
#include "listening/miclistener.h"
#include "mainwindow/inputsettingsdialog.h"
#include "midiin/midiinhub.h"
#include "practice/timesource.h"
#include "sound/notesounder.h"
#include "widgets/clickfilter.h"

#include <QLabel>

namespace
{

// A note heard that began this soon after the program sounded one (the
// output's and the room's delay), or a little before it (the estimate of
// its start), is that note coming back.
constexpr std::int64_t kOwnSoundHeardWithinMs = 150;
constexpr std::int64_t kOwnSoundEarlyMs = 50;
// The program's own note rings at least 1.5 s and then fades: a note heard
// until then that began without an attack may be that note, found again as
// another ends over it.
constexpr std::int64_t kOwnSoundMs = 2000;

} // namespace

void TForm1::connectMicrophone()
{
    CallOnClick(lbMidi, [this] { openInputSettings(this); });
    lbMidi->setToolTip(QStringLiteral("点击打开输入设置（MIDI、电脑键盘、麦克风）"));
    if (!env_.microphone)
        return;
    mic_ = std::make_unique<MicListener>(env_.microphone);
    connect(mic_.get(), &MicListener::noteDown, this,
            [this](int midi, double, double delayMs, bool attacked) { heard(midi, delayMs, attacked); });
    connect(mic_.get(), &MicListener::noteUp, this, &TForm1::unheard);
    connect(mic_.get(), &MicListener::failed, this,
            [this](const QString &why) { showStatus(QStringLiteral("麦克风停了：%1。其他输入照常。").arg(why)); });
    connect(mic_.get(), &MicListener::interrupted, this, [this](const QString &why) {
        showStatus(QStringLiteral("麦克风断了：%1。恢复后会自动接着听，其他输入照常。").arg(why));
    });
    connect(mic_.get(), &MicListener::resumed, this,
            [this](const QString &) { showStatus(QStringLiteral("麦克风又听得到了。")); });
    connect(mic_.get(), &MicListener::deviceChanged, this, [this](const QString &name, const QString &description) {
        showStatus(DeviceChangeText(LoadMicPreferences(env_.readingSettings).source, name, description.left(40)));
    });
    applyMicrophone();
}

void TForm1::applyMicrophone()
{
    if (!mic_)
        return;
    const MicPreferences prefs = LoadMicPreferences(env_.readingSettings);
    if (prefs.on)
        mic_->start(prefs.source, DeciderSettingsOf(prefs));
    else
        mic_->stop();
}

// The learner's own attack counts even while the program's note still rings;
// the program's note heard back does not, nor a note that only appears as
// another ends over the program's.
void TForm1::heard(int midi, double delayMs, bool attacked)
{
    const std::int64_t now = env_.clock.nowMs();
    const std::int64_t began = now - std::int64_t(delayMs);
    if (sounder_->soundedBetween(began - kOwnSoundHeardWithinMs, began + kOwnSoundEarlyMs) ||
        (!attacked && sounder_->soundedBetween(now - kOwnSoundMs, now)) ||
        sounder_->soundedElsewhere(midi, began - kOwnSoundHeardWithinMs, began + kOwnSoundEarlyMs) ||
        (!attacked && sounder_->soundedElsewhere(midi, now - kOwnSoundMs, now))) {
        notHeard_.insert(midi);
        return;
    }
    router_->strike(midi, HeardStrike(env_.clock.nowUs() - std::int64_t(delayMs * 1000)));
}

void TForm1::unheard(int midi)
{
    if (notHeard_.erase(midi) > 0)
        return;
    router_->release(midi);
}

InputSettingsDialog *TForm1::inputSettings() const
{
    return inputSettings_;
}

void TForm1::openInputSettings(QWidget *parent)
{
    if (inputSettings_)
        return;
    const QString keysText =
        QStringLiteral("Z S X D C V G B H N J M , 和 Q 2 W 3 E R 5 T 6 Y 7 U I 弹 C4–C6；PageUp/PageDown "
                       "（或方向键）整体移动。勾选“显示电脑键位”时写在琴键上。");
    auto *dialog = new InputSettingsDialog(LoadMicPreferences(env_.readingSettings), mic_.get(), env_.recordingDevices,
                                           midiHub_->indicatorText(), keysText, parent ? parent : this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &InputSettingsDialog::preferencesChanged, this, [this](const MicPreferences &prefs) {
        SaveMicPreferences(env_.readingSettings, prefs);
        applyMicrophone();
    });
    inputSettings_ = dialog;
    dialog->open();
}
