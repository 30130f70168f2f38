/*
 * Tests a cell that can be filled one time: creation, both ways of setting it, both ways of
 * reading it, and its S-expression form. Setting comes as a pair, where set hands back an error
 * value and set_exn raises, and neither disturbs a value already held.
 */
#include "base/plinth/lib/utility/set_once.hpp"

#include <cstdint>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOk;

using namespace plinth;

TEST(Set_once, fills_once) {
    auto cell = Set_once::create<int64_t>();
    EXPECT_EQ(Set_once::get(cell), std::nullopt);
    EXPECT_THAT(Set_once::set(cell, 1), IsOk());
    EXPECT_THAT(Set_once::set(cell, 2), IsErrorWithText("already set"));
    EXPECT_EQ(Set_once::get_exn(cell), 1);
    // A refused set_exn raises its own exception, not the "already set" text that set returns.
    EXPECT_EQ(test::raised([&] { Set_once::set_exn(cell, 3); }), "set_once.ml.Already_set");
    EXPECT_EQ(Set_once::get_exn(cell), 1);
}

TEST(Set_once, empty_get_exn_raises_the_option_error) {
    const auto cell = Set_once::create<int64_t>();
    EXPECT_EQ(test::raised([&] { Set_once::get_exn(cell); }), "\"Option.value_exn None\"");
}

TEST(Set_once, sexp_form_is_the_optional_content) {
    auto cell = Set_once::create<int64_t>();
    // The lambda holds the cell by reference, so its second call prints the content set in
    // between.
    auto text = [&] {
        return parenlib::Sexp::to_string_mach(
            Set_once::sexp_of_t(parenlib::Conv::sexp_of_int, cell));
    };
    EXPECT_EQ(text(), "()");
    Set_once::set_exn(cell, 5);
    EXPECT_EQ(text(), "(5)");
    const auto back =
        Set_once::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::of_string("(7)"));
    EXPECT_EQ(Set_once::get(back), 7);
    EXPECT_EQ(Set_once::get(Set_once::t_of_sexp(parenlib::Conv::int_of_sexp,
                                                parenlib::Sexp::of_string("()"))),
              std::nullopt);
}

}  // namespace
