/*
 * Converts internet addresses between text, S-expressions and raw bytes, and looks up hosts,
 * protocols and services in the system's databases. The lookups share one loop that supplies the
 * work area for the reentrant C calls and copies the entry out before that area goes away. Names
 * holding a NUL and numbers too large for the system's types are turned away before the call. The
 * `_exn` forms call the optional ones and turn an empty result into an exception carrying the
 * arguments of the lookup.
 */
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/of_sexp_error.hpp"

namespace plinth::Plinth_unix {

namespace {

// Copies a C array of strings that ends with a null pointer; a null array gives an empty list.
std::vector<std::string> names_of(char** list) {
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) {
        out.emplace_back(*list);
    }
    return out;
}

// Runs a reentrant database lookup with a growing work area and converts the entry while the
// area still holds its strings; none when nothing is found.
template <typename Entry, typename Lookup, typename Convert>
auto lookup_entry(Lookup&& call, Convert&& convert) -> std::optional<decltype(convert(Entry{}))> {
    std::vector<char> work(4096);
    for (;;) {
        Entry e{};
        Entry* result = nullptr;
        int r = call(&e, work.data(), work.size(), &result);
        // ERANGE means the work area was too small. It doubles from 4096 bytes up to 16 MiB (1 <<
        // 24), twelve doublings at most; ERANGE at that size falls through and counts as nothing
        // found.
        if (r == ERANGE && work.size() < (1u << 24)) {
            work.resize(work.size() * 2);
            continue;
        }
        // An entry that does not exist may come back as 0 with a null result, so both have to be
        // checked. Other errors also end as none, and the caller cannot tell them apart from a
        // missing entry.
        if (r != 0 || result == nullptr) {
            return std::nullopt;
        }
        // The entry's pointers lead into `work`, which is freed on return, so `convert` must copy
        // whatever it keeps.
        return convert(e);
    }
}

}  // namespace

namespace Inet_addr {

t of_string(const std::string& s) {
    // Large enough for an IPv6 address; an IPv4 one fills the first 4 bytes.
    unsigned char buf[16];
    // Cut at a NUL, the text would read as the address before it.
    if (!System_value::is_c_safe(s)) {
        throw parenlib::Failure("inet_addr_of_string");
    }
    if (::inet_pton(AF_INET, s.c_str(), buf) == 1) {
        return t::of_bytes(std::string(reinterpret_cast<char*>(buf), 4));
    }
    // Tried second: "::1" is no IPv4 text, and here it gives fifteen zero bytes and a 1.
    if (::inet_pton(AF_INET6, s.c_str(), buf) == 1) {
        return t::of_bytes(std::string(reinterpret_cast<char*>(buf), 16));
    }
    throw parenlib::Failure("inet_addr_of_string");
}

std::string to_string(const t& a) {
    // INET6_ADDRSTRLEN covers the longest text of either family with its closing NUL.
    char buf[INET6_ADDRSTRLEN];
    ::inet_ntop(a.is_inet6() ? AF_INET6 : AF_INET, a.bytes().data(), buf, sizeof buf);
    return buf;
}

t of_string_or_getbyname(const std::string& s) {
    try {
        // Numeric text returns here without asking the resolver. Any other text, including one
        // holding a NUL, goes on to the host lookup.
        return of_string(s);
    } catch (const parenlib::Failure&) {
    }
    std::optional<Host::t> h = Host::getbyname(s);
    if (!h) {
        throw Get_inet_addr(s, "host not found");
    }
    // `front` needs at least one address.
    if (h->addresses.empty()) {
        throw Get_inet_addr(s, "empty addrs");
    }
    return h->addresses.front();
}

parenlib::Sexp::t sexp_of_t(const t& a) {
    return parenlib::Sexp::atom(to_string(a));
}

namespace {

// The reader behind both `t_of_sexp` functions, which differ only in the message for a list. Text
// that is no address keeps its Failure as the cause inside the conversion error.
t numeric_of_sexp(const parenlib::Sexp::t& s, const char* list_message) {
    if (!s.is_atom()) {
        parenlib::Conv::of_sexp_error(list_message, s);
    }
    try {
        return of_string(s.text());
    } catch (const parenlib::Failure&) {
        throw parenlib::Conv::Of_sexp_error(std::current_exception(), s);
    }
}

}  // namespace

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return numeric_of_sexp(s, "Inet_addr.t_of_sexp: atom expected");
}

t description::t_of_sexp(const parenlib::Sexp::t& s) {
    return numeric_of_sexp(s, "Inet_addr0.t_of_sexp: atom expected");
}

int compare(const t& a, const t& b) {
    return a.bytes().compare(b.bytes()) < 0 ? -1 : (a == b ? 0 : 1);
}

