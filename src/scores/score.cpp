// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/score.h"

#include <algorithm>

// Answers questions from a part's stored lists: the clef in force at a tick, the number of notes
// to strike, and the General MIDI program an instrument's name suggests. The two clef lookups walk
// the same `clefs` list and keep the last change that applies, so they count on its being in time
// order. Nothing here changes the part.
Clef ScorePart::clefAt(int staff, std::int64_t at) const
{
    Clef clef = staff == 1 ? Clef::Treble : Clef::Bass;
    for (const ClefChange &c : clefs) {
        // A change at exactly `at` already holds: with a bass clef written at 20160, tick 20159
        // still reads the earlier clef and 20160 reads bass.
        if (c.at > at)
            break;
        if (c.staff == staff)
            clef = c.clef;
    }
    return clef;
}

// Walks the list by the same rule as clefAt; a rule changed in one must change in the other, or
// the two answers part.
ClefShape ScorePart::clefShapeAt(int staff, std::int64_t at) const
{
    ClefShape shape = staff == 1 ? kTrebleClef : kBassClef;
    for (const ClefChange &c : clefs) {
        if (c.at > at)
            break;
        if (c.staff == staff)
            shape = c.shape;
    }
    return shape;
}

int ScorePart::struckNotes() const
{
    return int(std::count_if(notes.begin(), notes.end(), [](const ScoreNote &n) { return n.struck(); }));
}

int ProgramOfInstrument(const QString &name)
{
    // The first word found decides: "Acoustic Grand Piano" is a piano,
    // "String Ensemble" strings. Longer names stand before the words they
    // hold ("contrabass" before "bass", "violoncello" before "violin").
    struct Known {
        const char *word;
        int program;
    };
    static const Known kKnown[] = {
        {"harpsichord", 6}, {"celesta", 8},      {"glockenspiel", 9}, {"vibraphone", 11},   {"marimba", 12},
        {"xylophone", 13},  {"organ", 19},       {"accordion", 21},   {"harmonica", 22},    {"guitar", 24},
        {"contrabass", 32}, {"double bass", 32}, {"violoncello", 42}, {"cello", 42},        {"viola", 41},
        {"violin", 40},     {"fiddle", 40},      {"harp", 46},        {"timpani", 47},      {"strings", 48},
        {"trumpet", 56},    {"trombone", 57},    {"tuba", 58},        {"english horn", 69}, {"horn", 60},
        {"saxophone", 65},  {"sax", 65},         {"oboe", 68},        {"bassoon", 70},      {"clarinet", 71},
        {"piccolo", 72},    {"flute", 73},       {"recorder", 74},    {"choir", 52},        {"voice", 53},
        {"soprano", 52},    {"alto", 52},        {"tenor", 52},       {"baritone", 52},     {"bass", 32},
        {"大键琴", 6},      {"手风琴", 21},      {"风琴", 19},        {"口琴", 22},         {"吉他", 24},
        {"低音提琴", 32},   {"大提琴", 42},      {"中提琴", 41},      {"小提琴", 40},       {"竖琴", 46},
        {"人声", 53},       {"小号", 56},        {"长号", 57},        {"圆号", 60},         {"萨克斯", 65},
        {"双簧管", 68},     {"大管", 70},        {"巴松", 70},        {"单簧管", 71},       {"短笛", 72},
        {"长笛", 73},       {"竖笛", 74},
    };
    const QString lower = name.toLower();
    // Tested ahead of the table, so a piano wins whatever other words the name holds.
    if (lower.contains(QStringLiteral("piano")) || lower.contains(QStringLiteral("钢琴")))
        return 0;
    // "Alto Saxophone" gives 65 because "saxophone" stands before "alto" in the table, and "Bass
    // Clarinet" gives 71 because "clarinet" stands before "bass".
    for (const Known &k : kKnown)
        if (lower.contains(QString::fromUtf8(k.word)))
            return k.program;
    return 0;
}
