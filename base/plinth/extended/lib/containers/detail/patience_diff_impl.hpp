#pragma once

// Included at the end of patience_diff.hpp.

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <type_traits>

#include "base/plinth/extended/lib/containers/patience_diff.hpp"
#include "base/plinth/extended/lib/containers/search_foo.hpp"
#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Patience_diff {

namespace detail {

template <typename T>
std::vector<T> slice(const std::vector<T>& a, int64_t i, int64_t j) {
    if (j <= i) {
        return {};
    }
    return std::vector<T>(a.begin() + i, a.begin() + j);
}

template <typename T>
std::vector<T> longest_increasing_subsequence(const std::vector<T>& a) {
    if (a.empty()) {
        return {};
    }
    auto above = [&](int64_t top, const T& x) {
        return plinth::Polymorphic_compare::compare(a[top], x) > 0;
    };
    // Element k's back-pointer: the element on top of the pile to its left when k was placed.
    std::vector<int64_t> back(a.size(), -1);
    // The piles from left to right, each as the index of its top element: an element placed
    // on a pile covers the one below for good, and only tops are ever read.
    auto piles = plinth::Dequeue::create<int64_t>(0, {.never_shrink = true});
    auto top = [&](int64_t i) { return plinth::Dequeue::get_exn(piles, i); };
    // The pile that received the previous element; -1 when it started a new pile.
    int64_t previous = -1;
    for (int64_t k = 0; k < static_cast<int64_t>(a.size()); ++k) {
        const T& x = a[k];
        int64_t n = plinth::Dequeue::length(piles);
        std::optional<int64_t> found;
        if (n > 0 && above(top(n - 1), x)) {
            // The pile right of the previous element's, when that is the leftmost pile whose
            // top exceeds x: testing the previous pile too keeps the subsequence increasing
            // when x is smaller than the previous element.
            if (previous >= 0 && previous + 1 < n && !above(top(previous), x) &&
                above(top(previous + 1), x)) {
                found = previous + 1;
            } else {
                found = Search_foo::bsearch([&](int64_t i) { return above(top(i), x) ? 1 : -1; }, 0,
                                            n - 1);
            }
        }
        if (!found) {
            back[k] = n > 0 ? top(n - 1) : -1;
            previous = -1;
            plinth::Dequeue::push_back(piles, k);
        } else {
            back[k] = *found > 0 ? top(*found - 1) : -1;
            previous = *found;
            plinth::Dequeue::set_exn(piles, *found, k);
        }
    }
    std::vector<T> r;
    for (int64_t k = top(plinth::Dequeue::length(piles) - 1); k >= 0; k = back[k]) {
        r.push_back(a[k]);
    }
    std::reverse(r.begin(), r.end());
    return r;
}

// A key seen through a pointer, so that the matcher's tables and work never copy keys; it
// compares, and hashes, as the key itself.
template <typename K>
struct key_ref {
    const K* p;
    friend auto operator<=>(const key_ref& x, const key_ref& y) { return *x.p <=> *y.p; }
    friend bool operator==(const key_ref& x, const key_ref& y) { return *x.p == *y.p; }
    friend void hash_fold(plinth::Hash::state& s, const key_ref& k) { hash_fold(s, *k.p); }
};

// Small integer ids for the keys of the old array, equal keys (by the structural hash and
// order) sharing one; a key of the new array absent from the old one gets -1, since it can
// never be unique in both. Each key is hashed once, so the regions work on ids.
struct key_ids {
    std::vector<int64_t> a;
    std::vector<int64_t> b;
    int64_t count = 0;
};

// Open addressing with linear probing over at least twice as many slots as old keys, each
// slot holding a hash and the id whose first key stands for it.
template <typename K>
key_ids ids_of(const std::vector<key_ref<K>>& a, const std::vector<key_ref<K>>& b) {
    struct slot {
        int64_t hash = 0;
        int64_t id = -1;  // -1: empty
    };
    const size_t mask = std::bit_ceil(std::max<size_t>(2 * a.size(), 2)) - 1;
    std::vector<slot> slots(mask + 1);
    std::vector<key_ref<K>> first;
    first.reserve(a.size());
    auto slot_of = [&](const key_ref<K>& k, int64_t h) -> slot& {
        size_t at = static_cast<size_t>(h) & mask;
        while (slots[at].id >= 0 &&
               (slots[at].hash != h || plinth::Polymorphic_compare::compare(
                                           first[static_cast<size_t>(slots[at].id)], k) != 0)) {
            at = (at + 1) & mask;
        }
        return slots[at];
    };
    key_ids ids;
    ids.a.reserve(a.size());
    for (const key_ref<K>& k : a) {
        const int64_t h = plinth::Hash::hash_value(k);
        slot& s = slot_of(k, h);
        if (s.id < 0) {
            s = {h, ids.count++};
            first.push_back(k);
        }
        ids.a.push_back(s.id);
    }
    ids.b.reserve(b.size());
    for (const key_ref<K>& k : b) {
        ids.b.push_back(slot_of(k, plinth::Hash::hash_value(k)).id);
    }
    return ids;
}

// The pairs of positions of the ids that occur once in a[alo, ahi) and once in b[blo, bhi),
// in increasing new position. One table serves every region of a matching: an entry counts
// only for the region that wrote it, so nothing is cleared in between.
class uniqueness_table {
public:
    explicit uniqueness_table(int64_t ids) : slots_(static_cast<size_t>(ids)) {}
    std::vector<match> unique_pairs(const std::vector<int64_t>& a, int64_t alo, int64_t ahi,
                                    const std::vector<int64_t>& b, int64_t blo, int64_t bhi);

private:
    struct slot {
        int64_t region = -1;
        // The old position, -1 once the id repeats there.
        int64_t i = 0;
        // The new position, -1 before the id is met there, -2 once it repeats.
        int64_t j = -1;
    };
    std::vector<slot> slots_;
    int64_t region_ = -1;
};

// The matcher over ids, `equal_keys(i, j)` telling whether old element i and new element j
// are equal by the caller's compare and `same_keys(i, j)` whether they are structurally equal.
template <typename Equal, typename Same>
std::vector<match> matches_of(Equal&& equal_keys, Same&& same_keys, const key_ids& ids) {
    const std::vector<int64_t>& a = ids.a;
    const std::vector<int64_t>& b = ids.b;
    uniqueness_table uniques(ids.count);
    std::vector<match> found;
    // A region to match, or (when `run`) the diagonal matches (alo + k, blo + k) for
    // k < ahi - alo, added when the work reaches them.
    struct work {
        bool run;
        int64_t alo, blo, ahi, bhi;
    };
    std::vector<work> stack;
    std::vector<work> region_work;
    // An empty region adds nothing and is never queued.
    auto push_region = [&](std::vector<work>& into, int64_t alo, int64_t blo, int64_t ahi,
                           int64_t bhi) {
        if (alo < ahi && blo < bhi) {
            into.push_back({false, alo, blo, ahi, bhi});
        }
    };
    push_region(stack, 0, 0, static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()));
    while (!stack.empty()) {
        work w = stack.back();
        stack.pop_back();
        if (w.run) {
            for (int64_t k = 0; k < w.ahi - w.alo; ++k) {
                found.emplace_back(w.alo + k, w.blo + k);
            }
            continue;
        }
        const int64_t alo = w.alo;
        const int64_t blo = w.blo;
        const int64_t ahi = w.ahi;
        const int64_t bhi = w.bhi;
        std::vector<match> anchors =
            longest_increasing_subsequence(uniques.unique_pairs(a, alo, ahi, b, blo, bhi));
        if (!anchors.empty()) {
            // Each gap before the anchor that closes it, then the tail: queued in that order
            // and pushed reversed.
            region_work.clear();
            int64_t last_a = alo - 1;
            int64_t last_b = blo - 1;
            for (auto [ap, bp] : anchors) {
                if (ap != last_a + 1 || bp != last_b + 1) {
                    push_region(region_work, last_a + 1, last_b + 1, ap, bp);
                } else if (!region_work.empty() && region_work.back().run &&
                           region_work.back().ahi == ap && region_work.back().bhi == bp) {
                    // Adjacent anchors make one run, so the work stays as small as the gaps.
                    ++region_work.back().ahi;
                    ++region_work.back().bhi;
                    last_a = ap;
                    last_b = bp;
                    continue;
                }
                region_work.push_back({true, ap, bp, ap + 1, bp + 1});
                last_a = ap;
                last_b = bp;
            }
            push_region(region_work, last_a + 1, last_b + 1, ahi, bhi);
            stack.insert(stack.end(), region_work.rbegin(), region_work.rend());
        } else if (equal_keys(alo, blo)) {
            int64_t i = alo;
            int64_t j = blo;
            while (i < ahi && j < bhi && equal_keys(i, j)) {
                found.emplace_back(i, j);
                ++i;
                ++j;
            }
            push_region(stack, i, j, ahi, bhi);
        } else if (equal_keys(ahi - 1, bhi - 1)) {
            int64_t na = ahi - 1;
            int64_t nb = bhi - 1;
            while (na > alo && nb > blo && same_keys(na - 1, nb - 1)) {
                --na;
                --nb;
            }
            stack.push_back({true, na, nb, ahi, bhi});
            push_region(stack, alo, blo, na, nb);
        }
    }
    return found;
}

