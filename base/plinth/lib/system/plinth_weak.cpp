#include "base/plinth/lib/system/plinth_weak.hpp"

namespace plinth::Plinth_weak::detail {

void invalid(const char* op) {
    throw parenlib::Invalid_argument(op);
}

int64_t max_length() {
    // The bound of the platform's arrays on a 64-bit word.
    return (int64_t{1} << 54) - 1;
}

}  // namespace plinth::Plinth_weak::detail
