// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/midiinports.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace
{

struct SkippedPort {
    const char *backEnd;      // nullptr: any
    const char *pattern;      // matched against the whole port name
    bool onlyWhileAlsaIsRead; // a bridge: skipped only when ALSA is read directly
};

// The ports that carry no instrument of their own. The system's through port
// echoes whatever is sent to it; a2jmidid, PipeWire's MIDI bridge and jackd's
// own ALSA MIDI driver show ALSA sequencer ports again under JACK.
constexpr std::array<SkippedPort, 5> kSkippedPorts{{
    {nullptr, "^Midi Through:", false},
    {"JACK", "Midi Through", false},
    {"JACK", "^a2j:", true},
    {"JACK", "^Midi-Bridge:", true},
    {"JACK", "^system:midi_capture_", true},
}};

bool contains(const std::vector<MidiInPort> &ports, const MidiInPort &port)
{
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

} // namespace

QString MidiClientName(const MidiInPort &port)
{
    const qsizetype colon = port.name.indexOf(QLatin1Char(':'));
    return colon < 0 ? port.name : port.name.left(colon);
}

bool IsInstrumentPort(const MidiInPort &port, const QString &ownClient, const QStringList &workingBackEnds)
{
    // JACK makes a second client of the same name unique as "QuorVane-01".
    static const QRegularExpression numberedCopy(QStringLiteral("^-\\d+$"));
    const QString client = MidiClientName(port);
    if (client == ownClient ||
        (client.startsWith(ownClient) && numberedCopy.match(client.mid(ownClient.size())).hasMatch()))
        return false;

    const bool alsaIsRead = workingBackEnds.contains(QStringLiteral("ALSA"));
    for (const SkippedPort &skipped : kSkippedPorts) {
        if (skipped.backEnd && port.backEnd != QLatin1String(skipped.backEnd))
            continue;
        if (skipped.onlyWhileAlsaIsRead && !alsaIsRead)
            continue;
        if (port.name.contains(QRegularExpression(QLatin1String(skipped.pattern))))
            return false;
    }
    return true;
}

PortPlan PlanPorts(const std::vector<MidiInPort> &listed, const std::vector<MidiInPort> &open, const QString &ownClient,
                   const QStringList &workingBackEnds)
{
    PortPlan plan;
    for (const MidiInPort &port : listed) {
        if (!contains(open, port) && !contains(plan.toOpen, port) && IsInstrumentPort(port, ownClient, workingBackEnds))
            plan.toOpen.push_back(port);
    }
    for (const MidiInPort &port : open) {
        if (!contains(listed, port))
            plan.toClose.push_back(port);
    }
    return plan;
}

QStringList InstrumentNames(const std::vector<MidiInPort> &open)
{
    QStringList names;
    for (const MidiInPort &port : open) {
        const QString name = MidiClientName(port);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}
