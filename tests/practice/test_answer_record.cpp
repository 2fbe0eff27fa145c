// SPDX-License-Identifier: GPL-3.0-or-later
// What each mode keeps of an answer, as one table: the drill's asked note and
// key, the listening drill's, an exercise's result under the staff its lowest
// note is written on, and each note of a sight-reading line in 等待模式 and
// 跟拍模式, with its time from the note before, its keys wrong ones first, its
// timing and the piece and bar it came from.

#include "practice/answerrecord.h"
#include "practice/modes.h"
#include "practice/sightsession.h"

#include <QStringList>
#include <QTest>
#include <QVariant>

Q_DECLARE_METATYPE(HistoryMode)
Q_DECLARE_METATYPE(SightMode)
Q_DECLARE_METATYPE(AnswerSource)
Q_DECLARE_METATYPE(Clef)

namespace
{

// The staff an exercise question is written on.
enum class Staff { Treble, Bass, Grand };

// C4, D4, E4 quarters, then a chord of C3 and G3: one bar of 4/4 in G major.
// At 60 a beat is 1000 ms, so the notes are due at 0, 1000, 2000 and 3000 ms
// and each is missed 500 ms after its beat.
SightLine fixedLine()
{
    SightLine line;
    line.time = {4, 4};
    line.key = KeySignature(1);
    line.bars = 1;
    SightEvent chord = SightEvent::of(StaffNote::of('C', 3), 12, kQuarter);
    chord.more = {StaffNote::of('G', 3)};
    line.events = {
        SightEvent::of(StaffNote::of('C', 4), 0, kQuarter),
        SightEvent::of(StaffNote::of('D', 4), 4, kQuarter),
        SightEvent::of(StaffNote::of('E', 4), 8, kQuarter),
        chord,
    };
    return line;
}
constexpr int kTempo = 60;
constexpr int kReadAhead = 2;

// "60@400 62@1500": keys struck at those times; "!3600": the line's clock
// moved on to then (跟拍模式 misses what is past its deadline).
void play(SightSession &session, const QString &script)
{
    for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'!')) {
            session.advanceTo(step.mid(1).toLongLong());
            continue;
        }
        const QStringList keyAt = step.split(u'@');
        session.press(keyAt[0].toInt(), keyAt[1].toLongLong());
    }
}

QString keysOf(const std::vector<Strike> &struck)
{
    QStringList keys;
    for (const Strike &s : struck)
        keys << QString::number(s.midi);
    return keys.join(u',');
}

QuestionResult exerciseResult(const QString &spelling, Staff staff, const QString &keys, bool right, bool timedOut,
                              int responseMs)
{
    QuestionResult r;
    ParseSpelling(spelling, r.question.notes);
    r.question.clef = staff == Staff::Bass ? Clef::Bass : Clef::Treble;
    r.question.grandStaff = staff == Staff::Grand;
    for (const QString &k : keys.split(u',', Qt::SkipEmptyParts))
        r.struck.push_back({k.toInt(), responseMs});
    r.right = right;
    r.timedOut = timedOut;
    r.responseMs = responseMs;
    return r;
}

// A row: what was asked and played (the drill's asked note and key name;
// an exercise's question and keys struck; a sight-reading line's script and
// the note kept), and what is kept of it.
struct Given {
    HistoryMode mode = HistoryMode::Drill;
    SightMode sightMode = SightMode::Wait;
    AnswerSource source = AnswerSource::Mouse;
    QString asked{};
    QString played{};
    Staff staff = Staff::Treble;
    int note = 0;
    int givenMs = 0;
};
struct Kept {
    bool kept = true;
    QString chord{};
    Clef clef = Clef::Treble;
    bool right = false;
    bool timedOut = false;
    QString struck{};
    int responseMs = 0;
    std::optional<int> offsetMs{};
    bool onTime = false;
    // Also what a line from a score is given.
    QString piece{};
    QString bar{};
};

void row(const char *name, const Given &g, const Kept &k)
{
    QTest::newRow(name) << g.mode << g.sightMode << g.source << g.asked << g.played << g.staff << g.note << g.givenMs
                        << k.kept << k.chord << k.clef << k.right << k.timedOut << k.struck << k.responseMs
                        << (k.offsetMs ? QVariant(*k.offsetMs) : QVariant()) << k.onTime << k.piece << k.bar;
}

} // namespace

Q_DECLARE_METATYPE(Staff)

