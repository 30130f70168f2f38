/*
 * Moves socket addresses between their typed form, the system's `sockaddr`, display text and
 * S-expressions, and builds the shared family and socket-type values. A family stores the
 * `of_sockaddr_exn` and `sexp_of_t` functions of its address form as pointers, and a socket type
 * holds a copy of that family. Code that has only a socket type can therefore turn a raw
 * `sockaddr` into the right typed address. The union of both forms adds no layer of its own: it
 * forwards to whichever form it holds.
 */
#include "concurrency/unix/syscalls/socket_address.hpp"

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace nimbic::Socket {

using plinth::Plinth_unix::ADDR_INET;
using plinth::Plinth_unix::ADDR_UNIX;
using plinth::Plinth_unix::socket_domain;
using plinth::Plinth_unix::socket_type;

namespace Address {

namespace Inet {
parenlib::Sexp::t host_port_conv::sexp_of(const std::pair<Inet_addr::t, int64_t>& p) {
    return parenlib::sexp_of(p);
}
std::pair<Inet_addr::t, int64_t> host_port_conv::of_sexp(const parenlib::Sexp::t& s) {
    auto [addr, port] = parenlib::Conv::tuple_of_sexp<Inet_addr::t, int64_t>(
        "unix_syscalls.Socket.Address.Inet.t", s);
    return {addr, port};
}
t create(const Inet_addr::t& addr, int64_t port) {
    return Inet{{addr, port}};
}
t create_bind_any(int64_t port) {
    return create(Inet_addr::of_string("0.0.0.0"), port);
}
const Inet_addr::t& addr(const t& a) {
    // The variant has a single alternative, so `std::get` cannot meet the wrong one. The reference
    // points into `a` and must not outlive it.
    return std::get<Inet>(a).host_port.first;
}
int64_t port(const t& a) {
    return std::get<Inet>(a).host_port.second;
}
std::string to_string(const t& a) {
    return parenlib::format("%s:%d", Inet_addr::to_string(addr(a)), port(a));
}
t of_sockaddr_exn(const sockaddr& a) {
    if (const auto* i = std::get_if<ADDR_INET>(&a)) {
        return create(i->addr, i->port);
    }
    plinth::Error::failwiths("Socket.Address.inet", a, plinth::Plinth_unix::sexp_of_sockaddr);
}
int compare(const t& a, const t& b) {
    if (int c = Inet_addr::compare(addr(a), addr(b)); c != 0) {
        return c;
    }
    // Ports are compared rather than subtracted, because a 64-bit difference might not fit the
    // `int` result.
    return port(a) < port(b) ? -1 : (port(a) == port(b) ? 0 : 1);
}
parenlib::Sexp::t sexp_of_t(const t& a) {
    return parenlib::derived_sexp_of(a);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Inet

namespace Unix {
t create(std::string path) {
    return Unix{std::move(path)};
}
const std::string& path(const t& a) {
    return std::get<Unix>(a).path;
}
std::string to_string(const t& a) {
    return path(a);
}
t of_sockaddr_exn(const sockaddr& a) {
    if (const auto* u = std::get_if<ADDR_UNIX>(&a)) {
        return create(u->path);
    }
    plinth::Error::failwiths("Socket.Address.unix", a, plinth::Plinth_unix::sexp_of_sockaddr);
}
int compare(const t& a, const t& b) {
    // `std::string::compare` promises only a sign, so the result is reduced to -1, 0 or 1.
    int c = path(a).compare(path(b));
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}
parenlib::Sexp::t sexp_of_t(const t& a) {
    return parenlib::derived_sexp_of(a);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Unix

sockaddr to_sockaddr(const Inet::t& a) {
    return ADDR_INET{Inet::addr(a), Inet::port(a)};
}
sockaddr to_sockaddr(const Unix::t& a) {
    return ADDR_UNIX{Unix::path(a)};
}
sockaddr to_sockaddr(const t& a) {
    // `x.a` is a single form, so this picks one of the two overloads above and does not recurse.
    return std::visit([](const auto& x) { return to_sockaddr(x.a); }, a);
}
std::string to_string(const t& a) {
    // The qualified name turns off argument-dependent lookup, which would also find the
    // `to_string` in the form's own namespace and make the call ambiguous.
    return std::visit([](const auto& x) { return Address::to_string(x.a); }, a);
}
parenlib::Sexp::t sexp_of_t(const t& a) {
    return parenlib::derived_sexp_of(a);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    static constexpr auto inet = describe(parenlib::tag<Inet::t>{});
    try {
        return of_inet(inet.inner_of_sexp(s));
    } catch (const parenlib::Conv_error::No_variant_match&) {
        // Not an internet address: the local form reports its own failure.
    }
    return of_unix(Unix::t_of_sexp(s));
}

}  // namespace Address

namespace Family {
const t<Address::Inet::t>& inet() {
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference, and other static initialisers may call this in any order.
    static const t<Address::Inet::t> f{socket_domain::PF_INET_, Address::Inet::of_sockaddr_exn,
                                       Address::Inet::sexp_of_t};
    return f;
}
const t<Address::Unix::t>& unix() {
    static const t<Address::Unix::t> f{socket_domain::PF_UNIX_, Address::Unix::of_sockaddr_exn,
                                       Address::Unix::sexp_of_t};
    return f;
}
std::string domain_to_string(socket_domain d) {
    switch (d) {
    case socket_domain::PF_UNIX_:
        return "unix";
    case socket_domain::PF_INET_:
        return "inet";
    case socket_domain::PF_INET6_:
        return "inet6";
    }
    // Reached only by a value outside the enumerators listed above.
    throw parenlib::Invalid_argument("Socket.Family.to_string");
}
parenlib::Sexp::t sexp_of_domain(socket_domain d) {
    return parenlib::sexp_of(d);
}
}  // namespace Family

namespace Type {
const t<Address::Inet::t>& tcp() {
    static const t<Address::Inet::t> ty{Family::inet(), socket_type::SOCK_STREAM_};
    return ty;
}
const t<Address::Inet::t>& udp() {
    // Shares its address type with `tcp()`, so the compiler cannot tell the two apart; they differ
    // only in the `socket_type` value.
    static const t<Address::Inet::t> ty{Family::inet(), socket_type::SOCK_DGRAM_};
    return ty;
}
const t<Address::Unix::t>& unix() {
    static const t<Address::Unix::t> ty{Family::unix(), socket_type::SOCK_STREAM_};
    return ty;
}
parenlib::Sexp::t sexp_of_socket_type(socket_type k) {
    return parenlib::sexp_of(k);
}
}  // namespace Type

}  // namespace nimbic::Socket