template <typename K>
std::vector<key_ref<K>> refs_of(const std::vector<K>& a) {
    std::vector<key_ref<K>> r;
    r.reserve(a.size());
    for (const K& x : a) {
        r.push_back({&x});
    }
    return r;
}

template <typename K, typename Compare>
std::vector<match> matches_of_refs(Compare& compare, const std::vector<key_ref<K>>& a,
                                   const std::vector<key_ref<K>>& b) {
    return matches_of(
        [&](int64_t i, int64_t j) { return compare(*a[i].p, *b[j].p) == 0; },
        [&](int64_t i, int64_t j) { return plinth::Polymorphic_compare::compare(a[i], b[j]) == 0; },
        ids_of(a, b));
}

template <typename K, typename Compare>
std::vector<match> matches(Compare&& compare, const std::vector<K>& a, const std::vector<K>& b) {
    return matches_of_refs(compare, refs_of(a), refs_of(b));
}

// The matches of the keys `transform` gives. A transform that returns a reference is read in
// place; one that returns a value is stored first.
template <typename T, typename Transform, typename Compare>
std::vector<match> transformed_matches(Transform& transform, Compare& compare,
                                       const std::vector<T>& a, const std::vector<T>& b) {
    using R = std::invoke_result_t<Transform&, const T&>;
    using K = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R>) {
        auto refs = [&](const std::vector<T>& xs) {
            std::vector<key_ref<K>> r;
            r.reserve(xs.size());
            for (const T& x : xs) {
                r.push_back({&transform(x)});
            }
            return r;
        };
        return matches_of_refs(compare, refs(a), refs(b));
    } else {
        auto keys = [&](const std::vector<T>& xs) {
            std::vector<K> r;
            r.reserve(xs.size());
            for (const T& x : xs) {
                r.push_back(transform(x));
            }
            return r;
        };
        return matches(compare, keys(a), keys(b));
    }
}

