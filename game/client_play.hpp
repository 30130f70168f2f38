#pragma once

// The random player over TCP, with every line it sends copied to standard output.

#include <cstdint>
#include <string>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace varadezoz_aro::Client {

// Connects to the port on 127.0.0.1 and plays one game; determined once the server has sent
// the result. A port out of range or a connection that fails ends the process with one line
// on standard error and status 1.
nimbic::Deferred::t<plinth::unit> play(const std::string& team, int64_t port, int64_t num_chomplets,
                                       double move_time);

// The "client" subcommand: `play` with the flags' values, a shutdown with status 0 once it is
// determined, and the scheduler's loop for good.
plinth::Command::t command();

}  // namespace varadezoz_aro::Client
