// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's side of MIDI input while it runs. At start and every two
// seconds after it opens every instrument port not yet open, so a keyboard
// plugged in later plays without a restart, closes the ports that went away
// without a word, and opens again those whose connection was lost under the
// same name (a keyboard replugged between two looks, a JACK server
// restarted). It turns what the instruments play into key presses and
// releases, messages for the synthesizer and status texts; the window decides
// what a press does, as it does for a click.

#include "midiin/midiinmapping.h"
#include "midiin/midiinports.h"
#include "midiin/midiinput.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QTimer;

class MidiInHub : public QObject
{
    Q_OBJECT
  public:
    static constexpr int kPollIntervalMs = 2000;

    // `input` outlives the hub. Nothing is opened before start().
    explicit MidiInHub(MidiInput &input, QString ownClient = kOwnMidiClientName, QObject *parent = nullptr);
    ~MidiInHub() override;

    // Polls once now and then every two seconds ("tmMidiIn").
    void start();
    // One poll: opens the new instrument ports and closes the vanished ones.
    void poll();

    const std::vector<MidiInPort> &openPorts() const { return open_; }
    QStringList instrumentNames() const;
    QString indicatorText() const { return MidiIndicatorText(instrumentNames()); }
    // Keys held down on any open instrument now.
    std::set<int> heldNotes() const;

  signals:
    // A key of the keyboard struck on an instrument, velocity 1..127, that
    // arrived at `arrivedUs` on the steady clock (0: not known).
    void keyPressed(int note, int velocity, qint64 arrivedUs);
    // Let go on the last instrument that held it, or its instrument went away.
    void keyReleased(int note);
    // A controller, pitch bend or pressure, already on channel 1.
    void synthesizerMessage(std::uint32_t message);
    // A text for the status line ("超出键盘范围：B1").
    void statusText(const QString &text);
    // The set of open ports changed; indicatorText() says it anew.
    void instrumentsChanged(const QString &indicatorText);
    // Every poll, after opening and closing.
    void polled();

  private:
    void onEvent(const MidiInEvent &event);
    void releaseAllOf(const MidiInPort &port);
    void closeOpen(const MidiInPort &port);
    bool heldElsewhere(int note, const MidiInPort &except) const;
    bool isOpen(const MidiInPort &port) const;

    MidiInput &input_;
    QString ownClient_;
    QTimer *timer_ = nullptr;
    std::vector<MidiInPort> open_;
    // Keys held per open port, by the port's place in a key made of back end and name.
    std::map<std::pair<QString, QString>, std::set<int>> held_;
    OutOfRangeNotices notices_;
};
