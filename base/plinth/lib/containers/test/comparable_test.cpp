/*
 * Checks the operators, bounds helpers, maps and sets that a bundle derives from one comparison
 * function. Small key descriptions each isolate one trait: ties between different values, a count
 * of calls, comparison through a component, or a reader that always fails. Several checks compare
 * addresses, since they are about which function or object is used and not just about equal
 * results. The later tests go through a bundle's map and set to see its order, its key writer and
 * its reader errors come through.
 */
#include "base/plinth/lib/containers/comparable.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Comparable {
namespace {

using test_support::Int_desc;
using I = Make<Int_desc>;

TEST(Comparable, OperatorsTestTheSignOfOneComparison) {
    struct row {
        int64_t x, y;
    };
    // One row for each sign: below, equal and above.
    const row rows[] = {{1, 2}, {2, 2}, {3, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.y));
        int c = Int_desc::compare(r.x, r.y);
        EXPECT_EQ(I::ge(r.x, r.y), c >= 0);
        EXPECT_EQ(I::le(r.x, r.y), c <= 0);
        EXPECT_EQ(I::eq(r.x, r.y), c == 0);
        EXPECT_EQ(I::gt(r.x, r.y), c > 0);
        EXPECT_EQ(I::lt(r.x, r.y), c < 0);
        EXPECT_EQ(I::ne(r.x, r.y), c != 0);
    }
}

TEST(Comparable, SharedFunctions) {
    // These compare function pointers: `equal` must be `eq` itself, not a second function that
    // agrees with it.
    EXPECT_EQ(I::equal, &I::eq);
    EXPECT_EQ(I::ascending, I::compare);
    EXPECT_EQ(I::compare, &Int_desc::compare);
    EXPECT_EQ(I::Replace_polymorphic_compare::lt, &I::lt);
    EXPECT_EQ(I::Replace_polymorphic_compare::compare, I::compare);
}

// Compares by magnitude only, and reports seven steps as the difference.
struct Far_desc : Int_desc {
    // Hides the inherited comparison. 5 and -5 tie although they differ, and results of 7 reveal
    // whether a caller passes the value on or cuts it to a sign.
    static int compare(const t& a, const t& b) {
        int64_t x = a < 0 ? -a : a;
        int64_t y = b < 0 ? -b : b;
        return x < y ? -7 : x > y ? 7 : 0;
    }
};
using Far = Make<Far_desc>;

TEST(Comparable, TiesMinMaxDescendingAndBetween) {
    // The two tie under `Far`, so the returned address shows which argument was picked: the first,
    // for both `min` and `max`.
    const int64_t a = 5;
    const int64_t b = -5;
    EXPECT_EQ(&Far::min(a, b), &a);
    EXPECT_EQ(&Far::max(a, b), &a);
    // Comparing 1 with 2 gives -7; descending turns the sign and keeps the size.
    EXPECT_EQ(Far::descending(1, 2), 7);
    // Arguments are the value, the low bound and the high bound, and both bounds are included.
    // With low 5 above high 3 nothing lies between, so 4 fails.
    EXPECT_TRUE(I::between(4, 4, 4));
    EXPECT_FALSE(I::between(4, 5, 3));
    EXPECT_FALSE(I::between(3, 5, 9));
}

struct Counting {
    using t = int64_t;
    // Shared by all calls, so a test must reset it before counting.
    static inline int calls = 0;
    static int compare(const t& a, const t& b) {
        ++calls;
        return Int_desc::compare(a, b);
    }
};

TEST(Comparable, BetweenSkipsTheHighBoundWhenLowIsAbove) {
    using C = Make_common<Counting>;
    Counting::calls = 0;
    // 1 is already below 5, so the comparison with 9 is not made and the count stays at 1.
    EXPECT_FALSE(C::between(1, 5, 9));
    EXPECT_EQ(Counting::calls, 1);
}

TEST(Comparable, Lexicographic) {
    int second_calls = 0;
    // The first function settles the result with -3, so the second, which counts its calls, must
    // not run. An empty list of functions gives 0, a tie.
    std::vector<std::function<int(const int64_t&, const int64_t&)>> fns = {
        [](const int64_t&, const int64_t&) { return -3; },
        [&](const int64_t&, const int64_t&) { return ++second_calls; }};
    EXPECT_EQ(lexicographic<int64_t>({}, 1, 2), 0);
    EXPECT_EQ(lexicographic<int64_t>(fns, 1, 2), -3);
    EXPECT_EQ(second_calls, 0);
}

