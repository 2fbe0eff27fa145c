// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instruments a learner may answer with through the microphone, and
// how far what they sound lies from what is written for them, so that the
// written note is what answers ("乐器").

#include <QString>

#include <vector>

struct MicInstrument {
    const char *name;         // as the settings list it
    const char *key;          // as the settings keep it; never change one
    int writtenOffset;        // semitones from sounding to written
    double holdMs = 20.0;     // how long its pitch must hold: a voice scoops into its notes
    double steadyCents = 0.0; // how far it may still slide meanwhile (0: within the tolerance)
    bool chords = false;      // it sounds several keys at once
    // A note played again legato is found by its level dipping and rising
    // (blown and bowed); off for struck and plucked strings, whose repeat
    // has its attack and whose beating dips and recovers by itself, and
    // for the voice, whose choir of voices beats as well (FluidR3's held
    // choir C4 dips 6 dB and rises twice in half a second), and for the
    // violin, whose held notes do too (8 of FluidR3's 41 named twice).
    bool dipRepeats = false;
};

// Piano, voice, flute and violin as written; B♭ clarinet and trumpet a tone
// lower than written, E♭ alto saxophone a major sixth lower, F horn a fifth
// lower, guitar an octave lower.
const std::vector<MicInstrument> &MicInstruments();
// The instrument kept as `key`; the piano for anything else.
const MicInstrument &MicInstrumentByKey(const QString &key);

struct DeciderSettings;
// `base` with the instrument's transposition, hold and steadiness.
DeciderSettings ForInstrument(DeciderSettings base, const MicInstrument &instrument);
