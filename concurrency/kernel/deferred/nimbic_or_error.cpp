/*
 * Defines the two non-template functions; `all_unit` is a fold whose step hands each deferred
 * straight back.
 */
#include "concurrency/kernel/deferred/nimbic_or_error.hpp"

namespace nimbic::Nimbic_or_error {

const t<unit>& ok_unit() {
    static const t<unit> u = return_(unit{});
    return u;
}

namespace List {
t<unit> all_unit(std::vector<t<unit>> ds) {
    return fold(std::move(ds), unit{}, [](const unit&, const t<unit>& d) { return d; });
}
}  // namespace List

}  // namespace nimbic::Nimbic_or_error
