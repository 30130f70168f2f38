#pragma once

// Binary forms of dates and zones. A date is its year, its month (one byte) and its day, read
// back without validation; a zone is its name as a string, read back through `t_of_sexp` of the
// name's atom (zone files load on demand).

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month_bin.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Date {
inline int64_t bin_size_t(const t& x) {
    return wirepack::Size::bin_size_int(x.y) + Month::bin_size_t(x.m) +
           wirepack::Size::bin_size_int(x.d);
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    p = wirepack::Unsafe_write_c::bin_write_int(p, e, x.y);
    p = Month::bin_write_t_(p, e, x.m);
    return wirepack::Unsafe_write_c::bin_write_int(p, e, x.d);
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    const int64_t y = wirepack::Unsafe_read_c::bin_read_int(c, e);
    const Month::t m = Month::bin_read_t_(c, e);
    return {y, m, wirepack::Unsafe_read_c::bin_read_int(c, e)};
}
[[noreturn]] inline t bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                   parenlib::tag<t> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("date.Stable.V1.T.t");
}
using Bin_io = wirepack::Binable::S<t>;

namespace Stable::V1 {
using Date::Bin_io;
using Date::sexp_of_t;
using Date::t;
using Date::t_of_sexp;
}  // namespace Stable::V1
}  // namespace plinth::Date

namespace plinth::Zone {
// The name, with the refusal of the machine zone that `sexp_of_t` makes.
inline std::string bin_name(const t& z) {
    return sexp_of_t(z).text();
}
inline int64_t bin_size_t(const t& z) {
    return wirepack::Size::bin_size_string(bin_name(z));
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& z) {
    return wirepack::Unsafe_write_c::bin_write_string(p, e, bin_name(z));
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    return t_of_sexp(parenlib::Sexp::atom(wirepack::Unsafe_read_c::bin_read_string(c, e)));
}
[[noreturn]] inline t bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                   parenlib::tag<t> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("string");
}
using Bin_io = wirepack::Binable::S<t>;

namespace Stable::V1 {
using Zone::Bin_io;
using Zone::sexp_of_t;
using Zone::t;
using Zone::t_of_sexp;
}  // namespace Stable::V1
}  // namespace plinth::Zone
