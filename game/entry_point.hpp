#pragma once

// The program's entry: the library stack's initialisation, then the command line with its two
// subcommands, each of which hands the thread to the scheduler for good.

#include "base/plinth/lib/command/command.hpp"

namespace varadezoz_aro::Entry_point {

// The group of "client" (plays until the result, then ends with status 0) and "server"
// (referees one game and keeps showing it).
plinth::Command::t command();
// Initialises every library, then runs the command line; an exception that escapes is
// reported and ends the process with status 1.
void main();

}  // namespace varadezoz_aro::Entry_point
