// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/midiinhub.h"

#include "midiin/midiinports.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{

// Keeps the set of open ports in step with what the input lists and turns their messages into
// signals. A poll first repairs lost connections, then closes and opens what the plan names, and
// announces a change of names at the end. Events update `held_`, which remembers the keys down per
// port, so a key held on two instruments is released only when the last one lets go. Closing a
// port in a poll follows the same rule and releases its keys before the port goes.
std::pair<QString, QString> keyOf(const MidiInPort &port)
{
    // std::map needs an ordering, which a pair of strings has and MidiInPort lacks.
    return {port.backEnd, port.name};
}

} // namespace

MidiInHub::MidiInHub(MidiInput &input, QString ownClient, QObject *parent)
    : QObject(parent), input_(input), ownClient_(std::move(ownClient))
{
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("tmMidiIn"));
    timer_->setInterval(kPollIntervalMs);
    connect(timer_, &QTimer::timeout, this, &MidiInHub::poll);
    input_.setEventHandler([this](const MidiInEvent &event) { onEvent(event); });
}

MidiInHub::~MidiInHub()
{
    // The handler captures this hub, so it goes before the ports do.
    input_.setEventHandler({});
    for (const MidiInPort &port : open_)
        input_.closePort(port);
}

void MidiInHub::start()
{
    poll();
    timer_->start();
}

void MidiInHub::poll()
{
    const std::vector<MidiInPort> listed = input_.listPorts();
    // Taken before the repairs, so a port reopened in place counts as no change.
    const QStringList namesBefore = instrumentNames();
    // A port whose connection was lost is closed and, when it is listed
    // again under its name, opened anew in its place.
    for (auto it = open_.begin(); it != open_.end();) {
        if (input_.stillConnected(*it)) {
            ++it;
            continue;
        }
        releaseAllOf(*it);
        input_.closePort(*it);
        // A port that fails to reopen leaves the list, and the plan below may try it once more in
        // this same poll.
        if (std::find(listed.begin(), listed.end(), *it) != listed.end() && input_.openPort(*it))
            ++it;
        else
            it = open_.erase(it);
    }
    const PortPlan plan = PlanPorts(listed, open_, ownClient_, input_.backEnds());
    for (const MidiInPort &port : plan.toClose)
        closeOpen(port);
    for (const MidiInPort &port : plan.toOpen) {
        if (input_.openPort(port))
            open_.push_back(port);
    }
    if (instrumentNames() != namesBefore)
        emit instrumentsChanged(indicatorText());
    emit polled();
}

void MidiInHub::closeOpen(const MidiInPort &port)
{
    releaseAllOf(port);
    input_.closePort(port);
    // The port must be in `open_`: erasing end() is undefined.
    open_.erase(std::find(open_.begin(), open_.end(), port));
}

QStringList MidiInHub::instrumentNames() const
{
    return InstrumentNames(open_);
}

std::set<int> MidiInHub::heldNotes() const
{
    std::set<int> notes;
    for (const auto &[port, held] : held_)
        notes.insert(held.begin(), held.end());
    return notes;
}

bool MidiInHub::isOpen(const MidiInPort &port) const
{
    return std::find(open_.begin(), open_.end(), port) != open_.end();
}

bool MidiInHub::heldElsewhere(int note, const MidiInPort &except) const
{
    const auto exceptKey = keyOf(except);
    return std::any_of(held_.begin(), held_.end(),
                       [&](const auto &entry) { return entry.first != exceptKey && entry.second.count(note) > 0; });
}

void MidiInHub::releaseAllOf(const MidiInPort &port)
{
    const auto it = held_.find(keyOf(port));
    if (it == held_.end())
        return;
    // Gone from the map before the signals, so a slot asking heldNotes() no longer sees these keys
    // on this port.
    const std::set<int> notes = std::move(it->second);
    held_.erase(it);
    for (int note : notes) {
        if (!heldElsewhere(note, port))
            emit keyReleased(note);
    }
}

void MidiInHub::onEvent(const MidiInEvent &event)
{
    // A message still on its way when its port was closed belongs to an
    // instrument that is gone.
    if (!isOpen(event.port))
        return;
    const MidiInDecision decision = DecideMidiIn(event.message);
    switch (decision.action) {
    case MidiInAction::PressKey:
        held_[keyOf(event.port)].insert(decision.note);
        emit keyPressed(decision.note, decision.velocity, event.arrivedUs);
        break;
    case MidiInAction::ReleaseKey: {
        auto &held = held_[keyOf(event.port)];
        // With 60 held on two ports, the first Note Off only takes it out of that port's set; the
        // second emits. A release of a key not held here emits nothing.
        if (held.erase(decision.note) > 0 && !heldElsewhere(decision.note, event.port))
            emit keyReleased(decision.note);
        break;
    }
    case MidiInAction::OutOfRange:
        if (const auto notice = notices_.noticeFor(decision.note))
            emit statusText(*notice);
        break;
    case MidiInAction::ToSynthesizer:
        emit synthesizerMessage(decision.synthMessage);
        break;
    case MidiInAction::Ignore:
        break;
    }
}
