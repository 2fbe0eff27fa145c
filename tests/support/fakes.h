#pragma once
// Stand-ins for the outside world: they record what the program asked for.

#include "history/historyrecorder.h"
#include "platform/filechooser.h"
#include "platform/inputignoring.h"
#include "platform/platform.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"
#include "sound/midioutport.h"

#include <QList>
#include <QUrl>

#include <cstdint>
#include <functional>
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

struct RecordingDialogs final : Dialogs {
    struct Shown {
        QString caption;
        QString text;
    };
    QList<Shown> errors;
    QList<Shown> questions;
    Answer answer = Answer::No;
    std::function<void()> whenAsked; // looks at the program the moment the question appears

    void error(QWidget *, const QString &caption, const QString &text) override { errors.append({caption, text}); }
    Answer confirm(QWidget *, const QString &caption, const QString &text) override
    {
        questions.append({caption, text});
        if (whenAsked)
            whenAsked();
        return answer;
    }
};

// Answers the save dialog with `answer` (empty: cancelled) and notes what was suggested.
struct RecordingSaveChooser final : SaveFileChooser {
    QString answer;
    int asked = 0;
    QString suggested;
    QString saveFileName(QWidget *, const QString &, const QString &suggestedPath, const QString &,
                         const QString &) override
    {
        ++asked;
        suggested = suggestedPath;
        return answer;
    }
};

struct RecordingOpener final : ShellOpener {
    QList<QUrl> opened;
    void open(const QUrl &url) override { opened.append(url); }
};

// Ignores input only in name: the test sees whether it was asked to, and
// says when the queued input has drained, as the event loop would.
struct RecordingInputIgnoring final : InputIgnoring {
    int starts = 0;
    int stops = 0;
    bool ignoring = false;
    std::function<void()> pendingRelease;

    void start() override
    {
        ++starts;
        ignoring = true;
    }
    void stop(std::function<void()> released) override
    {
        ++stops;
        pendingRelease = std::move(released);
    }
    // The queued input has drained: input counts again.
    void drain()
    {
        ignoring = false;
        if (auto released = std::exchange(pendingRelease, {}))
            released();
    }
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
