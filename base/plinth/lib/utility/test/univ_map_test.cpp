/*
 * Exercises typed keys over one shared map type, from the constructors that wrap a value up to the
 * keys with defaults, folds and lists. Updates return new maps, so tests keep using an earlier map
 * after deriving others from it. The later tests check two promises: a change answers from the map
 * it was given even if its callback clears the caller's variable, and adding to a list key does
 * not slow down as the list grows.
 */
#include "base/plinth/lib/utility/univ_map.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace plinth {
namespace {

// Each call draws a fresh id, so two calls with the same name yield two unrelated keys.
Univ_map::Key::t<int64_t> int_key(const std::string& name) {
    return Univ_map::Key::create<int64_t>(name, parenlib::Conv::sexp_of_int);
}

TEST(Univ, ConstructorProjectsOnlyWhatItEmbedded) {
    // Name, type and converter are all equal here, so only the separate `create` calls tell the
    // two constructors apart. A mismatch yields an empty optional, not an error.
    auto a = Univ::Constr::create<int64_t>("same", parenlib::Conv::sexp_of_int);
    auto b = Univ::Constr::create<int64_t>("same", parenlib::Conv::sexp_of_int);
    Univ::embedded e = Univ::Constr::emb(a, int64_t{7});
    EXPECT_EQ(Univ::Constr::prj(a, e), 7);
    EXPECT_EQ(Univ::Constr::prj(b, e), std::nullopt);
    EXPECT_EQ(Univ::Constr::prj(a, Univ::create(a, int64_t{8}).embedded), 8);
    EXPECT_EQ(Univ::match_(Univ::create(b, int64_t{9}), a), std::nullopt);
}

TEST(UnivMap, FindsOnlyThroughItsOwnKey) {
    auto a = int_key("same");
    auto b = int_key("same");
    Univ_map::t m = Univ_map::set(Univ_map::set(Univ_map::empty(), a, int64_t{1}), b, int64_t{2});
    EXPECT_EQ(Univ_map::find(m, a), 1);
    EXPECT_EQ(Univ_map::find(m, b), 2);
    // The names tie, so the output falls back on creation order: `a` with 1, then `b` with 2.
    EXPECT_EQ(parenlib::Sexp::to_string(Univ_map::sexp_of_t(m)), "((same 1)(same 2))");
    EXPECT_TRUE(Univ_map::is_empty(Univ_map::empty()));
    EXPECT_EQ(Univ_map::find(Univ_map::empty(), a), std::nullopt);
}

TEST(UnivMap, PrintsSortedByName) {
    auto size = int_key("size");
    auto foo = Univ_map::Key::create<double>("foo", parenlib::Conv::sexp_of_float);
    // `size` is both created and bound first, so seeing `foo` first in the output shows that names
    // decide the order.
    Univ_map::t m = Univ_map::set(Univ_map::set(Univ_map::empty(), size, int64_t{15}), foo, 13.25);
    EXPECT_EQ(parenlib::Sexp::to_string(Univ_map::sexp_of_t(m)), "((foo 13.25)(size 15))");
}

TEST(UnivMap, AddChangeAndTheirFailures) {
    auto k = int_key("k");
    Univ_map::add_result added = Univ_map::add(Univ_map::empty(), k, int64_t{1});
    ASSERT_TRUE(std::holds_alternative<Univ_map::Ok>(added));
    Univ_map::t m = std::get<Univ_map::Ok>(added).value;
    EXPECT_EQ(Univ_map::find(m, k), 1);
    EXPECT_TRUE(std::holds_alternative<Univ_map::Duplicate>(Univ_map::add(m, k, int64_t{2})));
    // Runs `f` and returns the message of the Failure it throws, or "none" when it returns
    // normally. An exception of another type passes through and fails the test.
    auto failure = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const parenlib::Failure& e) {
            return e.message();
        }
        return std::string("none");
    };
    EXPECT_EQ(failure([&] { Univ_map::add_exn(m, k, int64_t{2}); }),
              "Univ_map.add_exn on existing key k");
    EXPECT_EQ(failure([&] { Univ_map::find_exn(Univ_map::empty(), k); }),
              "Univ_map.find_exn on unknown key k");
    EXPECT_EQ(
        failure([&] { Univ_map::change_exn(Univ_map::empty(), k, [](int64_t x) { return x; }); }),
        "Univ_map.change_exn on unknown key k");
    // Ignores the old value and returns nothing, which asks `change` to remove the key.
    auto none = [](std::optional<int64_t>) { return std::optional<int64_t>(); };
    Univ_map::t e = Univ_map::empty();
    EXPECT_TRUE(Univ_map::is_empty(Univ_map::change(e, k, none)));
    EXPECT_FALSE(Univ_map::mem(Univ_map::change(m, k, none), k));
    // `m` still binds `k` to 1 despite the removal above, since that produced a separate map; 1 +
    // 1 gives 2.
    EXPECT_EQ(Univ_map::find(Univ_map::change_exn(m, k, [](int64_t x) { return x + 1; }), k), 2);
}

