// SPDX-License-Identifier: GPL-3.0-or-later
// The key router: a strike from any source sounds as it says, shows its key
// pressed on the keyboard of the window that has the keys and reaches that
// window; a window may refuse strikes; a release ends its note exactly once,
// whichever window has the keys by then, and a marked key keeps its mark.

#include "fakes.h"
#include "keyinput/keyrouter.h"
#include "notes/midimessage.h"
#include "sound/midiout.h"
#include "sound/notesounder.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QTest>
#include <QWidget>

#include <memory>

namespace
{

// A window with a keyboard that notes what reached it.
struct RecordingTarget final : KeyTarget {
    QWidget window;
    PianoKeyboard keys{&window, QPoint(0, 0), KeyboardLook{.mark = KeyboardLook::Mark::Right}};
    bool open = true;
    std::vector<std::pair<int, AnswerSource>> struck;

    PianoKeyboard &keyboard() override { return keys; }
    bool takesStrikes() const override { return open; }
    void keyStruck(int midi, const KeyStrike &strike) override { struck.emplace_back(midi, strike.source); }
    bool looksDown(int midi) const { return keys.key(midi)->bevel() == BevelPanel::Bevel::Lowered; }
};

int count(const std::vector<std::uint32_t> &sent, std::uint32_t status, int note)
{
    return int(std::count_if(sent.begin(), sent.end(),
                             [&](std::uint32_t m) { return (m & 0xF0) == status && int((m >> 8) & 0x7F) == note; }));
}

} // namespace

class KeyRouterTest : public QObject
{
    Q_OBJECT
    RecordingMidiOut port;
    std::unique_ptr<MidiOut> midi;
    std::int64_t now = 0;
    std::unique_ptr<NoteSounder> sounder;
    std::unique_ptr<KeyRouter> router;

  private slots:
    void init()
    {
        port.sent.clear();
        midi = std::make_unique<MidiOut>(port);
        midi->OpenMidiOut();
        now = 0;
        sounder = std::make_unique<NoteSounder>(*midi, [this] { return now; });
        router = std::make_unique<KeyRouter>(*sounder);
    }
    void cleanup()
    {
        router.reset();
        sounder.reset();
        midi.reset();
    }

    // Each source strikes as it says: a click at velocity 64 ringing its
    // minimum, an instrument at its velocity ending on release, or silently
    // when it sounds itself.
    void eachSourceSoundsAsItSays_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("soundsItself");
        QTest::addColumn<int>("onVelocity"); // 0: no Note On
        QTest::addColumn<int>("offsAtRelease");
        QTest::newRow("click") << int(AnswerSource::Mouse) << false << 64 << 0;
        QTest::newRow("computer key") << int(AnswerSource::ComputerKeyboard) << false << 64 << 0;
        QTest::newRow("instrument") << int(AnswerSource::MidiKeyboard) << false << 90 << 1;
        QTest::newRow("instrument sounding itself") << int(AnswerSource::MidiKeyboard) << true << 0 << 0;
    }
    void eachSourceSoundsAsItSays()
    {
        QFETCH(int, source);
        QFETCH(bool, soundsItself);
        QFETCH(int, onVelocity);
        QFETCH(int, offsAtRelease);
        RecordingTarget w;
        router->pushTarget(w);
        const KeyStrike strike = AnswerSource(source) == AnswerSource::MidiKeyboard
                                     ? InstrumentStrike(90, soundsItself)
                                     : KeyStrike{.source = AnswerSource(source)};
        router->strike(60, strike);
        QCOMPARE(port.sent.size(), std::size_t(onVelocity ? 1 : 0));
        if (onVelocity)
            QCOMPARE(port.sent.front(), PackShortMessage(0x90, 60, std::uint8_t(onVelocity)));
        QVERIFY(w.looksDown(60));
        QCOMPARE(w.struck, (std::vector<std::pair<int, AnswerSource>>{{60, AnswerSource(source)}}));
        port.sent.clear();
        now = 100;
        router->release(60);
        QVERIFY(!w.looksDown(60));
        QCOMPARE(count(port.sent, 0x80, 60) + count(port.sent, 0x90, 60), offsAtRelease);
        QVERIFY(router->sounding().empty());
    }

    // An exercise window over the main window has the keys while it is
    // there; a key struck in it and let go after it closed ends once and is
    // let up everywhere.
    void theTopWindowHasTheKeysAndAReleaseEndsOnce()
    {
        RecordingTarget main, exercise;
        router->pushTarget(main);
        router->pushTarget(exercise);
        router->strike(64, InstrumentStrike(70, false));
        QCOMPARE(exercise.struck.size(), std::size_t(1));
        QVERIFY(main.struck.empty());
        QVERIFY(exercise.looksDown(64));
        QVERIFY(!main.looksDown(64));

        router->removeTarget(exercise);
        router->release(64);
        QCOMPARE(count(port.sent, 0x80, 64) + count(port.sent, 0x90, 64), 2); // one Note On, one Note Off
        router->release(64);                                                  // a second release finds nothing to end
        QCOMPARE(port.sent.size(), std::size_t(2));

        router->strike(65, {.source = AnswerSource::ComputerKeyboard});
        QCOMPARE(main.struck.size(), std::size_t(1));
    }

    // A window refusing strikes (the drill's reveal, a finished exercise)
    // neither sounds nor shows nor counts them.
    void aRefusingWindowTakesNothing()
    {
        RecordingTarget w;
        router->pushTarget(w);
        w.open = false;
        router->strike(67, InstrumentStrike(80, false));
        QVERIFY(port.sent.empty());
        QVERIFY(!w.looksDown(67));
        QVERIFY(w.struck.empty());
        router->release(67);
        QVERIFY(port.sent.empty());
    }

    // A marked key keeps its mark through a strike and its release.
    void aMarkedKeyKeepsItsMark()
    {
        RecordingTarget w;
        router->pushTarget(w);
        w.keys.mark({60});
        const QColor marked = w.keys.key(60)->color();
        router->strike(60, KeyStrike{});
        router->release(60);
        QVERIFY(w.looksDown(60));
        QCOMPARE(w.keys.key(60)->color(), marked);
        w.keys.unmarkAll();
        QVERIFY(!w.looksDown(60));
    }

    // Clicks reach the router through the keyboard: a left press strikes, its
    // release lets go; another button strikes nothing.
    void clicksComeThroughTheKeyboard()
    {
        RecordingTarget w;
        router->pushTarget(w);
        router->listenTo(w.keys);
        for (KeyPanel *k : w.keys.keys()) {
            connect(k, &BevelPanel::mouseDown, &w.keys, &PianoKeyboard::press);
            connect(k, &BevelPanel::mouseUp, &w.keys, &PianoKeyboard::release);
        }
        w.window.resize(1000, 200);
        w.window.show();
        KeyPanel *c4 = w.keys.key(60);
        QTest::mouseClick(c4, Qt::RightButton, {}, QPoint(10, 100));
        QVERIFY(w.struck.empty());
        QTest::mousePress(c4, Qt::LeftButton, {}, QPoint(10, 100));
        QCOMPARE(w.struck.size(), std::size_t(1));
        QCOMPARE(router->sounding(), std::set<int>{60});
        QTest::mouseRelease(c4, Qt::LeftButton, {}, QPoint(10, 100));
        QVERIFY(router->sounding().empty());
        QVERIFY(!w.looksDown(60));
    }
};

QTEST_MAIN(KeyRouterTest)
#include "test_keyrouter.moc"
