#pragma once

// A network endpoint named by a host and a port, carried as they are: no name resolution, no
// range checks. Text form "host:port"; S-expression (host port), also read from the text form
// as an atom; binary form the host string then the port. Its comparison and hashing groups,
// with the binary forms of maps, sets, tables and hash sets, are the module's own names.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/containers/hash.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Host_and_port {

struct t {
    std::string host;
    int64_t port = 0;
    // Hosts byte by byte (unsigned, a proper prefix first), then ports.
    auto operator<=>(const t&) const = default;
};

inline void hash_fold(Hash::state& s, const t& x) {
    Hash::fold_all(s, x.host, x.port);
}

// The pair with its generated converters, its order and its hash. The outer module offers all
// of it but the S-expression reader, which it replaces; the pair stays declared out here so
// that readers found through the type take the outer one.
namespace T {
using Host_and_port::t;

// -1, 0 or 1.
int compare(const t& a, const t& b);
// The structural hash of the pair.
int64_t hash(const t& x);

// The list (host port).
parenlib::Sexp::t sexp_of_t(const t& x);
// The list (host port) only.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// The host as a string, then the port as an integer.
inline int64_t bin_size_t(const t& x) {
    return wirepack::Bin<std::string>::size(x.host) + wirepack::Bin<int64_t>::size(x.port);
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    p = wirepack::Bin<std::string>::write(p, e, x.host);
    return wirepack::Bin<int64_t>::write(p, e, x.port);
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    std::string host = wirepack::Bin<std::string>::read(c, e);
    return {std::move(host), wirepack::Bin<int64_t>::read(c, e)};
}
[[noreturn]] inline t bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                   parenlib::tag<t> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("host_and_port.ml.T.t");
}
using Bin_io = wirepack::Binable::S<t>;
}  // namespace T

using T::Bin_io;
using T::bin_read_t_;
using T::bin_read_t__;
using T::bin_size_t;
using T::bin_write_t_;
using T::compare;
using T::hash;
using T::sexp_of_t;

inline t create(std::string host, int64_t port) {
    return {std::move(host), port};
}
inline const std::string& host(const t& x) {
    return x.host;
}
inline int64_t port(const t& x) {
    return x.port;
}
inline std::pair<std::string, int64_t> tuple(const t& x) {
    return {x.host, x.port};
}

// "%s:%d".
std::string to_string(const t& x);
// Exactly one colon; fails with "Host_and_port.of_string: <s>" otherwise, and with
// "Host_and_port.of_string: bad port: <s>" when the part after it is not an integer.
t of_string(std::string_view s);
void pp(parenlib::Pretty::t& engine, const t& x);

// An atom in the text form, or the list (host port).
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

struct description {
    using t = Host_and_port::t;
    static int compare(const t& a, const t& b) { return Host_and_port::compare(a, b); }
    static int64_t hash(const t& x) { return Host_and_port::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Host_and_port::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Host_and_port::t_of_sexp(s); }
};

struct binable_description : description, Bin_io {};
PLINTH_COMPARABLE(plinth::Comparable::Make_binable<binable_description>);
PLINTH_HASHABLE_BINABLE(description);

}  // namespace plinth::Host_and_port
