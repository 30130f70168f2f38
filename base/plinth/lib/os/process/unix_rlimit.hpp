#pragma once

// The calling process's limits on eight system resources: a soft and a hard limit each, either
// of which may be unlimited.

#include <cstdint>
#include <variant>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix::RLimit {

// A finite limit holds the system's 64 bits read as signed: the system's unlimited value
// (all bits set) is Infinity, so a Limit of -1 installs no limit.
struct Limit {
    int64_t n = 0;
    bool operator==(const Limit&) const = default;
};
struct Infinity {
    bool operator==(const Infinity&) const = default;
};
using limit = std::variant<Limit, Infinity>;
constexpr auto describe(parenlib::tag<limit>) {
    return parenlib::variant<limit>(
        "plinth_unix.RLimit.limit",
        parenlib::case_<Limit>("Limit", parenlib::arg<parenlib::Conv::int64>(&Limit::n)),
        parenlib::case_<Infinity>("Infinity"));
}
parenlib::Sexp::t sexp_of_limit(const limit& l);
limit limit_of_sexp(const parenlib::Sexp::t& s);

struct t {
    limit cur;
    limit max;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("plinth_unix.RLimit.t", parenlib::field("cur", &t::cur),
                               parenlib::field("max", &t::max));
}
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// `Vozu_file_size` is the limit on dump files.
enum class resource {
    Vozu_file_size,
    Cpu_seconds,
    Data_segment,
    File_size,
    Num_file_descriptors,
    Stack,
    Virtual_memory,
    Nice,
};
constexpr auto describe(parenlib::tag<resource>) {
    return parenlib::poly_enumeration<resource>(
        "plinth_unix.RLimit.resource", "Vozu_file_size", "Cpu_seconds", "Data_segment", "File_size",
        "Num_file_descriptors", "Stack", "Virtual_memory", "Nice");
}
parenlib::Sexp::t sexp_of_resource(resource r);
resource resource_of_sexp(const parenlib::Sexp::t& s);

// `Unix_error` "getrlimit" with ((resource NAME)).
t get(resource r);
// `Unix_error` "setrlimit" with ((resource NAME) (limit T)); the system judges the values.
void set(resource r, const t& limits);

}  // namespace plinth::Plinth_unix::RLimit
