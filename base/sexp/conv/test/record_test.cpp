/*
 * Tests records that are converted to and from s-expressions through a describe function listing
 * their field names, member pointers and modifiers. The first half defines sample records, each
 * with one feature under test, such as optional fields, a writer that throws or a converter that
 * changes the caller's handle. The tests then write, read back and compare, and check exact
 * failure texts with the node each failure carries. The last tests use the same descriptions
 * through Fields, where the order of the calls is part of what is checked. Some tests change
 * global switches or pointers and reset them before they end.
 */
#include "base/sexp/conv/record.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace common::Point {
struct t {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const t&) const = default;
};
// The tag argument lets code in parenlib find this overload by argument-dependent lookup. Failure
// messages are prefixed with the type name plus _of_sexp, so "common.Point.t" leads to
// "common.Point.t_of_sexp: ...".
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("common.Point.t", parenlib::field("x", &t::x),
                               parenlib::field("y", &t::y));
}
parenlib::Sexp::t sexp_of_t(const t& v) {
    return parenlib::derived_sexp_of(v);
}
// The defaulted tag lets callers pass just the s-expression.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {}) {
    return parenlib::derived_of_sexp<t>(s);
}
using Fields = parenlib::Fields<t>;
}  // namespace common::Point

namespace cfg {
// A record with an optional field, a list field, a mutable field, a field of another record
// and a 64-bit field.
struct t {
    std::string name;
    std::optional<int64_t> limit;
    std::vector<std::string> tags;
    int64_t count = 0;
    common::Point::t origin;
    int64_t stamp = 0;
    bool operator==(const t&) const = default;
};
// The modifiers decide the written form: sexp_option omits an unset limit and writes a set one
// bare, as (limit 5); sexp_list omits an empty list; mutable_ gives the field a setter. The int64
// converter on stamp is what lets INT64_MAX make the round trip.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("cfg.t", parenlib::field("name", &t::name),
                               parenlib::field("limit", &t::limit).sexp_option(),
                               parenlib::field("tags", &t::tags).sexp_list(),
                               parenlib::field("count", &t::count).mutable_(),
                               parenlib::field("origin", &t::origin),
                               parenlib::field("stamp", &t::stamp).conv<parenlib::Conv::int64>());
}
}  // namespace cfg

namespace stamped {
// A writer that refuses negative values, and one exception that cannot be rendered.
struct unrenderable : parenlib::Exception {};
// Gives a field three outcomes by value: -2 throws an exception whose own rendering fails, other
// negatives throw a Failure that renders normally, and the rest are written as plain integers.
struct checked_int {
    static parenlib::Sexp::t sexp_of(int64_t n) {
        // Has to come before the general negative check, which would also catch -2.
        if (n == -2) {
            throw unrenderable();
        }
        if (n < 0) {
            throw parenlib::Failure("negative");
        }
        return parenlib::Conv::sexp_of_int(n);
    }
    // Reading has no check on the sign; it refuses just what the plain integer reader refuses.
    static int64_t of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
};
struct t {
    int64_t id = 0;
    int64_t at = 0;
    int64_t n = 0;
    bool operator==(const t&) const = default;
};
// With no_raise, an exception from the writer of at becomes text in that field's place instead of
// ending the whole conversion.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("stamped.t", parenlib::field("id", &t::id),
                               parenlib::field("at", &t::at).conv<checked_int>().no_raise(),
                               parenlib::field("n", &t::n));
}
}  // namespace stamped

namespace record_rebinding {
using parenlib::test::rebinding_int;
struct t {
    int64_t a = 0;
    int64_t b = 0;
    bool operator==(const t&) const = default;
};
// The rebinding converter sits on the first field, so b still has to be read after the caller's
// handle has changed.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("rebinding.t", parenlib::field("a", &t::a).conv<rebinding_int>(),
                               parenlib::field("b", &t::b));
}
}  // namespace record_rebinding

