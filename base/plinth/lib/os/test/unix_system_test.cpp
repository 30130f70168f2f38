// Resource usage, system configuration, the environment, non-blocking string transfers and
// file-system nodes.

#include <algorithm>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using testing_matchers::IsError;

TEST(ResourceUsageTest, GetAddAndForms) {
    Resource_usage::t a = Resource_usage::get(Resource_usage::who::Self);
    Resource_usage::t b = Resource_usage::get(Resource_usage::who::Self);
    // Processor time only grows, so the earlier reading cannot exceed the later one.
    EXPECT_LE(a.utime, b.utime);
    EXPECT_LE(a.stime, b.stime);
    Resource_usage::get(Resource_usage::who::Children);
    // A record with no usage leaves the other operand unchanged in every field.
    EXPECT_EQ(Resource_usage::add(a, Resource_usage::t{}), a);
    Resource_usage::t x{.maxrss = 100};
    Resource_usage::t y{.maxrss = 200, .nvcsw = std::numeric_limits<int64_t>::max()};
    Resource_usage::t z{.nvcsw = std::numeric_limits<int64_t>::max()};
    EXPECT_EQ(Resource_usage::add(x, y).maxrss, 300);
    // Adding two maximal counts wraps round to a negative number; the sum is neither capped nor
    // refused.
    EXPECT_LT(Resource_usage::add(y, z).nvcsw, 0);
    std::string text = parenlib::Sexp::to_string_mach(Resource_usage::sexp_of_t(a));
    EXPECT_EQ(text.substr(0, 8), "((utime ");
    EXPECT_EQ(Resource_usage::t_of_sexp(Resource_usage::sexp_of_t(a)), a);
    // Cuts "(nswap N)" out of the printed record, from its opening parenthesis to the first
    // closing one after it. The rest is still well formed and lacks one field.
    size_t at = text.find("(nswap ");
    std::string without = text.substr(0, at) + text.substr(text.find(')', at) + 1);
    EXPECT_EQ(test::of_sexp_message(
                  [&] { Resource_usage::t_of_sexp(parenlib::Sexp::of_string(without)); }),
              "plinth_unix.Resource_usage.t_of_sexp: the following record elements were "
              "undefined: nswap");
    // A field added to the record or taken from it must be matched here.
    EXPECT_EQ(Resource_usage::Fields::field_names().size(), 16u);
}

TEST(SysconfTest, Values) {
    EXPECT_EQ(sysconf(sysconf_name::PAGESIZE_), ::getpagesize());
    EXPECT_GT(sysconf(sysconf_name::IOV_MAX_), 0);
    // As with the other tags, the first letter may be in either case.
    for (const char* name : {"pAGESIZE", "PAGESIZE"}) {
        EXPECT_EQ(sysconf_of_sexp(parenlib::Sexp::atom(name)), sysconf_name::PAGESIZE_);
    }
    EXPECT_EQ(parenlib::Sexp::to_string(sexp_of_sysconf(sysconf_name::POSIX_VERSION_)),
              "POSIX_VERSION");
    // Linux reports no limit for the streams of a process: an error, never a stale code.
    try {
        // The system call returns -1 both for a failure and for "no limit", and leaves errno
        // untouched in the second case. An error code of 0 is what identifies the absence of a
        // limit; a system that has one gives a positive number.
        int64_t streams = sysconf(sysconf_name::STREAM_MAX_);
        EXPECT_GT(streams, 0);
    } catch (const Unix_error& e) {
        EXPECT_EQ(e.error(), 0);
        EXPECT_EQ(e.function(), "sysconf");
    }
}

TEST(EnvironmentTest, PutAndUnset) {
    putenv("PLINTH_UNIX_TEST_KEY", "some data");
    auto env = environment();
    // The environment comes back as whole NAME=value strings.
    EXPECT_NE(std::find(env.begin(), env.end(), "PLINTH_UNIX_TEST_KEY=some data"), env.end());
    unsetenv("PLINTH_UNIX_TEST_KEY");
    EXPECT_EQ(::getenv("PLINTH_UNIX_TEST_KEY"), nullptr);
    // The explicit length keeps the NUL inside the name. Read as a C string it would end after
    // "A", and a different variable would be removed.
    EXPECT_EQ(test::unix_error_of([] { unsetenv(std::string("A\0B", 3)); }),
              std::string("(Unix.Unix_error\"Invalid argument\"unsetenv\"A\\000B\")"));
    EXPECT_EQ(test::unix_error_of([] { unsetenv("A=B"); }),
              "(Unix.Unix_error\"Invalid argument\"unsetenv A=B)");
}

