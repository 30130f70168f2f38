/*
 * Checks how values, closing, pushback and flushes pass from one pipe to another through
 * transfers, maps, filters, interleaving and concatenation. A test creates pipes, starts an
 * operation, then writes, reads or closes, and calls drain() so that the scheduled work runs
 * before it looks at deferreds and buffers. Looking at a buffer consumes nothing, so a value can
 * be followed step by step from the input to the output. The flush tests collect their deferreds
 * in a vector and compare them as one string.
 */
#include "concurrency/kernel/pipes/pipe_transfer.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/kernel/pipes/pipe_map.hpp"
#include "concurrency/kernel/pipes/test/pipe_test_util.hpp"

namespace {

using namespace nimbic;
using namespace nimbic::test;
using plinth::unit;

class Pipe_transfer_test : public kernel {};

// One letter per flush: O for Ok, P while pending, R for Reader_closed.
std::string flush_states(const std::vector<Deferred::t<Pipe::Flushed_result>>& fs) {
    std::string s;
    for (const auto& f : fs) {
        s += state(f) == "Ok" ? "O" : state(f) == "pending" ? "P" : "R";
    }
    return s;
}

// Transfers as either end closes. The tie: values available and the output closed at once.
TEST_F(Pipe_transfer_test, EndingWhenEitherEndCloses) {
    struct row {
        std::string name;
        V input;
        bool close_input_writer;
        bool close_output_first;
        V output;
        bool input_closed;
        V input_left;
    };
    // In the tie row the 4 ends up in neither pipe: the closed output wins, the input is closed
    // and emptied, and the function is not called.
    std::vector<row> rows = {
        {"input drained", {1, 2, 3}, true, false, {1, 2, 3}, true, {}},
        {"input closed and empty", {}, true, false, {}, true, {}},
        {"output closed first", {1, 2, 3}, false, true, {}, true, {}},
        {"tie", {4}, true, true, {}, true, {}},
    };
    for (const row& x : rows) {
        auto [in, in_w] = Pipe::create<int64_t>();
        auto [out, out_w] = Pipe::create<int64_t>();
        Pipe::set_size_budget(out, 10);  // no wait for the output's reader
        Pipe::write_without_pushback_(in_w, batch(x.input));
        if (x.close_input_writer) {
            Pipe::close(in_w);
        }
        if (x.close_output_first) {
            Pipe::close(out_w);
        }
        int calls = 0;
        auto done = Pipe::transfer(in, out_w, [&calls](int64_t v) {
            ++calls;
            return v;
        });
        EXPECT_FALSE(Deferred::is_determined(done)) << x.name;
        drain();
        EXPECT_TRUE(Deferred::is_determined(done)) << x.name;
        EXPECT_EQ(contents(out), x.output) << x.name;
        EXPECT_EQ(Pipe::is_closed(in), x.input_closed) << x.name;
        EXPECT_EQ(contents(in), x.input_left) << x.name;
        // A transfer closes its input when the output closes, but leaves its output open when the
        // input ends, so the output is closed just in the rows that closed it themselves.
        EXPECT_EQ(Pipe::is_closed(out), x.close_output_first) << x.name;
        EXPECT_EQ(calls, x.close_output_first ? 0 : static_cast<int>(x.input.size())) << x.name;
    }
}

TEST_F(Pipe_transfer_test, TheOutputsPushbackPacesTheTransfer) {
    auto [in, in_w] = Pipe::create<int64_t>();
    auto [out, out_w] = Pipe::create<int64_t>();
    auto done = Pipe::transfer_id(in, out_w);
    // Both values cross together into the empty output, whose pushback then holds the transfer, so
    // the 3 written next stays in the input.
    Pipe::write_without_pushback_(in_w, batch({1, 2}));
    drain();
    Pipe::write_without_pushback_(in_w, batch({3}));
    drain();
    EXPECT_EQ(contents(out), (V{1, 2}));
    EXPECT_EQ(contents(in), V{3});
    // Reading the 1 is not enough, as the 2 still fills the output. The next read empties it and
    // lets the 3 across.
    Pipe::read(out);
    drain();
    EXPECT_EQ(contents(out), V{2});
    Pipe::read(out);
    drain();
    EXPECT_EQ(contents(out), V{3});
    // Closing the output while the transfer waits for its pushback ends it.
    Pipe::write_without_pushback(in_w, 4);
    Pipe::close_read(out);
    drain();
    EXPECT_TRUE(Deferred::is_determined(done));
    EXPECT_TRUE(Pipe::is_closed(in));
    EXPECT_EQ(contents(in), V{});
}

// Flushes across a transfer of the identity: taken before, at and after each step.
TEST_F(Pipe_transfer_test, FlushesCrossTheLink) {
    // Both routes go through the same steps and give the same flushes; they differ at the end,
    // where a map closes its output and a plain transfer does not.
    for (bool through_map : {false, true}) {
        auto [in, in_w] = Pipe::create<int64_t>();
        Reader out;
        if (through_map) {
            out = Pipe::map(in, [](int64_t v) { return v; });
        } else {
            auto [o, o_w] = Pipe::create<int64_t>();
            Pipe::transfer_id(in, o_w);
            out = o;
        }
        std::vector<Deferred::t<Pipe::Flushed_result>> fs;
        // Each call adds two letters to the string, the input writer's flush and then the output
        // reader's.
        auto take = [&] {
            fs.push_back(Pipe::downstream_flushed(in_w));
            fs.push_back(Pipe::upstream_flushed(out));
        };
        auto states = [&] { return flush_states(fs); };
        take();
        drain();
        EXPECT_EQ(states(), "OO");
        Pipe::write_without_pushback(in_w, 1);
        drain();
        EXPECT_EQ(contents(in), V{});
        EXPECT_EQ(contents(out), V{1});
        take();
        drain();
        // The input is already empty, yet its flush is pending: the 1 has moved on to the output
        // and has not been read there.
        EXPECT_EQ(states(), "OOPP");
        take();
        EXPECT_EQ(state(Pipe::read(out)), "Ok 1");
        take();
        drain();
        EXPECT_EQ(states(), "OOOOOOOO");
        Pipe::write_without_pushback(in_w, 2);
        take();
        drain();
        EXPECT_EQ(states(), "OOOOOOOOPP");
        Pipe::read(out);
        drain();
        EXPECT_EQ(states(), "OOOOOOOOOO");
        // After the transfer has ended, the input's flushes still wait for the output.
        Pipe::set_size_budget(out, 1);
        // With a budget of 1 the unread 3 does not hold the transfer back, so it can see the
        // input's end and finish.
        Pipe::write_without_pushback(in_w, 3);
        Pipe::close(in_w);
        drain();
        EXPECT_EQ(Pipe::is_closed(out), through_map);
        EXPECT_EQ(contents(out), V{3});
        take();
        drain();
        EXPECT_EQ(states(), "OOOOOOOOOOPP");
        Pipe::read(out);
        drain();
        EXPECT_EQ(states(), "OOOOOOOOOOOO");
    }
}

// The input of a map may go once drained; the output's upstream flush then waits for the
// output's own reader.
TEST_F(Pipe_transfer_test, UpstreamFlushesOutliveTheInput) {
    Reader out = Pipe::map(Pipe::of_list(V{1}), [](int64_t v) { return v; });
    // Room for one unread value lets the map finish and close its output while the 1 is still
    // there.
    Pipe::set_size_budget(out, 1);
    drain();
    EXPECT_TRUE(Pipe::is_closed(out));
    auto f = Pipe::upstream_flushed(out);
    drain();
    EXPECT_EQ(state(f), "pending");
    Pipe::read(out);
    drain();
    EXPECT_EQ(state(f), "Ok");
}

// Links (or idle transfers) that lead round a cycle, with the way into it and out of it that
// a graph may have: every pipe's flush, asked of either end, answers, and waits for the value
// left in the graph, if any, to be read.
TEST_F(Pipe_transfer_test, FlushesAcrossACycleOfLinksAnswer) {
    struct row {
        std::string name;
        int pipes;
        std::vector<std::pair<int, int>> links;  // input, output
        bool transfers;                          // idle transfers rather than bare links
        int value_in;                            // the pipe holding a value, or -1
    };
    // A link {0, 1} runs from pipe 0 to pipe 1. In the last row 0, 1 and 2 form the ring, 3 leads
    // in and 4 leads out, so the value in 4 can be reached from each of the others.
    const std::vector<row> rows = {
        {"a transfer into itself", 1, {{0, 0}}, true, -1},
        {"transfers both ways", 2, {{0, 1}, {1, 0}}, true, -1},
        {"a link into itself, holding a value", 1, {{0, 0}}, false, 0},
        {"links both ways, holding a value", 2, {{0, 1}, {1, 0}}, false, 0},
        {"a cycle of three with a way in and out, the value out",
         5,
         {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {1, 4}},
         false,
         4},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.name);
        std::vector<Reader> rs;
        std::vector<Writer> ws;
        for (int i = 0; i < x.pipes; ++i) {
            auto [r, w] = Pipe::create<int64_t>();
            rs.push_back(r);
            ws.push_back(w);
        }
        for (auto [in, out] : x.links) {
            if (x.transfers) {
                Pipe::transfer_id(rs[in], ws[out]);
            } else {
                // A bare link ties the flushes together but moves no values: the 7 written below
                // is read back from the pipe it was put in.
                Pipe::detail::link(rs[in], ws[out]);
            }
        }
        if (x.value_in >= 0) {
            Pipe::write_without_pushback(ws[x.value_in], 7);
        }
        std::vector<Deferred::t<Pipe::Flushed_result>> fs;
        for (int i = 0; i < x.pipes; ++i) {
            fs.push_back(Pipe::downstream_flushed(ws[i]));
            fs.push_back(Pipe::upstream_flushed(rs[i]));
        }
        auto states = [&] { return flush_states(fs); };
        drain();
        const std::string all_ok(fs.size(), 'O');
        if (x.value_in >= 0) {
            // Every pipe is or leads to the one with the 7, for instance pipe 3 by way of 0 and 1
            // to 4, so no flush may answer before the read.
            EXPECT_EQ(states(), std::string(fs.size(), 'P'));
            EXPECT_EQ(state(Pipe::read(rs[x.value_in])), "Ok 7");
            drain();
        }
        EXPECT_EQ(states(), all_ok);
        // Waiting transfers, and the links' entries, which stay for good, hold the pipes and
        // what they leave round the cycle.
        for (int i = 0; i < x.pipes; ++i) {
            Pipe::close(ws[i]);
        }
        drain();
        for (const Reader& r : rs) {
            r.p->consumers.clear();
            r.p->upstream_flusheds.clear();
        }
    }
}

