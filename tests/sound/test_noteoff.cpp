// SPDX-License-Identifier: GPL-3.0-or-later
// When notes are let go: the schedule driven through scripts on a clock that
// only moves when told, and the sounder's messages on a recording port.

#include "fakes.h"
#include "notes/midimessage.h"
#include "sound/midiout.h"
#include "sound/noteoffschedule.h"
#include "sound/notesounder.h"

#include <QTest>
#include <QTimer>

#include <limits>

namespace
{

// Runs a script such as "0 down 60, 100 up 60, 200 play 67, 500 reset" and
// ("idown": an instrument's key, without the minimum ring)
// returns the Note Offs as "1500:60 1700:67": each at the moment a timer aimed
// at nextDueMs() would have sent it.
QString run(const QString &script)
{
    NoteOffSchedule schedule;
    QStringList offs;
    auto releaseUntil = [&](std::int64_t t) {
        for (int guard = 0; guard < 100; ++guard) {
            const std::optional<std::int64_t> next = schedule.nextDueMs();
            if (!next || *next > t)
                return;
            const std::vector<int> due = schedule.takeDue(*next);
            if (due.empty()) {
                offs << QStringLiteral("stuck@%1").arg(*next);
                return;
            }
            for (int note : due)
                offs << QStringLiteral("%1:%2").arg(*next).arg(note);
        }
    };
    for (const QString &step : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const std::int64_t t = w.at(0).toLongLong();
        releaseUntil(t);
        const QString what = w.at(1);
        if (what == QLatin1String("reset"))
            schedule.clear();
        else if (what == QLatin1String("down"))
            schedule.keyDown(w.at(2).toInt(), t);
        else if (what == QLatin1String("idown"))
            schedule.keyDown(w.at(2).toInt(), t, 0);
        else if (what == QLatin1String("up"))
            schedule.keyUp(w.at(2).toInt(), t);
        else if (what == QLatin1String("play"))
            schedule.played(w.at(2).toInt(), t);
        // A key let go after its minimum ends at that moment.
        for (int note : schedule.takeDue(t))
            offs << QStringLiteral("%1:%2").arg(t).arg(note);
    }
    releaseUntil(std::numeric_limits<std::int64_t>::max() / 2);
    return offs.join(QLatin1Char(' '));
}

} // namespace

