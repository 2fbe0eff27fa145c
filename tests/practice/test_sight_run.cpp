// SPDX-License-Identifier: GPL-3.0-or-later
// A sight-reading run driven by a clock and keys the test moves: lines one
// after another on one beat grid (a bar counted in, or none with "连续"),
// every note written the moment it is decided, the pause that misses
// nothing, and the run's summary of what was played.

#include "fakes.h"
#include "practice/sightrun.h"
#include "practice/timesource.h"

#include <QStringList>
#include <QTest>

#include <deque>

namespace
{

// C4 D4 E4 F4 quarters (or G4 A4 B4 C5 from 67): one bar of 4/4.
SightLine barOfQuarters(int firstMidi = 60)
{
    SightLine line;
    line.time = {4, 4};
    line.bars = 1;
    const std::pair<char, int> notes[2][4] = {{{'C', 4}, {'D', 4}, {'E', 4}, {'F', 4}},
                                              {{'G', 4}, {'A', 4}, {'B', 4}, {'C', 5}}};
    for (int i = 0; i < 4; ++i) {
        const auto &[letter, octave] = notes[firstMidi == 67 ? 1 : 0][i];
        line.events.push_back(SightEvent::of(StaffNote::of(letter, octave), i * kQuarter, kQuarter));
    }
    return line;
}

// Two chords of both hands, halves on the grand staff: C5 over C3, then F4
// over B2 (events 0 and 1, then 2 and 3).
SightLine chordsOfBothHands()
{
    SightLine line;
    line.time = {4, 4};
    line.bars = 1;
    const auto at = [](char letter, int octave, int start, Clef staff) {
        SightEvent e = SightEvent::of(StaffNote::of(letter, octave), start, kHalf);
        e.staff = staff;
        return e;
    };
    line.events = {at('C', 5, 0, Clef::Treble), at('C', 3, 0, Clef::Bass), at('F', 4, kHalf, Clef::Treble),
                   at('B', 2, kHalf, Clef::Bass)};
    return line;
}

// Lines handed out as the test lays them down; none once they are used up.
struct ListedLines final : SightLineSource {
    std::deque<SightRunLine> lines;
    int played = 0;
    void add(const SightLine &line, int tempo = 120, QString piece = {}, std::vector<QString> bars = {})
    {
        SightRunLine l;
        l.line = line;
        l.tempo = tempo;
        l.piece = std::move(piece);
        l.bars = std::move(bars);
        lines.push_back(l);
    }
    std::optional<SightRunLine> next(SightMode) override
    {
        if (lines.empty())
            return std::nullopt;
        SightRunLine l = lines.front();
        lines.pop_front();
        return l;
    }
    void linePlayed() override { ++played; }
    // "渐快": each line listed is a pass of its own, at `percent`.
    bool passes = false;
    int percent = 60;
    bool lastOfPass() const override { return passes; }
    int tempoPercent() const override { return percent; }
    void setTempoPercent(int p) override { percent = p; }
};

// "on 60@9" "off 60@10": the messages handed over, the key and its time.
QString Said(const std::vector<TimedMessage> &messages)
{
    QStringList out;
    for (const TimedMessage &m : messages)
        out << QStringLiteral("%1 %2@%3")
                   .arg(m.message.kind() == 0x90 ? QStringLiteral("on") : QStringLiteral("off"))
                   .arg(m.message.data1)
                   .arg(m.at);
    return out.join(u' ');
}

// The bass under barOfQuarters: a whole C3, two eighths on the second beat,
// E3 on the fourth.
std::vector<AccompanimentNote> bassUnderTheBar()
{
    return {{0, 16, 48, 2, 80}, {4, 2, 55, 2, 80}, {6, 2, 57, 2, 80}, {12, 4, 52, 2, 80}};
}

struct Kept final : SightAnswers {
    int begun = 0;
    int ended = 0;
    std::vector<AnswerRecord> answers;
    void begin() override { ++begun; }
    void record(const AnswerRecord &a) override { answers.push_back(a); }
    void end() override { ++ended; }
};

int midiOf(const SightSession &s, int note)
{
    return s.notes()[std::size_t(note)].keys.front();
}

} // namespace

class SightRunTest : public QObject
{
    Q_OBJECT
    ManualTimeSource clock;
    FakeMetronome clicks;
    Kept kept;
    ListedLines lines;

