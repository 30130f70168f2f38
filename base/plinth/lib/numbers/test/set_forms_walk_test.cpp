// Walks over two sets and the edges of the operations, run against every set form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/numbers/test/set_forms.hpp"

namespace plinth::Plinth_set {
namespace {

using namespace forms_test;

TYPED_TEST_SUITE(SetForms, Forms);

TYPED_TEST(SetForms, Iter2Calls) {
    using F = TypeParam;
    // Turns the callbacks of one walk into strings, so a single comparison checks the kind, the
    // values and the order of the calls.
    auto run = [](const typename F::set& a, const typename F::set& b) {
        std::vector<std::string> calls;
        F::iter2(a, b, [&](const iter2_element<int64_t>& e) {
            // `get_if` gives null unless the variant holds that alternative; once 0 and 1 are
            // ruled out, `get<2>` cannot throw.
            if (auto* l = std::get_if<0>(&e)) {
                calls.push_back("Left " + std::to_string(l->value));
            } else if (auto* r = std::get_if<1>(&e)) {
                calls.push_back("Right " + std::to_string(r->value));
            } else {
                auto& b2 = std::get<2>(e);
                calls.push_back("Both " + std::to_string(b2.first) + " " +
                                std::to_string(b2.second));
            }
        });
        return calls;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(run(F::empty(), F::empty()), V{});
    EXPECT_EQ(run(F::singleton(0), F::empty()), V{"Left 0"});
    EXPECT_EQ(run(F::empty(), F::singleton(0)), V{"Right 0"});
    // The walk merges in increasing order: 0 and 1 are on the left alone, 3 and 4 meet in one call
    // each, and 5 and 6 remain on the right.
    EXPECT_EQ(run(F::of_list({0, 1, 3, 4}), F::of_list({3, 4, 5, 6})),
              (V{"Left 0", "Left 1", "Both 3 3", "Both 4 4", "Right 5", "Right 6"}));
}

TYPED_TEST(SetForms, EdgesOfTheOperations) {
    using F = TypeParam;
    auto e = F::empty();
    auto s = F::of_list(samples);
    EXPECT_EQ(F::choose(e), std::nullopt);
    EXPECT_THROW(F::choose_exn(e), parenlib::Not_found);
    // Which element is chosen is left open; it only has to be a member.
    EXPECT_TRUE(F::mem(s, F::choose_exn(s)));
    EXPECT_EQ(F::min_elt(e), std::nullopt);
    EXPECT_EQ(F::max_elt(e), std::nullopt);
    EXPECT_THROW(F::min_elt_exn(e), Set_min_elt_exn_of_empty_set);
    EXPECT_THROW(F::max_elt_exn(e), Set_max_elt_exn_of_empty_set);
    // Positions count from zero in increasing order, so this also relies on `samples` being sorted
    // and free of duplicates.
    for (int64_t i = 0; i < F::length(s); ++i) {
        EXPECT_EQ(F::find_index(s, i), std::optional<int64_t>(samples[i]));
    }
    EXPECT_EQ(F::find_index(s, -1), std::nullopt);
    EXPECT_EQ(F::find_index(s, F::length(s)), std::nullopt);
    // An index outside 0 to length - 1 removes nothing and raises nothing.
    EXPECT_TRUE(F::equal(F::remove_index(s, -1), s));
    EXPECT_TRUE(F::equal(F::remove_index(s, F::length(s)), s));
    // The pivot 4 appears in neither half; the middle flag reports that it was found.
    EXPECT_EQ(F::split(s, 4), std::make_tuple(ints{1, 2, 3}, true, ints{5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(std::get<1>(F::split(s, 0)));
    // Adds elements until it meets 3, which is left out of the sum. From 0 over `s` that gives 0 +
    // 1 + 2 = 3; over the empty set the callback never runs and the initial 42 comes back.
    auto stop_at = [](int64_t acc, int64_t x) {
        return x == 3 ? continue_or_stop<int64_t>(Stop<int64_t>{acc})
                      : continue_or_stop<int64_t>(Continue<int64_t>{acc + x});
    };
    EXPECT_EQ(F::fold_until(e, int64_t{42}, stop_at), 42);
    EXPECT_EQ(F::fold_until(s, int64_t{0}, stop_at), 3);
    try {
        F::find_exn(s, [](int64_t x) { return x > 100; });
        // Reached only if nothing was thrown; `FAIL` then records the failure and leaves the test.
        // The catch is written out because the message is checked as well as the type.
        FAIL();
    } catch (const parenlib::Failure& f) {
        EXPECT_EQ(f.message(), "Set.find_exn failed to find a matching element");
    }
    struct row {
        ints in, out;
    };
    // The first occurrence of a value stays in place and later ones go, so the result keeps input
    // order and is not sorted.
    const row rows[] = {{{}, {}}, {{5, 5, 5, 5, 5}, {5}}, {{5, 9, 3, 5, 2, 2}, {5, 9, 3, 2}}};
    for (const row& r : rows) {
        EXPECT_EQ(F::stable_dedup_list(r.in), r.out);
    }
}

}  // namespace
}  // namespace plinth::Plinth_set
