/*
 * Drives the checker over local TCP connections: a client sends a name on a line, which arms that
 * point, and maybe_raise then throws the exception stored under it. The points and the listener
 * are shared by the whole process, so each test that needs them starts by calling create, with
 * port 0 so that the system picks a free port. Lines arrive asynchronously, so tests poll for one
 * that must come through and only then check that others did not.
 */
#include "base/plinth/extended/lib/system/exception_check.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/net_utils.hpp"
#include "base/plinth/lib/os/unix_descriptors.hpp"
#include "base/plinth/lib/os/unix_sockets.hpp"
#include "base/sexp/exception.hpp"

namespace {

namespace Ec = plinth_extended::Exception_check;
namespace Unix = plinth::Plinth_unix;

std::exception_ptr exception_check_failure(const std::string& text) {
    return std::make_exception_ptr(parenlib::Failure(text));
}

// The message of the Failure that `maybe_raise names` raises, "" when it raises nothing.
std::string exception_check_raised(const std::vector<std::string>& names) {
    // Only Failure is turned into text; an exception of another type leaves this function and
    // fails the test.
    try {
        Ec::maybe_raise(names);
        return "";
    } catch (const parenlib::Failure& e) {
        return e.message();
    }
}

// What `maybe_raise names` raises once the listener has armed a point, "" when nothing is
// armed within a few seconds.
std::string exception_check_await(const std::vector<std::string>& names) {
    // Each try is a real maybe_raise call, so the point that ends the wait has already been used
    // up when its text is returned. With a pause of 1 ms, 5000 tries wait at least five seconds.
    for (int i = 0; i < 5000; ++i) {
        if (std::string r = exception_check_raised(names); !r.empty()) {
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

// A client of the latest listener; closed with the fixture.
struct ExceptionCheckClient {
    Unix::File_descr::t fd = plinth_extended::Net_utils::tcp_socket();
    // The address is read once, here. A later create does not move this client, which lets a test
    // hold connections to an old and a new listener side by side.
    ExceptionCheckClient() { Unix::connect(fd, Ec::detail::listener_address()); }
    void send(const std::string& s) { Unix::write(fd, s); }
    ~ExceptionCheckClient() { Unix::close(fd); }
};

// Each exception carries its point's own name as text, so the message caught tells which point
// fired.
void exception_check_create_xyz() {
    Ec::create({{"x", exception_check_failure("x")},
                {"y", exception_check_failure("y")},
                {"a", exception_check_failure("a")},
                {"b", exception_check_failure("b")}},
               {.listen_port = 0});
}

TEST(ExceptionCheckThreads, BeforeCreateNothingIsRaised) {
    // A fresh run of the binary for this test alone, where no checker has been created.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 is reached only when maybe_raise returns normally.
    EXPECT_EXIT(
        {
            Ec::maybe_raise({"x"});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ExceptionCheckThreads, DuplicateNamesStartNothing) {
    exception_check_create_xyz();
    // The same address afterwards shows that the refused call left the running listener in place.
    const Unix::sockaddr before = Ec::detail::listener_address();
    try {
        Ec::create({{"x", exception_check_failure("1")}, {"x", exception_check_failure("2")}},
                   {.listen_port = 0});
        ADD_FAILURE() << "created";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "duplicate exception definition: x");
    }
    EXPECT_EQ(Ec::detail::listener_address(), before);
}

TEST(ExceptionCheckThreads, ArmingRaisesOnceFirstArmedFirst) {
    exception_check_create_xyz();
    const Unix::sockaddr address = Ec::detail::listener_address();
    const auto* inet = std::get_if<Unix::ADDR_INET>(&address);
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(inet->addr, Unix::Inet_addr::localhost());
    ExceptionCheckClient c;
    c.send("x\n");
    // y is not armed, so it is passed over although it is named first. The next call gets nothing
    // because raising x disarmed it.
    EXPECT_EQ(exception_check_await({"y", "x"}), "x");
    EXPECT_EQ(exception_check_raised({"x"}), "");
    // Lines are taken in order: once y is armed, so are b and a.
    c.send("b\na\ny\n");
    EXPECT_EQ(exception_check_await({"y"}), "y");
    // a is raised first although b was sent before it, and raising one leaves the other armed for
    // the next call.
    EXPECT_EQ(exception_check_raised({"a", "b"}), "a");
    EXPECT_EQ(exception_check_raised({"a", "b"}), "b");
}

TEST(ExceptionCheckThreads, LinesAreComparedExactly) {
    exception_check_create_xyz();
    ExceptionCheckClient c;
    // An unknown name, a trailing carriage return and a leading space each keep a line from arming
    // x. y comes last as a marker: once it is raised, the lines before it have been dealt with.
    c.send("z\nx\r\n x\ny\n");
    EXPECT_EQ(exception_check_await({"y"}), "y");
    EXPECT_EQ(exception_check_raised({"x", "z"}), "");
}

TEST(ExceptionCheckThreads, HalfALineHoldsUpNobody) {
    exception_check_create_xyz();
    ExceptionCheckClient slow;
    ExceptionCheckClient quick;
    // Without its newline, x arms nothing and does not delay the other client. The lone newline
    // sent later completes it, so the unfinished text is kept for that connection.
    slow.send("x");
    quick.send("y\n");
    EXPECT_EQ(exception_check_await({"y"}), "y");
    EXPECT_EQ(exception_check_raised({"x"}), "");
    slow.send("\n");
    EXPECT_EQ(exception_check_await({"x"}), "x");
}

TEST(ExceptionCheckThreads, ClosedAndOverlongClientsAreDroppedAlone) {
    exception_check_create_xyz();
    {
        // The inner scope closes the connection right after the write; the line already sent must
        // still count.
        ExceptionCheckClient gone;
        gone.send("a\n");
    }
    EXPECT_EQ(exception_check_await({"a"}), "a");
    ExceptionCheckClient overlong;
    ExceptionCheckClient other;
    // One byte over the limit with no newline makes the listener drop this client, while the other
    // one, already connected, is still served.
    overlong.send(std::string(Ec::detail::max_line + 1, 'x'));
    std::string buf(16, '\0');
    // The listener closes the connection; a read sees its end (or its reset).
    try {
        EXPECT_EQ(Unix::read(overlong.fd, buf), 0);
    } catch (const Unix::Unix_error& e) {
        EXPECT_EQ(e.error(), ECONNRESET);
    }
    other.send("b\n");
    EXPECT_EQ(exception_check_await({"b"}), "b");
}

TEST(ExceptionCheckThreads, SecondCreateReplacesTheCurrentPoints) {
    Ec::create({{"x", exception_check_failure("first")}}, {.listen_port = 0});
    ExceptionCheckClient first;
    Ec::create({{"x", exception_check_failure("second")}}, {.listen_port = 0});
    ExceptionCheckClient second;
    // The first client still belongs to the replaced listener. The texts tell the two sets of
    // points apart, and the empty result at the end shows that x was armed once, not twice.
    first.send("x\n");
    second.send("x\n");
    EXPECT_EQ(exception_check_await({"x"}), "second");
    EXPECT_EQ(exception_check_raised({"x"}), "");
}

}  // namespace
