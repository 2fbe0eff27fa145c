// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/midiout.h"

#include "notes/midimessage.h"

int MidiOut::OpenMidiOut(std::function<void(int)> lateFailure)
{
    if (open_)
        return 0;
    port_.setLateFailureHandler([this, lateFailure](int result) {
        // The synthesizer stays open but nothing can be heard until an
        // output answers: the program carries on silently meanwhile.
        result_ = result;
        if (lateFailure)
            lateFailure(result);
    });
    result_ = port_.open();
    open_ = (result_ == 0);
    return result_;
}

void MidiOut::SendShort(std::uint32_t message)
{
    const ShortMessage m = UnpackShortMessage(message);
    if (open_ && m.status != 0)
        port_.send(m);
}

void MidiOut::ResetSynth()
{
    if (!open_)
        return;
    port_.reset();
    port_.send(UnpackShortMessage(ProgramChangeMessage(0)));
}

void MidiOut::CloseMidiOut()
{
    if (!open_)
        return;
    port_.close();
    open_ = false;
}
