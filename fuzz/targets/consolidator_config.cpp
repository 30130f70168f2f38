// The consolidation configuration, its elements and consolidation kinds, picked by the first
// input byte, read from S-expression text or the binary form (`Domain_reads::both_forms`),
// in the current and the stable forms. An accepted configuration keeps its rule: no source RIC
// is also a consolidated RIC.
#include "domain/tick/consolidator_config_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view consolidator_config_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Failure: (span.Stable.V1.T_of_sexp nan\n",
    "Failure: (span.Stable.V1.T_of_sexp inf\n",
    "Failure: (span.Stable.V1.T_of_sexp -inf\n",
    "Invalid_argument: Float.of_string ",
    "Failure: * used as both consolidated_ric and consolidation element",
    "Failure: common.Decimal_nan_or_inf",
};

namespace Consolidator = tolvar::Consolidator;
namespace Reads = fuzz::Domain_reads;

}  // namespace

CHOMPLET_FUZZ_TARGET(consolidator_config) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 4) {
    case 0:
        if (auto c = Reads::both_forms<Consolidator::Config::Bin_io>(
                rest, Consolidator::Config::sexp_of_t,
                [](const parenlib::Sexp::t& s) { return Consolidator::Config::t_of_sexp(s); },
                consolidator_config_refusals)) {
            fuzz::require(Consolidator::Config::create(Consolidator::Config::elements(*c)).is_ok(),
                          "an accepted configuration keeps its rule");
        }
        break;
    case 1:
        Reads::both_forms<Consolidator::Config::Element_bin_io>(
            rest, Consolidator::Config::sexp_of_element, Consolidator::Config::element_of_sexp,
            consolidator_config_refusals);
        break;
    case 2:
        Reads::both_forms<Consolidator::Stable::V1::Config::Element::Bin_io>(
            rest, Consolidator::Stable::V1::Config::Element::sexp_of_t,
            Consolidator::Stable::V1::Config::Element::t_of_sexp, consolidator_config_refusals);
        break;
    default:
        Reads::both_forms<Consolidator::Consolidation::Bin_io>(
            rest, Consolidator::Consolidation::sexp_of_t, Consolidator::Consolidation::t_of_sexp,
            consolidator_config_refusals);
        break;
    }
}
