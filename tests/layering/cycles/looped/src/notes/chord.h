// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// First by name, so the walk comes into the notes circle here, at pitch.h;
// the circle is still written from its own first file, interval.
#include "notes/pitch.h"
