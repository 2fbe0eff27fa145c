// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/inputsettingsdialog.h"

#include "listening/instruments.h"
#include "listening/miclistener.h"
#include "notes/keys.h"
#include "practice/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// Converts the microphone choices to and from stored text and lets the user edit them in a dialog.
// The dialog works on its own copy, prefs_: the constructor fills the controls from it, changed()
// reads them back, and a finished calibration writes the gate into it. Both of these then emit
// preferencesChanged, and the dialog itself writes nothing to the store. The device list comes
// later from a worker thread and rebuilds the combo box, with filling_ keeping that from looking
// like a user's choice. Level reports drive the meter, and hearing_ and noDevicesSaid_ keep the
// status text in step with them.
const QString kOnKey = QStringLiteral("input/microphone");
const QString kSourceKey = QStringLiteral("input/microphoneSource");
const QString kA4Key = QStringLiteral("input/a4");
const QString kInstrumentKey = QStringLiteral("input/instrument");
const QString kGateKey = QStringLiteral("input/gateDb");
const QString kCalibratedKey = QStringLiteral("input/calibrated");
// A note heard less than this far over the gate is near the level where
// its start is missed (it must start 6 dB over the gate).
constexpr double kQuietOverGateDb = 9.0;
// These limits serve both the spin box and the check on the stored value.
constexpr int kLowestA4 = 415;
constexpr int kHighestA4 = 466;
// A device's description comes from the sound server, which takes it from
// the device: at most this much of it is shown.
constexpr int kLongestDeviceName = 40;

// Shortens only the text shown: 41 characters become the first 40 and an ellipsis. The full device
// name stays in the combo box's item data, where it is needed for matching.
QString Quoted(const QString &deviceText)
{
    return deviceText.size() > kLongestDeviceName ? deviceText.left(kLongestDeviceName) + QStringLiteral("…")
                                                  : deviceText;
}

} // namespace

MicPreferences LoadMicPreferences(const SettingsStore &store)
{
    MicPreferences p;
    p.on = store.value(kOnKey) == QLatin1String("1");
    p.source = store.value(kSourceKey);
    bool ok = false;
    // ok is shared by both number conversions, so each range check has to follow its own
    // conversion directly.
    const int a4 = store.value(kA4Key).toInt(&ok);
    // Both ends are allowed. "442" is taken, while "414" or "abc" leaves the default of 440.
    if (ok && a4 >= kLowestA4 && a4 <= kHighestA4)
        p.a4Hz = a4;
    // Takes the key from the table entry found rather than the raw stored text.
    p.instrument = QString::fromLatin1(MicInstrumentByKey(store.value(kInstrumentKey)).key);
    const double gate = store.value(kGateKey).toDouble(&ok);
    if (ok && gate >= -80.0 && gate <= -10.0)
        p.gateDb = gate;
    p.calibrated = store.value(kCalibratedKey) == QLatin1String("1");
    return p;
}

void SaveMicPreferences(SettingsStore &store, const MicPreferences &p)
{
    store.setValue(kOnKey, p.on ? QStringLiteral("1") : QStringLiteral("0"));
    store.setValue(kSourceKey, p.source);
    store.setValue(kA4Key, QString::number(p.a4Hz));
    store.setValue(kInstrumentKey, p.instrument);
    // One decimal is kept, so a gate of -47.26 comes back as -47.3 in the next run.
    store.setValue(kGateKey, QString::number(p.gateDb, 'f', 1));
    store.setValue(kCalibratedKey, p.calibrated ? QStringLiteral("1") : QStringLiteral("0"));
}

// The tuning and the gate are filled in first because ForInstrument receives them as its starting
// point.
DeciderSettings DeciderSettingsOf(const MicPreferences &p)
{
    DeciderSettings s;
    s.a4Hz = p.a4Hz;
    s.gateDb = p.gateDb;
    return ForInstrument(s, MicInstrumentByKey(p.instrument));
}

