// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/meter.h"

#include "sound/player.h"
