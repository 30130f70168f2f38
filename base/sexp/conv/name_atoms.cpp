/*
 * Turns an enumerator's value into a checked index for a table of names.
 */
#include "base/sexp/conv/name_atoms.hpp"

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace parenlib::detail {

std::size_t enumerator_index(std::string_view location, int64_t value, std::size_t count) {
    // A negative value is rejected before the unsigned comparison; with count 3, values 0 to 2
    // pass.
    if (value < 0 || static_cast<uint64_t>(value) >= count) {
        throw Invalid_argument(format("%s: no constructor has the value %d", location, value));
    }
    return static_cast<std::size_t>(value);
}

}  // namespace parenlib::detail
