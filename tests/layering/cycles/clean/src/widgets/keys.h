// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The same name as notes/keys.h, in another folder: another file.
#include "notes/keys.h"
