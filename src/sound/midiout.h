// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's one MIDI connection, held from start-up to close. After a
// failed open every later call is a no-op: the program carries on silently.

#include "sound/midioutport.h"

#include <cstdint>
#include <functional>

class MidiOut
{
  public:
    explicit MidiOut(MidiOutPort &port) : port_(port) {}
    // The port may outlive the connection: it must not report to it later.
    ~MidiOut() { port_.setLateFailureHandler({}); }
    MidiOut(const MidiOut &) = delete;
    MidiOut &operator=(const MidiOut &) = delete;

    // Opens the port and returns its result code (0 = open). Showing the
    // failure to the user is the window's business; a failure the port finds
    // only after open() has returned goes to `lateFailure`, once.
    int OpenMidiOut(std::function<void(int)> lateFailure = {});
    // Sends a packed short message (status byte lowest); a value without a
    // status byte is no message and is dropped.
    void SendShort(std::uint32_t message);
    // Silences every sounding note and returns channel 1 to program 0.
    void ResetSynth();
    void CloseMidiOut();

    bool isOpen() const { return open_; }
    int resultCode() const { return result_; }

  private:
    MidiOutPort &port_;
    bool open_ = false;
    int result_ = -1; // not opened yet
};
