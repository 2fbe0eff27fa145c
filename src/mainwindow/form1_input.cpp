// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks, instruments and the computer keys strike the keys through one key
// router, built here: in the main window, and in an open training or test
// window (which puts itself over the main window as the router's target
// while it is open). The MIDI indicator lives here too.
//
// The status line is filled by the longest hover text, so the indicator takes
// the free strip between it and the maroon separator.

#include "mainwindow/form1.h"

#include "exercises/exercisewindow.h"
#include "exercises/sightreadingwindow.h"
#include "mainwindow/drillcontroller.h"
#include "mainwindow/optionsgroup.h"
#include "midiin/midiinhub.h"
#include "midiin/midiinmapping.h"
#include "sound/notesounder.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/computerkeylabels.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QGuiApplication>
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
    connect(midiHub_.get(), &MidiInHub::synthesizerMessage, this, &TForm1::instrumentController);
    connect(midiHub_.get(), &MidiInHub::instrumentsChanged, this, &TForm1::instrumentsChanged);
    connect(midiHub_.get(), &MidiInHub::statusText, this, [this](const QString &text) { showStatus(text); });

    keyFilter_ = new ComputerKeyFilter(this, computerKeys_);
    connect(keyFilter_, &ComputerKeyFilter::rangeMoved, this, &TForm1::showComputerKeyLabels);
    connect(options_, &OptionsGroup::computerKeysToggled, this, &TForm1::showComputerKeyLabels);

    // Every way of striking a key, one line each.
    router_ = new KeyRouter(*sounder_, this);
    router_->listenTo(*keyboard_);
    router_->listenTo(*keyFilter_);
    router_->listenTo(*midiHub_, [this] { return options_->instrumentSoundsItself(); });
    router_->pushTarget(*this);
    connectMicrophone();
}

// While the right key is shown nothing played counts or sounds, as for clicks.
bool TForm1::takesStrikes() const
{
    return !drill_->revealing();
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
    if (sightReading_)
        sightReading_->setMidiIndicator(indicatorText);
}

void TForm1::showComputerKeyLabels()
{
    keyboard_->showComputerKeys(options_->computerKeysShown() ? &computerKeys_ : nullptr);
}

// The reveal let every key up and swallowed the computer keys' releases:
// those keys are let go, and keys still held on an instrument go down again.
void TForm1::revealEnded()
{
    // A key held down when the reveal began lost its release meanwhile; once
    // the button is up, it is let up too rather than left looking pressed.
    keyboard_->unmarkAll(!(QGuiApplication::mouseButtons() & Qt::LeftButton));
    keyFilter_->releaseAll();
    for (int note : midiHub_->heldNotes())
        keyboard_->showDown(note);
}
