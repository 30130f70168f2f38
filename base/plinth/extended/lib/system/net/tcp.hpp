#pragma once

// A blocking TCP connection with a connect time-out, for programs outside the scheduler: the
// function gets an input and an output channel on it, and the connection is closed when the
// function ends, however it ends.

#include <cstdint>
#include <string>

#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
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
void register_exceptions();
}  // namespace detail

struct with_connection_options {
    plinth::Span::t timeout = plinth::Span::of_sec(30.0);
};

// f(input channel, output channel); both are closed afterwards, errors of the closes ignored.
template <typename F>
decltype(auto) with_connection(const std::string& host, int64_t port, F&& f,
                               with_connection_options o = {}) {
    namespace Unix = plinth::Plinth_unix;
    const Unix::File_descr::t fd = detail::connect(host, port, o.timeout);
    plinth::In_channel::t in = Unix::in_channel_of_fd(fd);
    plinth::Out_channel::t out = [&] {
        try {
            return Unix::out_channel_of_fd(Unix::dup(fd));
        } catch (...) {
            plinth::In_channel::close(in);
            throw;
        }
    }();
    return plinth::Exn::protect([&]() -> decltype(auto) { return std::forward<F>(f)(in, out); },
                                [&] {
                                    try {
                                        plinth::Out_channel::close(out);
                                    } catch (...) {
                                    }
                                    try {
                                        plinth::In_channel::close(in);
                                    } catch (...) {
                                    }
                                });
}

}  // namespace plinth_extended::Tcp