// A chain of links far longer than the stack allows frames for, flushed from both ends, and
// again once every pipe but the last has gone and only what they left answers.
TEST_F(Pipe_transfer_test, FlushesWalkALongChainOfLinksInALoop) {
    constexpr int n = 20'000;
    std::vector<Reader> rs;
    std::vector<Writer> ws;
    for (int i = 0; i < n; ++i) {
        auto [r, w] = Pipe::create<int64_t>();
        if (i > 0) {
            // Pipe i - 1 leads to pipe i, so the front of the vectors is the far upstream end and
            // the back is the end that is read.
            Pipe::detail::link(rs.back(), w);
        }
        rs.push_back(r);
        ws.push_back(w);
    }
    // The value sits in the last pipe alone, so the flush from the first has to cross n - 1 =
    // 19,999 links to find it.
    Pipe::write_without_pushback(ws.back(), 7);
    auto down = Pipe::downstream_flushed(ws.front());
    auto up = Pipe::upstream_flushed(rs.back());
    drain();
    EXPECT_EQ(state(down), "pending");
    EXPECT_EQ(state(up), "pending");
    Pipe::read(rs.back());
    drain();
    EXPECT_EQ(state(down), "Ok");
    EXPECT_EQ(state(up), "Ok");

    // Copied before the vectors are cleared, so that this one pipe outlives them. Its 7 has been
    // read, so the new flush has nothing to wait for.
    Reader last = rs.back();
    rs.clear();
    ws.clear();
    auto gone = Pipe::upstream_flushed(last);
    drain();
    EXPECT_EQ(state(gone), "Ok");
}

