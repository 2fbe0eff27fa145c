// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Nothing of its own to include: its .cpp closes the circle through pitch.h.
