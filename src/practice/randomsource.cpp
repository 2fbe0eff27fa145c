// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/randomsource.h"

#include <chrono>

namespace
{

// Draws whole numbers from a 64-bit Mersenne Twister, through one helper shared by both
// generators.
int draw(std::mt19937_64 &engine, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(engine);
}

} // namespace

ClockSeededRandom::ClockSeededRandom()
{
    reseed();
}

void ClockSeededRandom::reseed()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // seed_seq keeps 32 bits of each value, so the tick count goes in as two halves.
    std::seed_seq seq{std::uint64_t(ticks), std::uint64_t(ticks) >> 32, std::uint64_t(std::random_device{}())};
    engine_.seed(seq);
}

int ClockSeededRandom::uniform(int lo, int hi)
{
    return draw(engine_, lo, hi);
}

int SeededRandom::uniform(int lo, int hi)
{
    return draw(engine_, lo, hi);
}
