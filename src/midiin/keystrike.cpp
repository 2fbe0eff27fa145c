/*
 * Decides what the program itself sounds for a strike; InstrumentStrike takes its flags from
 * ProgramSoundFor, so both follow one rule, and leaves atUs at 0.
 */
#include "midiin/keystrike.h"

ProgramSound ProgramSoundFor(AnswerSource source, bool instrumentSoundsItself)
{
    if (source != AnswerSource::MidiKeyboard)
        return {true, false, false};
    if (instrumentSoundsItself)
        return {false, false, false};
    return {true, true, true};
}

KeyStrike InstrumentStrike(int velocity, bool instrumentSoundsItself)
{
    const ProgramSound sound = ProgramSoundFor(AnswerSource::MidiKeyboard, instrumentSoundsItself);
    return {AnswerSource::MidiKeyboard, velocity, sound.noteOn, sound.endsOnRelease};
}