// Builds the groups from top to bottom, fills the microphone controls, and only then connects them
// to changed(), so opening the dialog reports no change. The listener is not owned and must
// outlive the dialog.
InputSettingsDialog::InputSettingsDialog(const MicPreferences &prefs, MicListener *mic,
                                         std::function<std::vector<RecordingDevice>()> listDevices,
                                         const QString &midiText, const QString &computerKeysText, QWidget *parent)
    : QDialog(parent), prefs_(prefs)
{
    setObjectName(QStringLiteral("InputSettingsDialog"));
    setWindowTitle(QStringLiteral("输入设置"));
    auto *layout = new QVBoxLayout(this);

    auto *midi = new QGroupBox(QStringLiteral("MIDI 设备"), this);
    auto *midiLayout = new QVBoxLayout(midi);
    auto *lbMidi = new QLabel(midiText, midi);
    lbMidi->setObjectName(QStringLiteral("lbInputMidi"));
    lbMidi->setWordWrap(true);
    midiLayout->addWidget(lbMidi);
    layout->addWidget(midi);

    auto *keys = new QGroupBox(QStringLiteral("电脑键盘"), this);
    auto *keysLayout = new QVBoxLayout(keys);
    auto *lbKeys = new QLabel(computerKeysText, keys);
    lbKeys->setWordWrap(true);
    keysLayout->addWidget(lbKeys);
    layout->addWidget(keys);

    auto *micBox = new QGroupBox(QStringLiteral("麦克风"), this);
    auto *grid = new QGridLayout(micBox);
    cbMic_ = new QCheckBox(QStringLiteral("用麦克风答题（原声乐器或歌声）"), micBox);
    cbMic_->setObjectName(QStringLiteral("cbMic"));
    grid->addWidget(cbMic_, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("录音设备"), micBox), 1, 0);
    cbDevice_ = new QComboBox(micBox);
    cbDevice_->setObjectName(QStringLiteral("cbMicDevice"));
    // The empty item data stands for the default device, just as an empty prefs_.source does. It
    // has to stay the first entry, because index 0 is the fallback when a lookup fails.
    cbDevice_->addItem(QStringLiteral("默认录音设备"), QString());
    // Until the list arrives, the saved device is offered under its stored name. Without this
    // entry, changing another control in the meantime would make changed() replace the choice with
    // the default device.
    if (!prefs_.source.isEmpty())
        cbDevice_->addItem(Quoted(prefs_.source), prefs_.source);
    cbDevice_->setMinimumWidth(260);
    grid->addWidget(cbDevice_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("音量"), micBox), 2, 0);
    pbLevel_ = new QProgressBar(micBox);
    pbLevel_->setObjectName(QStringLiteral("pbMicLevel"));
    pbLevel_->setRange(-60, 0);
    pbLevel_->setValue(-60);
    pbLevel_->setTextVisible(false);
    grid->addWidget(pbLevel_, 2, 1);
    btnCalibrate_ = new QPushButton(QStringLiteral("校准"), micBox);
    btnCalibrate_->setObjectName(QStringLiteral("btnCalibrate"));
    btnCalibrate_->setToolTip(QStringLiteral("保持安静一秒钟：房间里的声音定为门限，比它轻的声音不算。"));
    grid->addWidget(btnCalibrate_, 2, 2);
    lbHeard_ = new QLabel(QStringLiteral("—"), micBox);
    lbHeard_->setObjectName(QStringLiteral("lbMicHeard"));
    grid->addWidget(lbHeard_, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("标准音 A4"), micBox), 4, 0);
    spA4_ = new QSpinBox(micBox);
    spA4_->setObjectName(QStringLiteral("spA4"));
    spA4_->setRange(kLowestA4, kHighestA4);
    spA4_->setSuffix(QStringLiteral(" Hz"));
    grid->addWidget(spA4_, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("乐器"), micBox), 5, 0);
    cbInstrument_ = new QComboBox(micBox);
    cbInstrument_->setObjectName(QStringLiteral("cbInstrument"));
    // The name is for display; the key in the item data is what goes into prefs_.instrument.
    for (const MicInstrument &i : MicInstruments())
        cbInstrument_->addItem(QString::fromUtf8(i.name), QString::fromLatin1(i.key));
    grid->addWidget(cbInstrument_, 5, 1, 1, 2);
    lbMicStatus_ = new QLabel(micBox);
    lbMicStatus_->setObjectName(QStringLiteral("lbMicStatus"));
    lbMicStatus_->setWordWrap(true);
    // Room for the longest sentence it says (a device unplugged, named with
    // the one heard instead), so that none is cut off at the dialog's foot.
    lbMicStatus_->setMinimumHeight(lbMicStatus_->fontMetrics().lineSpacing() * 3);
    lbMicStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(lbMicStatus_, 6, 0, 1, 3);
    layout->addWidget(micBox);

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnCloseInput"));
    // Changes are announced as they are made, so closing has nothing left to apply or undo.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);

    filling_ = true;
    cbMic_->setChecked(prefs_.on);
    spA4_->setValue(prefs_.a4Hz);
    // findData gives -1 for an unknown key, and max turns that into the first entry.
    cbInstrument_->setCurrentIndex(std::max(0, cbInstrument_->findData(prefs_.instrument)));
    cbDevice_->setCurrentIndex(std::max(0, cbDevice_->findData(prefs_.source)));
    filling_ = false;

    // With no listener, mic_ stays null, no calibration can start and the devices are not listed.
    if (!mic) {
        micBox->setEnabled(false);
        lbMicStatus_->setText(QStringLiteral("这个版本没有麦克风输入。"));
    } else {
        connect(mic, &MicListener::level, this, &InputSettingsDialog::showLevel);
        connect(mic, &MicListener::clipped, this, [this] {
            lbMicStatus_->setText(QStringLiteral("声音太大，已经削波：把麦克风拿远一点或调低录音音量。"));
        });
        connect(mic, &MicListener::failed, this,
                [this](const QString &why) { lbMicStatus_->setText(QStringLiteral("麦克风不能用：%1").arg(why)); });
        connect(mic, &MicListener::interrupted, this, [this](const QString &why) {
            hearing_ = false;
            // The "no devices" text is about to be replaced. If the flag stayed set, the next
            // level would clear the interruption message instead.
            noDevicesSaid_ = false;
            pbLevel_->setValue(pbLevel_->minimum());
            lbHeard_->setText(QStringLiteral("—"));
            lbMicStatus_->setText(QStringLiteral("麦克风不能用：%1。接回或恢复后会自动接着听。").arg(why));
        });
        connect(mic, &MicListener::resumed, this, [this](const QString &description) {
            lbMicStatus_->setText(QStringLiteral("又听得到了：%1。").arg(Quoted(description)));
        });
        connect(mic, &MicListener::deviceChanged, this, [this](const QString &name, const QString &description) {
            lbMicStatus_->setText(DeviceChangeText(prefs_.source, name, Quoted(description)));
        });
        mic_ = mic;
        // The measured gate takes effect through the same signal as a change made by hand.
        connect(mic, &MicListener::calibrated, this, [this](double gate) {
            prefs_.gateDb = gate;
            prefs_.calibrated = true;
            lbMicStatus_->setText(QStringLiteral("已校准：比 %1 dB 轻的声音不算。").arg(gate, 0, 'f', 0));
            emit preferencesChanged(prefs_);
        });
        connect(btnCalibrate_, &QPushButton::clicked, this, [this, mic] {
            if (!mic->listening()) {
                lbMicStatus_->setText(QStringLiteral("先勾选“用麦克风答题”。"));
                return;
            }
            lbMicStatus_->setText(QStringLiteral("正在校准，请保持安静……"));
            mic->calibrate();
        });
    }
    connect(cbMic_, &QCheckBox::toggled, this, &InputSettingsDialog::changed);
    connect(cbDevice_, &QComboBox::currentIndexChanged, this, &InputSettingsDialog::changed);
    connect(spA4_, &QSpinBox::valueChanged, this, &InputSettingsDialog::changed);
    connect(cbInstrument_, &QComboBox::currentIndexChanged, this, &InputSettingsDialog::changed);

    // The sources come from the sound server, which may be slow to answer.
    if (mic && listDevices) {
        auto *watcher = new QFutureWatcher<std::vector<RecordingDevice>>(this);
        // Connected before setFuture so that a quick finish is not missed. The watcher belongs to
        // the dialog, so if the dialog is destroyed first, the result is simply not delivered.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { devicesListed(watcher->result()); });
        watcher->setFuture(QtConcurrent::run(listDevices));
    }
}