    SightRun::Options follow(bool straightOn = false) { return {SightMode::Follow, 0, false, straightOn}; }
    // The first click of the last plan is heard now; the run takes it.
    void hearClicks(SightRun &run)
    {
        clicks.heardUs = clock.nowUs();
        run.tick();
    }
    // Plays every note of the line on its beat and lets the line end.
    SightRun::Events playLineOnTheBeat(SightRun &run)
    {
        const std::int64_t start = *run.lineStartUs();
        const SightSession &s = *run.session();
        for (int i = 0; i < int(s.notes().size()); ++i) {
            clock.setUs(start + s.notes()[std::size_t(i)].dueMs * 1000);
            run.press(midiOf(s, i), clock.nowUs(), AnswerSource::MidiKeyboard);
        }
        clock.setUs(start + s.lineMs() * 1000);
        return run.tick();
    }

  private slots:
    void init()
    {
        clock.set(1000);
        clicks = FakeMetronome();
        kept = Kept();
        lines = ListedLines();
    }

    // Each note reaches the history as it is decided, not when its line
    // ends: a run killed in the middle of a line keeps what was played.
    void eachNoteIsWrittenAsItIsDecided()
    {
        lines.add(barOfQuarters());
        lines.add(barOfQuarters(67));
        SightRun run(clock, nullptr, &kept);
        SightRun::Events e = run.start(lines, {SightMode::Wait, 0, false, false});
        QVERIFY(e.newLine);
        QCOMPARE(kept.begun, 1);
        // A wrong key decides nothing in 等待模式: the note waits for its key.
        run.press(61, 0, AnswerSource::ComputerKeyboard);
        QCOMPARE(kept.answers.size(), std::size_t(0));
        clock.advance(700);
        run.press(60, 0, AnswerSource::MidiKeyboard);
        QCOMPARE(kept.answers.size(), std::size_t(1));
        QVERIFY(!kept.answers[0].result.right); // found after a wrong key: not read right
        QCOMPARE(kept.answers[0].result.responseMs, 700);
        QCOMPARE(kept.answers[0].source, AnswerSource::MidiKeyboard);
        run.press(62, 0, AnswerSource::MidiKeyboard);
        QCOMPARE(kept.answers.size(), std::size_t(2));
        QVERIFY(kept.answers[1].result.right);
        run.press(64, 0, AnswerSource::MidiKeyboard);
        e = run.press(65, 0, AnswerSource::MidiKeyboard);
        QVERIFY(e.lineDone && e.newLine);
        QVERIFY2(e.lineText.startsWith(QStringLiteral("上一行：3/4 个音一次弹对")), qPrintable(e.lineText));
        QCOMPARE(kept.answers.size(), std::size_t(4));
        QCOMPARE(lines.played, 1);
        QCOMPARE(run.linesPlayed(), 1);
        // Nothing is written twice when the run ends.
        run.stop();
        QCOMPARE(kept.answers.size(), std::size_t(4));
        QCOMPARE(kept.ended, 1);
    }

    // A wrong key in a chord of both hands reddens the note of the hand it
    // was meant for, and the run names the key struck.
    void aWrongKeyMarksTheNoteItWasTakenFor_data()
    {
        QTest::addColumn<bool>("followed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("red");
        QTest::addColumn<QString>("said");
        const QString c3 = QStringLiteral("按了 D3，红色的音是 C3");
        QTest::newRow("等待: treble right, then a step above the bass")
            << false << QList<int>{72, 50} << QList<int>{1} << c3;
        QTest::newRow("等待: a step above the bass, before the treble")
            << false << QList<int>{50, 72, 48} << QList<int>{1} << c3;
        QTest::newRow("等待: a step below the treble")
            << false << QList<int>{71} << QList<int>{0} << QStringLiteral("按了 B4，红色的音是 C5");
        QTest::newRow("等待: B3, nearer the bass")
            << false << QList<int>{59} << QList<int>{1} << QStringLiteral("按了 B3，红色的音是 C3");
        QTest::newRow("等待: C4, halfway, goes to the treble side of middle C")
            << false << QList<int>{60} << QList<int>{0} << QStringLiteral("按了 C4，红色的音是 C5");
        QTest::newRow("等待: G♯3, halfway below middle C, goes to the bass")
            << false << QList<int>{72, 48, 56} << QList<int>{3} << QStringLiteral("按了 #G3，红色的音是 B2");
        QTest::newRow("等待: the treble played, every wrong key is the bass's")
            << false << QList<int>{72, 71} << QList<int>{1} << QStringLiteral("按了 B4，红色的音是 C3");
        QTest::newRow("等待: both right") << false << QList<int>{48, 72} << QList<int>{} << QString();
        QTest::newRow("跟拍: treble right, then a step above the bass")
            << true << QList<int>{72, 50} << QList<int>{1} << c3;
        QTest::newRow("跟拍: a wrong bass key first, the treble never came")
            << true << QList<int>{50} << QList<int>{0, 1} << c3;
        QTest::newRow("跟拍: both right") << true << QList<int>{72, 48} << QList<int>{} << QString();
    }
    void aWrongKeyMarksTheNoteItWasTakenFor()
    {
        QFETCH(bool, followed);
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, red);
        QFETCH(QString, said);
        lines.add(chordsOfBothHands());
        SightRun run(clock, &clicks, &kept);
        run.start(lines, {followed ? SightMode::Follow : SightMode::Wait, 0, false, false});
        if (followed)
            hearClicks(run);
        QString last;
        for (int key : keys) {
            if (followed)
                clock.setUs(*run.lineStartUs() +
                            run.session()->notes()[std::size_t(run.session()->cursor())].dueMs * 1000);
            const SightRun::Events e = run.press(key, clock.nowUs(), AnswerSource::MidiKeyboard);
            if (!e.wrongKey.isEmpty())
                last = e.wrongKey;
        }
        QCOMPARE(last, said); // the last wrong key struck
        const std::set<int> wrong = run.wrongEvents();
        QCOMPARE(QList<int>(wrong.begin(), wrong.end()), red);
        // Each wrong key counts in the line's figures, in either way to play.
        QCOMPARE(run.session()->figures().wrongKeys, said.isEmpty() ? 0 : 1);
    }

