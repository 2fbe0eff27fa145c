// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 跟拍模式 played by a JACK player, shared by the test and the benchmark: the
// player made known to the main window, a line of 中级 started with the first
// click heard 0.3 s later, and the line's keys as the player strikes them.

#include "clicktargets.h"
#include "exercises/sightreadingwindow.h"
#include "fakes.h"
#include "formfixture.h"
#include "jackserver.h"
#include "mainwindow/form1.h"
#include "midiin/rtmidiinput.h"
#include "practice/timesource.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <memory>

namespace jacktesting
{

// The main window on the steady clock, its instruments from JACK, a
// metronome whose first click the line sets, and a history that keeps.
struct JackFollowRig {
    FormFixture fx;
    SteadyTimeSource clock;
    RtMidiInput input{kOwnMidiClientName, {QStringLiteral("JACK")}};
    FakeMetronome metronome;
    RecordingHistory history;
    std::unique_ptr<TForm1> form;

    JackFollowRig()
    {
        fx.env.midiIn = &input;
        fx.env.metronome = &metronome;
        fx.env.history = &history;
        form = std::make_unique<TForm1>(fx.envWith(fx.random, clock, fx.saveChooser));
        form->show();
    }
};

// Until the window lists the player and its mod wheel comes through `midi`
// (the window's output): then notes played reach the window. False on time-out.
inline bool ConnectPlayer(JackPlayer &player, const TForm1 &form, const std::vector<std::uint32_t> &sent)
{
    QElapsedTimer waited;
    waited.start();
    const auto listed = [&] {
        return form.findChild<QLabel *>(QStringLiteral("lbMidi"))->text().contains(kInstrumentClient);
    };
    const auto heard = [&] { return std::count(sent.begin(), sent.end(), kHandshake) > 0; };
    while (!(listed() && heard()) && waited.elapsed() < 2 * kPollWaitMs) {
        if (listed() && player.done())
            player.play({{0, 0xB0, 1, 0}});
        QTest::qWait(50);
    }
    return listed() && heard();
}

struct FollowedLine {
    SightReadingWindow *window = nullptr;
    SightSession line{SightLine{}, SightMode::Follow, 60};
    std::int64_t lineStartUs = 0;
};

// Opens 视奏练习 by its link, starts a line of 中级 in 跟拍模式 and has the
// metronome's first click heard 0.3 s from now; the line starts a bar later.
inline FollowedLine StartFollowedLine(TForm1 &form, FakeMetronome &metronome, const TimeSource &clock)
{
    FollowedLine f;
    ClickAsAPerson(form.findChild<QWidget *>(QStringLiteral("lbSightReading")));
    f.window = form.findChild<SightReadingWindow *>();
    if (!f.window)
        return f;
    f.window->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Intermediate));
    f.window->findChild<QComboBox *>(QStringLiteral("cbSightMode"))->setCurrentIndex(1);
    ClickAsAPerson(f.window->findChild<QWidget *>(QStringLiteral("btnStart")));
    if (!f.window->session())
        return f;
    f.line = *f.window->session();
    metronome.heardUs = clock.nowUs() + 300000;
    f.lineStartUs = *metronome.heardUs + f.line.countInMs() * 1000;
    return f;
}

// Every note of the line `lateMs` after its beat, each key let go as the
// next is struck, the last 0.2 s after it.
inline std::vector<JackPlayer::Event> KeysOfLine(const FollowedLine &f, int lateMs)
{
    std::vector<JackPlayer::Event> keys;
    int held = -1;
    for (const SightNote &n : f.line.notes()) {
        const std::int64_t atUs = f.lineStartUs + (n.dueMs + lateMs) * 1000;
        if (held >= 0)
            keys.push_back({atUs, 0x80, (unsigned char)held, 0});
        held = f.line.line().events[std::size_t(n.event)].note->midi();
        keys.push_back({atUs, 0x90, (unsigned char)held, 80});
    }
    if (held >= 0)
        keys.push_back({keys.back().atUs + 200000, 0x80, (unsigned char)held, 0});
    return keys;
}

} // namespace jacktesting
