#pragma once

// Functions from an ordered key to floats, given by knots (key, value): the straight line
// between neighbouring knots, constant below the first and above the last. `Make<K>` builds
// them over a key description K:
//   using t = <key>; static t of_float(double); static double to_float(const t&);
//   static Sexp::t sexp_of_t(const t&); static t t_of_sexp(const Sexp::t&);
// the order of keys being the order of their floats. The binary form stores the keys as
// floats and is the same for every key; only `create` and the text reader check the knots.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Piecewise_linear {

// The knots as (key float, value) pairs, in order.
struct t {
    std::vector<std::pair<double, double>> knots;
    bool operator==(const t&) const = default;
};

namespace detail {
// The checks of `create` over converted knots: the message of the first that fails, or empty.
std::string check(const std::vector<std::pair<double, double>>& knots);
double get(const t& f, double x);
[[noreturn]] void knot_size_error(const parenlib::Sexp::t& s);
}  // namespace detail

template <typename K>
struct Make {
    using key = typename K::t;
    using knots = std::vector<std::pair<key, double>>;
    using t = Piecewise_linear::t;

    // `Error` "no knots given", "knots are unsorted" or "knots contain nan", checked in that
    // order.
    static Result::t<t, std::string> create(const knots& ks) {
        t f;
        f.knots.reserve(ks.size());
        for (const auto& [k, v] : ks) {
            f.knots.emplace_back(K::to_float(k), v);
        }
        std::string error = detail::check(f.knots);
        if (!error.empty()) {
            return Result::Error(std::move(error));
        }
        return Result::Ok(std::move(f));
    }
    static double get(const t& f, const key& k) { return detail::get(f, K::to_float(k)); }
    static knots to_knots(const t& f) {
        knots r;
        r.reserve(f.knots.size());
        for (const auto& [x, v] : f.knots) {
            r.emplace_back(K::of_float(x), v);
        }
        return r;
    }
    // ((key value) ...).
    static parenlib::Sexp::t sexp_of_t(const t& f) {
        std::vector<parenlib::Sexp::t> items;
        for (const auto& [k, v] : to_knots(f)) {
            items.push_back(
                parenlib::Sexp::list({K::sexp_of_t(k), parenlib::Conv::sexp_of_float(v)}));
        }
        return parenlib::Sexp::list(std::move(items));
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        const knots ks = parenlib::Conv::list_of_sexp(
            [](const parenlib::Sexp::t& x) {
                if (x.is_atom() || x.items().size() != 2) {
                    detail::knot_size_error(x);
                }
                return std::pair<key, double>(K::t_of_sexp(x.items()[0]),
                                              parenlib::Conv::float_of_sexp(x.items()[1]));
            },
            s);
        auto r = create(ks);
        if (r.is_error()) {
            parenlib::Conv::of_sexp_error(r.error_value(), s);
        }
        return r.ok_value();
    }
    using Bin_io = wirepack::Binable::S<t>;
};

namespace detail {
// Keys that are floats under another name, with their own text forms.
template <typename T, parenlib::Sexp::t (*Sexp_of)(T), T (*Of_sexp)(const parenlib::Sexp::t&)>
struct float_key {
    using t = T;
    static t of_float(double x) { return x; }
    static double to_float(const t& k) { return k; }
    static parenlib::Sexp::t sexp_of_t(const t& k) { return Sexp_of(k); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Of_sexp(s); }
};
using time_key = float_key<::plinth::Time::t, ::plinth::Time::sexp_of_t, ::plinth::Time::t_of_sexp>;
using ofday_key =
    float_key<::plinth::Ofday::t, ::plinth::Ofday::sexp_of_t, ::plinth::Ofday::t_of_sexp>;
using span_key = float_key<::plinth::Span::t, ::plinth::Span::sexp_of_t, ::plinth::Span::t_of_sexp>;
using number_key = float_key<double, parenlib::Conv::sexp_of_float, parenlib::Conv::float_of_sexp>;
// Exact to a float; back by truncation, failing on NaN and infinities.
struct int_key {
    using t = int64_t;
    static t of_float(double x) { return ::plinth::Float::to_int(x); }
    static double to_float(const t& k) { return static_cast<double>(k); }
    static parenlib::Sexp::t sexp_of_t(const t& k) { return parenlib::Conv::sexp_of_int(k); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
};
}  // namespace detail

using Time = Make<detail::time_key>;
using Ofday = Make<detail::ofday_key>;
using Span = Make<detail::span_key>;
using Float = Make<detail::number_key>;
using Int = Make<detail::int_key>;

}  // namespace plinth::Piecewise_linear

namespace wirepack {
// The count of knots, then each key float and value as 8-byte floats; nothing is checked.
template <>
struct Bin<plinth::Piecewise_linear::t> : Form::not_a_variant<Form::names::list> {
    using value_type = plinth::Piecewise_linear::t;
    using knots = Bin<std::vector<std::pair<double, double>>>;
    static int64_t size(const value_type& f) { return knots::size(f.knots); }
    static sptr write(sptr p, eptr e, const value_type& f) { return knots::write(p, e, f.knots); }
    static value_type read(sptr_ptr c, eptr e) { return {knots::read(c, e)}; }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) { Bin::fail(); }
};
}  // namespace wirepack
