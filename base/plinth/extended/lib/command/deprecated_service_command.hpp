#pragma once

// The daemon command group ("start", "stop", "restart", "status" around a lock file) on the
// older command framework. The lock file, the stop procedure and the status lines are those of
// `Service_command`; here the daemon always detaches, and a "start" that finds the lock held
// ends silently with status 0.

#include <functional>
#include <string>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"

namespace plinth_extended::Deprecated_service_command {

// The group "manage NAME" with "start NAME", "stop NAME", "restart NAME" and "check status of
// NAME". Every subcommand ends the process with its status; an anonymous argument fails with
// "expected 0 anonymous arguments but found N\n" before anything is done.
Deprecated_command::t command(const std::string& lock_file, const std::string& name,
                              std::function<void()> main);

}  // namespace plinth_extended::Deprecated_service_command
