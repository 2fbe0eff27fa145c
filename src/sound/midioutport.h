#pragma once
// The four operations the program needs from a MIDI output: open, send a
// packed short message, reset (silence everything on every channel) and close.
// The embedded FluidSynth synthesizer, the Windows system output and the
// tests' recording fake all stand behind it.

#include <cstdint>

class MidiOutPort
{
  public:
    virtual ~MidiOutPort() = default;

    // 0 on success; otherwise a small number saying why (each implementation
    // documents its own).
    virtual int open() = 0;
    virtual void send(std::uint32_t message) = 0;
    virtual void reset() = 0;
    virtual void close() = 0;
};