void InputSettingsDialog::devicesListed(const std::vector<RecordingDevice> &devices)
{
    // Clearing and refilling the box moves its current index, which calls changed(). Unguarded,
    // the first item added would become current and its empty data would overwrite prefs_.source.
    filling_ = true;
    const QString chosen = prefs_.source;
    cbDevice_->clear();
    cbDevice_->addItem(QStringLiteral("默认录音设备"), QString());
    // Monitor sources are left out. A device without a description is shown by its name, and the
    // name is always the data that findData compares below.
    for (const RecordingDevice &d : devices)
        if (!d.monitor)
            cbDevice_->addItem(Quoted(d.description.isEmpty() ? d.name : d.description), d.name);
    int at = cbDevice_->findData(chosen);
    // A saved device that is not listed stays selectable and marked, so merely opening the dialog
    // while it is unplugged does not lose the choice. After the default and two devices it gets
    // index 3.
    if (at < 0 && !chosen.isEmpty()) {
        cbDevice_->addItem(Quoted(chosen) + QStringLiteral("（未找到）"), chosen);
        at = cbDevice_->count() - 1;
    }
    cbDevice_->setCurrentIndex(std::max(0, at));
    filling_ = false;
    // all_of is true for an empty list, so the emptiness test is needed to tell "no devices" from
    // "only monitors".
    const bool monitorsOnly = !devices.empty() && std::all_of(devices.begin(), devices.end(),
                                                              [](const RecordingDevice &d) { return d.monitor; });
    // Only what is true: a stream that is being heard can record, whatever
    // the list says.
    if (hearing_)
        return;
    if (devices.empty()) {
        // Lets showLevel take this message away once sound arrives after all.
        noDevicesSaid_ = true;
        lbMicStatus_->setText(QStringLiteral("没有找到录音设备；可以接上麦克风后重新打开这里。"));
    } else if (monitorsOnly) {
        lbMicStatus_->setText(QStringLiteral("没有找到麦克风：“默认录音设备”录的是电脑自己放出的声音。"));
    }
}

