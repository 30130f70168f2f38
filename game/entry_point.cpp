#include "game/entry_point.hpp"

#include "base/plinth/lib/core/exn.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "game/client_play.hpp"
#include "game/commands.hpp"
#include "game/init.hpp"
#include "game/serve.hpp"

namespace varadezoz_aro::Entry_point {

namespace Deferred = nimbic::Deferred;
using plinth::unit;

plinth::Command::t command() {
    plinth::Command::t client = Client::command_of(
        [](const std::string& team, int64_t port, int64_t num_chomplets, double move_time) {
            Deferred::upon(Client::play(team, port, num_chomplets, move_time),
                           [](const unit&) { nimbic::Shutdown::shutdown(0); });
            nimbic::Nimbic_scheduler::go();
        });
    plinth::Command::t server =
        Server::command_of([](const std::string& data_file, int64_t port, int64_t num_chomplets,
                              const std::string& log1, const std::string& log2, double delay) {
            Deferred::upon(Server::serve(data_file, port, num_chomplets, log1, log2, delay),
                           [](const unit&) {});
            nimbic::Nimbic_scheduler::go();
        });
    return Commands::group(client, server);
}

void main() {
    init();
    plinth::Exn::handle_uncaught({.exit = true}, [] { plinth::Command::run(command()); });
}

}  // namespace varadezoz_aro::Entry_point