TEST(UnivMap, KeysWithDefaultsFoldsAndLists) {
    // The key is unbound, so the callback receives the default 1, and its negation is what gets
    // stored.
    auto d = Univ_map::With_default::Key::create<int64_t>(1, "d", parenlib::Conv::sexp_of_int);
    EXPECT_EQ(
        Univ_map::With_default::find(
            Univ_map::With_default::change(Univ_map::empty(), d, [](int64_t x) { return -x; }), d),
        -1);
    // The initial 5 stands in for an unbound key, and the first add folds onto it: 5 + 3 = 8.
    auto f = Univ_map::With_fold::Key::create<int64_t, int64_t>(
        5, [](int64_t acc, int64_t x) { return acc + x; }, "f", parenlib::Conv::sexp_of_int);
    EXPECT_EQ(Univ_map::With_fold::find(Univ_map::empty(), f), 5);
    EXPECT_EQ(
        Univ_map::With_fold::find(Univ_map::With_fold::add(Univ_map::empty(), f, int64_t{3}), f),
        8);
    auto l = Univ_map::Multi::Key::create<int64_t>("l", parenlib::Conv::sexp_of_int);
    using v = std::vector<int64_t>;
    EXPECT_EQ(Univ_map::Multi::find(Univ_map::empty(), l), v{});
    EXPECT_EQ(Univ_map::Multi::find(Univ_map::Multi::add(Univ_map::empty(), l, int64_t{1}), l),
              v{1});
    Univ_map::t m = Univ_map::Multi::set(Univ_map::empty(), l, v{2, 3});
    // The parentheses keep the macro from splitting the braced list at its comma. A vector passed
    // to `set` keeps its order, so its first element counts as the most recent.
    EXPECT_EQ(Univ_map::Multi::find(m, l), (v{2, 3}));
    m = Univ_map::Multi::change(m, l, [](v xs) {
        for (int64_t& x : xs) {
            x = -x;
        }
        return xs;
    });
    EXPECT_EQ(Univ_map::Multi::find(m, l), (v{-2, -3}));
    EXPECT_EQ(parenlib::Sexp::to_string(Univ_map::sexp_of_t(m)), "((l(-2 -3)))");
}

