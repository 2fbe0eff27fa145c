// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI input through RtMidi from the ALSA sequencer and from JACK, both read
// when present, so instruments on plain ALSA, PipeWire and JACK desktops all
// play. A back end that cannot start (no /dev/snd/seq, no JACK library) lists
// nothing; a JACK server started later, or started again, is found at the
// next listing. Every open port gets a connection of its own; what it plays
// is handed to the thread that created this object through its event loop. Nothing here shows
// or prints an error: a port that cannot be opened is simply not open.

#include "midiin/midiinports.h"
#include "midiin/midiinput.h"

#include <memory>

struct _jack_client;

class RtMidiInput final : public MidiInput
{
  public:
    // `wanted`: the back ends to try, of "ALSA" and "JACK".
    explicit RtMidiInput(const QString &clientName = kOwnMidiClientName,
                         const QStringList &wanted = {QStringLiteral("ALSA"), QStringLiteral("JACK")});
    ~RtMidiInput() override;

    QStringList backEnds() const override;
    std::vector<MidiInPort> listPorts() override;
    bool openPort(const MidiInPort &port) override;
    void closePort(const MidiInPort &port) override;
    bool stillConnected(const MidiInPort &port) override;
    void setEventHandler(EventHandler handler) override;

    struct Private;

  private:
    void listJack(std::vector<MidiInPort> &ports);
    _jack_client *jackClient();

    std::unique_ptr<Private> d_;
};
