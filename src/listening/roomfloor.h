// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The room's sound as the listener goes on hearing it: minimum statistics
// over the frames that carry no pitch (a fan, traffic, a computer), in
// slices of 100 ms, the quietest slice of the last three seconds. A note's
// frames are pitched and left out, so a long phrase does not lift it; a fan
// that starts later lifts it within a slice of its start, and it falls back
// as soon as a quiet slice comes.

#include <deque>
#include <optional>

class RoomFloor
{
  public:
    static constexpr double kSliceMs = 100.0;
    static constexpr double kWindowMs = 3000.0;
    // A slice counts when at least this share of its frames had no pitch:
    // a sung note's breath and a bowed note's scrape have some pitched
    // frames in every slice, a fan none.
    static constexpr double kUnpitchedShare = 0.9;
    // Told only once this long has been heard: the first moments after
    // listening starts may hold the end of what sounded before.
    static constexpr double kWarmUpMs = 1000.0;

    // One analysis frame at `atMs`, its level, and whether a pitch was found in it.
    void feed(double atMs, double levelDb, bool pitched);
    // The room's level, none until a slice has counted.
    std::optional<double> floorDb() const;

  private:
    struct Slice {
        double endMs;
        double db;
    };
    double firstMs_ = -1.0;
    double lastMs_ = -1.0;
    double sliceStartMs_ = -1.0;
    double power_ = 0.0; // of the unpitched frames of the slice being heard
    int unpitched_ = 0;
    int frames_ = 0;
    std::deque<Slice> slices_;
};
