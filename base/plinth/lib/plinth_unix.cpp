/*
 * Defines register_exceptions with an empty body, so calling it has no effect.
 */
#include "base/plinth/lib/plinth_unix.hpp"

namespace plinth::Plinth_unix {

void register_exceptions() {}

}  // namespace plinth::Plinth_unix
