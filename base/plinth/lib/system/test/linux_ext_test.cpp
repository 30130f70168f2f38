/*
 * Exercises the Linux-only calls against the running kernel: thread attributes, system
 * information, clocks, sockets and files. Calls are reached through an Or_error, which ok_exn
 * unwraps into a callable or raises. Refusals are checked by text: message_of reads the message of
 * an argument error, and unix_function_of the function name that a failed system call reports.
 * Several tests change state of the process or thread and confine or undo it, so later tests start
 * unaffected.
 */
#include "base/plinth/lib/system/linux_ext.hpp"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/plinth/lib/system/linux_ext_bin.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace L = Linux_ext;
namespace U = Plinth_unix;
using test::message_of;

// Gives the function name carried by the Unix_error that f raises, or "no error" when f returns.
// An exception of another type passes through and fails the test.
template <typename F>
std::string unix_function_of(F f) {
    try {
        f();
    } catch (const U::Unix_error& e) {
        return e.function();
    }
    return "no error";
}

TEST(LinuxExt, ProcessAndThreadCalls) {
    int64_t cores = Or_error::ok_exn(L::cores())();
    EXPECT_GT(cores, 0);
    EXPECT_LT(cores, 100000);
    EXPECT_EQ(Or_error::ok_exn(L::cores())(), cores);

    // Name, nice value and affinity belong to a single thread on Linux. Changing them on a
    // short-lived thread leaves the test runner's own thread as it was.
    std::thread([] {
        Or_error::ok_exn(L::pr_set_name())("twenty-byte-name-xyz");
        // The kernel keeps 15 bytes of a thread name plus the terminator, so the 20-byte name
        // loses its last five, "e-xyz".
        EXPECT_EQ(Or_error::ok_exn(L::pr_get_name())(), "twenty-byte-nam");
        auto p = Or_error::ok_exn(L::getpriority())();
        // Lowering the priority needs no privilege, whereas raising it usually does, so the live
        // call uses decr, and incr is tested below on plain values only.
        Or_error::ok_exn(L::setpriority())(L::Priority::decr(p));
        EXPECT_EQ(Or_error::ok_exn(L::getpriority())(), L::Priority::decr(p));
        EXPECT_GT(Or_error::ok_exn(L::gettid())(), 0);
        Or_error::ok_exn(L::sched_setaffinity_this_thread())({::sched_getcpu()});
    }).join();
    // A higher priority is a smaller nice number, so incr takes 0 to -1.
    EXPECT_EQ(L::Priority::incr(L::Priority::of_int(0)), L::Priority::of_int(-1));
    EXPECT_EQ(L::Priority::decr(L::Priority::incr(L::Priority::of_int(0))), L::Priority::of_int(0));
    // CPU 0 is in range, so the message has to pick out the offending element and not just the
    // first one. 1024 is the first number past the range.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] {
                  Or_error::ok_exn(L::sched_setaffinity())(std::nullopt, {0, 1024});
              }),
              "sched_setaffinity: cpu 1024 not in [0, 1023]");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                  [] { Or_error::ok_exn(L::sched_setaffinity())(std::nullopt, {-1}); }),
              "sched_setaffinity: cpu -1 not in [0, 1023]");
    // The setting acts on the real test process, so the test ends by storing sigzero, which clears
    // it. Otherwise the runner would get SIGUSR1 when its parent ended.
    Or_error::ok_exn(L::pr_set_pdeathsig())(Signal::sigusr1);
    EXPECT_EQ(Or_error::ok_exn(L::pr_get_pdeathsig())(), Signal::sigusr1);
    Or_error::ok_exn(L::pr_set_pdeathsig())(Signal::sigzero);
    EXPECT_EQ(Or_error::ok_exn(L::pr_get_pdeathsig())(), Signal::sigzero);
}

