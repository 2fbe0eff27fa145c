// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MIDI input the test plays: it offers whatever ports the test lists, opens
// them unless told to refuse, and hands played messages straight to the
// handler, as the real input does from the event loop.

#include "midiin/midiinput.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct FakeMidiInput final : MidiInput {
    QStringList workingBackEnds{QStringLiteral("ALSA")};
    std::vector<MidiInPort> offered;
    std::vector<MidiInPort> opened;
    std::vector<MidiInPort> refused; // openPort fails for these
    int closes = 0;
    EventHandler handler;

    QStringList backEnds() const override { return workingBackEnds; }
    std::vector<MidiInPort> listPorts() override { return offered; }
    bool openPort(const MidiInPort &port) override
    {
        if (std::find(refused.begin(), refused.end(), port) != refused.end())
            return false;
        lost.erase(std::remove(lost.begin(), lost.end(), port), lost.end());
        opened.push_back(port);
        return true;
    }
    void closePort(const MidiInPort &port) override
    {
        const auto it = std::find(opened.begin(), opened.end(), port);
        if (it != opened.end()) {
            opened.erase(it);
            ++closes;
        }
    }
    bool stillConnected(const MidiInPort &port) override
    {
        return std::find(opened.begin(), opened.end(), port) != opened.end() &&
               std::find(lost.begin(), lost.end(), port) == lost.end();
    }
    void setEventHandler(EventHandler h) override { handler = std::move(h); }

    // Unplugged and plugged back between two polls: listed as before, but
    // the open connection no longer hears it until it is opened again.
    void replug(const MidiInPort &port) { lost.push_back(port); }
    std::vector<MidiInPort> lost;

    void plug(const MidiInPort &port) { offered.push_back(port); }
    void unplug(const MidiInPort &port)
    {
        offered.erase(std::remove(offered.begin(), offered.end(), port), offered.end());
    }
    // Bytes as the instrument sends them: status, data 1, data 2.
    void play(const MidiInPort &port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0)
    {
        if (handler)
            handler({port, ShortMessage{status, data1, data2}});
    }
};

inline MidiInPort AlsaPort(const char *name)
{
    return {QStringLiteral("ALSA"), QString::fromUtf8(name)};
}

inline MidiInPort JackPort(const char *name)
{
    return {QStringLiteral("JACK"), QString::fromUtf8(name)};
}
