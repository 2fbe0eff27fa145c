#pragma once
// One strike of a key of the on-screen keyboard, whatever struck it, and what
// the program sounds for it. A click and a computer key sound like the key
// always did (Note On at velocity 64, ringing on after the release); an
// instrument's key sounds with the velocity played and stops when let go,
// unless the instrument sounds itself ("用电子琴自带的声音"), in which case the
// program adds nothing, not even the pedal.

#include "notes/midimessage.h"
#include "practice/answersource.h"

struct KeyStrike {
    AnswerSource source = AnswerSource::Mouse;
    int velocity = kDefaultVelocity;
    bool sounded = true; // the program sends the Note On
};

struct ProgramSound {
    bool noteOn = true;       // on the strike
    bool noteOff = false;     // on the release
    bool controllers = false; // pedal, wheels and pressure from the instrument
};

ProgramSound ProgramSoundFor(AnswerSource source, bool instrumentSoundsItself);

// The strike an instrument's Note On makes.
KeyStrike InstrumentStrike(int velocity, bool instrumentSoundsItself);
