/*
 * Tests the pipe itself: creation and printing, pushback, closing, the kinds of read, flushes and
 * debug lines. Writes put values in the buffer and answer waiting reads; reads take them out,
 * which releases pushback and completes flushes. A consumer or an upstream source added to a pipe
 * takes part in its flushes. Deferreds are compared as text through `state`, and where no `drain`
 * comes before a check, the answer must already be there when the call returns. Two process-wide
 * flags, `check_invariants` and `show_debug_messages`, are switched on briefly and must be
 * switched off again for the tests that follow.
 */
#include "concurrency/kernel/pipes/pipe.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/pipes/test/pipe_test_util.hpp"

namespace {

using namespace nimbic;
using namespace nimbic::test;
using plinth::unit;

class Pipe_test : public kernel {};

TEST_F(Pipe_test, NewPipesAndTheirIdentity) {
    auto [r, w] = Pipe::create<int64_t>();
    auto [r2, w2] = Pipe::create<int64_t>();
    // Ids are handed out one after another, so this holds as long as no other pipe is made between
    // the two.
    EXPECT_EQ(Pipe::id(r2), Pipe::id(r) + 1);
    EXPECT_EQ(Pipe::length(r), 0);
    EXPECT_TRUE(Pipe::is_empty(w));
    EXPECT_FALSE(Pipe::is_closed(r));
    EXPECT_FALSE(Deferred::is_determined(Pipe::closed(r)));
    // An empty pipe holds 0 values, which is within the starting budget of 0, so a writer may go
    // on at once.
    EXPECT_TRUE(Deferred::is_determined(Pipe::pushback(w)));
    Pipe::invariant(r);
    EXPECT_TRUE(Pipe::equal(r, w));
    EXPECT_EQ(Pipe::hash(r), Pipe::hash(w));
    EXPECT_FALSE(Pipe::equal(r, r2));
    // The whole printed form is fixed here: a field that is added, renamed or moved in the record
    // changes this text.
    EXPECT_EQ(mach(Pipe::sexp_of_t(parenlib::Conv::sexp_of_int, r)),
              "((id " + std::to_string(Pipe::id(r)) +
                  ")(buffer())(size_budget 0)(pushback(Full()))(num_values_read 0)"
                  "(blocked_flushes())(blocked_reads())(closed Empty)(consumers())"
                  "(upstream_flusheds()))");
}

TEST_F(Pipe_test, PrintedFormsOfWaitersAndConsumers) {
    auto [r, w] = Pipe::create<int64_t>();
    Pipe::Consumer::t c =
        Pipe::add_consumer(r, [] { return Deferred::return_(Pipe::Flushed_result::Ok); });
    Pipe::add_upstream_flushed(r, [] { return Deferred::return_(Pipe::Flushed_result::Ok); });
    // The pipe is empty, so both calls queue up. `values_available` takes no values and prints as
    // Zero; the read that follows prints as At_most 2 and carries its consumer.
    Pipe::values_available(r);
    Pipe::read_at_most(r, 2, {.consumer = c});
    std::string tail = "(closed Empty)(consumers(((values_read Have_been_sent_downstream)"
                       "(downstream_flushed <fun>))))(upstream_flusheds(<fun>)))";
    EXPECT_EQ(mach(Pipe::detail::sexp_hiding_values(r)),
              "((id " + std::to_string(Pipe::id(r)) +
                  ")(buffer())(size_budget 0)(pushback(Full()))(num_values_read 0)"
                  "(blocked_flushes())(blocked_reads(((wants(Zero Empty))(consumer()))"
                  "((wants(At_most 2 Empty))(consumer(((values_read Have_been_sent_downstream)"
                  "(downstream_flushed <fun>)))))))" +
                  tail);
    // `values_available` is answered without taking anything, then the waiting read takes 7 and 8.
    // That leaves 9 in the buffer and 2 as the number of values read.
    Pipe::write_without_pushback_(w, batch({7, 8, 9}));
    drain();
    // With 2 values read and 1 still in the buffer, this flush waits for the count of values read
    // to reach 3. The consumer now prints as not having sent its values on, because 7 and 8 were
    // read in its name.
    Pipe::downstream_flushed(w);
    EXPECT_EQ(mach(Pipe::sexp_of_t(parenlib::Conv::sexp_of_int, r)),
              "((id " + std::to_string(Pipe::id(r)) +
                  ")(buffer(9))(size_budget 0)(pushback Empty)(num_values_read 2)"
                  "(blocked_flushes(((fill_when_num_values_read 3)(ready Empty))))(blocked_reads())"
                  "(closed Empty)(consumers(((values_read(Have_not_been_sent_downstream Empty))"
                  "(downstream_flushed <fun>))))(upstream_flusheds(<fun>)))");
}

TEST_F(Pipe_test, BrokenInvariantsNameTheRecord) {
    auto [r, w] = Pipe::create<int64_t>();
    // Goes round `write`, so the buffer holds one value over a budget of 0 while pushback is still
    // full, a state the invariant rules out.
    plinth::Dequeue::push_back(r.p->buffer, 5);
    try {
        Pipe::invariant(r);
        FAIL();
    } catch (const plinth::Info::Exn& e) {
        std::string text = error_text(e);
        EXPECT_EQ(
            text.rfind("(\"Pipe.invariant failed\"((Failure\"pushback is full exactly when", 0), 0u)
            << text;
        // The error shows that the buffer holds something but prints `_` in place of the 5.
        EXPECT_NE(text.find("(buffer(_))"), std::string::npos) << text;
    }
    // With the flag on, an ordinary write checks the record and so reports the damage done above.
    Pipe::check_invariants = true;
    EXPECT_THROW(Pipe::write_without_pushback(w, 1), plinth::Info::Exn);
    // EXPECT_THROW doesn't leave the test when it fails, so this reset is reached either way.
    Pipe::check_invariants = false;
}

// Each step acts on one pipe and states whether the pushback deferreds handed out so far are
// determined once the scheduler has run.
TEST_F(Pipe_test, PushbackFollowsTheSizeBudget) {
    auto [r, w] = Pipe::create<int64_t>();
    // Kept in the order they were handed out, so a letter's position in `expected` says which
    // deferred it describes.
    std::vector<Deferred::t<unit>> handed;
    struct step {
        std::string what;
        std::function<void()> act;
        std::string expected;  // one letter per deferred handed out: D determined, P pending
    };
    auto reader = r;
    auto writer = w;
    // The steps share one pipe, and each starts from what the last one left. At budget 0, two
    // writes need two reads before either deferred is determined: with one value left, 1 > 0 still
    // holds them. Later, 3 and 4 wait until the budget is 2, since 2 values fit in it. At budget 1
    // they no longer fit, so a newly asked pushback is pending, while those already determined
    // stay so.
    std::vector<step> steps = {
        {"write 1", [&] { handed.push_back(Pipe::write(writer, 1)); }, "P"},
        {"write 2", [&] { handed.push_back(Pipe::write(writer, 2)); }, "PP"},
        {"read one", [&] { Pipe::read(reader); }, "PP"},
        {"read two", [&] { Pipe::read(reader); }, "DD"},
        {"write 3, 4",
         [&] {
             handed.push_back(Pipe::write_(writer, batch({3, 4})));
         },
         "DDP"},
        {"budget 2", [&] { Pipe::set_size_budget(writer, 2); }, "DDD"},
        {"budget 1",
         [&] {
             Pipe::set_size_budget(reader, 1);
             handed.push_back(Pipe::pushback(writer));
         },
         "DDDP"},
        {"clear", [&] { Pipe::clear(reader); }, "DDDD"},
        {"write 5, 6",
         [&] {
             handed.push_back(Pipe::write_(writer, batch({5, 6})));
         },
         "DDDDP"},
        {"close", [&] { Pipe::close(writer); }, "DDDDD"},
    };
    for (const step& s : steps) {
        s.act();
        drain();
        std::string got;
        for (const auto& d : handed) {
            got += Deferred::is_determined(d) ? "D" : "P";
        }
        EXPECT_EQ(got, s.expected) << s.what;
        Pipe::invariant(r);
    }
    // A refused budget must leave the old one in force: it is still 1, from the step "budget 1".
    try {
        Pipe::set_size_budget(w, -1);
        FAIL();
    } catch (const plinth::Info::Exn& e) {
        EXPECT_EQ(error_text(e), "(\"negative size_budget\"-1)");
    }
    EXPECT_EQ(Pipe::size_budget(r), 1);
}

TEST_F(Pipe_test, ClosingFromEitherEnd) {
    for (bool from_reader : {false, true}) {
        auto [r, w] = Pipe::create<int64_t>();
        // One value is over the budget of 0, so this pushback is pending until the close; a writer
        // must not be left waiting on a closed pipe.
        Deferred::t<unit> p = Pipe::write(w, 1);
        Deferred::t<Pipe::Flushed_result> f = Pipe::downstream_flushed(w);
        from_reader ? Pipe::close_read(r) : Pipe::close(w);
        // Closing a second time is allowed and changes nothing.
        from_reader ? Pipe::close_read(r) : Pipe::close(w);
        EXPECT_TRUE(Pipe::is_closed(r));
        EXPECT_TRUE(Pipe::is_closed(w));
        drain();
        EXPECT_TRUE(Deferred::is_determined(Pipe::closed(w)));
        EXPECT_TRUE(Deferred::is_determined(p));
        // The writer's close leaves the value readable and its flush waiting for it.
        EXPECT_EQ(state(f), from_reader ? "Reader_closed" : "pending");
        // The reader's close throws away what is buffered, while the writer's close keeps the 1
        // for whoever still reads.
        EXPECT_EQ(contents(r), from_reader ? V{} : V{1});
        // A closed pipe refuses even an empty batch, so a caller can't count on a write of nothing
        // going through.
        for (const auto& write : std::vector<std::function<void()>>{
                 [&] { Pipe::write(w, 2); },
                 [&] { Pipe::write_without_pushback_(w, batch({})); }}) {
            try {
                write();
                FAIL();
            } catch (const plinth::Info::Exn& e) {
                std::string text = error_text(e);
                EXPECT_EQ(text.rfind("(\"write to closed pipe\"((id ", 0), 0u) << text;
                EXPECT_NE(text.find(from_reader ? "(buffer())" : "(buffer(_))"), std::string::npos)
                    << text;
            }
        }
        Pipe::invariant(r);
    }
}

// Writing a batch moves its values into the pipe and leaves the caller's batch empty, so it can't
// be used again for its contents. Two sizes are tried: a batch of 2 onto 1 buffered value, and a
// batch of 1 onto 3.
TEST_F(Pipe_test, WritingAWholeBatch) {
    auto [r, w] = Pipe::create<int64_t>();
    Pipe::write_without_pushback(w, 1);
    Batch::t<int64_t> q = batch({2, 3});
    Pipe::write_without_pushback_(w, q);
    EXPECT_TRUE(Batch::is_empty(q));
    Batch::t<int64_t> q2 = batch({4});
    Pipe::write_without_pushback_(w, q2);
    EXPECT_TRUE(Batch::is_empty(q2));
    EXPECT_EQ(contents(r), (V{1, 2, 3, 4}));
}

TEST_F(Pipe_test, WriteWhenReady) {
    auto [r, w] = Pipe::create<int64_t>();
    int calls = 0;
    // The function is handed a `write` to call as often as it likes, and what it returns becomes
    // the value inside Ok.
    auto writes = [&calls](auto write) {
        ++calls;
        write(1);
        write(2);
        return 13;
    };
    auto d = Pipe::write_when_ready(w, writes);
    // The pipe was ready from the start, yet the function still waits for a later job.
    EXPECT_EQ(calls, 0);
    drain();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(Deferred::is_determined(d));
    EXPECT_EQ(std::get<Pipe::Ok<int>>(*Deferred::peek(d)).value, 13);
    EXPECT_EQ(contents(r), (V{1, 2}));
    Pipe::close(w);
    // On a closed pipe the result is Closed and the function isn't called, so the count stays at
    // 1.
    auto closed = Pipe::write_when_ready(w, writes);
    drain();
    EXPECT_TRUE(std::holds_alternative<Pipe::Closed>(*Deferred::peek(closed)));
    EXPECT_EQ(calls, 1);
}

// Every read on an empty pipe waits and then sees the end; on a pipe closed with 13 in it,
// each read returns 13.
TEST_F(Pipe_test, ReadsOfEmptyAndClosedPipes) {
    using watcher = std::function<std::string()>;
    // The kinds of read give deferreds of different types. Wrapping one in a closure that returns
    // its state as text lets them share a table.
    auto watch = [](auto d) { return watcher([d] { return state(d); }); };
    std::vector<std::pair<std::string, std::function<watcher(const Reader&)>>> kinds = {
        {"read'", [&](const Reader& r) { return watch(Pipe::read_(r)); }},
        {"read", [&](const Reader& r) { return watch(Pipe::read(r)); }},
        {"read_at_most", [&](const Reader& r) { return watch(Pipe::read_at_most(r, 1)); }},
        {"read_exactly", [&](const Reader& r) { return watch(Pipe::read_exactly(r, 1)); }},
        {"values_available", [&](const Reader& r) { return watch(Pipe::values_available(r)); }},
    };
    // Matched to `kinds` by position, so the two lists must change together.
    std::vector<std::string> with_13 = {"Ok (13)", "Ok 13", "Ok (13)", "Exactly (13)", "Ok"};
    for (size_t i = 0; i < kinds.size(); ++i) {
        const auto& [name, start] = kinds[i];
        auto [r, w] = Pipe::create<int64_t>();
        // Started while the pipe is open, and so answered by the close itself; `after` is started
        // on a pipe already closed.
        auto waiting = start(r);
        drain();
        EXPECT_EQ(waiting(), "pending") << name;
        Pipe::close(w);
        drain();
        EXPECT_EQ(waiting(), "Eof") << name;
        auto after = start(r);
        drain();
        EXPECT_EQ(after(), "Eof") << name;

        auto [r2, w2] = Pipe::create<int64_t>();
        Pipe::write_without_pushback(w2, 13);
        Pipe::close(w2);
        auto got = start(r2);
        drain();
        EXPECT_EQ(got(), with_13[i]) << name;
    }
    // `read_now` has no way to wait, so it needs a third answer: Nothing_available while more may
    // come, and Eof once the pipe is closed and empty.
    auto [r, w] = Pipe::create<int64_t>();
    EXPECT_EQ(show(Pipe::read_now(r)), "Nothing_available");
    Pipe::write_without_pushback(w, 13);
    Pipe::close(w);
    EXPECT_EQ(show(Pipe::read_now(r)), "Ok (13)");
    EXPECT_EQ(show(Pipe::read_now(r)), "Eof");
}

TEST_F(Pipe_test, ReadCountsAndTheirMisuse) {
    // `read_at_most` runs first and `read_exactly` gets what remains; `left` is what is still
    // buffered after both.
    struct row {
        V written;
        bool close;
        int64_t at_most;
        std::string at_most_result;
        int64_t exactly;
        std::string exactly_result;
        V left;
    };
    // In the third row, 1 of 2 values is taken first, so a request for exactly 3 finds one value
    // and then the end: Fewer (2). In the second row nothing remains, which gives Eof and not an
    // empty Fewer. The last row leaves the pipe open, since enough values are there.
    std::vector<row> rows = {
        {{12, 13, 14}, true, 2, "Ok (12 13)", 1, "Exactly (14)", {}},
        {{12, 13, 14}, true, 4, "Ok (12 13 14)", 1, "Eof", {}},
        {{1, 2}, true, 1, "Ok (1)", 3, "Fewer (2)", {}},
        {{1, 2, 3, 4, 5}, false, 1, "Ok (1)", 3, "Exactly (2 3 4)", {5}},
    };
    for (const row& x : rows) {
        auto [r, w] = Pipe::create<int64_t>();
        Pipe::write_without_pushback_(w, batch(x.written));
        if (x.close) {
            Pipe::close(w);
        }
        auto a = Pipe::read_at_most(r, x.at_most);
        EXPECT_EQ(state(a), x.at_most_result);
        auto e = Pipe::read_exactly(r, x.exactly);
        // Although the values are there, `read_exactly` answers in a later job, unlike
        // `read_at_most` above.
        EXPECT_EQ(state(e), "pending");
        drain();
        EXPECT_EQ(state(e), x.exactly_result);
        EXPECT_EQ(contents(r), x.left);
    }
    auto [r, w] = Pipe::create<int64_t>();
    // The request is filled across two writes: it takes 1, then 2 more from (2 3 4), and leaves
    // the 4 in the pipe.
    auto e = Pipe::read_exactly(r, 3);
    Pipe::write_without_pushback(w, 1);
    drain();
    Pipe::write_without_pushback_(w, batch({2, 3, 4}));
    drain();
    EXPECT_EQ(state(e), "Exactly (1 2 3)");
    EXPECT_EQ(contents(r), V{4});
    // `peek` doesn't take the value, as the next check confirms.
    EXPECT_EQ(Pipe::peek(r), std::optional<int64_t>(4));
    EXPECT_EQ(contents(r), V{4});

    struct misuse {
        std::function<void()> call;
        std::string error;
    };
    // The pipe still holds 4 during these calls. A bad count must be refused before anything is
    // taken, which the check after the loop confirms. The count -(1 << 62) - 1 is one below the
    // least 63-bit integer.
    for (const misuse& m : std::vector<misuse>{
             {[&] { Pipe::read_at_most(r, 0); }, "(\"Pipe.read_at_most num_values < 0\"0)"},
             {[&] { Pipe::read_at_most(r, -3); }, "(\"Pipe.read_at_most num_values < 0\"-3)"},
             {[&] { Pipe::read_exactly(r, 0); }, "(\"Pipe.read_exactly got num_values <= 0\"0)"},
             // Counts past the native int print as given.
             {[&] { Pipe::read_at_most(r, INT64_MIN); },
              "(\"Pipe.read_at_most num_values < 0\"-9223372036854775808)"},
             {[&] { Pipe::read_exactly(r, -(int64_t{1} << 62) - 1); },
              "(\"Pipe.read_exactly got num_values <= 0\"-4611686018427387905)"},
             {[&] { Pipe::set_size_budget(r, INT64_MIN); },
              "(\"negative size_budget\"-9223372036854775808)"},
             {[&] { Pipe::set_size_budget(r, -(int64_t{1} << 62) - 1); },
              "(\"negative size_budget\"-4611686018427387905)"},
         }) {
        try {
            m.call();
            FAIL() << m.error;
        } catch (const plinth::Info::Exn& ex) {
            EXPECT_EQ(error_text(ex), m.error);
        }
    }
    EXPECT_EQ(contents(r), V{4});
}

// Values of any type pass through every kind of read in the order written. `bool` is the row
// that did not compile: its vector form hands out proxies, not the values themselves.
TEST_F(Pipe_test, ValuesOfAnyTypePassThroughEveryRead) {
    // Five values go in by three writes and come out by four kinds of call: `peek` looks at the
    // first, `read` takes 1, `read_at_most` takes 2 and `read_now` the last 2. `xs` needs at least
    // four values, or `read_now` would find nothing and std::get would throw.
    auto passed = []<typename T>(const std::vector<T>& xs) {
        auto [r, w] = Pipe::create<T>();
        Pipe::write_without_pushback(w, xs[0]);
        Pipe::write_without_pushback_(w,
                                      Batch::of_list(std::vector<T>(xs.begin() + 1, xs.end() - 1)));
        Deferred::t<unit> pushed = Pipe::write(w, xs.back());
        EXPECT_EQ(Pipe::peek(r), std::optional<T>(xs[0]));
        auto one = Pipe::read(r);
        auto two = Pipe::read_at_most(r, 2);
        drain();
        std::vector<T> out{std::get<Pipe::Ok<T>>(*Deferred::peek(one)).value};
        for (const T& x :
             Batch::to_list(std::get<Pipe::Ok<Batch::t<T>>>(*Deferred::peek(two)).value)) {
            out.push_back(x);
        }
        for (const T& x :
             Batch::to_list(std::get<Pipe::Ok<Batch::t<T>>>(Pipe::read_now(r)).value)) {
            out.push_back(x);
        }
        // Once the pipe is closed and empty, the batch read must give Eof for these types too.
        Pipe::close(w);
        auto end = Pipe::read_(r);
        drain();
        EXPECT_TRUE(Deferred::is_determined(pushed));
        EXPECT_TRUE(std::holds_alternative<Pipe::Eof>(*Deferred::peek(end)));
        return out;
    };
    const std::vector<int64_t> ints{1, 2, 3, 4, 5};
    const std::vector<bool> flags{true, false, false, true, true};
    const std::vector<std::string> texts{"a", "b", "c", "d", "e"};
    EXPECT_EQ(passed(ints), ints);
    EXPECT_EQ(passed(flags), flags);
    EXPECT_EQ(passed(texts), texts);
}

// The reads queue up on an empty pipe, and a write serves them inside its own call. Of (1 2 3),
// `values_available` takes nothing, `read` takes 1, and `read_` takes the rest, so the last read
// stays queued. The next write gives it 4 and 5, and 6 stays in the buffer.
TEST_F(Pipe_test, WaitingReadsAreServedInArrivalOrder) {
    auto [r, w] = Pipe::create<int64_t>();
    auto avail = Pipe::values_available(r);
    auto one = Pipe::read(r);
    auto all = Pipe::read_(r);
    auto most = Pipe::read_at_most(r, 2);
    Pipe::write_without_pushback_(w, batch({1, 2, 3}));
    EXPECT_EQ(state(avail), "Ok");
    EXPECT_EQ(state(one), "Ok 1");
    EXPECT_EQ(state(all), "Ok (2 3)");
    EXPECT_EQ(state(most), "pending");
    Pipe::write_without_pushback_(w, batch({4, 5, 6}));
    EXPECT_EQ(state(most), "Ok (4 5)");
    EXPECT_EQ(contents(r), V{6});
    Pipe::invariant(r);
}

// The flush scenario of one consumer whose downstream answers from a cell that the test sets.
TEST_F(Pipe_test, FlushesThroughAConsumer) {
    auto [r, w] = Pipe::create<int64_t>();
    // With no values and no consumers there is nothing to wait for, so the answer is immediate.
    EXPECT_EQ(state(Pipe::downstream_flushed(w)), "Ok");
    Deferred::t<Pipe::Flushed_result> downstream = Deferred::return_(Pipe::Flushed_result::Ok);
    int asked = 0;
    // `downstream` is captured by reference, so an ask gets whatever deferred the variable holds
    // at that time.
    Pipe::Consumer::t c = Pipe::add_consumer(r, [&] {
        ++asked;
        return downstream;
    });
    auto f0 = Pipe::downstream_flushed(w);
    // Once a consumer is there, even an empty pipe has to ask it, and the answer comes in a later
    // job.
    EXPECT_EQ(state(f0), "pending");
    drain();
    EXPECT_EQ(state(f0), "Ok");
    Pipe::write_without_pushback(w, 1);
    auto f1 = Pipe::downstream_flushed(w);
    EXPECT_EQ(state(Pipe::read(r, {.consumer = c})), "Ok 1");
    auto f2 = Pipe::downstream_flushed(w);
    drain();
    // The value has left the pipe, but the consumer hasn't sent it on, so neither the flush from
    // before the read nor the one after it can finish.
    EXPECT_EQ(state(f1) + state(f2), "pendingpending");
    Ivar::t<Pipe::Flushed_result> d = Ivar::create<Pipe::Flushed_result>();
    int asked_before = asked;
    Pipe::Consumer::values_sent_downstream(c);
    // Set before the scheduler runs, so the flushes released by the line above meet the unfilled
    // cell `d` and keep waiting.
    downstream = Ivar::read(d);
    auto f3 = Pipe::downstream_flushed(w);
    drain();
    auto f4 = Pipe::downstream_flushed(w);
    // Four flushes, four asks: they don't share one answer from the consumer.
    EXPECT_EQ(asked, asked_before + 4);
    for (const auto& f : {f1, f2, f3, f4}) {
        EXPECT_EQ(state(f), "pending");
    }
    Ivar::fill(d, Pipe::Flushed_result::Ok);
    // Asked before 2 is written, so it doesn't wait for it; the next flush, asked after the write,
    // does.
    auto f5 = Pipe::downstream_flushed(w);
    Pipe::write_without_pushback(w, 2);
    auto f6 = Pipe::downstream_flushed(w);
    drain();
    for (const auto& f : {f1, f2, f3, f4, f5}) {
        EXPECT_EQ(state(f), "Ok");
    }
    EXPECT_EQ(state(f6), "pending");
    // No upstream source was added, so the answer depends on this pipe's own flush, and 2 is still
    // in the buffer.
    EXPECT_EQ(state(Pipe::upstream_flushed(r)), "pending");
    // Nobody will read the 2 any more, so its flush ends at once with Reader_closed instead of
    // waiting for good.
    Pipe::close_read(r);
    EXPECT_EQ(state(f6), "Reader_closed");
}

TEST_F(Pipe_test, FlushesWithoutConsumers) {
    auto [r, w] = Pipe::create<int64_t>();
    // The three flushes cover 0, 2 and 3 values written so far, so they finish at different points
    // of the reading below.
    auto before = Pipe::downstream_flushed(w);
    Pipe::write_(w, batch({1, 2}));
    auto after = Pipe::downstream_flushed(w);
    Pipe::write_without_pushback(w, 3);
    auto later = Pipe::downstream_flushed(w);
    EXPECT_EQ(state(before), "Ok");
    Pipe::read_at_most(r, 2);
    EXPECT_EQ(state(after) + " " + state(later), "Ok pending");
    // Clearing counts as reading: the flush ends with Ok, not with Reader_closed.
    Pipe::clear(r);
    EXPECT_EQ(state(later), "Ok");
    EXPECT_EQ(state(Pipe::upstream_flushed(r)), "Ok");
    // From here on the source's answer is the result, even though the pipe itself is open and
    // empty.
    Pipe::add_upstream_flushed(
        r, [] { return Deferred::return_(Pipe::Flushed_result::Reader_closed); });
    auto up = Pipe::upstream_flushed(r);
    EXPECT_EQ(state(up), "pending");
    drain();
    EXPECT_EQ(state(up), "Reader_closed");
}

// A source (upstream flush) or consumer (downstream flush of an empty pipe) that changes the
// pipe asking it: the ask calls those present at the call, each once, newest first; one added
// meanwhile answers from the next ask on.
TEST_F(Pipe_test, FlushWalksHoldWhatTheirCallsChange) {
    enum class site { sources, consumers };
    enum class way { add, remove, drop_the_pipe };
    struct row {
        const char* name;
        site s;
        way w;
        std::string first_ask, second_ask;
    };
    const row rows[] = {
        {"a source adds one", site::sources, way::add, "b a", "c b a"},
        {"a consumer adds one", site::consumers, way::add, "b a", "c b a"},
        {"a source removes all", site::sources, way::remove, "b a", ""},
        {"a consumer removes all", site::consumers, way::remove, "b a", ""},
        {"a source drops the pipe", site::sources, way::drop_the_pipe, "b a", ""},
        {"a consumer drops the pipe", site::consumers, way::drop_the_pipe, "b a", ""},
    };
    for (const row& x : rows) {
        // Held in an optional so that a callback can let go of both ends while an ask is still
        // running.
        std::optional<std::pair<Reader, Writer>> ends = Pipe::create<int64_t>();
        std::string calls;
        // Declared first and assigned after, because the callback given to "b" calls `add` again.
        std::function<void(std::string, std::function<void()>)> add;
        add = [&](std::string name, std::function<void()> first_call) {
            // Shared between copies of the function, so that the change to the pipe is made at the
            // first call and not again at the second ask.
            auto called = std::make_shared<bool>(false);
            Pipe::flushed_source f = [&calls, name, first_call, called] {
                calls += (calls.empty() ? "" : " ") + name;
                // std::exchange gives the old flag: false at the first call, which runs
                // `first_call`, and true from then on.
                if (first_call && !std::exchange(*called, true)) {
                    first_call();
                }
                return Deferred::return_(Pipe::Flushed_result::Ok);
            };
            if (x.s == site::sources) {
                Pipe::add_upstream_flushed(ends->first, std::move(f));
            } else {
                Pipe::add_consumer(ends->first, std::move(f));
            }
        };
        // Added first and therefore called last: "b" changes the pipe while "a" is still to be
        // called, and "a" must be called all the same.
        add("a", nullptr);
        add("b", [&] {
            switch (x.w) {
            case way::add:
                add("c", nullptr);
                break;
            case way::remove:
                // Clears the record's own lists in the middle of the walk, so the walk can't rely
                // on them staying as they were.
                ends->first.p->upstream_flusheds.clear();
                ends->first.p->consumers.clear();
                break;
            case way::drop_the_pipe:
                // Releases both ends from inside the ask, which must hold on to what it still
                // needs.
                ends.reset();
                break;
            }
        });
        auto ask = [&] {
            return x.s == site::sources ? Pipe::upstream_flushed(ends->first)
                                        : Pipe::downstream_flushed(ends->second);
        };
        auto first = ask();
        drain();
        EXPECT_EQ(calls, x.first_ask) << x.name;
        EXPECT_EQ(state(first), "Ok") << x.name;
        calls.clear();
        // When the pipe was dropped there is nothing left to ask, and `calls` stays empty, as the
        // row expects.
        if (ends) {
            auto second = ask();
            drain();
            EXPECT_EQ(state(second), "Ok") << x.name;
        }
        EXPECT_EQ(calls, x.second_ask) << x.name;
    }
}

// One Reader_closed outweighs any number of Ok, and no inputs at all count as Ok.
TEST_F(Pipe_test, CombiningFlushResults) {
    using F = Pipe::Flushed_result;
    struct row {
        std::vector<F> inputs;
        std::string expected;
    };
    for (const row& x : std::vector<row>{{{}, "Ok"},
                                         {{F::Ok, F::Ok}, "Ok"},
                                         {{F::Ok, F::Reader_closed}, "Reader_closed"},
                                         {{F::Reader_closed}, "Reader_closed"}}) {
        std::vector<Deferred::t<F>> ds;
        for (F f : x.inputs) {
            ds.push_back(Deferred::return_(f));
        }
        auto d = Pipe::combine(ds);
        // The inputs are already determined, but the combined result still takes a later job.
        EXPECT_EQ(state(d), "pending");
        drain();
        EXPECT_EQ(state(d), x.expected);
    }
}

// Each operation's debug line names it; reads built on other reads write their lines too.
TEST_F(Pipe_test, DebugLinesNameTheOperations) {
    auto [r, w] = Pipe::create<int64_t>();
    // Written before the flag goes on, so this write leaves no line.
    Pipe::write_without_pushback(w, 4);
    Pipe::show_debug_messages = true;
    testing::internal::CaptureStderr();
    Pipe::read_(r);
    Pipe::read_exactly(r, 2);
    Pipe::write_without_pushback_(w, batch({5, 6}));
    drain();
    Pipe::clear(r);
    Pipe::close_read(r);
    std::string out = testing::internal::GetCapturedStderr();
    // Switched off before the checks, so that the flag doesn't stay on for other tests.
    Pipe::show_debug_messages = false;
    std::vector<std::string> labels;
    size_t from = 0;
    // Cuts the output at line ends; text after the last line end would be left out.
    for (size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = out.substr(from, end - from);
        size_t pipe = line.find("((id ");
        // The label is the word just before the printed pipe. It starts after the nearest space or
        // closing bracket, so a line with `read_now((id 3)` gives "read_now".
        size_t label = std::max(line.rfind(' ', pipe), line.rfind(')', pipe));
        labels.push_back(line.substr(label + 1, pipe - label - 1));
        EXPECT_NE(line.find("(buffer("), std::string::npos) << line;
        // The 4 is in the buffer at the first line, so this shows that debug lines leave out the
        // values themselves.
        EXPECT_EQ(line.find("(buffer(4"), std::string::npos) << line;
    }
    // One call can write several lines: `read_` writes its own and then that of `read_now`,
    // `read_exactly` goes through `read_at_most`, and the last two both come from `close_read`.
    EXPECT_EQ(labels, (std::vector<std::string>{"read'", "read_now", "read_exactly", "read_at_most",
                                                "write", "read_now", "close_read", "close"}));
}

}  // namespace
