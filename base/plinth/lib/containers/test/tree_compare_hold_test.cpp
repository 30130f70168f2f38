// The operations of maps and sets that compare keys hold the trees they were handed: a
// comparison may remove the key it was handed from the caller's variable, empty it or bind it
// to another value, and the operation still answers, and builds, what it would have from the
// value handed.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/containers/test/walk_hold_support.hpp"

namespace plinth::tree_compare_hold_test {
namespace {

using test_support::expect_walks_hold;
using test_support::walk_disturbance;
using test_support::walk_hook;
using test_support::walk_row;
using ints = std::vector<int64_t>;

// Keys and elements run from 0 to 299, so n_bound itself is the smallest non-negative key that is
// absent.
constexpr int64_t n_bound = 300;

// What the next comparison calls with its first operand, once.
walk_hook on_compare;

// Integers whose comparison runs `on_compare` first.
struct Hooked_desc : test_support::Int_desc {
    // The hook is moved out of `on_compare` before it runs. A hook that removes a key compares
    // keys itself, and those nested comparisons must find `on_compare` empty or they would run the
    // hook again. The local copy also keeps the function alive while it executes.
    static int compare(const t& a, const t& b) {
        if (on_compare) {
            const walk_hook hook = std::exchange(on_compare, nullptr);
            hook(a);
        }
        return test_support::int_compare(a, b);
    }
};
using Hooked = Comparator::Make<Hooked_desc>;

// Runs `op` with the hook armed for its first comparison.
template <typename Op>
auto armed(const walk_hook& hook, Op&& op) {
    // The result is returned by value, so what the caller records does not depend on the variable
    // that the hook changed.
    on_compare = hook;
    auto r = op();
    // Disarms a hook that `op` never reached, so it cannot fire in a later comparison outside the
    // operation under test.
    on_compare = nullptr;
    return r;
}

// ---- maps: key k bound to 10k + 1 ----

using M = Plinth_map::t<int64_t, int64_t, Hooked>;

// Builds a new map for keys 0 to 299, with 7 bound to 71, for instance. Nothing is armed at this
// point, so the comparisons made while building are plain ones.
M make_map() {
    std::vector<std::pair<int64_t, int64_t>> l;
    for (int64_t k = 0; k < n_bound; ++k) {
        l.emplace_back(k, 10 * k + 1);
    }
    return Plinth_map::of_alist_exn(Hooked::comparator(), l);
}
void put(ints& out, const M& m) {
    Plinth_map::iter(m, [&](int64_t k, int64_t d) { out.insert(out.end(), {k, d}); });
}
// Folds an optional binding into one number: 151 bound to 1511 gives 151000 + 1511 = 152511. An
// absent binding gives -1, which no binding of make_map can produce, since its keys and data are
// not negative.
void put(ints& out, const std::optional<std::pair<int64_t, int64_t>>& b) {
    out.push_back(b.has_value() ? b->first * 1000 + b->second : -1);
}

// Each row runs one operation on `m` with the hook armed and writes the answer to `out`. The hook
// reaches the same `m` through a disturbance, so the variable changes while the operation is still
// comparing keys.
TEST(TreeCompareHold, MapOperationsHoldTheMapHanded) {
    const std::vector<walk_row<M>> rows = {
        {"add",
         [](M& m, const walk_hook& hook, ints& out) {
             // Key 77 is already bound, so the result still has 300 bindings and only the datum of
             // 77 changes, from 771 to -5.
             put(out, armed(hook, [&] { return Plinth_map::add(m, int64_t{77}, int64_t{-5}); }));
         }},
        {"add of a new key",
         [](M& m, const walk_hook& hook, ints& out) {
             // Key 300 is absent, so this takes the path that grows the tree, to 301 bindings.
             put(out, armed(hook, [&] { return Plinth_map::add(m, n_bound, int64_t{-5}); }));
         }},
        {"remove",
         [](M& m, const walk_hook& hook, ints& out) {
             put(out, armed(hook, [&] { return Plinth_map::remove(m, int64_t{77}); }));
         }},
        {"find",
         [](M& m, const walk_hook& hook, ints& out) {
             // An empty answer makes value() throw, so a key lost to the disturbance cannot pass
             // unnoticed. The datum expected for 200 is 2001.
             out.push_back(armed(hook, [&] { return Plinth_map::find(m, int64_t{200}); }).value());
         }},
        {"find_exn",
         [](M& m, const walk_hook& hook, ints& out) {
             out.push_back(armed(hook, [&] { return Plinth_map::find_exn(m, int64_t{3}); }));
         }},
        {"mem",
         [](M& m, const walk_hook& hook, ints& out) {
             out.push_back(armed(hook, [&] { return Plinth_map::mem(m, int64_t{299}); }));
         }},
        {"next_key",
         [](M& m, const walk_hook& hook, ints& out) {
             put(out, armed(hook, [&] { return Plinth_map::next_key(m, int64_t{150}); }));
         }},
        {"prev_key",
         [](M& m, const walk_hook& hook, ints& out) {
             put(out, armed(hook, [&] { return Plinth_map::prev_key(m, int64_t{150}); }));
         }},
        {"rank",
         [](M& m, const walk_hook& hook, ints& out) {
             // Keys start at 0 without gaps, so 250 keys lie below 250 and its rank is 250 as
             // well.
             out.push_back(armed(hook, [&] { return Plinth_map::rank(m, int64_t{250}); }).value());
         }},
        {"range_to_alist",
         [](M& m, const walk_hook& hook, ints& out) {
             // The list comes back by value and lives until the loop ends, and the hook is already
             // disarmed when the first binding is read.
             for (const auto& [k, d] : armed(hook, [&] {
                      return Plinth_map::range_to_alist(m, int64_t{10}, int64_t{20});
                  })) {
                 out.insert(out.end(), {k, d});
             }
         }},
        {"invariants",
         [](M& m, const walk_hook& hook, ints& out) {
             out.push_back(armed(hook, [&] { return Plinth_map::invariants(m); }));
         }},
    };
    // Removal needs comparisons of its own, which works only because Hooked_desc::compare empties
    // the hook before calling it. The key passed in is the first operand of the interrupted
    // comparison.
    const std::vector<walk_disturbance<M>> disturbances = {
        {"removes the key it was handed", [](M& m, int64_t k) { m = Plinth_map::remove(m, k); }},
        {"empties the map",
         [](M& m, int64_t) { m = Plinth_map::empty<int64_t, int64_t>(Hooked::comparator()); }},
        {"binds another map",
         [](M& m, int64_t) {
             // Key -1 lies outside 0 to 299, so the new map has no key in common with the one
             // being searched.
             m = Plinth_map::singleton(Hooked::comparator(), int64_t{-1}, int64_t{-1});
         }},
    };
    expect_walks_hold(rows, disturbances, make_map);
}

// The same check with lists as data. Each key starts with a list of one number, and the row adds a
// second number to the list of 77.
TEST(TreeCompareHold, MapOfListsHoldsTheMapHanded) {
    using ML = Plinth_map::t<int64_t, ints, Hooked>;
    const auto make = [] {
        ML m = Plinth_map::empty<int64_t, ints>(Hooked::comparator());
        for (int64_t k = 0; k < n_bound; ++k) {
            m = Plinth_map::add_multi(m, k, 10 * k + 1);
        }
        return m;
    };
    const std::vector<walk_row<ML>> rows = {
        {"add_multi",
         [](ML& m, const walk_hook& hook, ints& out) {
             ML r = armed(hook, [&] { return Plinth_map::add_multi(m, int64_t{77}, int64_t{-5}); });
             // The key is written before its list, so the output shows which key gained the extra
             // number.
             Plinth_map::iter(r, [&](int64_t k, const ints& d) {
                 out.push_back(k);
                 out.insert(out.end(), d.begin(), d.end());
             });
         }},
    };
    const std::vector<walk_disturbance<ML>> disturbances = {
        {"removes the key it was handed", [](ML& m, int64_t k) { m = Plinth_map::remove(m, k); }},
        {"empties the map",
         [](ML& m, int64_t) { m = Plinth_map::empty<int64_t, ints>(Hooked::comparator()); }},
    };
    expect_walks_hold(rows, disturbances, make);
}

// ---- sets: 0 .. n_bound - 1, and another of the multiples of 3 up to 2 n_bound ----

using S = Plinth_set::t<int64_t, Hooked>;

S make_set() {
    ints l;
    for (int64_t x = 0; x < n_bound; ++x) {
        l.push_back(x);
    }
    return Plinth_set::of_list(Hooked::comparator(), l);
}
// Holds the 200 multiples of 3 from 0 to 597. The 100 below 300 are shared with make_set and the
// other 100 are not, so a union has 400 elements and an intersection 100.
S other_set() {
    ints l;
    for (int64_t x = 0; x < 2 * n_bound; x += 3) {
        l.push_back(x);
    }
    return Plinth_set::of_list(Hooked::comparator(), l);
}
void put(ints& out, const S& s) {
    Plinth_set::iter(s, [&](int64_t x) { out.push_back(x); });
}

TEST(TreeCompareHold, SetOperationsHoldTheSetsHanded) {
    // A binary operation with the caller's set first, then second.
    using binary = std::function<S(const S&, const S&)>;
    // Adds two rows for one operation, with the disturbed set `s` as left and then as right
    // operand, while `o` is out of the hook's reach. The rows capture `op` by copy because they
    // outlive this call. Order matters for diff: `s` minus `o` leaves 200 elements, `o` minus `s`
    // leaves 100.
    const auto both_ways = [](std::vector<walk_row<S>>& rows, const char* first, const char* second,
                              binary op) {
        rows.push_back({first, [op](S& s, const walk_hook& hook, ints& out) {
                            const S o = other_set();
                            put(out, armed(hook, [&] { return op(s, o); }));
                        }});
        rows.push_back({second, [op](S& s, const walk_hook& hook, ints& out) {
                            const S o = other_set();
                            put(out, armed(hook, [&] { return op(o, s); }));
                        }});
    };
    std::vector<walk_row<S>> rows = {
        {"add",
         [](S& s, const walk_hook& hook, ints& out) {
             put(out, armed(hook, [&] { return Plinth_set::add(s, n_bound + 7); }));
         }},
        {"add of a present element",
         [](S& s, const walk_hook& hook, ints& out) {
             put(out, armed(hook, [&] { return Plinth_set::add(s, int64_t{5}); }));
         }},
        {"remove",
         [](S& s, const walk_hook& hook, ints& out) {
             put(out, armed(hook, [&] { return Plinth_set::remove(s, int64_t{77}); }));
         }},
        {"remove of an absent element",
         [](S& s, const walk_hook& hook, ints& out) {
             // Nothing is removed, so the answer equals the set handed in, even though the
             // caller's variable no longer holds that set.
             put(out, armed(hook, [&] { return Plinth_set::remove(s, int64_t{-3}); }));
         }},
        {"mem",
         [](S& s, const walk_hook& hook, ints& out) {
             out.push_back(armed(hook, [&] { return Plinth_set::mem(s, int64_t{299}); }));
         }},
        {"split",
         [](S& s, const walk_hook& hook, ints& out) {
             // The three parts are written in order: 0 to 99, then 1 because 100 is present, then
             // 101 to 299.
             auto r = armed(hook, [&] { return Plinth_set::split(s, int64_t{100}); });
             put(out, r.below);
             out.push_back(r.present);
             put(out, r.above);
         }},
        {"invariants",
         [](S& s, const walk_hook& hook, ints& out) {
             out.push_back(armed(hook, [&] { return Plinth_set::invariants(s); }));
         }},
    };
    both_ways(rows, "union_", "union_, second",
              [](const S& a, const S& b) { return Plinth_set::union_(a, b); });
    both_ways(rows, "inter", "inter, second",
              [](const S& a, const S& b) { return Plinth_set::inter(a, b); });
    both_ways(rows, "diff", "diff, second",
              [](const S& a, const S& b) { return Plinth_set::diff(a, b); });
    // Answers of the set comparisons, with the caller's set first, then second.
    struct answer {
        const char* name;
        // True when the caller's set is the right operand.
        bool second;
        int (*op)(const S&, const S&);
    };
    // Both subset answers are 0: 1 is not a multiple of 3, and 300 is not in 0 to 299.
    const answer answers[] = {
        {"compare_direct", false,
         [](const S& a, const S& b) { return Plinth_set::compare_direct(a, b); }},
        {"compare_direct, second", true,
         [](const S& a, const S& b) { return Plinth_set::compare_direct(a, b); }},
        {"subset", false, [](const S& a, const S& b) { return int{Plinth_set::subset(a, b)}; }},
        {"subset, second", true,
         [](const S& a, const S& b) { return int{Plinth_set::subset(a, b)}; }},
    };
    for (const answer& a : answers) {
        // The answer is captured by copy, so the row does not refer to the loop variable after its
        // iteration.
        rows.push_back({a.name, [a](S& s, const walk_hook& hook, ints& out) {
                            const S o = other_set();
                            out.push_back(
                                armed(hook, [&] { return a.second ? a.op(o, s) : a.op(s, o); }));
                        }});
    }
    const std::vector<walk_disturbance<S>> disturbances = {
        {"removes the element it was handed",
         [](S& s, int64_t x) { s = Plinth_set::remove(s, x); }},
        {"empties the set", [](S& s, int64_t) { s = Plinth_set::empty(Hooked::comparator()); }},
        {"binds another set",
         [](S& s, int64_t) { s = Plinth_set::singleton(Hooked::comparator(), int64_t{-1}); }},
    };
    expect_walks_hold(rows, disturbances, make_set);
}

// A comparison that changes the list of sets being united.
TEST(TreeCompareHold, UnionListTakesTheSetsBeforeComparing) {
    // Computed on the spot, before any hook is set, so these comparisons leave the sets alone. 305
    // is in neither set, which makes 401 elements.
    const auto expected = [] {
        ints out;
        put(out, Plinth_set::add(Plinth_set::union_(make_set(), other_set()), n_bound + 5));
        return out;
    }();
    std::vector<S> sets = {make_set(), other_set(),
                           Plinth_set::singleton(Hooked::comparator(), n_bound + 5)};
    // The first comparison destroys every set in the vector and asks it to give back its buffer.
    // The union can finish only if it took hold of the sets before it began to compare.
    on_compare = [&sets](int64_t) {
        sets.clear();
        sets.shrink_to_fit();
    };
    ints out;
    put(out, Plinth_set::union_list(Hooked::comparator(), sets));
    // The hook refers to the local `sets`, while `on_compare` outlives this test, so it must not
    // stay armed.
    on_compare = nullptr;
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace plinth::tree_compare_hold_test
