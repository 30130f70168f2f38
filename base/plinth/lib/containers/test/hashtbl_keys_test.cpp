/*
 * Checks how tables treat their keys: which keys the raising builders report as duplicates, how a
 * table is read from and printed as an s-expression, when two tables may be merged, and how a
 * described struct serves as a key. Error texts come from `raised` and are compared whole, so any
 * change of wording or spacing in them breaks these tests.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_record.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace H = Plinth_hashtbl;
using test::raised;

using int_table_make = H::Make<test::Int_key>;

std::string string_of_sexp(const parenlib::Sexp::t& s) {
    return s.text();
}

TEST(PlinthHashtbl, RaisingBuildersNameTheKeys) {
    using rows = std::vector<std::pair<int64_t, std::string>>;
    // Key 2 is the first to repeat in list order, yet the error names 1, so the reported key is
    // not simply the first repeat met.
    EXPECT_EQ(raised([] {
                  (void)int_table_make::of_alist_exn<std::string>(
                      rows{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}});
              }),
              "(\"Hashtbl.of_alist_exn: duplicate key\"1)");
    // A `Poly` table shows `_` where the keyed instance prints the key.
    EXPECT_EQ(raised([] {
                  (void)H::Poly::of_alist_exn<int64_t, std::string>(rows{{1, "a"}, {1, "b"}});
              }),
              "(\"Hashtbl.of_alist_exn: duplicate key\"_)");
    // Keys 3 and 1 repeat in 3, 1, 3, 2, 1: each is listed once, in increasing order, and 2 is
    // left out.
    EXPECT_EQ(raised([] {
                  (void)int_table_make::create_with_key_exn(std::vector<int64_t>{3, 1, 3, 2, 1},
                                                            [](int64_t r) { return r; });
              }),
              "(\"Hashtbl.create_with_key: duplicate keys\"(1 3))");
}

TEST(PlinthHashtbl, TableFromSexp) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    auto t = int_table_make::t_of_sexp(
        string_of_sexp, list({list({atom("1"), atom("a")}), list({atom("2"), atom("b")})}));
    EXPECT_EQ(H::length(t), 2);
    EXPECT_EQ(H::num_buckets(t), 2);
    EXPECT_EQ(H::find(t, 2), "b");
    // The expected text is built from `to_alist`, so the test ties printing to that order without
    // fixing the order itself.
    std::string expected;
    for (const auto& [k, d] : H::to_alist(t)) {
        expected += "(" + std::to_string(k) + " " + d + ")";
    }
    EXPECT_EQ(
        parenlib::Sexp::to_string(int_table_make::sexp_of_t<std::string>(test::sexp_of_string, t)),
        "(" + expected + ")");
    // An empty list still gives one bucket, not zero.
    auto empty = int_table_make::t_of_sexp(string_of_sexp, list({}));
    EXPECT_EQ(H::num_buckets(empty), 1);

    struct row {
        const char* name;
        parenlib::Sexp::t input;
        std::string expected;
    };
    // The conversion errors end with the part that failed: the whole input `x` for the atom, but
    // only the inner `(1 a b)` for the triple. A repeated key gives the same text as
    // `of_alist_exn`.
    const row rows[] = {
        {"atom", atom("x"), "(Parenlib.Conv.Of_sexp_error(Failure\"list_of_sexp: list needed\")x)"},
        {"triple", list({list({atom("1"), atom("a"), atom("b")})}),
         "(Parenlib.Conv.Of_sexp_error(Failure\"plinth_hashtbl.Creators line 634:  (k * d) list "
         "_of_sexp: "
         "tuple of size 2 expected\")(1 a b))"},
        {"duplicate", list({list({atom("1"), atom("a")}), list({atom("1"), atom("b")})}),
         "(\"Hashtbl.of_alist_exn: duplicate key\"1)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(raised([&] { (void)int_table_make::t_of_sexp(string_of_sexp, r.input); }),
                  r.expected);
    }
}

TEST(PlinthHashtbl, InstancesEachHoldTheirOwnRecord) {
    // Inherits the very same compare and hash, but is a distinct type, so `Make` gives it a record
    // of its own.
    struct other_instance : test::Int_key {};
    auto a = int_table_make::create<int>();
    auto b = int_table_make::create<int>();
    auto c = H::Make<other_instance>::create<int>();
    EXPECT_EQ(a.hashable_, b.hashable_);
    EXPECT_NE(a.hashable_, c.hashable_);
    // Each `of_key` call yields a different record, so `a` and `b` match only because `Make`
    // reuses one per instance.
    EXPECT_NE(H::Hashable::of_key<test::Int_key>(), H::Hashable::of_key<test::Int_key>());
    auto none = [](const int64_t&, const auto&) { return std::optional<int>(); };
    EXPECT_NO_THROW((void)H::merge(a, b, none));
    // Both tables are empty and their keys behave alike; the differing records alone make `merge`
    // throw.
    EXPECT_THROW((void)H::merge(a, c, none), parenlib::Invalid_argument);
}

}  // namespace
}  // namespace plinth

namespace plinth_test_records {
struct point {
    int64_t x = 0;
    std::string label;
    // The defaulted comparison also supplies `==`, and orders by `x` first, then by `label`.
    auto operator<=>(const point&) const = default;
};
// `point` is a template argument of the parameter's type, so argument-dependent lookup can find
// this function as long as it stays in `point`'s namespace.
constexpr auto describe(parenlib::tag<point>) {
    return parenlib::record<point>("test.point", parenlib::field("x", &point::x),
                                   parenlib::field("label", &point::label));
}
}  // namespace plinth_test_records

namespace plinth {
namespace {

TEST(PlinthHashtbl, DeclaredRecordsHashByTheirFields) {
    using plinth_test_records::point;
    const point p{3, "a"};
    EXPECT_EQ(Hash::hash_value(p), Hash::hash_value(point{3, "a"}));
    EXPECT_NE(Hash::hash_value(p), Hash::hash_value(point{3, "b"}));
    auto t = Plinth_hashtbl::Poly::create<point, int>();
    // Separate but equal `point` objects must reach the same binding: the second call replaces 1
    // with 2, and the length ends at 2, not 3.
    Plinth_hashtbl::set(t, point{1, "x"}, 1);
    Plinth_hashtbl::set(t, point{1, "x"}, 2);
    Plinth_hashtbl::set(t, point{2, "x"}, 3);
    EXPECT_EQ(Plinth_hashtbl::length(t), 2);
    EXPECT_EQ(Plinth_hashtbl::find(t, point{1, "x"}), 2);
    EXPECT_EQ(test::raised([&] {
                  Plinth_hashtbl::add_exn(t, point{2, "x"}, 0);
              }),
              "(plinth_hashtbl.Add_key_already_present _)");
}

}  // namespace
}  // namespace plinth