// The changes answer from the map they were handed, even when their function empties the
// caller's variable, the very one they were handed: the other keys stay.
TEST(UnivMap, ChangesAnswerFromTheMapTheyWereHanded) {
    using parenlib::Sexp::to_string;
    // The keys named "k" have different ids, and each row binds at most one of them, so the
    // expected texts show a single `k` entry.
    auto k = int_key("k");
    auto other = int_key("other");
    auto d = Univ_map::With_default::Key::create<int64_t>(0, "k", parenlib::Conv::sexp_of_int);
    auto f = Univ_map::With_fold::Key::create<int64_t, int64_t>(
        0, [](int64_t acc, int64_t x) { return acc + x; }, "k", parenlib::Conv::sexp_of_int);
    auto l = Univ_map::Multi::Key::create<int64_t>("k", parenlib::Conv::sexp_of_int);
    using v = std::vector<int64_t>;
    // Each row binds its own key "k" to 1 (the list key to (1)) beside "other", calls one change
    // whose function empties `m` (the variable handed to the change), and renders the result.
    struct row {
        const char* name;
        std::function<Univ_map::t(Univ_map::t& m)> bind;
        // Takes the map by non-const reference so that the callback inside can overwrite the same
        // variable that the change received.
        std::function<Univ_map::t(Univ_map::t& m)> change;
        const char* expected;
    };
    const std::vector<row> rows = {
        {"change to a value", [&](Univ_map::t& m) { return Univ_map::set(m, k, int64_t{1}); },
         [&](Univ_map::t& m) {
             return Univ_map::change(m, k, [&](std::optional<int64_t> x) {
                 m = Univ_map::empty();
                 // `x` is the callback's own copy, so it stays readable after `m` has been
                 // emptied.
                 return std::optional<int64_t>(*x + 1);
             });
         },
         "((k 2)(other 7))"},
        {"change to none", [&](Univ_map::t& m) { return Univ_map::set(m, k, int64_t{1}); },
         [&](Univ_map::t& m) {
             return Univ_map::change(m, k, [&](std::optional<int64_t>) {
                 m = Univ_map::empty();
                 return std::optional<int64_t>();
             });
         },
         "((other 7))"},
        {"change of an unbound key to none", [](Univ_map::t& m) { return m; },
         [&](Univ_map::t& m) {
             // With no old value and none returned, the result is the held map itself. Reading `m`
             // again after the callback would give an empty map and lose `other`.
             return Univ_map::change(m, k, [&](std::optional<int64_t>) {
                 m = Univ_map::empty();
                 return std::optional<int64_t>();
             });
         },
         "((other 7))"},
        {"change_exn", [&](Univ_map::t& m) { return Univ_map::set(m, k, int64_t{1}); },
         [&](Univ_map::t& m) {
             return Univ_map::change_exn(m, k, [&](int64_t x) {
                 m = Univ_map::empty();
                 return x + 1;
             });
         },
         "((k 2)(other 7))"},
        {"With_default.change",
         [&](Univ_map::t& m) { return Univ_map::With_default::set(m, d, int64_t{1}); },
         [&](Univ_map::t& m) {
             return Univ_map::With_default::change(m, d, [&](int64_t x) {
                 m = Univ_map::empty();
                 return x + 1;
             });
         },
         "((k 2)(other 7))"},
        {"With_fold.change",
         [&](Univ_map::t& m) { return Univ_map::With_fold::set(m, f, int64_t{1}); },
         [&](Univ_map::t& m) {
             return Univ_map::With_fold::change(m, f, [&](int64_t x) {
                 m = Univ_map::empty();
                 return x + 1;
             });
         },
         "((k 2)(other 7))"},
        {"Multi.change", [&](Univ_map::t& m) { return Univ_map::Multi::set(m, l, v{1}); },
         [&](Univ_map::t& m) {
             return Univ_map::Multi::change(m, l, [&](v xs) {
                 m = Univ_map::empty();
                 // Appending puts 2 at the oldest end, so the stored list prints as (1 2).
                 xs.push_back(2);
                 return xs;
             });
         },
         "((k(1 2))(other 7))"},
    };
    for (const row& r : rows) {
        Univ_map::t m = Univ_map::set(Univ_map::empty(), other, int64_t{7});
        m = r.bind(m);
        const Univ_map::t changed = r.change(m);
        EXPECT_EQ(to_string(Univ_map::sexp_of_t(changed)), r.expected) << r.name;
        // An empty `m` proves that the callback ran and did clear the variable; without this check
        // a row could pass without testing anything.
        EXPECT_TRUE(Univ_map::is_empty(m)) << r.name;
    }
}

// Each add copies or moves the added value a bounded number of times, whatever the key holds
// already, and leaves the map it was given as it was.
TEST(UnivMap, MultiAddsCostTheSameHoweverManyValuesAreHeld) {
    using parenlib::test::counted;
    constexpr int64_t n = 20'000;
    auto l = Univ_map::Multi::Key::create<counted>(
        "l", [](const counted& c) { return parenlib::Conv::sexp_of_int(c.v); });
    Univ_map::t m = Univ_map::empty();
    // The tally is static and shared by all `counted` objects, so it is reset just before the loop
    // it measures.
    counted::transfers = 0;
    for (int64_t i = 0; i < n; ++i) {
        m = Univ_map::Multi::add(m, l, counted(i));
    }
    // Six transfers per add allow 120,000 in total. Copying the held values on each add would take
    // 0 + 1 + ... + 19,999, nearly 200 million. The check comes before `find`, which copies the
    // whole list into a vector.
    EXPECT_LE(counted::transfers, 6 * n);
    Univ_map::t more = Univ_map::Multi::add(m, l, counted(n));
    std::vector<counted> held = Univ_map::Multi::find(m, l);
    // `more` was derived from `m`, yet `m` must still hold n values with n - 1 in front; only
    // `more` starts with n.
    ASSERT_EQ(static_cast<int64_t>(held.size()), n);
    EXPECT_EQ(held.front().v, n - 1);
    EXPECT_EQ(held.back().v, 0);
    EXPECT_EQ(Univ_map::Multi::find(more, l).front().v, n);
}

}  // namespace
}  // namespace plinth
