// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Leads into both circles without being on either.
#include "notes/scale.h"
#include "widgets/meter.h"
