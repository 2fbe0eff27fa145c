// SPDX-License-Identifier: GPL-3.0-or-later
// The note decider on pitch tracks made by hand: a note once its pitch has
// held, not for a short blip or a pitch between two notes, not for a frame
// an octave away, again for a repeated note's onset, released by the level,
// and turned into the written note by the tuning and the instrument; the
// gate following the room's sound up, not a note's.

#include "listening/instruments.h"
#include "listening/notedecider.h"

#include <QTest>

#include <cmath>

namespace
{

constexpr double kFrameMs = 5.0;

double HzOf(double midi, double a4 = 440.0)
{
    return a4 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// A track: `ms` of `midi` (off by `cents`), sure, at −20 dB from `fromMs`;
// struck, its first frame is an onset 6 dB louder.
std::vector<PitchFrame> Held(double fromMs, double ms, double midi, double cents = 0.0, bool struck = true)
{
    std::vector<PitchFrame> frames;
    for (double t = 0; t < ms; t += kFrameMs)
        frames.push_back(
            {fromMs + t, HzOf(midi + cents / 100.0), 0.95, struck && t == 0 ? -14.0 : -20.0, struck && t == 0, {}});
    return frames;
}

std::vector<PitchFrame> AtLevel(std::vector<PitchFrame> track, double db)
{
    for (PitchFrame &f : track)
        f.levelDb = db;
    return track;
}

std::vector<PitchFrame> Unsure(std::vector<PitchFrame> track)
{
    for (PitchFrame &f : track)
        f.confidence = 0.5;
    return track;
}

std::vector<PitchFrame> Silence(double fromMs, double ms)
{
    std::vector<PitchFrame> frames;
    for (double t = 0; t < ms; t += kFrameMs)
        frames.push_back({fromMs + t, 0.0, 0.0, -90.0, false, {}});
    return frames;
}

std::vector<HeardNote> Decide(const std::vector<PitchFrame> &track, const DeciderSettings &settings = {})
{
    NoteDecider d(settings);
    std::vector<HeardNote> out;
    for (const PitchFrame &f : track)
        for (const HeardNote &n : d.feed(f))
            out.push_back(n);
    return out;
}

std::vector<PitchFrame> operator+(std::vector<PitchFrame> a, const std::vector<PitchFrame> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A pitch moving evenly from `from` to `to` over `ms`, with no onset.
std::vector<PitchFrame> Slide(double fromMs, double ms, double from, double to)
{
    std::vector<PitchFrame> frames;
    for (double t = 0; t < ms; t += kFrameMs)
        frames.push_back({fromMs + t, HzOf(from + (to - from) * t / ms), 0.95, -20.0, false, {}});
    return frames;
}

// Legato steps up from `from`, each held `ms`, with no onset.
std::vector<PitchFrame> Steps(double fromMs, double ms, int from, int count)
{
    std::vector<PitchFrame> frames;
    for (int i = 0; i < count; ++i)
        frames = frames + Held(fromMs + i * ms, ms, from + i, 0.0, false);
    return frames;
}

// The notes as "+69" (down) and "-69" (up), for short comparisons.
QStringList Keys(const std::vector<HeardNote> &notes)
{
    QStringList out;
    for (const HeardNote &n : notes)
        out << QStringLiteral("%1%2").arg(n.kind == HeardNote::Kind::Down ? '+' : '-').arg(n.midi);
    return out;
}

} // namespace

class NoteDeciderTest : public QObject
{
    Q_OBJECT
  private slots:
    void nearestMidi_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("a4");
        QTest::addColumn<int>("midi");
        QTest::addColumn<double>("cents");
        QTest::newRow("A4") << 440.0 << 440.0 << 69 << 0.0;
        QTest::newRow("C4") << 261.6256 << 440.0 << 60 << 0.0;
        QTest::newRow("A4 at A = 415") << 415.0 << 415.0 << 69 << 0.0;
        QTest::newRow("49 cents sharp of A4") << HzOf(69.49) << 440.0 << 69 << 49.0;
        QTest::newRow("51 cents sharp of A4") << HzOf(69.51) << 440.0 << 70 << -49.0;
    }
    void nearestMidi()
    {
        QFETCH(double, hz);
        QFETCH(double, a4);
        QFETCH(int, midi);
        QFETCH(double, cents);
        double c = 0;
        QCOMPARE(NoteDecider::NearestMidi(hz, a4, &c), std::optional<int>(midi));
        QVERIFY2(std::abs(c - cents) < 0.5, qPrintable(QString::number(c)));
        QVERIFY(!NoteDecider::NearestMidi(0.0, 440.0));
        QVERIFY(!NoteDecider::NearestMidi(std::nan(""), 440.0));
    }

    // Tracks and what they mean, with the default settings (hold 20 ms,
    // ±40 cents, gate −55 dB, C2..C7).
    void tracks_data()
    {
        QTest::addColumn<std::vector<PitchFrame>>("track");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("a held A4, then silence") << Held(0, 200, 69) + Silence(200, 50) << QStringList{"+69", "-69"};
        QTest::newRow("held 15 ms: too short") << Held(0, 20, 69) + Silence(20, 50) << QStringList{};
        QTest::newRow("held 20 ms: long enough") << Held(0, 25, 69) + Silence(25, 50) << QStringList{"+69", "-69"};
        QTest::newRow("39 cents flat") << Held(0, 100, 69, -39) << QStringList{"+69"};
        QTest::newRow("41 cents flat: between two notes") << Held(0, 100, 69, -41) << QStringList{};
        QTest::newRow("a blip of another note in a held one")
            << Held(0, 100, 69) + Held(100, 10, 71, 0, false) + Held(110, 100, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("a frame an octave up in a held note")
            << Held(0, 100, 69) + Held(100, 10, 81, 0, false) + Held(110, 100, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("an octave up that holds: a new note")
            << Held(0, 100, 69) + Held(100, 120, 81, 0, false) << QStringList{"+69", "-69", "+81"};
        // An octave up counts only once it has held three holds (60 ms) and
        // then a hold more: its frame at 80 ms. Until then the note goes on,
        // and after it the A4 coming back is no new note either.
        QTest::newRow("an octave up for 55 ms in a held note")
            << Held(0, 100, 69) + Held(100, 55, 81, 0, false) + Held(155, 100, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("an octave up for 70 ms in a held note")
            << Held(0, 100, 69) + Held(100, 70, 81, 0, false) + Held(170, 100, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("an octave up for 80 ms, its last frame at 75")
            << Held(0, 100, 69) + Held(100, 80, 81, 0, false) + Held(180, 100, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("an octave up for 85 ms, its last frame at 80: a note, and A4 again")
            << Held(0, 100, 69) + Held(100, 85, 81, 0, false) + Held(185, 100, 69, 0, false)
            << QStringList{"+69", "-69", "+81", "-81", "+69"};
        QTest::newRow("legato to B4, no onset")
            << Held(0, 100, 69) + Held(100, 100, 71, 0, false) << QStringList{"+69", "-69", "+71"};
        // The second onset comes 125 ms after the first note went down.
        QTest::newRow("A4 repeated: its onset")
            << Held(0, 150, 69) + Held(150, 100, 69) << QStringList{"+69", "-69", "+69"};
        QTest::newRow("A4 held on with no onset")
            << Held(0, 100, 69) + Held(100, 100, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("under the gate") << AtLevel(Held(0, 100, 69), -56) << QStringList{};
        QTest::newRow("over the gate, not 6 dB over it") << AtLevel(Held(0, 100, 69), -50) << QStringList{};
        QTest::newRow("6 dB over the gate") << AtLevel(Held(0, 100, 69), -49) << QStringList{"+69"};
        QTest::newRow("a fading note stays down over the gate")
            << Held(0, 100, 69) + AtLevel(Held(100, 100, 69, 0, false), -54) + Silence(200, 20)
            << QStringList{"+69", "-69"};
        QTest::newRow("an onset in the note's own attack") << Held(0, 60, 69) + Held(60, 100, 69) << QStringList{"+69"};
        QTest::newRow("an onset without the level rising")
            << Held(0, 100, 69) + AtLevel(Held(100, 100, 69), -20) << QStringList{"+69"};
        QTest::newRow("under C3, held 35 ms: not yet") << Held(0, 40, 47) << QStringList{};
        QTest::newRow("under C3, held 40 ms") << Held(0, 45, 47) << QStringList{"+47"};
        QTest::newRow("C3, held 20 ms") << Held(0, 25, 48) << QStringList{"+48"};
        QTest::newRow("the analyser unsure") << [] {
            auto t = Held(0, 100, 69);
            for (PitchFrame &f : t)
                f.confidence = 0.5;
            return t;
        }() << QStringList{};
        QTest::newRow("B1, under the keyboard") << Held(0, 100, 35) << QStringList{};
        QTest::newRow("C2, the lowest key") << Held(0, 100, 36) << QStringList{"+36"};
        QTest::newRow("C7, the highest key") << Held(0, 100, 96) << QStringList{"+96"};
        QTest::newRow("C♯7, over it") << Held(0, 100, 97) << QStringList{};

        // The room's echo of a note just ended: the pitch back without an
        // attack, for 300 ms after the note went up.
        QTest::newRow("its echo after it ended")
            << Held(0, 100, 69) + Silence(100, 50) + Held(150, 100, 69, 0, false) << QStringList{"+69", "-69"};
        QTest::newRow("its echo an octave up")
            << Held(0, 100, 69) + Silence(100, 50) + Held(150, 100, 81, 0, false) << QStringList{"+69", "-69"};
        QTest::newRow("the same note played again: its attack")
            << Held(0, 100, 69) + Silence(100, 50) + Held(150, 100, 69) << QStringList{"+69", "-69", "+69"};
        QTest::newRow("another note without an attack")
            << Held(0, 100, 69) + Silence(100, 50) + Held(150, 100, 71, 0, false) << QStringList{"+69", "-69", "+71"};
        QTest::newRow("back 290 ms after it ended, gone by 390")
            << Held(0, 100, 69) + Silence(100, 290) + Held(390, 10, 69, 0, false) + Silence(400, 50)
            << QStringList{"+69", "-69"};
        QTest::newRow("back 310 ms after it ended")
            << Held(0, 100, 69) + Silence(100, 310) + Held(410, 100, 69, 0, false) << QStringList{"+69", "-69", "+69"};

        // A clarinet's slips to three and five halves of its pitch.
        QTest::newRow("a fifth up for 40 ms in a held note")
            << Held(0, 100, 72) + Held(100, 40, 79, 0, false) + Held(140, 100, 72, 0, false) << QStringList{"+72"};
        QTest::newRow("five halves up for 40 ms in a held note")
            << Held(0, 100, 74) + Held(100, 40, 90, 0, false) + Held(140, 100, 74, 0, false) << QStringList{"+74"};
        QTest::newRow("a fifth up that holds: a new note")
            << Held(0, 100, 72) + Held(100, 120, 79, 0, false) << QStringList{"+72", "-72", "+79"};

        // While a pitch is being decided, once heard three frames: two
        // unclear frames, or two an octave up, pass; a third starts it anew.
        QTest::newRow("two unclear frames while deciding")
            << Held(0, 15, 69) + Unsure(Held(15, 10, 69, 0, false)) + Held(25, 10, 69, 0, false) << QStringList{"+69"};
        QTest::newRow("three unclear frames while deciding")
            << Held(0, 15, 69) + Unsure(Held(15, 15, 69, 0, false)) + Held(30, 15, 69, 0, false) << QStringList{};
        QTest::newRow("two frames an octave up while deciding")
            << Held(0, 15, 60) + Held(15, 10, 72, 0, false) + Held(25, 10, 60, 0, false) << QStringList{"+60"};
        QTest::newRow("three frames an octave up while deciding")
            << Held(0, 15, 60) + Held(15, 15, 72, 0, false) + Held(30, 15, 60, 0, false) << QStringList{};
        QTest::newRow("an octave up after two frames: heard too little to pass")
            << Held(0, 10, 60) + Held(10, 5, 72, 0, false) + Held(15, 15, 60, 0, false) << QStringList{};
    }
    void tracks()
    {
        QFETCH(std::vector<PitchFrame>, track);
        QFETCH(QStringList, heard);
        QCOMPARE(Keys(Decide(track)), heard);
    }

    // A slide presses the key it starts on, not those it passes; legato
    // steps each press theirs once they hold 50 ms.
    void slidesAndLegatoSteps_data()
    {
        QTest::addColumn<std::vector<PitchFrame>>("track");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("C4 to C5 in 1 s") << Held(0, 50, 60) + Slide(50, 1000, 60, 72) << QStringList{"+60"};
        QTest::newRow("C4 to C5 in 0.3 s") << Held(0, 50, 60) + Slide(50, 300, 60, 72) << QStringList{"+60"};
        QTest::newRow("C4 to G4 in 1 s, then held")
            << Held(0, 50, 60) + Slide(50, 1000, 60, 67) + Held(1050, 100, 67, 0, false)
            << QStringList{"+60", "-60", "+67"};
        QTest::newRow("steps of 60 ms: each a note")
            << Held(0, 60, 60) + Steps(60, 60, 61, 3) << QStringList{"+60", "-60", "+61", "-61", "+62", "-62", "+63"};
        QTest::newRow("steps of 40 ms: passed over, the last held")
            << Held(0, 60, 60) + Steps(60, 40, 61, 2) + Held(140, 100, 63, 0, false)
            << QStringList{"+60", "-60", "+63"};
        QTest::newRow("struck steps of 100 ms: each a note")
            << Held(0, 100, 60) + Held(100, 100, 62) + Held(200, 100, 64)
            << QStringList{"+60", "-60", "+62", "-62", "+64"};
    }
    void slidesAndLegatoSteps()
    {
        QFETCH(std::vector<PitchFrame>, track);
        QFETCH(QStringList, heard);
        QCOMPARE(Keys(Decide(track)), heard);
    }

    // A legato repeat (tongued, or a new bow) has no onset: the level dips
    // 6 dB or more under the note's loudest of the moment before and rises
    // 5 dB or more over the dip, within 250 ms, at the same pitch.
    void legatoRepeatsByTheirDip_data()
    {
        QTest::addColumn<double>("dipMs");
        QTest::addColumn<double>("dipDb");
        QTest::addColumn<double>("backDb");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("7 dB for 60 ms, back") << 60.0 << -27.0 << -20.0 << true;
        QTest::newRow("5 dB for 60 ms: a swell's ebb") << 60.0 << -25.0 << -20.0 << false;
        QTest::newRow("6 dB for 60 ms") << 60.0 << -26.0 << -20.0 << true;
        QTest::newRow("7 dB, back 4 dB: no new breath") << 60.0 << -27.0 << -23.0 << false;
        QTest::newRow("7 dB, back 5 dB") << 60.0 << -27.0 << -22.0 << true;
        QTest::newRow("15 dB, back 5.5, 9.5 dB under: a tail's swell") << 60.0 << -35.0 << -29.5 << false;
        QTest::newRow("15 dB, back 6.5, 8.5 dB under") << 60.0 << -35.0 << -28.5 << true;
        QTest::newRow("a flicker of 10 ms: under a low string's period") << 10.0 << -30.0 << -20.0 << false;
        QTest::newRow("a dip of 25 ms") << 25.0 << -30.0 << -20.0 << true;
        QTest::newRow("a dip of 260 ms: a bow's change") << 260.0 << -30.0 << -20.0 << true;
        QTest::newRow("a dip of 280 ms: faded, then louder") << 280.0 << -30.0 << -20.0 << false;
    }
    void legatoRepeatsByTheirDip()
    {
        QFETCH(double, dipMs);
        QFETCH(double, dipDb);
        QFETCH(double, backDb);
        QFETCH(bool, repeated);
        const std::vector<PitchFrame> track = Held(0, 300, 69) + AtLevel(Held(300, dipMs, 69, 0, false), dipDb) +
                                              AtLevel(Held(300 + dipMs, 200, 69, 0, false), backDb);
        const QStringList once{"+69"}, again{"+69", "-69", "+69"};
        QCOMPARE(Keys(Decide(track)), repeated ? again : once);
        DeciderSettings noDips;
        noDips.repeatDipDb.reset();
        QCOMPARE(Keys(Decide(track, noDips)), once);
        // The repeat begins where its dip was deepest.
        if (repeated)
            QCOMPARE_LT(Decide(track).back().startMs, 300.0 + dipMs);
    }
    void aDipToAnotherPitchIsThatNote()
    {
        const std::vector<PitchFrame> track = Held(0, 300, 69) + AtLevel(Held(300, 60, 69, 0, false), -30.0) +
                                              AtLevel(Held(360, 200, 71, 0, false), -20.0);
        QCOMPARE(Keys(Decide(track)), (QStringList{"+69", "-69", "+71"}));
    }

    // A new note begun softly over the last one's tail, a third away, is
    // not a slide: it is decided at the usual hold; one slid into from the
    // next semitone waits the slide's.
    void aSoftNewNoteIsNoSlide_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("decidedBy");
        QTest::newRow("a third up: 20 ms") << 64 << 125.0;
        QTest::newRow("a semitone up: 50 ms") << 61 << 155.0;
    }
    void aSoftNewNoteIsNoSlide()
    {
        QFETCH(int, to);
        QFETCH(double, decidedBy);
        const std::vector<HeardNote> out = Decide(Held(0, 100, 60) + Held(100, 100, to, 0, false));
        QCOMPARE(Keys(out), (QStringList{"+60", "-60", QStringLiteral("+%1").arg(to)}));
        QVERIFY2(out.back().atMs <= decidedBy && out.back().atMs > decidedBy - 10.0,
                 qPrintable(QString::number(out.back().atMs)));
    }

    // When a note's sound began, and whether with an attack: from its onset
    // (an attack's first frames unclear), out of silence, or, with neither
    // within 100 ms before its pitch was first heard, from that pitch.
    void startAndAttack_data()
    {
        QTest::addColumn<std::vector<PitchFrame>>("track");
        QTest::addColumn<double>("startMs");
        QTest::addColumn<bool>("attacked");
        QTest::newRow("struck") << Held(0, 100, 69) << 0.0 << true;
        QTest::newRow("struck, its first 30 ms unclear")
            << Unsure(Held(0, 30, 69)) + Held(30, 100, 69, 0, false) << 0.0 << true;
        QTest::newRow("out of silence, no onset") << Silence(0, 50) + Held(50, 100, 69, 0, false) << 50.0 << true;
        QTest::newRow("legato, 100 ms after the first note's onset")
            << Held(0, 100, 69) + Held(100, 100, 71, 0, false) << 0.0 << true;
        QTest::newRow("legato, 105 ms after it") << Held(0, 105, 69) + Held(105, 100, 71, 0, false) << 105.0 << false;
    }
    void startAndAttack()
    {
        QFETCH(std::vector<PitchFrame>, track);
        QFETCH(double, startMs);
        QFETCH(bool, attacked);
        std::vector<HeardNote> downs;
        for (const HeardNote &n : Decide(track))
            if (n.kind == HeardNote::Kind::Down)
                downs.push_back(n);
        QVERIFY(!downs.empty());
        QCOMPARE(downs.back().startMs, startMs);
        QCOMPARE(downs.back().attacked, attacked);
    }

    // When the note goes down: the frame the pitch has held 20 ms by.
    void decidedAfterTheHold()
    {
        const std::vector<HeardNote> heard = Decide(Silence(0, 50) + Held(50, 100, 60));
        QCOMPARE(int(heard.size()), 1);
        QCOMPARE(heard[0].atMs, 70.0);
    }

    // A blown attack swelling 20 dB in its first 20 ms waits until the swell
    // eases (45 ms in), at most 25 ms past the hold.
    void aSwellingAttackWaits()
    {
        std::vector<PitchFrame> track = Held(0, 150, 79, 0, false);
        for (PitchFrame &f : track)
            f.levelDb = f.atMs < 20 ? -40 + f.atMs : -20;
        const std::vector<HeardNote> heard = Decide(track);
        QCOMPARE(int(heard.size()), 1);
        QCOMPARE(heard[0].atMs, 45.0);
        // One that keeps swelling is decided after the hold and the wait.
        for (PitchFrame &f : track)
            f.levelDb = -48 + 0.3 * f.atMs;
        QCOMPARE(Decide(track).front().atMs, 45.0);
    }

    // A singer sliding up into the note from 39 cents under it to 30 over:
    // the voice waits until the pitch has settled within 40 cents (its hold
    // starting again 35 ms in, where the slide has gone 40 cents), the
    // piano's settings take it as soon as it has held.
    void aVoiceWaitsForItsSlideToSettle()
    {
        std::vector<PitchFrame> track;
        for (double t = 0; t < 200; t += kFrameMs) {
            const double cents = t <= 60 ? -39.0 + 69.0 * t / 60.0 : 30.0;
            track.push_back({t, HzOf(60 + cents / 100.0), 0.95, -20.0, t == 0, {}});
        }
        QCOMPARE(Decide(track, ForInstrument({}, MicInstrumentByKey(QStringLiteral("piano")))).front().atMs, 20.0);
        const std::vector<HeardNote> sung =
            Decide(track, ForInstrument({}, MicInstrumentByKey(QStringLiteral("voice"))));
        QCOMPARE(Keys(sung), QStringList{"+60"});
        QCOMPARE(sung.front().atMs, 95.0);
        QCOMPARE(sung.front().startMs, 0.0); // from its attack, the slide included
    }

    // What sounds is turned into what is written.
    void transposition_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<double>("a4");
        QTest::addColumn<int>("sounding");
        QTest::addColumn<int>("written");
        QTest::newRow("piano") << "piano" << 440.0 << 60 << 60;
        QTest::newRow("B♭ clarinet: sounding B♭3 is written C4") << "clarinet-bb" << 440.0 << 58 << 60;
        QTest::newRow("E♭ alto saxophone: sounding E♭3 is written C4") << "alto-sax-eb" << 440.0 << 51 << 60;
        QTest::newRow("F horn: sounding F3 is written C4") << "horn-f" << 440.0 << 53 << 60;
        QTest::newRow("guitar: sounding C3 is written C4") << "guitar" << 440.0 << 48 << 60;
        QTest::newRow("unknown: as the piano") << "kazoo" << 440.0 << 60 << 60;
        QTest::newRow("A = 415: its A4 is A4") << "violin" << 415.0 << 69 << 69;
    }
    void transposition()
    {
        QFETCH(QString, instrument);
        QFETCH(double, a4);
        QFETCH(int, sounding);
        QFETCH(int, written);
        DeciderSettings s;
        s.a4Hz = a4;
        s.writtenOffset = MicInstrumentByKey(instrument).writtenOffset;
        std::vector<PitchFrame> track = Held(0, 100, sounding);
        for (PitchFrame &f : track)
            f.hz = HzOf(sounding, a4);
        QCOMPARE(Keys(Decide(track, s)), QStringList{QStringLiteral("+%1").arg(written)});
    }

    // The room heard while listening: `ms` of frames at `roomDb`, a share
    // of them pitched (a note's), then `quietMs` at −70 dB.
    void theGateFollowsTheRoom_data()
    {
        QTest::addColumn<double>("roomDb");
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("pitchedShare");
        QTest::addColumn<double>("quietMs");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<double>("gate");
        QTest::newRow("a quiet room: the gate set") << -70.0 << 2000.0 << 0.0 << 0.0 << true << -55.0;
        QTest::newRow("a fan at -40: 3 dB over it") << -40.0 << 2000.0 << 0.0 << 0.0 << true << -37.0;
        QTest::newRow("a fan at -59: its 3 dB are under the gate set")
            << -59.0 << 2000.0 << 0.0 << 0.0 << true << -55.0;
        QTest::newRow("a fan at -57: 1 dB over the gate set") << -57.0 << 2000.0 << 0.0 << 0.0 << true << -54.0;
        QTest::newRow("heard 0.9 s: not yet told") << -40.0 << 900.0 << 0.0 << 0.0 << true << -55.0;
        QTest::newRow("heard 1.1 s: told") << -40.0 << 1100.0 << 0.0 << 0.0 << true << -37.0;
        QTest::newRow("5% of frames pitched: still the room") << -40.0 << 2000.0 << 0.05 << 0.0 << true << -37.0;
        QTest::newRow("15% pitched: a note's, not the room") << -40.0 << 2000.0 << 0.15 << 0.0 << true << -55.0;
        QTest::newRow("the fan stops: the gate falls with the first quiet slice")
            << -40.0 << 2000.0 << 0.0 << 250.0 << true << -55.0;
        QTest::newRow("following turned off") << -40.0 << 2000.0 << 0.0 << 0.0 << false << -55.0;
    }
    void theGateFollowsTheRoom()
    {
        QFETCH(double, roomDb);
        QFETCH(double, ms);
        QFETCH(double, pitchedShare);
        QFETCH(double, quietMs);
        QFETCH(bool, follows);
        QFETCH(double, gate);
        DeciderSettings settings;
        if (!follows)
            settings.overRoomDb.reset();
        NoteDecider d(settings);
        int frame = 0;
        double t = 0;
        for (; t < ms; t += kFrameMs, ++frame) {
            // Pitched frames spread evenly, as a scrape or a breath's would be.
            const bool pitched = std::floor((frame + 1) * pitchedShare) > std::floor(frame * pitchedShare);
            d.feed({t, pitched ? 50.0 : 0.0, pitched ? 0.95 : 0.1, roomDb, false, {}});
        }
        for (const PitchFrame &f : Silence(t, quietMs)) {
            PitchFrame quiet = f;
            quiet.levelDb = -70.0;
            d.feed(quiet);
        }
        QVERIFY2(std::abs(d.gateDb() - gate) < 0.5, qPrintable(QString::number(d.gateDb())));
    }

    // A fan at −40 dB that started after 校准 in silence: the fan alone
    // names nothing and does not hold the gate open; a note 20 dB over it is
    // heard, one 4 dB over it is not.
    void aFanStartedLaterIsTheRoom()
    {
        std::vector<PitchFrame> track;
        for (double t = 0; t < 2000; t += kFrameMs)
            track.push_back({t, 0.0, 0.1, -40.0, false, {}});
        const auto over = [&track](double fromMs, double db) {
            for (PitchFrame f : AtLevel(Held(fromMs, 300, 69), db))
                track.push_back(f);
            for (double t = fromMs + 300; t < fromMs + 800; t += kFrameMs)
                track.push_back({t, 0.0, 0.1, -40.0, false, {}});
        };
        over(2000, -20.0);
        over(2800, -36.0);
        const std::vector<HeardNote> out = Decide(track);
        QCOMPARE(int(out.size()), 2);
        QCOMPARE(out[0].midi, 69);
        QVERIFY(out[0].atMs >= 2000 && out[0].atMs < 2100);
        QCOMPARE(out[1].kind, HeardNote::Kind::Up); // the fan does not hold it down
        QVERIFY(out[1].atMs < 2400);
    }

    // A struck sound out of silence at -10 dB whose pitch is clear after
    // the strike's 40 ms of noise, falling evenly by `fallDb` over its
    // first 15 ms and holding there for 120 ms: a short note's decay, or a
    // click's ringing.
    void aClickHasFallenWhenItsPitchIsClear_data()
    {
        QTest::addColumn<double>("fallDb");
        QTest::addColumn<int>("notes");
        QTest::newRow("a note, 6 dB") << 6.0 << 1;
        QTest::newRow("a note, 11 dB") << 11.0 << 1;
        QTest::newRow("a click, 13 dB") << 13.0 << 0;
        QTest::newRow("a click, 25 dB") << 25.0 << 0;
    }
    void aClickHasFallenWhenItsPitchIsClear()
    {
        QFETCH(double, fallDb);
        QFETCH(int, notes);
        std::vector<PitchFrame> track = Silence(0, 50) + Held(50, 120, 79) + Silence(170, 100);
        for (PitchFrame &f : track)
            if (f.atMs >= 50) {
                f.levelDb = -10.0 - fallDb * std::min(1.0, (f.atMs - 50) / 15.0);
                if (f.atMs < 90)
                    f.confidence = 0.5; // the strike's noise
            }
        DeciderSettings settings;
        settings.gateDb = -80.0; // 校准 in silence
        QCOMPARE(int(Decide(track, settings).size()), notes);
    }

    // Frames carrying the keys a chord's spectrum shows: the keys struck
    // together go down together (and the tracker's common period with
    // them is none), keys still ringing from before an attack are not
    // struck again, and one key with its partials is one note.
    void chordsFromTheKeysHeard_data()
    {
        QTest::addColumn<QString>("before"); // keys ringing before the attack, "k+k"
        QTest::addColumn<QString>("struck"); // keys rising at the attack
        QTest::addColumn<double>("pitch");   // the tracker's, as a key
        QTest::addColumn<QString>("expected");
        QTest::newRow("C4 E4 G4, the tracker on C2") << ""
                                                     << "60+64+67" << 36.0 << "+60 +64 +67";
        QTest::newRow("C4 G4 struck over E4 ringing") << "64"
                                                      << "60+67" << 48.0 << "+60 +67";
        QTest::newRow("C4 alone, the tracker on it") << ""
                                                     << "60" << 60.0 << "+60";
        QTest::newRow("C4 with its twelfth, the tracker on C4") << ""
                                                                << "60+79" << 60.0 << "+60";
        QTest::newRow("E2 and a stray D4, the tracker on E2") << ""
                                                              << "40+62" << 40.0 << "+40";
    }
    void chordsFromTheKeysHeard()
    {
        QFETCH(QString, before);
        QFETCH(QString, struck);
        QFETCH(double, pitch);
        QFETCH(QString, expected);
        const auto keys = [](const QString &text, double salience) {
            std::vector<SoundingKey> out;
            for (const QString &k : text.split(u'+', Qt::SkipEmptyParts))
                out.push_back({k.toInt(), salience});
            return out;
        };
        std::vector<PitchFrame> track;
        // What rings before, softer, then an attack 8 dB louder.
        for (double t = 0; t < 200; t += kFrameMs)
            track.push_back({t, 0.0, 0.1, -30.0, t == 0, keys(before, 10.0)});
        for (double t = 200; t < 600; t += kFrameMs) {
            std::vector<SoundingKey> now = keys(struck, 10.0);
            for (SoundingKey k : keys(before, 10.0))
                now.push_back(k);
            track.push_back({t, HzOf(pitch), 0.95, -22.0, t == 200, now});
        }
        DeciderSettings settings = ForInstrument({}, MicInstrumentByKey(QStringLiteral("piano")));
        QStringList downs;
        for (const HeardNote &n : Decide(track, settings))
            if (n.kind == HeardNote::Kind::Down && n.atMs >= 200)
                downs << QStringLiteral("+%1").arg(n.midi);
        QCOMPARE(downs.join(u' '), expected);
    }

    void stopEndsTheNote()
    {
        NoteDecider d;
        for (const PitchFrame &f : Held(0, 100, 64))
            d.feed(f);
        QCOMPARE(d.down(), std::optional<int>(64));
        QCOMPARE(Keys(d.stop(100)), QStringList{"-64"});
        QVERIFY(!d.down());
        QVERIFY(d.stop(105).empty());
    }
};

QTEST_APPLESS_MAIN(NoteDeciderTest)
#include "test_note_decider.moc"
