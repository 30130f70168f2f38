#pragma once

// The binary form of a month: its position 0..11 in the integer code (one byte); reading maps
// the integer i to `of_int_exn (i + 1)`.

#include "base/plinth/lib/time/month.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Month {
inline int64_t bin_size_t(const t& m) {
    return wirepack::Size::bin_size_int(to_int(m) - 1);
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& m) {
    return wirepack::Unsafe_write_c::bin_write_int(p, e, to_int(m) - 1);
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    return of_int_exn(wirepack::Unsafe_read_c::bin_read_int(c, e) + 1);
}
[[noreturn]] inline t bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                   parenlib::tag<t> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("month.Stable.V1.t");
}
using Bin_io = wirepack::Binable::S<t>;

namespace Stable::V1 {
using Month::Bin_io;
using Month::sexp_of_t;
using Month::t;
using Month::t_of_sexp;
}  // namespace Stable::V1
}  // namespace plinth::Month
