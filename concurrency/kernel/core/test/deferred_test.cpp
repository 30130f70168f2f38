/*
 * Tests the operations on deferreds: creation, bind and map, choices, loops, list and array
 * traversals, and the result and option monads. The usual pattern is to build deferreds, check
 * what has already happened, run the queued jobs with `drain` or `cycle`, and then `peek`. The
 * check before draining matters, because it separates work done inside the call from work left to
 * a later job. `peek` gives an optional that is empty while the deferred is undetermined, so
 * deferred options are compared through two layers of optional.
 */
#include "concurrency/kernel/core/deferred.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using nimbic::test::mach;
using plinth::unit;
using D = Deferred::t<int64_t>;
using I = Ivar::t<int64_t>;
using V = std::vector<int64_t>;

// The base fixture resets the scheduler before each test, so jobs left over from one test do not
// run in the next.
class Deferred_test : public nimbic::test::kernel {};

// The result is full from the start, yet a function bound to it still waits for a job to run.
D determined(int64_t v) {
    return Deferred::return_(v);
}

TEST_F(Deferred_test, ReturnCreateAndPrint) {
    D five = determined(5);
    EXPECT_EQ(Deferred::peek(five), 5);
    EXPECT_EQ(mach(Deferred::sexp_of_t(parenlib::Conv::sexp_of_int, five)), "(Full 5)");
    int calls = 0;
    // Carries the ivar out of the callback, so the test can fill it after `create` has returned.
    I held;
    D c = Deferred::create<int64_t>([&](const I& i) {
        ++calls;
        held = i;
    });
    // `create` calls its function before returning, not in a job.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Deferred::is_determined(c));
    // A handler is now waiting on `c`, but the printed form below is still plain `Empty`.
    Deferred::upon(c, [](int64_t) {});
    EXPECT_EQ(mach(Deferred::sexp_of_t(parenlib::Conv::sexp_of_int, c)), "Empty");
    // Filling shows through `c` at once; no job has to run before `peek` sees the value.
    Ivar::fill(held, 3);
    EXPECT_EQ(Deferred::peek(c), 3);
    EXPECT_TRUE(Deferred::is_determined(Deferred::unit_()));
    Deferred::dont_wait_for(Deferred::never<unit>());
}

TEST_F(Deferred_test, BindAndMapRunInLaterJobs) {
    int applied = 0;
    D b = Deferred::bind(determined(5), [&](int64_t v) {
        ++applied;
        return determined(v * 2);
    });
    // The argument was already determined, and still the function has not run: `bind` only queues
    // it.
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(Deferred::is_determined(b));
    drain();
    EXPECT_EQ(Deferred::peek(b), 10);
    // The deferred f returned is left full, not an indirection.
    D inner = determined(7);
    // The function returns a deferred that is already full and that the test also holds, so its
    // state can be inspected after the bind.
    D b2 = Deferred::bind(determined(0), [inner](int64_t) { return inner; });
    drain();
    EXPECT_EQ(Deferred::peek(b2), 7);
    EXPECT_EQ(inner.raw->get_state(), Raw_ivar::state::Full);
    using namespace Deferred::Monad_infix;
    // The parentheses are needed: in C++ `>>=` binds more loosely than `|`, so without them the
    // two lambdas would be combined first. The value goes 1, then 1 + 1 = 2, then 2 * 10 = 20.
    D m = (determined(1) >>= [](int64_t v) { return determined(v + 1); }) |
          [](int64_t v) { return v * 10; };
    drain();
    EXPECT_EQ(Deferred::peek(m), 20);
}

TEST_F(Deferred_test, Both) {
    auto p = Deferred::both(determined(1), Deferred::return_(std::string("a")));
    // One determined side is not enough: the pair stays undetermined as long as the other side
    // does.
    auto never = Deferred::both(determined(1), Deferred::never<int64_t>());
    drain();
    EXPECT_EQ(Deferred::peek(p), std::make_pair(int64_t{1}, std::string("a")));
    EXPECT_FALSE(Deferred::is_determined(never));
}

