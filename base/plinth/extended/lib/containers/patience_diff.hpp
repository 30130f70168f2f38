#pragma once

// Patience diff: pairs equal elements of an old and a new array by the patience method
// (elements unique in both regions anchor the match, the longest increasing run of anchors is
// the backbone, the gaps are matched in turn, equal boundary elements are matched one by one),
// then turns the matches into matching blocks, ranges and hunks, and lines up several versions
// of a sequence. Matching runs on the keys `transform` gives, with the caller's `compare` (0
// meaning equal) at region boundaries; uniqueness and the backward boundary scan use the keys'
// structural hash and equality (`plinth::Hash`, `operator<=>`). Regions are matched from an
// explicit work stack, so the depth of the input never reaches the call stack.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace plinth_extended::Patience_diff {

namespace Matching_block {
// old[old_start + k] matches new[new_start + k] for k < length.
struct t {
    int64_t old_start = 0;
    int64_t new_start = 0;
    int64_t length = 0;
    bool operator==(const t&) const = default;
};
}  // namespace Matching_block

namespace Range {
// A stretch matched element by element, as (old element, new element) pairs.
template <typename T>
struct Same {
    std::vector<std::pair<T, T>> pairs;
    bool operator==(const Same&) const = default;
};
// The elements of a stretch of one kind; `Kind` tells Old, New and Unified apart.
template <typename T, typename Kind>
struct Elements {
    std::vector<T> elements;
    bool operator==(const Elements&) const = default;
};
// Elements only in the old array.
template <typename T>
using Old = Elements<T, struct Old_only>;
// Elements only in the new array.
template <typename T>
using New = Elements<T, struct New_only>;
// A stretch of the old array replaced by a stretch of the new one.
template <typename T>
struct Replace {
    std::vector<T> old_elements;
    std::vector<T> new_elements;
    bool operator==(const Replace&) const = default;
};
// Elements of a unified view; nothing here builds one, the filters pass it through.
template <typename T>
using Unified = Elements<T, struct Unified_view>;
template <typename T>
using t = std::variant<Same<T>, Old<T>, New<T>, Replace<T>, Unified<T>>;
}  // namespace Range

namespace Hunk {
// Positions are 1-based; sizes count the elements the hunk covers on each side.
template <typename T>
struct t {
    int64_t old_start = 0;
    int64_t old_size = 0;
    int64_t new_start = 0;
    int64_t new_size = 0;
    std::vector<Range::t<T>> ranges;
    bool operator==(const t&) const = default;
};
// Whether every range is `Same` (true without ranges).
template <typename T>
bool all_same(const t<T>& h);
}  // namespace Hunk

// The matching blocks in increasing order, ending with the sentinel block (length of old,
// length of new, 0).
template <typename T, typename Transform, typename Compare>
std::vector<Matching_block::t> get_matching_blocks(Transform&& transform, Compare&& compare,
                                                   const std::vector<T>& a,
                                                   const std::vector<T>& b);
// 2 x matches / (length of a + length of b), matching structurally; NaN for two empty arrays.
template <typename T>
double ratio(const std::vector<T>& a, const std::vector<T>& b);

// The hunks of the difference, each change with up to `context` unchanged elements on either
// side (changes at most 2 x context apart share a hunk); a negative context gives one hunk
// covering everything. Ranges hold the untransformed elements.
template <typename T, typename Transform, typename Compare>
std::vector<Hunk::t<T>> get_hunks(Transform&& transform, Compare&& compare, int64_t context,
                                  const std::vector<T>& a, const std::vector<T>& b);
// For each range, an empty line and a label line ("sam N", "old", "new N", "rep", "uni") on
// the standard output channel, flushed after each line.
template <typename T>
void print_ranges(const Hunk::t<T>& h);
// True for no hunks, else when some hunk has only `Same` ranges.
template <typename T>
bool all_same(const std::vector<Hunk::t<T>>& hunks);
// `Replace` (a, b) becomes `Old` a then `New` b.
template <typename T>
std::vector<Hunk::t<T>> unified(const std::vector<Hunk::t<T>>& hunks);
// `New` dropped, `Replace` (a, b) becomes `Old` a.
template <typename T>
std::vector<Hunk::t<T>> old_only(const std::vector<Hunk::t<T>>& hunks);
// `Old` dropped, `Replace` (a, b) becomes `New` b.
template <typename T>
std::vector<Hunk::t<T>> new_only(const std::vector<Hunk::t<T>>& hunks);

// A stretch present in every sequence, taken from sequence 0.
template <typename T>
struct Shared {
    std::vector<T> elements;
    bool operator==(const Shared&) const = default;
};
// For each sequence in order, its elements between two shared stretches (maybe none).
template <typename T>
struct Divergent {
    std::vector<std::vector<T>> sequences;
    bool operator==(const Divergent&) const = default;
};
template <typename T>
using segment = std::variant<Shared<T>, Divergent<T>>;

// Lines up the sequences against sequence 0: the elements of sequence 0 matched
// (structurally) in every other sequence are shared, the rest diverges.
template <typename T>
std::vector<segment<T>> merge(const std::vector<std::vector<T>>& sequences);

namespace detail {
using match = std::pair<int64_t, int64_t>;

// One longest non-decreasing subsequence, in array order, by patience sorting with
// back-pointers (structural order).
template <typename T>
std::vector<T> longest_increasing_subsequence(const std::vector<T>& a);
// The matches of the whole arrays, in the order they were found.
template <typename K, typename Compare>
std::vector<match> matches(Compare&& compare, const std::vector<K>& a, const std::vector<K>& b);
// Joins runs of diagonal matches into blocks.
std::vector<Matching_block::t> collapse_sequences(const std::vector<match>& ms);
// Joins position lists (sorted) that advance by one in every sequence into runs
// (start positions, length).
std::vector<std::pair<std::vector<int64_t>, int64_t>>
collapse_multi_sequences(const std::vector<std::vector<int64_t>>& positions);
}  // namespace detail

}  // namespace plinth_extended::Patience_diff

#include "base/plinth/extended/lib/containers/detail/patience_diff_impl.hpp"
