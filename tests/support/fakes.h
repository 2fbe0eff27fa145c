#pragma once
// Stand-ins for the outside world: they record what the program asked for.

#include "practice/randomsource.h"
#include "sound/midioutport.h"
#include "window/bevelpanel.h"
#include "window/form1.h"
#include "window/inputwaiter.h"
#include "window/platform.h"

#include <QList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <vector>

struct RecordingMidiOut final : MidiOutPort {
    static constexpr std::uint32_t kResetMarker = 0xFFFFFFFFu;
    int openResult = 0;
    int opens = 0;
    int closes = 0;
    std::vector<std::uint32_t> sent; // resets appear as kResetMarker

    int open() override { ++opens; return openResult; }
    void send(std::uint32_t message) override { sent.push_back(message); }
    void reset() override { sent.push_back(kResetMarker); }
    void close() override { ++closes; }
};

struct RecordingDialogs final : Dialogs {
    struct Shown {
        QString caption;
        QString text;
    };
    QList<Shown> errors;
    QList<Shown> questions;
    Answer answer = Answer::No;

    void error(QWidget *, const QString &caption, const QString &text) override { errors.append({caption, text}); }
    Answer confirm(QWidget *, const QString &caption, const QString &text) override
    {
        questions.append({caption, text});
        return answer;
    }
};

struct RecordingOpener final : ShellOpener {
    QList<QUrl> opened;
    void open(const QUrl &url) override { opened.append(url); }
};

// Returns at once, noting how long it was asked to wait; `during` stands for
// whatever happens in the meantime.
struct RecordingWaiter final : Waiter {
    QList<int> waits;
    std::function<void()> during;
    void wait(int ms) override
    {
        waits.append(ms);
        if (during)
            during();
    }
};

// A window wired to recorders, its download address on a closed loopback port
// and the version check off: nothing leaves the machine. Questions come from a
// fixed seed and the reveal's wait returns at once.
struct FormFixture {
    RecordingMidiOut midi;
    RecordingDialogs dialogs;
    RecordingOpener opener;
    SeededRandom random{20261213};
    RecordingWaiter waiter;
    FormEnvironment env{midi, dialogs, opener, QUrl(QStringLiteral("http://127.0.0.1:9/download/")), false,
                        &random, &waiter};
};

// The window's key named `name` ("C4", "#F4"), or null.
inline BevelPanel *KeyNamed(const TForm1 &form, const QString &name)
{
    for (BevelPanel *k : form.keys())
        if (k->hint() == name)
            return k;
    return nullptr;
}

// Mode button 1..5 ("Panel67".."Panel71").
inline BevelPanel *ModeButton(const TForm1 &form, int tag)
{
    return form.findChild<BevelPanel *>(QStringLiteral("Panel%1").arg(66 + tag));
}
