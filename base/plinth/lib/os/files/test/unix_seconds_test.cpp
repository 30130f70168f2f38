// Seconds handed to the system as whole units and a fraction: a value no time_t holds, and
// NaN, are refused rather than cast.

#include <cerrno>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth::Plinth_unix {
namespace {

// The base class supplies path(), used for the file that utimes is aimed at.
class UnixSecondsTest : public test::Scratch_dir {};

TEST_F(UnixSecondsTest, SecondsBeyondTheSystemsRangeAreRefused) {
    // The file has to exist, or utimes could fail for a missing path instead of the bad time.
    with_file(path("f"), {open_flag::O_WRONLY_, open_flag::O_CREAT_}, [](File_descr::t) {});
    const File_descr::t sock = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    struct row {
        const char* call;
        std::function<void(double)> set;
    };
    // Each call name is also the function text expected in the error, hence "clock_settime" for
    // Clock::set_time. The utimes row passes a valid second time, so s alone causes the refusal.
    const row rows[] = {
        {"setsockopt_float",
         [&](double s) { setsockopt_float(sock, socket_float_option::SO_RCVTIMEO_, s); }},
        {"setitimer",
         [](double s) { setitimer(interval_timer::ITIMER_VIRTUAL_, {.it_value = s}); }},
        {"clock_settime", [](double s) { Clock::set_time(Clock::thread_cpu, s); }},
        {"utimes", [&](double s) { utimes(path("f"), s, 1.0); }},
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const row& r : rows) {
        // The largest 64-bit signed integer is about 9.22e18, so 9.3e18 lies just beyond it, while
        // 1e300 is finite but far out. Converting such a double to an integer type is undefined in
        // C++, as it is for NaN and the infinities.
        for (const double s :
             {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, 9.3e18}) {
            SCOPED_TRACE(testing::Message() << r.call << " " << s);
            try {
                r.set(s);
                ADD_FAILURE() << "accepted";
            } catch (const Unix_error& e) {
                EXPECT_EQ(e.error(), EINVAL);
                EXPECT_EQ(e.function(), r.call);
            }
        }
    }
    close(sock);
}

}  // namespace
}  // namespace plinth::Plinth_unix
