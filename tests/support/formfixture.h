// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window wired to the recorders of fakes.h, and how tests find its
// keys and mode buttons.

#include "desktopfakes.h"
#include "fakes.h"
#include "mainwindow/form1.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "widgets/bevelpanel.h"

// A window wired to recorders, its download address on a closed loopback port
// and the version check off: nothing leaves the machine. Questions come from a
// fixed seed, notes are let go by a clock the test moves, and the test says
// when the reveal's queued input has drained.
struct FormFixture {
    RecordingMidiOut midi;
    RecordingDialogs dialogs;
    RecordingOpener opener;
    SeededRandom random{20261213};
    RecordingInputIgnoring input;
    ManualTimeSource clock;
    RecordingSaveChooser saveChooser;
    RecordingOpenChooser openChooser;
    MemorySettingsStore readingSettings;
    FormEnvironment env{.midi = midi,
                        .dialogs = dialogs,
                        .opener = opener,
                        .input = input,
                        .random = random,
                        .clock = clock,
                        .saveChooser = saveChooser,
                        .readingSettings = readingSettings,
                        .downloadPage = QUrl(QStringLiteral("http://127.0.0.1:9/download/")),
                        .updateCheck = false,
                        .openChooser = &openChooser};

    // The same outside world with the test's own randomness, clock and save
    // dialog, and whatever history and MIDI input the test set in `env`.
    FormEnvironment envWith(RandomSource &r, const TimeSource &c, SaveFileChooser &s)
    {
        return environment(midi, r, c, s);
    }
    // The same outside world sounding through `port`, a real synthesizer.
    FormEnvironment envThrough(MidiOutPort &port) { return environment(port, random, clock, saveChooser); }

  private:
    FormEnvironment environment(MidiOutPort &port, RandomSource &r, const TimeSource &c, SaveFileChooser &s)
    {
        return {.midi = port,
                .dialogs = dialogs,
                .opener = opener,
                .input = input,
                .random = r,
                .clock = c,
                .saveChooser = s,
                .readingSettings = readingSettings,
                .downloadPage = env.downloadPage,
                .updateCheck = env.updateCheck,
                .history = env.history,
                .midiIn = env.midiIn,
                .metronome = env.metronome,
                .accompanist = env.accompanist,
                .openChooser = env.openChooser,
                .microphone = env.microphone,
                .recordingDevices = env.recordingDevices};
    }
};

// The window's key named `name` ("C4", "#F4"), or null.
inline BevelPanel *KeyNamed(const TForm1 &form, const QString &name)
{
    for (BevelPanel *k : form.keys())
        if (k->hint() == name)
            return k;
    return nullptr;
}

// Mode button 1..5 ("Panel67".."Panel71").
inline BevelPanel *ModeButton(const TForm1 &form, int tag)
{
    return form.findChild<BevelPanel *>(QStringLiteral("Panel%1").arg(66 + tag));
}
