/*
 * Compares the deferred map operations with results worked out by plain loops, then pins down the
 * order in which they call the user's function, and last bounds the copies made on large inputs.
 * The functions passed in return determined deferreds, so one `drain` after starting the
 * operations is enough for the results to be read with `peek`.
 */
#include "concurrency/kernel/deferred/deferred_map.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using plinth::unit;

class Deferred_map_test : public nimbic::test::kernel {
protected:
    static auto of(std::vector<std::pair<int64_t, std::string>> l) {
        return plinth::Plinth_map::of_alist_exn(plinth::Int::comparator(), l);
    }
    // Call after `drain`: the peeked optional is dereferenced, so the deferred has to be
    // determined by then.
    template <typename M>
    static std::vector<std::pair<int64_t, std::string>> alist(const Deferred::t<M>& d) {
        EXPECT_TRUE(Deferred::is_determined(d));
        return plinth::Plinth_map::to_alist(*Deferred::peek(d));
    }
};

using L = std::vector<std::pair<int64_t, std::string>>;
using S = std::optional<std::string>;

TEST_F(Deferred_map_test, AgreesWithTheSynchronousOperations) {
    const L three{{1, "one"}, {2, "two"}, {3, "three"}};
    // Both modes must give the same maps; only the timing of the calls may differ, and that is not
    // looked at here.
    for (Deferred::how h : {Deferred::how::Sequential, Deferred::how::Parallel}) {
        // The empty map covers the case where the function has no element to be called on.
        for (const L& l : {L{}, three}) {
            auto m = of(l);
            auto mapped = Deferred::Map::map(
                m, [](const std::string& v) { return Deferred::return_(v + "zzz"); }, h);
            auto mapi = Deferred::Map::mapi(
                m,
                [](int64_t k, const std::string& v) {
                    return Deferred::return_(std::to_string(k) + v);
                },
                h);
            auto filtered = Deferred::Map::filter(
                m,
                [](int64_t k, const std::string& v) {
                    // Uses the key for one binding and the value for another, so both arguments
                    // have to arrive correctly: 1 and 2 stay, 3 goes.
                    return Deferred::return_(k == 1 || v == "two");
                },
                h);
            // An empty optional removes the binding, so "one" disappears and the others keep their
            // value.
            auto fm = Deferred::Map::filter_map(
                m, [](const std::string& v) { return Deferred::return_(v == "one" ? S() : S(v)); },
                h);
            // Key 3 is on both sides, 4 only on the right, and 1 and 2 only on the left, so one
            // call covers the three kinds of element.
            auto merged = Deferred::Map::merge(
                m, of({{3, "x"}, {4, "y"}}),
                [](int64_t,
                   const plinth::Plinth_map::Tree0::merge_element<std::string, std::string>& e) {
                    // Alternative 2 holds the pair of data for a key present in both maps; key 3
                    // gives "three" + "x" = "threex".
                    if (const auto* b = std::get_if<2>(&e)) {
                        return Deferred::return_(S(b->first + b->second));
                    }
                    return Deferred::return_(S(std::visit(
                        [](const auto& x) -> std::string {
                            // The visitor is compiled for every alternative, including the pair,
                            // which has no `value`. The other branch exists only for that, since
                            // the pair has already returned above.
                            if constexpr (requires { x.value; }) {
                                return x.value;
                            } else {
                                return "";
                            }
                        },
                        e)));
                },
                h);
            drain();
            // The expected lists are built in the order of `l`, which is ascending by key, as
            // `to_alist` is expected to give them.
            L expect_map, expect_mapi, expect_filter, expect_fm;
            for (const auto& [k, v] : l) {
                expect_map.push_back({k, v + "zzz"});
                expect_mapi.push_back({k, std::to_string(k) + v});
                if (k == 1 || v == "two") {
                    expect_filter.push_back({k, v});
                }
                if (v != "one") {
                    expect_fm.push_back({k, v});
                }
            }
            EXPECT_EQ(alist(mapped), expect_map);
            EXPECT_EQ(alist(mapi), expect_mapi);
            EXPECT_EQ(alist(filtered), expect_filter);
            EXPECT_EQ(alist(fm), expect_fm);
            // With an empty left map the merge is just the right one.
            EXPECT_EQ(alist(merged), l.empty()
                                         ? L({{3, "x"}, {4, "y"}})
                                         : L({{1, "one"}, {2, "two"}, {3, "threex"}, {4, "y"}}));
        }
    }
}