    // 跟拍模式's figures account for every note: 准, 早, 晚, 漏弹 and 错键.
    void theFollowedLinesFiguresCountWrongKeys()
    {
        lines.add(barOfQuarters());
        lines.add(barOfQuarters());
        SightRun run(clock, &clicks, &kept);
        run.start(lines, follow());
        hearClicks(run);
        const std::int64_t start = *run.lineStartUs();
        const SightSession &s = *run.session();
        const auto at = [&](int note, int ms) { return start + (s.notes()[std::size_t(note)].dueMs + ms) * 1000; };
        clock.setUs(at(0, 0));
        run.press(60, clock.nowUs(), AnswerSource::MidiKeyboard); // C4 on the beat
        clock.setUs(at(1, -100));
        run.press(62, clock.nowUs(), AnswerSource::MidiKeyboard); // D4 early
        clock.setUs(at(2, 0));
        QCOMPARE(run.press(65, clock.nowUs(), AnswerSource::MidiKeyboard).wrongKey,
                 QStringLiteral("按了 F4，红色的音是 E4"));
        clock.setUs(start + s.lineMs() * 1000); // F4 let pass
        const SightRun::Events e = run.tick();
        QVERIFY(e.lineDone);
        QVERIFY2(e.lineText.startsWith(QStringLiteral(
                     "上一行：2/4 个音弹对（50%），其中准 1 个、早 1 个、晚 0 个；漏弹 1 个，错键 1 个\n")),
                 qPrintable(e.lineText));
    }

    // "换一行" in the middle of a line, then "结束": the summary counts the
    // notes played of the line left, which the history kept too.
    void aLineLeftCountsInTheSummary()
    {
        lines.add(barOfQuarters());
        lines.add(barOfQuarters());
        SightRun run(clock, nullptr, &kept);
        run.start(lines, {SightMode::Wait, 0, false, false});
        run.press(60, 0, AnswerSource::Mouse);
        run.press(62, 0, AnswerSource::Mouse);
        run.nextLine();
        const QString summary = run.stop();
        QVERIFY2(summary.startsWith(QStringLiteral("本次共 1 行、2 个音，弹对 2 个（100%）")), qPrintable(summary));
        QCOMPARE(kept.answers.size(), std::size_t(2));
        // A run with nothing played says so.
        lines.add(barOfQuarters());
        run.start(lines, {SightMode::Wait, 0, false, false});
        QCOMPARE(run.stop(), QStringLiteral("这次还没有弹完一个音。"));
    }

