#pragma once

// An immutable set of integers kept as ranges of consecutive members, highest range first; two
// neighbouring ranges always leave at least one integer out between them, so a set has one
// representation. Adding shares the ranges below the insertion point with the old set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/utility/fqueue.hpp"

namespace plinth::Int_set {

// lo <= hi, both included.
struct range {
    int64_t lo = 0;
    int64_t hi = 0;
    bool operator==(const range&) const = default;
};

struct t {
    Fqueue::detail::plist<range> ranges;
};

inline const t empty{};

// The ranges from the lowest: "lo-hi", or "n" for a range of one, joined by ",".
std::string to_string(const t& s);
// Every integer between x and y inclusive, in either order.
t add_range(const t& s, int64_t x, int64_t y);
t add(const t& s, int64_t x);
bool mem(const t& s, int64_t x);
// (lo, hi) pairs, highest first.
std::vector<std::pair<int64_t, int64_t>> ranges(const t& s);
std::optional<int64_t> max(const t& s);
std::optional<int64_t> min(const t& s);

}  // namespace plinth::Int_set
