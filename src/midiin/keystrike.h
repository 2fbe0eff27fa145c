// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One strike of a key of the on-screen keyboard, whatever struck it, and what
// the program sounds for it. A click and a computer key sound like the key
// always did: Note On at velocity 64, ringing until the key is let go and at
// least 1.5 s, so a quick tap still rings like a struck piano key. An
// instrument's key sounds with the velocity played and ends exactly when it is
// let go, since the player shapes its length (and holds it with the pedal);
// when the instrument sounds itself ("用电子琴自带的声音") the program adds
// nothing, not even the pedal.

#include "notes/midimessage.h"
#include "practice/answersource.h"

#include <cstdint>

struct KeyStrike {
    AnswerSource source = AnswerSource::Mouse;
    int velocity = kDefaultVelocity;
    bool sounded = true;        // the program sends the Note On
    bool endsOnRelease = false; // the Note Off follows the release at once, without the minimum ring
    std::int64_t atUs = 0;      // when it arrived (steady clock); 0: when it is handled
};

struct ProgramSound {
    bool noteOn = true;         // on the strike
    bool endsOnRelease = false; // the release ends the note at once
    bool controllers = false;   // pedal, wheels and pressure from the instrument
};

ProgramSound ProgramSoundFor(AnswerSource source, bool instrumentSoundsItself);

// The strike of a note the microphone heard, which began at `atUs` (steady
// clock): the program sounds nothing for it.
KeyStrike HeardStrike(std::int64_t atUs);

// The strike an instrument's Note On makes.
KeyStrike InstrumentStrike(int velocity, bool instrumentSoundsItself);
