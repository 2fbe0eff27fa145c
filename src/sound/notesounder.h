// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays notes through the window's MIDI connection and lets them go again:
// the Note On goes out at once, the Note Off when NoteOffSchedule says so,
// sent by a single-shot timer aimed at the next note due. The main window and
// the exercise windows play every note through one of these.

#include "notes/midimessage.h"
#include "sound/noteoffschedule.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>

class MidiOut;
class QTimer;

class NoteSounder : public QObject
{
    Q_OBJECT
  public:
    // Milliseconds from any clock that never goes backwards.
    using Clock = std::function<std::int64_t()>;

    NoteSounder(MidiOut &midi, Clock clock, QObject *parent = nullptr);

    // A key went down: its note sounds until the key is let go, and at least
    // NoteOffSchedule::kMinRingMs. An instrument's key sounds with the
    // velocity played and `minRingMs` 0, ending when it is let go.
    void keyDown(int note, int velocity = kDefaultVelocity, std::int64_t minRingMs = NoteOffSchedule::kMinRingMs);
    void keyUp(int note);
    // The program plays a note by itself; it ends after kMinRingMs.
    void play(int note);
    // Whether a note (a key's or the program's own) began to sound between
    // `fromMs` and `toMs`, both included, on the sounder's clock; the last
    // kRememberedMs are remembered. A microphone tells the program's own
    // sound from what it hears by it.
    bool soundedBetween(std::int64_t fromMs, std::int64_t toMs) const;
    static constexpr std::int64_t kRememberedMs = 5000;

    // A note the program sounds by another way than this sounder (what
    // plays along in 视奏练习) begins at `atMs`, which may lie ahead.
    void soundsElsewhere(int note, std::int64_t atMs);
    // Whether such a note began between `fromMs` and `toMs` that a
    // microphone may take for `heard`: the same key, or one whose octave,
    // twelfth or double octave it is. Unlike soundedBetween() it asks for
    // the key, so that the learner's own note struck with a chord of the
    // accompaniment is still heard.
    bool soundedElsewhere(int heard, std::int64_t fromMs, std::int64_t toMs) const;

    // Silences everything at once (MidiOut::ResetSynth, which also returns
    // channel 1 to program 0); nothing is owed a Note Off afterwards.
    void reset();

    // The timer's handler: sends the Note Offs now due and aims at the next.
    void releaseDue();

    // Named "tmNoteOff"; tests fire it by calling releaseDue().
    QTimer *timer() const { return timer_; }
    const NoteOffSchedule &schedule() const { return schedule_; }

  private:
    void aimTimer(std::int64_t nowMs);

    MidiOut &midi_;
    Clock clock_;
    NoteOffSchedule schedule_;
    void remember(std::int64_t nowMs);
    std::deque<std::int64_t> soundedMs_; // when notes began, oldest first
    struct Elsewhere {
        std::int64_t atMs;
        int note;
    };
    std::deque<Elsewhere> elsewhere_; // in order of time
    QTimer *timer_ = nullptr;
};
