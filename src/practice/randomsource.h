// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the exercises get their randomness. The program uses a generator
// seeded from the clock; tests hand in a fixed seed.

#include <cstdint>
#include <random>

class RandomSource
{
  public:
    virtual ~RandomSource() = default;
    // Seeds afresh from the high-resolution clock.
    virtual void reseed() = 0;
    // Uniform over lo..hi, both included.
    virtual int uniform(int lo, int hi) = 0;
};

class ClockSeededRandom final : public RandomSource
{
  public:
    ClockSeededRandom();
    void reseed() override;
    int uniform(int lo, int hi) override;

  private:
    std::mt19937_64 engine_;
};

// A fixed seed that reseed() does not change: the same run every time.
class SeededRandom final : public RandomSource
{
  public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    void reseed() override {}
    int uniform(int lo, int hi) override;

  private:
    std::mt19937_64 engine_;
};
