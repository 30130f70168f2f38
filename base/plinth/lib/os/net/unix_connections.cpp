/*
 * Opens client connections and runs a forking server, handing each connected socket on as an input
 * and an output channel. Both paths build the channels in the same helper and run inside a wrapper
 * that adds the address to the errors raised. The server accepts in a loop and forks twice for
 * each connection, so that the serving process is not its direct child and the loop can go
 * straight back to accepting.
 */
#include "base/plinth/lib/os/net/unix_connections.hpp"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"

namespace plinth::Plinth_unix {

namespace {

// An input and an output channel on `fd`, the output one over a copy of it.
std::pair<In_channel::t, Out_channel::t> channels_of(File_descr::t fd) {
    const File_descr::t copy = dup(fd);
    return {in_channel_of_fd(fd), out_channel_of_fd(copy)};
}

// Runs `f` and adds the address to a `Unix_error` it raises, so the system calls inside need not
// mention it.
template <typename F>
decltype(auto) with_addr(const sockaddr& addr, F&& f) {
    return detail::improve(std::forward<F>(f), [&] { return args{addr_r(addr)}; });
}

}  // namespace

std::pair<In_channel::t, Out_channel::t> open_connection(const sockaddr& addr) {
    return with_addr(addr, [&] {
        const File_descr::t fd = socket(domain_of_sockaddr(addr), socket_type::SOCK_STREAM_, 0);
        try {
            connect(fd, addr);
            return channels_of(fd);
        } catch (...) {
            ::close(File_descr::to_int(fd));
            // Raised again inside `with_addr`, so the caller still gets the error with its
            // address.
            throw;
        }
    });
}

void shutdown_connection(const In_channel::t& c) {
    // SHUT_WR acts on the socket itself, so it also ends sending through the output channel's copy
    // of the descriptor. Receiving goes on.
    if (::shutdown(File_descr::to_int(fd_of_in_channel(c)), SHUT_WR) == -1) {
        raise_errno("shutdown");
    }
}

void establish_server(const std::function<void(const In_channel::t&, const Out_channel::t&)>& f,
                      const sockaddr& addr) {
    with_addr(addr, [&] {
        const File_descr::t server = socket(domain_of_sockaddr(addr), socket_type::SOCK_STREAM_, 0);
        // Has to come before `bind`. It lets a restarted server take the port while old
        // connections on it are still in TIME_WAIT.
        setsockopt(server, socket_bool_option::SO_REUSEADDR_, true);
        bind(server, addr);
        listen(server, 5);
        for (;;) {
            const File_descr::t client = retry_until_no_eintr([&] { return accept(server).first; });
            const pid_t child = ::fork();
            if (child == -1) {
                ::close(File_descr::to_int(client));
                raise_errno("fork");
            }
            if (child == 0) {
                // The intermediate child ends at once, so the server never has to reap the
                // process that serves the connection.
                if (::fork() != 0) {
                    ::_exit(0);
                }
                ::close(File_descr::to_int(server));
                // Stays 127 unless both `f` and the flush succeed.
                int status = 127;
                try {
                    const auto [in, out] = channels_of(client);
                    f(in, out);
                    // `_exit` skips the normal exit work, so output still in the buffer would be
                    // lost without this.
                    Out_channel::flush(out);
                    status = 0;
                } catch (...) {
                    // The serving process must not return into the server's code.
                }
                ::_exit(status);
            }
            ::close(File_descr::to_int(client));
            int status = 0;
            // Waits for the intermediate child only, which exits at once, so a long connection
            // does not hold up the next `accept`. A signal during the wait just repeats it.
            while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
            }
        }
    });
    // The loop above is left only by an exception, which keeps the promise of `[[noreturn]]`.
    __builtin_unreachable();
}

void set_in_channel_timeout(const In_channel::t& c, double seconds) {
    setsockopt_float(fd_of_in_channel(c), socket_float_option::SO_RCVTIMEO_, seconds);
}

void set_out_channel_timeout(const Out_channel::t& c, double seconds) {
    setsockopt_float(fd_of_out_channel(c), socket_float_option::SO_SNDTIMEO_, seconds);
}

}  // namespace plinth::Plinth_unix
