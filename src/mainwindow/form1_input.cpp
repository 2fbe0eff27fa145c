// Instruments and the computer keys strike the keys as a click does: in the
// main window through the same path as the mouse, in an open training or test
// window through that window's keys. The MIDI indicator lives here too.
//
// The status line is filled by the longest hover text, so the indicator takes
// the free strip between it and the maroon separator.

#include "mainwindow/form1.h"

#include "exercises/exercisewindow.h"
#include "mainwindow/drillcontroller.h"
#include "mainwindow/onscreenkeyboard.h"
#include "mainwindow/optionsgroup.h"
#include "midiin/midiinhub.h"
#include "midiin/midiinmapping.h"
#include "sound/notesounder.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/computerkeylabels.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"

#include <QLabel>

void TForm1::buildInputIndicator()
{
    lbMidi = new QLabel(MidiIndicatorText({}), this);
    lbMidi->setObjectName(QStringLiteral("lbMidi"));
    lbMidi->setGeometry(610, 169, 295, 12);
    lbMidi->setFont(TahomaFont(10));
}

void TForm1::connectInput()
{
    if (!env_.midiIn)
        ownMidiIn_ = std::make_unique<NoMidiInput>();
    midiHub_ = std::make_unique<MidiInHub>(env_.midiIn ? *env_.midiIn : *ownMidiIn_);
    connect(midiHub_.get(), &MidiInHub::keyPressed, this, &TForm1::instrumentKeyPressed);
    connect(midiHub_.get(), &MidiInHub::keyReleased, this, &TForm1::instrumentKeyReleased);
    connect(midiHub_.get(), &MidiInHub::synthesizerMessage, this, &TForm1::instrumentController);
    connect(midiHub_.get(), &MidiInHub::instrumentsChanged, this, &TForm1::instrumentsChanged);
    connect(midiHub_.get(), &MidiInHub::statusText, st, &QLabel::setText);

    keyFilter_ = new ComputerKeyFilter(this, computerKeys_);
    connect(keyFilter_, &ComputerKeyFilter::pressed, this, &TForm1::computerKeyPressed);
    connect(keyFilter_, &ComputerKeyFilter::released, this, &TForm1::computerKeyReleased);
    connect(keyFilter_, &ComputerKeyFilter::rangeMoved, this, &TForm1::showComputerKeyLabels);
    connect(options_, &OptionsGroup::computerKeysToggled, this, &TForm1::showComputerKeyLabels);
}

void TForm1::strikeNote(int midi, const KeyStrike &strike)
{
    if (strike.sounded)
        struckSounded_.insert(midi);
    if (exercise_ && exercise_->isVisible()) {
        exercise_->strikeNote(midi, strike);
        return;
    }
    if (KeyPanel *key = keyboard_->showStruck(midi))
        playKey(midi, key->hint(), strike);
}

// The note a strike sounded ends here whichever window has the key now, so
// none is left held when a training window opened or closed meanwhile.
void TForm1::releaseNote(int midi)
{
    if (exercise_ && exercise_->isVisible())
        exercise_->releaseNote(midi);
    else if (!revealedKeyIs(midi))
        keyboard_->releaseNote(midi);
    if (struckSounded_.erase(midi) > 0)
        sounder_->keyUp(midi);
}

// The right key shown after a wrong answer stays shown when the learner plays
// it on the instrument and lets it go; the reveal's end lets every key up.
bool TForm1::revealedKeyIs(int midi) const
{
    if (!drill_->revealing())
        return false;
    const KeyPanel *key = keyboard_->keyShowing(drill_->CurrentNote());
    return key && key->midi() == midi;
}

void TForm1::instrumentKeyPressed(int note, int velocity)
{
    // While the right key is shown nothing played counts, as for clicks.
    if (drill_->revealing())
        return;
    strikeNote(note, InstrumentStrike(velocity, options_->instrumentSoundsItself()));
}

void TForm1::instrumentKeyReleased(int note)
{
    releaseNote(note);
}

void TForm1::instrumentController(std::uint32_t message)
{
    if (ProgramSoundFor(AnswerSource::MidiKeyboard, options_->instrumentSoundsItself()).controllers)
        midiOut_.SendShort(message);
}

void TForm1::instrumentsChanged(const QString &indicatorText)
{
    lbMidi->setText(indicatorText);
    if (exercise_)
        exercise_->setMidiIndicator(indicatorText);
}

void TForm1::computerKeyPressed(int note)
{
    if (drill_->revealing())
        return;
    strikeNote(note, {.source = AnswerSource::ComputerKeyboard});
}

void TForm1::computerKeyReleased(int note)
{
    releaseNote(note);
}

void TForm1::showComputerKeyLabels()
{
    ShowComputerKeyLabels(keyboard_->keys(), options_->computerKeysShown() ? &computerKeys_ : nullptr);
}

// The reveal let every key up and swallowed the computer keys' releases:
// those keys are let go, and keys still held on an instrument go down again.
void TForm1::revealEnded()
{
    keyFilter_->releaseAll();
    for (int note : midiHub_->heldNotes())
        keyboard_->showStruck(note);
}