    // One grid for the whole run: the metronome is started once, and each
    // line begins on a bar of it, a bar after the line before or, with
    // "连续", straight after it.
    void linesFollowOnOneBeatGrid_data()
    {
        QTest::addColumn<bool>("straightOn");
        QTest::addColumn<int>("beatsBetween"); // from one line's end to the next's start
        QTest::newRow("a bar counted in between lines") << false << 4;
        QTest::newRow("连续: straight on") << true << 0;
    }
    void linesFollowOnOneBeatGrid()
    {
        QFETCH(bool, straightOn);
        QFETCH(int, beatsBetween);
        for (int i = 0; i < 4; ++i)
            lines.add(barOfQuarters());
        SightRun run(clock, &clicks, &kept);
        run.start(lines, follow(straightOn));
        QCOMPARE(clicks.started.size(), std::size_t(1));
        const ClickPlan plan = clicks.started.front();
        QCOMPARE(plan.beatMs, 500.0);
        QCOMPARE(plan.accentEvery, 4);
        QCOMPARE(plan.leadMs, SightRun::kLeadMs);
        QVERIFY(plan.beats >= SightRun::kGridBeats);
        // Keys before the first click is placed count for nothing.
        QVERIFY(!run.lineNowMs());
        run.press(60, clock.nowUs(), AnswerSource::MidiKeyboard);
        QVERIFY(!run.session()->notes()[0].decided());
        clock.advance(350);
        hearClicks(run);
        const std::int64_t firstClickUs = clock.nowUs();
        // The first line: a bar counted in.
        QCOMPARE(*run.lineStartUs(), firstClickUs + 2000 * 1000);
        std::int64_t expectStart = firstClickUs + 2000 * 1000;
        for (int line = 0; line < 3; ++line) {
            QCOMPARE(*run.lineStartUs(), expectStart);
            const SightRun::Events e = playLineOnTheBeat(run);
            QVERIFY(e.lineDone && e.newLine);
            expectStart += (4 + beatsBetween) * 500 * 1000;
        }
        // Still the one plan: the clicks never stopped between lines.
        QCOMPARE(clicks.started.size(), std::size_t(1));
        QCOMPARE(clicks.stops, 0);
        QCOMPARE(kept.answers.size(), std::size_t(12));
        for (const AnswerRecord &a : kept.answers)
            QVERIFY(a.result.right && a.sight && a.sight->onTime);
    }

    // A line left in the middle ("换一行"): the next begins a bar after the
    // next bar line of the running beat. A new tempo starts a grid of its own.
    void aLineLeftOrANewTempo()
    {
        lines.add(barOfQuarters());
        lines.add(barOfQuarters());
        lines.add(barOfQuarters(), 90);
        SightRun run(clock, &clicks, &kept);
        run.start(lines, follow());
        hearClicks(run);
        const std::int64_t firstClickUs = clock.nowUs();
        // Beat 5 (the line's second) has just begun: the next bar line is at
        // beat 8, the line starts a bar later, at 12.
        clock.setUs(firstClickUs + 5 * 500 * 1000 + 1000);
        run.tick();
        run.nextLine();
        QCOMPARE(clicks.started.size(), std::size_t(1));
        QCOMPARE(*run.lineStartUs(), firstClickUs + 12 * 500 * 1000);
        // Exactly on beat 8: that bar line, then a bar.
        clock.setUs(firstClickUs + 8 * 500 * 1000);
        run.nextLine();
        QCOMPARE(clicks.started.size(), std::size_t(2)); // 90 a minute: a new grid
        QCOMPARE(clicks.started.back().beatMs, 667.0);
        QVERIFY(!run.lineStartUs());
    }

    // Paused (the window hidden, another window has the keys): the clicks
    // stop, no note is missed however long it lasts, nothing is written;
    // resumed, a bar is counted in before the bar the cursor waits in.
    void aPauseMissesNothing()
    {
        SightLine two = barOfQuarters();
        two.bars = 2;
        for (int i = 0; i < 4; ++i)
            two.events.push_back(SightEvent::of(StaffNote::of('G', 4), 16 + i * kQuarter, kQuarter));
        lines.add(two);
        SightRun run(clock, &clicks, &kept);
        run.start(lines, follow());
        hearClicks(run);
        std::int64_t start = *run.lineStartUs();
        // The first bar played on its beats, then the window is left.
        for (int i = 0; i < 4; ++i) {
            clock.setUs(start + i * 500 * 1000);
            run.press(midiOf(*run.session(), i), clock.nowUs(), AnswerSource::MidiKeyboard);
        }
        clock.setUs(start + 2000 * 1000 + 100 * 1000);
        run.pause();
        QVERIFY(run.paused());
        QCOMPARE(clicks.stops, 1);
        clock.advance(60000);
        QCOMPARE(run.tick().lineDone, false);
        run.press(67, clock.nowUs(), AnswerSource::MidiKeyboard);
        QCOMPARE(run.session()->cursor(), 4);
        QCOMPARE(kept.answers.size(), std::size_t(4));

        run.resume();
        QVERIFY(!run.paused());
        QCOMPARE(clicks.started.size(), std::size_t(2));
        hearClicks(run);
        // The second bar (from 2 s into the line) comes a bar after the click;
        // the cursor waits on its first note meanwhile, not on the bar before.
        QCOMPARE(*run.lineStartUs() + 2000 * 1000, clock.nowUs() + 2000 * 1000);
        clock.advance(1500);
        QCOMPARE(run.cursorEvent(), std::optional<int>(run.session()->notes()[4].event));
        start = *run.lineStartUs();
        clock.setUs(start + run.session()->notes()[4].dueMs * 1000 + 10 * 1000);
        run.press(67, clock.nowUs(), AnswerSource::MidiKeyboard);
        QCOMPARE(kept.answers.size(), std::size_t(5));
        QCOMPARE(kept.answers.back().sight->offsetMs, std::optional<int>(10));
        // Paused again and ended: the notes never reached are not written.
        run.pause();
        run.stop();
        QCOMPARE(kept.answers.size(), std::size_t(5));
    }

