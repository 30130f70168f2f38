/*
 * Checks type-equality witnesses, the names that produce them, and the representations that
 * compare whole type structures. What a witness relates is fixed in its C++ type, while `same`
 * decides at run time whether one exists and returns an optional. Casting through a witness must
 * give back the very object passed in, so the tests compare addresses as well as values. Two names
 * made separately differ even for one type, and that difference carries through to any
 * representation built on them.
 */
#include "base/plinth/extended/lib/core/type.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Type = plinth_extended::Type;
namespace Equal = Type::Equal;
namespace Name = Type::Name;
namespace Rep = Type::Rep;

// Only equal types have a witness; the others can be named but not made.
static_assert(!std::is_default_constructible_v<Equal::t<int64_t, int64_t>>);
static_assert(!std::is_default_constructible_v<Equal::t<int64_t, std::string>>);
static_assert(
    std::is_same_v<decltype(Equal::symm(Equal::refl<int64_t>())), Equal::t<int64_t, int64_t>>);
// Lifting turns a witness about `char` into one about `std::vector<char>`, without any vector
// being involved.
static_assert(std::is_same_v<decltype(Equal::Lift<std::vector>::f(Equal::refl<char>())),
                             Equal::t<std::vector<char>, std::vector<char>>>);
// Comparing names of two different types still compiles. The result type mentions an equality that
// cannot hold, and the optional is what leaves room for a refusal.
static_assert(std::is_same_v<decltype(Name::same(Name::create<int64_t>(), Name::create<bool>())),
                             std::optional<Equal::t<int64_t, bool>>>);

TEST(TypeEqual, CompositionsOfReflCastToTheSameValue) {
    std::string s = "kept";
    const auto r = Equal::refl<std::string>();
    // With `auto`, the braces deduce an `initializer_list`, which compiles only if all three
    // compositions have exactly the same witness type.
    const auto through = {Equal::symm(r), Equal::trans(r, r), Equal::trans(Equal::symm(r), r)};
    for (const auto& w : through) {
        std::string& same = Equal::cast(w, s);
        // Equal addresses rule out a copy, which a comparison of the text would miss.
        EXPECT_EQ(&same, &s);
    }
    const std::vector<int64_t> l = {1, 2};
    const auto lifted = Equal::Lift<std::vector>::f(Equal::refl<int64_t>());
    EXPECT_EQ(&Equal::cast(lifted, l), &l);
    // A temporary can be cast as well; it lives to the end of the full expression, so the
    // comparison may still read it.
    EXPECT_EQ(Equal::cast(r, std::string("moved")), "moved");
}

TEST(TypeName, SameOnlyForOneName) {
    const auto n = Name::create<int64_t>();
    // A copy keeps the identity of the name it came from, unlike a second call to `create`.
    const auto copy = n;
    const auto w = Name::same(n, copy);
    // Stops the test here if there is no witness, since the lines below dereference it.
    ASSERT_TRUE(w.has_value());
    int64_t x = 42;
    EXPECT_EQ(&Equal::cast(*w, x), &x);
    EXPECT_EQ(Equal::cast(*w, x), 42);
    // Two names made one after the other, also for one type.
    const auto m = Name::create<int64_t>();
    // Both names are for `int64_t`, so only their identity can tell them apart; the check runs in
    // both directions.
    EXPECT_FALSE(Name::same(n, m).has_value());
    EXPECT_FALSE(Name::same(m, n).has_value());
    EXPECT_FALSE(Name::same(n, Name::create<std::string>()).has_value());
}

TEST(TypeRep, SameComparesKindsAndComponents) {
    const auto n = Name::create<int64_t>();
    const auto other = Name::create<int64_t>();
    // Of these four components only the last, the name `n`, decides whether two named
    // representations are the same.
    const auto named_n = Rep::named<int64_t>({"id", "m", {}, n});
    struct row {
        const char* what;
        // Already reduced to a bool when the table is built, because the witness types differ from
        // row to row and could not share one field.
        bool same;
        bool expected;
    };
    // Both the outer kind and every component must agree. `ref_t` and `lazy_t` over `int_()`
    // differ in kind alone, and the tuple row fails only because its middle part uses `other` in
    // place of `n`. Labels such as `id` and `m` may differ freely, but a named kind never equals
    // the base kind or the opaque kind of the same type.
    const row rows[] = {
        {"base kind with itself", Rep::same(Rep::int_(), Rep::int_()).has_value(), true},
        {"function, both kinds match",
         Rep::same(Rep::function_t(Rep::int_(), Rep::string()),
                   Rep::function_t(Rep::int_(), Rep::string()))
             .has_value(),
         true},
        {"function, result kinds differ",
         Rep::same(Rep::function_t(Rep::int_(), Rep::string()),
                   Rep::function_t(Rep::int_(), Rep::bool_()))
             .has_value(),
         false},
        {"function, argument kinds differ",
         Rep::same(Rep::function_t(Rep::char_(), Rep::bool_()),
                   Rep::function_t(Rep::int_(), Rep::bool_()))
             .has_value(),
         false},
        {"ref and lazy over one content type",
         Rep::same(Rep::ref_t(Rep::int_()), Rep::lazy_t(Rep::int_())).has_value(), false},
        {"list and option of one type",
         Rep::same(Rep::list(Rep::float_()), Rep::option(Rep::float_())).has_value(), false},
        {"named on one name, other components differ",
         Rep::same(named_n, Rep::named<int64_t>({"other", "n", {Rep::unit()}, n})).has_value(),
         true},
        {"named on two names for one type",
         Rep::same(named_n, Rep::named<int64_t>({"id", "m", {}, other})).has_value(), false},
        {"named kind and base kind of one type", Rep::same(named_n, Rep::int_()).has_value(),
         false},
        {"the two named kinds on one name",
         Rep::same(named_n, Rep::named_opaque<int64_t>({"id", "m", {}, n})).has_value(), false},
        {"tuple with a named component",
         Rep::same(Rep::tuple3(Rep::int_(), named_n, Rep::sexp()),
                   Rep::tuple3(Rep::int_(), Rep::named<int64_t>({"", "", {}, other}), Rep::sexp()))
             .has_value(),
         false},
        {"nested on one name",
         Rep::same(Rep::type_rep(Rep::list(named_n)), Rep::type_rep(Rep::list(named_n)))
             .has_value(),
         true},
        {"witness types",
         Rep::same(Rep::type_equal(Rep::int32(), Rep::int32()),
                   Rep::type_equal(Rep::int32(), Rep::int32()))
             .has_value(),
         true},
        {"name types over different names",
         Rep::same(Rep::type_name(named_n),
                   Rep::type_name(Rep::named<int64_t>({"id", "m", {}, other})))
             .has_value(),
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.same, r.expected);
    }
}

TEST(TypeRep, WitnessCastsTheValueItself) {
    // The representation mirrors the type of `v` below: a list is a `std::vector`, a pair is a
    // `std::pair` and an option is a `std::optional`. A mismatch would keep the cast from
    // compiling.
    auto l = Rep::list(Rep::tuple2(Rep::string(), Rep::option(Rep::int_())));
    const auto w = Rep::same(l, l);
    ASSERT_TRUE(w.has_value());
    std::vector<std::pair<std::string, std::optional<int64_t>>> v = {{"a", 1}, {"b", {}}};
    // One witness for the outermost type is enough to cast the whole nested value in place,
    // without rebuilding its elements.
    EXPECT_EQ(&Equal::cast(*w, v), &v);
}

}  // namespace
