/*
 * Joins the client and server commands into one command line and runs it, after initialising the
 * libraries those commands rely on.
 */
#include "game/entry_point.hpp"

#include "base/plinth/lib/core/exn.hpp"
#include "game/client_play.hpp"
#include "game/commands.hpp"
#include "game/init.hpp"
#include "game/serve.hpp"

namespace varadezoz_aro::Entry_point {

plinth::Command::t command() {
    return Commands::group(Client::command(), Server::command());
}

void main() {
    init();
    plinth::Exn::handle_uncaught({.exit = true}, [] { plinth::Command::run(command()); });
}

}  // namespace varadezoz_aro::Entry_point
