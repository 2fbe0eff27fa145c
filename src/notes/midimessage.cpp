// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/midimessage.h"

// Packs a program change and splits packed messages into bytes, keeping seven bits of each data
// byte; 0x00403C90 unpacks to 0x90, 0x3C and 0x40.
std::uint32_t ProgramChangeMessage(int program)
{
    return PackShortMessage(kProgramChangeStatus, std::uint8_t(program & 0x7F));
}

ShortMessage UnpackShortMessage(std::uint32_t packed)
{
    ShortMessage m;
    const auto status = std::uint8_t(packed & 0xFF);
    if (status < 0x80) // no status byte: nothing to decode
        return m;
    m.status = status;
    m.data1 = std::uint8_t((packed >> 8) & 0x7F);
    m.data2 = std::uint8_t((packed >> 16) & 0x7F);
    return m;
}
