/*
 * Builds integer streams from lists, functions or tails, reads or transforms them, and compares
 * the result as printed text. The text shows the values determined so far, followed by "..." while
 * the stream is still open, so one string checks both the contents and the ending. Reader
 * callbacks run as jobs, which is why expectations on derived streams mostly come after drain().
 * Reading consumes nothing, so several tests pass one stream to many operations. Errors raised
 * inside jobs are observed through a monitor rather than caught at the call.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using nimbic::test::mach;
using plinth::unit;
using S = Nimbic_stream::t<int64_t>;
using V = std::vector<int64_t>;

class Stream_test : public nimbic::test::kernel {
protected:
    // Reads only what is already determined, so it can be called without draining: "(...)" is an
    // open stream with no values yet and "()" an ended one.
    static std::string show(const S& s) {
        return mach(Nimbic_stream::sexp_of_t(parenlib::Conv::sexp_of_int, s));
    }
    // A tail and its stream with the given values appended.
    static std::pair<Tail::t<int64_t>, S> source(const V& values) {
        // The stream is collected before the values go in. Collected afterwards it would start
        // behind them and print as "(...)".
        Tail::t<int64_t> tail = Tail::create<int64_t>();
        S s = Tail::collect(tail);
        for (int64_t v : values) {
            Tail::extend(tail, v);
        }
        // The tail is handed back still open, so the caller decides when, or whether, the stream
        // ends.
        return {tail, s};
    }
};

TEST_F(Stream_test, TailsAndTheirPrinters) {
    Tail::t<int64_t> tail = Tail::create<int64_t>();
    EXPECT_EQ(Tail::sexp_of_t(tail), parenlib::Sexp::atom("<open tail>"));
    S from_start = Tail::collect(tail);
    EXPECT_EQ(show(from_start), "(...)");
    Tail::extend(tail, 1);
    // Collecting starts at the tail's current end, so this stream misses the 1 and later prints
    // "(2)".
    S from_two = Tail::collect(tail);
    Tail::extend(tail, 2);
    EXPECT_EQ(show(from_start), "(1 2 ...)");
    // Closing twice this way is accepted, while close_exn further down throws on a tail that is
    // already closed.
    Tail::close_if_open(tail);
    Tail::close_if_open(tail);
    EXPECT_TRUE(Tail::is_closed(tail));
    EXPECT_EQ(Tail::sexp_of_t(tail), parenlib::Sexp::atom("<closed tail>"));
    EXPECT_EQ(Tail::sexp_of_t(parenlib::Conv::sexp_of_int, tail),
              parenlib::Sexp::atom("<closed tail>"));
    EXPECT_EQ(show(from_start), "(1 2)");
    EXPECT_EQ(show(from_two), "(2)");
    // A stream collected from a closed tail has already ended, so it prints without the dots.
    EXPECT_EQ(show(Tail::collect(tail)), "()");
    try {
        Tail::extend(tail, 3);
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "stream is closed");
    }
    EXPECT_THROW(Tail::close_exn(tail), parenlib::Failure);
    // The refused extend and close left the stream as it was.
    EXPECT_EQ(show(from_start), "(1 2)");
}

TEST_F(Stream_test, RawTailIsTheTailItself) {
    Tail::t<int64_t> tail = Tail::create<int64_t>();
    EXPECT_EQ(Tail::to_raw(tail), tail);
    Tail::t<int64_t> back = Tail::of_raw(Tail::to_raw(tail));
    EXPECT_EQ(back, tail);
    S s = Tail::collect(tail);
    // The value goes in through the converted handle and shows up in the stream of the first one,
    // so both reach the same tail.
    Tail::extend(back, 5);
    EXPECT_EQ(show(s), "(5 ...)");
}

TEST_F(Stream_test, ReadersSeeExtendsInLaterJobs) {
    auto [tail, s] = source({});
    std::vector<std::string> seen;
    // The closure keeps its own copy of the tail handle because it extends the stream it is
    // reading.
    Nimbic_stream::iter(s, [&, tail = tail](int64_t v) {
        seen.push_back("a" + std::to_string(v));
        if (v == 1) {
            Tail::extend(tail, 2);
            seen.push_back("extended");
        }
    });
    Nimbic_stream::iter(s, [&](int64_t v) { seen.push_back("b" + std::to_string(v)); });
    Tail::extend(tail, 1);
    // Extending only queues the readers' work; neither callback has run yet.
    EXPECT_TRUE(seen.empty());
    drain();
    // Both readers were queued for 1 in the order they were attached. The first adds 2 and carries
    // on to "extended" without being interrupted, the second then handles its 1, and only after
    // that does 2 reach each of them in turn.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "extended", "b1", "a2", "b2"}));
    Tail::close_exn(tail);  // the first reader holds the tail
    drain();
}

TEST_F(Stream_test, MakingAndReading) {
    S l = Nimbic_stream::of_list(V{1, 2, 3});
    Deferred::t<int64_t> n = Nimbic_stream::length(l);
    EXPECT_EQ(Deferred::peek(n), 3);  // folded inside the call
    // Length has already walked this stream, yet the list is complete because walking takes
    // nothing out.
    auto all = Nimbic_stream::to_list(l);
    EXPECT_EQ(show(Nimbic_stream::of_list(V{})), "()");
    // The stream stays open when the function returns; ending it would take a close of the tail.
    S made = Nimbic_stream::create<int64_t>([](const Tail::t<int64_t>& t) { Tail::extend(t, 9); });
    EXPECT_EQ(show(made), "(9 ...)");
    // The state i gives the value i * 10 and the next state i + 1. States 0, 1 and 2 yield 0, 10
    // and 20, and state 3 returns nothing, which ends the stream.
    S unfolded = Nimbic_stream::unfold<int64_t>(int64_t{0}, [](int64_t i) {
        return Deferred::return_(i < 3 ? std::optional(std::make_pair(i * 10, i + 1))
                                       : std::nullopt);
    });
    drain();
    EXPECT_EQ(Deferred::peek(all), (V{1, 2, 3}));
    EXPECT_EQ(show(unfolded), "(0 10 20)");
    auto [tail, s] = source({1, 2});
    // Splits without waiting: the values already present come back as a vector, and the rest
    // starts right after them.
    auto [now, rest] = Nimbic_stream::available_now(s);
    EXPECT_EQ(now, (V{1, 2}));
    EXPECT_EQ(show(rest), "(...)");
    Tail::close_exn(tail);
    // The same stream gives the same values again; only the rest has changed, from open to ended.
    EXPECT_EQ(Nimbic_stream::available_now(s).first, (V{1, 2}));
    EXPECT_EQ(show(Nimbic_stream::available_now(s).second), "()");
}

TEST_F(Stream_test, FirstOfEmptyStreamGoesToTheMonitor) {
    Monitor::t m = Monitor::create();
    std::vector<std::string> seen;
    Monitor::detail::stream_iter(Monitor::errors(m), [&seen](const std::exception_ptr& e) {
        seen.push_back(mach(parenlib::Conv::sexp_of_exn(Monitor::extract_exn(e))));
    });
    Deferred::t<int64_t> first;
    // The error does not leave this call as a C++ exception. It reaches the monitor's error
    // stream, and the deferred stays undetermined.
    Monitor::within([&] { first = Nimbic_stream::first_exn(Nimbic_stream::of_list(V{})); },
                    {.monitor = m});
    drain();
    EXPECT_FALSE(Deferred::is_determined(first));
    EXPECT_EQ(seen, (std::vector<std::string>{"(Failure\"Stream.first of empty stream\")"}));
    // iter stops at a raising element; the durable iterations go on.
    for (int durable : {0, 1, 2}) {
        seen.clear();
        std::vector<int64_t> calls;
        Deferred::t<unit> end;
        Monitor::within(
            [&] {
                auto f = [&calls](int64_t v) {
                    calls.push_back(v);
                    if (v == 2) {
                        throw parenlib::Failure("two");
                    }
                };
                S s = Nimbic_stream::of_list(V{1, 2, 3});
                if (durable == 1) {
                    end = Nimbic_stream::iter_durably_report_end(s, f);
                } else if (durable == 2) {
                    // This form wants a deferred from its callback, hence the wrapper. It copies
                    // f, which is local to the enclosing lambda and would be gone when later jobs
                    // run.
                    end = Nimbic_stream::iter_durably_(s, [f](int64_t v) {
                        f(v);
                        return Deferred::unit_();
                    });
                } else {
                    Nimbic_stream::iter(s, f);
                }
            },
            {.monitor = m});
        // Must happen inside the round, since the callbacks hold a reference to this round's
        // calls.
        drain();
        EXPECT_EQ(calls, durable ? V({1, 2, 3}) : V({1, 2}));
        EXPECT_EQ(seen.size(), 1u);
        if (durable) {
            // The end is reported even though one element raised.
            EXPECT_TRUE(Deferred::is_determined(end));
        }
    }
}

TEST_F(Stream_test, DerivedStreams) {
    S src = Nimbic_stream::of_list(V{1, 2, 3, 4});
    S doubled = Nimbic_stream::map(src, [](int64_t v) { return v * 2; });
    S even = Nimbic_stream::filter_deprecated(src, [](int64_t v) { return v % 2 == 0; });
    S fm = Nimbic_stream::filter_map_deprecated(
        src, [](int64_t v) { return v > 2 ? std::optional(v + 100) : std::nullopt; });
    S grouped = Nimbic_stream::ungroup(Nimbic_stream::of_list(std::vector<V>{{1, 2}, {}, {3}}));
    // The same stream appears twice and is read in full both times.
    S cat = Nimbic_stream::concat(Nimbic_stream::of_list(std::vector<S>{src, src}));
    S first2 = Nimbic_stream::first_n(src, 2);
    // A count of 0 gives a stream that has ended before any job runs; the count of -1 below lets
    // everything through.
    S first0 = Nimbic_stream::first_n(src, 0);
    S all = Nimbic_stream::first_n(src, -1);
    EXPECT_EQ(show(first0), "()");
    drain();
    EXPECT_EQ(show(doubled), "(2 4 6 8)");
    EXPECT_EQ(show(even), "(2 4)");
    EXPECT_EQ(show(fm), "(103 104)");
    EXPECT_EQ(show(grouped), "(1 2 3)");
    EXPECT_EQ(show(cat), "(1 2 3 4 1 2 3 4)");
    EXPECT_EQ(show(first2), "(1 2)");
    EXPECT_EQ(show(all), "(1 2 3 4)");
    // A raising map leaves its stream open for good.
    Monitor::t m = Monitor::create();
    Monitor::errors(m);
    S broken;
    Monitor::within(
        [&] {
            broken = Nimbic_stream::map(src, [](int64_t v) -> int64_t {
                if (v == 2) {
                    throw parenlib::Failure("x");
                }
                return v;
            });
        },
        {.monitor = m});
    drain();
    EXPECT_EQ(show(broken), "(1 ...)");
}

TEST_F(Stream_test, AppendAndInterleave) {
    auto [t1, s1] = source({1});
    auto [t2, s2] = source({10, 20});
    S app = Nimbic_stream::append(s1, s2);
    drain();
    // 10 and 20 are already available, but they are held back until the first stream ends.
    EXPECT_EQ(show(app), "(1 ...)");
    Tail::close_exn(t1);
    Tail::close_exn(t2);
    drain();
    EXPECT_EQ(show(app), "(1 10 20)");

    Tail::t<S> outer = Tail::create<S>();
    S inter = Nimbic_stream::interleave(Tail::collect(outer));
    auto [a, sa] = source({1});
    auto [b, sb] = source({2});
    Tail::extend(outer, sa);
    Tail::extend(outer, sb);
    Tail::close_exn(outer);
    drain();
    // The outer stream and one inner stream are now closed. The result must still be open, because
    // it ends only after the outer stream and both inner ones have.
    Tail::close_exn(a);
    drain();
    EXPECT_EQ(show(inter), "(1 2 ...)");
    Tail::close_exn(b);
    drain();
    EXPECT_EQ(show(inter), "(1 2)");
    Tail::t<S> none = Tail::create<S>();
    S empty = Nimbic_stream::interleave(Tail::collect(none));
    // With no inner stream to wait for, closing the outer one is enough to end the result.
    Tail::close_exn(none);
    drain();
    EXPECT_EQ(show(empty), "()");
}

TEST_F(Stream_test, TakeUntilSplitAndFind) {
    auto [t1, s1] = source({});
    // The stop is already determined, yet the result is still open at this point: stopping takes a
    // job.
    EXPECT_EQ(show(Nimbic_stream::take_until(s1, Deferred::unit_())), "(...)");
    drain();
    auto [t2, s2] = source({1, 2});
    // Values already present win over a determined stop, so 1 and 2 pass before the result ends,
    // although the source stays open.
    S taken = Nimbic_stream::take_until(s2, Deferred::unit_());
    S early = Nimbic_stream::take_until(s1, Deferred::unit_());
    drain();
    EXPECT_EQ(show(taken), "(1 2)");
    EXPECT_EQ(show(early), "()");

    using R = Nimbic_stream::split_reason<int64_t, std::string>;
    auto never_found = [](int64_t) {
        return Nimbic_stream::split_step<std::string>(Nimbic_stream::Continue{});
    };
    // The function never finds anything and the source is open, so only the stop can end this
    // split. The reason then carries the unread rest.
    auto [p1, r1] = Nimbic_stream::split<int64_t, std::string>(s2, never_found, Deferred::unit_());
    drain();
    EXPECT_EQ(show(p1), "(1 2)");
    ASSERT_TRUE(Deferred::is_determined(r1));
    EXPECT_EQ(show(std::get<Nimbic_stream::Stopped<int64_t>>(*Deferred::peek(r1)).rest), "(...)");
    auto [t3, s3] = source({1, 2, 3, 4});
    // The value that is found, 3, lands in neither part: 1 and 2 go to the prefix and the rest
    // begins at 4.
    auto [p2, r2] = Nimbic_stream::split<int64_t, std::string>(s3, [](int64_t v) {
        return v == 3 ? Nimbic_stream::split_step<std::string>(
                            Nimbic_stream::Found<std::string>{"three"})
                      : Nimbic_stream::split_step<std::string>(Nimbic_stream::Continue{});
    });
    drain();
    EXPECT_EQ(show(p2), "(1 2)");
    auto found = std::get<Nimbic_stream::Found_rest<int64_t, std::string>>(*Deferred::peek(r2));
    EXPECT_EQ(found.result, "three");
    EXPECT_EQ(show(found.rest), "(4 ...)");
    Tail::close_exn(t3);
    auto [p3, r3] = Nimbic_stream::split<int64_t, std::string>(s3, never_found);
    // No value exceeds 10, so the search runs to the end of the closed stream and says so instead
    // of staying pending.
    auto f = Nimbic_stream::find(s3, [](int64_t v) { return v > 10; });
    drain();
    EXPECT_EQ(show(p3), "(1 2 3 4)");
    EXPECT_TRUE(std::holds_alternative<Nimbic_stream::End_of_stream>(*Deferred::peek(r3)));
    EXPECT_TRUE(std::holds_alternative<Nimbic_stream::End_of_stream>(*Deferred::peek(f)));
    (void)t1;
    (void)t2;
    (void)sizeof(R);
}

TEST_F(Stream_test, SplitWithoutAFunctionTakesEveryValue) {
    auto [ended, s1] = source({1, 2});
    Tail::close_exn(ended);
    auto [p1, r1] = Nimbic_stream::split(s1);
    auto [open, s2] = source({3});
    // The source is open, so the stop ends this split, but only after the 3 that was already there
    // has been taken.
    auto [p2, r2] = Nimbic_stream::split(s2, Deferred::unit_());
    drain();
    EXPECT_EQ(show(p1), "(1 2)");
    EXPECT_TRUE(std::holds_alternative<Nimbic_stream::End_of_stream>(*Deferred::peek(r1)));
    EXPECT_EQ(show(p2), "(3)");
    EXPECT_EQ(show(std::get<Nimbic_stream::Stopped<int64_t>>(*Deferred::peek(r2)).rest), "(...)");
    Tail::close_exn(open);
}

}  // namespace