struct Point {
    int64_t id;
    std::string label;
};
struct Point_desc {
    using t = Point;
    // Comparison sees the `id` alone; the label plays no part in ordering.
    static const int64_t& component(const Point& p) { return p.id; }
    static parenlib::Sexp::t sexp_of_t(const Point& p) { return parenlib::Sexp::atom(p.label); }
    static Point t_of_sexp(const parenlib::Sexp::t& s) { return {0, s.text()}; }
};
using P = Inherit<Int_desc>::Make<Point_desc>;

// Maps and sets of a bundle call its fixed comparison in place of its record's.
TEST(Comparable, FixedComparisonIsTheRecordsOwn) {
    EXPECT_EQ(I::fixed_compare, I::comparator().compare);
    EXPECT_EQ(P::fixed_compare, P::comparator().compare);
    EXPECT_EQ(Poly<Int_desc>::fixed_compare, Poly<Int_desc>::comparator().compare);
}

TEST(Comparable, InheritComparesByComponent) {
    Point a{1, "a"};
    Point b{1, "b"};
    EXPECT_TRUE(P::eq(a, b));
    EXPECT_EQ(P::compare(a, b), 0);
    // `a` and `b` share id 1 and count as one element, which with id 0 makes two. The map below
    // likewise gathers both bindings under one key.
    auto s = P::Set::of_list(std::vector<Point>{a, b, Point{0, "z"}});
    EXPECT_EQ(Plinth_set::length(s), 2);
    auto m = P::Map::of_alist_multi(std::vector<std::pair<Point, int64_t>>{{a, 1}, {b, 2}});
    EXPECT_EQ(Plinth_map::length(m), 1);
}

// Has no comparison of its own, as `Poly` supplies one. The angle brackets mark text that came
// from this writer.
struct Text_desc {
    using t = std::string;
    static parenlib::Sexp::t sexp_of_t(const std::string& s) {
        return parenlib::Sexp::atom("<" + s + ">");
    }
    static std::string t_of_sexp(const parenlib::Sexp::t& s) { return s.text(); }
};

std::string duplicate_key_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const Info::Exn& e) {
        return e.what();
    }
    // Reached when nothing was thrown, so a missing exception shows up as a text mismatch.
    return "no error";
}

TEST(Comparable, DuplicateKeysShowTheTypesOwnWriter) {
    using T = Poly<Text_desc>;
    using alist = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(duplicate_key_text([] {
                  T::Map::of_alist_exn(alist{{"k", 1}, {"k", 2}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"<k>)");
    EXPECT_EQ(duplicate_key_text([] {
                  Plinth_map::Poly::of_alist_exn(alist{{"k", 1}, {"k", 2}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"\"\")");
    EXPECT_EQ(duplicate_key_text([] {
                  I::Map::of_alist_exn(std::vector<std::pair<int64_t, int64_t>>{{4, 1}, {4, 2}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"4)");
}

struct Variant_desc {
    using t = std::string;
    static parenlib::Sexp::t sexp_of_t(const std::string& s) { return parenlib::Sexp::atom(s); }
    static std::string t_of_sexp(const parenlib::Sexp::t& s) {
        // No return follows, because this call leaves by raising.
        parenlib::Conv_error::no_variant_match("test.v", s);
    }
};

TEST(Comparable, PolyReaderTurnsNoVariantMatchIntoAFailure) {
    using V = Poly<Variant_desc>;
    auto input = parenlib::Sexp::list({parenlib::Sexp::atom("Q")});
    try {
        V::Set::t_of_sexp(input);
        FAIL();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // The error must point at the very node that failed, the atom inside the list, and not at
        // an equal copy or the whole list.
        EXPECT_TRUE(e.sexp().same_node(input.items()[0]));
        try {
            // The cause is stored as an exception pointer, so rethrowing it is the way to check
            // its type. A cause of another type would escape and fail the test.
            std::rethrow_exception(e.inner());
        } catch (const parenlib::Failure& f) {
            EXPECT_EQ(f.message(), "test.v_of_sexp: no matching variant found");
        }
    }
}

TEST(Comparable, MapFoldsInTheBundlesOrder) {
    using R = Make<test_support::Rev_desc>;
    auto m = R::Map::of_alist_exn(std::vector<std::pair<int64_t, int64_t>>{{1, 0}, {3, 0}, {2, 0}});
    // Given as 1, 3, 2, the keys come out in the reversed order of the description.
    EXPECT_EQ(Plinth_map::keys(m), (std::vector<int64_t>{3, 2, 1}));
}

}  // namespace
}  // namespace plinth::Comparable
