// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/answerrecord.h"

#include "practice/sightsession.h"

#include <QList>

#include <algorithm>

namespace
{

// Builds the same kind of record from the answers of every practice mode. The drill's texts are
// parsed back into notes, an exercise's result is taken over as it is, and a sight-reading note is
// put together from the session's state and the events of its line. Nothing is kept between calls.
// The sight-reading functions index straight into the session, so the note number has to be valid,
// and SightNoteDecided tells when a note is ready for SightNoteAnswer.
constexpr char kLetters[] = "CDEFGAB";
constexpr char16_t kSharp = 0x266F;
constexpr char16_t kFlat = 0x266D;

bool parseNote(QStringView text, StaffNote &note)
{
    if (text.size() < 2)
        return false;
    // The search stops after the seven letters, so the closing zero of the array can't match;
    // toLatin1() gives 0 for a character outside Latin-1.
    const char *letter = std::char_traits<char>::find(kLetters, 7, char(text.front().toLatin1()));
    if (!letter)
        return false;
    int accidental = 0;
    QStringView rest = text.mid(1);
    if (rest.front() == QChar(kSharp) || rest.front() == QChar(kFlat)) {
        accidental = rest.front() == QChar(kSharp) ? 1 : -1;
        rest = rest.mid(1);
    }
    bool ok = false;
    const int octave = rest.toInt(&ok);
    // The octave is exactly one digit. The size check turns away "+4" and "04", which toInt()
    // accepts; after a bare "C♯" nothing is left and toInt() itself fails.
    if (!ok || octave < 0 || octave > 9 || rest.size() != 1)
        return false;
    note = StaffNote::of(*letter, octave, accidental);
    return true;
}

// An offset is kept as an int; a key answers a note within a bar or two of
// its beat, so a minute either side bounds it with room to spare.
constexpr std::int64_t kFarthestOffsetMs = 60000;

} // namespace

bool ParseSpelling(const QString &spelling, std::vector<StaffNote> &notes)
{
    notes.clear();
    // split() keeps empty parts, so "C4-" and an empty text both fail in parseNote. On failure the
    // list is emptied, and the caller never sees half a chord.
    for (QStringView part : QStringView(spelling).split(QLatin1Char('-'))) {
        StaffNote note;
        if (!parseNote(part, note)) {
            notes.clear();
            return false;
        }
        notes.push_back(note);
    }
    return !notes.empty();
}

std::optional<AnswerRecord> DrillAnswer(const QString &askedNote, const QString &keyName, qint64 responseMs,
                                        AnswerSource source)
{
    std::vector<StaffNote> asked;
    if (!ParseSpelling(askedNote, asked) || asked.size() != 1)
        return std::nullopt;
    AnswerRecord out;
    out.result.question.notes = asked;
    // A black key is named after the white key below it: "#F4" is F♯4.
    std::vector<StaffNote> key;
    const bool black = keyName.startsWith(QLatin1Char('#'));
    // "#F4" is parsed as F4 and raised by a semitone. A key name that can't be parsed still gives
    // a record, only without a struck key.
    if (ParseSpelling(black ? keyName.mid(1) : keyName, key) && key.size() == 1)
        out.result.struck = {{key.front().midi() + (black ? 1 : 0), responseMs}};
    // Compared as text: the asked note has parsed and so starts with a letter, which means a black
    // key's name, starting with "#", never equals it.
    out.result.right = keyName == askedNote;
    out.result.responseMs = responseMs;
    out.clef = Clef::Treble;
    out.source = source;
    return out;
}

AnswerRecord ExerciseAnswer(const QuestionResult &result, AnswerSource source)
{
    const Question &q = result.question;
    const Clef clef = q.notes.empty() ? q.clef : q.staffOf(q.notes.front());
    return {result, clef, source, std::nullopt};
}

bool SightNoteDecided(const SightSession &line, int note)
{
    const SightNote &n = line.notes()[std::size_t(note)];
    return n.decided() && !(line.mode() == SightMode::Wait && !n.playedMidi);
}

AnswerRecord SightNoteAnswer(const SightSession &line, int note, const Question &where, AnswerSource source,
                             const std::optional<SightPlace> &place)
{
    const auto &notes = line.notes();
    const SightNote &n = notes[std::size_t(note)];
    const SightEvent &e = line.line().events[std::size_t(n.event)];
    const bool follow = line.mode() == SightMode::Follow;
    AnswerRecord a;
    QuestionResult &r = a.result;
    for (int k : n.events)
        for (const StaffNote &h : line.line().events[std::size_t(k)].heads())
            r.question.notes.push_back(h);
    // The heads were gathered event by event, so they are put in pitch order here and the first is
    // the lowest, as ExerciseAnswer takes it to be.
    std::sort(r.question.notes.begin(), r.question.notes.end(),
              [](const StaffNote &x, const StaffNote &y) { return x.midi() < y.midi(); });
    r.question.clef = where.clef;
    r.question.grandStaff = where.grandStaff;
    r.question.key = line.line().key;
    // Its time: from the note before it until its key came.
    const std::int64_t since =
        note == 0 ? (follow ? -line.beatMs() : 0)
                  : (follow ? notes[std::size_t(note - 1)].dueMs : notes[std::size_t(note - 1)].answeredAtMs);
    // With a beat of 1000 ms in 跟拍模式, a first note played at 50 counts from -1000 and took 1050
    // ms. A key can also come before the previous note's beat, say at 950 when that was due at
    // 1000; the -50 is then kept as 0.
    r.responseMs = std::max<std::int64_t>(0, (n.missed ? n.deadlineMs : n.answeredAtMs) - since);
    // Each key is stored with the time of the whole answer, so these times don't tell when the
    // single wrong keys were struck.
    for (int wrong : n.wrongMidis)
        r.struck.push_back({wrong, r.responseMs});
    for (int key : n.playedKeys)
        r.struck.push_back({key, r.responseMs});
    // Used only when no played keys are listed; otherwise the same key could be stored twice.
    if (n.playedKeys.empty() && n.playedMidi)
        r.struck.push_back({*n.playedMidi, r.responseMs});
    r.right = line.readRight(note);
    r.timedOut = n.missed;
    // The clef comes from the note of the event `n.event` names, which needn't be the lowest head
    // gathered above. The question's clef and staff have to be filled in before this call.
    a.clef = r.question.staffOf(*e.note);
    a.source = source;
    SightAnswer sight;
    sight.tempo = line.tempo();
    sight.readAhead = line.readAhead();
    sight.followed = follow;
    // Without an offset the field stays empty, since 0 would read as exactly on the beat. The
    // clamp comes before the narrowing to int.
    if (n.offsetMs)
        sight.offsetMs = int(std::clamp<std::int64_t>(*n.offsetMs, -kFarthestOffsetMs, kFarthestOffsetMs));
    // Timing alone isn't enough: a wrong note that came on its beat is not counted as on time.
    sight.onTime = n.right && n.timing == Timing::OnTime;
    if (place) {
        sight.piece = place->piece;
        sight.bar = place->bar;
    }
    a.sight = sight;
    return a;
}