// Compares server names; the description is only for display. With "usb" chosen, a move to "usb"
// means it is back, and a move to another name means it is gone. The empty choice is tested first
// because the default device may have any name.
QString DeviceChangeText(const QString &chosen, const QString &name, const QString &description)
{
    if (chosen.isEmpty())
        return QStringLiteral("默认录音设备换成了“%1”。").arg(description);
    if (name == chosen)
        return QStringLiteral("选的录音设备接回来了：现在听的是“%1”。").arg(description);
    return QStringLiteral("选的录音设备不在了，现在听的是“%1”；接回后会自动换回来。").arg(description);
}

void InputSettingsDialog::changed()
{
    if (filling_)
        return;
    // All four controls are read whichever one changed, so prefs_ matches the dialog when the
    // signal goes out.
    prefs_.on = cbMic_->isChecked();
    prefs_.source = cbDevice_->currentData().toString();
    prefs_.a4Hz = spA4_->value();
    prefs_.instrument = cbInstrument_->currentData().toString();
    if (!prefs_.on) {
        pbLevel_->setValue(pbLevel_->minimum());
        lbHeard_->setText(QStringLiteral("—"));
    }
    // Must come before the listening() test below: a directly connected receiver runs inside this
    // emit and can start the listener there.
    emit preferencesChanged(prefs_);
    // The first time: the room is measured before anything is played.
    if (prefs_.on && !prefs_.calibrated && mic_ && mic_->listening() && sender() == cbMic_) {
        // Reached only by ticking the box, not by changing the device, tuning or instrument. The
        // calibrated flag is set when a result arrives, so an unfinished calibration is asked for
        // again at the next tick.
        lbMicStatus_->setText(QStringLiteral("第一次用麦克风：请保持安静一秒钟，正在校准……"));
        mic_->calibrate();
    }
}

// A negative midi means that no note was recognised; the meter still moves, but the note text
// becomes a dash.
void InputSettingsDialog::showLevel(double db, int midi, double cents)
{
    if (db > -120.0) { // a stream delivers sound: something records
        hearing_ = true;
        if (std::exchange(noDevicesSaid_, false))
            lbMicStatus_->clear();
    }
    // Clamped to the bar's range before rounding: -47.6 shows as -48, -95 as -60 and 3 as 0.
    pbLevel_->setValue(int(std::lround(std::clamp(db, -60.0, 0.0))));
    if (midi < 0) {
        lbHeard_->setText(QStringLiteral("—"));
        return;
    }
    // The text changes only when the note crosses the limit, so other messages are not overwritten
    // at each level. With a gate of -55 the limit is -46: a note at -50 is called quiet, one at
    // -40 is not.
    if (const bool quiet = db < prefs_.gateDb + kQuietOverGateDb; quiet != quietSaid_) {
        quietSaid_ = quiet;
        if (quiet)
            lbMicStatus_->setText(QStringLiteral("声音很轻，可能听不准：靠近麦克风一点，或调高录音音量。"));
        else
            lbMicStatus_->clear();
    }
    const long off = std::lround(cents);
    // Only a positive deviation needs a sign added: 7.3 gives "+7", -12.4 gives "-12" and 0.2
    // gives "0". The first arg call fills %1 and %2 together, leaving %3 for the number.
    lbHeard_->setText(QStringLiteral("听到 %1（%2%3 音分）")
                          .arg(KeyNameOfMidi(midi), off > 0 ? QStringLiteral("+") : QString())
                          .arg(off));
}
