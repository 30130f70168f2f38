#pragma once

// The text and binary forms of intervals and interval sets, `Make` (an interval instance over a
// bound module, with checked text reading), the instances over floats, integers, times of day
// and times, and the frozen version 1 of the first three.
//
// Text: `Empty` is (), an interval the list of its two bounds; the readers also take
// (Interval lo hi) and the atom Empty, with lower-case first letters. Binary: tag byte 0 and the
// two bounds, or tag byte 1. A set is the list of its intervals in both forms. Only the checked
// readers (generic and instance `t_of_sexp`) reject a lower bound above the upper one.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/plinth/lib/utility/interval.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Interval {

inline constexpr std::string_view bin_location = "interval.Stable.V1.T.t";

namespace detail {
// Whether `s` is an atom spelling `name` with its first letter in either case.
bool is_constructor(const parenlib::Sexp::t& s, std::string_view name);
[[noreturn]] void expected_pair(const parenlib::Sexp::t& s);
[[noreturn]] void malformed_generic(const parenlib::Sexp::t& s);
[[noreturn]] void malformed_instance(const parenlib::Sexp::t& s);

// Reads either form without comparing the bounds.
template <typename F>
auto interval_of_sexp(F&& bound_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<std::invoke_result_t<F&, const parenlib::Sexp::t&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const parenlib::Sexp::t&>>;
    if (s.is_atom()) {
        if (detail::is_constructor(s, "Empty")) {
            return {};
        }
        detail::expected_pair(s);
    }
    const auto& items = s.items();
    if (items.size() == 3 && detail::is_constructor(items[0], "Interval")) {
        // A bound the reader rejects here sends the input on to be judged as a pair.
        try {
            B lo = bound_of_sexp(items[1]);
            B hi = bound_of_sexp(items[2]);
            return Interval(std::move(lo), std::move(hi));
        } catch (const std::exception&) {
        }
    }
    if (items.empty()) {
        return {};
    }
    if (items.size() != 2) {
        detail::expected_pair(s);
    }
    B lo = bound_of_sexp(items[0]);
    B hi = bound_of_sexp(items[1]);
    return Interval(std::move(lo), std::move(hi));
}

template <typename B, typename F>
parenlib::Sexp::t sexp_of_interval(F&& sexp_of_bound, const t<B>& x) {
    if (!x.b) {
        return parenlib::Sexp::list({});
    }
    return parenlib::Sexp::list({sexp_of_bound(x.b->first), sexp_of_bound(x.b->second)});
}
}  // namespace detail

// The generic reader: a lower bound above the upper one (structural order) is refused.
template <typename F>
auto t_of_sexp(F&& bound_of_sexp, const parenlib::Sexp::t& s) {
    auto x = detail::interval_of_sexp(bound_of_sexp, s);
    if (x.b && x.b->first > x.b->second) {
        detail::malformed_generic(s);
    }
    return x;
}
template <typename B, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_bound, const t<B>& x) {
    return detail::sexp_of_interval(sexp_of_bound, x);
}

namespace Set {
template <typename F>
auto t_of_sexp(F&& bound_of_sexp, const parenlib::Sexp::t& s) {
    return parenlib::Conv::list_of_sexp(
        [&](const parenlib::Sexp::t& x) { return detail::interval_of_sexp(bound_of_sexp, x); }, s);
}
template <typename B, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_bound, const t<B>& s) {
    return parenlib::Conv::sexp_of_list(
        [&](const Interval::t<B>& x) { return detail::sexp_of_interval(sexp_of_bound, x); }, s);
}
}  // namespace Set

// The binary form over the bounds' form `El`.
template <typename El>
struct Bin_form : wirepack::Form::not_a_variant<bin_location> {
    using B = typename El::value_type;
    using value_type = t<B>;
    static int64_t size(const value_type& x) {
        return x.b ? 1 + El::size(x.b->first) + El::size(x.b->second) : 1;
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
        p = wirepack::Encoding::write_byte(p, e, x.b ? 0 : 1);
        if (x.b) {
            p = El::write(p, e, x.b->first);
            p = El::write(p, e, x.b->second);
        }
        return p;
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        const unsigned char tag = wirepack::Encoding::read_byte(*c, e);
        if (tag == 1) {
            return {};
        }
        if (tag != 0) {
            wirepack::Unsafe_read_c::raise_sum_tag(bin_location);
        }
        B lo = El::read(c, e);
        B hi = El::read(c, e);
        return Interval(std::move(lo), std::move(hi));
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        Bin_form::fail();
    }
};
template <typename El>
using Bin_io = wirepack::Binable::S<t<typename El::value_type>, Bin_form<El>>;
namespace Set {
template <typename El>
using Bin_io =
    wirepack::Binable::S<t<typename El::value_type>, wirepack::Form::list<Interval::Bin_form<El>>>;
}  // namespace Set

// An interval instance over the bound module M:
//   using t = <bound>; static int compare(...); ge, le, eq, gt, lt, ne;
//   static Sexp::t sexp_of_t(const t&); static t t_of_sexp(const Sexp::t&);
// the bound's binary form is `wirepack::Bin<t>`.
template <typename M>
class Make : detail::Raw_make<M> {
    using raw = detail::Raw_make<M>;

public:
    using bound_t = typename M::t;
    using t = Interval::t<bound_t>;
    using Bin_io = Interval::Bin_io<wirepack::Bin<bound_t>>;

