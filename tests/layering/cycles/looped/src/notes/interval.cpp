// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/interval.h"

#include "notes/pitch.h"
