// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows program built by the cross compiler in the tests: it plays middle
// C through the system MIDI output the way the program does, so the port's
// source is compiled and linked against the real Windows headers and winmm.
#include "sound/winmmport.h"

int main()
{
    WinMmPort port;
    if (port.open() != 0)
        return 1;
    port.send({kNoteOnStatus, 60, kDefaultVelocity});
    port.send({kNoteOffStatus, 60, kDefaultVelocity});
    port.reset();
    port.close();
    return 0;
}
