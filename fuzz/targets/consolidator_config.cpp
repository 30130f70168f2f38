// The consolidation configuration, its elements and consolidation kinds, picked by the first
// input byte, read from S-expression text or the binary form (`Domain_reads::both_forms`),
// in the current and the stable forms. An accepted configuration keeps its rule: no source RIC
// is also a consolidated RIC.
#include "domain/tick/consolidator_config_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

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
                [](const parenlib::Sexp::t& s) { return Consolidator::Config::t_of_sexp(s); })) {
            fuzz::require(Consolidator::Config::create(Consolidator::Config::elements(*c)).is_ok(),
                          "an accepted configuration keeps its rule");
        }
        break;
    case 1:
        Reads::both_forms<Consolidator::Config::Element_bin_io>(
            rest, Consolidator::Config::sexp_of_element, Consolidator::Config::element_of_sexp);
        break;
    case 2:
        Reads::both_forms<Consolidator::Stable::V1::Config::Element::Bin_io>(
            rest, Consolidator::Stable::V1::Config::Element::sexp_of_t,
            Consolidator::Stable::V1::Config::Element::t_of_sexp);
        break;
    default:
        Reads::both_forms<Consolidator::Consolidation::Bin_io>(
            rest, Consolidator::Consolidation::sexp_of_t, Consolidator::Consolidation::t_of_sexp);
        break;
    }
}
