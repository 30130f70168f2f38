/*
 * Resolves an optional position and length against a collection's total, position first because
 * the default length depends on it. The raising form does the checks, and the other turns its
 * Invalid_argument into an Error.
 */
#include "base/plinth/lib/lists/ordered_collection_common.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Ordered_collection_common {

std::pair<int64_t, int64_t> get_pos_len_exn(int64_t length, pos_len p) {
    using Plinth_printf::invalid_argf;
    const int64_t pos = p.pos.value_or(0);
    if (pos < 0) {
        invalid_argf("Negative position: %d < 0", pos);
    }
    if (pos > length) {
        invalid_argf("Start position after the end: %d > %d", pos, length);
    }
    const int64_t len = p.len.value_or(length - pos);
    if (len < 0) {
        invalid_argf("Negative length: %d", len);
    }
    // Subtracting keeps this free of overflow, since pos is already within 0..length, whereas pos
    // + len could wrap.
    if (len > length - pos) {
        invalid_argf("pos + len past end: %d + %d > %d", pos, len, length);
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
