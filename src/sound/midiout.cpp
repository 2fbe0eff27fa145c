#include "sound/midiout.h"

#include "notes/midimessage.h"

int MidiOut::OpenMidiOut()
{
    if (open_)
        return 0;
    result_ = port_.open();
    open_ = (result_ == 0);
    return result_;
}

void MidiOut::SendShort(std::uint32_t message)
{
    if (open_ && message != 0)
        port_.send(message);
}

void MidiOut::ResetSynth()
{
    if (!open_)
        return;
    port_.reset();
    port_.send(ProgramChangeMessage(0));
}

void MidiOut::CloseMidiOut()
{
    if (!open_)
        return;
    port_.close();
    open_ = false;
}
