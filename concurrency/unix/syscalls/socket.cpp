/*
 * Carries out socket operations over `Fd`, turning waits into deferred values. A client socket
 * goes from Unconnected to Active through connect; a server socket goes through bind (Bound) and
 * listen (Passive), after which each accept yields a new Active socket. `Fd::replace` records
 * these changes of state on the existing descriptor once the system call has succeeded. Connect
 * and accept both try a non-blocking call first and wait for readiness only when it could not
 * finish, and their plain forms are the interruptible ones with an interrupt that never comes.
 */
#include "concurrency/unix/syscalls/socket.hpp"

#include <cerrno>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Socket {

namespace U = plinth::Plinth_unix;
namespace Jobs = Unix_syscalls::Jobs;
using Kind = Raw_fd::Kind::t;
using Raw_fd::Kind::socket_state;

namespace {

Kind socket_kind(socket_state s) {
    return Raw_fd::Kind::Socket{s};
}

// Callers rely on this never returning: the switch cases that end in it have no break, and the
// lambdas need no value after it.
[[noreturn]] void fail_on(const char* message, const Fd::t& fd) {
    plinth::Error::failwiths(message, fd, Fd::sexp_of_t);
}

void set_close_on_exec(const Fd::t& fd) {
    Fd::with_file_descr_exn(fd, [](File_descr d) {
        U::set_close_on_exec(d);
        return unit{};
    });
}

// Nagle's algorithm is turned off on every TCP socket connected or accepted here.
template <typename A>
void turn_off_nagle(const sockaddr& addr, const t<A>& s) {
    // Unix-domain and datagram sockets are passed over, since the option belongs to TCP.
    if (std::holds_alternative<U::ADDR_INET>(addr) &&
        s.type_.socket_type == U::socket_type::SOCK_STREAM_) {
        setopt(s, Opt::nodelay, true);
    }
}

// The system error number of a system error, else none.
std::optional<int> system_error(const std::exception_ptr& e) {
    // An `exception_ptr` can't be inspected in place, so it is rethrown and caught by type.
    // Anything but a system error gives none, which makes `is_one_of` false and lets its callers
    // rethrow the exception unchanged.
    try {
        std::rethrow_exception(e);
    } catch (const U::Unix_error& u) {
        return u.error();
    } catch (...) {
        return std::nullopt;
    }
}

bool is_one_of(const std::exception_ptr& e, std::initializer_list<int> codes) {
    std::optional<int> code = system_error(e);
    return code && std::find(codes.begin(), codes.end(), *code) != codes.end();
}

// Shared by the immediate and the awaited success of connect, so both leave the descriptor with
// the same kind and info.
template <typename A>
connect_result<A> connected(const t<A>& s, const A& address) {
    Fd::replace(s.fd, socket_kind(socket_state::Active),
                plinth::Info::create("connected to", address, s.type_.family.sexp_of_address));
    return Ok<t<A>>{s};
}

}  // namespace

template <typename A>
t<A> create(const Type::t<A>& type) {
    plinth::Info::t info = plinth::Info::create("socket", type, Type::sexp_of_t<A>);
    // Protocol 0 asks the system for the default protocol of this family and socket type.
    File_descr d = U::socket(type.family.family, type.socket_type, 0);
    return {type, Fd::create(socket_kind(socket_state::Unconnected), d, info)};
}

