// SPDX-License-Identifier: GPL-3.0-or-later
// What 视奏练习 keeps between runs: written and read back whole, and every
// value read back within its bounds (a row on each side of each), whatever
// an older or hand-edited file holds.

#include "practice/settingsstore.h"
#include "practice/sightchoices.h"

#include <QTest>

#include <map>

// Saves sight-reading choices, loads them again and compares, and also writes raw text under
// single keys to see what loading makes of it. Each test function builds its own
// MemorySettingsStore, so nothing carries over between tests or rows. Qt Test calls a slot ending
// in _data first and then runs the slot of the same name once per row, so the two halves of a
// table are tied together by name alone. A value out of bounds is expected to give a fixed
// fallback, not the nearest limit.
class SightChoicesTest : public QObject
{
    Q_OBJECT
  private slots:
    // The values set here lie within the bounds checked in the tables below, or loading would
    // replace them and the last comparison would fail: 132 is between 40 and 160 for the tempo, 3
    // between 0 and 4 for readAhead, 85 between 50 and 120 for tempoPercent.
    void keptAndReadBackWhole()
    {
        MemorySettingsStore store;
        QCOMPARE(LoadSightChoices(store), SightChoices()); // nothing kept yet: the defaults
        SightChoices c;
        c.level = SightLevel::Advanced;
        // The whole preset is assigned first and single fields are changed after it; in the other
        // order the assignment would wipe out the tempo, hands and clef.
        c.settings = SightLevelSettings(SightLevel::Advanced);
        c.settings.tempo = 132;
        c.settings.hands = SightHands::Left;
        c.settings.clef = Clef::Bass;
        c.mode = SightMode::Follow;
        c.readAhead = 3;
        c.adaptReadAhead = true;
        c.hidePlayed = true;
        c.straightOn = true;
        c.tempoPercent = 85;
        // Two paths, one with Chinese characters, check both the order of the list and that text
        // outside ASCII comes back unchanged.
        c.recentScores = {QStringLiteral("/a/b.mxl"), QStringLiteral("/c/乐谱.musicxml")};
        SaveSightChoices(store, c);
        // The struct is compared as a whole. A field that saving forgets shows up only if the
        // value set above differs from what loading gives for a missing key, so a new field needs
        // such a value here.
        QCOMPARE(LoadSightChoices(store), c);
    }

