// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/instruments.h"

#include "listening/notedecider.h"

// Holds the table of microphone instruments, finds an entry by its key and lays that entry's
// values over a caller's decider settings.
const std::vector<MicInstrument> &MicInstruments()
{
    static const std::vector<MicInstrument> instruments = {
        {"钢琴", "piano", 0, 20.0, 0.0, true},
        {"人声", "voice", 0, 60.0, 40.0},
        {"长笛", "flute", 0, 20.0, 0.0, false, true},
        {"小提琴", "violin", 0},
        {"单簧管（降B调）", "clarinet-bb", 2, 20.0, 0.0, false, true},
        {"小号（降B调）", "trumpet-bb", 2, 20.0, 0.0, false, true},
        {"中音萨克斯（降E调）", "alto-sax-eb", 9, 20.0, 0.0, false, true},
        {"圆号（F调）", "horn-f", 7, 20.0, 0.0, false, true},
        {"吉他（低八度记谱）", "guitar", 12, 20.0, 0.0, true},
    };
    return instruments;
}

DeciderSettings ForInstrument(DeciderSettings base, const MicInstrument &instrument)
{
    // Semitones added to the sounding key: with the alto saxophone's 9, a heard 60 is shown as 69.
    base.writtenOffset = instrument.writtenOffset;
    base.holdMs = instrument.holdMs;
    base.steadyCents = instrument.steadyCents;
    base.chords = instrument.chords;
    // This only clears the dip threshold; an instrument with dipRepeats keeps whatever base
    // brought.
    if (!instrument.dipRepeats)
        base.repeatDipDb.reset();
    return base;
}

const MicInstrument &MicInstrumentByKey(const QString &key)
{
    for (const MicInstrument &i : MicInstruments())
        if (key == QLatin1String(i.key))
            return i;
    // Unknown keys end here, so the piano must stay first in the table.
    return MicInstruments().front();
}
