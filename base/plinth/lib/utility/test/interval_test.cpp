/*
 * Tests closed intervals over ordered bounds, lists and sets of them, their text and binary forms,
 * and daily time windows. The same operations are reached through generic functions, through
 * instances built for one bound type and through the frozen stable forms, and the tests pin where
 * these differ, above all in how they treat an interval whose lower bound exceeds its upper.
 * `create` turns such bounds into Empty, while the plain constructor and some readers keep them.
 * Most tests are tables whose rows run through one loop.
 */
#include "base/plinth/lib/utility/interval.hpp"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace Interval = plinth::Interval;
using iv = Interval::t<int64_t>;
using ivs = std::vector<iv>;

// A bound description needs all six predicates, `ne` included, though no operation uses it.
struct without_ne {
    using t = int64_t;
    // Everything except `ne` is present, so the concept check below fails on that one predicate
    // alone.
    static int compare(t a, t b) { return (a > b) - (a < b); }
    static bool ge(t a, t b) { return a >= b; }
    static bool le(t a, t b) { return a <= b; }
    static bool eq(t a, t b) { return a == b; }
    static bool gt(t a, t b) { return a > b; }
    static bool lt(t a, t b) { return a < b; }
};
static_assert(plinth::Interval_intf::Bound<plinth::Interval::detail::poly<int64_t>>);
static_assert(!plinth::Interval_intf::Bound<without_ne>);

// Uses the constructor, which does not check the order of the bounds, so closed(3, 1) is a
// malformed interval rather than Empty.
iv closed(int64_t lo, int64_t hi) {
    return Interval::Interval(lo, hi);
}
const iv none = Interval::Empty;
static_assert(std::is_same_v<Interval::interval<int64_t>, iv>);

// Renders an interval as text for failure messages and for comparing what a reader returned.
std::string show(const iv& x) {
    return parenlib::Sexp::to_string_hum(Interval::sexp_of_t(parenlib::Conv::sexp_of_int, x));
}

// Clamping, the same through the generic instance, `Raw_make` and a `Make` instance.
TEST(Interval, bound) {
    using Raw = Interval::detail::Raw_make<Interval::detail::poly<int64_t>>;
    static_assert(std::is_same_v<Raw::bound_t, int64_t>);
    static_assert(std::is_same_v<Interval::Int::bound_t, int64_t>);
    struct row {
        iv x;
        int64_t v;
        std::optional<int64_t> clamped;
    };
    // A value outside is pulled to the nearer end: 5 against 1 to 3 gives 3, and 0 gives 1. An
    // empty interval has no end to pull to, hence nullopt.
    const std::vector<row> rows = {
        {closed(1, 3), 5, 3}, {closed(1, 3), 0, 1}, {closed(1, 3), 2, 2}, {none, 2, std::nullopt}};
    for (const row& r : rows) {
        EXPECT_EQ(Interval::bound(r.x, r.v), r.clamped) << show(r.x) << " " << r.v;
        EXPECT_EQ(Raw::bound(r.x, r.v), r.clamped) << show(r.x) << " " << r.v;
        EXPECT_EQ(Interval::Int::bound(r.x, r.v), r.clamped) << show(r.x) << " " << r.v;
    }
}

