#include "base/plinth/extended/lib/system/net/tcp.hpp"

#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/conv/exn_magic.hpp"

namespace plinth_extended::Tcp::detail {

namespace Unix = plinth::Plinth_unix;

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

void register_exceptions() {
    parenlib::Exn_magic::register_(Connect_timeout(), "Tcp.Connect_timeout");
}

}  // namespace plinth_extended::Tcp::detail
