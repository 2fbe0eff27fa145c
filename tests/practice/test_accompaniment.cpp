// SPDX-License-Identifier: GPL-3.0-or-later
// What the program plays with the learner: the schedule of a line's
// accompaniment on the beat grid of 跟拍模式 and from wait to wait in
// 等待模式, the chords of a generated line's harmony, and 渐快's rule.

#include "practice/accompaniment.h"
#include "practice/sightrun.h"

#include <QStringList>
#include <QTest>

namespace
{

// "on 60@9" "off 60@10": a message, the key and its time, for tables.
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

AccompanimentNote Note(double start, double length, int midi)
{
    return {start, length, midi, 1, 80};
}

} // namespace

class AccompanimentTest : public QObject
{
    Q_OBJECT
  private slots:
    // 跟拍模式: the line's ticks as beats of the running grid.
    void onTheGrid_data()
    {
        QTest::addColumn<std::vector<AccompanimentNote>>("notes");
        QTest::addColumn<double>("lineTicks");
        QTest::addColumn<double>("fromTick");
        QTest::addColumn<double>("startBeat");
        QTest::addColumn<double>("beatTicks");
        QTest::addColumn<QString>("said");
        const std::vector<AccompanimentNote> bass = {Note(0, 8, 48), Note(8, 8, 43)};
        QTest::newRow("4/4, the line on beat 8")
            << bass << 16.0 << 0.0 << 8.0 << 4.0 << "on 48@8 off 48@10 on 43@10 off 43@12";
        QTest::newRow("6/8: a dotted quarter to the beat") << std::vector{Note(0, 6, 48), Note(6, 3, 50)} << 12.0 << 0.0
                                                           << 4.0 << 6.0 << "on 48@4 off 48@5 on 50@5 off 50@5.5";
        // A pickup line of one beat: its notes come before the bar's first.
        QTest::newRow("a pickup") << std::vector{Note(0, 4, 60)} << 4.0 << 0.0 << 3.0 << 4.0 << "on 60@3 off 60@4";
        // Taken up again from the second half: the held note sounds again.
        QTest::newRow("resumed in the middle of a note")
            << std::vector{Note(0, 16, 48), Note(4, 4, 55), Note(12, 4, 52)} << 16.0 << 8.0 << 20.0 << 4.0
            << "on 48@22 on 52@23 off 48@24 off 52@24";
        QTest::newRow("a note past the line's end is cut there")
            << std::vector{Note(12, 12, 48)} << 16.0 << 0.0 << 0.0 << 4.0 << "on 48@3 off 48@4";
        QTest::newRow("the same key again: let go, then struck")
            << std::vector{Note(0, 4, 60), Note(4, 4, 60)} << 8.0 << 0.0 << 0.0 << 4.0
            << "on 60@0 off 60@1 on 60@1 off 60@2";
        QTest::newRow("nothing before the line or out of MIDI")
            << std::vector{Note(-1, 2, 60), Note(0, 4, 128)} << 8.0 << 0.0 << 0.0 << 4.0 << "";
    }
    void onTheGrid()
    {
        QFETCH(std::vector<AccompanimentNote>, notes);
        QFETCH(double, lineTicks);
        QFETCH(double, fromTick);
        QFETCH(double, startBeat);
        QFETCH(double, beatTicks);
        QFETCH(QString, said);
        QCOMPARE(Said(AccompanimentPlan(notes, lineTicks).onGrid(fromTick, startBeat, beatTicks, 100)), said);
    }

