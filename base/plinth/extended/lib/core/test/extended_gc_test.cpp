/*
 * Checks that without_compactions raises the collector's max_overhead to never_compact while a
 * function runs and puts the previous value back afterwards, whether the function returns, raises
 * or nests another call. The setting belongs to the whole process, so the fixture saves and
 * restores it around each test. A short final test covers the function wrapper of Extended_fn.
 */
#include "base/plinth/extended/lib/core/extended_gc.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/extended_fn.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_gc {
namespace {

namespace Gc = plinth::Plinth_gc;

// Sets `max_overhead` for the test and puts the process's value back afterwards.
class ExtendedGcTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Gc::get();
        Gc::Control::t c = saved_;
        // 500 differs from never_compact, so a change that isn't undone shows up in the later
        // checks.
        c.max_overhead = 500;
        Gc::set(c);
    }
    void TearDown() override { Gc::set(saved_); }

private:
    Gc::Control::t saved_;
};

TEST_F(ExtendedGcTest, SwitchesCompactionOffForTheCall) {
    std::vector<std::string> log;
    const int64_t seen =
        without_compactions([](int64_t x) { return Gc::get().max_overhead + x; }, 1,
                            {.logger = [&](const std::string& line) { log.push_back(line); }});
    // The sum shows two things at once: the setting was in force during the call, and the argument
    // 1 reached the function.
    EXPECT_EQ(seen, never_compact + 1);
    EXPECT_EQ(Gc::get().max_overhead, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"Gc.Control.max_overhead: 500 -> 1000000",
                                             "Gc.Control.max_overhead: 1000000 -> 500"}));
}

TEST_F(ExtendedGcTest, RestoresWhenTheFunctionRaises) {
    // The function takes a non-const reference, so this compiles only if an lvalue argument is
    // passed on as an lvalue.
    int64_t arg = 0;
    EXPECT_THROW(
        without_compactions([](int64_t&) -> int64_t { throw parenlib::Failure("boom"); }, arg),
        parenlib::Failure);
    EXPECT_EQ(Gc::get().max_overhead, 500);
}

TEST_F(ExtendedGcTest, NestedCallRestoresTheEnclosingSetting) {
    without_compactions(
        [](int) {
            without_compactions([](int) { EXPECT_EQ(Gc::get().max_overhead, never_compact); }, 0);
            // The inner call has to restore the value it found, which is never_compact, and not
            // the 500 from before the outer call.
            EXPECT_EQ(Gc::get().max_overhead, never_compact);
        },
        0);
    EXPECT_EQ(Gc::get().max_overhead, 500);
}

TEST(ExtendedFnTest, WrappedFunctionAppliesAsItself) {
    auto twice = [](int x) { return 2 * x; };
    EXPECT_EQ(Extended_fn::Wrapped::app(Extended_fn::Wrapped::fn(twice))(21), 42);
}

}  // namespace
}  // namespace plinth_extended::Extended_gc
