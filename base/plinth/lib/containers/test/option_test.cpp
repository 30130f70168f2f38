/*
 * The tests run the option functions on two shared constants, an empty option and one holding 3,
 * and compare the results with literals. Container-style functions see an option as a sequence of
 * at most one element; later tests cover defaults, ordering, monadic chaining, the error raised by
 * value_exn and the s-expression forms. Where a result alone would not show how it came about, a
 * callback counts or records its calls, or two error cells are compared. Nothing mutable is shared
 * between the tests, so they can run in any order.
 */
#include "base/plinth/lib/core/option.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Option {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::int_of_sexp;
using test::mach;
using test::sexp_of_int;
using ::testing::ElementsAre;

// Comparing instead of subtracting keeps operands that are far apart from overflowing, and the
// result is exactly -1, 0 or 1, which the -1 expected in CompareOrdersNoneFirst depends on.
int three_way(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

const t<int64_t> none;
const t<int64_t> some3 = 3;

TEST(Option, ContainerOperations) {
    auto even = [](int64_t x) { return x % 2 == 0; };
    auto odd = [](int64_t x) { return x % 2 != 0; };
    EXPECT_TRUE(mem(some3, int64_t{3}));
    EXPECT_FALSE(mem(none, int64_t{3}));
    std::vector<std::pair<int64_t, int64_t>> asked;
    // Records its arguments and accepts everything, so the test sees the argument order as well as
    // the answer.
    auto recording = [&asked](int64_t a, int64_t x) {
        asked.emplace_back(a, x);
        return true;
    };
    // 9 is not the stored 3, yet mem answers true because the given equality alone decides. The
    // one recorded pair, (9, 3), shows the sought value passed first and the stored element
    // second.
    EXPECT_TRUE(mem(some3, int64_t{9}, recording));
    EXPECT_THAT(asked, ElementsAre(std::pair<int64_t, int64_t>(9, 3)));
    EXPECT_EQ(length(none), 0);
    EXPECT_EQ(length(some3), 1);
    EXPECT_TRUE(is_empty(none));
    // Subtraction makes the argument order visible: 10 - 3 is 7, while swapped arguments would
    // give -7. With no element the starting 10 comes back unchanged.
    EXPECT_EQ(fold(some3, int64_t{10}, [](int64_t acc, int64_t x) { return acc - x; }), 7);
    EXPECT_EQ(fold(none, int64_t{10}, [](int64_t acc, int64_t x) { return acc - x; }), 10);
    EXPECT_TRUE(exists(some3, odd));
    EXPECT_FALSE(exists(none, odd));
    EXPECT_FALSE(for_all(some3, even));
    // With no element nothing can break the condition, so for_all is true for a predicate that 3
    // itself fails.
    EXPECT_TRUE(for_all(none, even));
    EXPECT_EQ(count(some3, odd), 1);
    EXPECT_EQ(find(some3, odd), some3);
    EXPECT_EQ(find(some3, even), none);
    EXPECT_EQ(find_map(some3, [](int64_t x) { return t<std::string>(std::to_string(x)); }),
              t<std::string>("3"));
    EXPECT_THAT(to_list(some3), ElementsAre(3));
    EXPECT_TRUE(to_array(none).empty());
}

TEST(Option, Readers) {
    EXPECT_TRUE(is_some(some3));
    EXPECT_TRUE(is_none(none));
    EXPECT_EQ(value(some3, int64_t{0}), 3);
    EXPECT_EQ(value(none, int64_t{0}), 0);
    EXPECT_EQ(value_map(some3, std::string("d"), [](int64_t x) { return std::to_string(x); }), "3");
    EXPECT_EQ(value_map(none, std::string("d"), [](int64_t x) { return std::to_string(x); }), "d");
    auto add = [](int64_t a, int64_t b) { return a + b; };
    EXPECT_EQ(map2(some3, some3, add), t<int64_t>(6));
    EXPECT_EQ(map2(some3, none, add), none);
    // The outer parentheses keep the commas in the template arguments and braces from being read
    // as macro argument separators.
    EXPECT_EQ(both(some3, t<std::string>("x")), (t<std::pair<int64_t, std::string>>({3, "x"})));
    EXPECT_EQ(both(none, t<std::string>("x")), std::nullopt);
    EXPECT_EQ(first_some(none, some3), some3);
    EXPECT_EQ(first_some(none, none), none);
    EXPECT_EQ(some_if(true, int64_t{1}), t<int64_t>(1));
    EXPECT_EQ(some_if(false, int64_t{1}), none);
    EXPECT_EQ(filter(some3, [](int64_t x) { return x > 2; }), some3);
    EXPECT_EQ(filter(some3, [](int64_t x) { return x > 3; }), none);
    // The exception thrown by the callback is absorbed and becomes none, so its message is lost to
    // the caller.
    EXPECT_EQ(try_with([]() -> int64_t { throw parenlib::Failure("f"); }), none);
    EXPECT_EQ(try_with([] { return int64_t{3}; }), some3);
    // Here the function is the optional part and 4 is a plain value: a held function gives 2 * 4 =
    // 8, a missing one gives none.
    t<std::function<int64_t(int64_t)>> twice = [](int64_t x) { return 2 * x; };
    EXPECT_EQ(Option::apply(int64_t{4}, twice), t<int64_t>(8));
    EXPECT_EQ(Option::apply(int64_t{4}, t<std::function<int64_t(int64_t)>>()), none);
    EXPECT_TRUE(equal([](int64_t a, int64_t b) { return a == b; }, none, none));
    EXPECT_FALSE(equal([](int64_t a, int64_t b) { return a == b; }, none, some3));
}

TEST(Option, CompareOrdersNoneFirst) {
    // Counts element comparisons. It must still be 0 after the three cases with a none, because
    // there presence alone settles the order.
    int calls = 0;
    auto counting = [&calls](int64_t a, int64_t b) {
        ++calls;
        return three_way(a, b);
    };
    // The held value is 0, so treating none as a default-constructed number would give 0 here and
    // fail.
    EXPECT_EQ(compare(counting, none, t<int64_t>(0)), -1);
    EXPECT_EQ(compare(counting, t<int64_t>(0), none), 1);
    EXPECT_EQ(compare(counting, none, none), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(compare(counting, some3, t<int64_t>(4)), -1);
    EXPECT_EQ(calls, 1);
}

TEST(Option, MonadStopsAtNone) {
    using namespace Monad_infix;
    auto half = [](int64_t x) { return x % 2 == 0 ? t<int64_t>(x / 2) : std::nullopt; };
    // 8 is halved to 4 and the mapped function makes it 5. The parentheses are needed because |
    // binds tighter than >>= and would otherwise take half as its left operand.
    EXPECT_EQ((t<int64_t>(8) >>= half) | [](int64_t x) { return x + 1; }, t<int64_t>(5));
    EXPECT_EQ(Option::bind(some3, half), none);
    EXPECT_EQ(all(std::vector<t<int64_t>>{some3, none}), std::nullopt);
    // An empty input has no none in it, so the result is a present, empty list and not none.
    EXPECT_EQ(all(std::vector<t<int64_t>>{}), t<std::vector<int64_t>>(std::vector<int64_t>{}));
    EXPECT_EQ(join(t<t<int64_t>>(some3)), some3);
}

// One combination of options with both expected renderings of the raised error: text is the
// human-readable form, sexp the machine form, and name labels the row in failure output.
struct value_exn_row {
    const char* name;
    value_exn_options options;
    std::string text;
    std::string sexp;
};

TEST(Option, ValueExnBuildsTheErrorFromItsOptions) {
    Source_code_position::t p{"f", 1, 0, 2};
    // The machine form puts no space between a closing and an opening parenthesis, so the rows
    // append this string directly in sexp but after a colon and a space in text.
    const std::string ps = "((pos_fname f)(pos_lnum 1)(pos_bol 0)(pos_cnum 2))";
    Error::t e = Error::of_string("e");
    // A message replaces the default tag. With a position and an error but no message the tag is
    // empty, so the text starts with a colon and the s-expression with a quoted empty string.
    // Members left out of an initializer keep their defaults.
    const value_exn_row rows[] = {
        {"nothing", {}, "Option.value_exn None", "\"Option.value_exn None\""},
        {"message", {.message = "m"}, "m", "m"},
        {"error", {.error = e}, "e", "e"},
        {"error and message", {.error = e, .message = "m"}, "m: e", "(m e)"},
        {"position", {.here = p}, "Option.value_exn: " + ps, "(Option.value_exn" + ps + ")"},
        {"position and message", {.here = p, .message = "m"}, "m: " + ps, "(m" + ps + ")"},
        {"position and error", {.here = p, .error = e}, ": (e" + ps + ")", "(\"\"(e" + ps + "))"},
        {"all three",
         {.here = p, .error = e, .message = "m"},
         "m: (e" + ps + ")",
         "(m(e" + ps + "))"},
    };
    for (const value_exn_row& r : rows) {
        SCOPED_TRACE(r.name);
        // A present value is returned whatever the options say; they matter only for none.
        EXPECT_EQ(value_exn(some3, r.options), 3);
        try {
            value_exn(none, r.options);
            ADD_FAILURE() << "nothing raised";
        } catch (const Info::Exn& x) {
            EXPECT_EQ(Info::to_string_hum(x.info()), r.text);
            EXPECT_EQ(mach(Info::sexp_of_t(x.info())), r.sexp);
        }
    }
    try {
        value_exn(none, {.error = e});
    } catch (const Info::Exn& x) {
        // Comparing cells and not text shows that an error given alone is raised as it is, without
        // being rebuilt.
        EXPECT_EQ(x.info().get_cell(), e.get_cell());
    }
}

TEST(Option, SexpForms) {
    EXPECT_EQ(mach(sexp_of_t(sexp_of_int, none)), "()");
    EXPECT_EQ(mach(sexp_of_t(sexp_of_int, some3)), "(3)");
    auto some_atom = [](const parenlib::Sexp::t& s) { return s.text(); };
    struct row {
        parenlib::Sexp::t input;
        t<std::string> expected;
    };
    // Both none and None are read as empty, as is the empty list. A one-element list holds the
    // value itself, so (some) yields the text "some"; only in a two-element list is the head a
    // tag, so (some 1) yields "1".
    const row rows[] = {
        {list({}), std::nullopt},
        {atom("None"), std::nullopt},
        {atom("none"), std::nullopt},
        {list({atom("some")}), "some"},
        {list({atom("x")}), "x"},
        {list({atom("some"), atom("1")}), "1"},
        {list({atom("Some"), atom("1")}), "1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(mach(r.input));
        EXPECT_EQ(t_of_sexp<std::string>(some_atom, r.input), r.expected);
    }
    struct bad_row {
        parenlib::Sexp::t input;
        std::string message;
    };
    // The rows cover an atom other than none, a list that is too long, and a pair whose head is
    // not some.
    const bad_row bad[] = {
        {atom("foo"), "option_of_sexp: only none can be atom"},
        {list({atom("1"), atom("2"), atom("3")}),
         "option_of_sexp: list must represent optional value"},
        {list({atom("x"), atom("1")}), "option_of_sexp: list must represent optional value"},
    };
    for (const bad_row& r : bad) {
        SCOPED_TRACE(mach(r.input));
        try {
            (void)t_of_sexp<int64_t>(int_of_sexp, r.input);
            ADD_FAILURE() << "no error";
        } catch (const parenlib::Conv::Of_sexp_error& x) {
            EXPECT_TRUE(x.sexp().same_node(r.input));
            // Comparing the converted inner exception checks its kind, Failure, together with its
            // message.
            EXPECT_EQ(parenlib::Conv::sexp_of_exn(x.inner()),
                      list({atom("Failure"), atom(r.message)}));
        }
    }
}

}  // namespace
}  // namespace plinth::Option
