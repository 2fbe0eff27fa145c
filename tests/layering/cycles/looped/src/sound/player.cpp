// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/player.h"

#include "widgets/meter.h"
