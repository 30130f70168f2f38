/*
 * Reduces a weighted stream to the running sums in `u` and derives the statistics from them. The
 * pure operations run their in-place counterparts on a private copy, so each formula is written
 * once. Variance rests on `varsum`, which updates, scaling and merging each adjust by their own
 * rule; deviation, the Sharpe ratio and the summary follow from it. `detail::merge` joins two
 * estimators without seeing their observations again.
 */
#include "domain/estimate/rstats.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Rstats {

namespace {

struct rstats_summary {
    int64_t samples = 0;
    double mean = 0.0;
    double stdev = 0.0;
    double max = 0.0;
    double min = 0.0;
};
constexpr auto describe(parenlib::tag<rstats_summary>) {
    using R = rstats_summary;
    return parenlib::record<R>("rstats.summary", parenlib::field("samples", &R::samples),
                               parenlib::field("mean", &R::mean),
                               parenlib::field("stdev", &R::stdev), parenlib::field("max", &R::max),
                               parenlib::field("min", &R::min));
}

// The values are matched to the summary's fields by position, so both orders must change together.
// An empty estimator gives a NaN mean and deviation, with infinite extremes.
rstats_summary of_rstats(const u& r) {
    return {samples(r), mean(r), stdev(r), r.max, r.min};
}

// The pure form of an in-place change: the change applied to a copy.
template <typename F>
t<immutable> do_pure(const u& r, F&& in_place) {
    t<read_write> c = copy<read_write>(r);
    in_place(c);
    return copy<immutable>(c);
}

}  // namespace

t<immutable> update(const u& r, double x, update_options o) {
    return do_pure(r, [&](t<read_write>& c) { update_in_place(c, x, o); });
}

t<immutable> singleton(double x, singleton_options o) {
    // For a decay in range, the decay multiplies only zeros here, so it matters just as the
    // default for later updates.
    return update(create({.decay = o.decay}), x, {.weight = o.weight, .decay = std::nullopt});
}

t<immutable> of_list(const std::vector<double>& xs, of_list_options o) {
    t<read_write> r = create<read_write>({.decay = o.decay});
    if (o.weights) {
        plinth::List::iter2_exn(xs, *o.weights, [&](double x, double w) {
            // With no decay given, each update uses the default that `create` has already checked.
            update_in_place(r, x, {.weight = w, .decay = std::nullopt});
        });
    } else {
        for (double x : xs) {
            update_in_place(r, x);
        }
    }
    return copy<immutable>(r);
}

t<immutable> multiply_all(const u& r, double c) {
    return do_pure(r, [&](t<read_write>& x) { multiply_all_in_place(x, c); });
}

t<immutable> add_all(const u& r, double c) {
    return do_pure(r, [&](t<read_write>& x) { add_all_in_place(x, c); });
}

void clear(t<read_write>& r) {
    // Assigning a fresh `u` also resets the decay to 1.0, so it is saved first and put back.
    const double decay = r.default_decay;
    static_cast<u&>(r) = u{};
    r.default_decay = decay;
}

void multiply_all_in_place(t<read_write>& r, double c) {
    r.sum = r.sum * c;
    r.sqsum = (r.sqsum * c) * c;
    r.varsum = (r.varsum * c) * c;
    const double old_max = r.max;
    const double old_min = r.min;
    // A negative factor reverses the order, so the extremes change places: max 5 and min 2 times
    // -1 give max -2 and min -5.
    if (c > 0.0) {
        r.max = old_max * c;
        r.min = old_min * c;
    } else {
        r.max = old_min * c;
        r.min = old_max * c;
    }
}

void add_all_in_place(t<read_write>& r, double c) {
    // Must precede the change of `sum`, since the expansion of (x + c) squared needs the old one.
    // A single 3 of weight 1 shifted by 2 gives 12 + 9 + 4 = 25. `varsum` stays, because a shift
    // moves the mean equally.
    r.sqsum = ((2.0 * c) * r.sum + r.sqsum) + (c * c) * r.weight;
    r.sum = c * r.weight + r.sum;
    r.max = r.max + c;
    r.min = r.min + c;
}

int64_t samples(const u& r) {
    return plinth::Float::to_int(r.samples);
}

double var(const u& r) {
    if (samples(r) <= 1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double n = r.samples;
    // The factor n / (n - 1) removes the bias of a sample variance, with n the undecayed count.
    // Observations 1 and 3 have varsum 2 and weight 2, giving 1 * 2 = 2. The bound at zero absorbs
    // a slightly negative rounding result.
    return plinth::Float::max(0.0, (r.varsum / r.weight) * (n / (n - 1.0)));
}

double stdev(const u& r) {
    return std::sqrt(var(r));
}

double sharpe(const u& r) {
    return (r.sum / r.weight) / stdev(r);
}

parenlib::Sexp::t to_summary_sexp(const u& r) {
    return parenlib::sexp_of<rstats_summary>(of_rstats(r));
}

std::string to_summary_string(const u& r) {
    return parenlib::Sexp::to_string_mach(to_summary_sexp(r));
}

void pp(std::ostream& out, const u& r) {
    out << parenlib::format("%s", to_summary_string(r));
}

namespace detail {

void raise_decay_out_of_range(double decay) {
    plinth::Plinth_printf::failwithf("Rstats default_decay not in [0,1]: %f", decay);
}

void raise_different_decays() {
    throw parenlib::Invalid_argument("different decays");
}

u merge(const u& a, const u& b) {
    const double w = a.weight + b.weight;
    if (!(a.default_decay == b.default_decay)) {
        raise_different_decays();
    }
    u r;
    r.min = plinth::Float::min(a.min, b.min);
    r.max = plinth::Float::max(a.max, b.max);
    if (w <= 0.0) {
        r.varsum = 0.0;
    } else {
        const double d = safe_mean(a) - safe_mean(b);
        // The last term adds the spread between the two means. Merging a lone 1 with a lone 3
        // gives 0 + 0 + 4 * (1 / 2) = 2, the same as adding both to one estimator. The branch
        // above avoids dividing by a zero weight.
        r.varsum = (a.varsum + b.varsum) + (d * d) * ((a.weight * b.weight) / w);
    }
    r.samples = a.samples + b.samples;
    r.weight = w;
    r.sum = a.sum + b.sum;
    r.sqsum = a.sqsum + b.sqsum;
    r.default_decay = a.default_decay;
    return r;
}

void init() {
    plinth::Pretty_printer::register_("Tolvar.Rstats.pp");
}

}  // namespace detail

}  // namespace tolvar::Rstats
