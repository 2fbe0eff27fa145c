// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/sightchoices.h"

#include "practice/settingsstore.h"

#include <QCryptographicHash>

#include <algorithm>
#include <iterator>

namespace
{

// These strings are the stored format: after renaming one, values saved under the old key are no
// longer found and the default applies.
const QString kReadAheadKey = QStringLiteral("sight/readAhead");
const QString kReadAheadRunKey = QStringLiteral("sight/readAheadRun");
const QString kHidePlayedKey = QStringLiteral("sight/hidePlayed");
const QString kModeKey = QStringLiteral("sight/mode");
const QString kStraightOnKey = QStringLiteral("sight/straightOn");
const QString kRecentScoresKey = QStringLiteral("scores/recent");
const QString kTempoPercentKey = QStringLiteral("scores/tempoPercent");
const QString kClicksKey = QStringLiteral("sight/clicks");
const QString kAccelerandoKey = QStringLiteral("sight/accelerando");
const QString kAccelerandoStartKey = QStringLiteral("sight/accelerandoStart");
const QString kGeneratedPlayAlongKey = QStringLiteral("sight/playAlong");
const QString kPiecePlayAlongKey = QStringLiteral("scores/playAlong/%1");

// A piece's key: its path's hash, so no path is spelled in the settings'
// keys (a slash in it would open groups).
QString PlayAlongKey(const QString &piecePath)
{
    if (piecePath.isEmpty())
        return kGeneratedPlayAlongKey;
    // 16 hex digits of the hash are kept. The key follows the path and not the contents, so a
    // piece that is moved or renamed starts again from the defaults.
    return kPiecePlayAlongKey.arg(
        QString::fromLatin1(QCryptographicHash::hash(piecePath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)));
}

// Gives nothing when the text is missing, is no whole number or lies outside the bounds, both of
// which are included. The caller supplies the default, so a bad value is replaced and not pulled
// to the nearest bound.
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

namespace
{

const QString kLevelKey = QStringLiteral("sight/level");
const QString kTimeKey = QStringLiteral("sight/time");
const QString kRhythmKey = QStringLiteral("sight/rhythm");
const QString kIntervalKey = QStringLiteral("sight/interval");
const QString kTempoKey = QStringLiteral("sight/tempo");
const QString kHandsKey = QStringLiteral("sight/hands");
const QString kClefKey = QStringLiteral("sight/clef");

// As they are written in the file, in the order of SightHands.
const char *const kHandsNames[] = {"both", "right", "left"};

// The values as letters: w h q e d r t.
QString rhythmText(const RhythmChoice &r)
{
    // The letters always come out in the order of the table: half, quarter and dotted give "hqd".
    // rhythmOf accepts them in any order.
    QString text;
    const std::pair<bool, char> flags[] = {{r.whole, 'w'},  {r.half, 'h'},  {r.quarter, 'q'}, {r.eighth, 'e'},
                                           {r.dotted, 'd'}, {r.rests, 'r'}, {r.ties, 't'}};
    for (const auto &[on, letter] : flags)
        if (on)
            text += QLatin1Char(letter);
    return text;
}

std::optional<RhythmChoice> rhythmOf(const QString &text)
{
    // These two are switched off by name so that a text without w or h leaves them off, whatever
    // the type's own defaults are.
    RhythmChoice r{.whole = false, .half = false};
    for (QChar c : text) {
        switch (c.toLatin1()) {
        case 'w':
            r.whole = true;
            break;
        case 'h':
            r.half = true;
            break;
        case 'q':
            r.quarter = true;
            break;
        case 'e':
            r.eighth = true;
            break;
        case 'd':
            r.dotted = true;
            break;
        case 'r':
            r.rests = true;
            break;
        case 't':
            r.ties = true;
            break;
        default:
            // One unknown letter rejects the whole text, so the caller keeps the preset's rhythm
            // and not half of a stored one.
            return std::nullopt;
        }
    }
    // A bar must be fillable: at least one value.
    if (!(r.whole || r.half || r.quarter || r.eighth))
        return std::nullopt;
    return r;
}

} // namespace

// The number is checked against the enum's ends before the cast. A missing or unreadable level
// becomes Entry, which then also decides the preset that LoadSightSettings starts from.
SightLevel LoadSightLevel(const SettingsStore &store)
{
    bool ok = false;
    const int level = store.value(kLevelKey).toInt(&ok);
    return ok && level >= 0 && level <= int(SightLevel::Advanced) ? SightLevel(level) : SightLevel::Entry;
}

// Starts from the stored level's preset and replaces each setting whose stored text is valid. One
// bad entry therefore costs only itself.
SightSettings LoadSightSettings(const SettingsStore &store)
{
    SightSettings s = SightLevelSettings(LoadSightLevel(store));
    // Compares the text with the signatures on offer and parses nothing, so any other signature
    // leaves the preset's.
    for (const TimeSignature &t : OfferedTimeSignatures())
        if (store.value(kTimeKey) == t.text())
            s.time = t;
    if (const std::optional<RhythmChoice> r = rhythmOf(store.value(kRhythmKey));
        r && !store.value(kRhythmKey).isEmpty())
        s.rhythm = *r;
    bool ok = false;
    const int interval = store.value(kIntervalKey).toInt(&ok);
    if (ok && interval >= 2 && interval <= 8)
        s.largestInterval = interval;
    // toInt sets `ok` anew, so a bad interval above does not spoil the tempo.
    const int tempo = store.value(kTempoKey).toInt(&ok);
    if (ok && tempo >= kSlowestTempo && tempo <= kFastestTempo)
        s.tempo = tempo;
    // The position in the table is the SightHands value, so the names must stay in the enum's
    // order.
    for (int h = 0; h < int(std::size(kHandsNames)); ++h)
        if (store.value(kHandsKey) == QLatin1String(kHandsNames[h]))
            s.hands = SightHands(h);
    if (store.value(kClefKey) == QLatin1String("treble"))
        s.clef = Clef::Treble;
    else if (store.value(kClefKey) == QLatin1String("bass"))
        s.clef = Clef::Bass;
    return s;
}

void SaveSightSettings(SettingsStore &store, SightLevel level, const SightSettings &settings)
{
    store.setValue(kLevelKey, QString::number(int(level)));
    store.setValue(kTimeKey, settings.time.text());
    store.setValue(kRhythmKey, rhythmText(settings.rhythm));
    store.setValue(kIntervalKey, QString::number(settings.largestInterval));
    store.setValue(kTempoKey, QString::number(settings.tempo));
    // Indexed by the enum value, so a new SightHands value needs its name in the table first.
    store.setValue(kHandsKey, QLatin1String(kHandsNames[int(settings.hands)]));
    // No chosen clef is written as empty text, which the loader takes for neither name. Skipping
    // the write would let an earlier "bass" come back.
    store.setValue(kClefKey, !settings.clef                 ? QString()
                             : *settings.clef == Clef::Bass ? QStringLiteral("bass")
                                                            : QStringLiteral("treble"));
}

SightChoices LoadSightChoices(const SettingsStore &store)
{
    SightChoices c;
    c.level = LoadSightLevel(store);
    c.settings = LoadSightSettings(store);
    // Anything but "follow", a missing value included, means Wait.
    c.mode = store.value(kModeKey) == QLatin1String("follow") ? SightMode::Follow : SightMode::Wait;
    c.readAhead = numberIn(store, kReadAheadKey, 0, kMostReadAhead).value_or(0);
    c.adaptReadAhead = store.value(kReadAheadRunKey) == QLatin1String("1");
    c.hidePlayed = store.value(kHidePlayedKey) == QLatin1String("1");
    c.straightOn = store.value(kStraightOnKey) == QLatin1String("1");
    // A stored 130 is read as 100, not as the upper bound of 120.
    c.tempoPercent =
        numberIn(store, kTempoPercentKey, SightChoices::kFewestTempoPercent, SightChoices::kMostTempoPercent)
            .value_or(100);
    // Compared with "0", unlike the other switches, because the clicks are on by default: a
    // missing value must read as on.
    c.clicks = store.value(kClicksKey) != QLatin1String("0");
    c.accelerando = store.value(kAccelerandoKey) == QLatin1String("1");
    c.accelerandoStart = numberIn(store, kAccelerandoStartKey, SightChoices::kFewestTempoPercent, 100).value_or(60);
    // The list is stored newest first, so keeping the first of any duplicates and stopping at the
    // limit drops the oldest entries.
    for (const QString &path : store.value(kRecentScoresKey).split(u'\n', Qt::SkipEmptyParts))
        if (!c.recentScores.contains(path) && c.recentScores.size() < SightChoices::kMostRecentScores)
            c.recentScores << path;
    return c;
}

void SaveSightChoices(SettingsStore &store, const SightChoices &c)
{
    SaveSightSettings(store, c.level, c.settings);
    store.setValue(kModeKey, c.mode == SightMode::Follow ? QStringLiteral("follow") : QStringLiteral("wait"));
    // Clamped before writing, because the loader answers a number out of bounds with the default:
    // a value just past the limit would otherwise come back as 0.
    store.setValue(kReadAheadKey, QString::number(std::clamp(c.readAhead, 0, kMostReadAhead)));
    store.setValue(kReadAheadRunKey, flag(c.adaptReadAhead));
    store.setValue(kHidePlayedKey, flag(c.hidePlayed));
    store.setValue(kStraightOnKey, flag(c.straightOn));
    store.setValue(kTempoPercentKey, QString::number(std::clamp(c.tempoPercent, SightChoices::kFewestTempoPercent,
                                                                SightChoices::kMostTempoPercent)));
    store.setValue(kRecentScoresKey, c.recentScores.join(u'\n'));
    store.setValue(kClicksKey, flag(c.clicks));
    store.setValue(kAccelerandoKey, flag(c.accelerando));
    store.setValue(kAccelerandoStartKey,
                   QString::number(std::clamp(c.accelerandoStart, SightChoices::kFewestTempoPercent, 100)));
}

// Works on its own copy of the list. Removing the path before putting it in front moves a score
// opened again instead of listing it twice: a, b, c with b gives b, a, c.
QStringList WithRecentScore(QStringList recent, const QString &path)
{
    recent.removeAll(path);
    recent.prepend(path);
    // A loop and not a single removal, so a list that came in too long is cut to the limit as
    // well.
    while (recent.size() > SightChoices::kMostRecentScores)
        recent.removeLast();
    return recent;
}

PlayAlong LoadPlayAlong(const SettingsStore &store, const QString &piecePath)
{
    // "on;volume;off voices" as in "1;80;1/0 0/2".
    PlayAlong p;
    // Empty parts are kept here on purpose: with no voice turned off the text is "1;80;", which
    // still has to give three fields. A missing entry gives one field and so the defaults.
    const QStringList fields = store.value(PlayAlongKey(piecePath)).split(u';');
    if (fields.size() != 3)
        return p;
    if (fields[0] == QStringLiteral("0") || fields[0] == QStringLiteral("1"))
        p.on = fields[0] == QStringLiteral("1");
    bool ok = false;
    const int volume = fields[1].toInt(&ok);
    if (ok && volume >= 0 && volume <= 100)
        p.volume = volume;
    // Skipping empty parts turns an empty third field into no voices at all. Names longer than 16
    // characters are dropped one by one, and the rest of the list stays.
    for (const QString &voice : fields[2].split(u' ', Qt::SkipEmptyParts))
        if (voice.size() <= 16)
            p.off << voice;
    return p;
}

void SavePlayAlong(SettingsStore &store, const QString &piecePath, const PlayAlong &p)
{
    // The voices are joined with spaces and the fields with semicolons, so a voice name must
    // contain neither. Playing on, volume 130 and the voices 1/0 and 0/2 off are written as
    // "1;100;1/0 0/2".
    store.setValue(PlayAlongKey(piecePath),
                   QStringLiteral("%1;%2;%3").arg(flag(p.on)).arg(std::clamp(p.volume, 0, 100)).arg(p.off.join(u' ')));
}
