// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/keystrike.h"

// Decides in one place which sounds the program makes for each source of a strike, and the two
// builders below take their Note On flag from it.
ProgramSound ProgramSoundFor(AnswerSource source, bool instrumentSoundsItself)
{
    if (source == AnswerSource::Microphone)
        return {false, false, false}; // the instrument heard is the sound
    if (source != AnswerSource::MidiKeyboard)
        return {true, false, false};
    if (instrumentSoundsItself)
        return {false, false, false};
    return {true, true, true};
}

KeyStrike HeardStrike(std::int64_t atUs)
{
    const ProgramSound sound = ProgramSoundFor(AnswerSource::Microphone, false);
    // Ends on release whatever the table says, with no minimum ring.
    return {AnswerSource::Microphone, kDefaultVelocity, sound.noteOn, true, atUs};
}

KeyStrike InstrumentStrike(int velocity, bool instrumentSoundsItself)
{
    const ProgramSound sound = ProgramSoundFor(AnswerSource::MidiKeyboard, instrumentSoundsItself);
    // `atUs` stays 0, so the time of handling counts.
    return {AnswerSource::MidiKeyboard, velocity, sound.noteOn, sound.endsOnRelease};
}
