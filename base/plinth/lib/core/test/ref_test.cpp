/*
 * Tests Ref, a mutable cell that also behaves as a container of exactly one element. The tests go
 * through the container operations, then swap, replace and set, and then callbacks that change the
 * cell while an operation on it is still running. The last one checks that the s-expression and
 * binary forms are those of the content alone, with nothing added for the cell.
 */
#include "base/plinth/lib/core/ref.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/ref_bin.hpp"
#include "base/plinth/lib/core/test/after_tag_test_util.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace {

using namespace plinth;

TEST(Ref, one_element_container) {
    const auto r = Ref::create(int64_t{5});
    // The content 5 is odd, so this predicate gives the no-match answers and x == 5 the matching
    // one.
    auto even = [](int64_t x) { return x % 2 == 0; };
    EXPECT_EQ(Ref::length(r), 1);
    EXPECT_FALSE(Ref::is_empty(r));
    EXPECT_EQ(Ref::count(r, even), 0);
    EXPECT_EQ(Ref::find(r, even), std::nullopt);
    EXPECT_EQ(Ref::find(r, [](int64_t x) { return x == 5; }), 5);
    EXPECT_FALSE(Ref::exists(r, even));
    // Subtraction shows the order of the arguments: 10 - 5 = 5, while content minus accumulator
    // would give -5.
    EXPECT_EQ(Ref::fold(r, int64_t{10}, [](int64_t acc, int64_t x) { return acc - x; }), 5);
    EXPECT_EQ(Ref::to_list(r), (std::vector<int64_t>{5}));
    EXPECT_TRUE(Ref::mem(r, int64_t{5}));
    // The searched value comes first, the content second.
    std::vector<std::pair<int64_t, int64_t>> seen;
    Ref::mem(
        [&](int64_t a, int64_t b) {
            seen.emplace_back(a, b);
            return a < b;
        },
        r, int64_t{3});
    // A single pair also shows that the comparison was called just once.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{3, 5}}));
}

TEST(Ref, swap_replace_and_set) {
    const auto a = Ref::create(std::string("a"));
    const auto b = Ref::create(std::string("b"));
    // a and b are const and still change: const covers the handle, not the content.
    Ref::swap(a, b);
    EXPECT_EQ(Ref::get(a), "b");
    EXPECT_EQ(Ref::get(b), "a");
    // Swapping a cell with itself must keep the content, an easy thing to lose when one side is
    // emptied first.
    Ref::swap(a, a);
    EXPECT_EQ(Ref::get(a), "b");
    Ref::replace(a, [](const std::string& s) { return s + "!"; });
    EXPECT_EQ(Ref::get(a), "b!");
    Ref::set(b, "z");
    EXPECT_EQ(Ref::get(b), "z");
}

// A function that sets the very reference it is handed still sees the content of the call.
TEST(Ref, functions_see_the_content_of_the_call) {
    const auto r = Ref::create(std::string("old"));
    // Changes the cell and only then returns s. If s referred to the live content, it would read
    // "x" by now and not "old".
    const auto overwrite = [&r](const std::string& s) {
        Ref::set(r, std::string("x"));
        return s;
    };
    struct call_case {
        const char* operation;
        std::function<std::string()> run;
        // What the callback saw, handed out as the operation's result; empty for replace, which is
        // judged by the content alone.
        std::string result;
        std::string content;  // after the call
    };
    // In the replace row the callback sets "x", but replace stores its result afterwards, so
    // "old!" wins. The other operations store nothing, so the "x" set by the callback stays.
    const std::vector<call_case> cases = {
        {"replace",
         [&] {
             Ref::replace(r, [&](const std::string& s) { return overwrite(s) + "!"; });
             return std::string();
         },
         "", "old!"},
        {"find",
         [&] {
             return Ref::find(r, [&](const std::string& s) { return !overwrite(s).empty(); })
                 .value_or("none");
         },
         "old", "x"},
        {"fold",
         [&] {
             return Ref::fold(r, std::string(">"), [&](std::string acc, const std::string& s) {
                 return acc + overwrite(s);
             });
         },
         ">old", "x"},
        {"iter",
         [&] {
             std::string seen;
             Ref::iter(r, [&](const std::string& s) { seen = overwrite(s); });
             return seen;
         },
         "old", "x"},
    };
    for (const call_case& c : cases) {
        // Each case leaves other content in the shared cell, so it is reset before the next.
        Ref::set(r, std::string("old"));
        EXPECT_EQ(c.run(), c.result) << c.operation;
        EXPECT_EQ(Ref::get(r), c.content) << c.operation;
    }
}

TEST(Ref, forms_are_the_contents) {
    const auto r = Ref::create(int64_t{5});
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Ref::sexp_of_t(parenlib::Conv::sexp_of_int, r)), "5");
    const auto back = Ref::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::atom("7"));
    EXPECT_EQ(Ref::get(back), 7);
    using Bin = Ref::Bin_io<int64_t>;
    // The one byte is the integer 5 itself, with no tag or length for the cell.
    EXPECT_EQ(bin_test::dump<Bin>(r), (bin_test::Bytes{0x05}));
    EXPECT_EQ(Ref::get(bin_test::load<Bin>({0x05})), 5);
    // The bytes carry no mark of the cell, yet this failure is reported under ref.ml.t and not
    // under the type of the content.
    EXPECT_EQ(bin_test::after_tag_failure<Bin>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / ref.ml.t\")");
}

}  // namespace
