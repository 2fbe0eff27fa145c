// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/roomfloor.h"

#include <algorithm>
#include <cmath>

void RoomFloor::feed(double atMs, double levelDb, bool pitched)
{
    if (sliceStartMs_ < 0.0)
        sliceStartMs_ = firstMs_ = atMs;
    lastMs_ = atMs;
    // The frame that ends a slice is counted in the next one.
    if (atMs - sliceStartMs_ >= kSliceMs) {
        // Of 19 frames at least 18 must be unpitched (0.9 * 19 = 17.1). Powers are averaged, not
        // decibels: -60 and -40 dB give about -43.
        if (frames_ > 0 && unpitched_ >= frames_ * kUnpitchedShare)
            slices_.push_back({atMs, 10.0 * std::log10(std::max(power_ / unpitched_, 1e-12))});
        while (!slices_.empty() && slices_.front().endMs < atMs - kWindowMs)
            slices_.pop_front();
        sliceStartMs_ = atMs;
        power_ = 0.0;
        unpitched_ = frames_ = 0;
    }
    ++frames_;
    if (!pitched) {
        power_ += std::pow(10.0, levelDb / 10.0);
        ++unpitched_;
    }
}

std::optional<double> RoomFloor::floorDb() const
{
    // The warm-up counts from the first frame fed.
    if (slices_.empty() || lastMs_ - firstMs_ < kWarmUpMs)
        return std::nullopt;
    return std::min_element(slices_.begin(), slices_.end(), [](const Slice &a, const Slice &b) { return a.db < b.db; })
        ->db;
}