// The ranges covering both arrays, first range first.
template <typename T, typename Transform, typename Compare>
std::vector<Range::t<T>> get_ranges_rev(Transform& transform, Compare& compare,
                                        const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<Range::t<T>> ranges;
    int64_t i = 0;
    int64_t j = 0;
    for (const Matching_block::t& m : get_matching_blocks(transform, compare, a, b)) {
        if (m.old_start < i || m.new_start < j) {
            continue;
        }
        if (i < m.old_start && j < m.new_start) {
            ranges.push_back(Range::Replace<T>{slice(a, i, m.old_start), slice(b, j, m.new_start)});
        } else if (i < m.old_start) {
            ranges.push_back(Range::Old<T>{slice(a, i, m.old_start)});
        } else if (j < m.new_start) {
            ranges.push_back(Range::New<T>{slice(b, j, m.new_start)});
        }
        if (m.length > 0) {
            Range::Same<T> same;
            same.pairs.reserve(m.length);
            for (int64_t k = 0; k < m.length; ++k) {
                same.pairs.emplace_back(a[m.old_start + k], b[m.new_start + k]);
            }
            ranges.push_back(std::move(same));
        }
        i = m.old_start + m.length;
        j = m.new_start + m.length;
    }
    return ranges;
}

template <typename T, typename F>
std::vector<Hunk::t<T>> concat_map_ranges(const std::vector<Hunk::t<T>>& hunks, F&& f) {
    std::vector<Hunk::t<T>> r;
    r.reserve(hunks.size());
    for (const Hunk::t<T>& h : hunks) {
        Hunk::t<T> g{h.old_start, h.old_size, h.new_start, h.new_size, {}};
        for (const Range::t<T>& x : h.ranges) {
            for (Range::t<T>& y : f(x)) {
                g.ranges.push_back(std::move(y));
            }
        }
        r.push_back(std::move(g));
    }
    return r;
}

// The hunks without the other side's ranges, a replacement keeping this side's elements.
template <typename T>
std::vector<Hunk::t<T>> one_side(const std::vector<Hunk::t<T>>& hunks, bool old_side) {
    return concat_map_ranges(hunks, [old_side](const Range::t<T>& r) {
        bool other_side = old_side ? std::holds_alternative<Range::New<T>>(r)
                                   : std::holds_alternative<Range::Old<T>>(r);
        if (other_side) {
            return std::vector<Range::t<T>>{};
        }
        if (const auto* p = std::get_if<Range::Replace<T>>(&r)) {
            return old_side ? std::vector<Range::t<T>>{Range::Old<T>{p->old_elements}}
                            : std::vector<Range::t<T>>{Range::New<T>{p->new_elements}};
        }
        return std::vector<Range::t<T>>{r};
    });
}