TEST(Interval, operations) {
    // Reversed bounds are not an error for `create`; they mean the empty interval.
    EXPECT_EQ(Interval::create<int64_t>(3, 1), none);
    const iv two = Interval::create<int64_t>(2, 2);
    EXPECT_EQ(two, closed(2, 2));
    EXPECT_FALSE(Interval::is_empty(two));
    EXPECT_TRUE(Interval::is_empty_or_singleton(two));
    // Bounds are inclusive, so intervals that share only the point 2 still meet in a one-point
    // interval.
    EXPECT_EQ(Interval::intersect(closed(1, 2), closed(2, 3)), closed(2, 2));
    EXPECT_EQ(Interval::intersect(closed(1, 2), closed(3, 4)), none);
    EXPECT_EQ(Interval::intersect(none, closed(3, 4)), none);
    EXPECT_EQ(Interval::intersect(closed(3, 4), none), none);
    using P = Interval::position;
    // The result tells where the value lies relative to the interval: 0 is Below 1 to 3, and both
    // end points count as Within.
    const std::vector<std::pair<int64_t, P>> positions = {
        {0, P::Below}, {1, P::Within}, {2, P::Within}, {3, P::Within}, {4, P::Above}};
    for (const auto& [v, p] : positions) {
        EXPECT_EQ(Interval::compare_value(closed(1, 3), v), p) << v;
        EXPECT_EQ(Interval::contains(closed(1, 3), v), p == P::Within) << v;
    }
    EXPECT_EQ(Interval::compare_value(none, int64_t{1}), P::Interval_is_empty);
    EXPECT_FALSE(Interval::contains(none, int64_t{1}));
    // The empty interval is contained in any interval, itself included, and contains nothing but
    // the empty one.
    EXPECT_TRUE(Interval::is_superset(none, none));
    EXPECT_FALSE(Interval::is_superset(none, closed(1, 2)));
    EXPECT_TRUE(Interval::is_superset(closed(1, 2), none));
    EXPECT_TRUE(Interval::is_subset(none, closed(1, 2)));
    EXPECT_TRUE(Interval::is_superset(closed(1, 4), closed(1, 4)));
    // `map` applies the function to the two bounds and builds an interval from the results.
    // Negating 1 and 2 gives -1 and -2, which are reversed, so the result is Empty; a single point
    // survives because its bounds stay equal.
    const auto neg = [](int64_t v) { return -v; };
    EXPECT_EQ(Interval::map(closed(1, 2), neg), none);
    EXPECT_EQ(Interval::map(closed(1, 1), neg), closed(-1, -1));
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([] { Interval::lbound_exn(none); }),
        "Interval.lbound_exn: empty interval");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([] { Interval::ubound_exn(none); }),
        "Interval.ubound_exn: empty interval");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([] { Interval::bounds_exn(none); }),
        "Interval.bounds_exn: empty interval");
    // A malformed interval is taken literally.
    const iv bad = closed(3, 1);
    EXPECT_FALSE(Interval::is_empty(bad));
    EXPECT_FALSE(Interval::is_empty_or_singleton(bad));
    // 2 is below the lower bound 3 and also above the upper bound 1. The answer Below shows that
    // the lower bound is tested first.
    EXPECT_EQ(Interval::compare_value(bad, int64_t{2}), P::Below);
    EXPECT_TRUE(Interval::detail::Poly<int64_t>::is_malformed(bad));
    EXPECT_EQ(Interval::detail::Poly<int64_t>::empty_cvt(bad), none);
    // Intersecting takes the larger lower bound, 3, and the smaller upper bound, 1. These are
    // reversed, so the malformed input ends as Empty.
    EXPECT_EQ(Interval::intersect(bad, closed(0, 5)), none);
}

// `map` reads the bounds of the interval it was handed, even when its function empties or
// rebinds the caller's variable, the very one handed.
TEST(Interval, map_reads_the_interval_it_was_handed) {
    using sv = Interval::t<std::string>;
    // The forty dots make the string too long for the inline buffers of the usual standard
    // libraries, so its text is on the heap and a reference to a replaced bound would dangle.
    const auto bound = [](const char* b) { return std::string(b) + std::string(40, '.'); };
    const std::vector<std::pair<const char*, std::function<void(sv&)>>> rebinds = {
        {"empties it", [](sv& x) { x = sv{}; }},
        {"binds another", [&](sv& x) { x = Interval::create(bound("p"), bound("q")); }},
    };
    for (const auto& [name, rebind] : rebinds) {
        sv x = Interval::create(bound("b"), bound("m"));
        // The function changes `x` before it uses its argument, and again on the second call. Both
        // `v` and the bound not yet read must therefore come from the interval as it was at the
        // call.
        const sv y = Interval::map(x, [&](const std::string& v) {
            rebind(x);
            return "<" + v;
        });
        EXPECT_EQ(y, Interval::create("<" + bound("b"), "<" + bound("m"))) << name;
    }
    // Were the upper bound read after the change it would be -40, and the result would run from 20
    // to -400, which is empty instead of 20 to 90.
    iv n = Interval::create(int64_t{2}, int64_t{9});
    const iv m = Interval::Int::map(n, [&](int64_t v) {
        n = Interval::create(int64_t{-50}, int64_t{-40});
        return v * 10;
    });
    EXPECT_EQ(m, Interval::create(int64_t{20}, int64_t{90}));
}