TEST(LinuxExt, SysinfoClocksAndInterfaces) {
    L::Sysinfo::t info = Or_error::ok_exn(L::Sysinfo::sysinfo())();
    EXPECT_GT(info.mem_unit, 0);
    parenlib::Sexp::t s = L::Sysinfo::sexp_of_t(info);
    EXPECT_EQ(s.items().size(), 14u);
    // The uptime's text form keeps a span's usual precision, so compare through the text.
    L::Sysinfo::t back = L::Sysinfo::t_of_sexp(s);
    EXPECT_EQ(L::Sysinfo::sexp_of_t(back), s);
    // With the exact uptime put back, the equality below compares the remaining 13 fields without
    // loss.
    back.uptime = info.uptime;
    EXPECT_EQ(back, info);
    auto clock = Or_error::ok_exn(L::Clock::get_thread_clock())();
    EXPECT_GE(Or_error::ok_exn(L::Clock::get_time())(clock), 0.0);
    EXPECT_GT(Or_error::ok_exn(L::Clock::get_resolution())(Or_error::ok_exn(L::Clock::get())()),
              0.0);
    // An id beyond the system's clock ids is no clock, not the one its low bits name.
    const L::Clock::t wrapped = (int64_t{1} << 32) + CLOCK_MONOTONIC;
    // In 32 bits the wrapped id is CLOCK_MONOTONIC, which can be read, so a shortened id would
    // give "no error" here and in the resolution check.
    EXPECT_EQ(unix_function_of([&] { Or_error::ok_exn(L::Clock::get_time())(wrapped); }),
              "clock_gettime");
    EXPECT_EQ(unix_function_of([&] { Or_error::ok_exn(L::Clock::get_resolution())(wrapped); }),
              "clock_getres");
    EXPECT_EQ(unix_function_of([&] { Or_error::ok_exn(L::Clock::set_time())(wrapped, 1.0); }),
              "clock_settime");
    EXPECT_EQ(Or_error::ok_exn(L::get_ipv4_address_for_interface())("lo"), "127.0.0.1");
    EXPECT_EQ(unix_function_of(
                  [] { Or_error::ok_exn(L::get_ipv4_address_for_interface())("no-such-if0"); }),
              "linux_get_ipv4_address_for_interface: ioctl(fd, SIOCGIFADDR, ...) failed");
    // The call depends on a terminal that an automated run may not have. Both outcomes are
    // accepted, but a failure has to come from the open step.
    std::string tty = unix_function_of([] { Or_error::ok_exn(L::get_terminal_size())(); });
    EXPECT_TRUE(tty == "no error" || tty == "get_terminal_size__open") << tty;
}

TEST(LinuxExt, SysinfoBinaryForm) {
    // 2.5 is 0x4004000000000000, stored low byte first. The values 1 to 12 take one byte each, and
    // 65536 takes the prefix 0xFD and four bytes, 00 00 01 00, which makes 8 + 12 + 5 = 25 bytes.
    L::Sysinfo::t info{2.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 65536};
    bin_test::Bytes bytes = bin_test::dump<L::Sysinfo::Bin_io>(info);
    // The span as a float, then each integer in its shortest encoding.
    bin_test::Bytes expected = {0, 0, 0, 0, 0,  0,  0x04, 0x40, 1, 2, 3, 4, 5,
                                6, 7, 8, 9, 10, 11, 12,   0xFD, 0, 0, 1, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(L::Sysinfo::Bin_io::bin_size_t(info), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(bin_test::load<L::Sysinfo::Bin_io>(bytes), info);
    // The binary form keeps every bit of the uptime, so a live reading can be compared whole,
    // unlike the text form above.
    L::Sysinfo::t live = Or_error::ok_exn(L::Sysinfo::sysinfo())();
    EXPECT_EQ(bin_test::load<L::Sysinfo::Bin_io>(bin_test::dump<L::Sysinfo::Bin_io>(live)), live);
}

class LinuxExtFiles : public test::Scratch_dir {};

TEST_F(LinuxExtFiles, RealpathAndSendfile) {
    std::string file = path("ten");
    auto fd = U::openfile(file, {U::open_flag::O_RDWR_, U::open_flag::O_CREAT_});
    U::write(fd, "0123456789");
    EXPECT_EQ(Or_error::ok_exn(L::file_descr_realpath())(fd), Plinth_filename::realpath(file));
    // The expected path is resolved inside the callback, when the open has already created "out";
    // realpath needs an existing file.
    Out_channel::with_file(path("out"), [&](const Out_channel::t& c) {
        EXPECT_EQ(Or_error::ok_exn(L::out_channel_realpath())(c),
                  Plinth_filename::realpath(path("out")));
    });
    In_channel::with_file(file, [&](const In_channel::t& c) {
        EXPECT_EQ(Or_error::ok_exn(L::in_channel_realpath())(c), Plinth_filename::realpath(file));
    });
    auto [a, b] = U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0);
    // The write left the descriptor's own offset at 10, the end of the file. Sending from pos 4
    // still yields 10 - 4 = 6 bytes, so the position comes from the argument.
    EXPECT_EQ(Or_error::ok_exn(L::sendfile())(fd, a, {.pos = 4}), 6);
    std::string got(6, '\0');
    EXPECT_EQ(U::read(b, got), 6);
    EXPECT_EQ(got, "456789");
    for (auto d : {fd, a, b}) {
        U::close(d);
    }
}

TEST(LinuxExt, SendsWithoutSigpipe) {
    auto [a, b] = U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0);
    auto send = Or_error::ok_exn(L::send_nonblocking_no_sigpipe());
    auto blocking = Or_error::ok_exn(L::send_no_sigpipe());
    // A pos equal to the length is the last valid one and sends nothing; 7, one further, is
    // refused below.
    EXPECT_EQ(send(a, "abcdef", {.pos = 6}), 0);
    // The blocking call reports a bad range under the nonblocking name as well. Only its system
    // call errors, checked at the end, carry send_no_sigpipe.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { blocking(a, "abcdef", {.pos = -1}); }),
              "send_nonblocking_no_sigpipe: pos < 0");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { send(a, "abcdef", {.pos = 7}); }),
              "send_nonblocking_no_sigpipe: pos > str_len");
    // 3 + 5 = 8 exceeds the 6 bytes. With INT64_MAX the plain sum would overflow, so this row
    // requires a range check that does not depend on adding the two.
    for (int64_t len : {int64_t{5}, INT64_MAX}) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                      [&] { send(a, "abcdef", {.pos = 3, .len = len}); }),
                  "send_nonblocking_no_sigpipe: pos + len > str_len");
    }
    auto sendmsg = Or_error::ok_exn(L::sendmsg_nonblocking_no_sigpipe());
    // The numbers are offset and length: "ell" from "hello" and "w" from "world", 4 bytes
    // together. A count of 3 exceeds the two entries, 0 sends nothing, and no count sends them
    // all.
    std::vector<L::string_iovec> v = {{"hello", 1, 3}, {"world", 0, 1}};
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { sendmsg(a, v, 3); }),
              "sendmsg_nonblocking_no_sigpipe: count > n_iovecs");
    EXPECT_EQ(sendmsg(a, v, 0), 0);
    EXPECT_EQ(sendmsg(a, v, std::nullopt), 4);
    EXPECT_EQ(blocking(a, "xy", {}), 2);
    std::string got(6, '\0');
    EXPECT_EQ(U::read(b, got), 6);
    EXPECT_EQ(got, "ellwxy");
    std::string big(1 << 16, 'z');
    // Nothing reads from b, so its buffer fills up and the nonblocking send finally gives nullopt.
    // The loop tests whether there is a count, not its value, so a partial send keeps it going.
    while (send(a, big, {})) {
    }
    EXPECT_EQ(send(a, big, {}), std::nullopt);
    // With its peer closed, a send on a fails with EPIPE. By default the accompanying SIGPIPE
    // would kill the test process, so reaching the catch shows that it was suppressed.
    U::close(b);
    try {
        blocking(a, "x", {});
        ADD_FAILURE();
    } catch (const U::Unix_error& e) {
        EXPECT_EQ(e.error(), EPIPE);
        EXPECT_EQ(e.function(), "send_no_sigpipe");
    }
    U::close(a);
}

