/*
 * Checks the FIFO queue through its free functions, first on small literal inputs, then on random
 * operations mirrored in a std::deque, and last on callbacks and moves that raise halfway.
 * Contents are read with to_list, which leaves the queue as it was, or by dequeuing until nothing
 * is left. After an operation that could upset the queue's ends or its count, several tests go on
 * to enqueue, filter or dequeue, since damage there might not show in the contents alone.
 */
#include "base/plinth/lib/containers/queue.hpp"

#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace Q = Plinth_queue;
using test::raised;

TEST(PlinthQueue, NewQueueIsEmpty) {
    auto q = Q::create<int>();
    EXPECT_EQ(Q::length(q), 0);
    EXPECT_TRUE(Q::is_empty(q));
    // Emptiness is reported in two ways: dequeue and peek return nullopt, while the _exn forms
    // raise an error that prints as (Queue.Empty).
    EXPECT_EQ(Q::dequeue(q), std::nullopt);
    EXPECT_EQ(Q::peek(q), std::nullopt);
    EXPECT_EQ(raised([&] { Q::dequeue_exn(q); }), "(Queue.Empty)");
    EXPECT_EQ(raised([&] { (void)Q::peek_exn(q); }), "(Queue.Empty)");
    EXPECT_TRUE(Q::to_list(q).empty());
    EXPECT_TRUE(Q::to_array(q).empty());
}

TEST(PlinthQueue, FirstInFirstOut) {
    auto q = Q::create<int>();
    for (int i : {1, 2, 3}) {
        Q::enqueue(q, i);
    }
    // Peeking and listing must not remove anything, so the first dequeue after them still returns
    // 1.
    EXPECT_EQ(Q::peek(q), 1);
    EXPECT_EQ(Q::to_list(q), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Q::dequeue_exn(q), 1);
    EXPECT_EQ(Q::dequeue(q), 2);
    EXPECT_EQ(Q::dequeue_exn(q), 3);
    EXPECT_TRUE(Q::is_empty(q));
    EXPECT_EQ(Q::to_list(Q::of_list(std::vector<int>{1, 2, 3})), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Q::to_array(Q::of_array(std::vector<int>{1, 2, 3})), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Q::to_list(Q::singleton(4)), std::vector<int>{4});
}

TEST(PlinthQueue, Transfer) {
    struct row {
        std::vector<int> src, dst, expected;
    };
    // The rows cover two filled queues, an empty source and an empty destination; transferred
    // elements go behind those already there.
    for (const row& r :
         {row{{3, 4}, {1, 2}, {1, 2, 3, 4}}, row{{}, {1, 2}, {1, 2}}, row{{3, 4}, {}, {3, 4}}}) {
        auto src = Q::of_list(r.src);
        auto dst = Q::of_list(r.dst);
        Q::transfer(src, dst);
        EXPECT_TRUE(Q::is_empty(src));
        EXPECT_EQ(Q::to_list(dst), r.expected);
        EXPECT_EQ(Q::length(dst), static_cast<int64_t>(r.expected.size()));
        // Adding one more element shows that the end of the destination is still usable after the
        // transfer, notably when it started out empty.
        Q::enqueue(dst, 9);
        EXPECT_EQ(Q::to_list(dst).back(), 9);
    }
}

