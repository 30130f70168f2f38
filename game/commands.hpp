#pragma once

// The program's command line: the "client" and "server" subcommands with their flags, over the
// bodies they are given, and the group of the two.

#include <cstdint>
#include <functional>
#include <string>

#include "base/plinth/lib/command/command.hpp"

namespace varadezoz_aro {

namespace Client {
// Team name, port, number of pieces, seconds before each move.
using main_fn = std::function<void(const std::string&, int64_t, int64_t, double)>;
plinth::Command::t command_of(main_fn main);
}  // namespace Client

namespace Server {
// Board file, port, number of pieces, the two protocol log files, delay between turns.
using main_fn = std::function<void(const std::string&, int64_t, int64_t, const std::string&,
                                   const std::string&, double)>;
plinth::Command::t command_of(main_fn main);
}  // namespace Server

namespace Commands {
plinth::Command::t group(const plinth::Command::t& client, const plinth::Command::t& server);
}  // namespace Commands

}  // namespace varadezoz_aro