// Starts a connection and finishes it in up to two steps: the call itself, then, if it is still in
// progress, a wait for writability followed by a look at the socket's error. Failures of the first
// step are raised directly to the caller, while those of the second are raised inside the
// deferred's callback. `interrupt` matters only during the wait.
template <typename A>
Deferred::t<connect_result<A>> connect_interruptible(const t<A>& s, const A& address,
                                                     const Deferred::t<unit>& interrupt) {
    sockaddr addr = Address::to_sockaddr(address);
    // Set before connecting, so that it already holds for the first data sent.
    turn_off_nagle(addr, s);
    auto r = Fd::with_file_descr(s.fd,
                                 [&](File_descr d) {
                                     U::connect(d, addr);
                                     return unit{};
                                 },
                                 {.nonblocking = true});
    if (std::holds_alternative<Raw_fd::Already_closed>(r)) {
        fail_on("connect on closed fd", s.fd);
    }
    if (const auto* e = std::get_if<Raw_fd::Error>(&r)) {
        // After EINPROGRESS or EINTR the system carries on connecting in the background. Calling
        // connect again would not restart it but could report EALREADY, so the code waits instead.
        // Any other error, such as an immediate ECONNREFUSED, is final.
        if (!is_one_of(e->exn, {EINPROGRESS, EINTR})) {
            std::rethrow_exception(e->exn);
        }
        return Deferred::map(Fd::ready_to_interruptible(s.fd, Read_write::Key::t::Write, interrupt),
                             [s, address](Raw_fd::ready_to_result ready) -> connect_result<A> {
                                 switch (ready) {
                                 case Raw_fd::ready_to_result::Ready:
                                     break;
                                 case Raw_fd::ready_to_result::Interrupted:
                                     // Only the wait ends here: the descriptor stays open and
                                     // keeps its previous kind, so closing it is up to the caller.
                                     return Interrupted{};
                                 case Raw_fd::ready_to_result::Closed:
                                     fail_on("connect on closed fd", s.fd);
                                 case Raw_fd::ready_to_result::Bad_fd:
                                     fail_on("connect on bad file descriptor", s.fd);
                                 }
                                 // Writability says that the attempt has ended, not that it
                                 // succeeded; the outcome is in SO_ERROR. A value of 0 means
                                 // connected, while ECONNREFUSED, for instance, is reported as a
                                 // system error of "connect" with the address. Without this check
                                 // a refused connection would be marked Active.
                                 auto pending = Fd::with_file_descr(s.fd, [](File_descr d) {
                                     return U::getsockopt_int(d, U::socket_int_option::SO_ERROR_);
                                 });
                                 if (std::holds_alternative<Raw_fd::Already_closed>(pending)) {
                                     fail_on("connect on closed fd", s.fd);
                                 }
                                 if (const auto* e = std::get_if<Raw_fd::Error>(&pending)) {
                                     std::rethrow_exception(e->exn);
                                 }
                                 int64_t code = std::get<Raw_fd::Ok<int64_t>>(pending).value;
                                 if (code != 0) {
                                     U::unix_error(static_cast<int>(code), "connect",
                                                   Address::to_string(address));
                                 }
                                 return connected(s, address);
                             });
    }
    return Deferred::return_(connected(s, address));
}

template <typename A>
Deferred::t<t<A>> connect(const t<A>& s, const A& address) {
    // The `std::get` relies on `Ok` being the only outcome left: Interrupted needs the interrupt,
    // which never fires, and failures are raised rather than returned.
    return Deferred::map(connect_interruptible(s, address, Deferred::never<unit>()),
                         [](const connect_result<A>& r) { return std::get<Ok<t<A>>>(r).value; });
}

template <typename A>
Deferred::t<t<A>> bind(const t<A>& s, const A& address) {
    // Has to precede the bind to have any effect on it; it lets a restarted server take an address
    // whose old connections still linger in TIME_WAIT.
    setopt(s, Opt::reuseaddr, true);
    // Keeps programs started by exec from inheriting the descriptor and so holding on to the
    // address.
    set_close_on_exec(s.fd);
    sockaddr addr = Address::to_sockaddr(address);
    // The kind becomes Bound only in the callback, after the bind job is done. The callback holds
    // its own copies of the socket and address, because the caller's references may be gone by
    // then.
    return Deferred::map(Jobs::on_fd_unit(s.fd, "bind", U::bind, addr), [s, address](unit) {
        auto bound_on = [sexp_of = s.type_.family.sexp_of_address](const A& a) {
            return parenlib::Sexp::list({parenlib::Sexp::atom("bound_on"), sexp_of(a)});
        };
        Fd::replace(s.fd, socket_kind(socket_state::Bound),
                    plinth::Info::create("socket", address, bound_on));
        return s;
    });
}