TEST_F(Pipe_transfer_test, AFailingFunctionStopsTheTransfer) {
    auto [in, in_w] = Pipe::create<int64_t>();
    auto [out, out_w] = Pipe::create<int64_t>();
    // Set inside the monitored body so that the function's failure reaches errors; the optional
    // carries the deferred out for the checks below.
    std::optional<Deferred::t<unit>> done;
    auto errors = Monitor::catch_stream([&] {
        done = Pipe::transfer(in, out_w, [](int64_t v) {
            if (v == 2) {
                throw parenlib::Failure("two");
            }
            return v * 10;
        });
    });
    Pipe::write_without_pushback(in_w, 1);
    drain();
    // Takes the 10 so that the output's pushback lets the transfer go on to the next batch.
    Pipe::read(out);
    // The 2 and 3 are taken together: the throw on 2 loses the 3 with it, which is why neither
    // pipe holds it later.
    Pipe::write_without_pushback_(in_w, batch({2, 3}));
    drain();
    // The transfer has stopped by now, so the 4 stays where it is written. The input is left open
    // and done stays undetermined.
    Pipe::write_without_pushback(in_w, 4);
    drain();
    EXPECT_TRUE(Deferred::is_determined(errors));
    EXPECT_FALSE(Deferred::is_determined(*done));
    EXPECT_FALSE(Pipe::is_closed(in));
    EXPECT_EQ(contents(in), V{4});
    EXPECT_EQ(contents(out), V{});
}

