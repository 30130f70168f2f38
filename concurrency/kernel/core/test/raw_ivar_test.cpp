#include "concurrency/kernel/core/raw_ivar.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using nimbic::test::mach;
using I = Ivar::t<int64_t>;
using Raw_ivar::state;

class Raw_ivar_test : public nimbic::test::kernel {};

std::string sexp(const I& i) {
    return mach(Ivar::sexp_of_t(parenlib::Conv::sexp_of_int, i));
}
state state_of(const I& i) {
    return i.raw->get_state();
}
// `a` is an indirection straight to `b`.
bool points_at(const I& a, const I& b) {
    return state_of(a) == state::Indir && a.raw->indir() == b.raw.get();
}
// `connect` `a` `b` as the cell layer names them (target, source).
void connect(const I& target, const I& source) {
    Ivar::connect(target, source);
}

TEST_F(Raw_ivar_test, CreateFillPeekAndPrint) {
    I i = Ivar::create<int64_t>();
    EXPECT_TRUE(Ivar::is_empty(i));
    EXPECT_EQ(Ivar::peek(i), std::nullopt);
    EXPECT_EQ(sexp(i), "Empty");
    I f = Ivar::create_full(int64_t{13});
    EXPECT_TRUE(Ivar::is_full(f));
    EXPECT_EQ(Ivar::peek(f), 13);
    EXPECT_EQ(sexp(f), "(Full 13)");
    EXPECT_TRUE(Ivar::equal(i, i));
    EXPECT_FALSE(Ivar::equal(i, Ivar::create<int64_t>()));
}

TEST_F(Raw_ivar_test, FillOfFullFailsAndKeepsTheValue) {
    I i = Ivar::create<int64_t>();
    Ivar::fill(i, 13);
    try {
        Ivar::fill(i, 14);
        FAIL();
    } catch (const plinth::Info::Exn& e) {
        EXPECT_EQ(mach(plinth::Info::sexp_of_t(e.info())), "(\"Ivar.fill of full ivar\"(Full _))");
    }
    EXPECT_EQ(Ivar::peek(i), 13);
    Ivar::fill_if_empty(i, 14);
    EXPECT_EQ(Ivar::peek(i), 13);
}

TEST_F(Raw_ivar_test, SquashCompressesTheChain) {
    I t1 = Ivar::create<int64_t>(), t2 = Ivar::create<int64_t>(), t3 = Ivar::create<int64_t>(),
      t4 = Ivar::create<int64_t>();
    EXPECT_EQ(t1.raw->squash(), t1.raw.get());
    // Each connect makes the previous end an indirection: t4 -> t3 -> t2 -> t1.
    connect(t3, t4);
    connect(t2, t3);
    connect(t1, t2);
    ASSERT_TRUE(points_at(t4, t3));
    ASSERT_TRUE(points_at(t3, t2));
    EXPECT_EQ(t4.raw->squash(), t1.raw.get());
    for (const I& x : {t2, t3, t4}) {
        EXPECT_TRUE(points_at(x, t1));
        EXPECT_FALSE(Ivar::equal(x, t1));
    }
    Ivar::fill(t4, 5);
    EXPECT_EQ(Ivar::peek(t1), 5);
    EXPECT_EQ(Ivar::peek(t3), 5);
}

// The fill obtains the scheduler (and so runs its access hook) once, however many handlers
// wait, and none when none waits.
TEST_F(Raw_ivar_test, FillQueuesHandlersWithoutRunningThem) {
    struct row {
        int handlers;
        int64_t start;
        int64_t fill;
        int64_t after;
    };
    for (const row& r : std::vector<row>{{0, 13, 17, 13},
                                         {1, 13, 17, 30},
                                         {2, 13, 17, 47},
                                         {3, 1, 5, 16},
                                         {1000, 1, 13, 13001}}) {
        int64_t counter = r.start;
        I i = Ivar::create<int64_t>();
        for (int k = 0; k < r.handlers; ++k) {
            Ivar::upon(i, [&counter](int64_t v) { counter += v; });
        }
        drain();
        EXPECT_EQ(counter, r.start);
        int accesses = 0;
        Scheduler::set_check_access(sched(), [&accesses] { ++accesses; });
        Ivar::fill(i, r.fill);
        EXPECT_EQ(accesses, r.handlers == 0 ? 0 : 1) << r.handlers;
        sched().check_access.reset();
        EXPECT_EQ(counter, r.start);
        EXPECT_EQ(Scheduler::num_pending_jobs(sched()), r.handlers);
        drain();
        EXPECT_EQ(counter, r.after);
    }
}