class AnswerRecordTest : public QObject
{
    Q_OBJECT
  private slots:
    void eachModeKeepsItsAnswer_data()
    {
        QTest::addColumn<HistoryMode>("mode");
        QTest::addColumn<SightMode>("sightMode");
        QTest::addColumn<AnswerSource>("source");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("played");
        QTest::addColumn<Staff>("staff");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("givenMs");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("chord");
        QTest::addColumn<Clef>("clef");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("struck");
        QTest::addColumn<int>("responseMs");
        QTest::addColumn<QVariant>("offsetMs");
        QTest::addColumn<bool>("onTime");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("bar");

        const auto B = Clef::Bass;
        const auto midi = AnswerSource::MidiKeyboard;

        // The drill: natural notes on the treble staff, a key by its name.
        row("练习: the right white key", {.asked = "C4", .played = "C4", .givenMs = 1234},
            {.chord = "C4", .right = true, .struck = "60", .responseMs = 1234});
        row("练习: a white key beside it", {.asked = "C4", .played = "D4", .givenMs = 1234},
            {.chord = "C4", .struck = "62", .responseMs = 1234});
        row("练习: the black key above, #F4",
            {.source = AnswerSource::ComputerKeyboard, .asked = "F4", .played = "#F4", .givenMs = 900},
            {.chord = "F4", .struck = "66", .responseMs = 900});
        row("练习: top of the keyboard", {.asked = "A6", .played = "C7", .givenMs = 1234},
            {.chord = "A6", .struck = "96", .responseMs = 1234});
        row("练习: nothing asked yet", {.asked = "", .played = "C4", .givenMs = 1234}, {.kept = false});
        row("听音练习: a MIDI key",
            {.mode = HistoryMode::ListeningDrill, .source = midi, .asked = "G4", .played = "G4", .givenMs = 2500},
            {.chord = "G4", .right = true, .struck = "67", .responseMs = 2500});

        // The exercises: under the staff the lowest note is written on.
        row("强化训练: one note on the treble staff",
            {.mode = HistoryMode::Training,
             .source = AnswerSource::ComputerKeyboard,
             .asked = "A4",
             .played = "69",
             .givenMs = 1800},
            {.chord = "A4", .right = true, .struck = "69", .responseMs = 1800});
        row("综合测试: one note on the bass staff",
            {.mode = HistoryMode::Test, .asked = "B2", .played = "47", .staff = Staff::Bass, .givenMs = 2100},
            {.chord = "B2", .clef = B, .right = true, .struck = "47", .responseMs = 2100});
        row("强化训练: a wrong chord from B3 on the grand staff",
            {.mode = HistoryMode::Training,
             .source = midi,
             .asked = "B3-D4-G4",
             .played = "59,62,65",
             .staff = Staff::Grand,
             .givenMs = 3200},
            {.chord = "B3-D4-G4", .clef = B, .struck = "59,62,65", .responseMs = 3200});
        row("今日练习: a chord from C4 on the grand staff",
            {.mode = HistoryMode::Daily,
             .source = midi,
             .asked = "C4-E4-G4",
             .played = "60,64,67",
             .staff = Staff::Grand,
             .givenMs = 2700},
            {.chord = "C4-E4-G4", .right = true, .struck = "60,64,67", .responseMs = 2700});
        row("强化训练: out of time", {.mode = HistoryMode::Training, .asked = "D5", .played = "", .givenMs = 4000},
            {.chord = "D5", .timedOut = true, .struck = "", .responseMs = 4000});

        // 视奏 in 等待模式: the time from the note before's key (the first
        // note's from the line's showing); a note waits for its key.
        const auto sight = HistoryMode::SightReading;
        const QString waited = "60@400 65@900 64@1100 62@1500 64@1800 55@2600 48@2700";
        row("等待模式: the first note", {.mode = sight, .played = waited, .staff = Staff::Grand, .note = 0},
            {.chord = "C4", .right = true, .struck = "60", .responseMs = 400});
        row("等待模式: wrong keys first, from a score",
            {.mode = sight, .source = midi, .played = waited, .staff = Staff::Grand, .note = 1},
            {.chord = "D4", .struck = "65,64,62", .responseMs = 1100, .piece = "小步舞曲", .bar = "12"});
        row("等待模式: a chord, from its first key",
            {.mode = sight, .source = midi, .played = waited, .staff = Staff::Grand, .note = 3},
            {.chord = "C3-G3", .clef = B, .right = true, .struck = "55,48", .responseMs = 800});
        row("等待模式: half a chord waits",
            {.mode = sight, .played = "60@400 62@500 64@600 48@700", .staff = Staff::Grand, .note = 3},
            {.kept = false});

        // 视奏 in 跟拍模式: the time from the note before's beat (the first
        // note's from the beat counted just before the line).
        const auto F = SightMode::Follow;
        const auto mic = AnswerSource::Microphone;
        const QString followed = "60@30 62@850 64@2200 !3600";
        row("跟拍模式: the first note, on time",
            {.mode = sight, .sightMode = F, .source = mic, .played = followed, .staff = Staff::Grand, .note = 0},
            {.chord = "C4", .right = true, .struck = "60", .responseMs = 1030, .offsetMs = 30, .onTime = true});
        row("跟拍模式: early",
            {.mode = sight, .sightMode = F, .source = mic, .played = followed, .staff = Staff::Grand, .note = 1},
            {.chord = "D4", .right = true, .struck = "62", .responseMs = 850, .offsetMs = -150});
        row("跟拍模式: late, from a score",
            {.mode = sight, .sightMode = F, .source = mic, .played = followed, .staff = Staff::Grand, .note = 2},
            {.chord = "E4",
             .right = true,
             .struck = "64",
             .responseMs = 1200,
             .offsetMs = 200,
             .piece = "小步舞曲",
             .bar = "13"});
        row("跟拍模式: a chord missed, until its deadline",
            {.mode = sight, .sightMode = F, .source = mic, .played = followed, .staff = Staff::Grand, .note = 3},
            {.chord = "C3-G3", .clef = B, .timedOut = true, .struck = "", .responseMs = 1500});
        row("跟拍模式: a wrong key on the beat is not 准",
            {.mode = sight, .sightMode = F, .source = midi, .played = "61@20", .staff = Staff::Grand, .note = 0},
            {.chord = "C4", .struck = "61", .responseMs = 1020, .offsetMs = 20});
        row("跟拍模式: not yet due",
            {.mode = sight, .sightMode = F, .played = "60@30 !1400", .staff = Staff::Grand, .note = 1},
            {.kept = false});
    }
    void eachModeKeepsItsAnswer()
    {
        QFETCH(HistoryMode, mode);
        QFETCH(SightMode, sightMode);
        QFETCH(AnswerSource, source);
        QFETCH(QString, asked);
        QFETCH(QString, played);
        QFETCH(Staff, staff);
        QFETCH(int, note);
        QFETCH(int, givenMs);
        QFETCH(bool, kept);
        QFETCH(QString, chord);
        QFETCH(Clef, clef);
        QFETCH(bool, right);
        QFETCH(bool, timedOut);
        QFETCH(QString, struck);
        QFETCH(int, responseMs);
        QFETCH(QVariant, offsetMs);
        QFETCH(bool, onTime);
        QFETCH(QString, piece);
        QFETCH(QString, bar);

        std::optional<AnswerRecord> a;
        Question where;
        switch (mode) {
        case HistoryMode::Drill:
        case HistoryMode::ListeningDrill:
            a = DrillAnswer(asked, played, givenMs, source);
            break;
        case HistoryMode::SightReading: {
            SightSession session(fixedLine(), sightMode, kTempo, kReadAhead);
            play(session, played);
            QCOMPARE(SightNoteDecided(session, note), kept);
            if (!kept)
                return;
            where.grandStaff = staff == Staff::Grand;
            const std::optional<SightPlace> place =
                piece.isEmpty() ? std::nullopt : std::optional<SightPlace>(SightPlace{piece, bar});
            a = SightNoteAnswer(session, note, where, source, place);
            break;
        }
        default:
            a = ExerciseAnswer(exerciseResult(asked, staff, played, right, timedOut, givenMs), source);
            break;
        }
        QCOMPARE(a.has_value(), kept);
        if (!kept)
            return;
        QCOMPARE(a->result.question.name(), chord);
        QCOMPARE(a->clef, clef);
        QCOMPARE(a->source, source);
        QCOMPARE(a->result.right, right);
        QCOMPARE(a->result.timedOut, timedOut);
        QCOMPARE(keysOf(a->result.struck), struck);
        QCOMPARE(a->result.responseMs, responseMs);
        QCOMPARE(a->result.limitMs, 0);
        for (const Strike &s : a->result.struck)
            QCOMPARE(s.atMs, responseMs);

        QCOMPARE(a->sight.has_value(), mode == HistoryMode::SightReading);
        if (!a->sight)
            return;
        // A line's note is written as the window shows the line, in its key.
        QCOMPARE(a->result.question.grandStaff, where.grandStaff);
        QCOMPARE(a->result.question.key, KeySignature(1));
        const SightAnswer &s = *a->sight;
        QCOMPARE(s.tempo, kTempo);
        QCOMPARE(s.readAhead, kReadAhead);
        QCOMPARE(s.followed, sightMode == SightMode::Follow);
        QCOMPARE(s.offsetMs.has_value(), offsetMs.isValid());
        if (s.offsetMs)
            QCOMPARE(*s.offsetMs, offsetMs.toInt());
        QCOMPARE(s.onTime, onTime);
        QCOMPARE(s.piece, piece);
        QCOMPARE(s.bar, bar);
    }
};

QTEST_GUILESS_MAIN(AnswerRecordTest)
#include "test_answer_record.moc"
