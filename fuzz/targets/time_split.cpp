// Time-split configurations with text slices, read from S-expression text (validated) or the
// binary form (`Domain_reads::both_forms`). The split of a day made from an accepted
// configuration, or its refusal (Invalid_argument for too many intervals, the Failure of an
// unusable configuration), stays within the bound on intervals, and every time of the day
// falls in one of the configuration's slices. Days of very many intervals are not built
// (`max_built_intervals`).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/sexp/core/conv.hpp"
#include "domain/estimate/time_split_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view time_split_refusals[] = {
    "Failure: (span.Stable.V1.T_of_sexp nan\n",
    "Failure: (span.Stable.V1.T_of_sexp inf\n",
    "Failure: (span.Stable.V1.T_of_sexp -inf\n",
    "(validate.Failed(\"Time_split.t_of_sexp.",
    "Invalid_argument: Time_split.create: interval_length * gives more than ",
    "Invalid_argument: Float.to_int on nan or inf",
    "Invalid_argument: Array.create ~len:",
    "Invalid_argument: Array.make",
    "Invalid_argument: Random.int",
};

namespace Ts = tolvar::Time_split;

// Building a split draws once per interval, up to the library's bound of 2^24 a day: honest
// work, but under the sanitizers a day of millions of intervals outlasts the fuzzer's timeout
// of a second. Days above this bound and within the library's are not built; those beyond the
// library's still are, as it refuses them before any draw.
constexpr double max_built_intervals = 1 << 20;

using Time_split_config = Ts::Config::t<std::string>;

parenlib::Sexp::t time_split_sexp_of(const Time_split_config& c) {
    return Ts::Config::sexp_of_t(parenlib::Conv::sexp_of_string, c);
}

Time_split_config time_split_of_sexp(const parenlib::Sexp::t& s) {
    return Ts::Config::t_of_sexp(parenlib::Conv::string_of_sexp, s);
}

}  // namespace

CHOMPLET_FUZZ_TARGET(time_split) {
    const auto c = fuzz::Domain_reads::both_forms<Ts::Config::Bin_io<std::string>>(
        input, time_split_sexp_of, time_split_of_sexp, time_split_refusals);
    if (!c) {
        return;
    }
    const double intervals = std::ceil(plinth::Ofday::end_of_day / c->interval_length);
    if (intervals > max_built_intervals &&
        intervals <= static_cast<double>(Ts::detail::max_intervals)) {
        return;
    }
    const auto split = fuzz::Domain_reads::refusing(time_split_refusals, [&] {
        return std::optional(Ts::create(plinth::Date::of_string("2013-01-02"), *c));
    });
    if (!split) {
        return;
    }
    for (const double ofday : {0.0, 43200.0, 86399.999, 86400.0}) {
        const auto slice = fuzz::Domain_reads::refusing(
            time_split_refusals, [&] { return std::optional(Ts::which_slice(*split, ofday)); });
        fuzz::require(!slice ||
                          std::ranges::any_of(c->slices_and_weights,
                                              [&](const auto& p) { return p.first == *slice; }),
                      "a time of day falls in a slice of the configuration");
    }
}
