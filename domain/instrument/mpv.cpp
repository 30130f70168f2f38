/*
 * Builds tick-size regimes and rounds prices onto them. Steps are scaled to whole counts and
 * validated one by one, then of_rounded sorts them highest barrier first and checks that they
 * join; uniform skips that, since a single step at zero already satisfies it. Rounding scales the
 * price, finds its step by a walk that relies on the sort order, counts ticks from that step's
 * barrier and scales back. The side-aware functions only choose between up and down, and the penny
 * ones also nudge the price first.
 */
#include "domain/instrument/mpv.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "domain/instrument/price_granularity.hpp"

namespace tolvar::Mpv {

Rfloat::t Rfloat::of_float(double x) {
    return std::floor(x * Price_granularity::multiplier + 0.5);
}
// Dividing, rather than multiplying by an inexact 10^-7, yields the double nearest the decimal, so
// 1000000 becomes the same value as the literal 0.1.
double Rfloat::to_float(t r) {
    return r / Price_granularity::multiplier;
}
// Only the first factor is tested. The product stays whole in mpv_apply because its second factor
// comes from ceil or floor.
Rfloat::t Rfloat::mul(t a, t b) {
    double whole = 0.0;
    if (std::modf(a, &whole) != 0.0) {
        throw parenlib::Invalid_argument("Mpv.Rfloat.( * ) requires a round argument");
    }
    return a * b;
}
Rfloat::t Rfloat::modulo(t a, t b) {
    return std::fmod(a, b);
}
void Rfloat::invariant(t r) {
    double whole = 0.0;
    if (std::modf(r, &whole) != 0.0) {
        throw parenlib::Assert_failure("mpv", __LINE__, 0);
    }
}
parenlib::Sexp::t Rfloat::sexp_of_t(t r) {
    return parenlib::Sexp::atom(Price_granularity::price_to_string(to_float(r)));
}
Rfloat::t Rfloat::t_of_sexp(const parenlib::Sexp::t& s) {
    return of_float(parenlib::Conv::float_of_sexp(s));
}

int64_t Rounded_barrier::compare(const t& a, const t& b) {
    const int64_t c = plinth::Float::compare(a.barrier, b.barrier);
    return c != 0 ? c : plinth::Float::compare(a.mpv, b.mpv);
}
Rounded_barrier::t Rounded_barrier::validate(const t& b) {
    if (b.mpv <= 0.0) {
        throw parenlib::Invalid_argument("Mpv.Rounded_barrier: mpv must be positive");
    }
    if (b.barrier < 0.0) {
        throw parenlib::Invalid_argument("Mpv.Rounded_barrier: barrier must be positive or zero");
    }
    return b;
}
Rounded_barrier::t Rounded_barrier::create(Rfloat::t barrier, Rfloat::t mpv) {
    return validate(t{barrier, mpv});
}
// The checks see the scaled values, so a positive tick too small for the grid is refused:
// 0.00000004 scales to 0.4, rounds to 0 and fails as not positive.
Rounded_barrier::t Rounded_barrier::round(const Unrounded_barrier::t& u) {
    return create(Rfloat::of_float(u.barrier), Rfloat::of_float(u.mpv));
}
Unrounded_barrier::t Rounded_barrier::unround(const t& b) {
    return {Rfloat::to_float(b.barrier), Rfloat::to_float(b.mpv)};
}
parenlib::Sexp::t Rounded_barrier::sexp_of_t(const t& b) {
    return parenlib::derived_sexp_of(b);
}
Rounded_barrier::t Rounded_barrier::t_of_sexp(const parenlib::Sexp::t& s) {
    return validate(parenlib::derived_of_sexp<t>(s));
}

namespace {

// The highest step whose barrier is at or below the price; the last step for any price.
const Rounded_barrier::t& mpv_find_barrier(const t& regime, Rfloat::t p) {
    if (regime.empty()) {
        throw parenlib::Failure("BUG: empty MPV regime");
    }
    for (const Rounded_barrier::t& step : regime) {
        if (p >= step.barrier) {
            return step;
        }
    }
    // Reached by prices below zero, since a regime ends in a zero barrier. The tick count is then
    // negative: with a tick of 0.01, -0.005 goes down to -0.01 and up to zero.
    return regime.back();
}

enum class mpv_direction { up, down };

Rfloat::t mpv_apply(mpv_direction d, const Rounded_barrier::t& step, Rfloat::t p) {
    // Ticks are counted from the step's own barrier, not from zero. With a tick of 0.01 from 1.0,
    // the price 1.234 gives (12340000 - 10000000) / 100000 = 23.4, so up takes 24 ticks to 1.24
    // and down takes 23 to 1.23.
    const double q = (p - step.barrier) / step.mpv;
    const double n = d == mpv_direction::up ? std::ceil(q) : std::floor(q);
    return step.barrier + Rfloat::mul(step.mpv, n);
}

double mpv_round(mpv_direction d, const t& regime, double price) {
    // Snapping before the division keeps float noise from costing a whole tick: with a tick of
    // 0.1, 0.30000000000000004 becomes 3000000, exactly 3 ticks, and rounds up to 0.3 rather than
    // 0.4.
    const Rfloat::t p = Rfloat::of_float(price);
    return Rfloat::to_float(mpv_apply(d, mpv_find_barrier(regime, p), p));
}

}  // namespace

t of_rounded(std::vector<Rounded_barrier::t> steps) {
    std::sort(steps.begin(), steps.end(),
              [](const auto& a, const auto& b) { return Rounded_barrier::compare(a, b) > 0; });
    // Sorting puts equal barriers side by side, and the scan from the back finds the lowest
    // repeated one. It is only remembered here, so that the other errors are reported first.
    std::optional<Rfloat::t> duplicated;
    for (size_t i = steps.size(); i > 1; --i) {
        if (steps[i - 1].barrier == steps[i - 2].barrier) {
            duplicated = steps[i - 1].barrier;
            break;
        }
    }
    if (steps.empty()) {
        throw parenlib::Invalid_argument("Empty MPV regime");
    }
    if (steps.back().barrier != 0.0) {
        throw parenlib::Invalid_argument("No zero MPV provided");
    }
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        const Rounded_barrier::t& a = steps[i];
        const Rounded_barrier::t& b = steps[i + 1];
        // Each barrier must be a tick of the step below it, or rounding up from below could jump
        // past it. Under a barrier of 1.0, a tick of 0.0001 leaves 10000000 % 1000 = 0 and passes,
        // while 0.0003 leaves 1000 and is refused. Equal barriers differ by 0 and pass, hence the
        // separate duplicate check.
        if (Rfloat::modulo(a.barrier - b.barrier, b.mpv) != 0.0) {
            throw parenlib::Invalid_argument("MPV regimes don't match up");
        }
    }
    if (duplicated) {
        throw parenlib::Invalid_argument(
            parenlib::format("MPV barrier %f appears twice", Rfloat::to_float(*duplicated)));
    }
    return steps;
}

