/*
 * Tests lazy deferreds, whose function runs only once something forces them, and then the list
 * traversals of `Nimbic_or_error`. The lazy tests build their values, check that `drain` alone
 * starts nothing, then force and drain again before peeking, because results arrive through
 * scheduler jobs. An exception in a lazy function becomes an error value under `force`, while
 * `force_exn` raises it to the surrounding monitor.
 */
#include "concurrency/kernel/deferred/lazy_deferred.hpp"

#include <cstdint>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/kernel/deferred/nimbic_or_error.hpp"

namespace {

using plinth::testing_matchers::IsError;

using namespace nimbic;
using nimbic::test::mach;
using plinth::unit;

class Lazy_test : public nimbic::test::kernel {};

// `extract_exn` takes the original exception out of the monitor's wrapper, so the text is just
// "(Failure lazy)", without monitor details.
std::string exn_text(const std::exception_ptr& e) {
    return mach(parenlib::Conv::sexp_of_exn(Monitor::extract_exn(e)));
}

TEST_F(Lazy_test, StartsOnlyWhenForced) {
    int runs = 0;
    auto l = Lazy_deferred::create([&runs] {
        ++runs;
        return Deferred::unit_();
    });
    // `wait` does not force: it is determined only when someone else forces `l`, so it stays
    // pending through the first drain.
    auto waiter = Lazy_deferred::wait(l);
    drain();
    EXPECT_FALSE(Lazy_deferred::is_forced(l));
    EXPECT_FALSE(Lazy_deferred::is_determined(l));
    EXPECT_FALSE(Lazy_deferred::peek(l).has_value());
    EXPECT_FALSE(Deferred::is_determined(waiter));
    auto forced = Lazy_deferred::force(l);
    // A second force joins the first run instead of starting another, which is why `runs` ends at
    // 1.
    Lazy_deferred::force(l);
    drain();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(Lazy_deferred::is_forced(l));
    EXPECT_TRUE(Deferred::is_determined(forced));
    EXPECT_TRUE(Deferred::is_determined(waiter));
}

TEST_F(Lazy_test, BindAndFollow) {
    // Both ways of chaining get the same steps; they differ only in what forcing `d1` does to
    // `d2`.
    for (bool follow : {false, true}) {
        auto d1 = Lazy_deferred::create([] { return Deferred::unit_(); });
        auto foo = [](const unit&) { return Deferred::return_(std::string("foo")); };
        auto d2 = follow ? Lazy_deferred::follow(d1, foo) : Lazy_deferred::bind_(d1, foo);
        auto w1 = Lazy_deferred::wait_exn(d1);
        auto w2 = Lazy_deferred::wait_exn(d2);
        drain();
        EXPECT_FALSE(Lazy_deferred::is_forced(d1));
        EXPECT_FALSE(Lazy_deferred::is_forced(d2));
        // Only `d1` is forced. With `follow`, its result also starts `foo`, so `w2` receives
        // "foo"; with `bind_`, `d2` keeps waiting for a force of its own and `w2` stays empty.
        Lazy_deferred::force_exn(d1);
        drain();
        EXPECT_TRUE(Deferred::is_determined(w1));
        EXPECT_EQ(Deferred::peek(w2), follow ? std::optional<std::string>("foo") : std::nullopt);
        // Forcing `d2` itself gives "foo" in both cases, whether or not `foo` has already run.
        auto f2 = Lazy_deferred::force_exn(d2);
        drain();
        EXPECT_EQ(Deferred::peek(f2), "foo");
    }
}

TEST_F(Lazy_test, ErrorsBecomeOutcomes) {
    auto failing =
        Lazy_deferred::create([]() -> Deferred::t<int64_t> { throw parenlib::Failure("lazy"); });
    // Here the source succeeds and the function given to `bind` throws before it returns any lazy
    // value; that too must end up as an error of the bound value.
    auto bound = Lazy_deferred::bind(
        Lazy_deferred::return_(std::string("foo")),
        [](const std::string&) -> Lazy_deferred::t<int64_t> { throw parenlib::Failure("bound"); });
    drain();
    EXPECT_FALSE(Lazy_deferred::is_determined(failing));
    auto o1 = Lazy_deferred::force(failing);
    auto o2 = Lazy_deferred::force(bound);
    drain();
    ASSERT_TRUE(Deferred::is_determined(o1));
    EXPECT_EQ(exn_text(Deferred::peek(o1)->error_value()), "(Failure lazy)");
    EXPECT_EQ(exn_text(Deferred::peek(o2)->error_value()), "(Failure bound)");
    // `peek_exn` throws the monitor's wrapper `Error_`, not the bare `Failure` that the function
    // threw.
    EXPECT_THROW(Lazy_deferred::peek_exn(failing), Monitor::Error_);
    // force_exn inside try_with reports the error there.
    auto r = Monitor::try_with([failing] { return Lazy_deferred::force_exn(failing); });
    drain();
    ASSERT_TRUE(Deferred::is_determined(r));
    EXPECT_EQ(exn_text(Deferred::peek(r)->error_value()), "(Failure lazy)");
}

TEST_F(Lazy_test, AllForcesOneAfterAnother) {
    std::vector<int64_t> started;
    std::vector<Lazy_deferred::t<int64_t>> ls;
    for (int64_t i = 0; i < 3; ++i) {
        // `i` is captured by value since the function runs long after its loop turn; `started` is
        // captured by reference to record the order of the starts.
        ls.push_back(Lazy_deferred::create([&started, i] {
            started.push_back(i);
            return Deferred::return_(i * 10);
        }));
    }
    // Combining the list forces none of its elements, so `started` is still empty after the drain.
    auto all = Lazy_deferred::all(ls);
    drain();
    EXPECT_TRUE(started.empty());
    using namespace Lazy_deferred::Monad_infix;
    auto sum = all | [](const std::vector<int64_t>& v) { return v[0] + v[1] + v[2]; };
    // Forcing the mapped value forces `all`, which forces the elements in list order. They give 0,
    // 10 and 20, hence the sum 30.
    auto forced = Lazy_deferred::force_exn(sum);
    drain();
    EXPECT_EQ(started, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(Deferred::peek(forced), 30);
}

TEST_F(Lazy_test, OrErrorTraversals) {
    using namespace Nimbic_or_error;
    // Each function's deferred is determined only later.
    auto later = [](auto v) {
        Ivar::t<plinth::Or_error::t<decltype(v)>> i =
            Ivar::create<plinth::Or_error::t<decltype(v)>>();
        // The ivar is filled by a queued job, so the traversals below meet results that are not
        // yet determined and have to wait for them.
        Scheduler::add_job(
            Execution_context::main(),
            [i, v](unit) {
                Ivar::fill(i, plinth::Or_error::t<decltype(v)>(plinth::Result::Ok(v)));
            },
            unit{});
        return Ivar::read(i);
    };
    // The accumulator grows from "" to "0", "01" and "012", so the result also shows the order of
    // the steps.
    auto folded =
        List::fold(std::vector<int64_t>{0, 1, 2}, std::string(),
                   [&](const std::string& a, int64_t x) { return later(a + std::to_string(x)); });
    auto inits = List::init(3, [&](int64_t i) { return later(std::to_string(i)); });
    // `Parallel` affects when the functions are called, not where results go: the output keeps the
    // order of the input.
    auto mapped = List::map(
        std::vector<int64_t>{0, 1, 2}, [&](int64_t x) { return later(x + 1); },
        Deferred::how::Parallel);
    auto evens = List::filter(std::vector<int64_t>{0, 1, 2, 3, 4},
                              [&](int64_t x) { return later(x % 2 == 0); });
    int calls = 0;
    // The step for 0 succeeds, the step for 1 returns the error and the step for 2 is not called,
    // so `calls` is 2.
    auto failed = List::fold(std::vector<int64_t>{0, 1, 2}, int64_t{0}, [&](int64_t a, int64_t x) {
        ++calls;
        return x == 1 ? failwith<int64_t>("second") : later(a + x);
    });
    auto caught = try_with([]() -> Deferred::t<int64_t> { throw parenlib::Failure("t"); });
    auto fine = try_with([] { return Deferred::return_(int64_t{3}); });
    drain();
    EXPECT_EQ(Deferred::peek(folded)->ok_value(), "012");
    EXPECT_EQ(Deferred::peek(inits)->ok_value(), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Deferred::peek(mapped)->ok_value(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(Deferred::peek(evens)->ok_value(), (std::vector<int64_t>{0, 2, 4}));
    EXPECT_THAT(Deferred::peek(failed), testing::Optional(IsError()));
    EXPECT_EQ(calls, 2);
    ASSERT_THAT(Deferred::peek(caught), testing::Optional(IsError()));
    // `try_with` keeps the monitor's wrapper around the thrown exception, so its name appears in
    // the error's text.
    EXPECT_NE(mach(plinth::Error::sexp_of_t(Deferred::peek(caught)->error_value()))
                  .find("monitor.Error_"),
              std::string::npos);
    EXPECT_EQ(Deferred::peek(fine)->ok_value(), 3);
    EXPECT_FALSE(Deferred::is_determined(never<int64_t>()));
}

}  // namespace