// Hashes the same bytes that equality compares, so equal addresses have equal hashes.
int64_t description::hash(const t& a) {
    return String::hash(a.bytes());
}

// Parsed on the first call and kept from then on, so the reference stays valid and other static
// initialisers may call this. The three functions below work the same way.
const t& bind_any() {
    static const t a = of_string("0.0.0.0");
    return a;
}
const t& bind_any_inet6() {
    static const t a = of_string("::");
    return a;
}
const t& localhost() {
    static const t a = of_string("127.0.0.1");
    return a;
}
const t& localhost_inet6() {
    static const t a = of_string("::1");
    return a;
}

}  // namespace Inet_addr

namespace Protocol_family {
parenlib::Sexp::t sexp_of_t(t f) {
    return parenlib::derived_sexp_of(f);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Protocol_family

namespace Host {

namespace {

t of_hostent(const hostent& h) {
    t out;
    out.name = h.h_name;
    out.aliases = names_of(h.h_aliases);
    // Any type other than AF_INET6 is recorded as Inet.
    out.family = h.h_addrtype == AF_INET6 ? Protocol_family::t::Inet6 : Protocol_family::t::Inet;
    for (char** a = h.h_addr_list; a != nullptr && *a != nullptr; ++a) {
        out.addresses.push_back(Inet_addr::t::of_bytes(std::string(*a, h.h_length)));
    }
    return out;
}

// The entry of a reentrant host lookup, none when it finds nothing.
template <typename Lookup>
std::optional<t> lookup(Lookup&& call) {
    // The host calls report their own error code here, which the protocol and service calls do not
    // have. It is not passed on, so a failed lookup and an unknown host both give none.
    int h_err = 0;
    return lookup_entry<hostent>(
        [&](hostent* h, char* buf, size_t len, hostent** result) {
            return call(h, buf, len, result, &h_err);
        },
        of_hostent);
}

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& h) {
    std::vector<parenlib::Sexp::t> aliases;
    for (const std::string& a : h.aliases) {
        aliases.push_back(parenlib::Sexp::atom(a));
    }
    std::vector<parenlib::Sexp::t> addresses;
    for (const Inet_addr::t& a : h.addresses) {
        addresses.push_back(Inet_addr::sexp_of_t(a));
    }
    // Host entries are written field by field here, while protocol and service entries derive
    // their form from `describe`.
    return detail::record({{"name", parenlib::Sexp::atom(h.name)},
                           {"aliases", parenlib::Sexp::list(std::move(aliases))},
                           {"family", Protocol_family::sexp_of_t(h.family)},
                           {"addresses", parenlib::Sexp::list(std::move(addresses))}});
}

std::optional<t> getbyname(const std::string& name) {
    // A name holding a NUL names no host; cut, it could name another.
    if (!System_value::is_c_safe(name)) {
        return std::nullopt;
    }
    return lookup([&](hostent* h, char* buf, size_t len, hostent** result, int* h_err) {
        return ::gethostbyname_r(name.c_str(), h, buf, len, result, h_err);
    });
}

// Raises `Getbyname` with the name when the lookup gives none, whatever the reason was.
t getbyname_exn(const std::string& name) {
    if (auto h = getbyname(name)) {
        return *h;
    }
    throw Getbyname(name);
}

std::optional<t> getbyaddr(const Inet_addr::t& addr) {
    return lookup([&](hostent* h, char* buf, size_t len, hostent** result, int* h_err) {
        // Takes the raw bytes in network order; their count, 4 or 16, has to agree with the family
        // passed beside it.
        return ::gethostbyaddr_r(addr.bytes().data(), static_cast<socklen_t>(addr.bytes().size()),
                                 addr.is_inet6() ? AF_INET6 : AF_INET, h, buf, len, result, h_err);
    });
}

t getbyaddr_exn(const Inet_addr::t& addr) {
    if (auto h = getbyaddr(addr)) {
        return *h;
    }
    throw Getbyaddr(addr);
}

// Compares each address of `a` with those of `b`, so an entry without addresses shares none. An
// IPv4 address and its IPv6-mapped form differ in length and do not match.
bool have_address_in_common(const t& a, const t& b) {
    return std::any_of(a.addresses.begin(), a.addresses.end(), [&](const Inet_addr::t& x) {
        return std::find(b.addresses.begin(), b.addresses.end(), x) != b.addresses.end();
    });
}

}  // namespace Host

namespace {

Protocol::t of_protoent(const protoent& p) {
    return {p.p_name, names_of(p.p_aliases), p.p_proto};
}
Service::t of_servent(const servent& s) {
    // `s_port` holds the port in network order. On a little-endian machine port 22 arrives as 5632
    // (0x1600), and `ntohs` turns it back into 22.
    return {s.s_name, names_of(s.s_aliases), ntohs(static_cast<uint16_t>(s.s_port)), s.s_proto};
}

}  // namespace

namespace Protocol {
parenlib::Sexp::t sexp_of_t(const t& p) {
    return parenlib::derived_sexp_of(p);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::optional<t> getbyname(const std::string& name) {
    if (!System_value::is_c_safe(name)) {
        return std::nullopt;
    }
    return lookup_entry<protoent>(
        [&](protoent* p, char* buf, size_t len, protoent** r) {
            return ::getprotobyname_r(name.c_str(), p, buf, len, r);
        },
        of_protoent);
}
t getbyname_exn(const std::string& name) {
    if (auto p = getbyname(name)) {
        return *p;
    }
    throw Getbyname(name);
}
std::optional<t> getbynumber(int64_t number) {
    // A number that does not fit an `int` names no protocol. Simply narrowed, 4294967302 would
    // become 6 and find another one.
    const std::optional<int> system_number = System_value::of_int<int>(number);
    if (!system_number) {
        return std::nullopt;
    }
    return lookup_entry<protoent>(
        [&](protoent* p, char* buf, size_t len, protoent** r) {
            return ::getprotobynumber_r(*system_number, p, buf, len, r);
        },
        of_protoent);
}
t getbynumber_exn(int64_t number) {
    if (auto p = getbynumber(number)) {
        return *p;
    }
    throw Getbynumber(number);
}
}  // namespace Protocol

namespace Service {
parenlib::Sexp::t sexp_of_t(const t& s) {
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::optional<t> getbyname(const std::string& name, const std::string& protocol) {
    // Both strings go to the C call, so a NUL in either could make it find a different entry.
    if (!System_value::is_c_safe(name) || !System_value::is_c_safe(protocol)) {
        return std::nullopt;
    }
    return lookup_entry<servent>(
        [&](servent* s, char* buf, size_t len, servent** r) {
            return ::getservbyname_r(name.c_str(), protocol.c_str(), s, buf, len, r);
        },
        of_servent);
}
t getbyname_exn(const std::string& name, const std::string& protocol) {
    if (auto s = getbyname(name, protocol)) {
        return *s;
    }
    throw Getbyname(name, protocol);
}
std::optional<t> getbyport(int64_t port, const std::string& protocol) {
    // Ports outside 0 .. 65535 find nothing. Cut to 16 bits, 65558 would be looked up as 22.
    const std::optional<uint16_t> system_port = System_value::of_int<uint16_t>(port);
    if (!system_port || !System_value::is_c_safe(protocol)) {
        return std::nullopt;
    }
    return lookup_entry<servent>(
        [&](servent* s, char* buf, size_t len, servent** r) {
            // The database call expects network order, the reverse of the conversion in
            // `of_servent`, so callers see host order both ways.
            return ::getservbyport_r(htons(*system_port), protocol.c_str(), s, buf, len, r);
        },
        of_servent);
}
t getbyport_exn(int64_t port, const std::string& protocol) {
    if (auto s = getbyport(port, protocol)) {
        return *s;
    }
    throw Getbyport(port, protocol);
}
}  // namespace Service

// Gives each lookup exception its name and one converter per argument, in the order in which the
// exception holds them. Names and reasons become plain atoms, an address its numeric text, and
// ports and protocol numbers integers.
void detail::register_inet_exceptions() {
    auto atom = [](const std::string& s) { return parenlib::Sexp::atom(s); };
    parenlib::Exn_magic::register2<Inet_addr::Get_inet_addr>("plinth_unix.Inet_addr.Get_inet_addr",
                                                             atom, atom);
    parenlib::Exn_magic::register1<Host::Getbyname>("plinth_unix.Host.Getbyname", atom);
    parenlib::Exn_magic::register1<Host::Getbyaddr>("plinth_unix.Host.Getbyaddr",
                                                    Inet_addr::sexp_of_t);
    parenlib::Exn_magic::register1<Protocol::Getbyname>("plinth_unix.Protocol.Getbyname", atom);
    parenlib::Exn_magic::register1<Protocol::Getbynumber>("plinth_unix.Protocol.Getbynumber",
                                                          parenlib::Conv::sexp_of_int64);
    parenlib::Exn_magic::register2<Service::Getbyname>("plinth_unix.Service.Getbyname", atom, atom);
    parenlib::Exn_magic::register2<Service::Getbyport>("plinth_unix.Service.Getbyport",
                                                       parenlib::Conv::sexp_of_int64, atom);
}

}  // namespace plinth::Plinth_unix
