// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the outside world without widgets: they record what the
// program asked for. Tests of the logic folders link these alone; the
// desktop's stand-ins (dialogs, the open operation) are in desktopfakes.h.

#include "history/historyrecorder.h"
#include "practice/accompaniment.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"
#include "sound/metronome.h"
#include "sound/midioutport.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct RecordingMidiOut final : MidiOutPort {
    static constexpr std::uint32_t kResetMarker = 0xFFFFFFFFu;
    int openResult = 0;
    int opens = 0;
    int closes = 0;
    std::vector<std::uint32_t> sent; // packed, status byte lowest; resets appear as kResetMarker

    int open() override
    {
        ++opens;
        return openResult;
    }
    void send(const ShortMessage &m) override { sent.push_back(PackShortMessage(m.status, m.data1, m.data2)); }
    void reset() override { sent.push_back(kResetMarker); }
    void close() override { ++closes; }
    // What the connection asked to be told of a failure found after open().
    std::function<void(int)> lateFailure;
    void setLateFailureHandler(std::function<void(int)> handler) override { lateFailure = std::move(handler); }
};

// A metronome whose first click is heard when the test says.
struct FakeMetronome final : Metronome {
    std::vector<ClickPlan> started;
    int stops = 0;
    bool sounds = true;
    std::optional<std::int64_t> heardUs;

    bool start(const ClickPlan &plan) override
    {
        started.push_back(plan);
        heardUs.reset();
        return sounds;
    }
    void stop() override { ++stops; }
    std::optional<std::int64_t> firstClickHeardUs() const override { return heardUs; }
};

// Keeps what the run hands the sound side for the accompaniment, in order.
struct FakeAccompanist final : Accompanist {
    struct Handed {
        enum Kind { Grid, Now, Silence } kind;
        std::vector<TimedMessage> messages;
    };
    std::vector<Handed> handed;
    std::map<int, int> programs;

    void setProgram(int channel, int program) override { programs[channel] = program; }
    void playOnGrid(std::vector<TimedMessage> messages) override { handed.push_back({Handed::Grid, messages}); }
    void playNow(std::vector<TimedMessage> messages) override { handed.push_back({Handed::Now, messages}); }
    void silence() override { handed.push_back({Handed::Silence, {}}); }
    // The batches handed since the last call, and forgets them.
    std::vector<Handed> take() { return std::exchange(handed, {}); }
};

// Keeps what the practice code tells the learning history; hands out the
// weights and sentences a test sets.
struct RecordingHistory final : HistoryRecorder {
    struct Begun {
        HistoryMode mode;
        ExerciseSettings settings;
    };
    struct Kept {
        SessionHandle session;
        AnswerRecord answer;
    };
    struct Finished {
        SessionHandle session;
        std::optional<Report> report;
    };
    QList<Begun> sessions;
    std::vector<Kept> answers;
    std::vector<Finished> finished;
    MissWeights weights;
    QStringList notes;

    SessionHandle beginSession(HistoryMode mode, const ExerciseSettings &settings) override
    {
        sessions.append({mode, settings});
        return SessionHandle(sessions.size() - 1);
    }
    void recordAnswer(SessionHandle session, const AnswerRecord &answer) override
    {
        answers.push_back({session, answer});
    }
    void finishSession(SessionHandle session, const Report *report) override
    {
        finished.push_back({session, report ? std::optional<Report>(*report) : std::nullopt});
    }
    MissWeights startingWeights(Clef) override { return weights; }
    QStringList takeNotes() override { return std::exchange(notes, {}); }
};
