#include "concurrency/kernel/deferred/nimbic_or_error.hpp"

namespace nimbic::Nimbic_or_error {

const t<unit>& ok_unit() {
    static const t<unit> u = return_(unit{});
    return u;
}

}  // namespace nimbic::Nimbic_or_error
