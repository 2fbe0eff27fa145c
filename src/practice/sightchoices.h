// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What 视奏练习 keeps between runs, in one place: the level and its
// settings ("sight/level" … "sight/tempo", sightline.h), the hands asked
// and the clef of generated lines ("sight/hands", "sight/clef"), the way to play,
// the reading-ahead options, whether lines follow each other without a bar
// counted in, the score's tempo percentage and the recent scores. Each is
// read back within its bounds; what is missing or unreadable takes its
// default, so a hand-edited or older file never sets a value the window
// cannot show.

#include "practice/sightline.h"
#include "practice/sightsession.h"

#include <QStringList>

class SettingsStore;

struct SightChoices {
    static constexpr int kFewestTempoPercent = 50;
    static constexpr int kMostTempoPercent = 120;
    static constexpr int kMostRecentScores = 10;

    SightLevel level = SightLevel::Entry;
    SightSettings settings = SightLevelSettings(SightLevel::Entry);
    SightMode mode = SightMode::Wait;
    int readAhead = 0;           // "提前遮住": 0..kMostReadAhead notes
    bool adaptReadAhead = false; // "提前读谱"
    bool hidePlayed = false;     // "遮住已弹的音"
    bool straightOn = false;     // "连续": the next line without a bar counted in
    int tempoPercent = 100;      // a score's tempo, kFewestTempoPercent..kMostTempoPercent
    QStringList recentScores;    // newest first, at most kMostRecentScores
    bool clicks = true;          // "节拍器"
    bool accelerando = false;    // "渐快"
    int accelerandoStart = 60;   // its first pass, kFewestTempoPercent..100 % of the tempo

    bool operator==(const SightChoices &) const = default;
};

SightChoices LoadSightChoices(const SettingsStore &store);
// The level chosen and its settings as the dialog last left them ("sight/…"):
// what is missing or unreadable comes from the level's preset.
SightLevel LoadSightLevel(const SettingsStore &store);
SightSettings LoadSightSettings(const SettingsStore &store);
void SaveSightSettings(SettingsStore &store, SightLevel level, const SightSettings &settings);
void SaveSightChoices(SettingsStore &store, const SightChoices &choices);
// What plays along with a piece ("伴奏", "伴奏音量", each voice on or off),
// kept with the piece by its path; generated lines keep theirs under an
// empty path. Voices are named "part/staff" (scoreaccompaniment.h).
struct PlayAlong {
    bool on = true;
    int volume = 80; // percent, 0..100
    QStringList off; // the voices turned off
    bool operator==(const PlayAlong &) const = default;
};
PlayAlong LoadPlayAlong(const SettingsStore &store, const QString &piecePath);
void SavePlayAlong(SettingsStore &store, const QString &piecePath, const PlayAlong &playAlong);

// The recent scores with `path` first, once, at most kMostRecentScores.
QStringList WithRecentScore(QStringList recent, const QString &path);
