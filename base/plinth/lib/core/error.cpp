/*
 * Throws an info inside `Info::Exn`, from which `Info::of_exn` recovers it.
 */
#include "base/plinth/lib/core/error.hpp"

namespace plinth::Error {

void raise(const t& error) {
    throw Info::Exn(error);
}

}  // namespace plinth::Error
