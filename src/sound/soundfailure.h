// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sound-failure box says under "初始化声卡失败，错误号:N": in words a
// learner understands, what is missing. The numbers are FluidSynthPort's
// (Error); the Windows port's are the system's own and get no second line.

#include <QString>

// The second line for `code`, empty when there is none to give.
QString SoundFailureExplanation(int code);
