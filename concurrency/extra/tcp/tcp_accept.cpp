/*
 * Picks the listen queue's length for a server's connection limit, and sorts accept failures for
 * `maybe_accept`, which pauses on a shortage of descriptors and raises the rest.
 */
#include "concurrency/extra/tcp/tcp_accept.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include <sys/socket.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "concurrency/extra/log/log_global.hpp"

namespace nimbic::Tcp::Accept {

namespace {
// The compiled-in maximum where the system's cannot be read.
int64_t system_max_backlog() {
    try {
        const std::string text = plinth::In_channel::read_all("/proc/sys/net/core/somaxconn");
        int64_t n = 0;
        // Parsing stops at the first character that is not a digit, so a trailing newline does no
        // harm. Unparsable or non-positive text falls through to the constant.
        if (std::from_chars(text.data(), text.data() + text.size(), n).ec == std::errc{} && n > 0) {
            return n;
        }
    } catch (const parenlib::Sys_error&) {
    }
    return SOMAXCONN;
}
}  // namespace

int64_t backlog(int64_t max_connections) {
    static const int64_t most = system_max_backlog();
    // With a system maximum of 4096, a limit of 10000 connections gives 4096.
    return std::min(most, std::max(max_connections, Socket::default_backlog));
}

namespace detail {

bool is_out_of_descriptors(const std::exception_ptr& e) {
    try {
        // Rethrowing is how the type behind an `exception_ptr` is found.
        std::rethrow_exception(e);
    } catch (const plinth::Plinth_unix::Unix_error& u) {
        const int code = u.error();
        return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
    } catch (...) {
        return false;
    }
}

void log_out_of_descriptors(const parenlib::Sexp::t& socket, const std::exception_ptr& e) {
    Log::Global::error("accepting on %s pauses until descriptors are free: %s",
                       parenlib::Sexp::to_string_mach(socket), plinth::Exn::to_string(e));
}

}  // namespace detail

}  // namespace nimbic::Tcp::Accept
