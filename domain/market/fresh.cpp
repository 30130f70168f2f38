/*
 * Throws on a relaxation factor below 1.0, which would shrink a tracker's positive level at each
 * step; 1.0 passes.
 */
#include "domain/market/fresh.hpp"

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Fresh {

void detail::check_relaxation_factor(double factor) {
    if (factor < 1.0) {
        throw parenlib::Invalid_argument(
            parenlib::format("Fresh: relaxation factor must be >= 1.0 but is %g", factor));
    }
}

}  // namespace tolvar::Fresh
