#pragma once

// The typed vocabulary of sockets: addresses (an internet address with a port, or a local
// socket's path), families tying a socket domain to its address form, and socket types pairing
// a family with a kind of socket. A socket type fixes its sockets' address form statically.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace nimbic::Socket {

using plinth::Plinth_unix::sockaddr;
namespace Inet_addr = plinth::Plinth_unix::Inet_addr;

namespace Address {

namespace Inet {
struct Inet {
    std::pair<Inet_addr::t, int64_t> host_port{Inet_addr::bind_any(), 0};
    bool operator==(const Inet&) const = default;
};
using t = std::variant<Inet>;
// The host and the port, read as a tuple of the form's own type.
struct host_port_conv {
    static parenlib::Sexp::t sexp_of(const std::pair<Inet_addr::t, int64_t>& p);
    static std::pair<Inet_addr::t, int64_t> of_sexp(const parenlib::Sexp::t& s);
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>(
        "unix_syscalls.Socket.Address.Inet.t",
        parenlib::case_<Inet>("Inet", parenlib::arg<host_port_conv>(&Inet::host_port)));
}
t create(const Inet_addr::t& addr, int64_t port);
// The wildcard address, all local interfaces.
t create_bind_any(int64_t port);
const Inet_addr::t& addr(const t& a);
int64_t port(const t& a);
// "127.0.0.1:8080"
std::string to_string(const t& a);
// Fails with "Socket.Address.inet" for a local socket's address.
t of_sockaddr_exn(const sockaddr& a);
// By host, then by port.
int compare(const t& a, const t& b);
parenlib::Sexp::t sexp_of_t(const t& a);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Inet

namespace Unix {
struct Unix {
    std::string path;
    bool operator==(const Unix&) const = default;
};
using t = std::variant<Unix>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("unix_syscalls.Socket.Address.Unix.t",
                                     parenlib::case_<Unix>("Unix", &Unix::path));
}
t create(std::string path);
const std::string& path(const t& a);
// The path itself.
std::string to_string(const t& a);
// Fails with "Socket.Address.unix" for an internet address.
t of_sockaddr_exn(const sockaddr& a);
int compare(const t& a, const t& b);
parenlib::Sexp::t sexp_of_t(const t& a);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Unix

// Either form; written exactly as the form itself.
struct Of_inet {
    Inet::t a;
    bool operator==(const Of_inet&) const = default;
};
struct Of_unix {
    Unix::t a;
    bool operator==(const Of_unix&) const = default;
};
using t = std::variant<Of_inet, Of_unix>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("unix_syscalls.Socket.Address.t",
                                     parenlib::inherit(&Of_inet::a),
                                     parenlib::inherit(&Of_unix::a));
}
inline t of_inet(Inet::t a) {
    return Of_inet{std::move(a)};
}
inline t of_unix(Unix::t a) {
    return Of_unix{std::move(a)};
}
sockaddr to_sockaddr(const Inet::t& a);
sockaddr to_sockaddr(const Unix::t& a);
sockaddr to_sockaddr(const t& a);
inline std::string to_string(const Inet::t& a) {
    return Inet::to_string(a);
}
inline std::string to_string(const Unix::t& a) {
    return Unix::to_string(a);
}
std::string to_string(const t& a);
parenlib::Sexp::t sexp_of_t(const t& a);
// The internet form first; when no tag matches, the local form's failure.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Address

namespace Family {
// A socket domain with the address form of its sockets.
template <typename A>
struct t {
    plinth::Plinth_unix::socket_domain family = plinth::Plinth_unix::socket_domain::PF_INET_;
    A (*address_of_sockaddr_exn)(const sockaddr&) = nullptr;
    parenlib::Sexp::t (*sexp_of_address)(const A&) = nullptr;
};
// Field reflection only: a family has no S-expression reader.
template <typename A>
constexpr auto describe(parenlib::tag<t<A>>) {
    using parenlib::field;
    return parenlib::record<t<A>>("unix_syscalls.Socket.Family.t", field("family", &t<A>::family),
                                  field("address_of_sockaddr_exn", &t<A>::address_of_sockaddr_exn),
                                  field("sexp_of_address", &t<A>::sexp_of_address));
}
template <typename A>
using Fields = parenlib::Fields<t<A>>;
const t<Address::Inet::t>& inet();
const t<Address::Unix::t>& unix();
// "unix", "inet" or "inet6".
std::string domain_to_string(plinth::Plinth_unix::socket_domain d);
template <typename A>
std::string to_string(const t<A>& f) {
    return domain_to_string(f.family);
}
// ((family PF_INET) (address_of_sockaddr_exn <fun>) (sexp_of_address <fun>))
parenlib::Sexp::t sexp_of_domain(plinth::Plinth_unix::socket_domain d);
template <typename A>
parenlib::Sexp::t sexp_of_t(const t<A>& f) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("family"), sexp_of_domain(f.family)}),
                 list({atom("address_of_sockaddr_exn"), atom("<fun>")}),
                 list({atom("sexp_of_address"), atom("<fun>")})});
}
}  // namespace Family

namespace Type {
template <typename A>
struct t {
    Family::t<A> family;
    plinth::Plinth_unix::socket_type socket_type;
};
const t<Address::Inet::t>& tcp();
const t<Address::Inet::t>& udp();
const t<Address::Unix::t>& unix();
parenlib::Sexp::t sexp_of_socket_type(plinth::Plinth_unix::socket_type k);
// ((family <family>) (socket_type SOCK_STREAM))
template <typename A>
parenlib::Sexp::t sexp_of_t(const t<A>& ty) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("family"), Family::sexp_of_t(ty.family)}),
                 list({atom("socket_type"), sexp_of_socket_type(ty.socket_type)})});
}
template <typename A>
auto sexp_of_address(const t<A>& ty) {
    return ty.family.sexp_of_address;
}
}  // namespace Type

}  // namespace nimbic::Socket
