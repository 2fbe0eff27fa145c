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
};

class SteadyTimeSource final : public TimeSource
{
  public:
    std::int64_t nowMs() const override;
};

// A clock that stands still until told to move.
class ManualTimeSource final : public TimeSource
{
  public:
    std::int64_t nowMs() const override { return now_; }
    void advance(std::int64_t ms) { now_ += ms; }
    void set(std::int64_t ms) { now_ = ms; }

  private:
    std::int64_t now_ = 0;
};
