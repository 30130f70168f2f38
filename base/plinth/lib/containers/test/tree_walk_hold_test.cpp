// The walks of maps, sets and their bare trees hold what they walk: their function may remove
// the binding it was handed from the caller's variable, empty it or bind it to another value,
// and the walk still sees exactly the original bindings, in order, and answers the same.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/containers/test/walk_hold_support.hpp"

namespace plinth::tree_walk_hold_test {
namespace {

using test_support::expect_walks_hold;
using test_support::Int;
using test_support::walk_disturbance;
using test_support::walk_hook;
using test_support::walk_row;
using ints = std::vector<int64_t>;

// Maps bind the keys 0 to 299 and sets hold the same numbers, so -3 and 300 serve below as absent
// keys.
constexpr int64_t n_bound = 300;

// ---- maps: key k bound to 10k + 1 ----

using M = Plinth_map::t<int64_t, int64_t, Int>;
using Tree = Plinth_map::Tree0::t<int64_t, int64_t>;
using merged = Plinth_map::merge_element<int64_t, int64_t>;

// Gives each key a datum from which the key can be worked out again, as key_of does: 7 is bound to
// 71.
M make_map() {
    std::vector<std::pair<int64_t, int64_t>> l;
    for (int64_t k = 0; k < n_bound; ++k) {
        l.emplace_back(k, 10 * k + 1);
    }
    return Plinth_map::of_alist_exn(Int::comparator(), l);
}
// Writes key and datum side by side, so a result is compared on both and on its order.
void put(ints& out, const M& m) {
    Plinth_map::iter(m, [&](int64_t k, int64_t d) { out.insert(out.end(), {k, d}); });
}
// The key of a datum.
int64_t key_of(int64_t d) {
    // Whole division drops the final 1, so 71 gives 7. This holds for data made by make_map and
    // lets walks that pass only the datum still tell the hook which key they are at.
    return d / 10;
}

// In each walk the function calls the hook first and only then records what it was handed, so the
// recorded values are read after the caller's variable has changed. The answer of the walk, where
// it has one, is written after them.
TEST(TreeWalkHold, MapWalksSeeTheMapTheyWereHanded) {
    using Plinth_map::Both;
    const std::vector<walk_row<M>> rows = {
        {"iter",
         [](M& m, const walk_hook& hook, ints& out) {
             Plinth_map::iter(m, [&](const int64_t& k, const int64_t& d) {
                 // `k` and `d` are references that are read again after this call, so the walk
                 // must keep what they refer to alive while the hook removes the binding or
                 // replaces the map.
                 hook(k);
                 out.insert(out.end(), {k, d});
             });
         }},
        {"fold",
         [](M& m, const walk_hook& hook, ints& out) {
             // The fold runs to its end before push_back stores the result, so the sum follows the
             // bindings in `out`. It is 10 * 44850 + 300 = 448800.
             out.push_back(Plinth_map::fold(m, int64_t{0},
                                            [&](const int64_t& k, const int64_t& d, int64_t acc) {
                                                hook(k);
                                                out.insert(out.end(), {k, d});
                                                return acc + d;
                                            }));
         }},
        {"fold_right",
         [](M& m, const walk_hook& hook, ints& out) {
             // The sum is the same from either end, so the recorded bindings are what shows the
             // direction of the walk.
             out.push_back(Plinth_map::fold_right(
                 m, int64_t{0}, [&](const int64_t& k, const int64_t& d, int64_t acc) {
                     hook(k);
                     out.insert(out.end(), {k, d});
                     return acc + d;
                 }));
         }},
        {"map",
         [](M& m, const walk_hook& hook, ints& out) {
             // The whole walk is done before `put` starts, so `out` has the data seen first and
             // the new map after them. The datum 71 becomes 72.
             put(out, Plinth_map::map(m, [&](const int64_t& d) {
                     hook(key_of(d));
                     out.push_back(d);
                     return d + 1;
                 }));
         }},
        {"mapi",
         [](M& m, const walk_hook& hook, ints& out) {
             // The new datum is 9k + 1, so key 7 gets 71 - 7 = 64.
             put(out, Plinth_map::mapi(m, [&](const int64_t& k, const int64_t& d) {
                     hook(k);
                     out.insert(out.end(), {k, d});
                     return d - k;
                 }));
         }},
        {"filter",
         [](M& m, const walk_hook& hook, ints& out) {
             // Keeps the 100 multiples of 3, so the walk both keeps and drops bindings while the
             // variable changes.
             put(out, Plinth_map::filter(m, [&](const int64_t& k, const int64_t& d) {
                     hook(k);
                     out.insert(out.end(), {k, d});
                     return k % 3 == 0;
                 }));
         }},
        {"filter_map",
         [](M& m, const walk_hook& hook, ints& out) {
             // Drops the data divisible by 7, the first being 21 at key 2, and negates the others.
             // That removes 43 bindings and leaves 257.
             put(out, Plinth_map::filter_map(m, [&](const int64_t& d) {
                     hook(key_of(d));
                     out.push_back(d);
                     return d % 7 == 0 ? std::optional<int64_t>() : std::optional<int64_t>(-d);
                 }));
         }},
        {"filter_mapi",
         [](M& m, const walk_hook& hook, ints& out) {
             // Keeps the even keys with their data doubled: 4 goes from 41 to 82, and 5 is
             // dropped.
             put(out, Plinth_map::filter_mapi(m, [&](const int64_t& k, const int64_t& d) {
                     hook(k);
                     out.insert(out.end(), {k, d});
                     return k % 2 == 0 ? std::optional<int64_t>(d * 2) : std::nullopt;
                 }));
         }},
        {"for_all",
         [](M& m, const walk_hook& hook, ints& out) {
             // The smallest datum is 1, so the test holds for each one and the walk has no reason
             // to stop before the last binding.
             out.push_back(Plinth_map::for_all(m, [&](const int64_t& d) {
                 hook(key_of(d));
                 out.push_back(d);
                 return d > 0;
             }));
         }},
        {"exists",
         [](M& m, const walk_hook& hook, ints& out) {
             // No datum is negative, so the search finds nothing and has to look at the whole map.
             out.push_back(Plinth_map::exists(m, [&](const int64_t& d) {
                 hook(key_of(d));
                 out.push_back(d);
                 return d < 0;
             }));
         }},
        {"iter2 of the map with itself",
         [](M& m, const walk_hook& hook, ints& out) {
             // Both arguments are the variable that the hook changes, so the walk has to hold two
             // trees against one disturbance.
             Plinth_map::iter2(m, m, [&](const int64_t& k, const merged& e) {
                 hook(k);
                 // A key of the map is present on both sides, so the element has to be a Both. If
                 // one side had lost the key, std::get would throw.
                 const auto& b = std::get<Both<int64_t, int64_t>>(e);
                 out.insert(out.end(), {k, b.first, b.second});
             });
         }},
        {"merge of the map with itself",
         [](M& m, const walk_hook& hook, ints& out) {
             put(out, Plinth_map::merge(m, m, [&](const int64_t& k, const merged& e) {
                     hook(k);
                     const auto& b = std::get<Both<int64_t, int64_t>>(e);
                     out.insert(out.end(), {k, b.first});
                     // Adds the two equal data, so key 7 gets 71 + 71 = 142.
                     return std::optional<int64_t>(b.first + b.second);
                 }));
         }},
        {"fold_range_inclusive",
         [](M& m, const walk_hook& hook, ints& out) {
             // Counts the calls instead of adding data. Both ends belong to the range, which gives
             // 250 - 17 + 1 = 234.
             out.push_back(Plinth_map::fold_range_inclusive(
                 m, int64_t{17}, int64_t{250}, int64_t{0},
                 [&](const int64_t& k, const int64_t& d, int64_t acc) {
                     hook(k);
                     out.insert(out.end(), {k, d});
                     return acc + 1;
                 }));
         }},
        {"compare_direct of the map with itself",
         [](M& m, const walk_hook& hook, ints& out) {
             // The function is handed two data and no key, so the hook gets its key from key_of.
             // Returning 0 calls the pair equal, so no datum decides the order early.
             out.push_back(Plinth_map::compare_direct(
                 [&](const int64_t& a, const int64_t& b) {
                     hook(key_of(a));
                     out.insert(out.end(), {a, b});
                     return 0;
                 },
                 m, m));
         }},
        {"equal of the map with itself",
         [](M& m, const walk_hook& hook, ints& out) {
             // Returning true for each pair gives the comparison no reason to stop at a datum.
             out.push_back(Plinth_map::equal(
                 [&](const int64_t& a, const int64_t& b) {
                     hook(key_of(a));
                     out.insert(out.end(), {a, b});
                     return true;
                 },
                 m, m));
         }},
        {"change that keeps the key",
         [](M& m, const walk_hook& hook, ints& out) {
             // The function gets no key, so the hook is told 150 outright. Reading `*d` relies on
             // 150 being bound in the map handed in; its datum goes from 1501 to 1506.
             put(out, Plinth_map::change(m, int64_t{150}, [&](std::optional<int64_t> d) {
                     hook(150);
                     return std::optional<int64_t>(*d + 5);
                 }));
         }},
        {"change that removes the key",
         [](M& m, const walk_hook& hook, ints& out) {
             // The empty answer unbinds 150. In the first disturbance the hook has just removed
             // the same key from the caller's variable, and the result must still be the other 299
             // bindings of the original.
             put(out, Plinth_map::change(m, int64_t{150}, [&](std::optional<int64_t>) {
                     hook(150);
                     return std::optional<int64_t>();
                 }));
         }},
        {"change of an absent key that binds none",
         [](M& m, const walk_hook& hook, ints& out) {
             // The key is absent and stays so, which means the answer is the original map, given
             // back after the caller's variable may have let go of it.
             put(out, Plinth_map::change(m, int64_t{-3}, [&](std::optional<int64_t>) {
                     hook(-3);
                     return std::optional<int64_t>();
                 }));
         }},
    };
    // These run inside the walk's function. They range from a map that differs by one binding to
    // one that has nothing in common with the original.
    const std::vector<walk_disturbance<M>> disturbances = {
        {"removes the key it was handed", [](M& m, int64_t k) { m = Plinth_map::remove(m, k); }},
        {"empties the map",
         [](M& m, int64_t) { m = Plinth_map::empty<int64_t, int64_t>(Int::comparator()); }},
        {"binds another map",
         [](M& m, int64_t) {
             m = Plinth_map::singleton(Int::comparator(), int64_t{-1}, int64_t{-1});
         }},
    };
    expect_walks_hold(rows, disturbances, make_map);
}

// The bare tree's own walks, called without the map's hold above them.
TEST(TreeWalkHold, BareMapTreeWalksHoldTheTree) {
    namespace T0 = Plinth_map::Tree0;
    // The functions of the bare tree take the comparison as an argument where a map brings its
    // comparator, and so does the removal among the disturbances below.
    const auto cmp = [](const int64_t& a, const int64_t& b) { return a < b ? -1 : a > b ? 1 : 0; };
    const auto put_tree = [](ints& out, const Tree& t) {
        T0::iter(t, [&](int64_t k, int64_t d) { out.insert(out.end(), {k, d}); });
    };
    // The rows capture `put_tree` and `cmp` by reference; both are locals that live until
    // expect_walks_hold returns.
    const std::vector<walk_row<Tree>> rows = {
        {"mapi",
         [&](Tree& t, const walk_hook& hook, ints& out) {
             // The new datum is 11k + 1, so key 7 gets 71 + 7 = 78.
             put_tree(out, T0::mapi(t, [&](const int64_t& k, const int64_t& d) {
                          hook(k);
                          out.insert(out.end(), {k, d});
                          return d + k;
                      }));
         }},
        {"filter",
         [&](Tree& t, const walk_hook& hook, ints& out) {
             // Drops 1, 5, 9 and so on, 75 keys in all, and keeps 225.
             put_tree(out, T0::filter(
                               t,
                               [&](const int64_t& k, const int64_t& d) {
                                   hook(k);
                                   out.insert(out.end(), {k, d});
                                   return k % 4 != 1;
                               },
                               cmp));
         }},
        {"change that removes the key",
         [&](Tree& t, const walk_hook& hook, ints& out) {
             put_tree(out, T0::change(
                               t, int64_t{77},
                               [&](std::optional<int64_t>) {
                                   hook(77);
                                   return std::optional<int64_t>();
                               },
                               cmp));
         }},
        {"change of an absent key that binds none",
         [&](Tree& t, const walk_hook& hook, ints& out) {
             // 300 is one past the largest key, so the search ends at the right edge of the tree
             // without a match and nothing is bound.
             put_tree(out, T0::change(
                               t, int64_t{n_bound},
                               [&](std::optional<int64_t>) {
                                   hook(n_bound);
                                   return std::optional<int64_t>();
                               },
                               cmp));
         }},
    };
    const std::vector<walk_disturbance<Tree>> disturbances = {
        {"removes the key it was handed", [&](Tree& t, int64_t k) { t = T0::remove(t, k, cmp); }},
        {"empties the tree", [](Tree& t, int64_t) { t = Tree(); }},
    };
    // Takes the tree out of a temporary map that is gone before a row runs, so no map is left that
    // could keep the nodes alive in place of the walk.
    expect_walks_hold(rows, disturbances, [] { return make_map().tree; });
}

// ---- sets of 0 .. n_bound - 1 ----

using S = Plinth_set::t<int64_t, Int>;

// Builds the set of 0 to 299, so an element is also the number of elements before it.
S make_set() {
    ints l;
    for (int64_t x = 0; x < n_bound; ++x) {
        l.push_back(x);
    }
    return Plinth_set::of_list(Int::comparator(), l);
}
void put(ints& out, const S& s) {
    Plinth_set::iter(s, [&](int64_t x) { out.push_back(x); });
}

TEST(TreeWalkHold, SetWalksSeeTheSetTheyWereHanded) {
    using Plinth_set::Continue;
    using Plinth_set::Stop;
    using step = Plinth_set::continue_or_stop<int64_t>;
    // Makes the visitor for walks that want no answer from it. It keeps references to `hook` and
    // `out`, so it must not outlive the row that asked for it.
    const auto seen = [](const walk_hook& hook, ints& out) {
        return [&hook, &out](const int64_t& x) {
            hook(x);
            out.push_back(x);
        };
    };
    const std::vector<walk_row<S>> rows = {
        {"iter",
         [&](S& s, const walk_hook& hook, ints& out) { Plinth_set::iter(s, seen(hook, out)); }},
        {"fold",
         [](S& s, const walk_hook& hook, ints& out) {
             out.push_back(Plinth_set::fold(s, int64_t{0}, [&](int64_t acc, const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return acc + x;
             }));
         }},
        {"fold_right",
         [](S& s, const walk_hook& hook, ints& out) {
             out.push_back(
                 Plinth_set::fold_right(s, int64_t{0}, [&](const int64_t& x, int64_t acc) {
                     hook(x);
                     out.push_back(x);
                     return acc + x;
                 }));
         }},
        {"fold_until",
         [](S& s, const walk_hook& hook, ints& out) {
             // Stops at 240 with the sum so far, which leaves 240 out: 0 to 239 add up to 28680.
             // The element 240 is still recorded, because that happens before the check. The
             // return type is spelled out since the two branches return different types.
             out.push_back(
                 Plinth_set::fold_until(s, int64_t{0}, [&](int64_t acc, const int64_t& x) -> step {
                     hook(x);
                     out.push_back(x);
                     if (x == 240) {
                         return Stop<int64_t>{acc};
                     }
                     return Continue<int64_t>{acc + x};
                 }));
         }},
        {"count",
         [](S& s, const walk_hook& hook, ints& out) {
             // Counts the 100 multiples of 3.
             out.push_back(Plinth_set::count(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x % 3 == 0;
             }));
         }},
        {"exists",
         [](S& s, const walk_hook& hook, ints& out) {
             // No element is negative, so the search runs through the whole set and answers false.
             out.push_back(Plinth_set::exists(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x < 0;
             }));
         }},
        {"for_all",
         [](S& s, const walk_hook& hook, ints& out) {
             out.push_back(Plinth_set::for_all(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x >= 0;
             }));
         }},
        {"find",
         [](S& s, const walk_hook& hook, ints& out) {
             // The hook may have removed 123 from the caller's variable just before the match, and
             // the answer must still be 123. The elements 0 to 123 are recorded before it.
             out.push_back(*Plinth_set::find(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x == 123;
             }));
         }},
        {"find_exn",
         [](S& s, const walk_hook& hook, ints& out) {
             out.push_back(Plinth_set::find_exn(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x == 5;
             }));
         }},
        {"find_map",
         [](S& s, const walk_hook& hook, ints& out) {
             // Only 250 gives a value, so the answer is -250 and the walk has no need to go on to
             // 251.
             out.push_back(*Plinth_set::find_map(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x == 250 ? std::optional<int64_t>(-x) : std::nullopt;
             }));
         }},
        {"iter2 of the set with itself",
         [](S& s, const walk_hook& hook, ints& out) {
             // One variable is passed as both sets, so each element should turn up on both sides,
             // and std::get throws if it does not.
             Plinth_set::iter2(s, s, [&](const Plinth_set::iter2_element<int64_t>& e) {
                 const auto& b = std::get<Plinth_set::Both<int64_t>>(e);
                 hook(b.first);
                 out.insert(out.end(), {b.first, b.second});
             });
         }},
        {"filter",
         [](S& s, const walk_hook& hook, ints& out) {
             // Drops the 60 multiples of 5 and keeps 240 elements.
             put(out, Plinth_set::filter(s, [&](const int64_t& x) {
                     hook(x);
                     out.push_back(x);
                     return x % 5 != 0;
                 }));
         }},
        {"filter_map",
         [](S& s, const walk_hook& hook, ints& out) {
             // The 150 even numbers are halved, which gives 0 to 149. The results are new
             // elements, so the call needs a comparator to order them.
             put(out, Plinth_set::filter_map(Int::comparator(), s, [&](const int64_t& x) {
                     hook(x);
                     out.push_back(x);
                     return x % 2 == 0 ? std::optional<int64_t>(x / 2) : std::nullopt;
                 }));
         }},
        {"map",
         [](S& s, const walk_hook& hook, ints& out) {
             // Four neighbours share each result, 4 to 7 all giving 1, so the 300 results collapse
             // to the 75 elements 0 to 74.
             put(out, Plinth_set::map(Int::comparator(), s, [&](const int64_t& x) {
                     hook(x);
                     out.push_back(x);
                     return x / 4;
                 }));
         }},
        {"partition_tf",
         [](S& s, const walk_hook& hook, ints& out) {
             // The first part gets 1, 4, up to 298, which is 100 elements, and the second part the
             // other 200. Both are written out, so an element lost from either side shows.
             auto [yes, no] = Plinth_set::partition_tf(s, [&](const int64_t& x) {
                 hook(x);
                 out.push_back(x);
                 return x % 3 == 1;
             });
             put(out, yes);
             put(out, no);
         }},
        {"group_by",
         [](S& s, const walk_hook& hook, ints& out) {
             // The function is handed two elements and the hook is told the second. Elements with
             // the same remainder by 4 belong together, which makes four groups of 75.
             for (const S& g : Plinth_set::group_by(s, [&](const int64_t&a, const int64_t&b) {
                      hook(b);
                      out.insert(out.end(), {a, b});
                      return a % 4 == b % 4;
                  })) {
                 put(out, g);
             }
         }},
    };
    // As with the maps, the variable loses one element, all of them, or gets a set whose only
    // element, -1, is not among 0 to 299.
    const std::vector<walk_disturbance<S>> disturbances = {
        {"removes the element it was handed",
         [](S& s, int64_t x) { s = Plinth_set::remove(s, x); }},
        {"empties the set", [](S& s, int64_t) { s = Plinth_set::empty(Int::comparator()); }},
        {"binds another set",
         [](S& s, int64_t) { s = Plinth_set::singleton(Int::comparator(), int64_t{-1}); }},
    };
    expect_walks_hold(rows, disturbances, make_set);
}

