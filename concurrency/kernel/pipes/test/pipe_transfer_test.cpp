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
        EXPECT_EQ(Pipe::is_closed(out), x.close_output_first) << x.name;
        EXPECT_EQ(calls, x.close_output_first ? 0 : static_cast<int>(x.input.size())) << x.name;
    }
}

TEST_F(Pipe_transfer_test, TheOutputsPushbackPacesTheTransfer) {
    auto [in, in_w] = Pipe::create<int64_t>();
    auto [out, out_w] = Pipe::create<int64_t>();
    auto done = Pipe::transfer_id(in, out_w);
    Pipe::write_without_pushback_(in_w, batch({1, 2}));
    drain();
    Pipe::write_without_pushback_(in_w, batch({3}));
    drain();
    EXPECT_EQ(contents(out), (V{1, 2}));
    EXPECT_EQ(contents(in), V{3});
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
        auto take = [&] {
            fs.push_back(Pipe::downstream_flushed(in_w));
            fs.push_back(Pipe::upstream_flushed(out));
        };
        auto states = [&] {
            std::string s;
            for (const auto& f : fs) {
                s += state(f) == "Ok" ? "O" : state(f) == "pending" ? "P" : "R";
            }
            return s;
        };
        take();
        drain();
        EXPECT_EQ(states(), "OO");
        Pipe::write_without_pushback(in_w, 1);
        drain();
        EXPECT_EQ(contents(in), V{});
        EXPECT_EQ(contents(out), V{1});
        take();
        drain();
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

TEST_F(Pipe_transfer_test, AFailingFunctionStopsTheTransfer) {
    auto [in, in_w] = Pipe::create<int64_t>();
    auto [out, out_w] = Pipe::create<int64_t>();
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
    Pipe::read(out);
    Pipe::write_without_pushback_(in_w, batch({2, 3}));
    drain();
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
    EXPECT_TRUE(Pipe::is_closed(in_w));

    auto list = [](Reader r) {
        auto d = Pipe::to_list(r);
        drain();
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
    Pipe::write_without_pushback(b_w, 3);
    Pipe::write_without_pushback(a_w, 1);
    drain();
    EXPECT_EQ(contents(b), V{3});
    EXPECT_EQ(contents(c), V{1});
    Pipe::close(a_w);
    Pipe::close(b_w);
    EXPECT_EQ(list(c), (V{1, 3}));
}

}  // namespace
