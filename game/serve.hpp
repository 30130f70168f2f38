#pragma once

// The referee as a network server: a TCP server whose connections play the game, and the
// whole "server" subcommand with the board file and the live display.

#include <cstdint>
#include <string>
#include <utility>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "game/board.hpp"
#include "game/referee.hpp"

namespace varadezoz_aro::Server {

struct Options {
    int64_t allowance = 0;  // pieces per team for the whole game
    std::string log_file_team1 = "/dev/null";
    std::string log_file_team2 = "/dev/null";
    plinth::Span::t delay = plinth::Span::zero;  // between turns, charged to no team
    // How long a connection holding a team's place may take to send its login.
    plinth::Span::t login_timeout = 10 * plinth::Span::second;
    // How long a line to a player may wait unsent; past it the send fails, which is that
    // team's "no move".
    plinth::Span::t player_buffer_age_limit = 10 * plinth::Span::second;
};

// The game on `board`: the turn loop, and a TCP server whose connections are the teams;
// determined once the server listens, with the game and the port it listens on. A failed
// connection is closed and ends nothing else.
nimbic::Deferred::t<std::pair<game, int64_t>>
referee_on(const nimbic::Tcp::Where_to_listen::t<nimbic::Tcp::Inet::t, int64_t>& where,
           const Graph::t& board, const Options& o);
// The same with the server itself, for a caller that closes it after the game.
using server = nimbic::Tcp::Server::t<nimbic::Tcp::Inet::t, int64_t>;
nimbic::Deferred::t<std::pair<game, server>>
referee_server(const nimbic::Tcp::Where_to_listen::t<nimbic::Tcp::Inet::t, int64_t>& where,
               const Graph::t& board, const Options& o);

// The "server" subcommand's work: reads the board, starts the display, referees on the port
// and shows the game for good. A user's mistake (a port out of range, a protocol log file that
// cannot be written, a board file that cannot be read, is not a board or has edges that name
// unknown nodes, no terminal on standard input, a port it cannot listen on) ends the process
// with one line on standard error and status 1.
nimbic::Deferred::t<plinth::unit> serve(const std::string& data_file, int64_t port,
                                        int64_t allowance, const std::string& log_file_team1,
                                        const std::string& log_file_team2, double delay);

// The "server" subcommand: `serve` with the flags' values, then the scheduler's loop for good.
plinth::Command::t command();

}  // namespace varadezoz_aro::Server
