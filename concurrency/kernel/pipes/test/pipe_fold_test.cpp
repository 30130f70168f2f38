/*
 * Exercises the calls that consume a whole pipe: folds, reads to the end, the three iterations and
 * the conversions to and from streams. A typical case starts a consumer on a reader, writes
 * through the writer, and lets `drain` run the scheduler before it peeks at the result, because
 * callbacks run in later jobs. Errors are gathered by a monitor around the start of the iteration.
 * Checks made with no `drain` before them state what has already happened inside the call.
 */
#include "concurrency/kernel/pipes/pipe_fold.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/pipes/pipe_map.hpp"
#include "concurrency/kernel/pipes/test/pipe_test_util.hpp"

namespace {

using namespace nimbic;
using namespace nimbic::test;
using plinth::unit;

class Pipe_fold_test : public kernel {
protected:
    static V range(int64_t n) {
        V xs;
        for (int64_t i = 0; i < n; ++i) {
            xs.push_back(i);
        }
        return xs;
    }
};

// Pipes made from a list are closed from the start, so both reads can end; n = 0 covers a pipe
// that is closed and empty at once. The open pipe after the loop shows the other side: the end of
// the input, not the arrival of values, completes `read_all`.
TEST_F(Pipe_fold_test, ReadingWholePipes) {
    for (int64_t n = 0; n < 10; ++n) {
        Reader r = Pipe::of_list(range(n));
        EXPECT_TRUE(Pipe::is_closed(r));
        auto all = Pipe::read_all(r);
        auto list = Pipe::to_list(Pipe::of_list(range(n)));
        drain();
        EXPECT_EQ(Batch::to_list(*Deferred::peek(all)), range(n));
        EXPECT_EQ(*Deferred::peek(list), range(n));
    }
    auto [r, w] = Pipe::create<int64_t>();
    auto all = Pipe::read_all(r);
    auto count = Pipe::drain_and_count(Pipe::of_list(V{1, 2}));
    Pipe::write_without_pushback(w, 13);
    drain();
    // 13 has been written and the scheduler has run, but more values could still come until the
    // writer closes.
    EXPECT_FALSE(Deferred::is_determined(all));
    Pipe::close(w);
    drain();
    EXPECT_EQ(Batch::to_list(*Deferred::peek(all)), V{13});
    EXPECT_EQ(Deferred::peek(count), std::optional<int64_t>(2));
}

// Folds see every value in written order across batches, and each batch is taken at once.
TEST_F(Pipe_fold_test, FoldsSeeValuesInOrderAndBatches) {
    auto [r, w] = Pipe::create<int64_t>();
    std::vector<std::string> seen;
    auto values = Pipe::fold(r, V{}, [&](V acc, int64_t x) {
        seen.push_back("v" + std::to_string(x));
        acc.push_back(x);
        return acc;
    });
    // A second pipe gets the same first batches as the first one, so that `seen` shows how the two
    // folds interleave as well as what they see.
    auto [r2, w2] = Pipe::create<int64_t>();
    auto batches = Pipe::fold_(r2, int64_t{0}, [&](int64_t n, const Batch::t<int64_t>& b) {
        seen.push_back("b" + show_batch(b));
        return Deferred::return_(n + 1);
    });
    // Both ends are local to the lambda and gone before the scheduler runs; the count must still
    // finish from what the running fold holds.
    auto count = [&] {
        auto [r3, w3] = Pipe::create<int64_t>();
        Pipe::write_without_pushback_(w3, batch({1, 2, 3}));
        auto d = Pipe::drain_and_count(r3);
        // The first batch is taken inside the call, so the pipe is empty before any job has run.
        // The two values written next bring the count to 3 + 2 = 5.
        EXPECT_EQ(Pipe::length(r3), 0);
        Pipe::write_without_pushback_(w3, batch({4, 5}));
        Pipe::close(w3);
        return d;
    }();
    Pipe::write_without_pushback_(w, batch({1, 2}));
    Pipe::write_without_pushback_(w2, batch({1, 2}));
    drain();
    Pipe::write_without_pushback_(w, batch({3}));
    Pipe::write_without_pushback_(w2, batch({3}));
    // 3 has already answered the read that was waiting, so 4 makes a batch of its own: (1 2), (3)
    // and (4) give the count of 3 batches.
    Pipe::write_without_pushback_(w2, batch({4}));
    Pipe::close(w);
    Pipe::close(w2);
    drain();
    EXPECT_EQ(*Deferred::peek(values), (V{1, 2, 3}));
    EXPECT_EQ(Deferred::peek(batches), std::optional<int64_t>(3));
    EXPECT_EQ(Deferred::peek(count), std::optional<int64_t>(5));
    // fold' had read again before 3 came, so 3 answered that read alone; fold read 3 in the
    // job after.
    EXPECT_EQ(seen, (std::vector<std::string>{"v1", "v2", "b(1 2)", "v3", "b(3)", "b(4)"}));
    // With no values the function isn't called and the initial 7 is the result, but it still
    // arrives in a later job, not inside the call.
    auto empty = Pipe::fold(Pipe::of_list(V{}), int64_t{7}, [](int64_t a, int64_t) { return a; });
    EXPECT_FALSE(Deferred::is_determined(empty));
    drain();
    EXPECT_EQ(Deferred::peek(empty), std::optional<int64_t>(7));
}

// The three iterations under the same three situations: all values, a failure on the value 17
// (or 2) without and with continue_on_error.
TEST_F(Pipe_fold_test, IterationsAndTheirErrors) {
    enum kind { iter_, iter, iter_without_pushback };
    struct row {
        // `sum` adds up the values that did not fail, and `done` says whether the iteration's
        // deferred is determined after the scheduler has run.
        V values;
        int64_t fails_on;
        bool continue_on_error;
        int64_t sum;
        bool done;
    };
    // No value is -1, so the first row runs clean. In the second, 13 is added, 17 throws, and the
    // iteration's result stays undetermined. In the third, 2 is skipped and 1 + 3 = 4, except for
    // iter', whose single call on the batch (1 2 3) ends at 2 with the sum at 1.
    std::vector<row> rows = {
        {{1, 2, 3}, -1, false, 6, true},
        {{13, 17}, 17, false, 13, false},
        {{1, 2, 3}, 2, true, 4, true},
    };
    for (kind k : {iter_, iter, iter_without_pushback}) {
        for (const row& x : rows) {
            int64_t sum = 0;
            std::optional<Deferred::t<unit>> it;
            // It throws before it touches `sum`, so a failing value adds nothing. The references
            // stay good because the scheduler is drained before `sum` and `x` go out of scope.
            auto add = [&sum, &x](int64_t v) {
                if (v == x.fails_on) {
                    throw parenlib::Failure("boom");
                }
                sum += v;
            };
            Pipe::iter_options o{.continue_on_error = x.continue_on_error};
            // The iteration has to start inside the monitored function for its errors to go to
            // this stream, including those raised in later jobs.
            auto errors = Monitor::catch_stream([&] {
                Reader r = Pipe::of_list(x.values);
                if (k == iter_) {
                    it = Pipe::iter_(
                        r,
                        [add](const Batch::t<int64_t>& b) {
                            Batch::iter(b, add);
                            return Deferred::unit_();
                        },
                        o);
                } else if (k == iter) {
                    it = Pipe::iter(
                        r,
                        [add](int64_t v) {
                            add(v);
                            return Deferred::unit_();
                        },
                        o);
                } else {
                    it = Pipe::iter_without_pushback(r, add, o);
                }
            });
            int64_t errors_seen = 0;
            // Attached before the scheduler runs; errors are then counted as they arrive.
            Nimbic_stream::iter(errors, [&](const std::exception_ptr&) { ++errors_seen; });
            drain();
            std::string where = std::to_string(k) + " fails on " + std::to_string(x.fails_on);
            // A whole batch is one call of iter''s function, so it stops at the failure.
            EXPECT_EQ(sum, k == iter_ && x.fails_on == 2 ? 1 : x.sum) << where;
            EXPECT_EQ(Deferred::is_determined(*it), x.done) << where;
            EXPECT_EQ(errors_seen, x.fails_on < 0 ? 0 : 1) << where;
            // An error that reached the stream must not reach the scheduler as well.
            EXPECT_FALSE(Scheduler::uncaught_exn(sched())) << where;
        }
    }
}

// iter' with continue_on_error goes on with the batches after a failing one.
TEST_F(Pipe_fold_test, IterationGoesOnAfterAnError) {
    auto [r, w] = Pipe::create<int64_t>();
    int64_t sum = 0;
    std::optional<Deferred::t<unit>> it;
    auto errors = Monitor::catch_stream([&] {
        it = Pipe::iter_(r,
                         [&sum](const Batch::t<int64_t>& b) {
                             Batch::iter(b, [&sum](int64_t v) {
                                 if (v == 17) {
                                     throw parenlib::Failure("17");
                                 }
                                 sum += v;
                             });
                             return Deferred::unit_();
                         },
                         {.continue_on_error = true});
    });
    std::vector<int64_t> sums;
    // Draining after each write makes each value a batch of its own: 13 is added, 17 throws and
    // leaves the sum at 13, and 19 brings it to 32.
    for (int64_t v : {13, 17, 19}) {
        Pipe::write_without_pushback(w, v);
        drain();
        sums.push_back(sum);
    }
    EXPECT_EQ(sums, (V{13, 13, 32}));
    // A failing batch neither ends the iteration nor completes its result; that takes the close
    // below.
    EXPECT_FALSE(Deferred::is_determined(*it));
    Pipe::close(w);
    drain();
    EXPECT_TRUE(Deferred::is_determined(*it));
    EXPECT_TRUE(Deferred::is_determined(errors));
}

// The caller's function is one object for the whole iteration: a counter in it counts every
// call, across batches and with continue_on_error.
TEST_F(Pipe_fold_test, TheCallersFunctionKeepsItsStateAcrossBatches) {
    enum kind { iter_, iter, iter_without_pushback, filter_map_ };
    struct row {
        kind k;
        bool continue_on_error;
        V counts;  // what the counter said at each call
    };
    // Three batches of two values are written, so a function called per value counts to 6 and one
    // called per batch counts to 3.
    const row rows[] = {
        {iter, false, {1, 2, 3, 4, 5, 6}},
        {iter, true, {1, 2, 3, 4, 5, 6}},
        {iter_without_pushback, true, {1, 2, 3, 4, 5, 6}},
        // One call per batch.
        {iter_, true, {1, 2, 3}},
        {filter_map_, false, {1, 2, 3, 4, 5, 6}},
    };
    for (const row& x : rows) {
        auto [r, w] = Pipe::create<int64_t>();
        V counts;
        // The counter `n` lives in the closure, while `counts` is shared by reference. If the
        // iteration copied the function afresh for each batch, the per-value rows would record 1 2
        // 1 2 1 2 instead of 1 to 6.
        auto count = [&counts, n = int64_t{0}]() mutable { counts.push_back(++n); };
        Pipe::iter_options o{.continue_on_error = x.continue_on_error};
        std::optional<Reader> out;
        switch (x.k) {
        case iter_:
            Pipe::iter_(
                r,
                [count](const Batch::t<int64_t>&) mutable {
                    count();
                    return Deferred::unit_();
                },
                o);
            break;
        case iter:
            Pipe::iter(
                r,
                [count](int64_t) mutable {
                    count();
                    return Deferred::unit_();
                },
                o);
            break;
        case iter_without_pushback:
            Pipe::iter_without_pushback(
                r, [count](int64_t) mutable { count(); }, o);
            break;
        case filter_map_:
            out = Pipe::filter_map_(r, [count](int64_t v) mutable {
                count();
                return Deferred::return_(std::optional<int64_t>(v));
            });
            break;
        }
        for (const V& b : {V{1, 2}, V{3, 4}, V{5, 6}}) {
            Pipe::write_without_pushback_(w, batch(b));
            drain();
            // Emptying the output after each batch keeps its pushback from holding up the next
            // one.
            if (out) {
                Pipe::read_now(*out);
            }
        }
        Pipe::close(w);
        drain();
        EXPECT_EQ(counts, x.counts) << x.k << " " << x.continue_on_error;
    }
}

// Without a consumer a flush is done once the value has left the pipe, even if the function has
// not run yet. With a consumer passed in the options, taking the value is not enough: the flush
// also waits until the consumer is told that the values were sent on.
TEST_F(Pipe_fold_test, FlushesWaitForTheIterationsConsumer) {
    auto [r, w] = Pipe::create<int64_t>();
    Pipe::write_without_pushback(w, 1);
    auto flushed = Pipe::downstream_flushed(w);
    std::vector<Batch::t<int64_t>> got;
    Pipe::iter_(r, [&](const Batch::t<int64_t>& b) {
        got.push_back(b);
        return Deferred::unit_();
    });
    EXPECT_EQ(Pipe::length(r), 0);
    // The value was taken inside the call, but the function is left for a later job.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(state(flushed), "Ok");

    auto [r2, w2] = Pipe::create<int64_t>();
    // Its downstream flush answers Ok at once, so the missing `values_sent_downstream` is the one
    // thing that can hold the flush back.
    Pipe::Consumer::t c =
        Pipe::add_consumer(r2, [] { return Deferred::return_(Pipe::Flushed_result::Ok); });
    Pipe::write_without_pushback(w2, 1);
    auto flushed2 = Pipe::downstream_flushed(w2);
    Pipe::iter_(r2,
                [&](const Batch::t<int64_t>& b) {
                    got.push_back(b);
                    return Deferred::unit_();
                },
                {.consumer = c});
    drain();
    // One batch from each pipe: the second function has run too, and yet its flush is still
    // waiting.
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(state(flushed2), "pending");
    Pipe::Consumer::values_sent_downstream(c);
    drain();
    EXPECT_EQ(state(flushed2), "Ok");
    Pipe::close(w);  // settles the waiting iterations
    Pipe::close(w2);
    drain();
}

TEST_F(Pipe_fold_test, StreamsAndPipes) {
    auto s = Pipe::to_stream_deprecated(Pipe::of_list(V{1, 2, 3}));
    auto ended = Nimbic_stream::to_list(s);
    drain();
    EXPECT_EQ(*Deferred::peek(ended), (V{1, 2, 3}));

    Tail::t<int64_t> tail = Tail::create<int64_t>();
    // The stream is still open, so the pipe grows as the tail is extended. It reaches 3 values
    // with nobody reading, which shows that the conversion doesn't wait for pushback.
    Reader r = Pipe::of_stream_deprecated(Tail::collect(tail));
    drain();
    EXPECT_EQ(Pipe::length(r), 0);
    Tail::extend(tail, 1);
    drain();
    EXPECT_EQ(Pipe::length(r), 1);
    Tail::extend(tail, 2);
    Tail::extend(tail, 3);
    drain();
    EXPECT_EQ(Pipe::length(r), 3);
    Tail::close_exn(tail);
    // Called after the tail is closed but before the scheduler has run, so the read has to wait
    // for the end of the stream to reach the pipe.
    auto all = Pipe::to_list(r);
    drain();
    EXPECT_EQ(*Deferred::peek(all), (V{1, 2, 3}));
    EXPECT_TRUE(Pipe::is_closed(r));

    // A long stream that has ended already: gathered in one loop, not one frame per value.
    V many = range(100000);
    Reader whole = Pipe::of_stream_deprecated(Nimbic_stream::of_list(many));
    // Checked without running the scheduler: when the stream has already ended, the pipe is full
    // and closed on return.
    EXPECT_TRUE(Pipe::is_closed(whole));
    EXPECT_EQ(contents(whole), many);

    // A pipe closed by its reader stops the conversion.
    Tail::t<int64_t> t2 = Tail::create<int64_t>();
    Reader r2 = Pipe::of_stream_deprecated(Tail::collect(t2));
    // Closed before the tail grows. The conversion has to notice this, because a write to a closed
    // pipe throws.
    Pipe::close_read(r2);
    Tail::extend(t2, 5);
    drain();
    EXPECT_EQ(Pipe::length(r2), 0);
}

}  // namespace
