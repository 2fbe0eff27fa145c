// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the desktop (message boxes, the open operation, the save
// dialog, ignoring input): they record what the program asked for.

#include "platform/filechooser.h"
#include "platform/inputignoring.h"
#include "platform/platform.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <utility>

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

// Answers "打开乐谱…" at once with `answer` (empty: cancelled).
struct RecordingOpenChooser final : OpenFileChooser {
    QString answer;
    int asked = 0;
    QString filter;
    void chooseFile(QWidget *, const QString &, const QString &, const QString &f,
                    std::function<void(const QString &)> chosen) override
    {
        ++asked;
        filter = f;
        if (!answer.isEmpty())
            chosen(answer);
    }
};

struct RecordingOpener final : ShellOpener {
    QList<QUrl> opened;
    bool launcher = true; // false: a desktop with no program to open anything with
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return launcher;
    }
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
