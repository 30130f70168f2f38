#pragma once

// Named test points that raise chosen exceptions on request from outside, to exercise a
// running program's failure paths: the program declares the points, code on the paths calls
// `maybe_raise` with the names standing there, and a line naming a point, sent to a listener
// on 127.0.0.1, arms it; the next `maybe_raise` naming it raises its exception once.

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth_extended::Exception_check {

struct create_options {
    int64_t listen_port = 65100;
};
// Declares the points and starts a listener thread on 127.0.0.1; the new points replace those
// of any earlier `create` for `maybe_raise`. Invalid_argument "duplicate exception definition:
// NAME" for a name given twice, then nothing is started. A listener that cannot start (a port
// in use) reports on standard error from its own thread.
void create(const std::vector<std::pair<std::string, std::exception_ptr>>& points,
            create_options o = {});
// Raises the exception of the first armed point among `names` and disarms it; nothing before
// any `create`.
void maybe_raise(const std::vector<std::string>& names);

namespace detail {
// The longest line a client may send; a longer one drops the client.
constexpr int64_t max_line = 4096;
// Where the listener of the latest `create` listens, once it does; its failure to start is
// raised here.
plinth::Plinth_unix::sockaddr listener_address();
}  // namespace detail

}  // namespace plinth_extended::Exception_check
