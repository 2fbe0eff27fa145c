// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which of the listed MIDI input ports are instruments worth opening, what the
// program calls them, and which ports one poll opens and closes. Kept apart
// from the devices so that every rule can be tried on plain lists.

#include "midiin/midiinput.h"

#include <QString>
#include <QStringList>

#include <vector>

// The client name the program gives itself in the ALSA sequencer and in JACK.
inline const QString kOwnMidiClientName = QStringLiteral("QuorVane");

// The client part of a port's name: "USB Keyboard" for the ALSA port
// "USB Keyboard:USB Keyboard MIDI 1 24:0", "vkeybd" for the JACK port "vkeybd:out".
QString MidiClientName(const MidiInPort &port);

// True for a port someone plays into: not one of the program's own, not the
// system's through port, and not a JACK bridge of an ALSA port while the ALSA
// sequencer is read directly (the instrument would otherwise sound twice).
bool IsInstrumentPort(const MidiInPort &port, const QString &ownClient, const QStringList &workingBackEnds);

struct PortPlan {
    std::vector<MidiInPort> toOpen;  // instruments listed but not open yet
    std::vector<MidiInPort> toClose; // open ports that are no longer listed
};

PortPlan PlanPorts(const std::vector<MidiInPort> &listed, const std::vector<MidiInPort> &open, const QString &ownClient,
                   const QStringList &workingBackEnds);

// The instruments' names for the indicator, each once, in the order given.
QStringList InstrumentNames(const std::vector<MidiInPort> &open);
