// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Busy processes beside the benchmark: the machine as a learner's may be,
// compiling or browsing while they practise. They end with the object.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

struct BusyLoops {
    std::vector<pid_t> pids;
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;
};
