#include "game/serve.hpp"

#include <cstdio>
#include <memory>
#include <optional>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/format.hpp"
#include "concurrency/kernel/clock.hpp"
#include "concurrency/kernel/monitor.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "curses_toolkit/std.hpp"
#include "game/board_file.hpp"
#include "game/status_display.hpp"
#include "game/tcp_channel.hpp"

namespace varadezoz_aro::Server {

namespace Deferred = nimbic::Deferred;
namespace Tcp = nimbic::Tcp;
using plinth::unit;

Deferred::t<std::pair<game, int64_t>>
referee_on(const Tcp::Where_to_listen::t<Tcp::Inet::t, int64_t>& where, const Graph::t& board,
           const Options& o) {
    return Deferred::map(
        referee_server(where, board, o), [](const std::pair<game, server>& started) {
            return std::pair{started.first, Tcp::Server::listening_on(started.second)};
        });
}

Deferred::t<std::pair<game, server>>
referee_server(const Tcp::Where_to_listen::t<Tcp::Inet::t, int64_t>& where, const Graph::t& board,
               const Options& o) {
    game g = create(Solution::create(board));
    Deferred::dont_wait_for(compute_next_solution(g, o.delay));
    auto handler = [g, o](const Tcp::Inet::t&, const nimbic::Reader::t& r,
                          const nimbic::Writer::t& w) {
        Line_channel::t player =
            Line_channel::of_connection(r, w, std::nullopt, Communication::max_line_length);
        // The team's log, once the login is valid; closed when the connection's work ends.
        auto log = std::make_shared<std::optional<nimbic::Writer::t>>();
        auto open_channel = [o, r, w, log](Team::t team) {
            const std::string& path = team == Team::t::Team1 ? o.log_file_team1 : o.log_file_team2;
            return Deferred::map(nimbic::Writer::open_file(path),
                                 [r, w, log](const nimbic::Writer::t& opened) {
                                     *log = opened;
                                     return Line_channel::of_connection(
                                         r, w, opened, Communication::max_line_length);
                                 });
        };
        return nimbic::Monitor::protect(
            [g, o, player, open_channel] {
                return handle_connection(g, o.allowance, o.login_timeout, player, open_channel);
            },
            [log] { return log->has_value() ? nimbic::Writer::close(**log) : Deferred::unit_(); });
    };
    // Whatever a player does ends at most its own connection; two are handled at a time, so
    // others wait in the listen queue and never cost the referee descriptors.
    Tcp::Server::create_options<Tcp::Inet::t> settings{
        .max_connections = 2,
        .buffer_age_limit = nimbic::Writer::At_most{o.player_buffer_age_limit},
        .on_handler_error_ = Tcp::Server::Ignore{}};
    return Deferred::map(Tcp::Server::create<Tcp::Inet::t, int64_t>(where, handler, settings),
                         [g](const server& s) {
                             return std::pair{g, s};
                         });
}

Deferred::t<unit> serve(const std::string& data_file, int64_t port, int64_t allowance,
                        const std::string& log_file_team1, const std::string& log_file_team2,
                        double delay) {
    plinth::Plinth_random::self_init();
    Options o{allowance, log_file_team1, log_file_team2, plinth::Span::of_sec(delay)};
    return Deferred::bind(
        Graph::load_from_file(data_file), [o, data_file, port](const Graph::t& board) {
            if (auto bad = Graph::dangling_edge(board)) {
                std::string message = parenlib::format(
                    "%s: the edge %d,%d names node %d, which no node of the board has\n", data_file,
                    bad->first.node_id1, bad->first.node_id2, bad->second);
                std::fputs(message.c_str(), stderr);
                nimbic::Shutdown::shutdown(1);
                return Deferred::never<unit>();
            }
            tolvar_curses::Std::t screen = tolvar_curses::Std::start_curses();
            return Deferred::bind(referee_on(Tcp::on_port(port), board, o),
                                  [screen](const std::pair<game, int64_t>& started) {
                                      game g = started.first;
                                      nimbic::Clock::every(0.1, [screen, g] {
                                          tolvar_curses::Std::update_screen(screen,
                                                                            Screen::to_widget(g));
                                      });
                                      return Deferred::never<unit>();
                                  });
        });
}

}  // namespace varadezoz_aro::Server
