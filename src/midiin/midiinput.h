// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program needs from the system's MIDI input: the ports instruments
// offer now, opening and closing one, and the messages played on the open
// ones. The RtMidi implementation (ALSA sequencer and JACK), the implementation
// for a system without MIDI input, and the tests' fake stand behind it. Messages
// reach the handler on the thread that created the input, from its event loop,
// never in the middle of another handler.

#include "notes/midimessage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// A port as a back end lists it. The name is the back end's own and stays the
// same while the port exists ("USB Keyboard:USB Keyboard MIDI 1 24:0" from the
// ALSA sequencer, "client:port" from JACK).
struct MidiInPort {
    QString backEnd; // "ALSA", "JACK", ...
    QString name;

    friend bool operator==(const MidiInPort &, const MidiInPort &) = default;
};

struct MidiInEvent {
    MidiInPort port;
    ShortMessage message; // channel messages only; system messages never arrive
    // When it arrived, on the steady clock in microseconds (SteadyNowUs):
    // taken on the back end's thread, before the message waits for the window.
    std::int64_t arrivedUs = 0;
};

class MidiInput
{
  public:
    using EventHandler = std::function<void(const MidiInEvent &)>;

    virtual ~MidiInput() = default;

    // The back ends that work on this system now ("ALSA", "JACK"); empty
    // when there is no MIDI input at all.
    virtual QStringList backEnds() const = 0;
    // Every port that plays into the program if opened, from every working
    // back end, including ports already open.
    virtual std::vector<MidiInPort> listPorts() = 0;
    // False when the port cannot be opened now; it is not open then.
    virtual bool openPort(const MidiInPort &port) = 0;
    // Closing a port that went away or was never opened does nothing.
    virtual void closePort(const MidiInPort &port) = 0;
    // Whether an open port still plays into the program: false once its
    // connection was lost though a port of the same name is listed (a
    // keyboard unplugged and plugged back between two looks, a JACK server
    // restarted), so it must be opened again.
    virtual bool stillConnected(const MidiInPort &port) = 0;
    virtual void setEventHandler(EventHandler handler) = 0;
};

// A system without MIDI input: no back end, no ports.
class NoMidiInput final : public MidiInput
{
  public:
    QStringList backEnds() const override { return {}; }
    std::vector<MidiInPort> listPorts() override { return {}; }
    bool openPort(const MidiInPort &) override { return false; }
    void closePort(const MidiInPort &) override {}
    bool stillConnected(const MidiInPort &) override { return false; }
    void setEventHandler(EventHandler) override {}
};