// Returns the very reference it was given, for chaining, so the result lives no longer than the
// argument. If the system call raises, the kind is left as it was.
template <typename A>
const t<A>& listen(const t<A>& s, listen_options o) {
    int64_t backlog = o.backlog.value_or(default_backlog);
    Fd::syscall_exn(s.fd, [backlog](File_descr d) {
        U::listen(d, backlog);
        return unit{};
    });
    Fd::replace(s.fd, socket_kind(socket_state::Passive), plinth::Info::of_string("listening"));
    return s;
}

// Loops until there is a result: each round makes one non-blocking accept, and when that yields no
// connection it waits for readability, then asks for another round. The loop's function captures
// by value because it outlives this call. A connection that is already queued is taken without
// looking at `interrupt`.
template <typename A>
Deferred::t<accept_interruptible_result<A>>
accept_interruptible(const t<A>& s, const Deferred::t<unit>& interrupt) {
    using R = accept_interruptible_result<A>;
    using Step = Deferred::repeat_or_finished<unit, R>;
    auto finished = [](R r) {
        return Deferred::return_(Step(Deferred::Finished<R>{std::move(r)}));
    };
    return Deferred::repeat_until_finished<unit, R>(unit{}, [s, interrupt, finished](unit) {
        auto r = Fd::with_file_descr(s.fd, U::accept, {.nonblocking = true});
        if (std::holds_alternative<Raw_fd::Already_closed>(r)) {
            return finished(Socket_closed{});
        }
        // EAGAIN and EWOULDBLOCK mean that no connection is queued. They and the other listed
        // errors lead to a wait and another try, whereas one outside the list, such as EMFILE, is
        // raised and ends the loop.
        if (const auto* e = std::get_if<Raw_fd::Error>(&r)) {
            // A connection that failed before it was taken leaves its error with accept.
            if (!is_one_of(e->exn, {EAGAIN, EWOULDBLOCK, EINTR, ECONNABORTED, EPROTO, ENETDOWN,
                                    ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, ENETUNREACH})) {
                std::rethrow_exception(e->exn);
            }
            return Deferred::map(
                Fd::ready_to_interruptible(s.fd, Read_write::Key::t::Read, interrupt),
                [s](Raw_fd::ready_to_result ready) -> Step {
                    switch (ready) {
                    case Raw_fd::ready_to_result::Ready:
                        // Readiness is only a hint, as the connection may have been dropped or
                        // taken by another acceptor meanwhile, so the next round calls accept
                        // again.
                        return Deferred::Repeat<unit>{unit{}};
                    case Raw_fd::ready_to_result::Interrupted:
                        return Deferred::Finished<R>{Interrupted{}};
                    case Raw_fd::ready_to_result::Closed:
                        return Deferred::Finished<R>{Socket_closed{}};
                    case Raw_fd::ready_to_result::Bad_fd:
                        break;
                    }
                    fail_on("accept on bad file descriptor", s.fd);
                });
        }
        auto [d, peer] = std::get<Raw_fd::Ok<std::pair<File_descr, sockaddr>>>(r).value;
        A client = s.type_.family.address_of_sockaddr_exn(peer);
        auto sexp_of_connection = [](const std::pair<parenlib::Sexp::t, parenlib::Sexp::t>& p) {
            using parenlib::Sexp::atom;
            using parenlib::Sexp::list;
            return list({list({atom("listening_on"), p.first}), list({atom("client"), p.second})});
        };
        plinth::Info::t info = plinth::Info::create(
            "socket", std::pair{sexp_of_t(s), s.type_.family.sexp_of_address(client)},
            sexp_of_connection);
        // The new socket starts out Active, being connected already, and shares the listener's
        // type but has a descriptor of its own.
        t<A> accepted{s.type_, Fd::create(socket_kind(socket_state::Active), d, info)};
        // Accept does not pass on the listener's close-on-exec flag, so each accepted descriptor
        // needs it set.
        set_close_on_exec(accepted.fd);
        // The peer's address shows the family here: a Unix-domain peer is not an `ADDR_INET`, so
        // the option is skipped.
        turn_off_nagle(peer, accepted);
        return finished(Ok<std::pair<t<A>, A>>{{accepted, client}});
    });
}