TEST(Interval, lists) {
    struct row {
        ivs xs;
        bool disjoint;
        bool open_disjoint;
        bool partition;
    };
    // The three questions differ at shared end points. 1 to 2 and 2 to 3 share the point 2, so
    // they are not disjoint when closed, but they are as open intervals and they join up as
    // half-open ones. 1 to 2 and 3 to 4 leave a gap, so they form no partition. Empty intervals
    // are ignored and the order of the list does not matter.
    const std::vector<row> rows = {
        {{closed(1, 2), closed(2, 3)}, false, true, true},
        {{closed(1, 3), closed(2, 4)}, false, false, false},
        {{}, true, true, true},
        {{closed(1, 2)}, true, true, true},
        {{none, none}, true, true, true},
        {{closed(2, 3), closed(1, 2)}, false, true, true},
        {{closed(1, 2), closed(3, 4)}, true, true, false},
        {{closed(1, 2), closed(1, 2)}, false, false, false},
        {{closed(1, 2), none, closed(2, 5)}, false, true, true},
    };
    for (const row& r : rows) {
        std::string name;
        for (const iv& x : r.xs) {
            name += show(x);
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(Interval::are_disjoint(r.xs), r.disjoint);
        EXPECT_EQ(Interval::are_disjoint_as_open_intervals(r.xs), r.open_disjoint);
        EXPECT_EQ(Interval::half_open_intervals_are_a_partition(r.xs), r.partition);
    }
    // Each interval of one list is intersected with each of the other: 1 to 5 with 2 to 3 gives 2
    // to 3, and with 4 to 6 gives 4 to 5.
    EXPECT_EQ(Interval::list_intersect(ivs{closed(1, 5)}, ivs{closed(2, 3), closed(4, 6)}),
              (ivs{closed(2, 3), closed(4, 5)}));
    // The second list is empty and the result would be too, yet the overlap inside the first list
    // is still reported.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] {
                  Interval::list_intersect(ivs{closed(1, 2), closed(2, 3)}, ivs{});
              }),
              "Interval.list_intersect: non-disjoint input list");
}

TEST(Interval, sets) {
    namespace Set = Interval::Set;
    using pairs = std::vector<std::pair<int64_t, int64_t>>;
    // The pairs may come in any order; the set is sorted by position, and bound lookups rely on
    // that.
    EXPECT_EQ(Set::create(pairs{{3, 4}, {1, 2}}), (ivs{closed(1, 2), closed(3, 4)}));
    // A reversed pair becomes Empty, and empty intervals are dropped, so nothing remains.
    EXPECT_EQ(Set::create(pairs{{5, 1}}), ivs{});
    // Sharing the end point 2 is enough to be refused, since the intervals are closed.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] {
                  Set::create(pairs{{1, 2}, {2, 3}});
              }),
              "Interval_set.create: intervals were not disjoint");
    EXPECT_EQ(Set::create_from_intervals(ivs{none, closed(1, 2)}), ivs{closed(1, 2)});
    const auto s = Set::create(pairs{{1, 2}, {4, 6}});
    for (int64_t v : {1, 2, 4, 6}) {
        EXPECT_TRUE(Set::contains(s, v)) << v;
    }
    for (int64_t v : {3, 7}) {
        EXPECT_FALSE(Set::contains(s, v)) << v;
    }
    EXPECT_EQ(Set::lbound(s), 1);
    EXPECT_EQ(Set::ubound(s), 6);
    EXPECT_TRUE(Set::contains_set(ivs{closed(1, 5)}, ivs{closed(2, 3), closed(4, 5)}));
    EXPECT_TRUE(Set::contains_set(ivs{closed(1, 2), closed(3, 4)}, ivs{closed(1, 2)}));
    // An interval must fit inside a single member of the containing set. 1 to 4 spans two members
    // and is refused, although the integers 1, 2, 3 and 4 are each covered.
    EXPECT_FALSE(Set::contains_set(ivs{closed(1, 2), closed(3, 4)}, ivs{closed(1, 4)}));
    EXPECT_TRUE(Set::contains_set(ivs{}, ivs{}));
    EXPECT_FALSE(Set::contains_set(ivs{}, ivs{closed(1, 2)}));
    EXPECT_EQ(Set::lbound(ivs{}), std::nullopt);
    EXPECT_EQ(Set::ubound(ivs{}), std::nullopt);
    EXPECT_FALSE(Set::contains(ivs{}, int64_t{1}));
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] { Set::lbound_exn(ivs{}); }),
              "Interval_set.lbound called on empty set");
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] { Set::ubound_exn(ivs{}); }),
              "Interval_set.ubound called on empty set");
    // A read set with `Empty` at either end has no bound there.
    EXPECT_EQ(Set::lbound(ivs{none, closed(1, 2)}), std::nullopt);
    EXPECT_EQ(Set::ubound(ivs{closed(1, 2), none}), std::nullopt);
    // The set has members, so the error comes from its last interval and not from the check for an
    // empty set.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] {
                  Set::ubound_exn(ivs{closed(1, 2), none});
              }),
              "Interval.ubound_exn: empty interval");
}