TEST(PlinthQueue, TraversalsAndDerivedQueues) {
    auto q = Q::of_list(std::vector<int>{1, 2, 3, 4});
    int calls = 0;
    Q::partial_iter(q, [&calls](int) {
        // The counter is raised before the comparison, so the second call stops the walk with 3
        // and 4 unvisited.
        return ++calls == 2 ? Q::continue_or_stop::Stop : Q::continue_or_stop::Continue;
    });
    EXPECT_EQ(calls, 2);
    // Each step shifts the digits left, so 1234 proves front-to-back order, which a plain sum
    // would not.
    EXPECT_EQ(Q::fold(q, 0, [](int a, int v) { return a * 10 + v; }), 1234);
    EXPECT_EQ(Q::count(q, [](int v) { return v > 2; }), 2);
    EXPECT_EQ(Q::find(q, [](int v) { return v > 2; }), 3);
    EXPECT_TRUE(Q::mem(q, 4));
    EXPECT_FALSE(Q::for_all(q, [](int v) { return v < 4; }));
    EXPECT_EQ(Q::to_list(Q::map(q, [](int v) { return v * 2; })), (std::vector<int>{2, 4, 6, 8}));
    EXPECT_EQ(Q::to_list(Q::filter_map(
                  q, [](int v) { return v % 2 == 0 ? std::optional<int>(v) : std::nullopt; })),
              (std::vector<int>{2, 4}));
    // Each v yields v % 3 copies of itself: one 1, two 2s, no 3 and one 4. An empty list thus adds
    // nothing, and the pieces keep their order.
    EXPECT_EQ(Q::to_list(Q::concat_map(q, [](int v) { return std::vector<int>(v % 3, v); })),
              (std::vector<int>{1, 2, 2, 4}));
    // Lists of bool hand out proxies, not their elements.
    EXPECT_EQ(Q::to_list(Q::concat_map(q, [](int v) { return std::vector<bool>(v % 3, v > 2); })),
              (std::vector<bool>{false, false, false, true}));
    // The copy is taken before the filter shrinks q to two elements, and its length of 4
    // afterwards shows that the two queues are independent.
    auto c = Q::copy(q);
    Q::filter_inplace(q, [](int v) { return v % 2 == 0; });
    EXPECT_EQ(Q::to_list(q), (std::vector<int>{2, 4}));
    EXPECT_EQ(Q::length(c), 4);
}

TEST(PlinthQueue, SexpRoundTrip) {
    auto q = Q::of_list(std::vector<int>{1, 2, 3});
    auto conv = [](int v) { return parenlib::Sexp::atom(std::to_string(v)); };
    EXPECT_EQ(parenlib::Sexp::to_string(Q::sexp_of_t(conv, q)), "(1 2 3)");
    auto back = Q::t_of_sexp([](const parenlib::Sexp::t& s) { return std::stoi(s.text()); },
                             Q::sexp_of_t(conv, q));
    EXPECT_EQ(Q::to_list(back), (std::vector<int>{1, 2, 3}));
    const auto flags = Q::t_of_sexp(
        parenlib::Conv::bool_of_sexp,
        Q::sexp_of_t(parenlib::Conv::sexp_of_bool, Q::of_list(std::vector<bool>{true, false})));
    EXPECT_EQ(Q::to_list(flags), (std::vector<bool>{true, false}));
    // An atom is not a list, so the conversion must raise. Only the opening parenthesis of the
    // printed error is compared, which leaves its wording open.
    EXPECT_EQ(raised([] {
                  Q::t_of_sexp([](const parenlib::Sexp::t&) { return 0; },
                               parenlib::Sexp::atom("x"));
              }).substr(0, 1),
              "(");
}

TEST(PlinthQueue, DequeueDuringTraversalStaysSafe) {
    auto q = Q::of_list(std::vector<std::string>{"a", "b", "c"});
    std::vector<std::string> seen;
    // The callback removes elements while iter is still walking the queue. How many are visited is
    // left open; the checks ask only for at least one visit and an empty queue at the end.
    Q::iter(q, [&](const std::string& s) {
        seen.push_back(s);
        Q::dequeue(q);
        // s is read after its element has been dequeued, so iter has to keep the referenced string
        // alive until the callback returns.
        if (s == "a") {
            Q::clear(q);
        }
    });
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(Q::is_empty(q));
}

