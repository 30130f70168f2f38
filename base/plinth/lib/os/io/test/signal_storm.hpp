#pragma once

// A signal every millisecond for the life of the value, its handler installed without
// SA_RESTART, so that every blocking call of the process keeps returning EINTR. For a forked
// child only: it takes SIGALRM and the process's real-time interval timer.

#include <csignal>

#include <sys/time.h>

namespace plinth::test {

class Signal_storm {
public:
    Signal_storm() {
        struct sigaction a {};
        a.sa_handler = [](int) {};
        sigemptyset(&a.sa_mask);
        ::sigaction(SIGALRM, &a, nullptr);
        const itimerval every_ms{{0, 1000}, {0, 1000}};
        ::setitimer(ITIMER_REAL, &every_ms, nullptr);
    }
    ~Signal_storm() {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
    }
    Signal_storm(const Signal_storm&) = delete;
    Signal_storm& operator=(const Signal_storm&) = delete;
};

}  // namespace plinth::test
