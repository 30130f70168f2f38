/*
 * Exercises the persistent queue through its public operations, its text form and its behaviour on
 * broken records. Queues are built by repeated enqueue or read from record text, then taken apart
 * from the front, with the invariants checked after the steps that move elements between the two
 * inner lists. Operations return a new queue and leave their argument as it was, so one value can
 * be reused across many checks.
 */
#include "base/plinth/lib/utility/fqueue.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

using q = Fqueue::t<int64_t>;
using v = std::vector<int64_t>;

q of(const v& xs) {
    q out = Fqueue::empty<int64_t>();
    for (int64_t x : xs) {
        out = Fqueue::enqueue(out, x);
    }
    return out;
}

// Reads the record form with its three named fields, which allows queues that enqueue and dequeue
// would not build.
q read(const std::string& text) {
    return Fqueue::t_of_sexp<int64_t>(parenlib::Conv::int_of_sexp, parenlib::Sexp::of_string(text));
}

TEST(Fqueue, FirstInFirstOutAndPersistent) {
    q a = of({1, 2, 3});
    EXPECT_EQ(Fqueue::to_list(a), (v{1, 2, 3}));
    EXPECT_EQ(Fqueue::top(a), 1);
    EXPECT_EQ(Fqueue::bot(a), 3);
    EXPECT_EQ(Fqueue::length(a), 3);
    auto [x, rest] = Fqueue::dequeue_exn(a);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(Fqueue::to_list(rest), (v{2, 3}));
    EXPECT_EQ(Fqueue::top(rest), 2);
    EXPECT_EQ(Fqueue::bot(rest), 3);
    // Dequeuing from `a` a second time gives 1 again, because the first call left `a` untouched.
    EXPECT_EQ(Fqueue::dequeue_exn(a).first, 1);
    Fqueue::test_invariants(rest);
    EXPECT_EQ(Fqueue::to_list(Fqueue::enqueue_top(a, 0)), (v{0, 1, 2, 3}));
    // With a single element the front and the back are the same, so both ends must find 7 although
    // it was added at the top.
    q one = Fqueue::enqueue_top(Fqueue::empty<int64_t>(), 7);
    EXPECT_EQ(Fqueue::top(one), 7);
    EXPECT_EQ(Fqueue::bot(one), 7);
    q two = Fqueue::enqueue_top(of({9}), 8);
    EXPECT_EQ(Fqueue::to_list(two), (v{8, 9}));
    EXPECT_EQ(Fqueue::bot(two), 9);
    Fqueue::test_invariants(two);
    // The two queues were built by different routes yet compare as 0: the order of the elements
    // decides, not how they were added.
    EXPECT_EQ(
        Fqueue::compare([](int64_t a, int64_t b) { return (a > b) - (a < b); }, two, of({8, 9})),
        0);
    // A queue that is a proper prefix of another sorts before it, so (8) is less than (8 9).
    EXPECT_LT(Fqueue::compare([](int64_t a, int64_t b) { return (a > b) - (a < b); }, of({8}),
                              of({8, 9})),
              0);
    q drained = a;
    for (int64_t expected : {1, 2, 3}) {
        auto [y, next] = Fqueue::dequeue_exn(drained);
        EXPECT_EQ(y, expected);
        // Checked at each length from 2 down to 0, since a dequeue may have to refill the outlist
        // from the inlist.
        Fqueue::test_invariants(next);
        drained = next;
    }
    EXPECT_TRUE(Fqueue::is_empty(drained));
}

TEST(Fqueue, EmptyQueues) {
    q e = Fqueue::empty<int64_t>();
    EXPECT_EQ(Fqueue::top(e), std::nullopt);
    EXPECT_EQ(Fqueue::bot(e), std::nullopt);
    EXPECT_EQ(Fqueue::dequeue(e), std::nullopt);
    EXPECT_THROW(Fqueue::top_exn(e), Fqueue::Empty);
    EXPECT_THROW(Fqueue::bot_exn(e), Fqueue::Empty);
    EXPECT_THROW(Fqueue::dequeue_exn(e), Fqueue::Empty);
    EXPECT_THROW(Fqueue::discard_exn(e), Fqueue::Empty);
    EXPECT_EQ(parenlib::Sexp::to_string(
                  parenlib::Conv::sexp_of_exn(std::make_exception_ptr(Fqueue::Empty()))),
              "fqueue.ml.Empty");
}

TEST(Fqueue, TextForms) {
    // Writing and reading are not inverses: the writer gives the plain list of elements, front
    // first, while the reader wants the record and rejects "(1 2 3)".
    EXPECT_EQ(
        parenlib::Sexp::to_string(Fqueue::sexp_of_t(parenlib::Conv::sexp_of_int, of({1, 2, 3}))),
        "(1 2 3)");
    EXPECT_EQ(Fqueue::to_list(read("((inlist (3 2)) (outlist (1)) (length 3))")), (v{1, 2, 3}));
    EXPECT_THROW(read("(1 2 3)"), parenlib::Conv::Of_sexp_error);
    // An element in the inlist with an empty outlist breaks the invariant. The front is looked for
    // in the outlist alone, so top_exn reports an empty queue, while bot_exn finds 1 in the inlist
    // and dequeue_exn notices the contradiction.
    q broken = read("((inlist (1)) (outlist ()) (length 1))");
    EXPECT_THROW(Fqueue::top_exn(broken), Fqueue::Empty);
    EXPECT_EQ(Fqueue::bot_exn(broken), 1);
    try {
        Fqueue::dequeue_exn(broken);
        ADD_FAILURE() << "no failure";
    } catch (const Common::Bug& e) {
        EXPECT_EQ(e.message(), "Fqueue.dequeue_exn: outlist empty, inlist not");
    }
    EXPECT_THROW(Fqueue::test_invariants(broken), parenlib::Assert_failure);
}

// Nearly all of the million elements end up chained in one list. Releasing such a chain with one
// nested destructor call per node could exhaust the stack, so leaving this scope is part of the
// test.
TEST(Fqueue, LongQueueReleasesWithoutRecursion) {
    q big = Fqueue::empty<int64_t>();
    for (int64_t i = 0; i < 1000000; ++i) {
        big = Fqueue::enqueue(big, i);
    }
    EXPECT_EQ(Fqueue::bot(big), 999999);
}

}  // namespace
}  // namespace plinth