t create(const std::vector<Unrounded_barrier::t>& steps) {
    std::vector<Rounded_barrier::t> rounded;
    rounded.reserve(steps.size());
    for (const Unrounded_barrier::t& u : steps) {
        rounded.push_back(Rounded_barrier::round(u));
    }
    return of_rounded(std::move(rounded));
}

t uniform(double mpv) {
    return {Rounded_barrier::create(0.0, Rfloat::of_float(mpv))};
}

std::vector<Unrounded_barrier::t> to_list(const t& regime) {
    std::vector<Unrounded_barrier::t> out;
    out.reserve(regime.size());
    for (const Rounded_barrier::t& b : regime) {
        out.push_back(Rounded_barrier::unround(b));
    }
    return out;
}

double canonicalize(double price) {
    return Rfloat::to_float(Rfloat::of_float(price));
}

int64_t compare(const t& a, const t& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (const int64_t c = Rounded_barrier::compare(a[i], b[i]); c != 0) {
            return c;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

double round_up(const t& regime, double price) {
    return mpv_round(mpv_direction::up, regime, price);
}
double round_down(const t& regime, double price) {
    return mpv_round(mpv_direction::down, regime, price);
}
double round_nearest(const t& regime, double price) {
    const double up = round_up(regime, price);
    const double down = round_down(regime, price);
    // Distances are taken from the price as given, not from its snapped form, and the strict
    // comparison is what sends a tie up.
    return std::fabs(down - price) < std::fabs(up - price) ? down : up;
}
double round_up_agg(const t& regime, Dir::t dir, double price) {
    return dir == Dir::t::Buy ? round_up(regime, price) : round_down(regime, price);
}
double round_down_agg(const t& regime, Dir::t dir, double price) {
    return dir == Dir::t::Buy ? round_down(regime, price) : round_up(regime, price);
}
double penny_up_agg(const t& regime, Dir::t dir, double price) {
    // This tolerance equals one grid count, which the granularity module's init asserts. It pushes
    // a price already on a tick just past it: buying at 1.23 with a tick of 0.01 rounds 1.2300001
    // up to 1.24.
    constexpr double tick = plinth::Float::comparison_tolerance;
    return dir == Dir::t::Buy ? round_up(regime, price + tick) : round_down(regime, price - tick);
}
double penny_down_agg(const t& regime, Dir::t dir, double price) {
    constexpr double tick = plinth::Float::comparison_tolerance;
    // The nudge can also change the governing step. With ticks of 0.01 from 1.0 and 0.0001 below,
    // a buy at 1.0 becomes 0.9999999 and rounds down to 0.9999, not 0.99.
    return dir == Dir::t::Buy ? round_down(regime, price - tick) : round_up(regime, price + tick);
}
double current_mpv(const t& regime, double price) {
    return Rfloat::to_float(mpv_find_barrier(regime, Rfloat::of_float(price)).mpv);
}

parenlib::Sexp::t sexp_of_t(const t& regime) {
    return parenlib::Conv::sexp_of_list(Rounded_barrier::sexp_of_t, regime);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return of_rounded(parenlib::Conv::list_of_sexp(Rounded_barrier::t_of_sexp, s));
}

}  // namespace tolvar::Mpv
