/*
 * Exercises validation results from construction to rendering. Failures are built directly or by
 * bound checks, gain names from the inside out as they pass through name and the helpers for
 * parts, and are mostly compared as the strings that errors produces. Further tests cover
 * conversion to a result or an exception, exceptions thrown inside checks, and folding a check
 * over a record's fields. The order of the expected strings matters throughout, since failures are
 * kept in a list.
 */
#include "domain/market/validate.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/market/dirpair.hpp"

namespace {

namespace V = tolvar::Validate;
using errs = std::vector<std::string>;

TEST(Validate, RenderingsAndNaming) {
    EXPECT_EQ(V::errors(V::fail("m")), errs{": m"});
    EXPECT_EQ(V::errors(V::name("a", V::name("b", V::fail("m")))), errs{"a.b: m"});
    EXPECT_EQ(V::errors(V::pass), errs{});
    // The name goes in front of each failure of the flattened list, and the passing part leaves no
    // trace.
    EXPECT_EQ(V::errors(V::name_list("r", {V::fail("x"), V::pass, V::name("f", V::fail("y"))})),
              (errs{"r: x", "r.f: y"}));
    EXPECT_EQ(V::errors(V::of_error_opt("e")), errs{": e"});
    EXPECT_EQ(V::of_error_opt(std::nullopt), V::pass);
    EXPECT_EQ(V::fail_fn("always", 3), V::fail("always"));
    // Named through half a million levels, alternately by `name` and through nested parts:
    // each level costs the same, however deep the failure already is.
    V::t deep = V::fail("m");
    // Moving the failure along matters: copying it at each level would copy the whole path again
    // and make the loop quadratic. A braced list of parts would force such a copy, because its
    // elements are const, so the part is pushed into a vector instead.
    for (int i = 0; i < 250'000; ++i) {
        std::vector<V::t> parts;
        parts.push_back(V::name("n", std::move(deep)));
        deep = V::name_list("l", std::move(parts));
    }
    const errs rendered = V::errors(deep);
    ASSERT_EQ(rendered.size(), 1u);
    // Each round adds the four characters of "l.n.", the last name has no dot after it, and ": m"
    // adds three, which makes 1,000,002.
    EXPECT_EQ(rendered[0].size(), 4u * 250'000 - 1 + 3);
    EXPECT_EQ(rendered[0].substr(0, 8), "l.n.l.n.");
    EXPECT_EQ(rendered[0].substr(rendered[0].size() - 10), "l.n.l.n: m");
}

TEST(Validate, FirstFailure) {
    const V::t two = V::of_list({V::fail("a"), V::fail("b")});
    struct first_case {
        V::t a;
        V::t b;
        V::t expected;
    };
    // The chosen result is returned whole, so "two" keeps both of its failures, and nothing is
    // merged in from the other side.
    const std::vector<first_case> cases = {
        {V::pass, V::fail("foo"), V::fail("foo")},
        {V::fail("foo"), V::fail("bar"), V::fail("foo")},
        {two, V::fail("bar"), two},
        {V::fail("snoo"), two, V::fail("snoo")},
        {V::pass, V::pass, V::pass},
    };
    for (const first_case& c : cases) {
        EXPECT_EQ(V::first_failure(c.a, c.b), c.expected);
    }
}

TEST(Validate, ResultAndRaise) {
    EXPECT_TRUE(V::result(V::pass).is_ok());
    const auto r = V::result(V::of_list({V::fail("x"), V::name("f", V::fail("y"))}));
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(plinth::Info::to_string_hum(r.error_value()), ": x; f: y");
    V::maybe_raise(V::pass);
    // The failure text contains a space, so it is printed as a quoted atom inside the exception's
    // list.
    EXPECT_EQ(plinth::test::raised([] { V::maybe_raise(V::name("f", V::fail("y"))); }),
              "(validate.Failed(\"f: y\"))");
}

TEST(Validate, IntBounds) {
    using Int = V::Int;
    using B = V::Maybe_bound::t<int64_t>;
    struct bound_case {
        std::string name;
        V::t result;
        errs expected;
    };
    const B one = V::Maybe_bound::Incl<int64_t>{1};
    const B ten = V::Maybe_bound::Incl<int64_t>{10};
    // Messages state the relation that was found, not the one required: positive(0) needs 0 > 0
    // and reports 0 <= 0. The bounds aren't checked against each other, so with lower 10 and upper
    // 1 the value 5 fails both, the lower bound first.
    const std::vector<bound_case> cases = {
        {"positive 0", Int::positive(0), {": value 0 <= bound 0"}},
        {"positive 1", Int::positive(1), {}},
        {"non_negative -1", Int::non_negative(-1), {": value -1 < bound 0"}},
        {"non_negative 0", Int::non_negative(0), {}},
        {"negative 0", Int::negative(0), {": value 0 >= bound 0"}},
        {"non_positive 1", Int::non_positive(1), {": value 1 > bound 0"}},
        {"bound 1", Int::bound(one, ten, 1), {}},
        {"bound 10", Int::bound(one, ten, 10), {}},
        {"bound 11", Int::bound(one, ten, 11), {": value 11 > bound 10"}},
        {"bound 0", Int::bound(one, ten, 0), {": value 0 < bound 1"}},
        {"crossed", Int::bound(ten, one, 5), {": value 5 < bound 10", ": value 5 > bound 1"}},
        {"unbounded", Int::bound(V::Maybe_bound::Unbounded{}, V::Maybe_bound::Unbounded{}, -7), {}},
        {"exclusive upper",
         Int::ubound(V::Maybe_bound::Excl<int64_t>{3}, 3),
         {": value 3 >= bound 3"}},
        // Values and bounds past the native int print as given.
        {"non_negative min",
         Int::non_negative(INT64_MIN),
         {": value -9223372036854775808 < bound 0"}},
        {"negative max", Int::negative(INT64_MAX), {": value 9223372036854775807 >= bound 0"}},
        {"positive -2^62-1",
         Int::positive(-(int64_t{1} << 62) - 1),
         {": value -4611686018427387905 <= bound 0"}},
        {"non_positive 2^62",
         Int::non_positive(int64_t{1} << 62),
         {": value 4611686018427387904 > bound 0"}},
        {"bound by the limits",
         Int::bound(V::Maybe_bound::Excl<int64_t>{INT64_MIN},
                    V::Maybe_bound::Excl<int64_t>{INT64_MAX}, INT64_MAX),
         {": value 9223372036854775807 >= bound 9223372036854775807"}},
    };
    for (const bound_case& c : cases) {
        EXPECT_EQ(V::errors(c.result), c.expected) << c.name;
    }
}

TEST(Validate, FloatsReportNanAndInfinityAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using B = V::Maybe_bound::t<double>;
    const B lo = V::Maybe_bound::Incl<double>{0.0};
    const B hi = V::Maybe_bound::Incl<double>{1.0};
    struct float_case {
        std::string name;
        V::t result;
        errs expected;
    };
    // Infinity lies above hi and ordered comparisons with NaN are false, so the bound checks alone
    // would fail here too; the NaN and infinity test takes precedence and its message stands
    // alone. The Mfloat rows are converted to double first, so their messages show plain numbers.
    const std::vector<float_case> cases = {
        {"positive nan", V::Float::positive(nan), {": value is NaN"}},
        {"bound inf", V::Float::bound(lo, hi, inf), {": value is infinite"}},
        {"bound -inf", V::Float::bound(lo, hi, -inf), {": value is infinite"}},
        {"lbound nan", V::Float::lbound(lo, nan), {": value is NaN"}},
        {"ordinary 1.5", V::Float::ordinary(1.5), {}},
        {"bound 1.5", V::Float::bound(lo, hi, 1.5), {": value 1.5 > bound 1"}},
        {"positive 0", V::Float::positive(0.0), {": value 0 <= bound 0"}},
        {"mfloat bound",
         V::Mfloat::ubound(V::Maybe_bound::Excl<tolvar::Mfloat::t>{{1.0}}, {2.0}),
         {": value 2 >= bound 1"}},
        {"mfloat nan", V::Mfloat::non_negative({nan}), {": value is NaN"}},
    };
    for (const float_case& c : cases) {
        EXPECT_EQ(V::errors(c.result), c.expected) << c.name;
    }
}

TEST(Validate, PartsNamedInOrder) {
    const auto positive = [](int64_t x) { return V::Int::positive(x); };
    // Positions count from 1, so the zero in the middle is named 2.
    EXPECT_EQ(V::errors(V::list_indexed(positive, std::vector<int64_t>{1, 0, 2})),
              errs{"2: value 0 <= bound 0"});
    EXPECT_EQ(
        V::errors(V::option([] { return V::fail("missing"); }, positive, std::optional<int64_t>())),
        errs{"none: missing"});
    // Only the check that fits the option runs: a value is present, so the passing check for the
    // empty case has no say.
    EXPECT_EQ(V::errors(V::option([] { return V::pass; }, positive, std::optional<int64_t>(0))),
              errs{"some: value 0 <= bound 0"});
    EXPECT_EQ(V::errors(V::pair(positive, positive, std::pair<int64_t, int64_t>{0, -1})),
              (errs{"fst: value 0 <= bound 0", "snd: value -1 <= bound 0"}));
    // The first argument of create is the buy side, so 0 fails under "buy" while the sell side's 1
    // passes.
    EXPECT_EQ(V::errors(V::dirpair_same(
                  positive, tolvar::Dirpair::create<tolvar::Dirpair::immutable, int64_t>(0, 1))),
              errs{"buy: value 0 <= bound 0"});
    EXPECT_EQ(V::errors(V::alist([](const std::string& k) { return k; }, positive,
                                 std::vector<std::pair<std::string, int64_t>>{{"a", 1}, {"b", 0}})),
              errs{"b: value 0 <= bound 0"});
    // No name is added, and a failure doesn't stop the later checks, so both messages appear in
    // list order.
    EXPECT_EQ(V::errors(V::all<int64_t>({positive, [](int64_t) { return V::fail("second"); }}, 0)),
              (errs{": value 0 <= bound 0", ": second"}));
}

TEST(Validate, RaisingChecksAreReported) {
    // The return type must be written out: a body that only throws would deduce void, which
    // protect can't return as a result.
    const auto raising = [](int64_t) -> V::t { throw parenlib::Failure("boom"); };
    EXPECT_EQ(V::errors(V::protect(raising, 1)),
              errs{": Exception raised during validation: (Failure boom)"});
    // Naming happens outside protect, so the failure made from the exception gets a path like any
    // other.
    EXPECT_EQ(V::errors(V::name("x", V::protect(raising, 1))),
              errs{"x: Exception raised during validation: (Failure boom)"});
    // A name function that raises gives an unnamed failure.
    EXPECT_EQ(V::errors(V::list([](int64_t) -> std::string { throw parenlib::Failure("name"); },
                                [](int64_t) { return V::pass; }, std::vector<int64_t>{1})),
              errs{": Exception raised during validation: (Failure name)"});
    EXPECT_EQ(V::errors(V::booltest<int64_t>([](int64_t x) { return x > 0; }, "not positive")(0)),
              errs{": not positive"});
    // Pass and Fail are distinct types, so the lambda has to name the variant as its return type
    // for both returns to compile.
    EXPECT_EQ(V::errors(V::of_passfail<int64_t>([](int64_t x) -> V::passfail {
                  if (x > 0) {
                      return V::Pass{};
                  }
                  return V::Fail{"small"};
              })(0)),
              errs{": small"});
    // The exception is thrown when the finished check runs on 0, not while of_result builds it,
    // and the protect inside that check turns it into a failure.
    EXPECT_EQ(V::errors(V::of_result<int64_t>([](int64_t) -> plinth::Result::t<int, std::string> {
                  throw parenlib::Failure("inside");
              })(0)),
              errs{": Exception raised during validation: (Failure inside)"});
}

struct validate_record {
    int64_t a = 0;
    int64_t b = 0;
};
constexpr auto describe(parenlib::tag<validate_record>) {
    // The order of these entries is the field order: a has index 0, which F::field<0> selects
    // below, and the fold starts with it.
    return parenlib::record<validate_record>("validate_test.validate_record",
                                             parenlib::field("a", &validate_record::a),
                                             parenlib::field("b", &validate_record::b));
}

TEST(Validate, FieldFolderReportsTheLastFieldFirst) {
    using F = parenlib::Fields<validate_record>;
    const validate_record r{0, -1};
    const auto positive = [](int64_t x) { return V::Int::positive(x); };
    // The folder holds a reference to r, so r has to outlive it.
    const auto folder = V::field_folder(r, positive);
    // One folder is passed per field. The result for a is stored first, then the one for b is
    // inserted in front of it, leaving b before a.
    const std::vector<V::t> folded = F::fold(std::vector<V::t>{}, folder, folder);
    EXPECT_EQ(V::errors(V::of_list(folded)),
              (errs{"b: value -1 <= bound 0", "a: value 0 <= bound 0"}));
    EXPECT_EQ(V::errors(V::field(r, F::field<0>, positive)), errs{"a: value 0 <= bound 0"});
}

}  // namespace
