// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows system MIDI output (the MIDI mapper). Result codes are the
// system's MMRESULT values.

#include "sound/midioutport.h"

class WinMmPort final : public MidiOutPort
{
  public:
    ~WinMmPort() override;
    int open() override;
    void send(const ShortMessage &message) override;
    void reset() override;
    void close() override;

  private:
    void *handle_ = nullptr; // HMIDIOUT
};
