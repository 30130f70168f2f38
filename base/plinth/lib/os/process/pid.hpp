#pragma once

// Process ids: positive integers, checked where they are made.

#include <cstdint>
#include <string>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Pid {

using t = int64_t;

// A rejected pid: zero or negative.
class Pid_must_be_positive : public parenlib::Exn_magic::exn<Pid_must_be_positive, int64_t> {
    using exn::exn;
};

// n when n > 0, else raises Pid_must_be_positive n.
t of_int(int64_t n);
inline t ensure(int64_t n) {
    return of_int(n);
}
// The integer reader, then the same check.
t of_string(const std::string& s);
inline int64_t to_int(t p) {
    return p;
}
std::string to_string(t p);
parenlib::Sexp::t sexp_of_t(t p);
// A non-positive value raises Of_sexp_error around Pid_must_be_positive.
t t_of_sexp(const parenlib::Sexp::t& s);
// The converter of a pid field of a declared record.
struct conv {
    static parenlib::Sexp::t sexp_of(t p) { return sexp_of_t(p); }
    static t of_sexp(const parenlib::Sexp::t& s) { return t_of_sexp(s); }
};
// The first process of the system.
inline constexpr t init = 1;

namespace detail {
void register_exceptions();
}  // namespace detail

}  // namespace plinth::Pid

namespace plinth::Plinth_unix {
// The id of this process.
Pid::t getpid();
}  // namespace plinth::Plinth_unix