// Random operation sequences checked against std::deque.
TEST(PlinthQueue, ModelRandomOperations) {
    // The fixed seed gives the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 rng(11);
    auto q = Q::create<int>();
    auto other = Q::create<int>();
    std::deque<int> model;
    std::deque<int> other_model;
    for (int step = 0; step < 20000; ++step) {
        const int v = static_cast<int>(rng() % 100);
        // Of eight equally likely choices three enqueue and two dequeue, so the queue tends to
        // grow, while transfers and filters also meet it at varying lengths.
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
            Q::enqueue(q, v);
            model.push_back(v);
            break;
        case 3:
        case 4: {
            auto got = Q::dequeue(q);
            // The expected value is taken from the model before its front is popped, and an empty
            // model stands for nullopt.
            EXPECT_EQ(got, model.empty() ? std::nullopt : std::optional<int>(model.front()));
            if (!model.empty()) {
                model.pop_front();
            }
            break;
        }
        case 5:
            Q::enqueue(other, v);
            other_model.push_back(v);
            break;
        case 6:
            Q::transfer(other, q);
            model.insert(model.end(), other_model.begin(), other_model.end());
            other_model.clear();
            break;
        default:
            // Drops each copy of v, as std::erase does on the model; with only 100 possible
            // values, duplicates are common.
            Q::filter_inplace(q, [v](int x) { return x != v; });
            std::erase(model, v);
        }
        // Lengths are compared after every step, and ASSERT stops at the first mismatch; the
        // contents are compared once, after the loop.
        ASSERT_EQ(Q::length(q), static_cast<int64_t>(model.size()));
    }
    EXPECT_EQ(Q::to_list(q), std::vector<int>(model.begin(), model.end()));
}

TEST(PlinthQueue, FilterInplaceKeepsEveryElementWhenItsFunctionRaises) {
    // The function keeps the even numbers of 1..6 and raises at its first, middle or last
    // call: the kept elements so far stay, followed by every element not yet judged.
    const std::vector<int64_t> all = {1, 2, 3, 4, 5, 6};
    // For a raise at call 3, 1 has been dropped and 2 kept, and 3 to 6 stay because they were not
    // judged. At call 6 the odd numbers are gone and the unjudged 6 stays.
    const std::vector<std::pair<int64_t, std::vector<int64_t>>> rows = {
        {1, {1, 2, 3, 4, 5, 6}},
        {3, {2, 3, 4, 5, 6}},
        {6, {2, 4, 6}},
    };
    for (const auto& [at, expected] : rows) {
        SCOPED_TRACE(at);
        auto q = Q::of_list(all);
        test::call_trap t;
        t.arm(at);
        EXPECT_THROW(Q::filter_inplace(q,
                                       [&t](int64_t v) {
                                           t.tick();
                                           return v % 2 == 0;
                                       }),
                     test::trapped);
        EXPECT_EQ(Q::to_list(q), expected);
        // Counting the elements actually walked would expose a length that was not brought up to
        // date when the function raised.
        int64_t walked = 0;
        Q::iter(q, [&walked](int64_t) { ++walked; });
        EXPECT_EQ(Q::length(q), walked);
        // The queue must still work after the raise: one more element is added, and a second
        // filter runs to its end.
        Q::enqueue(q, int64_t{7});
        Q::filter_inplace(q, [](int64_t v) { return v > 3; });
        std::vector<int64_t> rest;
        // The loop tests whether a value is present and not the value itself, so it ends only when
        // the queue is empty.
        while (auto v = Q::dequeue(q)) {
            rest.push_back(*v);
        }
        // Applies the second filter to the expected contents by hand; for the first row this gives
        // 4, 5, 6 and then the added 7.
        std::vector<int64_t> want;
        for (int64_t v : expected) {
            if (v > 3) {
                want.push_back(v);
            }
        }
        want.push_back(7);
        EXPECT_EQ(rest, want);
    }
}

TEST(PlinthQueue, ADequeueWhoseMoveRaisesKeepsTheFront) {
    Q::t<test::fragile> q;
    // The trap is an object outside this test, so it is set to 0 before the steps that must
    // succeed and to 1 only for the dequeue that must raise.
    test::fragile_trap.arm(0);
    Q::enqueue(q, test::fragile(1));
    Q::enqueue(q, test::fragile(2));
    test::fragile_trap.arm(1);
    EXPECT_THROW(Q::dequeue_exn(q), test::trapped);
    test::fragile_trap.arm(0);
    // Both elements are still there and 1 is still in front, so a failed dequeue must neither
    // unlink the front nor lower the count.
    EXPECT_EQ(Q::length(q), 2);
    EXPECT_EQ(Q::dequeue_exn(q).v, 1);
    EXPECT_EQ(Q::dequeue_exn(q).v, 2);
    EXPECT_EQ(Q::length(q), 0);
}

}  // namespace
}  // namespace plinth
