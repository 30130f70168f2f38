#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

using test::check;
using test::end_child;

void set_soft_limit(rlim_t n) {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = n;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// The scheduler's table and watcher follow the descriptor limit the process has when the
// scheduler is made; the configured 1,024 is the least.
struct Sizing {
    rlim_t soft_limit;
    int64_t table_size;
    bool epoll;
};

TEST(Fd_table_size, FollowsTheDescriptorLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Sizing& c : {Sizing{100, 1024, false}, Sizing{2000, 2000, true}}) {
        EXPECT_EXIT(
            {
                set_soft_limit(c.soft_limit);
                Unix_scheduler::go_main([c] {
                    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
                    check(Fd_by_descr::num_file_descrs(s.fd_by_descr) == c.table_size, "size");
                    check(std::holds_alternative<Epoll_file_descr_watcher::t>(
                              s.file_descr_watcher) == c.epoll,
                          "watcher");
                    end_child(true);
                });
            },
            testing::ExitedWithCode(0), "")
            << c.soft_limit;
    }
}

// A descriptor the table cannot hold is closed, and refused like the process's own limit.
TEST(Fd_table_size, ADescriptorBeyondTheTableIsClosedAndRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            set_soft_limit(100);
            Unix_scheduler::go_main([] {
                set_soft_limit(2000);
                const int far = ::dup2(::open("/dev/null", O_RDONLY), 1500);
                check(far == 1500, "dup2");
                try {
                    (void)Fd::create(Fd::Kind::File{}, plinth::Plinth_unix::File_descr::of_int(far),
                                     plinth::Info::of_string("far"));
                } catch (const plinth::Plinth_unix::Unix_error& e) {
                    check(e.error() == EMFILE, "EMFILE");
                    end_child(::fcntl(far, F_GETFD) == -1 && errno == EBADF);
                }
                end_child(false);
            });
        },
        testing::ExitedWithCode(0), "");
}

// With the epoll watcher a timer far ahead (or never due) is a wait as long as the kernel
// allows, not an error that ends the loop. The pipe is ready before the loop waits, so the
// wait returns at once once its timeout has been converted.
TEST(Epoll_watcher, AFarTimerIsWaitedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const double inf = std::numeric_limits<double>::infinity();
    for (double far : {inf, 4.7e15, 1e300, 2147483.648, 2147483.6465}) {
        EXPECT_EXIT(
            {
                set_soft_limit(2000);
                Unix_scheduler::go_main([far] {
                    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
                    check(std::holds_alternative<Epoll_file_descr_watcher::t>(s.file_descr_watcher),
                          "watcher");
                    Deferred::upon(Clock::after(far), [](plinth::unit) { end_child(false); });
                    auto [r, w] = plinth::Plinth_unix::pipe();
                    Raw_fd::t fd = Unix_scheduler::create_fd(s, Raw_fd::Kind::Fifo{}, r,
                                                             plinth::Info::of_string("r"));
                    auto watch =
                        Unix_scheduler::request_start_watching(s, fd, Read_write::Key::t::Read);
                    Ivar::upon(std::get<Unix_scheduler::Start_watching::Watching>(watch).ready,
                               [](Raw_fd::ready_to_result x) {
                                   end_child(x == Raw_fd::ready_to_result::Ready);
                               });
                    plinth::Plinth_unix::write(w, "x");
                });
            },
            testing::ExitedWithCode(0), "")
            << far;
    }
}

}  // namespace
}  // namespace nimbic
