// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows of the modes that run in a window of their own, by the
// modes' table's ModeWindow: one row each.

#include "exercises/exercisewindow.h"

// The window `mode` runs in, over `parent`; null for a mode of the main window.
ExerciseWindow *CreateModeWindow(const ModeInfo &mode, const ExerciseEnvironment &env, const ExerciseSettings &settings,
                                 QWidget *parent);
