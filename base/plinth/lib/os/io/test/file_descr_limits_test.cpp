// Descriptor numbers at the limits of the library's integers: a number `int` cannot hold is no
// descriptor, so no call reaches the descriptor a cast would have named.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix::file_descr_limits_test {
namespace {

using test::raised;

using namespace plinth::test::limits;

TEST(FileDescrLimitsTest, NumbersIntCannotHoldAreNoDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    for (int64_t v : {two_31, two_32 + fds[0], two_32 + fds[1], -two_31 - 1, two_62 - 1, -two_62}) {
        const std::string refused =
            test::limits::error_text("Bad file descriptor", "File_descr.of_int", std::to_string(v));
        EXPECT_EQ(raised([v] { close(File_descr::of_int(v)); }), refused);
        EXPECT_EQ(raised([v] { File_descr::of_string(std::to_string(v)); }), refused);
        // The reader's failure carries the same refusal inside.
        EXPECT_EQ(raised([v] {
                      try {
                          File_descr::t_of_sexp(parenlib::Sexp::atom(std::to_string(v)));
                      } catch (const parenlib::Conv::Of_sexp_error& e) {
                          std::rethrow_exception(e.inner());
                      }
                  }),
                  refused);
    }
    // Both ends are still open.
    EXPECT_EQ(::write(fds[1], "x", 1), 1);
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_EQ(File_descr::t_of_sexp(File_descr::sexp_of_t(File_descr::of_int(INT32_MAX))),
              File_descr::of_int(INT32_MAX));
    EXPECT_EQ(File_descr::of_string("-1"), File_descr::of_int(-1));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace plinth::Plinth_unix::file_descr_limits_test