// A scheduler whose access hook raises: the fill has written the cell, queues nothing, and
// lets go of every handler.
TEST_F(Raw_ivar_test, FillWhoseSchedulerRaisesReleasesTheHandlers) {
    for (int handlers : {1, 3}) {
        I i = Ivar::create<int64_t>();
        I held = Ivar::create<int64_t>();  // each handler holds a reference to it
        const uint32_t refs = held.raw->refs();
        int runs = 0;
        for (int k = 0; k < handlers; ++k) {
            Ivar::upon(i, [held, &runs](int64_t) { ++runs; });
        }
        EXPECT_EQ(held.raw->refs(), refs + handlers);
        bool armed = true;
        Scheduler::set_check_access(sched(), [&armed] {
            if (armed) {
                throw parenlib::Failure("no scheduler");
            }
        });
        EXPECT_THROW(Ivar::fill(i, 1), parenlib::Failure);
        armed = false;
        sched().check_access.reset();
        EXPECT_EQ(Ivar::peek(i), 1);
        EXPECT_EQ(held.raw->refs(), refs) << handlers;
        EXPECT_EQ(Scheduler::num_pending_jobs(sched()), 0);
        drain();
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(Raw_ivar_test, HandlerOrderAfterFill) {
    std::vector<std::string> order;
    auto note = [&order](std::string name) {
        return [&order, name](int64_t) { order.push_back(name); };
    };
    // upon h1 h2 h3: the bag holds h3, h1, h2.
    I a = Ivar::create<int64_t>();
    Ivar::upon(a, note("h1"));
    Ivar::upon(a, note("h2"));
    Ivar::upon(a, note("h3"));
    Ivar::fill(a, 0);
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{"h3", "h1", "h2"}));
    // A removable handler after one `upon`: front to back new, then old.
    order.clear();
    I b = Ivar::create<int64_t>();
    Ivar::upon(b, note("old"));
    Ivar::upon_(b, note("new"));
    Ivar::upon(b, note("third"));
    Ivar::fill(b, 0);
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{"third", "new", "old"}));
    // Registered on a full ivar: queued behind the jobs already queued.
    order.clear();
    I c = Ivar::create_full(int64_t{1});
    Ivar::upon(a, note("full-a"));
    Ivar::upon(c, note("full-c"));
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{"full-a", "full-c"}));
}

TEST_F(Raw_ivar_test, RemovableHandlers) {
    int64_t counter = 0;
    auto add = [&counter](int64_t k) { return [&counter, k](int64_t) { counter += k; }; };
    // Removed before the fill: never runs; a second removal fails.
    I i = Ivar::create<int64_t>();
    Unregister::t u = Ivar::upon_(i, add(1));
    Unregister::unregister(u);
    EXPECT_THROW(Unregister::unregister(u), plinth::Doubly_linked::Elt_does_not_belong_to_list);
    Ivar::fill(i, 0);
    Unregister::unregister(u);  // after the fill: nothing
    drain();
    EXPECT_EQ(counter, 0);
    // Removed after the fill: the queued job still runs, once.
    I j = Ivar::create<int64_t>();
    Unregister::t v = Ivar::upon_(j, add(10));
    Ivar::fill(j, 0);
    Unregister::unregister(v);
    drain();
    EXPECT_EQ(counter, 10);
    // Two handlers, the first removed.
    I k = Ivar::create<int64_t>();
    Unregister::t w1 = Ivar::upon_(k, add(100));
    Ivar::upon_(k, add(1000));
    Unregister::unregister(w1);
    Ivar::fill(k, 0);
    drain();
    EXPECT_EQ(counter, 1010);
    // On a full ivar: removal before the job runs cancels it; later removals do nothing.
    I f = Ivar::create_full(int64_t{0});
    Unregister::t x = Ivar::upon_(f, add(5));
    Unregister::unregister(x);
    Unregister::unregister(x);
    drain();
    EXPECT_EQ(counter, 1010);
}

// A removal handle keeps its handler node after the node's job has run; the node then no longer
// holds the cell it read the value from.
TEST_F(Raw_ivar_test, AHandleOutlivingItsJobDoesNotHoldTheCell) {
    I f = Ivar::create_full(int64_t{1});
    uint32_t refs = f.raw->refs();
    int64_t seen = 0;
    Unregister::t u = Ivar::upon_(f, [&seen](int64_t v) { seen = v; });
    drain();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(f.raw->refs(), refs);
}

TEST_F(Raw_ivar_test, RemovalSurvivesConnect) {
    int64_t counter = 1;
    I t1 = Ivar::create<int64_t>(), t2 = Ivar::create<int64_t>();
    Unregister::t g1 = Ivar::upon_(t1, [&counter](int64_t) { counter += 13; });
    Ivar::upon_(t2, [&counter](int64_t) { counter += 17; });
    connect(t1, t2);
    Unregister::unregister(g1);
    Ivar::fill(t1, 0);
    drain();
    EXPECT_EQ(counter, 18);
}

