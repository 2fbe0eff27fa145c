// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the history tests: answers written as spelling and keys, and a
// store on a fresh file in a temporary folder with a clock set by hand.

#include "history/historystore.h"
#include "history/wallclock.h"

#include <QTemporaryDir>

#include <memory>

// An answer to `spelling` ("C4", "C4-E4-G4") with the MIDI keys pressed.
inline AnswerRecord Answer(const QString &spelling, std::set<int> pressed, bool right, qint64 responseMs,
                           int limitMs = 0, Clef clef = Clef::Treble, AnswerSource source = AnswerSource::Mouse)
{
    AnswerRecord a;
    ParseSpelling(spelling, a.result.question.notes);
    a.result.struck = StrikesOfKeys(a.result.question, pressed, responseMs);
    a.result.right = right;
    a.result.responseMs = responseMs;
    a.result.limitMs = limitMs;
    a.clef = clef;
    a.source = source;
    return a;
}

// Noon of the day every test calls today.
inline QDateTime TestNoon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0));
}

struct StoreOnDisk {
    QTemporaryDir dir;
    ManualWallClock clock{TestNoon()};
    QString path = dir.filePath(QStringLiteral("QuorVane/history.sqlite"));
    std::unique_ptr<HistoryStore> store = std::make_unique<HistoryStore>(path, clock);

    // A second program start on the same file.
    HistoryStore &reopen()
    {
        store.reset();
        store = std::make_unique<HistoryStore>(path, clock);
        store->open();
        return *store;
    }
};
