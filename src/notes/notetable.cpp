// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notetable.h"

#include "notes/keys.h"
#include "notes/midimessage.h"

#include <cassert>

namespace
{

struct Literal {
    const char *name;
    int staffTop;
};

// Staff tops are measured against the staff picture, not computed: the steps
// between neighbours alternate between 4, 5 and 6 pixels.
constexpr Literal kRows[NoteTable::kLast] = {
    {"B6", -100}, {"A6", -4},   {"G6", 1},    {"F6", 5},    {"E6", 10},   {"D6", 14},   {"C6", 19},   {"B5", 23},
    {"A5", 28},   {"G5", 32},   {"F5", 37},   {"E5", 41},   {"D5", 46},   {"C5", 51},   {"B4", 56},   {"A4", 60},
    {"G4", 65},   {"F4", 70},   {"E4", 75},   {"D4", 80},   {"C4", 86},   {"B3", 90},   {"A3", 95},   {"G3", 99},
    {"F3", 104},  {"E3", 109},  {"D3", -100}, {"C3", -100}, {"B2", -100}, {"A2", -100}, {"G2", -100}, {"F2", -100},
    {"E2", -100}, {"D2", -100}, {"C2", -100}, {"C7", -100},
};

} // namespace

void NoteTable::BuildNoteTable()
{
    for (int i = kFirst; i <= kLast; ++i) {
        rows_[i].name = QString::fromLatin1(kRows[i - 1].name);
        rows_[i].staffTop = kRows[i - 1].staffTop;
        rows_[i].midi = *MidiOfKeyName(rows_[i].name);
    }
}

const NoteEntry &NoteTable::operator[](int index) const
{
    assert(index >= kFirst && index <= kLast);
    return rows_[index];
}

std::optional<int> NoteTable::FindNote(const QString &name) const
{
    for (int i = kFirst; i <= kLast; ++i) {
        if (rows_[i].name == name)
            return i;
    }
    return std::nullopt;
}

std::optional<int> NoteTable::MidiNoteOfKey(const QString &keyName) const
{
    const bool sharp = keyName.contains(QLatin1Char('#'));
    // A black key is named "#" plus the white key below it; the natural part
    // is the two characters after the first.
    const QString natural = sharp ? keyName.mid(1, 2) : keyName;
    const auto index = FindNote(natural);
    if (!index)
        return std::nullopt;
    return rows_[*index].midi + (sharp ? 1 : 0);
}

std::uint32_t NoteTable::NoteOnMessage(const QString &keyName) const
{
    const auto note = MidiNoteOfKey(keyName);
    return note ? NoteOnMessageForNote(*note) : 0;
}
