#pragma once

// Turning the running program into a daemon: a process in a session of its own, detached
// from the terminal, with its directory, file-creation mask and standard descriptors set.

#include <functional>
#include <string>
#include <variant>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth::Daemon {

struct Dev_null {};
struct Do_not_redirect {};
struct File_append {
    std::string file;
};
struct File_truncate {
    std::string file;
};
using redirection = std::variant<Dev_null, Do_not_redirect, File_append, File_truncate>;

struct options {
    redirection stdout_redirect = Dev_null{};
    redirection stderr_redirect = Dev_null{};
    std::string dir = "/";
    Plinth_unix::file_perm umask = 0;
};

// Returns only in the daemon; the calling process exits with status 0 at once. Redirection
// targets are made with mode 0o644, so logs are never writable by others.
void daemonize(options o = {});
// Returns only in the daemon, with the function it calls once its start-up is done; until
// then the calling process waits, and exits with the daemon's status if the daemon ends
// first.
std::function<void()> daemonize_wait(options o = {});

}  // namespace plinth::Daemon