class NoteOffTest : public QObject
{
    Q_OBJECT
  private slots:
    void schedule_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("offs");
        QTest::newRow("quick click rings its minimum") << "0 down 60, 100 up 60"
                                                       << "1500:60";
        QTest::newRow("let go just before the minimum") << "0 down 60, 1499 up 60"
                                                        << "1500:60";
        QTest::newRow("let go at the minimum") << "0 down 60, 1500 up 60"
                                               << "1500:60";
        QTest::newRow("let go just after the minimum") << "0 down 60, 1501 up 60"
                                                       << "1501:60";
        QTest::newRow("long hold ends on release") << "0 down 60, 4000 up 60"
                                                   << "4000:60";
        QTest::newRow("held and never let go") << "0 down 60"
                                               << "";
        QTest::newRow("re-strike restarts the time") << "0 down 60, 100 up 60, 1000 down 60, 1100 up 60"
                                                     << "2500:60";
        QTest::newRow("strike after the note ended") << "0 down 60, 100 up 60, 2000 down 60, 2100 up 60"
                                                     << "1500:60 3500:60";
        QTest::newRow("two notes keep their own times") << "0 down 60, 100 up 60, 200 down 64, 300 up 64"
                                                        << "1500:60 1700:64";
        QTest::newRow("reset owes nothing") << "0 down 60, 100 up 60, 200 play 67, 500 reset"
                                            << "";
        QTest::newRow("after a reset notes end again") << "0 down 60, 100 reset, 600 down 62, 700 up 62"
                                                       << "2100:62";
        QTest::newRow("reset while a key is held") << "0 down 60, 100 reset, 3000 up 60"
                                                   << "";
        QTest::newRow("drill question") << "0 play 67"
                                        << "1500:67";
        QTest::newRow("question played again") << "0 play 67, 1000 play 67"
                                               << "2500:67";
        QTest::newRow("answering with the asked key") << "0 play 67, 1000 down 67, 1100 up 67"
                                                      << "2500:67";
        QTest::newRow("question on a key being held") << "0 down 67, 500 play 67, 3000 up 67"
                                                      << "3000:67";
        QTest::newRow("release of a key never pressed") << "0 play 67, 100 up 67, 200 up 60"
                                                        << "1500:67";
        QTest::newRow("instrument staccato ends on release") << "0 idown 60, 100 up 60"
                                                             << "100:60";
        QTest::newRow("instrument held until let go") << "0 idown 60, 4000 up 60"
                                                      << "4000:60";
        QTest::newRow("instrument key never let go") << "0 idown 60"
                                                     << "";
        QTest::newRow("instrument re-strikes a ringing click") << "0 down 60, 100 up 60, 200 idown 60, 300 up 60"
                                                               << "300:60";
        QTest::newRow("click on a note the instrument let go") << "0 idown 60, 100 up 60, 200 down 60, 300 up 60"
                                                               << "100:60 1700:60";
        QTest::newRow("instrument plays the question's note") << "0 play 67, 500 idown 67, 600 up 67"
                                                              << "600:67";
    }

    void schedule()
    {
        QFETCH(QString, script);
        QFETCH(QString, offs);
        QCOMPARE(run(script), offs);
    }

    // What plays along, told to the sounder ahead of time: a note heard is
    // the program's when it is one of them, or its octave, twelfth or
    // double octave, begun within the window; any other key (the learner's
    // own, struck with the chord) is not.
    void notesSoundedElsewhere_data()
    {
        QTest::addColumn<int>("heard");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<bool>("theirs");
        QTest::newRow("the same key") << 48 << qint64(2000) << qint64(2000) << true;
        QTest::newRow("its octave") << 60 << qint64(1900) << qint64(2100) << true;
        QTest::newRow("its twelfth") << 67 << qint64(1900) << qint64(2100) << true;
        QTest::newRow("its double octave") << 72 << qint64(1900) << qint64(2100) << true;
        QTest::newRow("the chord's third, played by the learner") << 64 << qint64(1900) << qint64(2100) << false;
        QTest::newRow("a semitone under") << 47 << qint64(1900) << qint64(2100) << false;
        QTest::newRow("two octaves and a third: not a harmonic asked") << 76 << qint64(1900) << qint64(2100) << false;
        QTest::newRow("the window starts just after") << 48 << qint64(2001) << qint64(2100) << false;
        QTest::newRow("the window ends just before") << 48 << qint64(1900) << qint64(1999) << false;
        QTest::newRow("the chord told after a later note") << 55 << qint64(2500) << qint64(2500) << true;
    }
    void notesSoundedElsewhere()
    {
        QFETCH(int, heard);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(bool, theirs);
        RecordingMidiOut port;
        MidiOut midi(port);
        midi.OpenMidiOut();
        std::int64_t now = 1000;
        NoteSounder sounder(midi, [&now] { return now; });
        sounder.soundsElsewhere(48, 2000);
        sounder.soundsElsewhere(52, 3000);
        sounder.soundsElsewhere(55, 2500); // told out of order
        QCOMPARE(sounder.soundedElsewhere(heard, from, to), theirs);
        QVERIFY(!sounder.soundedBetween(0, 10000)); // the sounder's own notes are another matter
    }
    void notesSoundedElsewhereAreForgotten()
    {
        RecordingMidiOut port;
        MidiOut midi(port);
        midi.OpenMidiOut();
        std::int64_t now = 1000;
        NoteSounder sounder(midi, [&now] { return now; });
        sounder.soundsElsewhere(48, 1000);
        now = 6000;
        sounder.soundsElsewhere(50, 6000);
        QVERIFY(sounder.soundedElsewhere(48, 1000, 1000)); // five seconds: still known
        now = 6001;
        sounder.soundsElsewhere(52, 6001);
        QVERIFY(!sounder.soundedElsewhere(48, 1000, 1000));
        QVERIFY(sounder.soundedElsewhere(50, 6000, 6000));
    }

    // When notes began, kept for the microphone: keys and the program's own
    // notes alike, the last five seconds of them.
    void sounderRemembersWhenNotesBegan()
    {
        RecordingMidiOut port;
        MidiOut midi(port);
        midi.OpenMidiOut();
        std::int64_t now = 1000;
        NoteSounder sounder(midi, [&now] { return now; });
        QVERIFY(!sounder.soundedBetween(0, 10000));
        sounder.keyDown(60);
        now = 1300;
        sounder.play(64);
        QVERIFY(sounder.soundedBetween(1000, 1000));
        QVERIFY(sounder.soundedBetween(999, 1001));
        QVERIFY(!sounder.soundedBetween(1001, 1299));
        QVERIFY(sounder.soundedBetween(1001, 1300));
        QVERIFY(!sounder.soundedBetween(1301, 9000));
        // Five seconds after the key, a new note: the key is still known;
        // a millisecond later it is forgotten, the program's note not.
        now = 6000;
        sounder.play(67);
        QVERIFY(sounder.soundedBetween(1000, 1000));
        now = 6001;
        sounder.play(69);
        QVERIFY(!sounder.soundedBetween(0, 1299));
        QVERIFY(sounder.soundedBetween(1300, 1300));
    }

    // The sounder's messages and its timer, on a recording port and a clock
    // moved by hand; the timer is fired by calling its handler.
    void sounderSendsNoteOffs()
    {
        RecordingMidiOut port;
        MidiOut midi(port);
        midi.OpenMidiOut();
        std::int64_t now = 0;
        NoteSounder sounder(midi, [&now] { return now; });

        sounder.keyDown(60);
        QCOMPARE(port.sent, std::vector<std::uint32_t>{0x00403C90});
        now = 100;
        sounder.keyUp(60);
        QCOMPARE(port.sent.size(), size_t(1)); // still ringing
        QVERIFY(sounder.timer()->isActive());
        QCOMPARE(sounder.timer()->interval(), 1400); // aimed at 1.5 s after the press

        now = 1499;
        sounder.releaseDue(); // a timer firing a little early sends nothing
        QCOMPARE(port.sent.size(), size_t(1));
        QCOMPARE(sounder.timer()->interval(), 1);
        now = 1500;
        sounder.releaseDue();
        QCOMPARE(port.sent.back(), 0x00403C80u);
        QVERIFY(!sounder.timer()->isActive());

        // Held for three seconds: the Note Off leaves with the release.
        sounder.keyDown(62);
        now = 4500;
        QVERIFY(!sounder.schedule().nextDueMs());
        sounder.keyUp(62);
        QCOMPARE(port.sent.back(), NoteOffMessageForNote(62));

        // The program's own note, then a reset before it ends.
        sounder.play(67);
        QCOMPARE(port.sent.back(), 0x00404390u);
        QCOMPARE(sounder.timer()->interval(), 1500);
        now = 5000;
        sounder.reset();
        QVERIFY(!sounder.timer()->isActive());
        const std::vector<std::uint32_t> tail(port.sent.end() - 2, port.sent.end());
        QCOMPARE(tail, (std::vector<std::uint32_t>{RecordingMidiOut::kResetMarker, 0xC0}));
        now = 9000;
        sounder.releaseDue();
        QCOMPARE(port.sent.back(), 0xC0u); // nothing owed after the reset

        // An instrument's key: its velocity, and the Note Off with its release.
        sounder.keyDown(64, 100, 0);
        QCOMPARE(port.sent.back(), 0x00644090u);
        QVERIFY(!sounder.timer()->isActive());
        now = 9050;
        sounder.keyUp(64);
        QCOMPARE(port.sent.back(), NoteOffMessageForNote(64));
        QVERIFY(!sounder.timer()->isActive());
    }
};

QTEST_GUILESS_MAIN(NoteOffTest)
#include "test_noteoff.moc"
