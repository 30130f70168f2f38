/*
 * Throws Invalid_argument for array operations, with one message built from the rejected length
 * and the other supplied by the caller.
 */
#include "base/plinth/lib/plinth_array.hpp"

#include <string>

namespace plinth::Plinth_array::detail {

void raise_create(int64_t len) {
    throw parenlib::Invalid_argument("Array.create ~len:" + std::to_string(len) +
                                     ": invalid length");
}

void raise_invalid(const char* message) { throw parenlib::Invalid_argument(message); }

}  // namespace plinth::Plinth_array::detail
