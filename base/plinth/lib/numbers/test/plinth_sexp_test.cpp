/*
 * Checks how S-expressions and the wrapper types around them compare, read and print in memory.
 * Element comparisons go through three_way, and failing readers or writers are lambdas that throw,
 * so each fallback path is entered on purpose. The last test changes the global integer style and
 * must put it back.
 */
#include "base/plinth/lib/numbers/plinth_sexp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_sexp {
namespace {

using testing_matchers::IsError;
using testing_matchers::IsOkAndHolds;

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Gives exactly -1, 0 or 1, as the tests compare results with those values, and avoids the
// overflow that a - b could have.
int three_way(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

TEST(PlinthSexp, CompareOrdersAtomsBeforeLists) {
    struct row {
        t a, b;
        int expected;
    };
    // A list comes after an atom even if that atom is empty. A prefix comes first, so "ab" is
    // before "abc". For (b) against (a z), the first elements decide before the lengths count.
    const row rows[] = {
        {atom("a"), list({}), -1},     {list({}), atom(""), 1},
        {atom("ab"), atom("abc"), -1}, {list({atom("b")}), list({atom("a"), atom("z")}), 1},
        {atom("\xff"), atom("a"), 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(to_string_mach(r.a) + " vs " + to_string_mach(r.b));
        EXPECT_EQ(detail::compare(r.a, r.b), r.expected);
    }
    t deep = atom("x");
    for (int i = 0; i < 100000; ++i) {
        // With 100000 levels, a comparison or destructor that recursed once per level could
        // exhaust the stack.
        deep = list({deep});
    }
    EXPECT_EQ(detail::compare(deep, deep), 0);
}

TEST(PlinthSexp, FieldTypeComparisons) {
    using opt = std::optional<int64_t>;
    // A value comes before an empty option, the reverse of std::optional's own operators.
    EXPECT_EQ(Sexp_option::compare(three_way, opt(1), opt()), -1);
    EXPECT_EQ(Sexp_option::compare(three_way, opt(), opt(1)), 1);
    EXPECT_EQ(Sexp_option::compare(three_way, opt(), opt()), 0);
    EXPECT_EQ(Sexp_option::compare(three_way, opt(1), opt(2)), -1);
    using vec = std::vector<int64_t>;
    EXPECT_EQ(Sexp_list::compare(three_way, vec{}, vec{1}), -1);
    EXPECT_EQ(Sexp_list::compare(three_way, vec{1, 2}, vec{1, 2, 3}), -1);
    EXPECT_GT(Sexp_list::compare(three_way, vec{1, 3}, vec{1, 2, 3}), 0);
    // Arrays compare by length first: two nines come before three ones, while lists go element by
    // element.
    EXPECT_EQ(Sexp_array::compare(three_way, vec{9, 9}, vec{1, 1, 1}), -1);
    int calls = 0;
    vec same{1, 2};
    EXPECT_EQ(Sexp_array::compare(
                  [&calls](int64_t a, int64_t b) {
                      ++calls;
                      return three_way(a, b);
                  },
                  same, same),
              0);
    // Passing the same array twice must be answered from its identity, without calling the element
    // comparison.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Sexp_opaque::compare(three_way, int64_t{2}, int64_t{1}), 1);
}

TEST(PlinthSexp, LenientKeepsWhatFailedToRead) {
    // The form that a failed read prints. The reader looks inside it and tries the middle element,
    // so a value that can now be read is recovered.
    t marked = list({atom("sexp_parse_error"), atom("42"), atom("old")});
    auto read = Sexp_lenient::t_of_sexp<int64_t>(parenlib::Conv::int_of_sexp, marked);
    EXPECT_THAT(read, IsOkAndHolds(42));
    auto refuse = [](const t&) -> int64_t { throw parenlib::Failure("no"); };
    auto failed = Sexp_lenient::t_of_sexp<int64_t>(refuse, marked);
    ASSERT_THAT(failed, IsError());
    // On a second failure the inner 42 is kept, not the whole marked list, so repeated round trips
    // do not nest.
    EXPECT_EQ(failed.error_value().first, atom("42"));
    EXPECT_EQ(Error::to_string_hum(failed.error_value().second), "(Failure no)");
    EXPECT_EQ(to_string_mach(Sexp_lenient::sexp_of_t(parenlib::Conv::sexp_of_int, failed)),
              "(sexp_parse_error 42(Failure no))");
    t two = list({atom("sexp_parse_error"), atom("42")});
    auto whole = Sexp_lenient::t_of_sexp<int64_t>(refuse, two);
    ASSERT_THAT(whole, IsError());
    // With two elements the list is not the marked form, so it is kept whole, and as the same
    // node.
    EXPECT_TRUE(whole.error_value().first.same_node(two));
    // A value that was read comes before a failure; two failures are ordered by what they kept,
    // here an atom before a list.
    EXPECT_EQ(Sexp_lenient::compare(three_way, read, failed), -1);
    EXPECT_EQ(Sexp_lenient::compare(three_way, failed, whole), -1);
}

TEST(PlinthSexp, NoRaiseNeverRaises) {
    auto failing = [](int64_t) -> t { throw parenlib::Failure("x"); };
    EXPECT_EQ(to_string_mach(sexp_of_no_raise(failing, int64_t{1})),
              "(\"failure building sexp\"(Failure x))");
    EXPECT_EQ(sexp_of_no_raise(parenlib::Conv::sexp_of_int, int64_t{1}), atom("1"));
    struct unrenderable : parenlib::Exception {};
    // The exception's own converter throws as well, which leaves the fixed atom below as the last
    // resort.
    parenlib::Conv::Exn_converter::add_auto<unrenderable>(
        [](const unrenderable&) -> t { throw parenlib::Failure("render"); });
    auto worse = [](int64_t) -> t { throw unrenderable(); };
    EXPECT_EQ(sexp_of_no_raise(worse, int64_t{1}),
              atom("could not build sexp for exn raised when building sexp for value"));
    EXPECT_EQ(no_raise_of_sexp(parenlib::Conv::int_of_sexp, atom("5")), 5);
}

TEST(PlinthSexp, IntStyleIsTheIntegerConvertersSwitch) {
    EXPECT_EQ(&int_style, &Int_conversions::int_sexp_style);
    int_style = Int_conversions::sexp_style::Underscores;
    const t grouped = Int::sexp_of_t(1234567);
    // Restored right after the one conversion, since the style is global and would change what
    // later tests print.
    int_style = Int_conversions::sexp_style::No_underscores;
    EXPECT_EQ(grouped, atom("1_234_567"));
    EXPECT_EQ(Int::sexp_of_t(1234567), atom("1234567"));
}

}  // namespace
}  // namespace plinth::Plinth_sexp
