#pragma once
// Stand-ins for the outside world: they record what the program asked for.

#include "platform/inputwaiter.h"
#include "platform/platform.h"
#include "practice/randomsource.h"
#include "sound/midioutport.h"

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

    int open() override
    {
        ++opens;
        return openResult;
    }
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
