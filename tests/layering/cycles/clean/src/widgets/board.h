// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two ways down to notes/keys.h, which is no circle.
#include "keys.h"
#include "widgets/staff.h"
