// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a message played on a MIDI instrument means to the program, decided
// without any device: a note of the on-screen keyboard (C2..C7) is a press or
// a release of that key, a note beyond it is only reported, controllers such
// as the sustain pedal go to the synthesizer and never answer, and everything
// else is ignored. Also the texts the program shows about MIDI input.

#include "notes/midimessage.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <optional>

constexpr int kLowestKeyNote = 36;  // C2, the keyboard's first white key
constexpr int kHighestKeyNote = 96; // C7, its last

enum class MidiInAction {
    Ignore,        // program changes, system messages, releases beyond the keyboard
    PressKey,      // Note On with velocity > 0 of a key on the keyboard
    ReleaseKey,    // its Note Off, or Note On with velocity 0
    OutOfRange,    // a note played beyond the keyboard: told, never sounded
    ToSynthesizer, // controllers, pitch bend and pressure: they shape the sound only
};

struct MidiInDecision {
    MidiInAction action = MidiInAction::Ignore;
    int note = -1;                  // PressKey, ReleaseKey, OutOfRange
    int velocity = 0;               // PressKey: 1..127 as played
    std::uint32_t synthMessage = 0; // ToSynthesizer: the message on channel 1, where the keys sound
};

// Whatever channel the instrument plays on, the program sounds every key on
// channel 1, so its controllers are moved there too.
MidiInDecision DecideMidiIn(const ShortMessage &message);

// Note On on channel 1 with the velocity as played.
std::uint32_t NoteOnMessageWithVelocity(int note, int velocity);
// Note Off on channel 1: a key released on the instrument stops sounding, so a
// phrase sounds as it was played (clicks send none and ring on).
std::uint32_t NoteOffMessage(int note);

// The name of any MIDI note in the keyboard's spelling: "C4", "#F4", "B1",
// "#C7", "C-1" for note 0, "G9" for 127.
QString MidiNoteName(int note);

// "超出键盘范围：" and the note's name, said once per note in a run: the
// first time a note beyond the keyboard is played the status line tells why it
// did nothing, a repeat of that note adds nothing new.
class OutOfRangeNotices
{
  public:
    std::optional<QString> noticeFor(int note);

  private:
    std::bitset<128> told_;
};

// "MIDI：" and the connected instruments' names, or "未连接 MIDI 设备".
QString MidiIndicatorText(const QStringList &instrumentNames);