TEST(Interval, sexp_readers) {
    // Reads through the stable integer form and returns either the printed interval or the error
    // text. The reader is run again on failure so that the helper can catch the exception itself.
    const auto read = [](const char* text) {
        const parenlib::Sexp::t s = parenlib::Sexp::of_string(text);
        try {
            return show(Interval::Stable::V1::Int::t_of_sexp(s));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            return plinth::test::of_sexp_message([&] { Interval::Stable::V1::Int::t_of_sexp(s); });
        }
    };
    struct row {
        const char* in;
        const char* out;
    };
    // The tag is optional and may start with either case. A two-element list is taken as a pair of
    // bounds, so in (Interval 1) the word Interval is parsed as a number and fails there. This
    // stable reader also keeps (3 1) as it stands.
    const std::vector<row> rows = {
        {"(Interval 1 2)", "(1 2)"},
        {"(interval 1 2)", "(1 2)"},
        {"(1 2)", "(1 2)"},
        {"Empty", "()"},
        {"empty", "()"},
        {"()", "()"},
        {"(Empty)", "Interval.t_of_sexp: expected pair or empty list"},
        {"(1 2 3)", "Interval.t_of_sexp: expected pair or empty list"},
        {"foo", "Interval.t_of_sexp: expected pair or empty list"},
        {"(x 2)", "int_of_sexp: (Failure int_of_string)"},
        {"(Interval x 2)", "Interval.t_of_sexp: expected pair or empty list"},
        {"(Interval 1)", "int_of_sexp: (Failure int_of_string)"},
        {"(3 1)", "(3 1)"},
        {"(2 2)", "(2 2)"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(read(r.in), r.out) << r.in;
    }
    const auto s31 = parenlib::Sexp::of_string("(3 1)");
    // The instance and the generic reader both refuse reversed bounds, but with different
    // exception types: the instance raises Failure with the input in its message, the generic one
    // a conversion error.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Interval::Int::t_of_sexp(s31); }),
              "Interval.Make.t_of_sexp error: malformed input (3 1)");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [&] { Interval::t_of_sexp(parenlib::Conv::int_of_sexp, s31); }),
              "Interval.t_of_sexp error: malformed input");
    EXPECT_EQ(Interval::Int::t_of_sexp(parenlib::Sexp::of_string("(2 2)")), closed(2, 2));
    // The set reader checks neither the order of the bounds nor overlap, so reversed and
    // overlapping members come back as written. Code that receives a read set cannot assume what
    // `Set::create` guarantees.
    EXPECT_EQ(Interval::Int::Set::t_of_sexp(parenlib::Sexp::of_string("((3 1))")),
              ivs{closed(3, 1)});
    EXPECT_EQ(Interval::Int::Set::t_of_sexp(parenlib::Sexp::of_string("((1 5) (3 4))")),
              (ivs{closed(1, 5), closed(3, 4)}));
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Interval::Int::Set::t_of_sexp(parenlib::Sexp::atom("x")); }),
              "list_of_sexp: list needed");
    // A bound that is not a number passes the float instance's check.
    const auto nan = Interval::Float::t_of_sexp(parenlib::Sexp::of_string("(nan 1)"));
    // NaN is not equal to itself, so the bound has to be tested with isnan and not with an
    // equality check.
    EXPECT_TRUE(std::isnan(nan.b->first));
}

