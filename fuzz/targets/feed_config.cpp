// The vendor feed configurations and the feed set, picked by the first input byte, read from
// S-expression text or the binary form (`Domain_reads::both_forms`).
#include "domain/feed/qf_intf_config_bin.hpp"
#include "domain/feed/qf_intf_feed_set_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view feed_config_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Invalid_argument: Ofday out of range: ",
    "Invalid_argument: Ofday.of_span_since_start_of_day: NaN value",
    "Invalid_argument: Ofday.of_span_since_start_of_day: infinite value",
    "Failure: (span.Stable.V1.T_of_sexp nan\n",
    "Failure: (span.Stable.V1.T_of_sexp inf\n",
    "Failure: (span.Stable.V1.T_of_sexp -inf\n",
    "regex.Error: ",
    "(binable0.Of_stringable.Of_binable",
};

namespace Config = tolvar::Qf_intf::Config;
namespace Reads = fuzz::Domain_reads;

// Both forms of the record of module `M`.
#define FEED_CONFIG_CASE(M)                                                                        \
    Reads::both_forms<M::Bin_io>(                                                                  \
        rest, [](const M::t& x) { return M::sexp_of_t(x); },                                       \
        [](const parenlib::Sexp::t& s) { return M::t_of_sexp(s); }, feed_config_refusals);         \
    break

}  // namespace

// Every case hands the same `rest` and the one shared refusal list to `both_forms`; only the
// module `M`, and so the record's reader and writer, changes.
CHOMPLET_FUZZ_TARGET(feed_config) {
    // An empty input has no selector byte, and `substr(1)` would throw `std::out_of_range` on it.
    // A single byte passes, leaving `rest` empty.
    if (input.empty()) {
        return;
    }
    // `FEED_CONFIG_CASE` names `rest` in its expansion, so this variable must keep its name and
    // stay in scope.
    const std::string_view rest = input.substr(1);
    // The cast keeps the remainder in 0 to 11 where `char` is signed: byte 0xFF is 255, and 255 %
    // 12 picks case 3, while -1 % 12 would be -1 and land in `default`.
    switch (static_cast<unsigned char>(input[0]) % 12) {
    case 0:
        // The macro ends in `break`, so no case falls through.
        FEED_CONFIG_CASE(Config);
    case 1:
        FEED_CONFIG_CASE(Config::Activ);
    case 2:
        FEED_CONFIG_CASE(Config::Activ::Subscription_throttle);
    case 3:
        FEED_CONFIG_CASE(Config::Reuters);
    case 4:
        FEED_CONFIG_CASE(Config::Ouch_pricing);
    case 5:
        FEED_CONFIG_CASE(Config::Mama);
    case 6:
        FEED_CONFIG_CASE(Config::Dart);
    case 7:
        FEED_CONFIG_CASE(Config::Exegy);
    case 8:
        FEED_CONFIG_CASE(Config::Exegy_repeater);
    case 9:
        FEED_CONFIG_CASE(Config::Fromlog);
    case 10:
        FEED_CONFIG_CASE(Config::Feedos);
    default:
        // Only remainder 11 arrives here; a further case needs a larger modulus, which also remaps
        // existing inputs.
        FEED_CONFIG_CASE(Config::Password);
    }
}
