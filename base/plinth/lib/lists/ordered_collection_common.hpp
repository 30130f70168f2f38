#pragma once

// Bound rules shared by ordered collections: checking an optional position and length
// against a total length, and slicing with indexes counted from the end.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/result.hpp"

namespace plinth::Ordered_collection_common {

// `i` when i >= 0, else i plus the length of `c` (computed only then). Checks nothing.
template <typename LengthOf, typename C>
int64_t normalize(LengthOf&& length_of, const C& c, int64_t i);

// The part of `c` from `start` up to, not including, `stop`: a stop of 0 stands for the
// length, then a negative start or stop has the length added once, then `sub(c, start,
// stop - start)` does the checking.
template <typename LengthOf, typename Sub, typename C>
auto slice(LengthOf&& length_of, Sub&& sub, const C& c, int64_t start, int64_t stop);

struct pos_len {
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};

// The checked pair (pos, len) for a collection of `length` elements: pos defaults to 0 and len to
// length - pos. Raises Invalid_argument, the first failing check deciding: "Negative position: %d <
// 0", "Start position after the end: %d > %d", "Negative length: %d", "pos + len past end: %d + %d
// > %d".
std::pair<int64_t, int64_t> get_pos_len_exn(int64_t length, pos_len p = {});
// As `get_pos_len_exn`, with `Error` of the message instead of raising.
Result::t<std::pair<int64_t, int64_t>, std::string> get_pos_len(int64_t length, pos_len p = {});

// ---- implementation ----

template <typename LengthOf, typename C>
int64_t normalize(LengthOf&& length_of, const C& c, int64_t i) {
    return i < 0 ? i + static_cast<int64_t>(length_of(c)) : i;
}

template <typename LengthOf, typename Sub, typename C>
auto slice(LengthOf&& length_of, Sub&& sub, const C& c, int64_t start, int64_t stop) {
    if (stop == 0) {
        stop = static_cast<int64_t>(length_of(c));
    }
    start = normalize(length_of, c, start);
    stop = normalize(length_of, c, stop);
    int64_t len = 0;
    if (__builtin_sub_overflow(stop, start, &len)) {
        len = -1;  // a range beyond the integers, which `sub` refuses as any negative length
    }
    return sub(c, start, len);
}

}  // namespace plinth::Ordered_collection_common
