// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history file as SQLite sees it: opening it (WAL journal, FULL sync),
// bringing its tables up to date, telling why a statement failed, and moving
// a file that cannot be read as a history aside as history.sqlite.bad-<date>,
// never deleting it. Writing answers (historystore.h) and reading figures
// (historyqueries.h) both go through one connection of this kind.

#include <QString>

class QSqlDatabase;
class QSqlError;
class WallClock;

// Why the file could not be used.
enum class HistoryFailure {
    None,
    Busy,        // held by another copy of the program
    Unreadable,  // not a history (damaged, another program's file): to be moved aside
    NotWritable, // a full disk, a read-only file or folder, a newer program's file
};

class HistoryConnection
{
  public:
    // Another copy writes an answer in a few milliseconds; waiting longer than
    // this means it holds the file, and the window should not freeze for it.
    static constexpr int kBusyWaitMs = 500;

    // `path` is the history file, or kHistoryInMemory.
    HistoryConnection(const QString &path, const WallClock &clock);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection &) = delete;
    HistoryConnection &operator=(const HistoryConnection &) = delete;

    // Connects and brings the tables up to date, once; None when ready.
    HistoryFailure prepare();
    // The version of a file that exists, is a history of ours and needs
    // bringing up to date; 0 otherwise (new, current, or something prepare()
    // will tell about). Reads it and lets the file go again.
    int versionToUpgrade();
    // While another connection brings the file up to date, prepare() leaves
    // the file alone and reports it Busy.
    void setHeld(bool held) { held_ = held; }
    bool held() const { return held_; }
    bool ready() { return prepare() == HistoryFailure::None; }
    HistoryFailure classify(const QSqlError &error) const;
    // Moves the file and its journals aside; returns the new file name (no
    // folder), or empty when it could not be moved.
    QString moveAside();
    // How long a statement waits for a file held elsewhere.
    void setBusyWait(int ms);
    void disconnect();

    QSqlDatabase database() const;
    const QString &path() const { return path_; }
    // The Qt SQL connection's name, for tools and tests.
    const QString &name() const { return name_; }

  private:
    HistoryFailure connect();

    QString path_;
    const WallClock &clock_;
    QString name_;
    bool connected_ = false;
    bool prepared_ = false;
    bool held_ = false;
};

// A path that keeps the history in memory only: nothing touches the disk.
inline constexpr char kHistoryInMemory[] = ":memory:";