namespace parenlib {
namespace {

using test::A;
using test::catch_conv;
using test::L;
using Point = common::Point::t;

// Builds ((x ..)(y ..)) from raw text, so callers can also supply values that are not integers.
Sexp::t xy(const char* x, const char* y) {
    return L({L({A("x"), A(x)}), L({A("y"), A(y)})});
}

TEST(Record, WritesFieldsInDeclarationOrder) {
    EXPECT_EQ(Sexp::to_string(common::Point::sexp_of_t({1, -2})), "((x 1)(y -2))");
    EXPECT_EQ(Sexp::to_string(sexp_of(Point{3, 4})), "((x 3)(y 4))");
}

TEST(Record, EachDeclarationWritesItsOwnNames) {
    // A second description of the same struct, used directly rather than found through describe.
    constexpr auto renamed =
        record<Point>("grid.Cell.t", field("col", &Point::x), field("row", &Point::y));
    // The two descriptions alternate twice, so names kept from one and reused for the other would
    // show up in the second round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Sexp::to_string(sexp_of(Point{1, 2})), "((x 1)(y 2))");
        EXPECT_EQ(Sexp::to_string(renamed.sexp_of(Point{1, 2})), "((col 1)(row 2))");
    }
}

TEST(Record, ReadsFieldsInAnyOrder) {
    EXPECT_EQ(common::Point::t_of_sexp(xy("1", "2")), (Point{1, 2}));
    EXPECT_EQ(of_sexp<Point>(L({L({A("y"), A("2")}), L({A("x"), A("1")})})), (Point{1, 2}));
}

TEST(Record, ReportsExactFailures) {
    struct row {
        const char* name;
        Sexp::t input;
        std::string message;
        // The value -2 is used as well: it stands for the value atom inside the first pair, as in
        // the last row, where the integer reader rejects "a".
        int carried;  // -1: the whole input; else the index of the carried element
    };
    Sexp::t bad_pair = L({A("x"), A("1"), A("2")});
    // The rows also fix which problem wins when there are several. ((z 1)(x 1)(x 1)) has an extra,
    // a duplicate and a missing y, and just the duplicate is reported. A bad value is reported
    // ahead of a later duplicate of its field. An entry with a name and no value, (x), counts as
    // extra even though x is a known field.
    const row rows[] = {
        {"atom", A("x"), "common.Point.t_of_sexp: list instead of atom for record expected", -1},
        {"duplicate", L({L({A("x"), A("1")}), L({A("x"), A("2")}), L({A("y"), A("3")})}),
         "common.Point.t_of_sexp: duplicate fields: x", -1},
        {"extra",
         L({L({A("x"), A("1")}), L({A("z"), A("2")}), L({A("w"), A("3")}), L({A("y"), A("4")})}),
         "common.Point.t_of_sexp: extra fields: z w", -1},
        {"one-element entry", L({L({A("x"), A("1")}), L({A("y"), A("2")}), L({A("x")})}),
         "common.Point.t_of_sexp: extra fields: x", -1},
        {"duplicate before extra",
         L({L({A("z"), A("1")}), L({A("x"), A("1")}), L({A("x"), A("1")})}),
         "common.Point.t_of_sexp: duplicate fields: x", -1},
        {"missing x", L({L({A("y"), A("3")})}),
         "common.Point.t_of_sexp: the following record elements were undefined: x", -1},
        {"missing both", L({}),
         "common.Point.t_of_sexp: the following record elements were undefined: x y", -1},
        {"triple", L({bad_pair}),
         "common.Point.t_of_sexp: record conversion: only pairs expected, their first element "
         "must be an atom",
         0},
        {"atom element", L({L({A("x"), A("1")}), A("y")}),
         "common.Point.t_of_sexp: record conversion: only pairs expected, their first element "
         "must be an atom",
         1},
        {"list head", L({L({L({A("x")}), A("1")})}),
         "common.Point.t_of_sexp: record conversion: only pairs expected, their first element "
         "must be an atom",
         0},
        {"value first", L({L({A("x"), A("a")}), L({A("x"), A("1")})}),
         "int_of_sexp: (Failure int_of_string)", -2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = catch_conv([&] { (void)of_sexp<Point>(r.input); });
        // Stops here if nothing was thrown, because the message and the carried node would mean
        // nothing.
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        if (r.carried == -1) {
            EXPECT_TRUE(f.sexp.same_node(r.input));
        } else if (r.carried >= 0) {
            EXPECT_TRUE(f.sexp.same_node(r.input.items()[r.carried]));
        } else {
            EXPECT_TRUE(f.sexp.same_node(r.input.items()[0].items()[1]));
        }
    }
}

// A field's converter that rebinds the caller's only handle does not pull the value from under
// the reader.
TEST(Record, ReaderHoldsTheValueItReads) {
    Sexp::t s = L({L({A("a"), A("1")}), L({A("b"), A("2")})});
    // The converter of field a overwrites this handle in the middle of the read. The reader needs
    // its own hold on the list to get b afterwards.
    test::rebinding_int::victim = &s;
    EXPECT_EQ(of_sexp<record_rebinding::t>(s), (record_rebinding::t{1, 2}));
    // The pointer refers to a local, so it is cleared before s goes out of scope.
    test::rebinding_int::victim = nullptr;
    // Confirms that the handle really was replaced, without which the test would prove nothing.
    EXPECT_EQ(s, A("rebound"));
}

TEST(Record, ExtraFieldsAreSkippedWhenTheSwitchIsOff) {
    Sexp::t input = L({L({A("x"), A("1")}), L({A("z"), A("2")}), L({A("w"), A("3")}),
                       L({A("y"), A("4")}), L({A("v")})});
    // The switch is global, so it is turned back on right after the one read that needs it off.
    // With it off, the unknown pairs z and w and the lone (v) are passed over, while x and y are
    // still picked up.
    Conv::check_extra_fields = false;
    Point p = of_sexp<Point>(input);
    Conv::check_extra_fields = true;
    EXPECT_EQ(p, (Point{1, 4}));
    // The same input is refused again once the switch is back on.
    EXPECT_TRUE(catch_conv([&] { (void)of_sexp<Point>(input); }).raised);
}

TEST(Record, OptionalAndListFieldsAreLeftOutWhenAbsent) {
    // limit and tags keep their defaults here, so neither name appears in the text, and reading
    // that text must bring the defaults back.
    cfg::t c;
    c.name = "a";
    c.count = 2;
    c.origin = {1, 2};
    c.stamp = INT64_MAX;
    EXPECT_EQ(Sexp::to_string(sexp_of(c)),
              "((name a)(count 2)(origin((x 1)(y 2)))(stamp 9223372036854775807))");
    EXPECT_EQ(of_sexp<cfg::t>(sexp_of(c)), c);
    c.limit = 5;
    c.tags = {"p", "q"};
    EXPECT_EQ(Sexp::to_string(sexp_of(c)),
              "((name a)(limit 5)(tags(p q))(count 2)(origin((x 1)(y 2)))"
              "(stamp 9223372036854775807))");
    EXPECT_EQ(of_sexp<cfg::t>(sexp_of(c)), c);
    // tags is absent too but not listed as undefined, because a list field falls back to empty.
    // The names that are listed follow the declaration order.
    auto f = catch_conv([] { (void)of_sexp<cfg::t>(L({L({A("limit"), A("1")})})); });
    EXPECT_EQ(f.message,
              "cfg.t_of_sexp: the following record elements were undefined: name count origin "
              "stamp");
}

TEST(Record, NoRaiseFieldWritesItsFailureInPlace) {
    // The converter for this exception throws in turn, which forces the last fallback text in the
    // -2 row. It must be registered before that row is written.
    Conv::Exn_converter::add_auto<stamped::unrenderable>(
        [](const stamped::unrenderable&) -> Sexp::t { throw Failure("render"); });
    struct row {
        int64_t at;
        const char* text;
    };
    // For -1 the Failure is rendered and wrapped in a list in the place of the value. For -2
    // rendering fails as well, so a fixed atom is written. In both cases id and n come out
    // unharmed.
    const row rows[] = {
        {5, "((id 1)(at 5)(n 2))"},
        {-1, "((id 1)(at(\"failure building sexp\"(Failure negative)))(n 2))"},
        {-2, "((id 1)(at\"could not build sexp for exn raised when building sexp for value\")"
             "(n 2))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(Sexp::to_string(sexp_of(stamped::t{1, r.at, 2})), r.text);
    }
    // Read with the plain reader: the value comes back, a failure text is refused.
    EXPECT_EQ(of_sexp<stamped::t>(sexp_of(stamped::t{1, 5, 2})), (stamped::t{1, 5, 2}));
    // The text written for -1 is a list where an integer is expected, so a failed write cannot be
    // read back as a number.
    EXPECT_TRUE(catch_conv([] {
                    (void)of_sexp<stamped::t>(sexp_of(stamped::t{1, -1, 2}));
                }).raised);
    // Without the modifier the same writer fails the whole record.
    constexpr auto plain = record<stamped::t>(
        "stamped.t", field("id", &stamped::t::id),
        field("at", &stamped::t::at).conv<stamped::checked_int>(), field("n", &stamped::t::n));
    EXPECT_THROW((void)plain.sexp_of(stamped::t{1, -1, 2}), Failure);
}

TEST(Fields, DescriptorsGiveNamesAccessAndUpdates) {
    using common::Point::Fields;
    EXPECT_EQ(Fields::field_names(), (std::vector<std::string>{"x", "y"}));
    // Field indices start at 0, unlike the field numbers of carried exception values.
    constexpr auto y = Fields::field<1>;
    Point p{1, 2};
    EXPECT_EQ(Slotgen::Field::name(y), "y");
    EXPECT_EQ(Slotgen::Field::get(y, p), 2);
    // fset returns a changed copy; the next check makes sure that p itself still holds 2.
    EXPECT_EQ(Slotgen::Field::fset(y, p, 5), (Point{1, 5}));
    EXPECT_EQ(p, (Point{1, 2}));
    // y was declared without mutable_, so it has no setter.
    EXPECT_FALSE(Slotgen::Field::setter(y).has_value());

    cfg::t c;
    // Index 3 is count, after name, limit and tags, and the one field of cfg::t marked mutable.
    // Moving a field in describe shifts this index.
    auto set_count = Slotgen::Field::setter(parenlib::Fields<cfg::t>::field<3>);
    ASSERT_TRUE(set_count.has_value());
    (*set_count)(c, 7);
    EXPECT_EQ(c.count, 7);
}

TEST(Fields, OperationsVisitInTheirStatedOrders) {
    using common::Point::Fields;
    // One function is passed per field, and the accumulator goes through them in turn: 0, 1, 2.
    auto count = [](int n, const auto&) { return n + 1; };
    EXPECT_EQ(Fields::fold(0, count, count), 2);

    std::vector<std::string> seen;
    // Logs the visit and also returns the name, so the order of the calls and the order of the
    // results can be checked apart.
    auto note = [&](const auto& d) {
        seen.emplace_back(Slotgen::Field::name(d));
        return std::string(Slotgen::Field::name(d));
    };
    EXPECT_EQ(Fields::to_list(note, note), (std::vector<std::string>{"x", "y"}));
    // The functions run from the last field to the first, although the resulting list is in
    // declaration order. Callers with side effects depend on this.
    EXPECT_EQ(seen, (std::vector<std::string>{"y", "x"}));
    seen.clear();
    EXPECT_EQ(Fields::map_poly(note), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"y", "x"}));
    seen.clear();
    // Each function returns the new value of its own field, so 10 goes to x and 20 to y even
    // though y is computed first.
    EXPECT_EQ(Fields::map(
                  [&](const auto& d) {
                      note(d);
                      return int64_t{10};
                  },
                  [&](const auto& d) {
                      note(d);
                      return int64_t{20};
                  }),
              (Point{10, 20}));
    EXPECT_EQ(seen, (std::vector<std::string>{"y", "x"}));
    seen.clear();
    // Unlike to_list and map, iter runs forward.
    Fields::iter(note, note);
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));

    bool second_called = false;
    // The second function sets the flag when called and returns true. The flag staying false shows
    // that for_all stops at the first false and exists at the first true.
    EXPECT_FALSE(Fields::for_all([](const auto&) { return false; },
                                 [&](const auto&) { return second_called = true; }));
    EXPECT_FALSE(second_called);
    EXPECT_TRUE(Fields::exists([](const auto&) { return true; },
                               [&](const auto&) { return second_called = true; }));
    EXPECT_FALSE(second_called);

    EXPECT_EQ(Fields::create(int64_t{3}, int64_t{4}), (Point{3, 4}));
}

