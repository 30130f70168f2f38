/*
 * Takes socket addresses apart and opens TCP connections that give up after a set time. Opening
 * channels goes through opening a descriptor, which goes through connect_tmout and then the
 * non-blocking connect in detail. That last step only waits for the attempt to end; whether it
 * succeeded is read from the socket's pending error afterwards. Once connected, the socket blocks
 * again and its reads and writes are bounded by socket options.
 */
#include "base/plinth/extended/lib/system/net/net_utils.hpp"

#include <cerrno>
#include <cmath>
#include <limits>
#include <variant>

#include <poll.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/exn_magic.hpp"

namespace plinth_extended::Net_utils {

namespace {

// The returned reference points into the caller's address and is valid only as long as that is.
// `function` becomes the start of the error text, so the failure names the public function that
// was called.
const Unix::ADDR_INET& inet_exn(const Unix::sockaddr& a, const char* function) {
    if (const auto* inet = std::get_if<Unix::ADDR_INET>(&a)) {
        return *inet;
    }
    throw parenlib::Failure(std::string(function) + ": ADDR_UNIX");
}

// Translates to poll's convention: -1 waits without limit, 0 returns at once, and a number of
// seconds becomes milliseconds.
int select_timeout_ms(const Unix::select_timeout& t) {
    if (std::holds_alternative<Unix::Never>(t)) {
        return -1;
    }
    if (std::holds_alternative<Unix::Immediately>(t)) {
        return 0;
    }
    return detail::poll_ms(std::get<Unix::After>(t).seconds);
}

}  // namespace

std::string h_name_of_sockaddr(const Unix::sockaddr& a) {
    return Unix::Host::getbyaddr_exn(inet_exn(a, "h_name_of_sockaddr").addr).name;
}

std::string string_of_sockaddr(const Unix::sockaddr& a) {
    if (const auto* u = std::get_if<Unix::ADDR_UNIX>(&a)) {
        return u->path;
    }
    return Unix::Inet_addr::to_string(std::get<Unix::ADDR_INET>(a).addr);
}

std::string h_name_or_string_of_sockaddr(const Unix::sockaddr& a) {
    const Unix::Inet_addr::t& addr = inet_exn(a, "h_name_or_string_of_sockaddr").addr;
    if (auto host = Unix::Host::getbyaddr(addr)) {
        return host->name;
    }
    return Unix::Inet_addr::to_string(addr);
}

Unix::Inet_addr::t inet_addr_of_sockaddr(const Unix::sockaddr& a) {
    return inet_exn(a, "inet_addr_of_sockaddr").addr;
}

int64_t port_of_sockaddr(const Unix::sockaddr& a) {
    return inet_exn(a, "port_of_sockaddr").port;
}

int64_t port_of_in_channel(const plinth::In_channel::t& c) {
    return port_of_sockaddr(Unix::getsockname(Unix::fd_of_in_channel(c)));
}

Unix::File_descr::t tcp_socket() {
    return Unix::socket(Unix::socket_domain::PF_INET_, Unix::socket_type::SOCK_STREAM_, 0);
}

bool connect_tmout(Unix::File_descr::t fd, const Unix::sockaddr& addr,
                   const Unix::select_timeout& timeout) {
    if (!detail::start_connect(fd, addr, select_timeout_ms(timeout))) {
        return false;
    }
    // A failed attempt ends the wait just as a successful one does, so the pending error has to be
    // read before success is reported. When it raises, the socket is still non-blocking.
    detail::raise_pending_error(fd, "connect", "");
    Unix::clear_nonblock(fd);
    return true;
}

Unix::File_descr::t open_fd_connection_tmout(const Unix::select_timeout& connect_timeout,
                                             double recv_timeout, double send_timeout,
                                             const Unix::sockaddr& addr) {
    const Unix::File_descr::t fd = tcp_socket();
    // The time-out is thrown inside the guarded call so that it closes the socket like any other
    // failure. The caller receives a descriptor only when connecting and setting both options
    // worked.
    detail::close_on_failure(fd, [&] {
        if (!connect_tmout(fd, addr, connect_timeout)) {
            throw Timeout();
        }
        Unix::setsockopt_float(fd, Unix::socket_float_option::SO_RCVTIMEO_, recv_timeout);
        Unix::setsockopt_float(fd, Unix::socket_float_option::SO_SNDTIMEO_, send_timeout);
    });
    return fd;
}

std::pair<plinth::In_channel::t, plinth::Out_channel::t>
open_connection_tmout(const Unix::select_timeout& connect_timeout, double recv_timeout,
                      double send_timeout, const Unix::sockaddr& addr) {
    const Unix::File_descr::t fd =
        open_fd_connection_tmout(connect_timeout, recv_timeout, send_timeout, addr);
    // The input channel owns the socket; the output channel writes through a duplicate, so
    // that each channel closes its own descriptor.
    plinth::In_channel::t in = Unix::in_channel_of_fd(fd);
    try {
        // The time-outs belong to the socket, which both descriptors share, so the duplicate needs
        // no options of its own.
        return {in, Unix::out_channel_of_fd(Unix::dup(fd))};
    } catch (...) {
        // The input channel already owns the descriptor, so the channel is closed here, not the
        // bare descriptor.
        plinth::In_channel::close(in);
        throw;
    }
}

void set_in_channel_timeout(const plinth::In_channel::t& c, double seconds) {
    Unix::setsockopt_float(Unix::fd_of_in_channel(c), Unix::socket_float_option::SO_RCVTIMEO_,
                           seconds);
}

void set_out_channel_timeout(const plinth::Out_channel::t& c, double seconds) {
    Unix::setsockopt_float(Unix::fd_of_out_channel(c), Unix::socket_float_option::SO_SNDTIMEO_,
                           seconds);
}

namespace detail {

int poll_ms(double seconds) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0 along
    // with zero and negative times.
    if (!(seconds > 0)) {
        return 0;
    }
    // Rounding up keeps a short remainder from turning into 0, which would make poll return early:
    // 0.0004 s becomes 1 ms. From 2147483647 ms on, about 24.8 days, the value would not fit an
    // int, and the wait becomes unlimited.
    const double ms = std::ceil(seconds * 1000);
    return ms >= std::numeric_limits<int>::max() ? -1 : static_cast<int>(ms);
}

bool start_connect(Unix::File_descr::t fd, const Unix::sockaddr& addr, int timeout_ms) {
    Unix::set_nonblock(fd);
    try {
        Unix::connect(fd, addr);
        return true;
    } catch (const Unix::Unix_error& e) {
        // EINPROGRESS means the kernel carries on connecting in the background, and the poll below
        // waits for that.
        if (e.error() != EINPROGRESS) {
            throw;
        }
    }
    // Without a limit (-1) this lies just in the past, which does no harm because the deadline is
    // read only when timeout_ms is not negative.
    const plinth::Time::t deadline =
        plinth::Time::add(plinth::Time::now(), plinth::Span::of_ms(timeout_ms));
    pollfd p{Unix::File_descr::to_int(fd), POLLOUT, 0};
    int left = timeout_ms;
    for (;;) {
        const int n = ::poll(&p, 1, left);
        if (n >= 0) {
            // A positive count means the attempt has ended, in success or in error; 0 means the
            // time ran out.
            return n > 0;
        }
        if (errno != EINTR) {
            Unix::raise_errno("poll");
        }
        // A signal cut the wait short, so only the remainder is waited for: a 5000 ms limit
        // interrupted after 2 s continues with about 3000. Reusing the full limit would let
        // repeated signals stretch it. Past the deadline the remainder is 0, and poll looks once
        // more without waiting.
        if (timeout_ms >= 0) {
            left = poll_ms(plinth::Span::to_sec(plinth::Time::diff(deadline, plinth::Time::now())));
        }
    }
}

void raise_pending_error(Unix::File_descr::t fd, const std::string& call, const std::string& arg) {
    // Reading SO_ERROR also clears it, so the code has to be kept here and a second call would not
    // find the same error.
    const int64_t code = Unix::getsockopt_int(fd, Unix::socket_int_option::SO_ERROR_);
    if (code != 0) {
        Unix::unix_error(static_cast<int>(code), call, arg);
    }
}

void register_exceptions() {
    parenlib::Exn_magic::register_(Timeout(), "Net_utils.Timeout");
}

}  // namespace detail

}  // namespace plinth_extended::Net_utils
