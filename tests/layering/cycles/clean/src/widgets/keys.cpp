// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/keys.h"

#include "notes/keys.h"