TEST_F(Pipe_transfer_test, TransfersOfBatchesLater) {
    auto [out, out_w] = Pipe::create<int64_t>();
    Ivar::t<Batch::t<int64_t>> later = Ivar::create<Batch::t<int64_t>>();
    std::vector<std::string> seen;
    Pipe::transfer_(Pipe::of_list(V{1, 2}), out_w, [&](const Batch::t<int64_t>& b) {
        seen.push_back(show_batch(b));
        return Ivar::read(later);
    });
    drain();
    EXPECT_EQ(seen, std::vector<std::string>{"(1 2)"});
    EXPECT_EQ(Pipe::length(out), 0);
    // The function had the whole batch in one call, and what it gives back may differ in length: 1
    // and 2 went in, the single 5 comes out.
    Ivar::fill(later, batch({5}));
    drain();
    EXPECT_EQ(contents(out), V{5});
    Pipe::clear(out);  // settles the wait for the output's pushback
    drain();
}

TEST_F(Pipe_transfer_test, MapsAndFilters) {
    auto [in, in_w] = Pipe::create<int64_t>();
    Reader mapped = Pipe::map(in, [](int64_t v) { return v + 13; });
    Pipe::write_without_pushback_(in_w, batch({1, 2, 3}));
    drain();
    auto two = Pipe::read_at_most(mapped, 2);
    EXPECT_EQ(state(two), "Ok (14 15)");
    Pipe::close_read(mapped);
    drain();
    // Closing the map's output from the reading side has closed its input too, as seen from the
    // input's writer.
    EXPECT_TRUE(Pipe::is_closed(in_w));

    auto list = [](Reader r) {
        auto d = Pipe::to_list(r);
        drain();
        // Peek gives an empty optional while the list is unfinished, so this helper needs a pipe
        // that ends within the drain.
        return *Deferred::peek(d);
    };
    auto odd = [](int64_t v) { return v % 2 == 1; };
    EXPECT_EQ(list(Pipe::filter(Pipe::of_list(V{1, 2, 3, 4, 5}), odd)), (V{1, 3, 5}));
    EXPECT_EQ(list(Pipe::filter(Pipe::of_list(V{2, 4}), odd)), V{});
    EXPECT_EQ(list(Pipe::filter_map(
                  Pipe::of_list(V{1, 2, 3}),
                  [](int64_t v) { return v == 2 ? std::nullopt : std::optional<int64_t>(-v); })),
              (V{-1, -3}));
    std::vector<int64_t> order;
    // The calls for 1, 2 and 3 all wait on this one gate. While it is unfilled just the 1 has been
    // passed to the function, which shows that a value's result is awaited before the next call.
    Ivar::t<unit> gate = Ivar::create<unit>();
    Reader fm = Pipe::filter_map_(Pipe::of_list(V{1, 2, 3}), [&](int64_t v) {
        order.push_back(v);
        return Deferred::map(Ivar::read(gate), [v](const unit&) {
            return v == 2 ? std::nullopt : std::optional<int64_t>(v);
        });
    });
    drain();
    EXPECT_EQ(order, V{1});
    Ivar::fill(gate, unit{});
    EXPECT_EQ(list(fm), (V{1, 3}));
    EXPECT_EQ(order, (V{1, 2, 3}));
    Reader doubled = Pipe::map_(Pipe::of_list(V{1, 2}), [](const Batch::t<int64_t>& b) {
        return Deferred::return_(Batch::map(b, [](int64_t v) { return v * 2; }));
    });
    EXPECT_EQ(list(doubled), (V{2, 4}));
}

