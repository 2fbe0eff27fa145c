// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/notesounder.h"

#include "notes/midimessage.h"
#include "sound/midiout.h"

#include <QTimer>

#include <algorithm>

// Sends each Note On at once and leaves its Note Off to the schedule and one single-shot timer.
// After a change to the schedule the timer is aimed afresh at the earliest note due; when it
// fires, releaseDue sends what is due and aims again. Beside this run two short histories, of
// notes begun here and of notes sounded by other means, which the sounded queries search by time.
NoteSounder::NoteSounder(MidiOut &midi, Clock clock, QObject *parent)
    : QObject(parent), midi_(midi), clock_(std::move(clock))
{
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("tmNoteOff"));
    timer_->setSingleShot(true);
    // A coarse timer may fire a little early; that would only cost a second
    // round, but a precise one keeps the ring at its length.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &NoteSounder::releaseDue);
}

void NoteSounder::keyDown(int note, int velocity, std::int64_t minRingMs)
{
    midi_.SendShort(PackShortMessage(kNoteOnStatus, std::uint8_t(note & 0x7F), std::uint8_t(velocity & 0x7F)));
    const std::int64_t now = clock_();
    schedule_.keyDown(note, now, minRingMs);
    aimTimer(now);
    remember(now);
}

void NoteSounder::keyUp(int note)
{
    schedule_.keyUp(note, clock_());
    releaseDue(); // a key held longer than the minimum ends at once
}

void NoteSounder::play(int note)
{
    midi_.SendShort(NoteOnMessageForNote(note));
    const std::int64_t now = clock_();
    schedule_.played(note, now);
    aimTimer(now);
    remember(now);
}

void NoteSounder::remember(std::int64_t nowMs)
{
    soundedMs_.push_back(nowMs);
    // No check for an empty queue is needed: the time just added is never older than the limit, so
    // the loop stops there at the latest.
    while (soundedMs_.front() < nowMs - kRememberedMs)
        soundedMs_.pop_front();
}

void NoteSounder::soundsElsewhere(int note, std::int64_t atMs)
{
    // Times may arrive out of order or lie ahead, so the place is searched for; equal times keep
    // their order of arrival.
    const auto at = std::upper_bound(elsewhere_.begin(), elsewhere_.end(), atMs,
                                     [](std::int64_t ms, const Elsewhere &e) { return ms < e.atMs; });
    elsewhere_.insert(at, Elsewhere{atMs, note});
    const std::int64_t now = clock_();
    while (!elsewhere_.empty() && elsewhere_.front().atMs < now - kRememberedMs)
        elsewhere_.pop_front();
}

bool NoteSounder::soundedElsewhere(int heard, std::int64_t fromMs, std::int64_t toMs) const
{
    return std::any_of(elsewhere_.begin(), elsewhere_.end(), [&](const Elsewhere &e) {
        // With 60 sounding, 60, 72, 79 and 84 match; 48 does not, since lower keys give a negative
        // distance.
        const int above = heard - e.note;
        return e.atMs >= fromMs && e.atMs <= toMs && (above == 0 || above == 12 || above == 19 || above == 24);
    });
}

bool NoteSounder::soundedBetween(std::int64_t fromMs, std::int64_t toMs) const
{
    return std::any_of(soundedMs_.begin(), soundedMs_.end(),
                       [&](std::int64_t at) { return at >= fromMs && at <= toMs; });
}

void NoteSounder::reset()
{
    midi_.ResetSynth();
    schedule_.clear();
    timer_->stop();
}

void NoteSounder::releaseDue()
{
    const std::int64_t now = clock_();
    for (int note : schedule_.takeDue(now))
        midi_.SendShort(NoteOffMessageForNote(note));
    aimTimer(now);
}

void NoteSounder::aimTimer(std::int64_t nowMs)
{
    const std::optional<std::int64_t> next = schedule_.nextDueMs();
    if (!next) {
        timer_->stop();
        return;
    }
    // A note already overdue gives a negative wait, which becomes 0: the timer fires as soon as
    // the event loop runs.
    timer_->start(int(std::max<std::int64_t>(0, *next - nowMs)));
}