TEST_F(Deferred_map_test, OrderOfApplicationAndFolds) {
    auto m = of({{1, "one"}, {2, "two"}, {3, "three"}});
    std::vector<int64_t> keys;
    // The returned deferred is ignored, as only the recorded order of the calls matters.
    Deferred::Map::filter_mapi(m, [&keys](int64_t k, const std::string&) {
        keys.push_back(k);
        return Deferred::return_(S());
    });
    int64_t sum = 0;
    Deferred::Map::iter(m, [&sum](int64_t k, const std::string&) {
        sum += k;
        return Deferred::unit_();
    });
    // Puts the new binding in front of the accumulator, so the text reads from the last binding
    // applied back to the first.
    auto step = [](int64_t k, const std::string& v, const std::string& acc) {
        return Deferred::return_(std::to_string(k) + v + acc);
    };
    // Ascending: "1one", then "2two1one", then "3three2two1one". `fold_right` starts at key 3 and
    // so ends with key 1 in front.
    auto left = Deferred::Map::fold(m, std::string(), step);
    auto right = Deferred::Map::fold_right(m, std::string(), step);
    auto changed = Deferred::Map::change(m, int64_t{2}, [](const S& v) {
        return Deferred::return_(v ? S("Some " + *v) : S("None"));
    });
    // On an absent key the function gets an empty optional, and returning a value adds the
    // binding.
    auto added = Deferred::Map::change(of({}), int64_t{1}, [](const S& v) {
        return Deferred::return_(v ? S("Some " + *v) : S("None"));
    });
    drain();
    // In the default mode the greatest key is visited first, the reverse of `fold`.
    EXPECT_EQ(keys, (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(sum, 6);
    EXPECT_EQ(Deferred::peek(left), "3three2two1one");
    EXPECT_EQ(Deferred::peek(right), "1one2two3three");
    EXPECT_EQ(alist(changed), (L{{1, "one"}, {2, "Some two"}, {3, "three"}}));
    EXPECT_EQ(alist(added), (L{{1, "None"}}));
}

// Large maps and lists cost work in proportion to their size: `f` once per element, in the
// order each operation gives, and each datum copied or moved a bounded number of times.
TEST_F(Deferred_map_test, LargeCollectionsCostLinearWork) {
    using parenlib::test::counted;
    constexpr int64_t n = 100'000;
    std::vector<std::pair<int64_t, counted>> bindings;
    for (int64_t k = 0; k < n; ++k) {
        // Keys are made in strictly increasing order, which the unchecked constructor below relies
        // on.
        bindings.emplace_back(k, counted(k));
    }
    auto m = plinth::Plinth_map::of_sorted_array_unchecked(plinth::Int::comparator(), bindings);
    // Both ways of running build the records alike; the default one is measured.
    counted::transfers = 0;
    // Starts at the last key because `map`, too, goes from the greatest key down.
    int64_t next = n - 1;
    int64_t out_of_order = 0;
    auto doubled = Deferred::Map::map(m, [&](const counted& c) {
        // A mismatch adds one, and `next` moves on either way, so it also counts the calls: after
        // exactly n of them it is -1.
        out_of_order += c.v != next--;
        return Deferred::return_(2 * c.v);
    });
    drain();
    EXPECT_EQ(next, -1);
    EXPECT_EQ(out_of_order, 0);
    // Three transfers per datum, 300,000 in all, whatever the depth of the tree.
    EXPECT_LE(counted::transfers, 3 * n);
    ASSERT_TRUE(Deferred::is_determined(doubled));
    EXPECT_EQ(plinth::Plinth_map::length(*Deferred::peek(doubled)), n);
    EXPECT_EQ(plinth::Plinth_map::find(*Deferred::peek(doubled), int64_t{7}), 14);

    // The list's map, over fewer elements: a quadratic one would still move them hundreds of
    // millions of times.
    constexpr int64_t k = 20'000;
    std::vector<counted> xs;
    for (int64_t i = 0; i < k; ++i) {
        xs.emplace_back(i);
    }
    // Reset here so that filling `xs`, with its reallocations, is not counted.
    counted::transfers = 0;
    next = 0;
    auto copied = Deferred::List::map(xs, [&](const counted& c) {
        // The list's map goes forward, so the expected value now counts up from 0. `out_of_order`
        // carries on from the zero checked above.
        out_of_order += c.v != next++;
        return Deferred::return_(counted(c.v));
    });
    drain();
    EXPECT_EQ(out_of_order, 0);
    // Six transfers per element, 120,000 in all; copying the results so far at every step would
    // take about k * k / 2 = 200 million.
    EXPECT_LE(counted::transfers, 6 * k);
    ASSERT_TRUE(Deferred::is_determined(copied));
    EXPECT_EQ(Deferred::peek(copied)->at(k - 1).v, k - 1);
}

}  // namespace
