// SPDX-License-Identifier: GPL-3.0-or-later
// 跟拍模式 against an instrument on a JACK server of the test's own: a player
// strikes every note of a line on the beat as the learner hears it, or 60 ms
// late; each note is judged from when its key arrived, whatever the window
// was doing then.

#include "clicktargets.h"
#include "exercises/sightreadingwindow.h"
#include "fakes.h"
#include "formfixture.h"
#include "jackserver.h"
#include "midiin/rtmidiinput.h"
#include "sightjack.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <thread>

using namespace jacktesting;

class SightJackTest : public QObject
{
    Q_OBJECT
    PrivateJackServer server_;

  private slots:
    void initTestCase()
    {
        // 32 frames at 48 kHz: a message waits at most two thirds of a
        // millisecond for the next cycle.
        const QString error = server_.start(32);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void aPlayerOnTheBeatAndOneLate_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        // Judged against when the key really went out: the JACK cycle it
        // waits for and a loaded machine's scheduling may add a few
        // milliseconds (the benchmark prints the figures of a quiet machine),
        // never the 80 ms the window spends busy.
        QTest::newRow("on the beat") << 0 << -1 << 8;
        QTest::newRow("60 ms late") << 60 << -1 << 8;
    }
    void aPlayerOnTheBeatAndOneLate()
    {
        QFETCH(int, lateMs);
        QFETCH(int, lowest);
        QFETCH(int, highest);

        JackFollowRig rig;
        TForm1 &form = *rig.form;
        FakeMetronome &metronome = rig.metronome;
        RecordingHistory &history = rig.history;
        const TimeSource &clock = rig.clock;
        const std::vector<std::uint32_t> &sent = rig.fx.midi.sent;
        JackPlayer player;
        QVERIFY(player.ready());
        QVERIFY(ConnectPlayer(player, form, sent));
        QTRY_VERIFY(player.done());

        const FollowedLine f = StartFollowedLine(form, metronome, clock);
        SightReadingWindow *w = f.window;
        QVERIFY(w);
        QCOMPARE(int(metronome.started.size()), 1);
        const SightSession &line = f.line;
        const std::int64_t lineStartUs = f.lineStartUs;
        const std::vector<JackPlayer::Event> keys = KeysOfLine(f, lateMs);
        player.play(keys);
        const int notes = int(line.notes().size());
        // Meanwhile the window is now and then busy for 80 ms: keys that came
        // then are judged by when they came.
        QElapsedTimer waited;
        waited.start();
        for (int round = 1; w->linesPlayed() == 0 && waited.elapsed() < line.countInMs() + line.lineMs() + 5000;
             ++round) {
            QTest::qWait(20);
            if (round % 10 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        QCOMPARE(w->linesPlayed(), 1);
        QTRY_VERIFY(player.done());
        // When each key really went out: the note-on of note i.
        std::vector<std::int64_t> sentUs;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (keys[k].status == 0x90)
                sentUs.push_back(player.sentUs()[k]);

        QCOMPARE(int(history.answers.size()), notes);
        QCOMPARE(int(sentUs.size()), notes);
        const int window = OnTimeWindowMs(line.tempo());
        for (int i = 0; i < notes; ++i) {
            const AnswerRecord &a = history.answers[std::size_t(i)].answer;
            QVERIFY2(a.sight && a.sight->offsetMs,
                     qPrintable(QStringLiteral("note %1 of %2 missed").arg(i).arg(notes)));
            const int offset = *a.sight->offsetMs;
            // How late the player really was, against the beat heard.
            const std::int64_t sentLateUs =
                sentUs[std::size_t(i)] - (lineStartUs + line.notes()[std::size_t(i)].dueMs * 1000);
            const int overdueMs = int((sentLateUs - lateMs * 1000) / 1000); // the player's own lateness
            const QString where =
                QStringLiteral("note %1 played %2 µs after its beat, judged %3 ms").arg(i).arg(sentLateUs).arg(offset);
            QVERIFY2(a.result.right, qPrintable(where));
            QVERIFY2(offset - lateMs - overdueMs >= lowest && offset - lateMs - overdueMs <= highest,
                     qPrintable(where));
            QCOMPARE(a.sight->onTime, JudgeTiming(offset, window) == Timing::OnTime);
            QCOMPARE(a.source, AnswerSource::MidiKeyboard);
        }
    }
};

QTEST_MAIN(SightJackTest)
#include "test_sight_jack.moc"
