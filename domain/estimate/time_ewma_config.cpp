/*
 * Orders, builds and checks the configuration of a moving average. The comparison stops at the
 * first field that differs, and `create` fills the record without checking it. `validate` runs one
 * check per field and gathers the results, so a record that was built or read back must still pass
 * through it.
 */
#include "domain/estimate/time_ewma_config.hpp"

#include <vector>

#include "base/plinth/lib/numbers/float.hpp"

namespace tolvar::Time_ewma::Stable::V1::Config {

namespace {
int time_ewma_span_compare(plinth::Span::t a, plinth::Span::t b) {
    return static_cast<int>(plinth::Span::compare(a, b));
}
// Present before absent.
int time_ewma_option_compare(const std::optional<plinth::Span::t>& a,
                             const std::optional<plinth::Span::t>& b) {
    if (a && b) {
        return time_ewma_span_compare(*a, *b);
    }
    // At most one side is present here: only `a` present gives -1 + 0 = -1, only `b` gives 1, and
    // both absent give 0.
    return static_cast<int>(a.has_value()) * -1 + static_cast<int>(b.has_value());
}
}  // namespace

int compare(const t& a, const t& b) {
    if (int c = time_ewma_span_compare(a.halflife, b.halflife); c != 0) {
        return c;
    }
    // Modes order by name hash, not by enumerator: Back_fill (-500972869) sorts before Discrete
    // (118574553).
    if (int c = Weighting_mode::compare(a.weighting_mode, b.weighting_mode); c != 0) {
        return c;
    }
    // Compared directly, since a 64-bit difference could overflow or lose its sign when narrowed
    // to int.
    if (a.min_samples_since_first_update != b.min_samples_since_first_update) {
        return a.min_samples_since_first_update < b.min_samples_since_first_update ? -1 : 1;
    }
    if (int c =
            time_ewma_option_compare(a.min_time_since_first_update, b.min_time_since_first_update);
        c != 0) {
        return c;
    }
    if (int c = time_ewma_option_compare(a.flush_max_time_since_last_update,
                                         b.flush_max_time_since_last_update);
        c != 0) {
        return c;
    }
    return time_ewma_span_compare(a.jitter_tolerance, b.jitter_tolerance);
}

}  // namespace tolvar::Time_ewma::Stable::V1::Config

namespace tolvar::Time_ewma::detail::Config {

t create(plinth::Span::t halflife, Time_ewma_intf::weighting_mode weighting_mode,
         create_options o) {
    // Positional: the two optional spans share a type, so swapping them would still compile.
    return {halflife,
            weighting_mode,
            o.min_samples_since_first_update,
            o.min_time_since_first_update,
            o.flush_max_time_since_last_update,
            o.jitter_tolerance};
}

Validate::t validate(const t& c) {
    const auto pass = [](const auto&) { return Validate::pass; };
    const auto non_negative = [](plinth::Span::t s) {
        return Validate::Time::Span::non_negative(s);
    };
    // An absent span passes; a present one of 0 s fails, unlike the halflife and jitter, where 0 s
    // is accepted.
    const auto positive_if_present = [](const std::optional<plinth::Span::t>& s) {
        return Validate::option([] { return Validate::pass; },
                                [](plinth::Span::t x) { return Validate::Time::Span::positive(x); },
                                s);
    };
    // The folders match the fields by position, so a field added or moved in the record needs the
    // same change here.
    return Validate::of_list(Fields::fold(
        std::vector<Validate::t>{}, Validate::field_folder(c, non_negative),
        Validate::field_folder(c, pass),
        Validate::field_folder(c,
                               [](int64_t n) {
                                   return Validate::Int::lbound(
                                       Validate::Maybe_bound::Incl<int64_t>{1}, n);
                               }),
        Validate::field_folder(c, positive_if_present),
        Validate::field_folder(c, positive_if_present), Validate::field_folder(c, non_negative)));
}

}  // namespace tolvar::Time_ewma::detail::Config
