// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Included beside it, without its folder, as the compiler finds it; pitch.h
// is a second way round the same circle, not another to report.
#include "interval.h"
#include "pitch.h"