    // 等待模式: the line played from wait to wait, at 100 ms to the
    // sixteenth, each part's times from when it is handed over. A whole
    // note in the bass sounds across the waits at 4 and 8: struck once,
    // held, let go at its end.
    void fromWaitToWait_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("until");
        QTest::addColumn<bool>("strikeHeld");
        QTest::addColumn<QString>("said");
        QTest::newRow("up to the first note waited on") << 0.0 << 4.0 << false << "on 36@0 on 55@200 off 55@400";
        QTest::newRow("the right key: on to the next wait") << 4.0 << 8.0 << false << "on 52@0";
        QTest::newRow("held across the wait, let go with its end") << 8.0 << 16.0 << false << "off 52@400 off 36@800";
        QTest::newRow("a note ending on the wait is let go as the wait begins")
            << 2.0 << 4.0 << false << "on 55@0 off 55@200";
        QTest::newRow("after a pause the held notes sound again") << 8.0 << 8.0 << true << "on 36@0 on 52@0";
        QTest::newRow("without one they stay as they are") << 8.0 << 8.0 << false << "";
    }
    void fromWaitToWait()
    {
        QFETCH(double, from);
        QFETCH(double, until);
        QFETCH(bool, strikeHeld);
        QFETCH(QString, said);
        const AccompanimentPlan plan({Note(0, 16, 36), Note(2, 2, 55), Note(4, 8, 52)}, 16);
        QCOMPARE(Said(plan.segment(from, until, 100, 100, strikeHeld)), said);
    }

    // Every message of a line comes exactly once over its waits.
    void theWaitsPartitionTheLine()
    {
        const AccompanimentPlan plan(
            {Note(0, 16, 36), Note(2, 2, 55), Note(4, 8, 52), Note(4, 0.5, 57), Note(15, 1, 60)}, 16);
        const double waits[] = {0, 4, 4.5, 8, 15, 16};
        int ons = 0, offs = 0;
        for (int i = 0; i + 1 < int(std::size(waits)); ++i)
            for (const TimedMessage &m : plan.segment(waits[i], waits[i + 1], 100, 100)) {
                QVERIFY(m.at >= 0);
                (m.message.kind() == 0x90 ? ons : offs) += 1;
            }
        QCOMPARE(ons, 5);
        QCOMPARE(offs, 5);
    }

    void theVolume_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("velocity");
        QTest::newRow("silent") << 0 << 0;
        QTest::newRow("the least heard") << 1 << 1;
        QTest::newRow("half") << 50 << 40;
        QTest::newRow("full") << 100 << 80;
        QTest::newRow("never over full") << 150 << 80;
    }
    void theVolume()
    {
        QFETCH(int, percent);
        QFETCH(int, velocity);
        QCOMPARE(AccompanimentVelocity(80, percent), velocity);
        const auto messages = AccompanimentPlan({Note(0, 4, 60)}, 4).onGrid(0, 0, 4, percent);
        QCOMPARE(messages.empty() ? 0 : int(messages.front().message.data2), velocity);
    }

    // A generated line's chords: I, IV or V by what the bar's melody sounds.
    void chordsOfTheHarmony_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<QStringList>("bars"); // each bar's notes, as letters and octaves
        QTest::addColumn<QString>("roots");    // each bar's chord, as MIDI root
        QTest::newRow("C major, I IV V I")
            << 0 << QStringList{"C4 E4 G4 E4", "F4 A4 C5 A4", "G4 B4 D5 B4", "C5"} << "48 53 55 48";
        QTest::newRow("G major, a tonic bar, then the dominant's")
            << 1 << QStringList{"G4 B4", "D5 A4", "G4"} << "55 50 55";
        QTest::newRow("even: I before V before IV") << 0 << QStringList{"D4 F4", "C4"} << "55 48";
        QTest::newRow("in the bass: chords from middle C up") << 0 << QStringList{"C3 E3", "F3 A3", "C3"} << "60 65 60";
    }
    void chordsOfTheHarmony()
    {
        QFETCH(int, fifths);
        QFETCH(QStringList, bars);
        QFETCH(QString, roots);
        SightLine line;
        line.time = {2, 4};
        line.key = KeySignature(fifths);
        line.bars = int(bars.size());
        for (int b = 0; b < int(bars.size()); ++b) {
            const QStringList notes = bars[b].split(u' ');
            const int each = kHalf / int(notes.size());
            for (int i = 0; i < int(notes.size()); ++i) {
                const QString n = notes[i];
                const int accidental = fifths == 1 && n[0] == u'F' ? 1 : 0;
                line.events.push_back(SightEvent::of(StaffNote::of(n[0].toLatin1(), n[1].digitValue(), accidental),
                                                     b * kHalf + i * each, each));
            }
        }
        const std::vector<AccompanimentNote> chords = HarmonyChords(line, 2);
        QCOMPARE(int(chords.size()), 3 * int(bars.size()));
        QStringList got;
        for (std::size_t i = 0; i < chords.size(); i += 3) {
            got << QString::number(chords[i].midi);
            QCOMPARE(chords[i + 1].midi - chords[i].midi, 4); // a major triad
            QCOMPARE(chords[i + 2].midi - chords[i].midi, 7);
            QCOMPARE(chords[i].start, double(i / 3 * kHalf)); // held through its bar
            QCOMPARE(chords[i].length, double(kHalf));
            QCOMPARE(chords[i].channel, 2);
        }
        QCOMPARE(got.join(u' '), roots);
    }

    // The learner's part as it sounds: three tied notes are one, a chord's
    // heads together.
    void theLearnersPartAsItSounds()
    {
        SightLine line;
        line.time = {4, 4};
        line.bars = 2;
        SightEvent chord = SightEvent::of(StaffNote::of('C', 4), 0, kQuarter);
        chord.more = {StaffNote::of('E', 4)};
        line.events = {chord, SightEvent::of(StaffNote::of('G', 4), 4, kHalf + kQuarter, true),
                       SightEvent::of(StaffNote::of('G', 4), 16, kHalf, true, true),
                       SightEvent::of(StaffNote::of('G', 4), 24, kQuarter, false, true),
                       SightEvent::of(std::nullopt, 28, kQuarter)};
        const std::vector<AccompanimentNote> notes = LineNotes(line, 3);
        QCOMPARE(int(notes.size()), 3);
        QCOMPARE(notes[0].midi, 60);
        QCOMPARE(notes[1].midi, 64);
        QCOMPARE(notes[1].start, 0.0);
        QCOMPARE(notes[2].midi, 67);
        QCOMPARE(notes[2].start, 4.0);
        QCOMPARE(notes[2].length, 24.0); // to the end of the third
    }

    // 渐快: a step up from 90 % right and on time, a step down under 70 %.
    void accelerando_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("onTime");
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("next");
        QTest::newRow("90 %: faster") << 60 << 9 << 10 << 65;
        QTest::newRow("just under 90 %: the same") << 60 << 89 << 100 << 60;
        QTest::newRow("70 %: the same") << 60 << 7 << 10 << 60;
        QTest::newRow("just under 70 %: slower") << 60 << 69 << 100 << 55;
        QTest::newRow("never past 100 %") << 100 << 10 << 10 << 100;
        QTest::newRow("a step short of 100 %") << 98 << 10 << 10 << 100;
        QTest::newRow("never under the lowest") << 50 << 0 << 10 << 50;
        QTest::newRow("nothing played: the same") << 75 << 0 << 0 << 75;
    }
    void accelerando()
    {
        QFETCH(int, percent);
        QFETCH(int, onTime);
        QFETCH(int, notes);
        QFETCH(int, next);
        QCOMPARE(NextTempoShare(percent, onTime, notes), next);
    }
};

QTEST_GUILESS_MAIN(AccompanimentTest)
#include "test_accompaniment.moc"
