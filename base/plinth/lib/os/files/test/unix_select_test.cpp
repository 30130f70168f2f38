#include "base/plinth/lib/os/files/unix_select.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

using fds = std::vector<File_descr::t>;
using clock_type = std::chrono::steady_clock;

// Two pipes: the first with a byte waiting, the second empty.
class SelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        full_ = pipe();
        empty_ = pipe();
        write(full_.second, "x");
    }
    void TearDown() override {
        for (auto p : {full_, empty_}) {
            close(p.first);
            close(p.second);
        }
    }
    std::pair<File_descr::t, File_descr::t> full_;
    std::pair<File_descr::t, File_descr::t> empty_;
};

std::string text(const Select_result::t& r) {
    return parenlib::Sexp::to_string_mach(Select_result::sexp_of_t(r));
}

// The seconds `pselect` takes for a time-out of `select`.
double pselect_seconds(const select_timeout& t) {
    if (std::holds_alternative<Never>(t)) {
        return -1.0;
    }
    if (std::holds_alternative<Immediately>(t)) {
        return 0.0;
    }
    return std::get<After>(t).seconds;
}

// The function text of the EINVAL that `f` raises, or what happened instead.
std::string einval_function(const std::function<void()>& f) {
    try {
        f();
    } catch (const Unix_error& e) {
        return e.error() == EINVAL ? e.function() : "another error";
    }
    return "accepted";
}

// Each row runs through `select` and through `pselect` with the same seconds.
TEST_F(SelectTest, ReadinessTable) {
    File_descr::t fr = full_.first;
    File_descr::t er = empty_.first;
    File_descr::t ew = empty_.second;
    struct row {
        fds read;
        fds write;
        select_timeout timeout;
        Select_result::t expected;
        // Refused with EINVAL: the function text of `select`'s error, "pselect" for pselect.
        const char* refused_as = nullptr;
    };
    const row rows[] = {
        {{}, {}, Immediately{}, {}},
        {{fr, er}, {}, Immediately{}, {{fr}, {}, {}}},
        {{er, fr, fr}, {ew}, After{0.0}, {{fr, fr}, {ew}, {}}},
        {{er}, {}, After{0.01}, {}},
        {{er}, {}, After{-0.0}, {}},
        // Too long for the system's seconds: no limit, so only a ready descriptor returns.
        {{er, fr}, {}, After{std::numeric_limits<double>::infinity()}, {{fr}, {}, {}}},
        {{er, fr}, {}, After{1e300}, {{fr}, {}, {}}},
        {{fr}, {}, After{std::numeric_limits<double>::quiet_NaN()}, {}, "negative timeout"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(parenlib::Sexp::to_string_mach(sexp_of_select_timeout(r.timeout)));
        const double seconds = pselect_seconds(r.timeout);
        if (r.refused_as == nullptr) {
            EXPECT_EQ(text(select(r.read, r.write, {}, r.timeout)), text(r.expected));
            EXPECT_EQ(text(pselect(r.read, r.write, {}, seconds, {})), text(r.expected));
            continue;
        }
        EXPECT_EQ(einval_function([&] { select(r.read, r.write, {}, r.timeout); }), r.refused_as);
        EXPECT_EQ(einval_function([&] { pselect(r.read, r.write, {}, seconds, {}); }), "pselect");
    }
    // Ready descriptors come back in the reverse of their input order.
    auto other = pipe();
    write(other.second, "y");
    EXPECT_EQ(select({other.first, fr}, {}, {}, Never{}).read, (fds{fr, other.first}));
    close(other.first);
    close(other.second);
}

TEST_F(SelectTest, TimeoutWaitsAboutThatLong) {
    auto start = clock_type::now();
    EXPECT_EQ(select({empty_.first}, {}, {}, After{0.1}), Select_result::t{});
    double waited = std::chrono::duration<double>(clock_type::now() - start).count();
    EXPECT_GE(waited, 0.09);
    // Only a wait the timeout did not end lasts a minute.
    EXPECT_LT(waited, 60.0);
}

TEST_F(SelectTest, FailuresCarryTheArguments) {
    auto [closed, w] = pipe();
    close(closed);
    close(w);
    EXPECT_EQ(test::unix_error_of([&] { select({}, {}, {}, After{-1.0}); }),
              "(Unix.Unix_error\"Invalid argument\"\"negative timeout\"\"((read ()) (write ()) "
              "(except ()) (timeout (After -1)))\")");
    EXPECT_EQ(test::unix_error_of([&] { select({closed}, {}, {}, Immediately{}); }),
              "(Unix.Unix_error\"Bad file descriptor\"select\"((read (" +
                  File_descr::to_string(closed) +
                  ")) (write ()) (except "
                  "()) (timeout Immediately))\")");
    // Numbers beyond the fixed-size sets are refused rather than written past them.
    EXPECT_EQ(test::unix_error_of([&] { select({}, {File_descr::of_int(1024)}, {}, Never{}); }),
              "(Unix.Unix_error\"Invalid argument\"select\"((read ()) (write (1024)) (except "
              "()) (timeout Never))\")");
    EXPECT_EQ(test::unix_error_of([&] { pselect({closed}, {}, {}, 0.0, {}); }),
              "(Unix.Unix_error\"Bad file descriptor\"pselect\"\")");
}

// Sends sigusr1 to the calling thread after a short delay, from another thread.
std::thread interrupt_soon() {
    pthread_t target = pthread_self();
    return std::thread([target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(target, SIGUSR1);
    });
}

TEST_F(SelectTest, SignalsInterruptOrRestartTheWait) {
    Signal::handle(Signal::sigusr1, [](Signal::t) {});
    // Only a signal ends this wait; one that came before the wait began is sent again.
    std::atomic<bool> returned{false};
    pthread_t target = pthread_self();
    std::thread t1([target, &returned] {
        while (!returned) {
            pthread_kill(target, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    try {
        select({empty_.first}, {}, {}, Never{});
        ADD_FAILURE() << "not interrupted";
    } catch (const Unix_error& e) {
        EXPECT_EQ(e.error(), EINTR);
        EXPECT_EQ(e.function(), "select");
    }
    returned = true;
    t1.join();
    std::thread t2 = interrupt_soon();
    auto start = clock_type::now();
    EXPECT_EQ(select({empty_.first}, {}, {}, After{0.1}, {.restart = true}), Select_result::t{});
    EXPECT_GE(std::chrono::duration<double>(clock_type::now() - start).count(), 0.1);
    t2.join();
    // With the signal blocked for the wait, it does not cut the wait short.
    std::thread t3 = interrupt_soon();
    EXPECT_EQ(pselect({empty_.first}, {}, {}, 0.1, {Signal::sigusr1}), Select_result::t{});
    t3.join();
    Signal::handle_default(Signal::sigusr1);
}

}  // namespace
}  // namespace plinth::Plinth_unix
