// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI 1.0 short messages packed the way the system MIDI output takes them:
// status in the lowest byte, then data 1, then data 2. Everything the program
// sends goes out on channel 1.

#include <cstdint>

constexpr std::uint8_t kNoteOffStatus = 0x80;
constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::uint8_t kDefaultVelocity = 0x40;

constexpr std::uint32_t PackShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0)
{
    return std::uint32_t(status) | (std::uint32_t(data1) << 8) | (std::uint32_t(data2) << 16);
}

// Note On with velocity 64: 0x0040NN90.
constexpr std::uint32_t NoteOnMessageForNote(int note)
{
    return PackShortMessage(kNoteOnStatus, std::uint8_t(note & 0x7F), kDefaultVelocity);
}

// Note Off with release velocity 64: 0x0040NN80.
constexpr std::uint32_t NoteOffMessageForNote(int note)
{
    return PackShortMessage(kNoteOffStatus, std::uint8_t(note & 0x7F), kDefaultVelocity);
}

// Program Change: program * 256 + 0xC0.
std::uint32_t ProgramChangeMessage(int program);

// The parts of a packed message, for a synthesizer that has to act on it.
struct ShortMessage {
    std::uint8_t status = 0; // 0x80..0xFF; 0 when the value holds no message
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    int channel() const { return status & 0x0F; }
    std::uint8_t kind() const { return status & 0xF0; }
};

ShortMessage UnpackShortMessage(std::uint32_t packed);
