// User and group ids at the limits of the library's integers: each call refuses what the
// system's type cannot hold, and the process keeps its ids. As root a wrapped id would be
// root's or nobody's, so the rows run in a forked child.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/in_child.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"

namespace plinth_extended::extended_id_limits_test {
namespace {

using plinth::test::raised;

using namespace plinth::test::limits;

// Tries every out-of-range value in every id position and expects the refusal text that names the
// call and the value. The child's body returns "ok" or a description of the first mismatch, which
// the comparison in the parent then prints.
TEST(ExtendedIdLimitsTest, IdsTheSystemCannotHoldChangeNoId) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped id change the process's ids";
    }
    EXPECT_EQ(plinth::test::in_child([] {
                  using Extended_linux::setresuid;
                  const gid_t egid = ::getegid();
                  struct row {
                      const char* call;
                      std::function<void(int64_t)> f;
                  };
                  // Each row puts the value in one position and leaves the other ids alone, by -1
                  // or by absence, so a refusal can come only from the value under test.
                  const std::vector<row> rows{
                      {"setreuid", [](int64_t v) { Extended_unix::setreuid(v, -1); }},
                      {"setreuid", [](int64_t v) { Extended_unix::setreuid(-1, v); }},
                      {"seteuid", [](int64_t v) { Extended_unix::seteuid(v); }},
                      {"setegid", [](int64_t v) { Extended_unix::setegid(v); }},
                      {"setresuid",
                       [](int64_t v) { plinth::Or_error::ok_exn(setresuid())({.ruid = v}); }},
                      {"setresuid",
                       [](int64_t v) { plinth::Or_error::ok_exn(setresuid())({.suid = v}); }},
                  };
                  // Cut to 32 bits, 2^32 and -2^62 would become 0, 2^32 + 65534 would become
                  // 65534, and 2^62 - 1 would become all ones, which the set calls read as "leave
                  // unchanged" and would accept silently.
                  for (int64_t v :
                       {two_32, two_32 + 65534, int64_t{-2}, -two_31 - 1, two_62 - 1, -two_62}) {
                      for (const row& r : rows) {
                          const std::string wanted =
                              plinth::test::limits::invalid(r.call, std::to_string(v));
                          const std::string got = raised([&] { r.f(v); });
                          if (got != wanted) {
                              return std::string(r.call) + " " + std::to_string(v) + ": " + got;
                          }
                      }
                  }
                  // Started at 1 so that a failing query shows up as changed ids and cannot pass
                  // for root's 0.
                  uid_t ruid = 1, euid = 1, suid = 1;
                  ::getresuid(&ruid, &euid, &suid);
                  // Expects real and saved ids of 0 as well, so the test must be started wholly as
                  // root.
                  if (ruid != 0 || euid != 0 || suid != 0 || ::getegid() != egid) {
                      return std::string("ids changed");
                  }
                  return std::string("ok");
              }),
              "ok");
}

}  // namespace
}  // namespace plinth_extended::extended_id_limits_test
