/*
 * Exercises a table that finds each entry through a caller-supplied function from key to an
 * integer index below a fixed count. The tests pin error texts and visiting order, compare random
 * operations with a std::map, and check that a key function which raises or changes its answer
 * cannot leave the table half changed. Small helpers supply a ten-key table and turn a raised
 * error into text. Two tests turn on the debug_checks flag, which belongs to the namespace and not
 * to one table, and turn it off at their end.
 */
#include "base/plinth/lib/utility/bounded_int_table.hpp"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/call_trap.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace T = Bounded_int_table;
using Table = T::t<int64_t, std::string>;

// Keys serve as their own index, so the valid keys are 0 to 9.
Table ten() {
    return T::create<int64_t, std::string>(10, [](const int64_t& k) { return k; });
}

// The rendering of the error `f` raises.
std::string error_of(const std::function<void()>& f) {
    // Only Info::Exn is turned into text. An exception of another kind passes through and fails
    // the calling test.
    try {
        f();
    } catch (const Info::Exn& e) {
        return Error::to_string_hum(e.info());
    }
    // A missing raise comes back as ordinary text, so it shows up as a mismatch in the caller's
    // EXPECT_EQ.
    return "no error";
}

TEST(BoundedIntTable, CreateAndRangeErrors) {
    EXPECT_EQ(
        error_of([] { T::create<int64_t, std::string>(-1, [](const int64_t& k) { return k; }); }),
        "num_keys must be nonnegative: -1");
    // The count is printed as given, past the native int too.
    for (const auto& [n, text] :
         {std::pair<int64_t, std::string>{INT64_MIN, "-9223372036854775808"},
          {-(int64_t{1} << 62) - 1, "-4611686018427387905"}}) {
        // The second count is -(2^62) - 1, one below the smallest value a 63-bit signed integer
        // can hold.
        EXPECT_EQ(error_of([n] {
                      T::create<int64_t, std::string>(n, [](const int64_t& k) { return k; });
                  }),
                  "num_keys must be nonnegative: " + text);
    }
    // Zero keys is a valid size, and length counts entries, not possible keys, so it is 0 even for
    // a table of 10000.
    for (int64_t n : {0, 1, 10000}) {
        EXPECT_EQ(T::length(T::create<int64_t, std::string>(n, [](const int64_t& k) { return k; })),
                  0);
    }
    Table t = ten();
    EXPECT_EQ(error_of([&] { T::find(t, int64_t{-1}); }),
              "key's index out of range: (-1 -1(Should_be_between_0_and 9))");
    // Remove refuses a key outside the range, while an absent key inside the range is accepted
    // silently, as the next test shows.
    EXPECT_EQ(error_of([&] { T::remove(t, int64_t{10}); }),
              "key's index out of range: (10 10(Should_be_between_0_and 9))");
    for (int64_t k = 0; k < 10; ++k) {
        EXPECT_EQ(T::find(t, k), std::nullopt);
    }
}