template <typename T>
Range::Same<T> same_slice(const Range::Same<T>& s, int64_t i, int64_t j) {
    return Range::Same<T>{slice(s.pairs, i, j)};
}

}  // namespace detail

template <typename T>
bool Hunk::all_same(const t<T>& h) {
    return std::all_of(h.ranges.begin(), h.ranges.end(), [](const Range::t<T>& r) {
        return std::holds_alternative<Range::Same<T>>(r);
    });
}

template <typename T, typename Transform, typename Compare>
std::vector<Matching_block::t> get_matching_blocks(Transform&& transform, Compare&& compare,
                                                   const std::vector<T>& a,
                                                   const std::vector<T>& b) {
    std::vector<Matching_block::t> blocks =
        detail::collapse_sequences(detail::transformed_matches(transform, compare, a, b));
    blocks.push_back({static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()), 0});
    return blocks;
}

template <typename T>
double ratio(const std::vector<T>& a, const std::vector<T>& b) {
    auto n = detail::matches(
        [](const T& x, const T& y) { return plinth::Polymorphic_compare::compare(x, y); }, a, b);
    return 2.0 * static_cast<double>(n.size()) / static_cast<double>(a.size() + b.size());
}

template <typename T, typename Transform, typename Compare>
std::vector<Hunk::t<T>> get_hunks(Transform&& transform, Compare&& compare, int64_t context,
                                  const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<Range::t<T>> ranges = detail::get_ranges_rev(transform, compare, a, b);
    if (context < 0) {
        return {Hunk::t<T>{1, static_cast<int64_t>(a.size()), 1, static_cast<int64_t>(b.size()),
                           std::move(ranges)}};
    }
    int64_t old_start = 0;
    int64_t new_start = 0;
    if (!ranges.empty()) {
        if (auto* s = std::get_if<Range::Same<T>>(&ranges.front())) {
            auto n = static_cast<int64_t>(s->pairs.size());
            int64_t from = std::max<int64_t>(0, n - context);
            ranges.front() = detail::same_slice(*s, from, n);
            old_start = new_start = from;
        }
    }
    int64_t old_stop = old_start;
    int64_t new_stop = new_start;
    std::vector<Hunk::t<T>> hunks;
    std::vector<Range::t<T>> gathered;
    auto close = [&] {
        hunks.push_back(Hunk::t<T>{old_start + 1, old_stop - old_start, new_start + 1,
                                   new_stop - new_start, std::move(gathered)});
        gathered.clear();
    };
    size_t i = 0;
    while (i < ranges.size()) {
        bool last = i + 1 == ranges.size();
        Range::t<T>& r = ranges[i];
        if (auto* o = std::get_if<Range::Old<T>>(&r)) {
            old_stop += static_cast<int64_t>(o->elements.size());
        } else if (auto* n = std::get_if<Range::New<T>>(&r)) {
            new_stop += static_cast<int64_t>(n->elements.size());
        } else if (auto* p = std::get_if<Range::Replace<T>>(&r)) {
            old_stop += static_cast<int64_t>(p->old_elements.size());
            new_stop += static_cast<int64_t>(p->new_elements.size());
        } else if (auto* s = std::get_if<Range::Same<T>>(&r)) {
            auto n = static_cast<int64_t>(s->pairs.size());
            if (last) {
                int64_t k = std::min(n, context);
                gathered.push_back(detail::same_slice(*s, 0, k));
                old_stop += k;
                new_stop += k;
                close();
                return hunks;
            }
            if (n > 2 * context) {
                int64_t old_next = old_stop + n - context;
                int64_t new_next = new_stop + n - context;
                gathered.push_back(detail::same_slice(*s, 0, context));
                old_stop += context;
                new_stop += context;
                close();
                old_start = old_stop = old_next;
                new_start = new_stop = new_next;
                // The range's last `context` pairs open the next hunk.
                r = detail::same_slice(*s, n - context, n);
                continue;
            }
            old_stop += n;
            new_stop += n;
        } else {
            throw parenlib::Assert_failure("patience_diff", __LINE__, 0);
        }
        gathered.push_back(std::move(r));
        ++i;
    }
    close();
    return hunks;
}

