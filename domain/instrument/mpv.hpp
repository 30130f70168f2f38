#pragma once

// Tick-size regimes: steps of a price barrier and the tick size that applies from it upwards,
// highest barrier first, and prices rounded onto a regime's tick grid. Barriers, tick sizes
// and rounded prices are held as whole counts of 10^-7 (`Rfloat`), so the grid test is an
// exact remainder. Every reader of a regime checks it as `create` does and sorts it, so a
// regime in hand is never empty, unsorted or off its grid.

#include <cstdint>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Mpv {

// A price as a whole count of 10^-7, in a double: the float module, its comparisons, maps,
// sets and tables included, but for the names declared below, which replace its own.
namespace Rfloat {
using namespace plinth::Float;
using t = double;
// round (x * 10^7), halves up.
t of_float(double x);
// r / 10^7.
double to_float(t r);
// `*`: the product; Invalid_argument "Mpv.Rfloat.( * ) requires a round argument" when `a` is
// not whole.
t mul(t a, t b);
// `%`: the remainder with the sign of the dividend.
t modulo(t a, t b);
// Assert_failure unless the value is a whole count.
void invariant(t r);
// The atom of the price with seven decimals (Failure when seven decimals cannot carry it);
// read as a float and rounded to the grid.
parenlib::Sexp::t sexp_of_t(t r);
t t_of_sexp(const parenlib::Sexp::t& s);
struct conv {
    static parenlib::Sexp::t sexp_of(t r) { return sexp_of_t(r); }
    static t of_sexp(const parenlib::Sexp::t& s) { return t_of_sexp(s); }
};
}  // namespace Rfloat

// A step as callers give it, in price units.
namespace Unrounded_barrier {
struct t {
    double barrier = 0.0;
    double mpv = 0.0;
    bool operator==(const t&) const = default;
};
}  // namespace Unrounded_barrier

namespace Rounded_barrier {
struct t {
    Rfloat::t barrier = 0.0;
    Rfloat::t mpv = 0.0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("mpv.Rounded_barrier.Stable.V1.t",
                               parenlib::field("barrier", &t::barrier).conv<Rfloat::conv>(),
                               parenlib::field("mpv", &t::mpv).conv<Rfloat::conv>());
}
// By barrier, then tick size.
int64_t compare(const t& a, const t& b);
// t, or Invalid_argument "Mpv.Rounded_barrier: mpv must be positive" / "Mpv.Rounded_barrier:
// barrier must be positive or zero", in that order.
t validate(const t& b);
t create(Rfloat::t barrier, Rfloat::t mpv);
t round(const Unrounded_barrier::t& u);
Unrounded_barrier::t unround(const t& b);
parenlib::Sexp::t sexp_of_t(const t& b);
// The record, validated.
t t_of_sexp(const parenlib::Sexp::t& s);

struct description {
    using t = Rounded_barrier::t;
    static int compare(const t& a, const t& b) {
        return static_cast<int>(Rounded_barrier::compare(a, b));
    }
    static parenlib::Sexp::t sexp_of_t(const t& b) { return Rounded_barrier::sexp_of_t(b); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Rounded_barrier::t_of_sexp(s); }
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set`.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);

// The frozen form of a step: the same record, read with the same checks.
namespace Stable::V1 {
using Rounded_barrier::compare;
using Rounded_barrier::sexp_of_t;
using Rounded_barrier::t;
using Rounded_barrier::t_of_sexp;
}  // namespace Stable::V1
}  // namespace Rounded_barrier

using t = std::vector<Rounded_barrier::t>;

// The regime of `steps`, in any order; Invalid_argument "Empty MPV regime", "No zero MPV
// provided", "MPV regimes don't match up" or "MPV barrier %f appears twice", checked in that
// order, after the steps' own checks.
t create(const std::vector<Unrounded_barrier::t>& steps);
// The checks and order of `create`, for steps already rounded and validated.
t of_rounded(std::vector<Rounded_barrier::t> steps);
// The one-step regime of tick size `mpv` from 0.
t uniform(double mpv);
std::vector<Unrounded_barrier::t> to_list(const t& regime);
// The price snapped to the 10^-7 grid.
double canonicalize(double price);
// Lexicographic over the steps; a prefix is smaller.
int64_t compare(const t& a, const t& b);

double round_up(const t& regime, double price);
double round_down(const t& regime, double price);
// The nearer of the two; a tie goes up.
double round_nearest(const t& regime, double price);
// The more aggressive side: up for a buy, down for a sell.
double round_up_agg(const t& regime, Dir::t dir, double price);
// The less aggressive side.
double round_down_agg(const t& regime, Dir::t dir, double price);
// The next tick beyond the price in the aggressive direction.
double penny_up_agg(const t& regime, Dir::t dir, double price);
double penny_down_agg(const t& regime, Dir::t dir, double price);
// The tick size of the step that governs the price.
double current_mpv(const t& regime, double price);

parenlib::Sexp::t sexp_of_t(const t& regime);
// The steps, each validated, then checked and sorted as `create` does.
t t_of_sexp(const parenlib::Sexp::t& s);

namespace Stable::V1 {
using Mpv::compare;
using Mpv::sexp_of_t;
using Mpv::t;
using Mpv::t_of_sexp;
}  // namespace Stable::V1

}  // namespace tolvar::Mpv