template <typename A>
Deferred::t<accept_result<A>> accept(const t<A>& s) {
    // With an interrupt that never fires, whatever is not `Ok` can only be `Socket_closed`.
    return Deferred::map(accept_interruptible(s, Deferred::never<unit>()),
                         [](const accept_interruptible_result<A>& r) -> accept_result<A> {
                             if (const auto* ok = std::get_if<Ok<std::pair<t<A>, A>>>(&r)) {
                                 return *ok;
                             }
                             return Socket_closed{};
                         });
}

template <typename A>
void shutdown(const t<A>& s, shutdown_mode mode) {
    // Indexed by the numeric value of `mode`, so the entries must stay in the order of the
    // enumerators of `shutdown_mode`.
    static constexpr U::shutdown_command commands[] = {U::shutdown_command::SHUTDOWN_RECEIVE,
                                                       U::shutdown_command::SHUTDOWN_SEND,
                                                       U::shutdown_command::SHUTDOWN_ALL};
    U::shutdown_command c = commands[static_cast<int>(mode)];
    Fd::syscall_exn(s.fd, [c](File_descr d) {
        U::shutdown(d, c);
        return unit{};
    });
}

// Asks the system on each call, so after binding to port 0 this gives the port that was actually
// assigned.
template <typename A>
A getsockname(const t<A>& s) {
    return s.type_.family.address_of_sockaddr_exn(U::getsockname(Fd::file_descr_exn(s.fd)));
}

// Needs a connected socket; on others the system answers ENOTCONN.
template <typename A>
A getpeername(const t<A>& s) {
    return s.type_.family.address_of_sockaddr_exn(U::getpeername(Fd::file_descr_exn(s.fd)));
}

// Every operation for the two address forms.
#define NIMBIC_SOCKET_INSTANTIATE(A)                                                               \
    template t<A> create(const Type::t<A>&);                                                       \
    template Deferred::t<t<A>> connect(const t<A>&, const A&);                                     \
    template Deferred::t<connect_result<A>> connect_interruptible(const t<A>&, const A&,           \
                                                                  const Deferred::t<unit>&);       \
    template Deferred::t<t<A>> bind(const t<A>&, const A&);                                        \
    template const t<A>& listen(const t<A>&, listen_options);                                      \
    template Deferred::t<accept_result<A>> accept(const t<A>&);                                    \
    template Deferred::t<accept_interruptible_result<A>> accept_interruptible(                     \
        const t<A>&, const Deferred::t<unit>&);                                                    \
    template void shutdown(const t<A>&, shutdown_mode);                                            \
    template A getsockname(const t<A>&);                                                           \
    template A getpeername(const t<A>&);
// The template bodies are visible only in this source file, so other files can link only to what
// is instantiated here. A further address form needs its own line, and a new operation an entry in
// the macro.
NIMBIC_SOCKET_INSTANTIATE(Address::Inet::t)
NIMBIC_SOCKET_INSTANTIATE(Address::Unix::t)
#undef NIMBIC_SOCKET_INSTANTIATE

}  // namespace nimbic::Socket

namespace nimbic::Unix_syscalls {
// Both ends come out already connected to each other, so they are recorded as Active at once, with
// no bind or connect step.
std::pair<Fd::t, Fd::t> socketpair() {
    namespace U = plinth::Plinth_unix;
    auto [first, second] =
        U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0);
    Raw_fd::Kind::t active = Raw_fd::Kind::Socket{Raw_fd::Kind::socket_state::Active};
    const plinth::Info::t info = plinth::Info::of_string("<socketpair>");
    return Unix_syscalls::detail::record_pair(active, first, info, second, info);
}
}  // namespace nimbic::Unix_syscalls
