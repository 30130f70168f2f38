#pragma once

// A network endpoint named by a host and a port, carried as they are: no name resolution, no
// range checks. Text form "host:port"; S-expression (host port), also read from the text form
// as an atom; binary form the host string then the port.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/sexp.hpp"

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

// -1, 0 or 1.
int compare(const t& a, const t& b);
// The structural hash of the pair.
int64_t hash(const t& x);

parenlib::Sexp::t sexp_of_t(const t& x);
// An atom in the text form, or the list (host port).
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

struct description {
    using t = Host_and_port::t;
    static int compare(const t& a, const t& b) { return Host_and_port::compare(a, b); }
    static int64_t hash(const t& x) { return Host_and_port::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Host_and_port::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Host_and_port::t_of_sexp(s); }
};
// The comparison operators, `equal`, `min`, `max`, `between`, the comparator, `Map`, `Set`.
using Comparable = plinth::Comparable::Make<description>;
// `Table`, `Hash_set`, `Hash_queue`, `Hash_heap`.
using Hashable = plinth::Hashable::Make<description>;

}  // namespace plinth::Host_and_port
