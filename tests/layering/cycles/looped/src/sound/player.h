// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Only its .cpp reaches into widgets, whose meter.cpp includes this header.
