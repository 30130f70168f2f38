#pragma once

// Internet addresses (the 4 or 16 address bytes in network order), protocol families and host
// entries with their lookups. Addresses read from S-expressions are numeric only, so reading
// never waits on the resolver; `of_string_or_getbyname` and the Host lookups resolve names.

#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_unix {

namespace Inet_addr {

class t {
public:
    // Requires: 4 or 16 bytes.
    static t of_bytes(std::string bytes) { return t(std::move(bytes)); }
    const std::string& bytes() const noexcept { return bytes_; }
    bool is_inet6() const noexcept { return bytes_.size() == 16; }
    // Bytes lexicographically, a prefix first.
    auto operator<=>(const t&) const = default;

private:
    explicit t(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

// Dotted decimal or the IPv6 text. Failure "inet_addr_of_string" for any other text; never
// looks a name up.
t of_string(const std::string& s);
std::string to_string(const t& a);
// Numeric text, else the first address of the host entry of the name.
t of_string_or_getbyname(const std::string& s);
parenlib::Sexp::t sexp_of_t(const t& a);
// An atom of numeric text.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
int compare(const t& a, const t& b);

const t& bind_any();
const t& bind_any_inet6();
const t& localhost();
const t& localhost_inet6();

// A name that gave no address: the name and why.
class Get_inet_addr : public parenlib::Exn_magic::exn<Get_inet_addr, std::string, std::string> {
    using exn::exn;
};

struct description {
    using t = Inet_addr::t;
    static int compare(const t& a, const t& b) { return Inet_addr::compare(a, b); }
    static int64_t hash(const t& a);
    static parenlib::Sexp::t sexp_of_t(const t& a) { return Inet_addr::sexp_of_t(a); }
    // Map and set keys: numeric atoms, with their own message for a list.
    static t t_of_sexp(const parenlib::Sexp::t& s);
};
// The comparison group (`ge` ... `between`, `Replace_polymorphic_compare`), the comparator,
// `Map` and `Set`, and the hashable group.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
PLINTH_HASHABLE(description);

}  // namespace Inet_addr

namespace Protocol_family {
enum class t { Unix, Inet, Inet6 };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>("plinth_unix.Protocol_family.t", "Unix", "Inet", "Inet6");
}
parenlib::Sexp::t sexp_of_t(t f);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Protocol_family

namespace Host {
struct t {
    std::string name;
    std::vector<std::string> aliases;
    Protocol_family::t family = Protocol_family::t::Inet;
    std::vector<Inet_addr::t> addresses;
    bool operator==(const t&) const = default;
};
parenlib::Sexp::t sexp_of_t(const t& h);

class Getbyname : public parenlib::Exn_magic::exn<Getbyname, std::string> {
    using exn::exn;
};
class Getbyaddr : public parenlib::Exn_magic::exn<Getbyaddr, Inet_addr::t> {
    using exn::exn;
};

// The resolver's entry for a name, none when it finds nothing.
std::optional<t> getbyname(const std::string& name);
t getbyname_exn(const std::string& name);
// The reverse lookup, in the address's own family.
std::optional<t> getbyaddr(const Inet_addr::t& addr);
t getbyaddr_exn(const Inet_addr::t& addr);
// Whether the two entries share an address.
bool have_address_in_common(const t& a, const t& b);
}  // namespace Host

namespace Protocol {
struct t {
    std::string name;
    std::vector<std::string> aliases;
    int64_t proto = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("plinth_unix.Protocol.t", field("name", &t::name),
                               field("aliases", &t::aliases), field("proto", &t::proto));
}
parenlib::Sexp::t sexp_of_t(const t& p);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
class Getbyname : public parenlib::Exn_magic::exn<Getbyname, std::string> {
    using exn::exn;
};
class Getbynumber : public parenlib::Exn_magic::exn<Getbynumber, int64_t> {
    using exn::exn;
};
std::optional<t> getbyname(const std::string& name);
t getbyname_exn(const std::string& name);
std::optional<t> getbynumber(int64_t number);
t getbynumber_exn(int64_t number);
}  // namespace Protocol

namespace Service {
struct t {
    std::string name;
    std::vector<std::string> aliases;
    int64_t port = 0;
    std::string proto;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("plinth_unix.Service.t", field("name", &t::name),
                               field("aliases", &t::aliases), field("port", &t::port),
                               field("proto", &t::proto));
}
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
class Getbyname : public parenlib::Exn_magic::exn<Getbyname, std::string, std::string> {
    using exn::exn;
};
class Getbyport : public parenlib::Exn_magic::exn<Getbyport, int64_t, std::string> {
    using exn::exn;
};
// The entry of a service name or port (host order) for a protocol name.
std::optional<t> getbyname(const std::string& name, const std::string& protocol);
t getbyname_exn(const std::string& name, const std::string& protocol);
std::optional<t> getbyport(int64_t port, const std::string& protocol);
t getbyport_exn(int64_t port, const std::string& protocol);
}  // namespace Service

namespace detail {
void register_inet_exceptions();
}  // namespace detail

}  // namespace plinth::Plinth_unix
