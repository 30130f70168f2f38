#include "base/plinth/extended/lib/system/net/tcp.hpp"

#include <optional>

#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/lib/os/io/channel.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/conv/exn_magic.hpp"

namespace plinth_extended::Tcp::detail {

namespace Unix = plinth::Plinth_unix;

namespace {
void close_channel_quietly(const plinth::Channel::handle& c) noexcept {
    try {
        plinth::Channel::fixed_close_channel(c);
    } catch (...) {  // the descriptor is released whatever the close answers
    }
}
}  // namespace

Unix::File_descr::t connect(const std::string& host, int64_t port, plinth::Span::t timeout) {
    const Unix::File_descr::t fd = Net_utils::tcp_socket();
    Net_utils::detail::close_on_failure(fd, [&] {
        const Unix::sockaddr addr = Unix::get_sockaddr(host, port);
        // A refused connection polls as writable: only the pending error tells them apart.
        if (!Net_utils::detail::start_connect(
                fd, addr, Net_utils::detail::poll_ms(plinth::Span::to_sec(timeout)))) {
            throw Connect_timeout();
        }
        Net_utils::detail::raise_pending_error(fd, "connect", host + ":" + std::to_string(port));
        Unix::clear_nonblock(fd);
    });
    return fd;
}

channels channels_of(Unix::File_descr::t fd) {
    std::optional<plinth::In_channel::t> in;
    Net_utils::detail::close_on_failure(fd, [&] { in = Unix::in_channel_of_fd(fd); });
    try {
        const Unix::File_descr::t copy = Unix::dup(fd);
        std::optional<plinth::Out_channel::t> out;
        Net_utils::detail::close_on_failure(copy, [&] { out = Unix::out_channel_of_fd(copy); });
        return {*in, *out};
    } catch (...) {
        close_channel_quietly(*in);
        throw;
    }
}

void close_both(const channels& c) noexcept {
    try {
        plinth::Out_channel::close(c.out);
    } catch (...) {  // the caller gets the function's outcome, whatever the closes answer
        // A failed flush leaves the channel open on its own copy of the socket.
        plinth::Channel::close_dropping_output(c.out);
    }
    close_channel_quietly(c.in);
}

void register_exceptions() {
    parenlib::Exn_magic::register_(Connect_timeout(), "Tcp.Connect_timeout");
}

}  // namespace plinth_extended::Tcp::detail
