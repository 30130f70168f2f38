// Pids, priorities and signal numbers at the limits of the library's integers: each call
// refuses what the system's type cannot hold, and the calling process is unchanged. Each row
// runs in a forked child, which a wrapped value would have pinned, raised or armed.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/in_child.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"
#include "base/plinth/lib/system/linux_ext.hpp"

namespace plinth::linux_ext_limits_test {
namespace {

namespace L = Linux_ext;
using test::raised;

using namespace plinth::test::limits;

// The first refusal that differs from `wanted(v)`, or "ok".
std::string each(const std::vector<int64_t>& values, const std::function<std::string(int64_t)>& got,
                 const std::function<std::string(int64_t)>& wanted) {
    // On a mismatch got(v) runs a second time to build the message, so a row's call has to be
    // repeatable. The value comes first in the text, so a failure names the row that caused it.
    for (int64_t v : values) {
        if (got(v) != wanted(v)) {
            return std::to_string(v) + ": " + got(v);
        }
    }
    return "ok";
}

TEST(LinuxExtLimitsTest, PidsTheSystemCannotHoldPinNoProcess) {
    EXPECT_EQ(test::in_child([] {
                  cpu_set_t before;
                  sched_getaffinity(0, sizeof before, &before);
                  const int64_t self = ::getpid();
                  // Cut to 32 bits, 2^32 + self is the child's own pid, and -2^62 is 0, which the
                  // system reads as the calling thread. Either would pin this child to the one CPU
                  // passed below.
                  const std::string r = each(
                      {two_32 + self, two_31, -two_31 - 1, two_62 - 1, -two_62},
                      [](int64_t pid) {
                          return raised([pid] {
                              Or_error::ok_exn(L::sched_setaffinity())(pid, {::sched_getcpu()});
                          });
                      },
                      [](int64_t pid) {
                          return test::limits::error_text("No such process", "setaffinity",
                                                          std::to_string(pid));
                      });
                  cpu_set_t after;
                  sched_getaffinity(0, sizeof after, &after);
                  // A changed mask outranks the texts gathered in r. Where only one CPU is
                  // allowed, pinning leaves the mask as it was, and the texts alone decide.
                  return CPU_EQUAL(&before, &after) ? r : "pinned";
              }),
              "ok");
}

TEST(LinuxExtLimitsTest, PrioritiesTheSystemCannotHoldRaiseNoThread) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped priority raise the thread's";
    }
    EXPECT_EQ(
        test::in_child([] {
            const int before = ::getpriority(PRIO_PROCESS, 0);
            // In 32 bits 2^32 - 20 becomes -20, the strongest priority, and 2^32 - 1 becomes -1.
            // 2^31 becomes the most negative int, which Linux clamps to -20.
            const std::string r = each(
                {two_31, two_32 - 1, two_32 - 20, -two_31 - 1, two_62 - 1, -two_62},
                [](int64_t p) {
                    return raised(
                        [p] { Or_error::ok_exn(L::setpriority())(L::Priority::of_int(p)); });
                },
                [](int64_t p) { return test::limits::invalid("setpriority", std::to_string(p)); });
            return ::getpriority(PRIO_PROCESS, 0) == before ? r : "raised";
        }),
        "ok");
}

TEST(LinuxExtLimitsTest, SignalNumbersTheSystemCannotHoldArmNoDeathSignal) {
    EXPECT_EQ(test::in_child([] {
                  // 2^32 + 10 keeps 10 in its low 32 bits, an ordinary signal number, while -2^62
                  // keeps 0, which would clear the setting without an error. The expected text has
                  // no number in it, so it is the same for each row.
                  const std::string r = each(
                      {two_32 + 10, -two_31 - 1, two_62 - 1, -two_62},
                      [](int64_t n) {
                          return raised([n] {
                              Or_error::ok_exn(L::pr_set_pdeathsig())(Signal::of_runtime_int(n));
                          });
                      },
                      [](int64_t) {
                          return std::string(
                              "(Invalid_argument\"Sys.signal: unavailable signal\")");
                      });
                  // Starting from -1 keeps a failed prctl from passing as "nothing armed". Fork
                  // clears the death signal in the child, so 0 here means that no row set one.
                  int armed = -1;
                  ::prctl(PR_GET_PDEATHSIG, &armed, 0, 0, 0);
                  return armed == 0 ? r : "armed " + std::to_string(armed);
              }),
              "ok");
}

}  // namespace
}  // namespace plinth::linux_ext_limits_test
