// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four operations the program needs from a MIDI output: open, send a
// short message, reset (silence everything on every channel) and close. The
// port speaks typed messages; only a device that wants the packed 32-bit form
// (the Windows system output) packs them. The embedded FluidSynth
// synthesizer, the Windows system output and the tests' recording fake all
// stand behind it.

#include "notes/midimessage.h"

#include <functional>

class MidiOutPort
{
  public:
    virtual ~MidiOutPort() = default;

    // 0 on success; otherwise a small number saying why (each implementation
    // documents its own).
    virtual int open() = 0;
    virtual void send(const ShortMessage &message) = 0;
    virtual void reset() = 0;
    virtual void close() = 0;

    // A port whose open() returns before its device is fully up (a sound
    // server is still being connected) reports a failure found later through
    // `handler`, once, on the thread that called open(). Other ports never call it.
    virtual void setLateFailureHandler(std::function<void(int)> handler) { (void)handler; }
};
