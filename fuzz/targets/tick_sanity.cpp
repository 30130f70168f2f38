// The tick-sanity configuration in its two frozen versions, the trade-price test and a
// checker's saved state, picked by the first input byte, read from S-expression text or the
// binary form (`Domain_reads::both_forms`); an accepted current configuration is checked
// without raising.
#include "domain/feed/tick_sanity_bin.hpp"
#include "domain/feed/tick_sanity_checker_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view tick_sanity_refusals[] = {
    "Invalid_argument: Time.to_date_ofday",
    "Invalid_argument: Date.create_exn *year outside of [0..9999]",
    "Invalid_argument: Ofday out of range: ",
    "Invalid_argument: Ofday.of_span_since_start_of_day: NaN value",
    "Invalid_argument: Ofday.of_span_since_start_of_day: infinite value",
    "Invalid_argument: Float.of_string ",
    "Failure: Percent.of_string: must end in x, %, or bp: ",
    // A price of a last tick's optional fields, read from bytes, that is not finite.
    "common.Decimal_nan_or_inf",
};

namespace Stable = tolvar::Tick_sanity::Stable;
namespace Reads = fuzz::Domain_reads;

}  // namespace

CHOMPLET_FUZZ_TARGET(tick_sanity) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 4) {
    case 0:
        if (auto c = Reads::both_forms<Stable::V2::Config::Bin_io>(
                rest, Stable::V2::Config::sexp_of_t,
                [](const parenlib::Sexp::t& s) { return Stable::V2::Config::t_of_sexp(s); },
                tick_sanity_refusals)) {
            tolvar::Tick_sanity::Config::validate(*c);
        }
        break;
    case 1:
        Reads::both_forms<Stable::V1::Config::Bin_io>(
            rest, Stable::V1::Config::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Stable::V1::Config::t_of_sexp(s); },
            tick_sanity_refusals);
        break;
    case 2:
        Reads::both_forms<tolvar::Tick_sanity::Bin_io>(
            rest, tolvar::Tick_sanity::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return tolvar::Tick_sanity::t_of_sexp(s); },
            tick_sanity_refusals);
        break;
    default:
        if (auto t = Reads::both_forms<Stable::V1::Config::Trade_price_test::Bin_io>(
                rest, Stable::V1::Config::Trade_price_test::sexp_of_t,
                [](const parenlib::Sexp::t& s) {
                    return Stable::V1::Config::Trade_price_test::t_of_sexp(s);
                },
                tick_sanity_refusals)) {
            tolvar::Tick_sanity::Config::validate_trade_price_test(*t);
        }
        break;
    }
}
