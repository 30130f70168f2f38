// Time-weighted moving averages: the configuration, or a persisted float or dollar average,
// picked by the first input byte, read from S-expression text or the binary form
// (`Domain_reads::both_forms`). A persisted float average read back answers at its last
// update time and takes one more update, or refuses as documented (a time behind its last
// update, a weight decayed below zero).
#include <optional>

#include "domain/estimate/time_ewma_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view time_ewma_refusals[] = {
    "*Time_ewma: ~now (* before last update (",
    "*Time_ewma.update_exn: weight less than zero: ",
    // A dollar average's amounts read from text.
    "Invalid_argument: index out of bounds",
    "Failure: expect $",
    "Invalid_argument: Float.of_string ",
};

namespace Ewma = tolvar::Time_ewma;
namespace Reads = fuzz::Domain_reads;

void time_ewma_float(Ewma::Float::t a) {
    const auto last = Ewma::Float::last_update_time(a);
    const double now = last.value_or(0.0);
    Reads::refusing(time_ewma_refusals, [&] { return Ewma::Float::get(a, now); });
    Reads::refusing(time_ewma_refusals, [&] {
        Ewma::Float::update_exn(a, now, 1.0);
        return std::optional(true);
    });
}

}  // namespace

CHOMPLET_FUZZ_TARGET(time_ewma) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 3) {
    case 0:
        Reads::both_forms<Ewma::Config::Bin_io>(rest, Ewma::Config::sexp_of_t,
                                                Ewma::Config::t_of_sexp, time_ewma_refusals);
        break;
    case 1:
        if (auto a = Reads::both_forms<Ewma::Bin_io<Ewma::detail::float_value>>(
                rest, Ewma::Float::sexp_of_t, Ewma::Float::t_of_sexp, time_ewma_refusals)) {
            time_ewma_float(*a);
        }
        break;
    default:
        Reads::both_forms<Ewma::Bin_io<Ewma::detail::dollars_value>>(
            rest, Ewma::Dollars::sexp_of_t, Ewma::Dollars::t_of_sexp, time_ewma_refusals);
        break;
    }
}
