// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the learning history reads the date and the time of day: when an
// answer was given, which day it counts for and what "the last seven days"
// are. The program uses the system clock in local time; tests set the time by
// hand.

#include <QDateTime>

class WallClock
{
  public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
};

class SystemWallClock final : public WallClock
{
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until told to move.
class ManualWallClock final : public WallClock
{
  public:
    explicit ManualWallClock(const QDateTime &start) : now_(start) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime &t) { now_ = t; }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

  private:
    QDateTime now_;
};