TEST(NonblockingTest, SlicesAndWouldBlock) {
    auto [r, w] = pipe();
    // The pipe is empty, so without this the read that expects an error would wait for ever. The
    // write end can stay blocking, since its three bytes fit.
    set_nonblock(r);
    std::string buf(10, '.');
    struct row {
        std::optional<int64_t> pos;
        std::optional<int64_t> len;
        const char* message;
    };
    // The buffer holds 10 bytes. The second row needs 4 + 7 = 11. In the third the length is left
    // out and works out as 10 - 11 = -1, so the message complains about len and not about pos.
    for (const row& x : std::initializer_list<row>{
             {-1, std::nullopt, "Unix_ext.read_assume_fd_is_nonblocking: pos < 0"},
             {4, 7, "Unix_ext.read_assume_fd_is_nonblocking: length(str) < pos + len"},
             {11, std::nullopt, "read_assume_fd_is_nonblocking: len < 0"}}) {
        EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] {
                      read_assume_fd_is_nonblocking(r, buf, {x.pos, x.len});
                  }),
                  x.message);
    }
    // An empty slice at the end of the buffer gives 0 although the pipe has nothing to read; a
    // real request on the same pipe raises an error.
    EXPECT_EQ(read_assume_fd_is_nonblocking(r, buf, {.pos = 10}), 0);
    EXPECT_EQ(test::unix_error_of([&] { read_assume_fd_is_nonblocking(r, buf); }),
              "(Unix.Unix_error\"Resource temporarily unavailable\"unix_read_assume_fd_is_"
              "nonblocking\"\")");
    // Sends positions 1 to 3 of "hello", which is "ell". The read below offers the 8 bytes from
    // position 2 on, gets the 3 available, and leaves the dots around them.
    EXPECT_EQ(write_assume_fd_is_nonblocking(w, "hello", {.pos = 1, .len = 3}), 3);
    EXPECT_EQ(read_assume_fd_is_nonblocking(r, buf, {.pos = 2}), 3);
    EXPECT_EQ(buf, "..ell.....");
    close(r);
    close(w);
}

TEST(CurrentUmaskTest, ReadsTheMaskWithoutChangingIt) {
    const file_perm old = umask(022);
    for (file_perm mask : {file_perm{022}, file_perm{077}, file_perm{0}}) {
        umask(mask);
        EXPECT_EQ(current_umask(), mask);
        // umask returns the mask in force, so this shows that current_umask left it as it was.
        // Comparing only the value it returned would not.
        EXPECT_EQ(umask(mask), mask);
    }
    umask(old);
}

class MknodTest : public test::Scratch_dir {};

TEST_F(MknodTest, Nodes) {
    // The mask is fixed because the mode passed to mknod is filtered by it, and it is restored at
    // the end of the test.
    file_perm old = umask(022);
    // With no options the node is an empty regular file with mode 0600, a kind that needs no
    // special rights to create.
    mknod(path("plain"));
    stats s = stat(path("plain"));
    EXPECT_EQ(s.st_kind, file_kind::S_REG);
    EXPECT_EQ(s.st_perm, 0600);
    EXPECT_EQ(s.st_size, 0);
    mknod(path("fifo"), {.kind = file_kind::S_FIFO, .perm = 0644});
    EXPECT_EQ(stat(path("fifo")).st_kind, file_kind::S_FIFO);
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>(
                  [&] { mknod(path("dir"), {.kind = file_kind::S_DIR}); }),
              "mknod");
    // Shows that the refused directory request left nothing behind.
    EXPECT_THAT(access(path("dir"), {}), IsError());
    EXPECT_EQ(test::unix_error_of([&] { mknod(path("plain")); }),
              "(Unix.Unix_error\"File exists\"mknod " + path("plain") + ")");
    umask(old);
}

}  // namespace
}  // namespace plinth::Plinth_unix
