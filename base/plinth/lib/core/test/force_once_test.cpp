/*
 * Checks that a `Force_once` runs its function at most once. A second force fails with the same
 * message whether the first one returned, raised, or is still running. `state` shows the change
 * from outside.
 */
#include "base/plinth/lib/core/force_once.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;

// The converter passed in raises, so these checks also show that rendering does not convert the
// stored value, even after forcing.
std::string state(const Force_once::t<int>& x) {
    return parenlib::Sexp::to_string_mach(Force_once::sexp_of_t(
        [](int) -> parenlib::Sexp::t { throw std::logic_error("converter called"); }, x));
}

TEST(Force_once, runs_once_then_fails) {
    int calls = 0;
    // A second run would give 20 and leave `calls` at 2.
    const auto x = Force_once::create([&] { return ++calls * 10; });
    EXPECT_EQ(state(x), "<Not_forced>");
    EXPECT_EQ(Force_once::force(x), 10);
    EXPECT_EQ(state(x), "<Forced>");
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Force_once::force(x); }),
              "Force_once.force");
    EXPECT_EQ(calls, 1);
}

TEST(Force_once, a_raising_function_is_spent_too) {
    int calls = 0;
    const auto x = Force_once::create([&]() -> int {
        ++calls;
        throw parenlib::Invalid_argument("boom");
    });
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { Force_once::force(x); }), "boom");
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Force_once::force(x); }),
              "Force_once.force");
    EXPECT_EQ(calls, 1);
}

TEST(Force_once, forcing_itself_fails) {
    // Declared before it is assigned because the function refers to the object that holds it. The
    // inner force finds the function already spent, and its failure passes out through the outer
    // one.
    Force_once::t<int> self;
    self = Force_once::create([&] { return Force_once::force(self); });
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Force_once::force(self); }),
              "Force_once.force");
}

TEST(Force_once, ignore_gives_unit_once) {
    const auto x = Force_once::ignore();
    EXPECT_EQ(Force_once::force(x), unit{});
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Force_once::force(x); }),
              "Force_once.force");
}

}  // namespace