    // Each row writes stored under key and expects the member called field to come back as read.
    // readAhead and tempoPercent have rows just inside and just outside both limits, so a limit
    // moved by one makes a row fail.
    void readBackWithinBounds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("read");
        QTest::newRow("提前遮住 -1: none") << "sight/readAhead"
                                           << "-1"
                                           << "readAhead" << 0;
        QTest::newRow("提前遮住 0") << "sight/readAhead"
                                    << "0"
                                    << "readAhead" << 0;
        QTest::newRow("提前遮住 4, the most") << "sight/readAhead"
                                              << "4"
                                              << "readAhead" << 4;
        // One above the limit gives 0, not 4: the value is dropped, not clamped.
        QTest::newRow("提前遮住 5: none") << "sight/readAhead"
                                          << "5"
                                          << "readAhead" << 0;
        QTest::newRow("提前遮住 not a number") << "sight/readAhead"
                                               << "x"
                                               << "readAhead" << 0;
        // 49 gives 100 and not 50, the nearest value allowed; 121 gives 100 too, so both sides
        // share one fallback.
        QTest::newRow("速度 49 %: 100") << "scores/tempoPercent"
                                        << "49"
                                        << "tempoPercent" << 100;
        QTest::newRow("速度 50 %") << "scores/tempoPercent"
                                   << "50"
                                   << "tempoPercent" << 50;
        QTest::newRow("速度 120 %") << "scores/tempoPercent"
                                    << "120"
                                    << "tempoPercent" << 120;
        QTest::newRow("速度 121 %: 100") << "scores/tempoPercent"
                                         << "121"
                                         << "tempoPercent" << 100;
        QTest::newRow("跟拍模式") << "sight/mode"
                                  << "follow"
                                  << "mode" << int(SightMode::Follow);
        QTest::newRow("等待模式") << "sight/mode"
                                  << "wait"
                                  << "mode" << int(SightMode::Wait);
        // The capital letter is the point: the match is case-sensitive, so Follow is not follow
        // and reads as Wait.
        QTest::newRow("an unknown way to play: 等待模式") << "sight/mode"
                                                          << "Follow"
                                                          << "mode" << int(SightMode::Wait);
        QTest::newRow("连续 on") << "sight/straightOn"
                                 << "1"
                                 << "straightOn" << 1;
        // The digit 1 turns the flag on, while the word true leaves it off.
        QTest::newRow("连续 anything else: off") << "sight/straightOn"
                                                 << "true"
                                                 << "straightOn" << 0;
        QTest::newRow("级别 3") << "sight/level"
                                << "3"
                                << "level" << 3;
        // One past 3 starts again from the lowest level, 0, and does not stay at 3.
        QTest::newRow("级别 4: 入门") << "sight/level"
                                      << "4"
                                      << "level" << 0;
    }
    // The store holds the row's key and nothing else, so loading also has to cope with the other
    // keys being missing.
    void readBackWithinBounds()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(int, read);
        MemorySettingsStore store;
        store.setValue(key, stored);
        const SightChoices c = LoadSightChoices(store);
        // Brings members of different types to int so that one table can check them; the enums and
        // the bool need the cast. A new name in the field column needs an entry here, since at()
        // throws for a name the map lacks.
        const std::map<QString, int> fields = {{QStringLiteral("readAhead"), c.readAhead},
                                               {QStringLiteral("tempoPercent"), c.tempoPercent},
                                               {QStringLiteral("mode"), int(c.mode)},
                                               {QStringLiteral("straightOn"), int(c.straightOn)},
                                               {QStringLiteral("level"), int(c.level)}};
        QCOMPARE(fields.at(field), read);
    }

    // Keys are given without the sight/ prefix, which the test adds, and both stored and read are
    // in the store's own text form. Rows that fall back expect the values of the level saved
    // first, such as 4/4, an interval of 5 and a tempo of 80.
    void settingsAreKeptAndCheckedOnReading_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("6/8 kept") << "time"
                                  << "6/8"
                                  << "6/8";
        QTest::newRow("5/4 is not offered") << "time"
                                            << "5/4"
                                            << "4/4";
        QTest::newRow("rhythm kept") << "rhythm"
                                     << "hqe"
                                     << "hqe";
        QTest::newRow("rests without a value") << "rhythm"
                                               << "r"
                                               << "whqedr";
        // One unknown letter discards the whole text: hqx gives whqedr, not the hq that could
        // still be read.
        QTest::newRow("an unknown value") << "rhythm"
                                          << "hqx"
                                          << "whqedr";
        QTest::newRow("a second, the smallest") << "interval"
                                                << "2"
                                                << "2";
        QTest::newRow("below a second") << "interval"
                                        << "1"
                                        << "5";
        QTest::newRow("an octave, the largest") << "interval"
                                                << "8"
                                                << "8";
        QTest::newRow("above an octave") << "interval"
                                         << "9"
                                         << "5";
        QTest::newRow("40, the slowest") << "tempo"
                                         << "40"
                                         << "40";
        QTest::newRow("slower") << "tempo"
                                << "39"
                                << "80";
        QTest::newRow("160, the fastest") << "tempo"
                                          << "160"
                                          << "160";
        QTest::newRow("faster") << "tempo"
                                << "161"
                                << "80";
        // Where lines are written: the hands on the grand staff, a single
        // staff's clef (none: the main window's).
        QTest::newRow("右手 kept") << "hands"
                                   << "right"
                                   << "right";
        QTest::newRow("左手 kept") << "hands"
                                   << "left"
                                   << "left";
        // Case counts here as well: Right is not right, and reads as both.
        QTest::newRow("unknown hands: 双手") << "hands"
                                             << "Right"
                                             << "both";
        QTest::newRow("低音谱号 kept") << "clef"
                                       << "bass"
                                       << "bass";
        QTest::newRow("高音谱号 kept") << "clef"
                                       << "treble"
                                       << "treble";
        QTest::newRow("an alto clef: the main window's") << "clef"
                                                         << "alto"
                                                         << "";
    }

    void settingsAreKeptAndCheckedOnReading()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        MemorySettingsStore store;
        SaveSightSettings(store, SightLevel::Intermediate, SightLevelSettings(SightLevel::Intermediate));
        // Has to follow the save above, which would otherwise write the preset's value over the
        // row's.
        store.setValue(QStringLiteral("sight/") + key, stored);
        const SightSettings s = LoadSightSettings(store);
        // A bad setting must not cost the level stored beside it.
        QCOMPARE(LoadSightLevel(store), SightLevel::Intermediate);
        // Saving the loaded settings again turns them back into text, so one table of strings can
        // check a time, a rhythm, a number or an enum. The second store starts empty, so the row's
        // raw text cannot be mistaken for the result.
        MemorySettingsStore again;
        SaveSightSettings(again, SightLevel::Intermediate, s);
        QCOMPARE(again.value(QStringLiteral("sight/") + key), read);
    }

    // The recent scores: newest first, each once, at most ten, also from a
    // file that holds more or holds one twice.
    void recentScores()
    {
        // Paths /s/0.mxl to /s/11.mxl, two more than the list may hold.
        QStringList many;
        for (int i = 0; i < 12; ++i)
            many << QStringLiteral("/s/%1.mxl").arg(i);
        MemorySettingsStore store;
        // The list is stored one path to a line. With the first path put in twice there are 13
        // lines: 0, 0, 1 and so on up to 11.
        store.setValue(QStringLiteral("scores/recent"), (QStringList{many[0]} + many).join(u'\n'));
        const QStringList read = LoadSightChoices(store).recentScores;
        QCOMPARE(read.size(), SightChoices::kMostRecentScores);
        // Repeats have to go before the list is cut: the first ten lines, 0, 0, 1 to 8, hold only
        // nine different paths, while 0 to 9 are expected.
        QCOMPARE(read, many.mid(0, 10));
        const QStringList nine = many.mid(0, 9);
        // A path already in the list moves to the front and the length stays 9; a new path makes
        // it 10.
        QCOMPARE(WithRecentScore(nine, many[5]).first(), many[5]);
        QCOMPARE(WithRecentScore(nine, many[5]).size(), 9);
        QCOMPARE(WithRecentScore(nine, many[11]).size(), 10);
        QCOMPARE(WithRecentScore(many.mid(0, 10), many[11]).size(), 10);
        // Adding 11 to the full list 0 to 9 gives 11, 0, 1 up to 8, so the oldest path, 9, drops
        // off the end.
        QCOMPARE(WithRecentScore(many.mid(0, 10), many[11]).last(), many[8]);
    }
};

// Expands to main(), which runs the slots above. The moc file is included as well because a
// Q_OBJECT class declared in a .cpp file needs its meta-object code compiled along with it.
QTEST_MAIN(SightChoicesTest)
#include "test_sight_choices.moc"
