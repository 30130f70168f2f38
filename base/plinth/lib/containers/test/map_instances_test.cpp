/*
 * Checks the ready-made ways of using the map: a map type bound to one key type, the polymorphic
 * one, and bare trees that get their comparator from the caller. S-expressions are written and
 * read back, with the exact error text compared for malformed input. Trees store no comparator, so
 * functions that search or order by key take it as an argument, while listing the keys does not
 * need it.
 */
#include "base/plinth/lib/containers/map_instances.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_map {
namespace {

using testing_matchers::IsErrorWithText;
using testing_matchers::IsOk;

using test_support::Int;
using test_support::Int_desc;
using Int_map = Make<Int_desc>;
using alist = std::vector<std::pair<int64_t, std::string>>;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

parenlib::Sexp::t str(const std::string& s) {
    return atom(s);
}
std::string read_str(const parenlib::Sexp::t& s) {
    return s.text();
}

TEST(MapInstances, SexpFormIsIncreasingPairs) {
    EXPECT_EQ(parenlib::Sexp::to_string(Int_map::sexp_of_t(str, Int_map::empty<std::string>())),
              "()");
    auto m = add(add(Int_map::empty<std::string>(), int64_t{2}, std::string("b")), int64_t{1},
                 std::string("a"));
    EXPECT_EQ(parenlib::Sexp::to_string(Int_map::sexp_of_t(str, m)), "((1 a)(2 b))");
    // The pairs are given in decreasing order to show that the reader accepts any order and sorts
    // while building.
    auto back = Int_map::t_of_sexp(
        read_str, list({list({atom("2"), atom("b")}), list({atom("1"), atom("a")})}));
    EXPECT_TRUE(equal([](const std::string& a, const std::string& b) { return a == b; }, back, m));
    // Addresses are compared, not behaviour: a map read from text must refer to the very same
    // comparator object as the key type.
    EXPECT_EQ(&comparator(back), &Int_map::Key::comparator());
}

// Turns a failed read into one line of text. A conversion error wraps another exception, which is
// rethrown to get at its message, and the s-expression at fault follows after " @ ". An inner
// exception other than Failure leaves this function, since the handlers beside it do not catch
// what is thrown inside a handler.
std::string read_error(const parenlib::Sexp::t& s) {
    try {
        Int_map::t_of_sexp(read_str, s);
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        try {
            std::rethrow_exception(e.inner());
        } catch (const parenlib::Failure& f) {
            return f.message() + " @ " + parenlib::Sexp::to_string(e.sexp());
        }
    } catch (const Info::Exn& e) {
        return e.what();
    }
    return "no error";
}

TEST(MapInstances, ReaderFailures) {
    struct row {
        parenlib::Sexp::t input;
        std::string expected;
    };
    // The first three rows fail while converting and name the smallest offending part, such as 1
    // rather than (1). The last row is well formed and fails while building, so its text has no "
    // @ " part.
    const row rows[] = {
        {atom("x"), "list_of_sexp: list needed @ x"},
        {list({list({atom("1"), atom("a"), atom("b")})}),
         "plinth_map.Tree0 line 629:  (key * value) list _of_sexp: tuple of size 2 expected @ (1 a "
         "b)"},
        {list({atom("1")}),
         "plinth_map.Tree0 line 629:  (key * value) list _of_sexp: tuple of size 2 expected @ 1"},
        {list({list({atom("1"), atom("a")}), list({atom("1"), atom("b")})}),
         "(\"Map.of_alist_exn: duplicate key\"1)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(read_error(r.input), r.expected);
    }
}

TEST(MapInstances, PolyIgnoresItsKeyComparison) {
    auto a = Poly::of_alist_exn(std::vector<std::pair<std::string, int64_t>>{{"x", 1}, {"y", 2}});
    auto b = Poly::of_alist_exn(std::vector<std::pair<std::string, int64_t>>{{"x", 1}, {"y", 3}});
    // If compare called this, the result would be 99. The expected -1 comes from the data at "y",
    // where 2 is less than 3.
    auto never = [](const std::string&, const std::string&) { return 99; };
    EXPECT_EQ(Poly::compare(never, test_support::int_compare, a, b), -1);
    EXPECT_EQ(Poly::compare(never, test_support::int_compare, a, a), 0);
    EXPECT_EQ(keys(a), (std::vector<std::string>{"x", "y"}));
}

TEST(MapInstances, TreeFormsTakeTheComparatorWhereTheyOrder) {
    const auto& c = Int::comparator();
    auto tr = Tree::of_alist_exn(c, alist{{3, "c"}, {1, "a"}});
    tr = Tree::add(c, tr, int64_t{2}, std::string("b"));
    EXPECT_EQ(Tree::keys(tr), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(Tree::rank(c, tr, int64_t{3}), std::optional<int64_t>(2));
    EXPECT_EQ(parenlib::Sexp::to_string(Tree::sexp_of_t(Int_desc::sexp_of_t, str, 0, tr)),
              "((1 a)(2 b)(3 c))");

    using IT = Int_map::Tree;
    auto t2 = IT::of_alist_exn(alist{{5, "e"}, {4, "d"}});
    EXPECT_EQ(IT::find(t2, int64_t{4}), std::optional<std::string>("d"));
    EXPECT_TRUE(IT::invariants(t2));
    EXPECT_EQ(parenlib::Sexp::to_string(IT::sexp_of_t(str, t2)), "((4 d)(5 e))");
    EXPECT_EQ(IT::to_alist(IT::t_of_sexp(read_str, IT::sexp_of_t(str, t2))), IT::to_alist(t2));

    // The keys 1, 0, 1 first fall and then rise, so no single direction fits. The repeated 1 is
    // not reported as a duplicate, because the two are not neighbours.
    EXPECT_THAT(Int_map::of_sorted_array(alist{{1, "a"}, {0, "b"}, {1, "c"}}),
                IsErrorWithText("of_sorted_array: elements are not ordered"));
    EXPECT_THAT(Int_map::of_sorted_array(alist{{0, "a"}, {0, "b"}}),
                IsErrorWithText("of_sorted_array: duplicated elements"));
    EXPECT_THAT(Int_map::of_sorted_array(alist{}), IsOk());
}

}  // namespace
}  // namespace plinth::Plinth_map
