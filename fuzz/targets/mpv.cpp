// Minimum price variation regimes, read from S-expression text or the binary form
// (`Domain_reads::both_forms`); a regime accepted rounds a few prices to ticks that bracket
// them, down no higher than up.
#include "domain/instrument/mpv_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view mpv_refusals[] = {
    "Invalid_argument: Mpv.Rfloat: not a whole count of the grid",
    "Invalid_argument: Empty MPV regime",
    "Invalid_argument: No zero MPV provided",
    "Invalid_argument: Mpv.Rounded_barrier: ",
    "Invalid_argument: MPV barrier * appears twice",
    "Invalid_argument: MPV regimes don't match up",
};

}  // namespace

namespace Mpv = tolvar::Mpv;

CHOMPLET_FUZZ_TARGET(mpv) {
    const auto regime = fuzz::Domain_reads::both_forms<Mpv::Bin_io>(input, Mpv::sexp_of_t,
                                                                    Mpv::t_of_sexp, mpv_refusals);
    if (!regime) {
        return;
    }
    for (double price : {0.0, 0.5, 10.01, 1234.5678}) {
        fuzz::require(Mpv::round_down(*regime, price) <= Mpv::round_up(*regime, price),
                      "a price rounds down no higher than up");
    }
}