    // A key's time on the line's clock: rounded to the nearest millisecond,
    // the same way the clock's own time is.
    void keyTimesRoundToTheNearestMillisecond_data()
    {
        QTest::addColumn<int>("lateUs");
        QTest::addColumn<int>("offsetMs");
        QTest::newRow("499 µs late: on the beat") << 499 << 0;
        QTest::newRow("500 µs late: 1 ms") << 500 << 1;
        QTest::newRow("500 µs early: -1 ms") << -500 << -1;
        QTest::newRow("499 µs early: on the beat") << -499 << 0;
    }
    void keyTimesRoundToTheNearestMillisecond()
    {
        QFETCH(int, lateUs);
        QFETCH(int, offsetMs);
        lines.add(barOfQuarters());
        SightRun run(clock, &clicks, &kept);
        run.start(lines, follow());
        hearClicks(run);
        run.press(60, *run.lineStartUs() + lateUs, AnswerSource::MidiKeyboard);
        QCOMPARE(run.session()->notes()[0].offsetMs, std::optional<std::int64_t>(offsetMs));
    }

    // A missed note waits out its grace past its deadline, and the cursor
    // keeps the beat.
    void theClockMovesTheCursorAndMisses()
    {
        lines.add(barOfQuarters());
        SightRun run(clock, &clicks, &kept);
        run.start(lines, follow());
        hearClicks(run);
        const std::int64_t start = *run.lineStartUs();
        const SightSession &s = *run.session();
        QCOMPARE(run.cursorEvent(), std::optional<int>(s.notes()[0].event)); // during the count-in
        clock.setUs(start + (s.notes()[0].deadlineMs + SightRun::kLateKeyGraceMs) * 1000);
        run.tick();
        QVERIFY(!s.notes()[0].missed);
        QCOMPARE(kept.answers.size(), std::size_t(0));
        clock.advance(1);
        run.tick();
        QVERIFY(s.notes()[0].missed);
        QCOMPARE(kept.answers.size(), std::size_t(1));
        QVERIFY(kept.answers[0].result.timedOut);
        QCOMPARE(run.wrongEvents(), (std::set<int>{s.notes()[0].event}));
        clock.setUs(start + s.notes()[2].dueMs * 1000);
        QCOMPARE(run.cursorEvent(), std::optional<int>(s.notes()[2].event));
    }

    // Without a sound output the bar counted in is shown beat by beat.
    void theSilentCountIn_data()
    {
        QTest::addColumn<int>("msBeforeLine");
        QTest::addColumn<int>("beat"); // 0: none shown
        QTest::newRow("before the bar counted in") << 2001 << 0;
        QTest::newRow("its first beat") << 2000 << 1;
        QTest::newRow("just before its second") << 1501 << 1;
        QTest::newRow("its second") << 1500 << 2;
        QTest::newRow("its last") << 1 << 4;
        QTest::newRow("the line has begun") << 0 << 0;
    }
    void theSilentCountIn()
    {
        QFETCH(int, msBeforeLine);
        QFETCH(int, beat);
        lines.add(barOfQuarters());
        SightRun run(clock, nullptr, &kept);
        run.start(lines, follow());
        QCOMPARE(*run.lineStartUs(), clock.nowUs() + (SightRun::kLeadMs + 2000) * 1000);
        clock.setUs(*run.lineStartUs() - msBeforeLine * 1000);
        QCOMPARE(run.silentCountIn().value_or(0), beat);
    }

    // From a score: the piece and the bar each note stands in, as printed.
    void aScoresNotesKeepTheirBar()
    {
        SightLine line = barOfQuarters();
        line.bars = 2;
        line.barLines = {8};
        line.length = 16;
        lines.add(line, 120, QStringLiteral("小步舞曲"), {QStringLiteral("12"), QStringLiteral("13")});
        SightRun run(clock, nullptr, &kept);
        run.start(lines, {SightMode::Wait, 0, false, false});
        for (int midi : {60, 62, 64})
            run.press(midi, 0, AnswerSource::Mouse);
        QCOMPARE(kept.answers.size(), std::size_t(3));
        QCOMPARE(kept.answers[0].sight->piece, QStringLiteral("小步舞曲"));
        QCOMPARE(kept.answers[1].sight->bar, QStringLiteral("12"));
        QCOMPARE(kept.answers[2].sight->bar, QStringLiteral("13"));
    }

