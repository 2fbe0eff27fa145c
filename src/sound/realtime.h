// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real-time priority for an audio thread, so that other busy programs do not
// make it late. The scheduler is asked directly first (allowed where the
// user's limits grant it); otherwise RealtimeKit is asked over the system
// bus, as desktop audio programs do. Where both refuse, the thread keeps its
// normal priority and nothing is reported to the user.

#include <sys/types.h>

enum class Realtime { Direct, RealtimeKit, Normal };

// `thread` is a thread id of this process (gettid()).
Realtime MakeThreadRealtime(pid_t thread);

const char *RealtimeName(Realtime r);