// Checks one value in four directions: to text, from text, to bytes and from bytes. The text is
// compared after parsing, so its spacing is irrelevant, while the bytes must match exactly because
// stored data depends on them.
template <typename V1>
void check_stable_row(const typename V1::t& value, const char* text, const bin_test::Bytes& bytes) {
    SCOPED_TRACE(text);
    EXPECT_EQ(V1::sexp_of_t(value), parenlib::Sexp::of_string(text));
    EXPECT_EQ(V1::t_of_sexp(parenlib::Sexp::of_string(text)), value);
    EXPECT_EQ(bin_test::dump<typename V1::Bin_io>(value), bytes);
    EXPECT_EQ(bin_test::load<typename V1::Bin_io>(bytes), value);
}
// The frozen forms are forms only: no comparison.
template <typename V1>
concept compares = requires {
    V1::compare;
};

TEST(Interval, stable_forms_golden) {
    namespace V1 = Interval::Stable::V1;
    // A 0 byte marks an interval with bounds. The two doubles follow, eight bytes each with the
    // lowest byte first: 1.5 ends in F8 3F and 120 in 5E 40.
    check_stable_row<V1::Float>(Interval::Interval(1.5, 120.0), "(1.5 120)",
                                {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x5E, 0x40});
    // Integers take as few bytes as their size allows: -5 is a prefix and one byte, 789 a prefix
    // and the bytes 15 03, which is 0x0315.
    check_stable_row<V1::Int>(Interval::Interval<int64_t>(-5, 789), "(-5 789)",
                              {0x00, 0xFF, 0xFB, 0xFE, 0x15, 0x03});
    // Times of day are stored as seconds since midnight in a double: 07:30:07.012005 is 7 * 3600 +
    // 30 * 60 + 7.012005, or 27007.012005.
    check_stable_row<V1::Ofday>(Interval::Interval(27007.012005, 35108.000001),
                                "(07:30:07.012005 09:45:08.000001)",
                                {0x00, 0x99, 0x9E, 0xB0, 0xC4, 0xC0, 0x5F, 0xDA, 0x40, 0xDF, 0x18,
                                 0x02, 0x00, 0x80, 0x24, 0xE1, 0x40});
    // Empty is the single byte 1 with no bounds after it.
    check_stable_row<V1::Float>({}, "()", {0x01});
    check_stable_row<V1::Int>({}, "()", {0x01});
    check_stable_row<V1::Ofday>({}, "()", {0x01});
    static_assert(!compares<V1::Float> && !compares<V1::Int> && !compares<V1::Ofday>);

    using set_bin = Interval::Int::Set::Bin_io;
    const ivs set = {closed(1, 2), closed(5, 6)};
    EXPECT_EQ(Interval::Int::Set::sexp_of_t(set), parenlib::Sexp::of_string("((1 2) (5 6))"));
    // A set is its member count followed by the members, each with its own leading 0 byte. An
    // empty set is just the count 0.
    EXPECT_EQ(bin_test::dump<set_bin>(set),
              (bin_test::Bytes{0x02, 0x00, 0x01, 0x02, 0x00, 0x05, 0x06}));
    EXPECT_EQ(bin_test::load<set_bin>({0x02, 0x00, 0x01, 0x02, 0x00, 0x05, 0x06}), set);
    EXPECT_EQ(bin_test::dump<set_bin>(ivs{}), bin_test::Bytes{0x00});
    EXPECT_EQ(Interval::Int::Set::sexp_of_t(ivs{}), parenlib::Sexp::of_string("()"));

    const auto failure = [](const bin_test::Bytes& in) {
        return bin_test::read_failure<Interval::Int::Bin_io>(in);
    };
    // 2 is not a known tag. The error position is 1, just past the tag byte that was read.
    EXPECT_EQ(failure({0x02}), "Sum_tag / interval.Stable.V1.T.t at 1");
    // This tag is valid but the bounds are missing, so the failure is of another kind than a bad
    // tag.
    EXPECT_EQ(failure({0x00}), "other");
}

