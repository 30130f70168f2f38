#pragma once

// Sockets under the scheduler: a socket is its descriptor record together with its socket
// type. Accepting and connecting make non-blocking calls and wait for readiness through the
// descriptor watcher; binding runs on a helper thread; everything else is an immediate call.
// A socket's progress (bound, listening, connected) is recorded in its descriptor's kind.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/syscalls/socket_address.hpp"

namespace nimbic::Socket {

using plinth::unit;
using File_descr = plinth::Plinth_unix::File_descr::t;

template <typename A>
struct t {
    Type::t<A> type_;
    Fd::t fd;
};

namespace Opt {
template <typename V>
struct t {
    std::string name;
    V (*get)(File_descr);
    void (*set)(File_descr, V);
};
template <typename V>
const std::string& to_string(const t<V>& o) {
    return o.name;
}
namespace detail {
namespace U = plinth::Plinth_unix;
template <typename V, auto Get, auto O>
V get(File_descr fd) {
    return Get(fd, O);
}
template <typename V, auto Set, auto O>
void set(File_descr fd, V v) {
    Set(fd, O, v);
}
template <typename V, auto Get, auto Set, auto O>
t<V> make(const char* name) {
    return {name, get<V, Get, O>, set<V, Set, O>};
}
template <U::socket_bool_option O>
t<bool> bool_(const char* name) {
    return make<bool, U::getsockopt, U::setsockopt, O>(name);
}
template <U::socket_int_option O>
t<int64_t> int_(const char* name) {
    return make<int64_t, U::getsockopt_int, U::setsockopt_int, O>(name);
}
template <U::socket_float_option O>
t<double> float_(const char* name) {
    return make<double, U::getsockopt_float, U::setsockopt_float, O>(name);
}
using B = U::socket_bool_option;
using I = U::socket_int_option;
using F = U::socket_float_option;
}  // namespace detail

inline const t<bool> debug = detail::bool_<detail::B::SO_DEBUG_>("debug");
inline const t<bool> broadcast = detail::bool_<detail::B::SO_BROADCAST_>("broadcast");
inline const t<bool> reuseaddr = detail::bool_<detail::B::SO_REUSEADDR_>("reuseaddr");
inline const t<bool> keepalive = detail::bool_<detail::B::SO_KEEPALIVE_>("keepalive");
inline const t<bool> dontroute = detail::bool_<detail::B::SO_DONTROUTE_>("dontroute");
inline const t<bool> oobinline = detail::bool_<detail::B::SO_OOBINLINE_>("oobinline");
inline const t<bool> acceptconn = detail::bool_<detail::B::SO_ACCEPTCONN_>("acceptconn");
inline const t<bool> nodelay = detail::bool_<detail::B::TCP_NODELAY_>("nodelay");
inline const t<int64_t> sndbuf = detail::int_<detail::I::SO_SNDBUF_>("sndbuf");
inline const t<int64_t> rcvbuf = detail::int_<detail::I::SO_RCVBUF_>("rcvbuf");
inline const t<int64_t> error = detail::int_<detail::I::SO_ERROR_>("error");
inline const t<int64_t> typ = detail::int_<detail::I::SO_TYPE_>("typ");
inline const t<int64_t> rcvlowat = detail::int_<detail::I::SO_RCVLOWAT_>("rcvlowat");
inline const t<int64_t> sndlowat = detail::int_<detail::I::SO_SNDLOWAT_>("sndlowat");
// Seconds; none when lingering is off.
inline const t<std::optional<int64_t>> linger =
    detail::make<std::optional<int64_t>, detail::U::getsockopt_optint, detail::U::setsockopt_optint,
                 detail::U::socket_optint_option::SO_LINGER_>("linger");
inline const t<double> rcvtimeo = detail::float_<detail::F::SO_RCVTIMEO_>("rcvtimeo");
inline const t<double> sndtimeo = detail::float_<detail::F::SO_SNDTIMEO_>("sndtimeo");
}  // namespace Opt

template <typename S>
struct Ok {
    S value;
};
struct Interrupted {};
struct Socket_closed {};
template <typename A>
using connect_result = std::variant<Ok<t<A>>, Interrupted>;
template <typename A>
using accept_result = std::variant<Ok<std::pair<t<A>, A>>, Socket_closed>;
template <typename A>
using accept_interruptible_result =
    std::variant<Ok<std::pair<t<A>, A>>, Socket_closed, Interrupted>;

enum class shutdown_mode { Receive, Send, Both };

// A new unconnected socket.
template <typename A>
t<A> create(const Type::t<A>& type);
template <typename A>
Deferred::t<t<A>> connect(const t<A>& s, const A& address);
// Interrupted leaves the socket as it is: the caller decides whether to close it.
template <typename A>
Deferred::t<connect_result<A>> connect_interruptible(const t<A>& s, const A& address,
                                                     const Deferred::t<unit>& interrupt);
// Sets the address-reuse option and close-on-exec first, then binds on a helper thread.
template <typename A>
Deferred::t<t<A>> bind(const t<A>& s, const A& address);
inline constexpr int64_t default_backlog = 10;
struct listen_options {
    std::optional<int64_t> backlog = std::nullopt;
};
// The backlog is `default_backlog` unless given.
template <typename A>
const t<A>& listen(const t<A>& s, listen_options o = {});
template <typename A>
Deferred::t<accept_result<A>> accept(const t<A>& s);
template <typename A>
Deferred::t<accept_interruptible_result<A>>
accept_interruptible(const t<A>& s, const Deferred::t<unit>& interrupt);
// Leaves the descriptor's kind and state alone.
template <typename A>
void shutdown(const t<A>& s, shutdown_mode mode);
template <typename A>
const Fd::t& fd(const t<A>& s) {
    return s.fd;
}
// No check, no system call.
template <typename A>
t<A> of_fd(Fd::t fd, const Type::t<A>& type) {
    return {type, std::move(fd)};
}
template <typename A>
A getsockname(const t<A>& s);
template <typename A>
A getpeername(const t<A>& s);
template <typename A, typename V>
V getopt(const t<A>& s, const Opt::t<V>& o) {
    return Fd::with_file_descr_exn(s.fd, o.get);
}
template <typename A, typename V>
void setopt(const t<A>& s, const Opt::t<V>& o, V value) {
    Fd::with_file_descr_exn(s.fd, [&](File_descr d) {
        o.set(d, value);
        return unit{};
    });
}
// ((type_ <type>) (fd <fd>))
template <typename A>
parenlib::Sexp::t sexp_of_t(const t<A>& s) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list(
        {list({atom("type_"), Type::sexp_of_t(s.type_)}), list({atom("fd"), Fd::sexp_of_t(s.fd)})});
}

}  // namespace nimbic::Socket

namespace nimbic::Unix_syscalls {
// A connected pair of local stream sockets, in the system's order.
std::pair<Fd::t, Fd::t> socketpair();
}  // namespace nimbic::Unix_syscalls