TEST_F(Pipe_transfer_test, Combining) {
    auto list = [](Reader r) {
        auto d = Pipe::to_list(r);
        drain();
        EXPECT_TRUE(Pipe::is_closed(r));
        return *Deferred::peek(d);
    };
    EXPECT_EQ(list(Pipe::interleave<int64_t>({})), V{});
    EXPECT_EQ(list(Pipe::interleave<int64_t>({Pipe::of_list(V{1, 2, 3})})), (V{1, 2, 3}));
    // The count alone is checked, 3 + 3 = 6, so the test does not depend on the order in which the
    // two inputs mix.
    EXPECT_EQ(
        list(Pipe::interleave<int64_t>({Pipe::of_list(V{1, 2, 3}), Pipe::of_list(V{1, 2, 3})}))
            .size(),
        6u);
    EXPECT_EQ(list(Pipe::concat<int64_t>({})), V{});
    EXPECT_EQ(list(Pipe::concat<int64_t>({Pipe::of_list(V{1, 2}), Pipe::of_list(V{3, 4})})),
              (V{1, 2, 3, 4}));

    // The second input waits its turn, unread.
    auto [a, a_w] = Pipe::create<int64_t>();
    auto [b, b_w] = Pipe::create<int64_t>();
    Reader c = Pipe::concat<int64_t>({a, b});
    // The 3 is written before the 1 but has to stay in b: concat does not go on to its second
    // input while the first is open.
    Pipe::write_without_pushback(b_w, 3);
    Pipe::write_without_pushback(a_w, 1);
    drain();
    EXPECT_EQ(contents(b), V{3});
    EXPECT_EQ(contents(c), V{1});
    // Closing a lets concat move on to b, and closing b lets c end; without both, the list would
    // not finish and the helper would dereference an empty peek.
    Pipe::close(a_w);
    Pipe::close(b_w);
    EXPECT_EQ(list(c), (V{1, 3}));
}

}  // namespace