TEST(Interval, daily_windows) {
    struct row {
        const char* zone;
        const char* date;             // day D
        double at;                    // seconds after local midnight of D
        bool after;                   // create_ending_after, else create_ending_before
        double open, close;           // times of day
        int64_t open_day, close_day;  // days after D
        double hours;                 // absolute length
    };
    constexpr double h = 3600.0;
    // A window belongs to `after` if it closes at or after the given time. At 18:00 the 9 to 17
    // window has closed, so the next day's is returned; at exactly 17:00 today's still counts,
    // both for `after` and for `before`. A window of 22 to 6 closes on the following day, so at
    // 05:00 the one opened the evening before applies.
    const std::vector<row> rows = {
        {"UTC", "2013-06-10", 12 * h, true, 9 * h, 17 * h, 0, 0, 8},
        {"UTC", "2013-06-10", 18 * h, true, 9 * h, 17 * h, 1, 1, 8},
        {"UTC", "2013-06-10", 17 * h, true, 9 * h, 17 * h, 0, 0, 8},
        {"UTC", "2013-06-10", 12 * h, true, 22 * h, 6 * h, 0, 1, 8},
        {"UTC", "2013-06-10", 23 * h, true, 22 * h, 6 * h, 0, 1, 8},
        {"UTC", "2013-06-10", 5 * h, true, 22 * h, 6 * h, -1, 0, 8},
        {"UTC", "2013-06-10", 12 * h, false, 9 * h, 17 * h, -1, -1, 8},
        {"UTC", "2013-06-10", 17 * h, false, 9 * h, 17 * h, 0, 0, 8},
        {"UTC", "2013-06-10", 18 * h, false, 9 * h, 17 * h, 0, 0, 8},
        {"UTC", "2013-06-10", 12 * h, true, 9 * h, 9 * h, 1, 1, 0},
        // The nights clocks move forward (2013-03-10) and back (2013-11-03).
        {"America/New_York", "2013-03-09", 12 * h, true, 22 * h, 6 * h, 0, 1, 7},
        {"America/New_York", "2013-11-02", 12 * h, true, 22 * h, 6 * h, 0, 1, 9},
        {"America/New_York", "2013-06-10", 12 * h, true, 22 * h, 6 * h, 0, 1, 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.zone) + " " + r.date + " " + std::to_string(r.at / h));
        const auto zone = plinth::Zone::find_exn(r.zone);
        const auto d = plinth::Date::of_string(r.date);
        const auto at = plinth::Time::of_date_ofday(zone, d, r.at);
        // The zone turns times of day into instants, so the given time must be built in the same
        // zone as the window for the day offsets in the table to hold.
        const auto w = r.after ? Interval::Time::create_ending_after(zone, {r.open, r.close}, at)
                               : Interval::Time::create_ending_before(zone, {r.open, r.close}, at);
        // Stops the test here if the window is empty, since the lines below dereference it.
        ASSERT_TRUE(w.b);
        // The expected ends are worked out from the date and the time of day in the zone. Adding a
        // fixed number of seconds to the opening would miss a clock change during the night.
        EXPECT_EQ(w.b->first,
                  plinth::Time::of_date_ofday(zone, plinth::Date::add_days(d, r.open_day), r.open));
        EXPECT_EQ(w.b->second, plinth::Time::of_date_ofday(
                                   zone, plinth::Date::add_days(d, r.close_day), r.close));
        // 22:00 to 06:00 is eight hours on the clock, but 7 or 9 elapsed hours when the clocks
        // move during that night.
        EXPECT_EQ(w.b->second - w.b->first, r.hours * h);
    }
    // Without a zone, the machine's.
    plinth::test::scoped_tz tz("UTC");
    // The refresh has to come after the TZ setting, so that the machine's zone is determined anew
    // as UTC before a window is asked for without a zone.
    plinth::Zone::machine_zone({.refresh = true});
    const auto d = plinth::Date::of_string("2013-06-10");
    const auto utc = plinth::Zone::find_exn("UTC");
    const auto w = Interval::Time::create_ending_after(std::nullopt, {9 * h, 17 * h},
                                                       plinth::Time::of_date_ofday(utc, d, 12 * h));
    EXPECT_EQ(w.b->first, plinth::Time::of_date_ofday(utc, d, 9 * h));
}

}  // namespace
