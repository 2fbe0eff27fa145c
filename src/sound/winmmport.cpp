// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/winmmport.h"

// windows.h first: mmsystem.h uses its types without including it.
#include <windows.h>

#include <mmsystem.h>

WinMmPort::~WinMmPort()
{
    close();
}

int WinMmPort::open()
{
    HMIDIOUT h = nullptr;
    const MMRESULT r = midiOutOpen(&h, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR)
        handle_ = h;
    return int(r);
}

void WinMmPort::send(const ShortMessage &m)
{
    // The system takes the message packed, status byte lowest.
    if (handle_)
        midiOutShortMsg(static_cast<HMIDIOUT>(handle_), PackShortMessage(m.status, m.data1, m.data2));
}

void WinMmPort::reset()
{
    if (handle_)
        midiOutReset(static_cast<HMIDIOUT>(handle_));
}

void WinMmPort::close()
{
    if (handle_)
        midiOutClose(static_cast<HMIDIOUT>(handle_));
    handle_ = nullptr;
}
