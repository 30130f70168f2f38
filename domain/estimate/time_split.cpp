#include "domain/estimate/time_split.hpp"

#include <algorithm>
#include <cmath>

#include "base/plinth/lib/lists/md5.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Time_split::detail {

namespace {
// Totals at or above this make the draw refuse the bound.
constexpr int64_t weight_limit = int64_t{1} << 30;
}  // namespace

int64_t fingerprint(std::string_view text) {
    uint64_t h = 0;
    for (unsigned char b : plinth::Md5::digest(text)) {
        h = 19 * h + b;
    }
    return static_cast<int64_t>(h & (weight_limit - 1));
}

int64_t num_intervals(plinth::Span::t interval_length) {
    // A negative length has no day at all, also beyond a day, where the quotient rounds to 0.
    if (interval_length < 0) {
        return -1;
    }
    const double q = std::ceil(plinth::Ofday::end_of_day / interval_length);
    // Checked before the conversion, which would wrap a huge quotient.
    if (std::isfinite(q) && q > static_cast<double>(max_intervals)) {
        throw parenlib::Invalid_argument(parenlib::format(
            "Time_split.create: interval_length %s gives more than %d intervals a day",
            parenlib::Sexp::to_string_mach(plinth::Span::sexp_of_t(interval_length)),
            max_intervals));
    }
    // An infinite length is a day or more: one interval, not a day no time falls in.
    if (q == 0) {
        return 1;
    }
    return plinth::Float::to_int(q);
}

Validate::t validate_weights(const std::vector<int64_t>& weights) {
    std::vector<Validate::t> results;
    for (size_t i = 0; i < weights.size(); ++i) {
        results.push_back(Validate::name(
            std::to_string(i + 1),
            Validate::Int::lbound(Validate::Maybe_bound::Excl<int64_t>{0}, weights[i])));
    }
    results.push_back(weights.empty() ? Validate::fail("slices_and_weights is empty")
                                      : Validate::pass);
    return Validate::of_list(results);
}

Validate::t validate_interval_length(plinth::Span::t interval_length) {
    using B = Validate::Maybe_bound::Excl<double>;
    return Validate::Time::Span::bound(B{0.0}, B{plinth::Span::day}, interval_length);
}

std::vector<uint32_t> assignment(std::string_view salt, const std::vector<int64_t>& weights,
                                 plinth::Span::t interval_length, bool changes_daily,
                                 const plinth::Date::t& date) {
    const int64_t s2 =
        changes_daily ? fingerprint(plinth::Date::to_string_iso8601_extended(date)) : 0;
    auto state = plinth::Plinth_random::State::make({fingerprint(salt), s2});
    const int64_t n = num_intervals(interval_length);
    // Cumulative weights stand in for the table that repeats each slice by its weight: the
    // slice of draw k is the first whose cumulative weight exceeds k. The total saturates at
    // the limit, which the draw refuses.
    std::vector<int64_t> cumulative;
    cumulative.reserve(weights.size());
    int64_t total = 0;
    for (int64_t w : weights) {
        if (w < 0) {
            throw parenlib::Invalid_argument(
                parenlib::format("Array.create ~len:%d: invalid length", w));
        }
        total = w >= weight_limit - total ? weight_limit : total + w;
        cumulative.push_back(total);
    }
    const auto draw = [&] {
        const int64_t k = plinth::Plinth_random::State::int_(state, total);
        return static_cast<uint32_t>(std::upper_bound(cumulative.begin(), cumulative.end(), k) -
                                     cumulative.begin());
    };
    if (n < 0) {
        draw();
        throw parenlib::Invalid_argument("Array.make");
    }
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        out.push_back(draw());
    }
    return out;
}

uint32_t lookup(const std::vector<uint32_t>& assignment, int64_t index, plinth::Ofday::t ofday) {
    const auto n = static_cast<int64_t>(assignment.size());
    if (index == n && n > 0 && ofday <= plinth::Ofday::end_of_day) {
        index = n - 1;
    }
    if (index < 0 || index >= n) {
        throw parenlib::Assert_failure("time_split", __LINE__, 4);
    }
    return assignment[static_cast<size_t>(index)];
}

}  // namespace tolvar::Time_split::detail