    // The passage played through: the run ends with its summary.
    void theEndOfThePassageEndsTheRun()
    {
        lines.add(barOfQuarters());
        SightRun run(clock, &clicks, &kept);
        run.start(lines, {SightMode::Wait, 0, false, false});
        SightRun::Events e;
        for (int midi : {60, 62, 64, 65})
            e = run.press(midi, 0, AnswerSource::Mouse);
        QVERIFY(e.lineDone && e.passageDone && !e.newLine);
        QVERIFY2(e.summary.startsWith(QStringLiteral("选定的小节弹完了。本次共 1 行、4 个音")), qPrintable(e.summary));
        QVERIFY(!run.running());
        QCOMPARE(kept.ended, 1);
    }

    // 等待模式: the accompaniment plays up to the note waited on and holds
    // there (the whole note sounding on, not struck again); the right key
    // takes it on to the next wait, a wrong key does nothing. The next line
    // begins once the last one's end has sounded.
    void theAccompanimentWaitsForTheRightKey()
    {
        FakeAccompanist sound;
        for (int first : {60, 67}) {
            lines.add(barOfQuarters(first));
            lines.lines.back().accompaniment = bassUnderTheBar();
            lines.lines.back().programs = {{2, 40}};
        }
        SightRun run(clock, &clicks, &kept);
        run.setAccompanist(&sound);
        run.start(lines, {SightMode::Wait, 0, false, false});
        QCOMPARE(sound.programs, (std::map<int, int>{{2, 40}}));
        QVERIFY(sound.take().empty()); // nothing comes before the first note
        run.press(61, 0, AnswerSource::MidiKeyboard);
        QVERIFY(sound.take().empty());
        const auto handed = [&](int midi) {
            run.press(midi, 0, AnswerSource::MidiKeyboard);
            QStringList out;
            for (const auto &h : sound.take())
                out << (h.kind == FakeAccompanist::Handed::Now ? Said(h.messages) : QStringLiteral("(not now)"));
            return out.join(u'|');
        };
        // 120 to the quarter: 125 ms to the sixteenth.
        QCOMPARE(handed(60), QStringLiteral("on 48@0"));
        QCOMPARE(handed(62), QStringLiteral("on 55@0 off 55@250 on 57@250 off 57@500"));
        clock.advance(3000); // the learner looks for E4: the bass holds
        QVERIFY(sound.take().empty());
        QCOMPARE(handed(64), QString()); // nothing starts or ends in the third beat
        QCOMPARE(handed(65), QStringLiteral("on 52@0 off 48@500 off 52@500"));
        // The next line: its first note 200 ms later, its bass after the
        // 300 ms still left of the line before.
        clock.advance(200);
        QCOMPARE(handed(67), QStringLiteral("on 48@300"));
        // A line left in the middle: what sounds is let go.
        run.nextLine();
        QCOMPARE(int(sound.handed.size()), 1);
        QCOMPARE(sound.handed.front().kind, FakeAccompanist::Handed::Silence);
    }

    // The pause lets go of what sounds; taken up again at the wait, what
    // was held there sounds again.
    void aPausedWaitSoundsAgainOnResuming()
    {
        FakeAccompanist sound;
        lines.add(barOfQuarters());
        lines.lines.back().accompaniment = bassUnderTheBar();
        SightRun run(clock, &clicks, &kept);
        run.setAccompanist(&sound);
        run.start(lines, {SightMode::Wait, 0, false, false});
        run.press(60, 0, AnswerSource::MidiKeyboard);
        run.press(62, 0, AnswerSource::MidiKeyboard);
        sound.take();
        run.pause();
        QCOMPARE(sound.handed.size(), std::size_t(1));
        QCOMPARE(sound.take().front().kind, FakeAccompanist::Handed::Silence);
        run.resume();
        const auto again = sound.take();
        QCOMPARE(again.size(), std::size_t(1));
        QCOMPARE(Said(again.front().messages), QStringLiteral("on 48@0"));
    }