TEST(Fields, WithValuesAndMakeCreator) {
    using common::Point::Fields;
    Point p{1, 2};
    std::string trace;
    // The With_values functions receive the descriptor, the whole record and the field's value.
    auto show = [&](const auto& d, const Point&, int64_t v) {
        trace += std::string(Slotgen::Field::name(d)) + "=" + std::to_string(v) + " ";
    };
    Fields::With_values::iter(p, show, show);
    EXPECT_EQ(trace, "x=1 y=2 ");
    auto add = [](int64_t acc, const auto&, const Point&, int64_t v) { return acc + v; };
    // Starts from 100 and adds both values: 100 + 1 + 2 = 103.
    EXPECT_EQ(Fields::With_values::fold(p, int64_t{100}, add, add), 103);

    std::vector<std::string> calls;
    // Called once per field with the running accumulator. It returns that field's reader together
    // with the next accumulator, here a count of fields.
    auto maker = [&](const auto& d, int acc) {
        calls.emplace_back(Slotgen::Field::name(d));
        std::string name(Slotgen::Field::name(d));
        // The name is captured by value because the reader runs after this call has returned;
        // calls belongs to the test and outlives both.
        return std::pair{[name, &calls](const Sexp::t& input) {
                             calls.push_back("make " + name);
                             return Conv::int_of_sexp(input);
                         },
                         acc + 1};
    };
    auto [creator, fields_seen] = Fields::make_creator(0, maker, maker);
    EXPECT_EQ(fields_seen, 2);
    // Every field reader gets the whole input rather than a part of it, so the single atom 7 fills
    // both fields.
    EXPECT_EQ(creator(A("7")), (Point{7, 7}));
    // All makers run first, in field order, and the readers run when the creator is applied.
    EXPECT_EQ(calls, (std::vector<std::string>{"x", "y", "make x", "make y"}));
}

}  // namespace
}  // namespace parenlib
