/*
 * Implements the set as an immutable list of disjoint ranges, highest first. All insertion goes
 * through `add_range`, which classifies each stored range against the new one, absorbs those it
 * meets and rebuilds the list around the result. The queries rely on that order: `max` reads the
 * head, while `min` has to walk to the last range.
 */
#include "base/plinth/lib/utility/int_set.hpp"

#include "base/sexp/core/format.hpp"

namespace plinth::Int_set {

namespace {

range make(int64_t x, int64_t y) {
    return x <= y ? range{x, y} : range{y, x};
}

std::string range_to_string(const range& r) {
    return r.lo == r.hi ? parenlib::format("%d", r.lo) : parenlib::format("%d-%d", r.lo, r.hi);
}

enum class position { below, above, touching };

// Written so that no bound is stepped past the integers' range: ranges at either extreme
// classify like any other.
position compare(const range& r, const range& h) {
    // The first test proves that `r.hi` is below some integer, so adding 1 cannot overflow.
    // Adjacent ranges count as touching: for 1-3 against 4-6, 3 + 1 is not below 4, so they will
    // merge.
    if (r.hi < h.lo && r.hi + 1 < h.lo) {
        return position::below;
    }
    if (r.lo > h.hi && r.lo - 1 > h.hi) {
        return position::above;
    }
    return position::touching;
}

bool contains(const range& r, int64_t x) {
    return r.lo <= x && x <= r.hi;
}

}  // namespace

std::string to_string(const t& s) {
    std::string out;
    for (const range& r : s.ranges.reversed().to_vector()) {
        if (!out.empty()) {
            out += ',';
        }
        out += range_to_string(r);
    }
    return out;
}

t add_range(const t& s, int64_t x, int64_t y) {
    range r = make(x, y);
    // The ranges above the insertion point, highest first; they are copied, the rest shared.
    std::vector<range> above;
    Fqueue::detail::plist<range> rest = s.ranges;
    // Adding 4-5 to 10-12, 6-7, 1-2: 10-12 is set aside, 6-7 is adjacent and widens `r` to 4-7,
    // and 1-2 stops the loop. The result is 10-12, 4-7, 1-2, with the cell of 1-2 shared.
    while (!rest.is_empty()) {
        const range h = rest.head();
        position p = compare(r, h);
        if (p == position::above) {
            break;
        }
        rest = rest.tail();
        if (p == position::below) {
            above.push_back(h);
        } else {
            // The widened range is what the next, lower range is compared with, so one insertion
            // can absorb several neighbours.
            r = {std::min(r.lo, h.lo), std::max(r.hi, h.hi)};
        }
    }
    Fqueue::detail::plist<range> out = rest.cons(r);
    // `above` was filled from the highest down, so it is consed back from its end to restore the
    // order.
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        out = out.cons(*it);
    }
    return {out};
}

t add(const t& s, int64_t x) {
    return add_range(s, x, x);
}

bool mem(const t& s, int64_t x) {
    for (auto l = s.ranges; !l.is_empty(); l = l.tail()) {
        if (contains(l.head(), x)) {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<int64_t, int64_t>> ranges(const t& s) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const range& r : s.ranges.to_vector()) {
        out.emplace_back(r.lo, r.hi);
    }
    return out;
}

std::optional<int64_t> max(const t& s) {
    if (s.ranges.is_empty()) {
        return std::nullopt;
    }
    return s.ranges.head().hi;
}

std::optional<int64_t> min(const t& s) {
    if (s.ranges.is_empty()) {
        return std::nullopt;
    }
    auto l = s.ranges;
    while (!l.tail().is_empty()) {
        l = l.tail();
    }
    return l.head().lo;
}

}  // namespace plinth::Int_set
