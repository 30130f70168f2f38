/*
 * Runs the client from its command line: checks the arguments, connects to a server on the local
 * host, plays one game and shuts down when it ends. Bad arguments and system errors on connecting
 * are reported through User_mistake and then yield a deferred that is never determined, so the
 * steps chained after them do not run.
 */
#include "game/client_play.hpp"

#include <limits>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/format.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "game/client.hpp"
#include "game/commands.hpp"
#include "game/tcp_channel.hpp"
#include "game/user_mistake.hpp"

namespace varadezoz_aro::Client {

namespace Deferred = nimbic::Deferred;

namespace {

constexpr const char* server_host = "127.0.0.1";
using connection = std::pair<nimbic::Reader::t, nimbic::Writer::t>;

// The connection to the server on the port; a failed one (nobody listening, say) ends the
// client with one line.
Deferred::t<connection> connect_or_stop(int64_t port) {
    return Deferred::bind(
        nimbic::Monitor::try_with(
            [port] {
                return nimbic::Tcp::connect(nimbic::Tcp::to_host_and_port(server_host, port));
            },
            {.rest = nimbic::Monitor::rest::Raise}),
        [port](const plinth::Result::t<connection, std::exception_ptr>& r) {
            if (r.is_ok()) {
                return Deferred::return_(r.ok_value());
            }
            std::optional<std::string> text = User_mistake::system_error(r.error_value());
            // Only an error that system_error can put into words is reported as a failed
            // connection; others are rethrown, so that an unrelated failure is not presented as
            // one.
            if (!text) {
                std::rethrow_exception(nimbic::Monitor::extract_exn(r.error_value()));
            }
            User_mistake::report("client", parenlib::format("cannot connect to %s port %d: %s",
                                                            server_host, port, *text));
            return Deferred::never<connection>();
        });
}

}  // namespace

Deferred::t<plinth::unit> play(const std::string& team, int64_t port, int64_t num_chomplets,
                               double move_time) {
    // Comes before the game starts, because Client::chomplets_to_add shuffles nodes and
    // precedences with the default random generator.
    plinth::Plinth_random::self_init();
    // Both checks are made while the list is built, but at most one message is reported, the
    // port's first, since the loop returns at the first one present.
    for (std::optional<std::string> bad :
         {User_mistake::port_out_of_range(port),
          User_mistake::seconds_out_of_range("-move-time", move_time)}) {
        if (bad.has_value()) {
            User_mistake::report("client", *bad);
            return Deferred::never<plinth::unit>();
        }
    }
    Line_channel::log transcript{nimbic::Writer::stdout_(), [](const std::string& why) {
                                     User_mistake::report(
                                         "client", parenlib::format("cannot write the transcript "
                                                                    "on standard output: %s",
                                                                    why));
                                 }};
    // Captures by value, since the connection may be ready only after play has returned and its
    // parameters are gone.
    return Deferred::bind(connect_or_stop(port), [=](const connection& rw) {
        // States grow with the board and the game: the client takes whatever its server sends.
        Line_channel::t ch = Line_channel::of_connection(rw.first, rw.second, transcript,
                                                         std::numeric_limits<int64_t>::max());
        // The game's result is dropped here; the caller learns only that play has ended.
        return Deferred::ignore(play_on(ch, team, num_chomplets, move_time));
    });
}

plinth::Command::t command() {
    return command_of(
        [](const std::string& team, int64_t port, int64_t num_chomplets, double move_time) {
            // The handler is attached before go starts the scheduler. Status 0 is thus asked for
            // only after a game has reached its result: when a mistake was reported, the deferred
            // stays undetermined and this shutdown is not reached.
            Deferred::upon(play(team, port, num_chomplets, move_time),
                           [](const plinth::unit&) { nimbic::Shutdown::shutdown(0); });
            nimbic::Nimbic_scheduler::go();
        });
}

}  // namespace varadezoz_aro::Client
