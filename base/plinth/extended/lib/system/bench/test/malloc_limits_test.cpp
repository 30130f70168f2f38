// Allocator settings at the limits of the library's integers: a value the parameter's `int`
// cannot hold is refused, never set as its low 32 bits.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/bench/malloc.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/in_child.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"

namespace malloc_limits_test {
namespace {

namespace Malloc = plinth_extended::Malloc;
using plinth::test::raised;

using namespace plinth::test::limits;

TEST(MallocLimitsTest, SettingsTheParameterCannotHoldAreRefused) {
    // In a child: a wrapped setting would have tuned the test process's allocator.
    EXPECT_EQ(plinth::test::in_child([] {
                  const auto mallopt = plinth::Or_error::ok_exn(Malloc::mallopt());
                  for (int64_t v : {two_31, two_32 + 4096, -two_31 - 1, two_62 - 1, -two_62}) {
                      const std::string got = raised([&] { mallopt(Malloc::opt::TOP_PAD, v); });
                      if (got != "(Failure mallopt)") {
                          return std::to_string(v) + ": " + got;
                      }
                  }
                  return std::string("ok");
              }),
              "ok");
}

}  // namespace
}  // namespace malloc_limits_test
