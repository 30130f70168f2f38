#include "base/plinth/lib/unix_process.hpp"

#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/unix_error.hpp"

namespace plinth::Plinth_unix {

fork_result fork() {
    pid_t p = ::fork();
    if (p == -1) {
        raise_errno("fork");
    }
    if (p == 0) {
        return In_the_child{};
    }
    return In_the_parent{Pid::of_int(p)};
}

Pid::t setsid() {
    pid_t p = ::setsid();
    if (p == -1) {
        raise_errno("setsid");
    }
    return Pid::of_int(p);
}

std::optional<process_status> waitpid(Pid::t pid, waitpid_options o) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(Pid::to_int(pid)), &status, o.nohang ? WNOHANG : 0);
    } while (r == -1 && errno == EINTR);
    if (r == -1) {
        raise_errno("waitpid");
    }
    if (r == 0) {
        return std::nullopt;
    }
    if (WIFEXITED(status)) {
        return WEXITED_{WEXITSTATUS(status)};
    }
    if (WIFSIGNALED(status)) {
        return WSIGNALED_{Signal::of_system_int(WTERMSIG(status))};
    }
    return WSTOPPED_{Signal::of_system_int(WSTOPSIG(status))};
}

}  // namespace plinth::Plinth_unix
