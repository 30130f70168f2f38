#pragma once

// Blocking TCP clients: the parts of a socket address, a TCP socket, connecting with a
// time-out, and connections whose blocking reads and writes give up after their own
// time-outs (socket options), so that a silent peer never holds a thread forever.

#include <cstdint>
#include <string>
#include <utility>

#include "base/plinth/extended/lib/system/process/close_quietly.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Net_utils {

namespace Unix = plinth::Plinth_unix;

// The connect time-out passed first.
class Timeout : public parenlib::Exception {};

// The reverse look-up's host name; its failure propagates. Failure "h_name_of_sockaddr:
// ADDR_UNIX" for a local address.
std::string h_name_of_sockaddr(const Unix::sockaddr& a);
// A local address's path, an internet address dotted (no port).
std::string string_of_sockaddr(const Unix::sockaddr& a);
// The reverse look-up's host name, the dotted address when it finds none.
std::string h_name_or_string_of_sockaddr(const Unix::sockaddr& a);
Unix::Inet_addr::t inet_addr_of_sockaddr(const Unix::sockaddr& a);
int64_t port_of_sockaddr(const Unix::sockaddr& a);
// The local port of the channel's socket.
int64_t port_of_in_channel(const plinth::In_channel::t& c);

// An IPv4 stream socket, close-on-exec.
Unix::File_descr::t tcp_socket();
// True once connected, the socket blocking again; false when the time-out passed first, the
// socket left non-blocking. A connection that fails within the time-out raises `Unix_error`
// of the kernel's pending error, "connect", "".
bool connect_tmout(Unix::File_descr::t fd, const Unix::sockaddr& addr,
                   const Unix::select_timeout& timeout);

// A connected socket whose receives and sends give up after the given seconds; Timeout when
// the connection took longer than `connect_timeout`. The socket is closed on every failure.
Unix::File_descr::t open_fd_connection_tmout(const Unix::select_timeout& connect_timeout,
                                             double recv_timeout, double send_timeout,
                                             const Unix::sockaddr& addr);
// The same as an input and an output channel over the one socket.
std::pair<plinth::In_channel::t, plinth::Out_channel::t>
open_connection_tmout(const Unix::select_timeout& connect_timeout, double recv_timeout,
                      double send_timeout, const Unix::sockaddr& addr);

// SO_RCVTIMEO, SO_SNDTIMEO of the channel's descriptor.
void set_in_channel_timeout(const plinth::In_channel::t& c, double seconds);
void set_out_channel_timeout(const plinth::Out_channel::t& c, double seconds);

namespace detail {
// Starts a non-blocking connect and waits for its end (poll, writable or failed) for at most
// `timeout_ms` (-1: no limit). True when it ended; the caller reads SO_ERROR. Failures of the
// connect other than EINPROGRESS propagate.
bool start_connect(Unix::File_descr::t fd, const Unix::sockaddr& addr, int timeout_ms);
// Raises `Unix_error` of the socket's pending error, `call`, `arg` when there is one.
void raise_pending_error(Unix::File_descr::t fd, const std::string& call, const std::string& arg);
using plinth_extended::close_quietly;
// f(); when it raises, `fd` is closed quietly and the exception goes on.
template <typename F>
void close_on_failure(Unix::File_descr::t fd, F&& f) {
    try {
        std::forward<F>(f)();
    } catch (...) {
        close_quietly(fd);
        throw;
    }
}
// Milliseconds for poll, rounded up; -1 for no limit.
int poll_ms(double seconds);
void register_exceptions();
}  // namespace detail

}  // namespace plinth_extended::Net_utils
