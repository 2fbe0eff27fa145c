// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/timesource.h"

#include <chrono>

// Derives milliseconds and microseconds from one monotonic clock, so both share an origin.
std::int64_t SteadyNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SteadyTimeSource::nowMs() const
{
    // Drops the remainder: 1999 µs reads as 1 ms.
    return SteadyNowUs() / 1000;
}
