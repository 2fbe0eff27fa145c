// SPDX-License-Identifier: GPL-3.0-or-later
// Only a .cpp; buildconfig.h is made by the build, outside the tree.
#include "buildconfig.h"
#include "widgets/board.h"