// The readers of maps and sets hold the S-expression they were handed: an element reader that
// binds the caller's variable to something else still reads every element.
TEST(TreeWalkHold, ReadersHoldTheExpressionTheyWereHanded) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    const auto cmp = [](const int64_t& a, const int64_t& b) { return a < b ? -1 : a > b ? 1 : 0; };
    // The elements are out of order on purpose of the check below: a sorted result shows that they
    // were all read and then placed by `cmp`.
    parenlib::Sexp::t s = list({atom("3"), atom("1"), atom("2")});
    const auto read = [&](const parenlib::Sexp::t& x) {
        // `x` is part of the expression that `s` held, and it is read only after `s` has been
        // bound to something else. The reader has to keep the whole list alive for this element
        // and for those still to come.
        s = atom("gone");
        return Int::t_of_sexp(x);
    };
    ints set_read;
    Plinth_set::Tree0::iter(Plinth_set::Tree0::t_of_sexp<int64_t>(read, s, cmp),
                            [&](int64_t x) { set_read.push_back(x); });
    EXPECT_EQ(set_read, (ints{1, 2, 3}));
    // The first reader left `s` bound to the atom, so it needs a new expression here, now a list
    // of key and datum pairs.
    s = list({list({atom("2"), atom("20")}), list({atom("1"), atom("10")})});
    ints map_read;
    // The same `read` serves for keys and data, so `s` is already replaced when the first part of
    // the first pair is read. of_tree joins the bare tree with its comparator so that `put` can
    // write it out.
    put(map_read, Plinth_map::of_tree(Int::comparator(), Plinth_map::Tree0::t_of_sexp(
                                                             read, read, s, Int::comparator())));
    EXPECT_EQ(map_read, (ints{1, 10, 2, 20}));
}

}  // namespace
}  // namespace plinth::tree_walk_hold_test
