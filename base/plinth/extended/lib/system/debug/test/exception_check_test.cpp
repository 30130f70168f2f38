#include "base/plinth/extended/lib/system/debug/exception_check.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Ec = plinth_extended::Exception_check;
namespace Unix = plinth::Plinth_unix;

std::exception_ptr exception_check_failure(const std::string& text) {
    return std::make_exception_ptr(parenlib::Failure(text));
}

// The message of the Failure that `maybe_raise names` raises, "" when it raises nothing.
std::string exception_check_raised(const std::vector<std::string>& names) {
    try {
        Ec::maybe_raise(names);
        return "";
    } catch (const parenlib::Failure& e) {
        return e.message();
    }
}

// What `maybe_raise names` raises once the listener has armed a point, "" when nothing is
// armed within a minute (every caller expects a point, so the bound only ends a stuck test).
std::string exception_check_await(const std::vector<std::string>& names) {
    for (int i = 0; i < 60'000; ++i) {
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
    ExceptionCheckClient() { Unix::connect(fd, Ec::detail::listener_address()); }
    void send(const std::string& s) { Unix::write(fd, s); }
    ~ExceptionCheckClient() { Unix::close(fd); }
};

void exception_check_create_xyz() {
    Ec::create({{"x", exception_check_failure("x")},
                {"y", exception_check_failure("y")},
                {"a", exception_check_failure("a")},
                {"b", exception_check_failure("b")}},
               {.listen_port = 0});
}

// Each test runs in a fresh run of the binary (a forked copy could inherit a lock held by
// another test's thread): listener threads never end, and the binary's own process keeps
// none. The body answers what `maybe_raise` raised, step by step, separated by "|".
void exception_check_expect(const std::function<std::string()>& body, const std::string& expected) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string got = body();
            plinth::Plinth_printf::eprintf("answered [%s]\n", got);
            std::_Exit(got == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ExceptionCheckThreads, BeforeCreateNothingIsRaised) {
    exception_check_expect([] { return exception_check_raised({"x"}); }, "");
}

TEST(ExceptionCheckThreads, DuplicateNamesStartNothing) {
    exception_check_expect(
        [] {
            exception_check_create_xyz();
            const Unix::sockaddr before = Ec::detail::listener_address();
            std::string text;
            try {
                Ec::create(
                    {{"x", exception_check_failure("1")}, {"x", exception_check_failure("2")}},
                    {.listen_port = 0});
            } catch (const parenlib::Invalid_argument& e) {
                text = e.message();
            }
            return text + (Ec::detail::listener_address() == before ? "|same" : "|other");
        },
        "duplicate exception definition: x|same");
}

TEST(ExceptionCheckThreads, ArmingRaisesOnceFirstArmedFirst) {
    exception_check_expect(
        [] {
            exception_check_create_xyz();
            const Unix::sockaddr address = Ec::detail::listener_address();
            const auto* inet = std::get_if<Unix::ADDR_INET>(&address);
            std::string text = inet != nullptr ? Unix::Inet_addr::to_string(inet->addr) : "local";
            ExceptionCheckClient c;
            c.send("x\n");
            text += "|" + exception_check_await({"y", "x"});
            text += "|" + exception_check_raised({"x"});
            // Lines are taken in order: once y is armed, so are b and a.
            c.send("b\na\ny\n");
            text += "|" + exception_check_await({"y"});
            text += "|" + exception_check_raised({"a", "b"});
            text += "|" + exception_check_raised({"a", "b"});
            return text;
        },
        "127.0.0.1|x||y|a|b");
}

TEST(ExceptionCheckThreads, LinesAreComparedExactly) {
    exception_check_expect(
        [] {
            exception_check_create_xyz();
            ExceptionCheckClient c;
            c.send("z\nx\r\n x\ny\n");
            std::string text = exception_check_await({"y"});
            return text + "|" + exception_check_raised({"x", "z"});
        },
        "y|");
}

TEST(ExceptionCheckThreads, HalfALineHoldsUpNobody) {
    exception_check_expect(
        [] {
            exception_check_create_xyz();
            ExceptionCheckClient slow;
            ExceptionCheckClient quick;
            slow.send("x");
            quick.send("y\n");
            std::string text = exception_check_await({"y"});
            text += "|" + exception_check_raised({"x"});
            slow.send("\n");
            return text + "|" + exception_check_await({"x"});
        },
        "y||x");
}

TEST(ExceptionCheckThreads, ClosedAndOverlongClientsAreDroppedAlone) {
    exception_check_expect(
        [] {
            exception_check_create_xyz();
            {
                ExceptionCheckClient gone;
                gone.send("a\n");
            }
            std::string text = exception_check_await({"a"});
            ExceptionCheckClient overlong;
            ExceptionCheckClient other;
            overlong.send(std::string(Ec::detail::max_line + 1, 'x'));
            std::string buf(16, '\0');
            // The listener closes the connection: a read sees its end (or its reset).
            try {
                text += "|read " + std::to_string(Unix::read(overlong.fd, buf));
            } catch (const Unix::Unix_error& e) {
                text += e.error() == ECONNRESET ? "|read 0" : "|read failed";
            }
            other.send("b\n");
            return text + "|" + exception_check_await({"b"});
        },
        "a|read 0|b");
}

TEST(ExceptionCheckThreads, SecondCreateReplacesTheCurrentPoints) {
    exception_check_expect(
        [] {
            Ec::create({{"x", exception_check_failure("first")}}, {.listen_port = 0});
            ExceptionCheckClient first;
            Ec::create({{"x", exception_check_failure("second")}}, {.listen_port = 0});
            ExceptionCheckClient second;
            first.send("x\n");
            second.send("x\n");
            // The operands of + are unsequenced: the await must come first.
            std::string text = exception_check_await({"x"});
            return text + "|" + exception_check_raised({"x"});
        },
        "second|");
}

}  // namespace