TEST_F(Raw_ivar_test, ConnectOfChains) {
    {  // two empty ivars
        I i1 = Ivar::create<int64_t>(), i2 = Ivar::create<int64_t>();
        connect(i1, i2);
        EXPECT_EQ(state_of(i1), state::Empty);
        EXPECT_TRUE(points_at(i2, i1));
        connect(i1, i1);
        EXPECT_EQ(state_of(i1), state::Empty);
    }
    {  // a2 -> a1, both directions
        for (bool forward : {true, false}) {
            I a1 = Ivar::create<int64_t>(), a2 = Ivar::create<int64_t>();
            connect(a1, a2);
            forward ? connect(a1, a2) : connect(a2, a1);
            EXPECT_EQ(state_of(a1), state::Empty);
            EXPECT_TRUE(points_at(a2, a1));
        }
    }
    {  // b, c -> a; connect b c
        I a = Ivar::create<int64_t>(), b = Ivar::create<int64_t>(), c = Ivar::create<int64_t>();
        connect(a, b);
        connect(a, c);
        connect(b, c);
        EXPECT_EQ(state_of(a), state::Empty);
        EXPECT_TRUE(points_at(b, a));
        EXPECT_TRUE(points_at(c, a));
    }
    {  // connect a1 b2 with b2 -> b1
        I a1 = Ivar::create<int64_t>(), b1 = Ivar::create<int64_t>(), b2 = Ivar::create<int64_t>();
        connect(b1, b2);
        connect(a1, b2);
        EXPECT_EQ(state_of(a1), state::Empty);
        EXPECT_TRUE(points_at(b1, a1));
        EXPECT_TRUE(points_at(b2, a1));
    }
    {  // connect a2 b2 with a2 -> a1, b2 -> b1
        I a1 = Ivar::create<int64_t>(), a2 = Ivar::create<int64_t>(), b1 = Ivar::create<int64_t>(),
          b2 = Ivar::create<int64_t>();
        connect(a1, a2);
        connect(b1, b2);
        connect(a2, b2);
        EXPECT_EQ(state_of(a1), state::Empty);
        for (const I& x : {a2, b1, b2}) {
            EXPECT_TRUE(points_at(x, a1));
        }
    }
}

TEST_F(Raw_ivar_test, ConnectMergesHandlers) {
    auto nop = [](int64_t) {};
    struct row {
        int target_handlers;  // 0, 1 (upon) or 2 (a bag)
        int source_handlers;
        state target_after;
        int64_t count_after;
    };
    for (const row& r : std::vector<row>{{0, 1, state::Empty_one_handler, 0},
                                         {0, 2, state::Empty_many_handlers, 2},
                                         {1, 0, state::Empty_one_handler, 0},
                                         {1, 1, state::Empty_many_handlers, 2},
                                         {1, 2, state::Empty_many_handlers, 3},
                                         {2, 1, state::Empty_many_handlers, 3},
                                         {2, 2, state::Empty_many_handlers, 4}}) {
        I t = Ivar::create<int64_t>(), s = Ivar::create<int64_t>();
        for (int k = 0; k < r.target_handlers; ++k) {
            Ivar::upon(t, nop);
        }
        for (int k = 0; k < r.source_handlers; ++k) {
            Ivar::upon(s, nop);
        }
        connect(t, s);
        EXPECT_EQ(state_of(t), r.target_after) << r.target_handlers << r.source_handlers;
        EXPECT_EQ(t.raw->handler_count(), r.count_after);
        EXPECT_TRUE(points_at(s, t));
    }
}

TEST_F(Raw_ivar_test, ConnectWithAFullSource) {
    int64_t seen = 0;
    // Empty target: both full, the source not an indirection.
    I i1 = Ivar::create<int64_t>(), i2 = Ivar::create_full(int64_t{13});
    connect(i1, i2);
    EXPECT_EQ(Ivar::peek(i1), 13);
    EXPECT_EQ(state_of(i2), state::Full);
    // Behind an indirection b2 -> b1.
    I a = Ivar::create<int64_t>(), b1 = Ivar::create<int64_t>(), b2 = Ivar::create<int64_t>();
    connect(b1, b2);
    Ivar::fill(b1, 13);
    connect(a, b2);
    EXPECT_EQ(Ivar::peek(a), 13);
    EXPECT_EQ(state_of(b1), state::Full);
    EXPECT_TRUE(points_at(b2, a));
    // Targets with handlers are filled and their handlers queued.
    for (int handlers : {1, 2}) {
        I t = Ivar::create<int64_t>();
        for (int k = 0; k < handlers; ++k) {
            Ivar::upon(t, [&seen](int64_t v) { seen += v; });
        }
        connect(t, Ivar::create_full(int64_t{13}));
        EXPECT_EQ(Ivar::peek(t), 13);
    }
    drain();
    EXPECT_EQ(seen, 39);
    // An already joined pair: nothing changes, the handler is queued once.
    I a1 = Ivar::create<int64_t>(), a2 = Ivar::create<int64_t>();
    int runs = 0;
    Ivar::upon(a1, [&runs](int64_t) { ++runs; });
    connect(a1, a2);
    connect(a1, a2);
    Ivar::fill(a1, 0);
    drain();
    EXPECT_EQ(runs, 1);
}

TEST_F(Raw_ivar_test, DebugBagLimit) {
    Raw_ivar::debug_bag_limit() = 2;
    I i = Ivar::create<int64_t>();
    Ivar::upon_(i, [](int64_t) {});
    EXPECT_THROW(Ivar::upon_(i, [](int64_t) {}), parenlib::Assert_failure);
    Raw_ivar::debug_bag_limit().reset();
}

}  // namespace
