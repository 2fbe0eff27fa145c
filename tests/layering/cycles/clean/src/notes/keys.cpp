// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/keys.h"
// #include "widgets/keys.h" would close a circle, were it not a comment.
