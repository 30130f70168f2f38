/*
 * Holds the numeric rules a contract's terms must meet, chosen by the kind of underlying.
 * Contract<S>::validate unpacks the terms as doubles and calls one entry here; the domestic and
 * index checks add their own rules around validate_internal, which foreign equity uses directly.
 * The first broken rule becomes the result, so the order of the tests decides which message a
 * caller sees.
 */
#include "domain/contract/options_contract.hpp"

#include <string>

#include "base/sexp/core/format.hpp"

namespace tolvar::Options::Contract_detail {

namespace {

using validation = plinth::Or_error::t<plinth::unit>;

const validation contract_ok = plinth::Result::Ok(plinth::unit{});

// Fails unless lo <= x <= hi; a NaN fails too. The text is formatted when first rendered.
bool contract_out_of_range(double x, double lo, double hi) {
    return !(lo <= x && x <= hi);
}
// The thunk keeps only a view of fmt, so pass a string literal or other text that outlives the
// error.
plinth::Or_error::error_case contract_range_error(std::string_view fmt, double lo, double hi) {
    return plinth::Result::Error(
        plinth::Error::of_thunk([fmt, lo, hi] { return parenlib::format(fmt, lo, hi); }));
}

// The KOSPI test is strict: an expiration exactly at the change instant already needs 500000.
// TAIEX and NIFTY leave the switch and get 50.
double contract_index_multiplier(Underlying::Index::t index, plinth::Time::t expiration) {
    switch (index) {
    case Underlying::Index::t::VIX:
        return 100.0;
    case Underlying::Index::t::KOSPI:
        return expiration < kospi_multiplier_change() ? 100000.0 : 500000.0;
    case Underlying::Index::t::TAIEX:
    case Underlying::Index::t::NIFTY:
        break;
    }
    return 50.0;
}

}  // namespace

plinth::Time::t dummy_expiration() {
    static const plinth::Time::t time = plinth::Time::of_string("2010-12-31 12:00:00 nyc");
    return time;
}
plinth::Time::t kospi_multiplier_change() {
    static const plinth::Time::t time = plinth::Time::of_string("2012-06-30 12:00:00 nyc");
    return time;
}

validation validate_internal(double multiplier, double shares_per_contract,
                             double cash_per_contract, double strike, double lo_multiplier,
                             double hi_multiplier, double lo_shares, double hi_shares) {
    if (contract_out_of_range(multiplier, lo_multiplier, hi_multiplier)) {
        return contract_range_error("Option multiplier has to be between %.2f and %.2f inclusive.",
                                    lo_multiplier, hi_multiplier);
    }
    if (contract_out_of_range(shares_per_contract, lo_shares, hi_shares)) {
        return contract_range_error(
            "Option shares_per_contract has to be between %.2f and %.2f inclusive.", lo_shares,
            hi_shares);
    }
    // A multiplier of 100 goes with any share count in range, such as 150, while a multiplier of
    // 50 needs exactly 50 shares.
    if (multiplier != 100.0 && shares_per_contract != multiplier) {
        return plinth::Or_error::error_string(
            "When multipler <> 100, it must be equal to shares_per_contract");
    }
    if (contract_out_of_range(cash_per_contract, 0.0, 20000.0)) {
        return plinth::Or_error::error_string(
            "Cash component has to be between 0 and 20,000 inclusive.");
    }
    // NaN needs its own test because it compares false with everything. The robust comparison also
    // refuses a strike that is positive but within its tolerance of zero.
    if (plinth::Float::is_nan(strike) || plinth::Float::robustly_le(strike, 0.0)) {
        return plinth::Or_error::error_string("strike must be positive");
    }
    return contract_ok;
}

validation validate_domestic(double multiplier, double shares_per_contract,
                             double cash_per_contract, double strike) {
    // Tested ahead of the ranges so that this wording wins: 400 with 100 shares reports the
    // mismatch, 400 with 400 the 50 to 300 range.
    if (multiplier != 100.0 && shares_per_contract != multiplier) {
        return plinth::Or_error::error_string(
            "If the multiplier is not 100, it must match the shares per contract");
    }
    return validate_internal(multiplier, shares_per_contract, cash_per_contract, strike, 50.0,
                             300.0, 1.0, 1000.0);
}

validation validate_index(Underlying::Index::t index, plinth::Time::t expiration, double multiplier,
                          double shares_per_contract, double cash_per_contract, double strike) {
    validation common = validate_internal(multiplier, shares_per_contract, cash_per_contract,
                                          strike, 50.0, 500000.0, 1.0, 500000.0);
    if (!common.is_ok()) {
        return common;
    }
    // Stricter than the common rule, which lets 100 with 150 shares through.
    if (multiplier != shares_per_contract) {
        return plinth::Or_error::error_string(
            "index options must have the same multiplier and spc");
    }
    const double required = contract_index_multiplier(index, expiration);
    if (multiplier != required) {
        // The thunk may run after this function returns, so it captures its own copy of the name.
        const std::string name = Underlying::Index::detail::to_string(index);
        return plinth::Result::Error(plinth::Error::of_thunk([name, required] {
            return parenlib::format("%s index options must have multiplier of %f", name, required);
        }));
    }
    return contract_ok;
}

plinth::Or_error::error_case unspecified_error() {
    return plinth::Or_error::error_string("Unspecified underlying cannot be validated");
}

}  // namespace tolvar::Options::Contract_detail
