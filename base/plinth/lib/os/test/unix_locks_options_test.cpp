// File locks, flushing, and socket options.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"

namespace plinth::Plinth_unix {
namespace {

class FileLocksTest : public test::Scratch_dir {
protected:
    // Opens for reading and writing because lockf needs a writable descriptor to place a lock.
    // Each call makes a separate open of the file, even for the same name, which the flock test
    // depends on.
    File_descr::t open_rw(const std::string& name) {
        return openfile(path(name), {open_flag::O_RDWR_, open_flag::O_CREAT_});
    }
};

// The exit status of a child process that runs `f` and exits with its result.
int in_child(const std::function<int()>& f) {
    // The child gets copies of the memory and descriptors of the parent, so `f` can use whatever
    // it captured. Record locks are not inherited, which makes the child a genuine rival for them.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 99 if `f` raises, so an escaped exception can be told from a returned code. The
        // child leaves through _exit, which skips the exit handlers and stream flushing that
        // belong to the parent.
        int code = 99;
        try {
            code = f();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only the low eight bits of the result come through, which is enough for the error codes
    // compared here.
    return WEXITSTATUS(status);
}

// 0 when the call succeeds, the error code when it raises a system error.
int error_code_of(const std::function<void()>& f) {
    try {
        f();
        return 0;
    } catch (const Unix_error& e) {
        return e.error();
    }
}

TEST_F(FileLocksTest, RecordLocksAcrossProcesses) {
    File_descr::t fd = open_rw("f");
    std::string fds = File_descr::to_string(fd);
    // A length of 0 locks from the current offset to the end of the file, however far it grows.
    // F_TLOCK does not wait when the lock is taken.
    lockf(fd, lock_command::F_TLOCK_, 0);
    int refused =
        in_child([&] { return error_code_of([&] { lockf(fd, lock_command::F_TLOCK_, 0); }); });
    // POSIX allows either code for a lock held by another process.
    EXPECT_TRUE(refused == EACCES || refused == EAGAIN) << refused;
    EXPECT_EQ(in_child([&] { return error_code_of([&] { lockf(fd, lock_command::F_TEST_, 0); }); }),
              EACCES);
    try {
        lockf(File_descr::of_int(1000), lock_command::F_TLOCK_, 0);
    } catch (const Unix_error& e) {
        EXPECT_EQ(e.argument(), "((fd 1000) (mode F_TLOCK) (len 0))");
    }
    lockf(fd, lock_command::F_ULOCK_, 0);
    // After the unlock, the same probe from a child succeeds.
    EXPECT_EQ(in_child([&] { return error_code_of([&] { lockf(fd, lock_command::F_TEST_, 0); }); }),
              0);
    // 1 << 62 is one more than the largest 63-bit integer, (1 << 62) - 1, so the length is refused
    // before a lock is attempted.
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [&] { lockf(fd, lock_command::F_LOCK_, int64_t{1} << 62); }),
              "~len passed to Unix.lockf too large to fit in native int");
    EXPECT_EQ(parenlib::of_sexp<lock_command>(parenlib::Sexp::atom("f_LOCK")),
              lock_command::F_LOCK_);
    close(fd);
}

TEST_F(FileLocksTest, FlockNeverWaits) {
    // flock locks belong to an open of the file, not to the process. Two opens can therefore
    // conflict within one process, where record locks would not.
    File_descr::t a = open_rw("f");
    File_descr::t b = open_rw("f");
    EXPECT_TRUE(flock(a, Flock_op::exclusive));
    // A lock held elsewhere gives false at once, neither an exception nor a wait.
    EXPECT_FALSE(flock(b, Flock_op::exclusive));
    EXPECT_TRUE(flock(a, Flock_op::release));
    // Works only because `a` gave up its exclusive lock just before.
    EXPECT_TRUE(flock(b, Flock_op::shared));
    fsync(a);
    fdatasync(a);
    sync();
    close(a);
    close(b);
    EXPECT_EQ(test::unix_error_of([&] { flock(a, Flock_op::shared); }),
              "(Unix.Unix_error\"Bad file descriptor\"plinth_unix_flock\"\")");
    // A pipe has no storage to flush, so the system refuses fsync on it.
    auto [r, w] = pipe();
    EXPECT_EQ(test::unix_error_of([&] { fsync(r); }),
              "(Unix.Unix_error\"Invalid argument\"fsync\"\")");
    close(r);
    close(w);
}

TEST(SocketOptionsTest, GetAndSet) {
    File_descr::t fd = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    setsockopt(fd, socket_bool_option::SO_REUSEADDR_, true);
    EXPECT_TRUE(getsockopt(fd, socket_bool_option::SO_REUSEADDR_));
    setsockopt(fd, socket_bool_option::TCP_NODELAY_, true);
    EXPECT_TRUE(getsockopt(fd, socket_bool_option::TCP_NODELAY_));
    EXPECT_EQ(getsockopt_int(fd, socket_int_option::SO_TYPE_), SOCK_STREAM);
    // Lingering for zero seconds and not lingering at all are different settings, so 0 must read
    // back as 0 and not as nullopt.
    setsockopt_optint(fd, socket_optint_option::SO_LINGER_, 0);
    EXPECT_EQ(getsockopt_optint(fd, socket_optint_option::SO_LINGER_), 0);
    setsockopt_optint(fd, socket_optint_option::SO_LINGER_, std::nullopt);
    EXPECT_EQ(getsockopt_optint(fd, socket_optint_option::SO_LINGER_), std::nullopt);
    setsockopt_float(fd, socket_float_option::SO_RCVTIMEO_, 2.5);
    // Exact comparison holds because 2.5 is two seconds plus 500,000 microseconds and has an exact
    // binary form.
    EXPECT_EQ(getsockopt_float(fd, socket_float_option::SO_RCVTIMEO_), 2.5);
    // The closed number makes the calls below fail in a known way, which shows how each function
    // lists its arguments. An optional integer prints as a list, so 30 appears as (30).
    close(fd);
    std::string f = File_descr::to_string(fd);
    EXPECT_EQ(test::unix_error_of([&] { setsockopt(fd, socket_bool_option::SO_REUSEADDR_, true); }),
              "(Unix.Unix_error\"Bad file descriptor\"setsockopt\"((fd " + f +
                  ") (opt SO_REUSEADDR) (val true))\")");
    EXPECT_EQ(
        test::unix_error_of([&] { setsockopt_optint(fd, socket_optint_option::SO_LINGER_, 30); }),
        "(Unix.Unix_error\"Bad file descriptor\"setsockopt_optint\"((fd " + f +
            ") (opt SO_LINGER) (val (30)))\")");
    EXPECT_EQ(test::unix_error_of([&] { getsockopt_int(fd, socket_int_option::SO_RCVBUF_); }),
              "(Unix.Unix_error\"Bad file descriptor\"getsockopt_int\"((fd " + f +
                  ") (opt SO_RCVBUF))\")");
    // The reader takes the tag as this enum spells it, with a free first letter; the system's own
    // name for the option is refused.
    EXPECT_EQ(parenlib::of_sexp<socket_bool_option>(parenlib::Sexp::atom("iPV6_ONLY")),
              socket_bool_option::IPV6_ONLY);
    EXPECT_EQ(test::of_sexp_message([] {
                  parenlib::of_sexp<socket_bool_option>(parenlib::Sexp::atom("IPV6_V6ONLY"));
              }),
              "plinth_unix.socket_bool_option_of_sexp: unexpected sum tag");
}

TEST(SocketOptionsTest, Multicast) {
    File_descr::t fd = socket(socket_domain::PF_INET_, socket_type::SOCK_DGRAM_, 0);
    EXPECT_EQ(test::unix_error_of([&] { mcast_join(fd, ADDR_UNIX{"/x"}); }),
              "(Unix.Unix_error\"Protocol not supported\"mcast_join\"\")");
    // On Linux an interface name has room for 15 characters and a closing NUL, so 16 are refused
    // before any system call.
    EXPECT_EQ(
        test::message_of<parenlib::Failure>([&] {
            mcast_join(fd, ADDR_INET{Inet_addr::of_string("224.0.0.1"), 0}, std::string(16, 'i'));
        }),
        "mcast_join: ifname string too long");
    // Fifteen characters reach the interface lookup, which finds no such interface.
    EXPECT_EQ(
        test::unix_error_of([&] {
            // Only the first 16 characters, the exception's name, are compared, so the test does
            // not fix which error code the system gives.
            mcast_leave(fd, ADDR_INET{Inet_addr::of_string("224.0.0.1"), 0}, std::string(15, 'i'));
        }).substr(0, 16),
        "(Unix.Unix_error");
    close(fd);
}

}  // namespace
}  // namespace plinth::Plinth_unix