    using raw::are_disjoint;
    using raw::are_disjoint_as_open_intervals;
    using raw::bound;
    using raw::bounds;
    using raw::bounds_exn;
    using raw::compare_value;
    using raw::contains;
    using raw::create;
    using raw::empty;
    using raw::half_open_intervals_are_a_partition;
    using raw::intersect;
    using raw::is_empty;
    using raw::is_empty_or_singleton;
    using raw::is_subset;
    using raw::is_superset;
    using raw::lbound;
    using raw::lbound_exn;
    using raw::list_intersect;
    using raw::map;
    using raw::ubound;
    using raw::ubound_exn;

    static t to_poly(const t& x) { return x; }
    // A lower bound above the upper one fails with the input in machine form.
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        t x = detail::interval_of_sexp(M::t_of_sexp, s);
        if (raw::is_malformed(x)) {
            detail::malformed_instance(s);
        }
        return x;
    }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return detail::sexp_of_interval(M::sexp_of_t, x);
    }

    struct Set : raw::Set {
        using t = typename raw::Set::t;
        using Bin_io = Interval::Set::Bin_io<wirepack::Bin<bound_t>>;
        static t to_poly(const t& s) { return s; }
        static t t_of_sexp(const parenlib::Sexp::t& s) {
            return Interval::Set::t_of_sexp(M::t_of_sexp, s);
        }
        static parenlib::Sexp::t sexp_of_t(const t& s) {
            return Interval::Set::sexp_of_t(M::sexp_of_t, s);
        }
    };
};

namespace detail {
// A bound module over a number type ordered by `<` (for floats, every comparison with NaN is
// false) with a total `compare` and the given converters.
template <typename T, int (*Compare)(const T&, const T&), parenlib::Sexp::t (*Sexp_of)(T),
          T (*Of_sexp)(const parenlib::Sexp::t&)>
struct number_bound {
    using t = T;
    static int compare(const T& a, const T& b) { return Compare(a, b); }
    static bool ge(const T& a, const T& b) { return a >= b; }
    static bool le(const T& a, const T& b) { return a <= b; }
    static bool eq(const T& a, const T& b) { return a == b; }
    static bool gt(const T& a, const T& b) { return a > b; }
    static bool lt(const T& a, const T& b) { return a < b; }
    static bool ne(const T& a, const T& b) { return a != b; }
    static parenlib::Sexp::t sexp_of_t(const T& x) { return Sexp_of(x); }
    static T t_of_sexp(const parenlib::Sexp::t& s) { return Of_sexp(s); }
};
int compare_float(const double& a, const double& b);
int compare_int(const int64_t& a, const int64_t& b);
using float_bound = number_bound<double, compare_float, parenlib::Conv::sexp_of_float,
                                 parenlib::Conv::float_of_sexp>;
using int_bound =
    number_bound<int64_t, compare_int, parenlib::Conv::sexp_of_int, parenlib::Conv::int_of_sexp>;
using ofday_bound = number_bound<double, compare_float, Ofday::sexp_of_t, Ofday::t_of_sexp>;
using time_bound =
    number_bound<double, compare_float, plinth::Time::sexp_of_t, plinth::Time::t_of_sexp>;
}  // namespace detail

using Float = Make<detail::float_bound>;
using Int = Make<detail::int_bound>;
using Ofday = Make<detail::ofday_bound>;

struct Time : Make<detail::time_bound> {
    // The window closing at the first instant at or after `now` at which the zone's clocks show
    // the closing time of day, and opening at the last instant at or before that at which they
    // show the opening one; the zone defaults to the machine's.
    static t create_ending_after(const std::optional<Zone::t>& zone,
                                 std::pair<Ofday::bound_t, Ofday::bound_t> open_close,
                                 plinth::Time::t now);
    // As `create_ending_after`, closing at the last such instant at or before `t`.
    static t create_ending_before(const std::optional<Zone::t>& zone,
                                  std::pair<Ofday::bound_t, Ofday::bound_t> open_close,
                                  plinth::Time::t at);
};

extern template class Make<detail::float_bound>;
extern template class Make<detail::int_bound>;
extern template class Make<detail::ofday_bound>;
extern template class Make<detail::time_bound>;

namespace detail {
// The frozen form over the bound module M; reading checks no bound order.
template <typename M>
struct Stable_of_bound {
    using t = Interval::t<typename M::t>;
    using Bin_io = Interval::Bin_io<wirepack::Bin<typename M::t>>;
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return detail::interval_of_sexp(M::t_of_sexp, s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return detail::sexp_of_interval(M::sexp_of_t, x);
    }
};
}  // namespace detail

namespace Stable::V1 {
using Float = detail::Stable_of_bound<detail::float_bound>;
using Int = detail::Stable_of_bound<detail::int_bound>;
using Ofday = detail::Stable_of_bound<detail::ofday_bound>;
}  // namespace Stable::V1

}  // namespace plinth::Interval
