/*
 * Turns an optional position and length into a checked range within a collection. One function
 * does the checks and throws; the other calls it and returns the exception's message as an error.
 */
#include "base/plinth/lib/ordered_collection_common.hpp"

#include <string>

#include "base/sexp/exception.hpp"

namespace plinth::Ordered_collection_common {

std::pair<int64_t, int64_t> get_pos_len_exn(int64_t length, pos_len p) {
    using std::to_string;
    const int64_t pos = p.pos.value_or(0);
    if (pos < 0) {
        throw parenlib::Invalid_argument("Negative position: " + to_string(pos) + " < 0");
    }
    // A position equal to `length` passes and gives an empty range.
    if (pos > length) {
        throw parenlib::Invalid_argument("Start position after the end: " + to_string(pos) + " > " +
                                         to_string(length));
    }
    const int64_t len = p.len.value_or(length - pos);
    if (len < 0) {
        throw parenlib::Invalid_argument("Negative length: " + to_string(len));
    }
    // Subtracting is overflow-free because `pos` already lies between 0 and `length`; `pos + len`
    // could overflow for a huge `len`.
    if (len > length - pos) {
        throw parenlib::Invalid_argument("pos + len past end: " + to_string(pos) + " + " +
                                         to_string(len) + " > " + to_string(length));
    }
    return {pos, len};
}

Result::t<std::pair<int64_t, int64_t>, std::string> get_pos_len(int64_t length, pos_len p) {
    try {
        return Result::Ok(get_pos_len_exn(length, p));
    } catch (const parenlib::Invalid_argument& e) {
        return Result::Error(e.message());
    }
}

}  // namespace plinth::Ordered_collection_common
