#pragma once

// The system's refusal to start a thread (EAGAIN), on demand, for a death-test child: the child
// gives up root, under which the thread limit does not apply, then sets its soft limit to none
// while a `refused_threads` lives. Threads that run already go on.

#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace plinth::test {

// Once per child, before it starts any thread. Ends the child with status 2 when it cannot.
inline void become_unprivileged() {
    if (::geteuid() != 0) {
        return;
    }
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        std::perror("setuid");
        std::_Exit(2);
    }
    // The sanitizers read the child's own /proc files, which a change of user hides from it.
    ::prctl(PR_SET_DUMPABLE, 1);
}

class refused_threads {
public:
    refused_threads() {
        ::getrlimit(RLIMIT_NPROC, &before_);
        rlimit none{0, before_.rlim_max};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
            std::perror("setrlimit");
            std::_Exit(2);
        }
    }
    ~refused_threads() { ::setrlimit(RLIMIT_NPROC, &before_); }
    refused_threads(const refused_threads&) = delete;
    refused_threads& operator=(const refused_threads&) = delete;

private:
    rlimit before_{};
};

}  // namespace plinth::test