TEST(BoundedIntTable, AddSetRemoveAndOrders) {
    T::debug_checks = true;
    Table t = ten();
    T::add_exn(t, int64_t{0}, std::string("zero"));
    EXPECT_EQ(T::length(t), 1);
    EXPECT_EQ(T::find(t, int64_t{0}), "zero");
    EXPECT_EQ(T::to_alist(t), (std::vector<std::pair<int64_t, std::string>>{{0, "zero"}}));
    // std::get throws if add returned its other alternative, so this checks both that the key was
    // reported as a duplicate and that the report carries the data already stored.
    EXPECT_EQ(std::get<T::Duplicate<std::string>>(T::add(t, int64_t{0}, std::string("x"))).data,
              "zero");
    EXPECT_EQ(error_of([&] { T::add_exn(t, int64_t{0}, std::string("bad")); }),
              "Bounded_int_table.add_exn of key whose index is already present: (0 0)");
    T::remove(t, int64_t{0});
    EXPECT_TRUE(T::keys(t).empty());
    // Removing a key that is already gone must not raise.
    T::remove(t, int64_t{0});
    for (int64_t k : {1, 2, 3}) {
        T::set(t, k, std::to_string(k));
    }
    std::vector<int64_t> visited;
    T::iter(t, [&](const int64_t& k, const std::string&) { visited.push_back(k); });
    EXPECT_EQ(visited, (std::vector<int64_t>{1, 2, 3}));
    // keys lists the entries in the reverse of the order in which iter visits them.
    EXPECT_EQ(T::keys(t), (std::vector<int64_t>{3, 2, 1}));
    T::remove(t, int64_t{1});
    visited.clear();
    T::iter(t, [&](const int64_t& k, const std::string&) { visited.push_back(k); });
    // Order does not survive a removal: with 1 gone, the last entry takes its place, so 1, 2, 3
    // becomes 3, 2.
    EXPECT_EQ(visited, (std::vector<int64_t>{3, 2}));
    // No conversion for the data was given to create, and the text shows an underscore in its
    // place.
    EXPECT_EQ(error_of([&] { T::find_exn(t, int64_t{7}); }),
              "Bounded_int_table.find_exn got unknown key: (7((2 _)(3 _)))");
    EXPECT_EQ(T::find_or_add(t, int64_t{7}, [] { return std::string("seven"); }), "seven");
    // The key is present by now, so the stored value is returned and the callback's "other" is
    // not.
    EXPECT_EQ(T::find_or_add(t, int64_t{7}, [] { return std::string("other"); }), "seven");
    // A new entry goes last, so iter's order is now 3, 2, 7. The printed form has it reversed, as
    // keys does: 7, 2, 3, which is not sorted.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(T::sexp_of_t(
                  parenlib::Conv::sexp_of_int,
                  [](const std::string& s) { return parenlib::Sexp::atom(s); }, t)),
              "((7 seven)(2 2)(3 3))");
    // The fold appends in iter's order: "3", then "2", then "seven".
    EXPECT_EQ(
        T::fold(t, std::string(),
                [](const int64_t&, const std::string& d, std::string acc) { return acc + d; }),
        "32seven");
    T::debug_checks = false;
}

TEST(BoundedIntTable, KeysSharingAnIndexAreOneKey) {
    auto t = T::create<int64_t, int64_t>(1, [](const int64_t&) { return int64_t{0}; });
    T::set(t, int64_t{13}, int64_t{1});
    // Both keys map to index 0, so this set replaces the entry made for 13, key included.
    T::set(t, int64_t{14}, int64_t{2});
    EXPECT_EQ(T::keys(t), std::vector<int64_t>{14});
}

// Random operations against a map of the same bindings.
TEST(BoundedIntTable, ModelTest) {
    T::debug_checks = true;
    auto t = T::create<int64_t, int64_t>(32, [](const int64_t& k) { return k; });
    std::map<int64_t, int64_t> model;
    // A fixed seed makes a failing step repeatable.
    Plinth_random::State::t rng = Plinth_random::State::make({42});
    for (int step = 0; step < 2000; ++step) {
        int64_t k = Plinth_random::State::int_(rng, 32);
        switch (Plinth_random::State::int_(rng, 4)) {
        case 0:
            T::set(t, k, int64_t{step});
            model[k] = step;
            break;
        case 1:
            T::remove(t, k);
            model.erase(k);
            break;
        case 2: {
            // add must succeed in just the cases where emplace inserts. On a duplicate emplace
            // keeps the old value, so a table that overwrote it would drift from the model.
            bool fresh = std::holds_alternative<T::Ok>(T::add(t, k, int64_t{step}));
            EXPECT_EQ(fresh, model.emplace(k, step).second);
            break;
        }
        default:
            EXPECT_EQ(T::find(t, k), model.count(k) ? std::optional(model[k]) : std::nullopt);
        }
        ASSERT_EQ(T::length(t), static_cast<int64_t>(model.size()));
    }
    auto alist = T::to_alist(t);
    // Loading the list into a map sorts it, so only the bindings are compared and not the table's
    // own order.
    EXPECT_EQ((std::map<int64_t, int64_t>(alist.begin(), alist.end())), model);
    T::debug_checks = false;
}

TEST(BoundedIntTable, InvariantFailureShowsTheRecord) {
    auto t = T::create<int64_t, int64_t>(2, [](const int64_t& k) { return k; });
    T::set(t, int64_t{1}, int64_t{5});
    // The count is set to 2 by hand while one entry exists, which breaks the record on purpose.
    t.length = 2;
    std::string e = error_of([&] { T::invariant(t); });
    EXPECT_EQ(e.rfind("invariant failed: ", 0), 0u) << e;
    EXPECT_NE(e.find("((num_keys 2)(sexp_of_key())(key_to_int <fun>)(length 2)"), std::string::npos)
        << e;
    // Slot 0 is empty and slot 1 holds key 1. Its defined_entries_index is 0 because it was the
    // first entry added.
    EXPECT_NE(e.find("(entries_by_key(()(((key 1)(data _)(defined_entries_index 0)))))"),
              std::string::npos)
        << e;
}

