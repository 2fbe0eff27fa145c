// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the exercises read the time. The program uses a monotonic clock; tests
// hand in a clock they move by hand, so a five-second limit or a one-minute
// test ends without anyone waiting.

#include <cstdint>

class TimeSource
{
  public:
    virtual ~TimeSource() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual std::int64_t nowMs() const = 0;
    // The same clock in microseconds.
    virtual std::int64_t nowUs() const { return nowMs() * 1000; }
};

// The steady clock in microseconds: what SteadyTimeSource reads, and how
// instrument keys are stamped when they arrive.
std::int64_t SteadyNowUs();

class SteadyTimeSource final : public TimeSource
{
  public:
    std::int64_t nowMs() const override;
    std::int64_t nowUs() const override { return SteadyNowUs(); }
};

// A clock that stands still until told to move.
class ManualTimeSource final : public TimeSource
{
  public:
    std::int64_t nowMs() const override { return nowUs_ / 1000; }
    std::int64_t nowUs() const override { return nowUs_; }
    void advance(std::int64_t ms) { nowUs_ += ms * 1000; }
    void set(std::int64_t ms) { nowUs_ = ms * 1000; }
    void setUs(std::int64_t us) { nowUs_ = us; }

  private:
    std::int64_t nowUs_ = 0;
};
