/*
 * Runs the socket calls against real loopback connections and checks both the state recorded in
 * the descriptor and what the system reports. Each case is a name and a function in one table,
 * handed to `expect_child_cases` at the end. A case starts some work, chains the next steps with
 * `Deferred::upon`, tests intermediate facts with `check` and gives its verdict through
 * `end_child`. Some cases place `end_child(false)` straight after a `try` block whose handler ends
 * the child, so they count on `end_child` not returning.
 */
#include "concurrency/unix/syscalls/socket.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/core/info.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using Socket::Address::Inet::t;
using test::check;
using test::end_child;
namespace Inet = Socket::Address::Inet;
namespace Os = plinth::Plinth_unix;
using Inet_socket = Socket::t<Inet::t>;
using accepted = Socket::Ok<std::pair<Inet_socket, Inet::t>>;

// A descriptor whose kind is not a socket yields null from `get_if`, so it counts as a mismatch
// rather than an error.
bool is_socket(const Fd::t& fd, Fd::Kind::socket_state state) {
    const auto* s = std::get_if<Fd::Kind::Socket>(&Fd::kind(fd));
    return s != nullptr && s->state == state;
}

std::string info_text(const Fd::t& fd) {
    return plinth::Info::to_string_hum(Fd::info(fd));
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

bool close_on_exec(const Fd::t& fd) {
    return (fcntl(static_cast<int>(Fd::to_int_exn(fd)), F_GETFD) & FD_CLOEXEC) != 0;
}

Inet::t loopback(int64_t port) {
    return Inet::create(Os::Inet_addr::localhost(), port);
}

// A socket listening on loopback, on a port the system chose.
Deferred::t<Inet_socket> listening() {
    // The order matters: `listen` runs in the callback because `bind` finishes later, on its
    // helper thread. Port 0 asks the system for a free port, so cases do not compete for a fixed
    // one.
    Inet_socket s = Socket::create(Socket::Type::tcp());
    return Deferred::map(Socket::bind(s, loopback(0)),
                         [](const Inet_socket& b) { return Socket::listen(b); });
}

// The address given to `bind` had port 0, so the real port can only be learned by asking the
// system.
int64_t port_of(const Inet_socket& s) {
    return Inet::port(Socket::getsockname(s));
}

// A plain blocking connection to the port, outside the scheduler.
int plain_client(int64_t port) {
    // The connect blocks the calling thread, yet it returns before anyone accepts: the system
    // completes the connection and queues it in the listener's backlog. That is why a case can
    // call this from a callback without getting stuck.
    Os::File_descr::t d = Os::socket(Os::socket_domain::PF_INET_, Os::socket_type::SOCK_STREAM_, 0);
    Os::connect(d, Os::ADDR_INET{Os::Inet_addr::localhost(), port});
    return Os::File_descr::to_int(d);
}

const std::vector<test::Child_case> socket_cases = {
    {"bind and listen record the socket's progress",
     [] {
         Inet_socket s = Socket::create(Socket::Type::tcp());
         // The state is followed through its steps: `Unconnected` here, `Bound` once the bind is
         // done, and `Passive` after `listen`.
         check(is_socket(s.fd, Fd::Kind::socket_state::Unconnected), "created unconnected");
         Deferred::upon(Socket::bind(s, loopback(0)), [](const Inet_socket& b) {
             check(is_socket(b.fd, Fd::Kind::socket_state::Bound), "bound");
             // Neither this option nor close-on-exec was asked for by the case; `bind` sets both.
             check(Socket::getopt(b, Socket::Opt::reuseaddr), "reuseaddr");
             check(close_on_exec(b.fd), "close-on-exec");
             check(contains(info_text(b.fd), "bound_on"), "bound info");
             Socket::listen(b);
             // `listen` is given a const socket, but the new state is visible through the same
             // `b.fd` because it lives in the descriptor's record.
             check(is_socket(b.fd, Fd::Kind::socket_state::Passive), "listening");
             // The line above reads our own record; this one asks the system, so the two are
             // checked against each other.
             check(Socket::getopt(b, Socket::Opt::acceptconn), "accepting connections");
             check(Socket::getopt(b, Socket::Opt::typ) == SOCK_STREAM, "stream type");
             check(!Socket::getopt(b, Socket::Opt::linger).has_value(), "no lingering");
             end_child(true);
         });
     }},
    {"two queued connections are accepted without waiting",
     [] {
         Deferred::upon(listening(), [](const Inet_socket& l) {
             int64_t port = port_of(l);
             // Both clients connect before any accept is made. They fit in the queue, since the
             // default backlog is 10.
             int a = plain_client(port);
             int b = plain_client(port);
             (void)a;
             (void)b;
             // `l` is captured by value because this callback runs after the enclosing one has
             // returned and its reference parameter is gone.
             Deferred::upon(Clock::after(0.01), [l](unit) {
                 // Two accepts are outstanding on the same socket, and each must take a different
                 // queued connection for `both` to be filled.
                 auto both = Deferred::both(Socket::accept(l), Socket::accept(l));
                 Deferred::upon(both, [](const auto& p) {
                     for (const auto& r : {p.first, p.second}) {
                         // `std::get` throws if the accept reported a closed socket, so that
                         // outcome fails the case as well.
                         const auto& [s, client] = std::get<accepted>(r).value;
                         check(is_socket(s.fd, Fd::Kind::socket_state::Active), "accepted active");
                         // The option is set by `accept` itself, as the case does not request it.
                         check(Socket::getopt(s, Socket::Opt::nodelay), "accepted nodelay");
                         check(contains(info_text(s.fd), "listening_on") &&
                                   contains(info_text(s.fd), "client"),
                               "accepted info");
                         // Only the host is compared, because the system picks each client's port.
                         check(Inet::addr(client) == Os::Inet_addr::localhost(), "client address");
                     }
                     end_child(true);
                 });
             });
         });
     }},
    {"an interrupted accept leaves the socket usable",
     [] {
         Deferred::upon(listening(), [](const Inet_socket& l) {
             Ivar::t<unit> stop = Ivar::create<unit>();
             // No client exists yet, so this accept has nothing to take and stays pending until
             // `stop` is filled on the next line.
             auto r = Socket::accept_interruptible(l, Ivar::read(stop));
             Ivar::fill(stop, unit{});
             Deferred::upon(r, [l](const Socket::accept_interruptible_result<Inet::t>& x) {
                 check(std::holds_alternative<Socket::Interrupted>(x), "interrupted");
                 // The client arrives only after the interruption. If the abandoned accept were
                 // still active it could take this connection, and the accept below would not
                 // complete.
                 plain_client(port_of(l));
                 Deferred::upon(Socket::accept(l), [](const Socket::accept_result<Inet::t>& y) {
                     end_child(std::holds_alternative<accepted>(y));
                 });
             });
         });
     }},
    {"closing a listening socket ends its accept",
     [] {
         Deferred::upon(listening(), [](const Inet_socket& l) {
             auto r = Socket::accept(l);
             // The delay lets the accept begin waiting, so the close reaches a pending call and
             // not one about to start.
             Deferred::upon(Clock::after(0.01), [l, r](unit) {
                 Fd::close(l.fd);
                 Deferred::upon(r, [l](const Socket::accept_result<Inet::t>& x) {
                     // Closing is an ordinary result of the accept, not an exception.
                     check(std::holds_alternative<Socket::Socket_closed>(x),
                           "closed while waiting");
                     // A second accept, started when the descriptor is already closed, must give
                     // the same result as the one that was waiting.
                     Deferred::upon(Socket::accept(l), [](const Socket::accept_result<Inet::t>& y) {
                         end_child(std::holds_alternative<Socket::Socket_closed>(y));
                     });
                 });
             });
         });
     }},
    {"a refused connection fails with the system's error",
     [] {
         Deferred::upon(listening(), [](const Inet_socket& l) {
             // The port is read before the close, because `getsockname` raises on a closed
             // descriptor.
             int64_t port = port_of(l);
             // Nothing listens on the port once this socket is closed.
             Deferred::upon(Fd::close(l.fd), [port](unit) {
                 Inet_socket c = Socket::create(Socket::Type::tcp());
                 // The refusal arrives through the deferred result, so the connect runs under a
                 // monitor that turns the failure into a value to inspect.
                 Deferred::upon(
                     Monitor::try_with([c, port] { return Socket::connect(c, loopback(port)); }),
                     [c](const Monitor::detail::outcome<Inet_socket>& r) {
                         check(r.is_error(), "refused");
                         try {
                             // The monitor's error wraps the original exception. It is extracted
                             // and rethrown so that the handlers below can select it by type and
                             // read its error code.
                             std::rethrow_exception(Monitor::extract_exn(r.error_value()));
                         } catch (const Os::Unix_error& e) {
                             check(e.error() == ECONNREFUSED, "ECONNREFUSED");
                             check(e.function() == "connect", "named connect");
                         } catch (...) {
                             check(false, "a system error");
                         }
                         // A failed connect leaves the descriptor open, so closing it remains the
                         // caller's job.
                         end_child(Fd::is_open(c.fd));
                     });
             });
         });
     }},
    {"a connection is made, shut down and named",
     [] {
         Deferred::upon(listening(), [](const Inet_socket& l) {
             Inet_socket c = Socket::create(Socket::Type::tcp());
             // The accept is started before the connect and kept in `a`, to be examined once the
             // client side has been checked.
             Deferred::t<Socket::accept_result<Inet::t>> a = Socket::accept(l);
             Deferred::upon(Socket::connect(c, loopback(port_of(l))), [l, a](const Inet_socket& s) {
                 check(is_socket(s.fd, Fd::Kind::socket_state::Active), "connected");
                 check(Socket::getopt(s, Socket::Opt::nodelay), "nodelay");
                 check(contains(info_text(s.fd), "connected to"), "connected info");
                 // Seen from the client, the peer is the listener, so the peer's port must be the
                 // listening port.
                 check(Inet::port(Socket::getpeername(s)) == port_of(l), "peer name");
                 Socket::shutdown(s, Socket::shutdown_mode::Send);
                 // Shutting down one direction changes the connection but not the record, which
                 // stays open and `Active`.
                 check(Fd::is_open(s.fd) && is_socket(s.fd, Fd::Kind::socket_state::Active),
                       "shutdown leaves the fd");
                 Deferred::upon(a, [s](const Socket::accept_result<Inet::t>& x) {
                     const auto& [peer, client] = std::get<accepted>(x).value;
                     char byte;
                     // The peer sees the end of what we send.
                     check(::recv(static_cast<int>(Fd::to_int_exn(peer.fd)), &byte, 1, 0) == 0,
                           "end of data");
                     // The address `accept` reported for the client must match the client's own
                     // local address; both name the same end of the connection.
                     check(Inet::port(client) == Inet::port(Socket::getsockname(s)), "client port");
                     // After the close, `getsockname` must raise. The handler ends the child with
                     // the message check, so the `end_child(false)` below is reached only when
                     // nothing was thrown.
                     Fd::close(s.fd);
                     try {
                         (void)Socket::getsockname(s);
                     } catch (const std::exception& e) {
                         end_child(contains(e.what(), "Fd.file_descr_exn on already closed fd"));
                     }
                     end_child(false);
                 });
             });
         });
     }},
    {"a local-socket pair is two active records",
     [] {
         auto [a, b] = Unix_syscalls::socketpair();
         check(is_socket(a, Fd::Kind::socket_state::Active) &&
                   is_socket(b, Fd::Kind::socket_state::Active),
               "active");
         check(info_text(a) == "<socketpair>" && info_text(b) == "<socketpair>", "infos");
         // The system hands out the lowest free descriptor first, so the second of the pair is the
         // larger number unless the two were swapped.
         check(Fd::to_int_exn(b) > Fd::to_int_exn(a), "the system's order");
         // One byte fits in the socket's buffer, so the write succeeds although nobody is reading
         // the other end.
         end_child(::write(static_cast<int>(Fd::to_int_exn(a)), "x", 1) == 1);
     }},
    {"a connect on a closed socket fails",
     [] {
         Socket::t<Socket::Address::Unix::t> s = Socket::create(Socket::Type::unix());
         Fd::close(s.fd);
         // The failure is raised by the call itself and not through its deferred result, so a
         // plain `try` is enough and no monitor is needed. The path does not have to exist, as the
         // closed descriptor is expected to be refused first.
         try {
             (void)Socket::connect(s, Socket::Address::Unix::create("/nonexistent"));
         } catch (const std::exception& e) {
             end_child(contains(e.what(), "connect on closed fd"));
         }
         end_child(false);
     }},
};

// Hands over the whole table, so a new case needs only an entry there.
TEST(Socket_work, BindsListensAcceptsAndConnects) {
    test::expect_child_cases(socket_cases);
}

}  // namespace
}  // namespace nimbic
