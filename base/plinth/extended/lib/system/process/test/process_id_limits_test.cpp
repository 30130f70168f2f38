// Ids and pids at the limits of the library's integers: a child is never started as root for a
// user id the system cannot hold, and such a pid names no living process.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"
#include "base/plinth/extended/lib/system/process/sys_utils.hpp"
#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"

namespace plinth_extended::process_id_limits_test {
namespace {

using test::in_child;

using namespace plinth::test::limits;

TEST(ProcessIdLimitsTest, ForkExecRefusesIdsTheSystemCannotHoldBeforeStarting) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped id start the child as root";
    }
    for (int64_t v : {two_32, two_32 + 65534, int64_t{-1}, -two_31 - 1, two_62 - 1, -two_62}) {
        EXPECT_EQ(in_child([v] {
                      Extended_unix::fork_exec("/bin/true", {}, {.setuid = v});
                      return std::string("started");
                  }),
                  "raised Unix_error EINVAL setuid")
            << v;
        EXPECT_EQ(in_child([v] {
                      Extended_unix::fork_exec("/bin/true", {}, {.setgid = v});
                      return std::string("started");
                  }),
                  "raised Unix_error EINVAL setgid")
            << v;
    }
}

TEST(ProcessIdLimitsTest, PidsTheSystemCannotHoldAreNotAlive) {
    const int64_t self = ::getpid();
    EXPECT_TRUE(Sys_utils::pid_alive(self));
    for (int64_t v : {two_32 + self, two_32, two_32 - 1, two_31, two_62 - 1, -two_62}) {
        EXPECT_FALSE(Sys_utils::pid_alive(v)) << v;
    }
}

}  // namespace
}  // namespace plinth_extended::process_id_limits_test