// Which choice wins, by the choices' deferreds determined when the selection job runs.
TEST_F(Deferred_test, ChooseTies) {
    // `first` and `second` say which ivars are filled before the jobs run; `result` is the value
    // expected from the choice, with nullopt for no choice made.
    struct row {
        bool first;
        bool second;
        std::optional<int64_t> result;
    };
    // When both are ready the later choice in the list wins, hence 2 in the first row. With one
    // ready, that one wins whatever its position.
    for (const row& r : std::vector<row>{
             {true, true, 2}, {true, false, 1}, {false, true, 2}, {false, false, std::nullopt}}) {
        I a = Ivar::create<int64_t>(), b = Ivar::create<int64_t>();
        if (r.first) {
            Ivar::fill(a, 1);
        }
        if (r.second) {
            Ivar::fill(b, 2);
        }
        D c = Deferred::choose(std::vector<Deferred::choice<int64_t>>{
            Deferred::make_choice(Ivar::read(a), [](int64_t v) { return v; }),
            Deferred::make_choice(Ivar::read(b), [](int64_t v) { return v; })});
        drain();
        EXPECT_EQ(Deferred::peek(c), r.result) << r.first << r.second;
        // After the choice no handler is left, also on an undetermined deferred.
        int64_t left = r.result ? 0 : 1;
        // When nothing was chosen each deferred still has its one handler. When one was chosen,
        // the loser's handler has been removed too, so a long-lived deferred does not collect
        // handlers from finished choices.
        EXPECT_EQ(a.raw->handler_count(), left);
        EXPECT_EQ(b.raw->handler_count(), left);
        // A pending choice and its deferreds hold each other: settle it.
        Ivar::fill_if_empty(a, 0);
        drain();
    }
    // A choice filled between the first readiness and the selection job wins.
    I a = Ivar::create<int64_t>(), b = Ivar::create<int64_t>();
    D c = Deferred::any(std::vector<D>{Ivar::read(a), Ivar::read(b)});
    Ivar::fill(a, 1);  // queues the readiness job, which will queue the selection job
    // Queued behind the readiness job but ahead of the selection job, which that readiness job
    // adds on running. So `b` is full by the time the selection looks, and the later choice wins
    // with 2 although `a` was filled first.
    Scheduler::add_job(
        Execution_context::main(), [b](unit) { Ivar::fill(b, 2); }, unit{});
    drain();
    EXPECT_EQ(Deferred::peek(c), 2);
}

TEST_F(Deferred_test, AnyKeepsTheFirstWinner) {
    I a = Ivar::create<int64_t>(), b = Ivar::create<int64_t>();
    D r = Deferred::any(std::vector<D>{Ivar::read(a), Ivar::read(b)});
    drain();
    // Draining with neither ivar filled gives no result, but the handlers stay in place for the
    // fill below.
    EXPECT_FALSE(Deferred::is_determined(r));
    Ivar::fill(a, 13);
    drain();
    EXPECT_EQ(Deferred::peek(r), 13);
    // The result was settled at 13, so this fill changes `b` alone: `r` keeps its value, and `b`
    // is an ordinary full ivar afterwards.
    Ivar::fill(b, 14);
    drain();
    EXPECT_EQ(Deferred::peek(r), 13);
    EXPECT_EQ(b.raw->get_state(), Raw_ivar::state::Full);
    // Empty lists never become determined.
    auto u = Deferred::any_unit(std::vector<D>{});
    auto e = Deferred::any(std::vector<D>{});
    drain();
    EXPECT_FALSE(Deferred::is_determined(u));
    EXPECT_FALSE(Deferred::is_determined(e));
}

