// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/realtime.h"

#include <dbus/dbus.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace
{

// Low among real-time threads: above every normal program, below the sound
// server's own threads.
constexpr int kPriority = 5;
// RealtimeKit grants real-time only to processes that have limited how long a
// real-time thread may run without sleeping; this is the limit it accepts.
constexpr rlim_t kRtTimeUs = 200000;
// A bus or a RealtimeKit that does not answer does not hold the audio start.
constexpr int kBusTimeoutMs = 500;

bool askScheduler(pid_t thread)
{
    sched_param param{};
    param.sched_priority = kPriority;
    return sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

bool limitRealtimeRuntime()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max = std::min<rlim_t>(kRtTimeUs, limit.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool askRealtimeKit(pid_t thread)
{
    if (!limitRealtimeRuntime())
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool granted = false;
    if (DBusMessage *call =
            dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                         "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
        dbus_uint64_t id = dbus_uint64_t(thread);
        dbus_uint32_t priority = kPriority;
        if (dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID)) {
            if (DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error)) {
                granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
                dbus_message_unref(reply);
            }
        }
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted;
}

} // namespace

Realtime MakeThreadRealtime(pid_t thread)
{
    if (askScheduler(thread))
        return Realtime::Direct;
    if (askRealtimeKit(thread))
        return Realtime::RealtimeKit;
    return Realtime::Normal;
}

const char *RealtimeName(Realtime r)
{
    switch (r) {
    case Realtime::Direct:
        return "direct";
    case Realtime::RealtimeKit:
        return "RealtimeKit";
    case Realtime::Normal:
        break;
    }
    return "normal";
}