template <typename T>
void print_ranges(const Hunk::t<T>& h) {
    namespace Out = plinth::Out_channel;
    for (const Range::t<T>& r : h.ranges) {
        std::string label;
        if (const auto* s = std::get_if<Range::Same<T>>(&r)) {
            label = parenlib::format("sam %i", static_cast<int64_t>(s->pairs.size()));
        } else if (std::holds_alternative<Range::Old<T>>(r)) {
            label = "old";
        } else if (const auto* n = std::get_if<Range::New<T>>(&r)) {
            label = parenlib::format("new %i", static_cast<int64_t>(n->elements.size()));
        } else if (std::holds_alternative<Range::Replace<T>>(r)) {
            label = "rep";
        } else {
            label = "uni";
        }
        Out::output_string(Out::stdout_(), "\n");
        Out::flush(Out::stdout_());
        Out::output_string(Out::stdout_(), label + "\n");
        Out::flush(Out::stdout_());
    }
}

template <typename T>
bool all_same(const std::vector<Hunk::t<T>>& hunks) {
    return hunks.empty() || std::any_of(hunks.begin(), hunks.end(),
                                        [](const Hunk::t<T>& h) { return Hunk::all_same(h); });
}

template <typename T>
std::vector<Hunk::t<T>> unified(const std::vector<Hunk::t<T>>& hunks) {
    return detail::concat_map_ranges(hunks, [](const Range::t<T>& r) {
        if (const auto* p = std::get_if<Range::Replace<T>>(&r)) {
            return std::vector<Range::t<T>>{Range::Old<T>{p->old_elements},
                                            Range::New<T>{p->new_elements}};
        }
        return std::vector<Range::t<T>>{r};
    });
}

template <typename T>
std::vector<Hunk::t<T>> old_only(const std::vector<Hunk::t<T>>& hunks) {
    return detail::one_side(hunks, true);
}

template <typename T>
std::vector<Hunk::t<T>> new_only(const std::vector<Hunk::t<T>>& hunks) {
    return detail::one_side(hunks, false);
}

template <typename T>
std::vector<segment<T>> merge(const std::vector<std::vector<T>>& sequences) {
    namespace Hashtbl = plinth::Plinth_hashtbl;
    const auto n = static_cast<int64_t>(sequences.size());
    if (n == 0) {
        return {};
    }
    if (n == 1) {
        return {Shared<T>{sequences[0]}};
    }
    auto structural = [](const T& x, const T& y) {
        return plinth::Polymorphic_compare::compare(x, y);
    };
    // Position in sequence 0 -> (sequence - 1, position there), newest first.
    auto positions = Hashtbl::Poly::create<int64_t, std::vector<detail::match>>({.size = 0});
    for (int64_t k = 1; k < n; ++k) {
        for (auto [p, q] : detail::matches(structural, sequences[0], sequences[k])) {
            Hashtbl::change(positions, p, [&](std::optional<std::vector<detail::match>> l) {
                std::vector<detail::match> r{{k - 1, q}};
                if (l) {
                    r.insert(r.end(), l->begin(), l->end());
                }
                return std::optional(std::move(r));
            });
        }
    }
    std::vector<std::vector<int64_t>> common;
    Hashtbl::iter(positions, [&](int64_t p, const std::vector<detail::match>& pairs) {
        if (static_cast<int64_t>(pairs.size()) != n - 1) {
            return;
        }
        std::vector<detail::match> sorted = pairs;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int64_t> l{p};
        for (auto [k, q] : sorted) {
            l.push_back(q);
        }
        common.push_back(std::move(l));
    });
    std::sort(common.begin(), common.end());
    std::vector<segment<T>> out;
    std::vector<int64_t> at(n, 0);
    auto divergent = [&](auto&& stop) {
        Divergent<T> d;
        for (int64_t i = 0; i < n; ++i) {
            d.sequences.push_back(detail::slice(sequences[i], at[i], stop(i)));
        }
        out.push_back(std::move(d));
    };
    for (const auto& [starts, length] : detail::collapse_multi_sequences(common)) {
        if (starts != at) {
            divergent([&](int64_t i) { return starts[i]; });
        }
        out.push_back(Shared<T>{detail::slice(sequences[0], starts[0], starts[0] + length)});
        for (int64_t i = 0; i < n; ++i) {
            at[i] = starts[i] + length;
        }
    }
    bool rest = false;
    for (int64_t i = 0; i < n; ++i) {
        rest = rest || at[i] < static_cast<int64_t>(sequences[i].size());
    }
    if (rest) {
        divergent([&](int64_t i) { return static_cast<int64_t>(sequences[i].size()); });
    }
    return out;
}

}  // namespace plinth_extended::Patience_diff
