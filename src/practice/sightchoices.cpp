// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/sightchoices.h"

#include "practice/settingsstore.h"

#include <algorithm>

namespace
{

const QString kReadAheadKey = QStringLiteral("sight/readAhead");
const QString kReadAheadRunKey = QStringLiteral("sight/readAheadRun");
const QString kHidePlayedKey = QStringLiteral("sight/hidePlayed");
const QString kModeKey = QStringLiteral("sight/mode");
const QString kStraightOnKey = QStringLiteral("sight/straightOn");
const QString kRecentScoresKey = QStringLiteral("scores/recent");
const QString kTempoPercentKey = QStringLiteral("scores/tempoPercent");

std::optional<int> numberIn(const SettingsStore &store, const QString &key, int lowest, int highest)
{
    bool ok = false;
    const int value = store.value(key).toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

SightChoices LoadSightChoices(const SettingsStore &store)
{
    SightChoices c;
    c.level = LoadSightLevel(store);
    c.settings = LoadSightSettings(store);
    c.mode = store.value(kModeKey) == QLatin1String("follow") ? SightMode::Follow : SightMode::Wait;
    c.readAhead = numberIn(store, kReadAheadKey, 0, kMostReadAhead).value_or(0);
    c.adaptReadAhead = store.value(kReadAheadRunKey) == QLatin1String("1");
    c.hidePlayed = store.value(kHidePlayedKey) == QLatin1String("1");
    c.straightOn = store.value(kStraightOnKey) == QLatin1String("1");
    c.tempoPercent =
        numberIn(store, kTempoPercentKey, SightChoices::kFewestTempoPercent, SightChoices::kMostTempoPercent)
            .value_or(100);
    for (const QString &path : store.value(kRecentScoresKey).split(u'\n', Qt::SkipEmptyParts))
        if (!c.recentScores.contains(path) && c.recentScores.size() < SightChoices::kMostRecentScores)
            c.recentScores << path;
    return c;
}

void SaveSightChoices(SettingsStore &store, const SightChoices &c)
{
    SaveSightSettings(store, c.level, c.settings);
    store.setValue(kModeKey, c.mode == SightMode::Follow ? QStringLiteral("follow") : QStringLiteral("wait"));
    store.setValue(kReadAheadKey, QString::number(std::clamp(c.readAhead, 0, kMostReadAhead)));
    store.setValue(kReadAheadRunKey, flag(c.adaptReadAhead));
    store.setValue(kHidePlayedKey, flag(c.hidePlayed));
    store.setValue(kStraightOnKey, flag(c.straightOn));
    store.setValue(kTempoPercentKey, QString::number(std::clamp(c.tempoPercent, SightChoices::kFewestTempoPercent,
                                                                SightChoices::kMostTempoPercent)));
    store.setValue(kRecentScoresKey, c.recentScores.join(u'\n'));
}

QStringList WithRecentScore(QStringList recent, const QString &path)
{
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > SightChoices::kMostRecentScores)
        recent.removeLast();
    return recent;
}
