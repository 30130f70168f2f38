#pragma once

// Stream connections as channels: a client connection, a forking server, and time-outs on the
// socket under a channel.

#include <functional>
#include <utility>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth::Plinth_unix {

// (input, output) over one connected socket; the output channel holds its own copy of the
// descriptor, so each channel closes only its own. Failures raise `Unix_error` with
// ((addr A)) and leave nothing open.
std::pair<In_channel::t, Out_channel::t> open_connection(const sockaddr& addr);
// Ends the sending direction of the socket under the channel; `Unix_error` "shutdown" with an
// empty argument, also for a socket that is not connected.
void shutdown_connection(const In_channel::t& c);
// Serves `addr` for ever: each connection's channels go to `f` in a process of its own, which
// ends with status 0 when `f` returns and 127 when it raises. Set-up, accept and fork failures
// raise `Unix_error` with ((addr A)).
[[noreturn]] void
establish_server(const std::function<void(const In_channel::t&, const Out_channel::t&)>& f,
                 const sockaddr& addr);

// The receive or send time-out of the socket under the channel, in seconds; Sys_error for a
// closed channel.
void set_in_channel_timeout(const In_channel::t& c, double seconds);
void set_out_channel_timeout(const Out_channel::t& c, double seconds);

}  // namespace plinth::Plinth_unix