TEST_F(Deferred_test, EnabledRunsChoicesAtEachCall) {
    int calls = 0;
    // The functions count their calls and pass the value through; the comma operator does both in
    // one expression. The middle choice can never be ready, so its function must not run.
    auto f = Deferred::enabled(std::vector<Deferred::choice<int64_t>>{
        Deferred::make_choice(determined(1), [&calls](int64_t v) { return ++calls, v; }),
        Deferred::make_choice(Deferred::never<int64_t>(), [](int64_t v) { return v; }),
        Deferred::make_choice(determined(3), [&calls](int64_t v) { return ++calls, v; })});
    drain();
    ASSERT_TRUE(Deferred::is_determined(f));
    // The deferred holds a function, not values. Calling it runs the functions of the determined
    // choices and collects their results in list order.
    auto fn = *Deferred::peek(f);
    EXPECT_EQ(fn(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(fn(), (std::vector<int64_t>{1, 3}));
    // Two ready choices run in each of two calls; nothing is cached between the calls.
    EXPECT_EQ(calls, 4);
}

TEST_F(Deferred_test, RepeatUntilFinishedStepsOnePerJob) {
    using R = Deferred::repeat_or_finished<int64_t, std::string>;
    std::vector<int64_t> steps;
    // The state goes 0, 1, 2. States 0 and 1 ask for another round with the state plus one, and
    // state 2 finishes with "r".
    auto r = Deferred::repeat_until_finished<int64_t, std::string>(
        int64_t{0}, [&steps](const int64_t& s) {
            steps.push_back(s);
            return Deferred::return_(s < 2 ? R(Deferred::Repeat<int64_t>{s + 1})
                                           : R(Deferred::Finished<std::string>{"r"}));
        });
    // The first step runs inside the call itself, before any cycle.
    EXPECT_EQ(steps, (std::vector<int64_t>{0}));
    // One cycle is enough for the rest: jobs queued by a running job are still run in the same
    // cycle.
    cycle();
    EXPECT_EQ(Deferred::peek(r), "r");
    EXPECT_EQ(steps, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(sched().last_cycle_num_jobs, 3);  // two steps and the filling
}

TEST_F(Deferred_test, ListOperations) {
    // Folding an empty list gives the initial value at once; `peek` finds 5 without any job run.
    EXPECT_EQ(Deferred::peek(
                  Deferred::List::fold(std::vector<int64_t>{}, int64_t{5},
                                       [](int64_t a, int64_t x) { return determined(a + x); })),
              5);
    auto all = Deferred::List::all(std::vector<D>{});
    auto all_unit = Deferred::List::all_unit({});
    // Even for an empty list, `all` and `all_unit` need jobs to run before they are determined,
    // whereas `all_ignore` on an empty list is determined on return.
    EXPECT_FALSE(Deferred::is_determined(all));
    EXPECT_FALSE(Deferred::is_determined(all_unit));
    EXPECT_TRUE(Deferred::is_determined(Deferred::all_ignore({})));
    drain();
    EXPECT_TRUE(Deferred::is_determined(all));
    for (Deferred::how h : {Deferred::how::Sequential, Deferred::how::Parallel}) {
        std::vector<int64_t> applied;
        // The element doubles as the index of the ivar to wait for, so the test decides when each
        // application finishes.
        std::vector<I> pending{Ivar::create<int64_t>(), Ivar::create<int64_t>()};
        auto m = Deferred::List::map(
            std::vector<int64_t>{0, 1},
            [&](int64_t x) {
                applied.push_back(x);
                return Ivar::read(pending[static_cast<size_t>(x)]);
            },
            h);
        // Sequential holds back the second application until the first result is there. Parallel
        // applies the function to both elements within the call.
        EXPECT_EQ(applied.size(), h == Deferred::how::Parallel ? 2u : 1u);
        // Filled in reverse on purpose: the result must follow the order of the input, not of
        // completion. In the sequential case this ivar is already full when the function first
        // reads it.
        Ivar::fill(pending[1], 11);
        Ivar::fill(pending[0], 10);
        drain();
        EXPECT_EQ(applied, (std::vector<int64_t>{0, 1}));
        EXPECT_EQ(Deferred::peek(m), (std::vector<int64_t>{10, 11}));
    }
}

TEST_F(Deferred_test, InitFilterAndArrays) {
    // A negative length raises during the call instead of giving a deferred. The list and array
    // versions have different messages, and the array one does not include the length.
    EXPECT_EQ(test::message_of_invalid(
                  [] { Deferred::List::init(-1, [](int64_t i) { return determined(i); }); }),
              "List.init -1");
    EXPECT_EQ(test::message_of_invalid(
                  [] { Deferred::Array::init(-1, [](int64_t i) { return determined(i); }); }),
              "Array.make");
    auto zero = Deferred::List::init(0, [](int64_t i) { return determined(i); });
    // The squares of 0, 1 and 2, in index order although the applications run in parallel.
    auto three = Deferred::Array::init(
        3, [](int64_t i) { return determined(i * i); }, Deferred::how::Parallel);
    auto evens = Deferred::List::filter(V{0, 1, 2, 3, 4},
                                        [](int64_t x) { return Deferred::return_(x % 2 == 0); });
    // For 0 it gives 1, for 1 nothing, so that element is dropped, and for 2 it gives 3.
    auto succ = Deferred::Array::filter_map(V{0, 1, 2}, [](int64_t x) {
        return Deferred::return_(x == 1 ? std::nullopt : std::optional<int64_t>(x + 1));
    });
    drain();
    EXPECT_EQ(Deferred::peek(zero), V{});
    EXPECT_EQ(Deferred::peek(three), (V{0, 1, 4}));
    EXPECT_EQ(Deferred::peek(evens), (V{0, 2, 4}));
    EXPECT_EQ(Deferred::peek(succ), (V{1, 3}));
}

TEST_F(Deferred_test, ResultAndOptionMonads) {
    using R = plinth::Result::t<int64_t, std::string>;
    // Shared by the error and the nullopt case below; it must stay 0, since neither may call its
    // function.
    int applied = 0;
    auto err = Deferred::Result::bind(Deferred::return_(R(plinth::Result::Error(std::string("e")))),
                                      [&applied](int64_t v) {
                                          ++applied;
                                          return Deferred::Result::return_<int64_t, std::string>(v);
                                      });
    auto ok = Deferred::Result::map(Deferred::Result::return_<int64_t, std::string>(2),
                                    [](int64_t v) { return v + 1; });
    auto none =
        Deferred::Option::bind(Deferred::return_(std::optional<int64_t>()), [&applied](int64_t v) {
            ++applied;
            return Deferred::Option::return_(v);
        });
    auto some = Deferred::Option::map(Deferred::Option::return_(int64_t{4}),
                                      [](int64_t v) { return v * 2; });
    drain();
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(Deferred::peek(err)->error_value(), "e");
    EXPECT_EQ(Deferred::peek(ok)->ok_value(), 3);
    ASSERT_TRUE(Deferred::is_determined(none));
    // Determined, but holding nullopt: the outer optional comes from `peek`, the inner one is the
    // deferred's value.
    EXPECT_FALSE(Deferred::peek(none)->has_value());
    EXPECT_EQ(Deferred::peek(some), std::optional<std::optional<int64_t>>(8));
}

TEST_F(Deferred_test, InfixOperatorsAndTopLevelAll) {
    using namespace Deferred::Infix;
    V seen;
    // 2 becomes 3 and then 30. `r` is still undetermined when the handler and `all` below are
    // attached to it.
    D r = (determined(2) >>= [](int64_t v) { return determined(v + 1); }) |
          [](int64_t v) { return v * 10; };
    r >> [&seen](int64_t v) { seen.push_back(v); };
    // The list mixes a determined element with a pending one; the result keeps the list's order, 1
    // and then 30.
    auto both = Deferred::all(std::vector<D>{determined(1), r});
    EXPECT_TRUE(seen.empty());
    drain();
    EXPECT_EQ(seen, V{30});
    EXPECT_EQ(Deferred::peek(both), (V{1, 30}));
}

// The shortcuts the umbrellas open, unqualified.
TEST_F(Deferred_test, StdShortcuts) {
    using namespace nimbic::Deferred_std;
    V seen;
    D d = (return_(int64_t{2}) >>= [](int64_t v) { return return_(v + 1); }) |
          [](int64_t v) { return v * 10; };
    d >> [&seen](int64_t v) { seen.push_back(v); };
    // The first choice can never be ready, so the second wins and gives 30 + 1 = 31. The handler
    // put directly on `d` comes earlier, which leaves 30 and then 31 in `seen`.
    upon(choose(std::vector{make_choice(never<int64_t>(), [](int64_t v) { return v; }),
                            make_choice(d, [](int64_t v) { return v + 1; })}),
         [&seen](int64_t v) { seen.push_back(v); });
    dont_wait_for(d);
    drain();
    EXPECT_EQ(seen, (V{30, 31}));
}

// The monad sets over deferred results and options: the builder's `join`, `ignore`, `all` and
// `all_ignore`, and the operators.
TEST_F(Deferred_test, ResultMonadSet) {
    using R = plinth::Result::t<int64_t, std::string>;
    using U = plinth::Result::t<unit, std::string>;
    using DR = Deferred::t<R>;
    auto ok = [](int64_t v) { return Deferred::Result::return_<int64_t, std::string>(v); };
    auto err = [](const char* e) {
        return Deferred::return_(R(plinth::Result::Error(std::string(e))));
    };
    using namespace Deferred::Result::Monad_infix;
    int applied = 0;
    // The value goes from 1 to 2 in the bind and to 4 in the map, without unwrapping the result at
    // either step.
    auto chained =
        (ok(1) >>= [&](int64_t v) { return ok(v + 1); }) | [](int64_t v) { return v * 2; };
    // Starting from an Error, neither the bind's function nor the map's may run. Both would raise
    // `applied`, which is checked to be 0 after the drain.
    auto stopped = (err("e") >>=
                    [&](int64_t v) {
                        ++applied;
                        return ok(v);
                    }) |
                   [&](int64_t v) {
                       ++applied;
                       return v;
                   };
    auto collected = Deferred::Result::all(std::vector<DR>{ok(1), ok(2), ok(3)});
    // The first `Error` ends the walk: the never-determined element after it is not waited for.
    auto first_error =
        Deferred::Result::all(std::vector<DR>{ok(1), err("a"), Deferred::never<R>(), err("b")});
    // `ignore` replaces an ok value with unit but keeps an error, so the walk ends at "c" and does
    // not wait for the element after it.
    auto ignored = Deferred::Result::all_ignore(std::vector<Deferred::t<U>>{
        Deferred::Result::ignore(ok(1)), Deferred::Result::ignore(err("c")), Deferred::never<U>()});
    // The outer result holds a deferred result as its ok value; `join` waits for that one and
    // removes a layer, giving ok 5.
    auto joined = Deferred::Result::join(Deferred::Result::return_<DR, std::string>(ok(5)));
    auto empty = Deferred::Result::all_ignore(std::vector<Deferred::t<U>>{});
    // With no elements the answer is there on return, before any job runs.
    EXPECT_TRUE(Deferred::is_determined(empty));
    drain();
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(Deferred::peek(chained)->ok_value(), 4);
    EXPECT_EQ(Deferred::peek(stopped)->error_value(), "e");
    EXPECT_EQ(Deferred::peek(collected)->ok_value(), (V{1, 2, 3}));
    EXPECT_EQ(Deferred::peek(first_error)->error_value(), "a");
    EXPECT_EQ(Deferred::peek(ignored)->error_value(), "c");
    EXPECT_EQ(Deferred::peek(joined)->ok_value(), 5);
}

TEST_F(Deferred_test, OptionMonadSet) {
    using O = std::optional<int64_t>;
    using DO = Deferred::t<O>;
    auto some = [](int64_t v) { return Deferred::Option::return_(v); };
    auto none = [] { return Deferred::return_(O()); };
    using namespace Deferred::Option::Monad_infix;
    auto chained =
        (some(1) >>= [&](int64_t v) { return some(v + 1); }) | [](int64_t v) { return v * 2; };
    auto collected = Deferred::Option::all(std::vector<DO>{some(1), some(2)});
    // The none in second place ends the walk, so the element that is never determined does not
    // block it.
    auto first_none = Deferred::Option::all(std::vector<DO>{some(1), none(), Deferred::never<O>()});
    auto ignored = Deferred::Option::all_ignore(
        std::vector<Deferred::t<std::optional<unit>>>{Deferred::Option::ignore(some(3))});
    // An outer value holding a deferred none collapses to none.
    auto joined = Deferred::Option::join(Deferred::Option::return_(none()));
    drain();
    EXPECT_EQ(Deferred::peek(chained), std::optional<O>(4));
    EXPECT_EQ(Deferred::peek(collected), std::optional<std::optional<V>>(V{1, 2}));
    // `make_optional` matters here: it builds a filled outer optional around an empty one, meaning
    // determined with none. A plain empty optional would mean undetermined.
    EXPECT_EQ(Deferred::peek(first_none), std::make_optional(std::optional<V>()));
    EXPECT_EQ(Deferred::peek(ignored), std::optional<std::optional<unit>>(unit{}));
    EXPECT_EQ(Deferred::peek(joined), std::make_optional(O()));
}

TEST_F(Deferred_test, ForeverKeepsStepping) {
    int64_t steps = 0;
    // Each step returns a determined state, so the loop can always go on to the next one.
    Deferred::forever(int64_t{0}, [&steps](int64_t s) {
        ++steps;
        return determined(s + 1);
    });
    // A fixed number of cycles, since `drain` runs until no job is left and this loop keeps
    // queuing another.
    for (int i = 0; i < 3; ++i) {
        cycle();
    }
    // Only a lower bound: more steps than cycles shows that a cycle can run several steps, without
    // tying the test to how many.
    EXPECT_GT(steps, 3);
}

}  // namespace
