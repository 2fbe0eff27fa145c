// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyinput/keyrouter.h"

#include "midiin/midiinhub.h"
#include "sound/notesounder.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/pianokeyboard.h"

#include <algorithm>

// Strikes from the connected sources meet in strike(), which consults the newest target, starts
// the note if the strike asks for it and then passes the key on. Releases meet in release(), which
// reaches every target, not just the newest. The two share sounding_, the set of keys whose notes
// were started here.
KeyRouter::KeyRouter(NoteSounder &sounder, QObject *parent) : QObject(parent), sounder_(sounder) {}

void KeyRouter::pushTarget(KeyTarget &target)
{
    // Pushing a target again moves it to the top without a duplicate. The pointers are not owned,
    // so a target must be removed before it is destroyed.
    removeTarget(target);
    targets_.push_back(&target);
}

void KeyRouter::removeTarget(KeyTarget &target)
{
    targets_.erase(std::remove(targets_.begin(), targets_.end(), &target), targets_.end());
}

void KeyRouter::listenTo(PianoKeyboard &keyboard)
{
    connect(&keyboard, &PianoKeyboard::pressed, this, [this](int midi) { strike(midi, KeyStrike{}); });
    connect(&keyboard, &PianoKeyboard::released, this, &KeyRouter::release);
}

void KeyRouter::listenTo(ComputerKeyFilter &filter)
{
    connect(&filter, &ComputerKeyFilter::pressed, this,
            [this](int midi) { strike(midi, {.source = AnswerSource::ComputerKeyboard}); });
    connect(&filter, &ComputerKeyFilter::released, this, &KeyRouter::release);
}

void KeyRouter::listenTo(MidiInHub &hub, std::function<bool()> soundsItself)
{
    connect(&hub, &MidiInHub::keyPressed, this, [this, soundsItself](int note, int velocity, qint64 arrivedUs) {
        // Asked anew at each key press; an empty function counts as false.
        KeyStrike s = InstrumentStrike(velocity, soundsItself && soundsItself());
        s.atUs = arrivedUs;
        strike(note, s);
    });
    connect(&hub, &MidiInHub::keyReleased, this, &KeyRouter::release);
}

void KeyRouter::strike(int midi, const KeyStrike &strike)
{
    KeyTarget *t = target();
    if (!t || !t->takesStrikes())
        return;
    if (strike.sounded) {
        sounder_.keyDown(midi, strike.velocity, strike.endsOnRelease ? 0 : NoteOffSchedule::kMinRingMs);
        sounding_.insert(midi);
    }
    t->keyboard().showDown(midi);
    t->keyStruck(midi, strike);
}

void KeyRouter::release(int midi)
{
    // Whichever window has the keys now, none is left looking pressed; a
    // marked key keeps its mark.
    for (KeyTarget *t : targets_)
        t->keyboard().showUp(midi);
    // Erasing yields 0 for a key that was refused or not sounded here, so no keyUp is sent for it.
    if (sounding_.erase(midi) > 0)
        sounder_.keyUp(midi);
}
