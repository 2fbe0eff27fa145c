// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reached again from interval.cpp, while pitch.cpp leads on to scale.h.