TEST(LinuxExt, TcpBoolOptions) {
    EXPECT_EQ(L::sexp_of_tcp_bool_option(L::tcp_bool_option::TCP_CORK_),
              parenlib::Sexp::atom("TCP_CORK"));
    // The first letter may be in either case, but the name has to be a bare atom: the same name
    // inside a list is refused below.
    EXPECT_EQ(L::tcp_bool_option_of_sexp(parenlib::Sexp::atom("tCP_CORK")),
              L::tcp_bool_option::TCP_CORK_);
    EXPECT_THROW(
        L::tcp_bool_option_of_sexp(parenlib::Sexp::list({parenlib::Sexp::atom("TCP_CORK")})),
        parenlib::Conv::Of_sexp_error);
    EXPECT_EQ(bin_test::dump<L::Tcp_bool_option_bin_io>(L::tcp_bool_option::TCP_CORK_),
              (bin_test::Bytes{0x00}));
    // The only tag is 0. The failure is reported at position 1, after the tag byte has been
    // consumed.
    EXPECT_EQ(bin_test::read_failure<L::Tcp_bool_option_bin_io>({0x01}),
              "Sum_tag / linux_ext.tcp_bool_option at 1");
    auto listener = U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_STREAM_, 0);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. The connect
    // completes through the listen backlog, so no accept is needed.
    U::bind(listener, U::ADDR_INET{U::Inet_addr::localhost(), 0});
    U::listen(listener, 1);
    auto client = U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_STREAM_, 0);
    U::connect(client, U::getsockname(listener));
    Or_error::ok_exn(L::settcpopt_bool())(client, L::tcp_bool_option::TCP_CORK_, true);
    EXPECT_TRUE(Or_error::ok_exn(L::gettcpopt_bool())(client, L::tcp_bool_option::TCP_CORK_));
    U::close(client);
    U::close(listener);
}

}  // namespace
}  // namespace plinth