    // 跟拍模式: each line's accompaniment on the run's one grid, the beats
    // its bars fall on; after a pause, from the bar taken up again on the
    // new grid. "节拍器" off: the grid runs without a click heard.
    void theAccompanimentKeepsTheBeat()
    {
        FakeAccompanist sound;
        for (int first : {60, 67}) {
            lines.add(barOfQuarters(first));
            lines.lines.back().accompaniment = bassUnderTheBar();
        }
        SightRun::Options options = follow();
        options.clicks = false;
        SightRun run(clock, &clicks, &kept);
        run.setAccompanist(&sound);
        run.start(lines, options);
        QCOMPARE(clicks.started.size(), std::size_t(1));
        QVERIFY(!clicks.started.back().audible);
        auto handed = sound.take();
        QCOMPARE(handed.size(), std::size_t(1));
        QCOMPARE(handed.front().kind, FakeAccompanist::Handed::Grid);
        // A bar counted in, then the line: beats 4 to 8.
        QCOMPARE(Said(handed.front().messages),
                 QStringLiteral("on 48@4 on 55@5 off 55@5.5 on 57@5.5 off 57@6 on 52@7 off 48@8 off 52@8"));
        hearClicks(run);
        QVERIFY(playLineOnTheBeat(run).newLine);
        // The next line a bar after this one's end, on the same grid.
        handed = sound.take();
        QCOMPARE(handed.size(), std::size_t(1));
        QCOMPARE(handed.front().messages.front().at, 12.0);
        QCOMPARE(clicks.started.size(), std::size_t(1));
        // Paused in its third beat, taken up again from its start a bar
        // after the new grid's first click.
        clock.setUs(*run.lineStartUs() + 1200 * 1000);
        run.tick();
        run.pause();
        QCOMPARE(sound.take().front().kind, FakeAccompanist::Handed::Silence);
        run.resume();
        handed = sound.take();
        QCOMPARE(clicks.started.size(), std::size_t(2));
        QCOMPARE(handed.size(), std::size_t(1));
        QCOMPARE(handed.front().messages.front().at, 4.0);
    }

    // "听一遍": the line and its accompaniment on a grid of their own, the
    // cursor on the note sounding; played through, the learner plays it.
    void listeningFirst_data()
    {
        QTest::addColumn<int>("how"); // 0 played through, 1 a key, 2 "开始"
        QTest::newRow("played through") << 0;
        QTest::newRow("a key stops it") << 1;
        QTest::newRow("开始 stops it") << 2;
    }
    void listeningFirst()
    {
        QFETCH(int, how);
        FakeAccompanist sound;
        lines.add(barOfQuarters());
        lines.lines.back().accompaniment = bassUnderTheBar();
        lines.lines.back().ownChannel = 3;
        lines.lines.back().ownProgram = 40;
        lines.add(barOfQuarters(67));
        SightRun run(clock, &clicks, &kept);
        run.setAccompanist(&sound);
        run.start(lines, {SightMode::Wait, 0, false, false});
        sound.take();
        QVERIFY(run.listen());
        QVERIFY(run.listening());
        QCOMPARE(sound.programs[3], 40);
        auto handed = sound.take();
        QCOMPARE(handed.size(), std::size_t(2));
        QCOMPARE(handed[0].kind, FakeAccompanist::Handed::Silence);
        QCOMPARE(handed[1].kind, FakeAccompanist::Handed::Grid);
        int own = 0, rest = 0;
        for (const TimedMessage &m : handed[1].messages)
            if (m.message.kind() == 0x90)
                (m.message.channel() == 3 ? own : rest) += 1;
        QCOMPARE(own, 4);
        QCOMPARE(rest, 4);
        hearClicks(run);
        const std::int64_t start = *run.lineStartUs();
        clock.setUs(start + 1100 * 1000); // the third quarter sounds
        run.tick();
        QCOMPARE(run.cursorEvent(), std::optional<int>(2));
        SightRun::Events e;
        if (how == 0) {
            clock.setUs(start + 2000 * 1000);
            e = run.tick();
        } else if (how == 1) {
            e = run.press(64, 0, AnswerSource::MidiKeyboard);
        } else {
            e = run.nextLine();
        }
        QVERIFY(e.listened);
        QVERIFY(!e.newLine); // the same line, now the learner's
        QVERIFY(!run.listening());
        QCOMPARE(run.cursorEvent(), std::optional<int>(0));
        QVERIFY(kept.answers.empty()); // the key that stopped it is not an answer
        run.press(60, 0, AnswerSource::MidiKeyboard);
        QCOMPARE(kept.answers.size(), std::size_t(1));
        QVERIFY(kept.answers[0].result.right);
    }

