/*
 * Turns the values of the command line into a running game: a TCP server that hands its
 * connections to the referee, and a terminal display that shows the game. `command` calls `serve`,
 * which checks the values, loads the board, starts the display and then listens; later stages are
 * bound to earlier ones, so a mistake keeps the rest from starting. The turn loop, the connection
 * handler and the display share one `game` by pointer. A user's mistake is reported through
 * `User_mistake` and leaves a deferred that is never determined, while an exception that
 * `User_mistake` has no words for is rethrown.
 */
#include "game/serve.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/sexp/core/format.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "curses_toolkit/std.hpp"
#include "game/board_file.hpp"
#include "game/commands.hpp"
#include "game/status_display.hpp"
#include "game/tcp_channel.hpp"
#include "game/user_mistake.hpp"

namespace varadezoz_aro::Server {

namespace Deferred = nimbic::Deferred;
namespace Tcp = nimbic::Tcp;
using plinth::unit;

Deferred::t<std::pair<game, int64_t>>
referee_on(const Tcp::Where_to_listen::t<Tcp::Inet::t, int64_t>& where, const Graph::t& board,
           const Options& o) {
    return Deferred::map(
        referee_server(where, board, o), [](const std::pair<game, server>& started) {
            // The port is asked of the server once it listens, not read from `where`.
            return std::pair{started.first, Tcp::Server::listening_on(started.second)};
        });
}

Deferred::t<std::pair<game, server>>
referee_server(const Tcp::Where_to_listen::t<Tcp::Inet::t, int64_t>& where, const Graph::t& board,
               const Options& o) {
    game g = create(Solution::create(board));
    // Started before there is a server and not waited for: the loop blocks on the game's cell of
    // moves, so it does nothing until both teams have played. From here on a failure has to call
    // `abandon`, as the error branch below does.
    Deferred::dont_wait_for(compute_next_solution(g, o.delay));
    // The handler runs long after this function has returned, so it captures by value. The copies
    // of `g` are shared pointers to the same game, which is how both connections and the turn loop
    // meet.
    auto handler = [g, o](const Tcp::Inet::t&, const nimbic::Reader::t& r,
                          const nimbic::Writer::t& w) {
        // The login is read on a channel without a log, because the log file depends on the team
        // and the team is not settled before the login. `open_channel` later builds a second
        // channel over the same reader and writer, this time with the log.
        Line_channel::t player =
            Line_channel::of_connection(r, w, std::nullopt, Communication::max_line_length);
        // The team's log, once the login is valid; closed when the connection's work ends.
        auto log = std::make_shared<std::optional<nimbic::Writer::t>>();
        auto open_channel = [g, o, r, w, log](Team::t team) {
            const std::string& path = team == Team::t::Team1 ? o.log_file_team1 : o.log_file_team2;
            // `path` refers into this closure's `o`, so the callback captures a copy of the
            // string. The opened writer is put in `log` before the channel is built, which lets
            // the cleanup below find it however the game ends.
            return Deferred::map(nimbic::Writer::open_file(path),
                                 [g, team, path, r, w, log](const nimbic::Writer::t& opened) {
                                     *log = opened;
                                     // A log that fails ends nothing: the game goes on and the
                                     // display says so.
                                     return Line_channel::of_connection(
                                         r, w,
                                         Line_channel::log{opened,
                                                           [g, team, path](const std::string& why) {
                                                               // Runs when a write to the log fails; it adds a
                                                               // notice to the game and leaves the player's
                                                               // connection alone.
                                                               log_failed(g, team, path, why);
                                                           }},
                                         Communication::max_line_length);
                                 });
        };
        // The second function is the cleanup and shares `log` with `open_channel`. A connection
        // that found no free place or failed its login has left `log` empty, so there is nothing
        // to close.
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
        .on_handler_error = Tcp::Server::Ignore{}};
    // The failure is caught as a value so that the game can be abandoned before the error travels
    // on.
    return Deferred::map(nimbic::Monitor::try_with(
                             [where, handler, settings] {
                                 return Tcp::Server::create<Tcp::Inet::t, int64_t>(where, handler,
                                                                                   settings);
                             },
                             {.rest = nimbic::Monitor::rest::Raise}),
                         [g](const plinth::Result::t<server, std::exception_ptr>& created) {
                             if (created.is_error()) {
                                 // Nobody can join: the game goes, its turn loop with it.
                                 abandon(g);
                                 // The caller still sees the original failure; `listen_or_stop`
                                 // turns it into a message about the port.
                                 std::rethrow_exception(created.error_value());
                             }
                             return std::pair{g, created.ok_value()};
                         });
}

namespace {

// Ends the server on a user's mistake, with one line; the deferred is never determined.
template <typename T>
Deferred::t<T> give_up(std::string_view text) {
    // The undetermined deferred fits whatever type the caller's chain expects, and nothing bound
    // to it runs, so callers can return it in place of a result they do not have.
    User_mistake::report("server", text);
    return Deferred::never<T>();
}

// The board of the file; a file that cannot be read or is not a board ends the server.
Deferred::t<Graph::t> load_board_or_stop(const std::string& file) {
    return Deferred::bind(nimbic::Monitor::try_with([file] { return Graph::load_from_file(file); },
                                                    {.rest = nimbic::Monitor::rest::Raise}),
                          [file](const plinth::Result::t<Graph::t, std::exception_ptr>& r) {
                              if (r.is_ok()) {
                                  return Deferred::return_(r.ok_value());
                              }
                              // The problem has a text only when the exception is one that a bad
                              // board file explains. Anything else is rethrown below, taken out of
                              // its monitor wrapping first, so that it is not passed off as the
                              // user's mistake.
                              std::optional<std::string> problem =
                                  User_mistake::board_file_problem(file, r.error_value());
                              if (!problem) {
                                  std::rethrow_exception(
                                      nimbic::Monitor::extract_exn(r.error_value()));
                              }
                              return give_up<Graph::t>(*problem);
                          });
}

// The referee listening on the port; a port it cannot listen on (in use, not allowed) stops
// the screen and ends the server.
Deferred::t<std::pair<game, int64_t>> listen_or_stop(int64_t port, const Graph::t& board,
                                                     const Options& o,
                                                     const tolvar_curses::Std::t& screen) {
    using started = std::pair<game, int64_t>;
    // Called with the display already running, which is why `screen` is passed in: the failure
    // branch has to end it before it reports.
    return Deferred::bind(
        nimbic::Monitor::try_with(
            [port, board, o] { return referee_on(Tcp::on_port(port), board, o); },
            {.rest = nimbic::Monitor::rest::Raise}),
        [port, screen](const plinth::Result::t<started, std::exception_ptr>& r) {
            if (r.is_ok()) {
                return Deferred::return_(r.ok_value());
            }
            std::optional<std::string> text = User_mistake::system_error(r.error_value());
            if (!text) {
                std::rethrow_exception(nimbic::Monitor::extract_exn(r.error_value()));
            }
            // Curses still holds the terminal here. Reported first, the line would be written into
            // the curses screen and could vanish when the terminal is restored.
            tolvar_curses::Std::stop_curses(screen);
            return give_up<started>(parenlib::format("cannot listen on port %d: %s", port, *text));
        });
}

// The display on the terminal; a terminal that cannot show it ends the server (none).
std::optional<tolvar_curses::Std::t> start_display_or_stop() {
    try {
        return tolvar_curses::Std::start_curses();
    } catch (...) {
        // `getenv` gives null when the variable is unset, and a `std::string` must not be built
        // from null, so that case becomes `nullopt`.
        const char* term = std::getenv("TERM");
        std::optional<std::string> problem = User_mistake::terminal_problem(
            term == nullptr ? std::nullopt : std::optional<std::string>(term),
            std::current_exception());
        if (!problem) {
            // A bare `throw` passes on the exception being handled, with its type intact.
            throw;
        }
        User_mistake::report("server", *problem);
        return std::nullopt;
    }
}

// The display, refreshed ten times a second. Ctrl-C ends the process through a shutdown: the
// refresh and the display end there, and the table and the result are printed on standard
// output, so that they stay on the terminal.
void show_until_shutdown(const tolvar_curses::Std::t& screen, const game& g) {
    nimbic::Ivar::t<unit> refresh_stop = nimbic::Ivar::create<unit>();
    // The order matters: the refresh is stopped first so that no update draws on a closed screen,
    // the width is read while curses still runs, and the summary is printed once the normal
    // terminal is back.
    nimbic::Shutdown::at_shutdown([screen, g, refresh_stop] {
        // Filling only an empty cell makes a second fill harmless, where a plain fill of a
        // write-once cell would fail.
        nimbic::Ivar::fill_if_empty(refresh_stop, unit{});
        int64_t width = tolvar_curses::Std::num_cols();
        tolvar_curses::Std::stop_curses(screen);
        std::fputs(Screen::summary(g, width).c_str(), stdout);
        // Pushes the text out now instead of relying on how the process ends.
        std::fflush(stdout);
        return Deferred::unit_();
    });
    // The widget is built anew from `g` on each tick, so the game code never has to tell the
    // display about a change.
    nimbic::Clock::every(
        0.1, [screen, g] { tolvar_curses::Std::update_screen(screen, Screen::to_widget(g)); },
        {.stop = nimbic::Ivar::read(refresh_stop)});
}

}  // namespace

Deferred::t<unit> serve(const std::string& data_file, int64_t port, int64_t allowance,
                        const std::string& log_file_team1, const std::string& log_file_team2,
                        double delay) {
    // The draws for new pieces that share a node use the default random generator, so it is seeded
    // before a turn can be played.
    plinth::Plinth_random::self_init();
    if (std::optional<std::string> bad = User_mistake::port_out_of_range(port)) {
        return give_up<unit>(*bad);
    }
    // Checked before `Span::of_sec` converts the number below, so a delay out of range does not
    // become a span.
    if (std::optional<std::string> bad = User_mistake::seconds_out_of_range("-time-delay", delay)) {
        return give_up<unit>(*bad);
    }
    // The values fill the first four fields in their declared order; the login timeout and the
    // buffer age limit keep their defaults of 10 seconds. Reordering the fields of `Options` would
    // mix up the two log files without a type error.
    Options o{allowance, log_file_team1, log_file_team2, plinth::Span::of_sec(delay)};
    // The logs are opened much later, when a team has logged in. Testing them now reports a bad
    // path while the user is still at the prompt and before the display covers the terminal.
    for (const std::string& log : {log_file_team1, log_file_team2}) {
        if (std::optional<std::string> text = User_mistake::unwritable(log)) {
            return give_up<unit>(
                parenlib::format("cannot write the protocol log file %s: %s", log, *text));
        }
    }
    return Deferred::bind(
        load_board_or_stop(data_file), [o, data_file, port](const Graph::t& board) {
            // `first` is the edge and `second` the missing node id: an edge 3,7 on a board without
            // node 7 is reported as edge 3,7 naming node 7.
            if (auto bad = Graph::dangling_edge(board)) {
                return give_up<unit>(parenlib::format(
                    "the board file %s: the edge %d,%d names node %d, which no node of the board "
                    "has",
                    data_file, bad->first.node_id1, bad->first.node_id2, bad->second));
            }
            // Both terminal checks come before the display starts, so their messages appear on an
            // ordinary terminal.
            if (!plinth::Plinth_unix::isatty(plinth::Plinth_unix::stdin_)) {
                return give_up<unit>(
                    "standard input is not a terminal (the server shows the game in its terminal)");
            }
            if (!plinth::Plinth_unix::isatty(plinth::Plinth_unix::stdout_)) {
                return give_up<unit>("standard output is not a terminal (the server shows the "
                                     "game in its terminal)");
            }
            std::optional<tolvar_curses::Std::t> started = start_display_or_stop();
            // The mistake has already been reported, so this only has to stop the chain.
            if (!started.has_value()) {
                return Deferred::never<unit>();
            }
            tolvar_curses::Std::t screen = *started;
            // The display comes up before the port is opened, so no team can join a game that
            // cannot be shown.
            return Deferred::bind(listen_or_stop(port, board, o, screen),
                                  [screen](const std::pair<game, int64_t>& started) {
                                      show_until_shutdown(screen, started.first);
                                      return Deferred::never<unit>();
                                  });
        });
}

plinth::Command::t command() {
    return command_of([](const std::string& data_file, int64_t port, int64_t num_chomplets,
                         const std::string& log1, const std::string& log2, double delay) {
        // The callback is empty because `serve` is determined on none of its paths.
        Deferred::upon(serve(data_file, port, num_chomplets, log1, log2, delay),
                       [](const unit&) {});
        // `serve` has so far done only its immediate checks and queued the rest; the board's
        // callback and the connections need this loop to run.
        nimbic::Nimbic_scheduler::go();
    });
}

}  // namespace varadezoz_aro::Server
