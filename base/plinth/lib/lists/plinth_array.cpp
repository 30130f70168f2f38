/*
 * Raises the array errors as Invalid_argument, one with the rejected length formatted in, the
 * other with fixed text.
 */
#include "base/plinth/lib/lists/plinth_array.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth::Plinth_array::detail {

void raise_create(int64_t len) {
    Plinth_printf::invalid_argf("Array.create ~len:%d: invalid length", len);
}

void raise_invalid(const char* message) {
    throw parenlib::Invalid_argument(message);
}

}  // namespace plinth::Plinth_array::detail
