#pragma once

// A blocking TCP connection with a connect time-out, for programs outside the scheduler: the
// function gets an input and an output channel on it, and the connection is closed when the
// function ends, however it ends.

#include <cstdint>
#include <string>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Tcp {

class Connect_timeout : public parenlib::Exception {};

namespace detail {
// A blocking socket connected to host:port. `Unix_error` of the kernel's error, "connect",
// "HOST:PORT" for a failed connection; Connect_timeout when it takes longer than `timeout`;
// the socket closed on every failure.
plinth::Plinth_unix::File_descr::t connect(const std::string& host, int64_t port,
                                           plinth::Span::t timeout);
// An input channel owning `fd` and an output channel owning a copy of it, so that each
// closes its own; both descriptors are closed when either channel cannot be made.
struct channels {
    plinth::In_channel::t in;
    plinth::Out_channel::t out;
};
channels channels_of(plinth::Plinth_unix::File_descr::t fd);
// Closes both channels, ignoring errors, and leaves neither descriptor open, also when the
// output channel's flush fails.
void close_both(const channels& c) noexcept;
void register_exceptions();
}  // namespace detail

struct with_connection_options {
    plinth::Span::t timeout = plinth::Span::of_sec(30.0);
};

// f(input channel, output channel); both are closed afterwards, errors of the closes ignored.
template <typename F>
decltype(auto) with_connection(const std::string& host, int64_t port, F&& f,
                               with_connection_options o = {}) {
    detail::channels c = detail::channels_of(detail::connect(host, port, o.timeout));
    return plinth::Exn::protect([&]() -> decltype(auto) { return std::forward<F>(f)(c.in, c.out); },
                                [&] { detail::close_both(c); });
}

}  // namespace plinth_extended::Tcp