    // "渐快": after a pass played right and on time the next comes 5 %
    // faster, after one mostly missed 5 % slower; the figures say so.
    void accelerandoAfterEachPass()
    {
        lines.passes = true;
        lines.add(barOfQuarters(), 72);
        lines.add(barOfQuarters(67), 78);
        lines.add(barOfQuarters(), 72);
        SightRun::Options options = follow();
        options.accelerando = true;
        SightRun run(clock, &clicks, &kept);
        run.start(lines, options);
        hearClicks(run);
        SightRun::Events e = playLineOnTheBeat(run);
        QCOMPARE(e.tempoPercentNow, std::optional<int>(65));
        QCOMPARE(lines.percent, 65);
        QVERIFY2(e.lineText.contains(QStringLiteral("渐快：这一遍准 100%，下一遍速度 65%（每分钟 78 拍）")),
                 qPrintable(e.lineText));
        // Every note let pass.
        hearClicks(run);
        clock.setUs(*run.lineStartUs() + (run.session()->lineMs() + 200) * 1000);
        e = run.tick();
        QCOMPARE(e.tempoPercentNow, std::optional<int>(60));
        QVERIFY2(e.lineText.contains(QStringLiteral("这一遍准 0%，下一遍速度 60%")), qPrintable(e.lineText));
    }

    // The microphone is told of each note the accompaniment strikes and
    // when it is heard: in 等待模式 as it is handed over, in 跟拍模式 once
    // the grid's first click has been placed.
    void theMicrophoneIsToldWhatPlaysAlong()
    {
        FakeAccompanist sound;
        for (int i = 0; i < 2; ++i) {
            lines.add(barOfQuarters());
            lines.lines.back().accompaniment = bassUnderTheBar();
        }
        std::vector<std::pair<int, std::int64_t>> told;
        SightRun run(clock, &clicks, &kept);
        run.setAccompanist(&sound);
        run.setOnsets([&](int midi, std::int64_t us) { told.push_back({midi, us}); });
        run.start(lines, {SightMode::Wait, 0, false, false});
        run.press(60, 0, AnswerSource::MidiKeyboard);
        run.press(62, 0, AnswerSource::MidiKeyboard);
        const std::int64_t now = clock.nowUs();
        QCOMPARE(told, (std::vector<std::pair<int, std::int64_t>>{{48, now}, {55, now}, {57, now + 250000}}));
        told.clear();
        run.stop();
        run.start(lines, follow());
        QVERIFY(told.empty()); // the grid's time is not known yet
        clock.advance(40);
        hearClicks(run);
        const std::int64_t start = *run.lineStartUs();
        QCOMPARE(int(told.size()), 4);
        QCOMPARE(told[0], (std::pair<int, std::int64_t>{48, start}));
        QCOMPARE(told[1], (std::pair<int, std::int64_t>{55, start + 500000}));
        QCOMPARE(told[3], (std::pair<int, std::int64_t>{52, start + 1500000}));
    }

    // "连续": a line played through gives way to the next a little before
    // its last beat, so what plays along with the next line's first beat is
    // handed over before the output renders past it; the next line still
    // starts on that beat.
    void straightOnHandsTheNextLineOverAhead_data()
    {
        QTest::addColumn<int>("beforeEndMs");
        QTest::addColumn<bool>("taken");
        QTest::newRow("61 ms before the end: not yet") << SightRun::kStraightOnAheadMs + 1 << false;
        QTest::newRow("60 ms before: taken") << SightRun::kStraightOnAheadMs << true;
    }
    void straightOnHandsTheNextLineOverAhead()
    {
        QFETCH(int, beforeEndMs);
        QFETCH(bool, taken);
        FakeAccompanist sound;
        for (int first : {60, 67}) {
            lines.add(barOfQuarters(first));
            lines.lines.back().accompaniment = bassUnderTheBar();
        }
        SightRun run(clock, &clicks, &kept);
        run.setAccompanist(&sound);
        run.start(lines, follow(true));
        hearClicks(run);
        const std::int64_t start = *run.lineStartUs();
        const SightSession &s = *run.session();
        for (int i = 0; i < int(s.notes().size()); ++i) {
            clock.setUs(start + s.notes()[std::size_t(i)].dueMs * 1000);
            run.press(midiOf(s, i), clock.nowUs(), AnswerSource::MidiKeyboard);
        }
        const std::int64_t lineMs = s.lineMs();
        sound.take();
        clock.setUs(start + (lineMs - beforeEndMs) * 1000);
        const SightRun::Events e = run.tick();
        QCOMPARE(e.newLine, taken);
        if (!taken)
            return;
        const auto handed = sound.take();
        QCOMPARE(handed.back().kind, FakeAccompanist::Handed::Grid);
        QCOMPARE(handed.back().messages.front().at, 8.0); // the beat after the line before
        QCOMPARE(*run.lineStartUs(), start + lineMs * 1000);
    }
};

QTEST_MAIN(SightRunTest)
#include "test_sight_run.moc"