TEST(BoundedIntTable, KeyToIntIsCalledOncePerChange) {
    // Each change on a table of keys 0..7 holding 1, 3 and 5, with key_to_int raising at its
    // first, middle and last call, or answering out of range after its first answer: a raise
    // leaves the table as it was, a second answer is never used, and the table works on.
    struct op {
        const char* name;
        std::function<void(T::t<int64_t, std::string>&)> run;
        // The contents expected when the operation succeeds on the fixture's 1, 3 and 5.
        std::map<int64_t, std::string> done;
    };
    const op ops[] = {
        {"add",
         [](auto& t) { T::add(t, int64_t{2}, std::string("two")); },
         {{1, "one"}, {2, "two"}, {3, "three"}, {5, "five"}}},
        {"set of a present key",
         [](auto& t) { T::set(t, int64_t{3}, std::string("THREE")); },
         {{1, "one"}, {3, "THREE"}, {5, "five"}}},
        {"set of an absent key",
         [](auto& t) { T::set(t, int64_t{7}, std::string("seven")); },
         {{1, "one"}, {3, "three"}, {5, "five"}, {7, "seven"}}},
        {"find_or_add",
         [](auto& t) { T::find_or_add(t, int64_t{0}, [] { return std::string("zero"); }); },
         {{0, "zero"}, {1, "one"}, {3, "three"}, {5, "five"}}},
        {"remove of the first entry",
         [](auto& t) { T::remove(t, int64_t{1}); },
         {{3, "three"}, {5, "five"}}},
        {"remove of the last entry",
         [](auto& t) { T::remove(t, int64_t{5}); },
         {{1, "one"}, {3, "three"}}},
    };
    test::call_trap trap;
    bool drifting = false;
    int64_t answers = 0;
    // Trap and drift are off while the three entries go in. The second arm(0) starts the count
    // afresh, so that trap.calls later covers the operation alone.
    auto fixture = [&] {
        trap.arm(0);
        drifting = false;
        auto t = T::create<int64_t, std::string>(8, [&](const int64_t& k) {
            trap.tick();
            // answers advances only while drifting. For key 2 the first answer is 2 and each later
            // one is 1002, far outside 0 to 7.
            return drifting && answers++ > 0 ? k + 1000 : k;
        });
        T::add_exn(t, int64_t{1}, std::string("one"));
        T::add_exn(t, int64_t{3}, std::string("three"));
        T::add_exn(t, int64_t{5}, std::string("five"));
        trap.arm(0);
        return t;
    };
    auto contents = [](const T::t<int64_t, std::string>& t) {
        std::map<int64_t, std::string> out;
        T::iter(t, [&out](int64_t k, const std::string& d) { out.emplace(k, d); });
        // emplace ignores a repeated key, so an entry visited twice would make the map smaller
        // than the table's length.
        EXPECT_EQ(static_cast<int64_t>(out.size()), T::length(t));
        return out;
    };
    for (const op& o : ops) {
        SCOPED_TRACE(o.name);
        int64_t total = 0;
        {
            auto t = fixture();
            o.run(t);
            total = trap.calls;
        }
        // With a total of 3 this raises at calls 1, 2 and 3. With a total of 1 all three passes
        // raise at the same call.
        for (int64_t at : {int64_t{1}, (total + 1) / 2, total}) {
            auto t = fixture();
            const auto before = contents(t);
            trap.arm(at);
            EXPECT_THROW(o.run(t), test::trapped);
            trap.arm(0);
            T::invariant(t);
            EXPECT_EQ(contents(t), before);
            // The same table, not a fresh one, must now carry out the operation that failed.
            o.run(t);
            T::invariant(t);
            EXPECT_EQ(contents(t), o.done);
        }
        auto t = fixture();
        drifting = true;
        answers = 0;
        o.run(t);
        // Drift ends before the checks, so any key lookups made there get the true index.
        drifting = false;
        T::invariant(t);
        EXPECT_EQ(contents(t), o.done);
    }
}

}  // namespace
}  // namespace plinth
