/*
 * Installs handlers on ivars, removes them at different moments and counts the runs, then checks
 * the context a handler runs in and the order in which adapters apply. The last test covers
 * conditions, whose waiters are likewise woken by filling ivars. Handlers run as jobs, so their
 * effects are checked after `drain`, while a filled deferred can be peeked at once.
 */
#include "concurrency/kernel/deferred/handler.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/kernel/deferred/nimbic_condition.hpp"

namespace {

using namespace nimbic;
using plinth::unit;

class Handler_test : public nimbic::test::kernel {};

TEST_F(Handler_test, InstallAndRemove) {
    // The flags place removal before or after the fill, and `runs` is the number of calls expected
    // once the jobs have run.
    struct row {
        bool determined_first;
        bool remove_before_fill;
        bool remove_after_fill;
        int runs;
    };
    for (const row& r : std::vector<row>{{true, true, false, 0},
                                         {false, true, false, 0},
                                         {false, false, true, 1},
                                         {false, false, false, 1}}) {
        int runs = 0;
        auto h = Handler::create<int64_t>([&runs](int64_t) { ++runs; });
        Ivar::t<int64_t> i =
            r.determined_first ? Ivar::create_full(int64_t{1}) : Ivar::create<int64_t>();
        Unregister::t u = Handler::install(h, Ivar::read(i));
        // Removal works even when the ivar was full at installation, because the handler has not
        // run yet; the first row expects 0 runs.
        if (r.remove_before_fill) {
            Unregister::unregister(u);
        }
        // The first row's ivar is already full, so a plain fill would not do.
        Ivar::fill_if_empty(i, 1);
        // Once the ivar is filled, removal comes too late to stop the run, and repeating it is
        // accepted. With an ivar still empty the second removal throws, as checked after the loop.
        if (r.remove_after_fill) {
            Unregister::unregister(u);
            Unregister::unregister(u);
        }
        drain();
        EXPECT_EQ(runs, r.runs);
    }
    auto h = Handler::create<int64_t>([](int64_t) {});
    Ivar::t<int64_t> i = Ivar::create<int64_t>();
    Unregister::t u = Handler::install(h, Ivar::read(i));
    Unregister::unregister(u);
    EXPECT_THROW(Unregister::unregister(u), plinth::Doubly_linked::Elt_does_not_belong_to_list);
}

TEST_F(Handler_test, RunsInItsOwnContextAndComposes) {
    Monitor::t m = Monitor::create();
    Handler::t<int64_t> h;
    std::vector<int64_t> seen;
    Monitor::t ran_under;
    // Only creation happens under `m`; the handler is scheduled from outside and must still run
    // under it.
    Monitor::within(
        [&] {
            h = Handler::create<int64_t>([&](int64_t v) {
                seen.push_back(v);
                ran_under = Monitor::current();
            });
        },
        {.monitor = m});
    Handler::schedule(h, 5);
    drain();
    EXPECT_TRUE(ran_under == m);
    // The filter is outermost and sees the value before the multiplication: 3 is dropped, while 4
    // passes and reaches `h` as 40.
    auto composed = Handler::filter(Handler::prepend<int64_t>(h, [](int64_t v) { return v * 10; }),
                                    [](int64_t v) { return v != 3; });
    Handler::schedule(composed, 3);
    Handler::schedule(composed, 4);
    drain();
    EXPECT_EQ(seen, (std::vector<int64_t>{5, 40}));
}

TEST_F(Handler_test, Conditions) {
    Nimbic_condition::t<int64_t> c = Nimbic_condition::create<int64_t>();
    Nimbic_condition::signal(c, 99);  // lost
    std::vector<Deferred::t<int64_t>> ws;
    for (int i = 0; i < 10; ++i) {
        ws.push_back(Nimbic_condition::wait(c));
    }
    EXPECT_EQ(nimbic::test::mach(Nimbic_condition::sexp_of_t(parenlib::Conv::sexp_of_int, c))
                  .substr(0, 20),
              "((waits(Empty Empty ");
    drain();
    // The earlier 99 was not stored for later waiters.
    EXPECT_FALSE(Deferred::is_determined(ws[0]));
    // Six signals for ten waiters: waiter i receives i, and the last four stay empty.
    for (int64_t i = 0; i < 6; ++i) {
        Nimbic_condition::signal(c, i);
    }
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(Deferred::peek(ws[i]), i < 6 ? std::optional<int64_t>(i) : std::nullopt);
    }
    // Reaches just the four waiters left, 6 to 9.
    Nimbic_condition::broadcast(c, 7);
    for (size_t i = 6; i < 10; ++i) {
        EXPECT_EQ(Deferred::peek(ws[i]), 7);
    }
    // With nobody waiting a broadcast is lost too, so `late` stays undetermined.
    Nimbic_condition::broadcast(c, 8);
    Deferred::t<int64_t> late = Nimbic_condition::wait(c);
    EXPECT_FALSE(Deferred::is_determined(late));
}

}  // namespace
