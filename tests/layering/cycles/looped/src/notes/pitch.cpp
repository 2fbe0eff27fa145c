// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/pitch.h"

#include "notes/scale.h"
