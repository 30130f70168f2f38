/*
 * Opens pseudo-terminals and checks that their attributes can be read, changed and restored
 * through descriptor records. The terminal steps each take a new device, so no step sees settings
 * left by another. The usual path is to read the attributes, edit a copy, write it, and read the
 * device again, with a refused write turned into text so that the second read still happens. The
 * last steps use a regular file and a closed record, where the read itself must fail.
 */
#include "concurrency/unix/syscalls/unix_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "base/plinth/lib/os/plinth_unix.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace U = Unix_syscalls;
namespace T = Unix_syscalls::Terminal_io;
using plinth::unit;
using test::shown;
using test::shown_unit;

// The terminal side of a new pseudo-terminal, as a record; the controlling side stays open
// with it.
Fd::t terminal() {
    // O_NOCTTY keeps the device from becoming the controlling terminal of the test process. The
    // grant and unlock must come before the other side is opened, because a locked one cannot be
    // opened.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    // This side depends on master staying open: closing that would hang up the terminal, and later
    // attribute calls on it would fail.
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    return Fd::create(Fd::Kind::Char{}, Unix::File_descr::of_int(slave),
                      plinth::Info::of_string("pty"));
}
// Flags print as 1 or 0, so canonical input with echo reads "icanon 1 echo 1".
std::string shown_attrs(const T::t& a) {
    return "icanon " + std::to_string(a.c_icanon) + " echo " + std::to_string(a.c_echo) + " vmin " +
           std::to_string(a.c_vmin) + " vtime " + std::to_string(a.c_vtime) + " obaud " +
           std::to_string(a.c_obaud);
}
// Sets `change` of the terminal's attributes, then reads them back.
Deferred::t<std::string> set_and_read(const Fd::t& fd, std::function<void(T::t&)> change) {
    // The attributes arrive by value, so change edits a private copy, and fields it leaves alone
    // are written back as they were read.
    return Deferred::bind(T::tcgetattr(fd), [fd, change](T::t a) {
        change(a);
        // shown_unit turns a raised error into text, which keeps the chain going to the second
        // read. TCSANOW applies the change at once, without waiting for pending output.
        return Deferred::bind(
            shown_unit([a, fd] { return T::tcsetattr(a, fd, T::setattr_when::TCSANOW_); }),
            [fd](const std::string& set) {
                // Reading from the device again, not from the edited copy, shows what the terminal
                // really holds, also after a refused write.
                return Deferred::map(T::tcgetattr(fd), [set](const T::t& now) {
                    return set + ": " + shown_attrs(now);
                });
            });
    });
}

TEST(UnixTerminal, ReadsAndSetsAttributesOfAPseudoTerminal) {
    test::expect_steps({
        {"raw input without echo, then the first settings back",
         [] {
             Fd::t fd = terminal();
             // The first settings are kept before anything changes, so the second write can put
             // the whole record back.
             return Deferred::bind(T::tcgetattr(fd), [fd](const T::t& first) {
                 return Deferred::bind(
                     set_and_read(fd,
                                  [](T::t& a) {
                                      a.c_icanon = false;
                                      a.c_echo = false;
                                      // Without canonical input, a minimum of 1 and a time of 0
                                      // make a read wait for at least one byte with no time limit.
                                      a.c_vmin = 1;
                                      a.c_vtime = 0;
                                  }),
                     [fd, first](const std::string& raw) {
                         return Deferred::map(
                             set_and_read(fd, [first](T::t& a) { a = first; }),
                             [raw](const std::string& back) { return raw + " / " + back; });
                     });
             });
         },
         "ok: icanon 0 echo 0 vmin 1 vtime 0 obaud 38400 / ok: icanon 1 echo 1 vmin 1 vtime 0 "
         "obaud 38400"},
        {"a speed outside the list reads as 9600",
         [] {
             Fd::t fd = terminal();
             // The speed is set by direct termios calls because the wrapper's tcsetattr refuses
             // 200, as the next step shows.
             termios raw;
             ::tcgetattr(static_cast<int>(Fd::to_int_exn(fd)), &raw);
             ::cfsetospeed(&raw, B200);
             ::tcsetattr(static_cast<int>(Fd::to_int_exn(fd)), TCSANOW, &raw);
             return Deferred::map(T::tcgetattr(fd),
                                  [](const T::t& a) { return std::to_string(a.c_obaud); });
         },
         "9600"},
        {"an unknown speed or size is refused and changes nothing",
         [] {
             Fd::t fd = terminal();
             return Deferred::bind(
                 set_and_read(fd, [](T::t& a) { a.c_obaud = 200; }),
                 [fd](const std::string& speed) {
                     // This call starts from a new read, so it carries the valid speed 38400 and
                     // only the size of 9 can be the cause of the error; termios has sizes from 5
                     // to 8 bits.
                     return Deferred::map(
                         set_and_read(fd, [](T::t& a) { a.c_csize = 9; }),
                         [speed](const std::string& size) { return speed + " / " + size; });
                 });
         },
         "raised: Unix_error EINVAL tcsetattr: icanon 1 echo 1 vmin 1 vtime 0 obaud 38400 / "
         "raised: Unix_error "
         "EINVAL tcsetattr: icanon 1 echo 1 vmin 1 vtime 0 obaud 38400"},
        {"a regular file is no terminal",
         [] {
             // On Linux this path leads to the running test program, a regular file that exists
             // wherever the test runs.
             return Deferred::bind(
                 U::openfile("/proc/self/exe", {U::open_flag::Rdonly}), [](const Fd::t& fd) {
                     return shown<T::t>([fd] { return T::tcgetattr(fd); }, shown_attrs);
                 });
         },
         "raised: Unix_error ENOTTY tcgetattr"},
        {"a closed record makes no call",
         [] {
             Fd::t fd = terminal();
             return Deferred::bind(Fd::close(fd), [fd](unit) {
                 return Deferred::map(
                     Monitor::try_with([fd] { return T::tcgetattr(fd); }), [](const auto& r) {
                         // Only the record's own error counts as "refused". An error with another
                         // beginning, such as one from the kernel for a bad descriptor, would read
                         // "called".
                         return std::string(
                             r.is_error() && test::describe_exn(r.error_value())
                                                 .starts_with(
                                                     "(\"Fd.syscall_in_thread_exn of a closed fd\"")
                                 ? "refused"
                                 : "called");
                     });
             });
         },
         "refused"},
    });
}

}  // namespace
}  // namespace nimbic
