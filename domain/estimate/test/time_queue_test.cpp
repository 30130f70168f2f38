/*
 * Exercises a queue of time-stamped values that gives up entries once their age reaches a
 * threshold. Enqueue and dequeue hand back a new queue, so the tests carry results forward by
 * assignment and also check that the argument is unchanged. A stamp may not fall below the latest
 * time seen, which outlives the elements themselves. The last test also pins how elements are
 * split between the two internal lists, since the binary form records that split.
 */
#include "domain/estimate/time_queue.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/estimate/time_queue_bin.hpp"

namespace {

namespace Tq = tolvar::Time_queue;
using Tq_elements = std::vector<std::pair<int64_t, double>>;

Tq::t<int64_t> time_queue_of(double threshold, const Tq_elements& xs) {
    auto q = Tq::create<int64_t>(threshold);
    for (const auto& [v, at] : xs) {
        // Stamps in xs must not decrease, as enqueue throws on one below the latest seen.
        q = Tq::enqueue(q, v, at);
    }
    return q;
}

int time_queue_int_compare(int64_t a, int64_t b) {
    // Subtracting one value from the other could overflow for distant operands; two comparisons
    // give 1, 0 or -1 for any pair.
    return (a > b) - (a < b);
}

TEST(TimeQueue, EmptyQueue) {
    const auto q = Tq::create<int64_t>(1.0);
    EXPECT_FALSE(Tq::peek(q));
    EXPECT_FALSE(Tq::dequeue_old(q, 1e9));
    EXPECT_EQ(Tq::length(Tq::dequeue_all_old(q, 1e9)), 0);
    EXPECT_TRUE(Tq::to_list(q).empty());
    EXPECT_EQ(Tq::recency_threshold(q), 1.0);
}

TEST(TimeQueue, EnqueueOrderAndDecreasedNow) {
    // Equal stamps are accepted and keep their order of insertion; only a strictly earlier one is
    // refused.
    const auto q = time_queue_of(1.0, {{1, 100.0}, {2, 100.0}});
    EXPECT_EQ(Tq::to_list(q), (Tq_elements{{1, 100.0}, {2, 100.0}}));
    try {
        Tq::enqueue(q, int64_t{3}, 99.999);
        ADD_FAILURE() << "no exception";
    } catch (const Tq::detail::Time_queue_enqueue_with_decreased_now& e) {
        using parenlib::Sexp::atom;
        using parenlib::Sexp::list;
        const auto expected =
            list({atom("time_queue.Time_queue_enqueue_with_decreased_now"),
                  list({atom("latest_time_seen"), plinth::Time::sexp_of_t(100.0)}),
                  list({atom("now"), plinth::Time::sexp_of_t(99.999)})});
        EXPECT_EQ(plinth::test::mach(parenlib::Conv::sexp_of_exn(e)), plinth::test::mach(expected));
    }
    // The refused enqueue left the queue as it was.
    EXPECT_EQ(Tq::length(q), 2);
}

TEST(TimeQueue, DequeueOld) {
    struct row {
        const char* name;
        Tq_elements elements;
        double now;
        Tq_elements after_all_old;
    };
    // An age is now minus the stamp, held against a threshold of 1.0. At 1.0, stamps 0.0 and 0.5
    // have ages 1.0 and 0.5, so one goes; at 2.5 their ages are 2.5 and 2.0, so both go. A future
    // stamp has a negative age, and comparisons with NaN are false, so neither is removed.
    const std::vector<row> rows = {
        {"age exactly the threshold is old",
         {{0, 0.0}, {1, 0.5}, {2, 2.0}},
         1.0,
         {{1, 0.5}, {2, 2.0}}},
        {"two old, one kept", {{0, 0.0}, {1, 0.5}, {2, 2.0}}, 2.5, {{2, 2.0}}},
        {"now before the front stamp", {{0, 10.0}}, 5.0, {{0, 10.0}}},
        {"NaN age is never old", {{0, 10.0}}, std::nan(""), {{0, 10.0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto q = time_queue_of(1.0, r.elements);
        EXPECT_EQ(Tq::to_list(Tq::dequeue_all_old(q, r.now)), r.after_all_old);
        const auto one = Tq::dequeue_old(q, r.now);
        EXPECT_EQ(one.has_value(), r.after_all_old.size() < r.elements.size());
        if (one) {
            EXPECT_EQ(one->second, r.elements.front());
            EXPECT_EQ(Tq::length(one->first), Tq::length(q) - 1);
        }
        // The argument is unchanged.
        EXPECT_EQ(Tq::to_list(q), r.elements);
    }
    // The latest time survives emptying.
    const auto emptied = Tq::dequeue_all_old(time_queue_of(1.0, {{0, 10.0}}), 20.0);
    EXPECT_EQ(Tq::length(emptied), 0);
    // Age 10.0 at time 20.0 emptied the queue, yet 9.0 is refused because 10.0 is still the latest
    // time.
    EXPECT_THROW(Tq::enqueue(emptied, int64_t{1}, 9.0),
                 Tq::detail::Time_queue_enqueue_with_decreased_now);
}

TEST(TimeQueue, Compare) {
    const auto fresh = Tq::create<int64_t>(1.0);
    const auto seen = time_queue_of(1.0, {{5, 3.0}});
    // With equal thresholds, an empty queue that has never seen a time sorts after one that has;
    // the swapped call checks that the sign flips.
    EXPECT_GT(Tq::compare(time_queue_int_compare, fresh, seen), 0);
    EXPECT_LT(Tq::compare(time_queue_int_compare, seen, fresh), 0);
    EXPECT_EQ(Tq::compare(time_queue_int_compare, seen, time_queue_of(1.0, {{5, 3.0}})), 0);
    EXPECT_LT(Tq::compare(time_queue_int_compare, seen, time_queue_of(2.0, {{5, 3.0}})), 0);
    // Threshold and latest time agree here, so the first elements decide, 4 before 5, through the
    // comparison passed in.
    EXPECT_LT(Tq::compare(time_queue_int_compare, time_queue_of(1.0, {{4, 1.0}, {6, 3.0}}),
                          time_queue_of(1.0, {{5, 1.0}, {6, 3.0}})),
              0);
}

TEST(TimeQueue, Forms) {
    // Two elements in, one dequeued: the front moved to the outlist, the second is in the
    // inlist; a third is enqueued behind.
    auto q = time_queue_of(0.5, {{7, 1.0}, {8, 2.0}});
    // At 1.5 the element stamped 1.0 has age 0.5, equal to the threshold, so a result is present
    // and can be dereferenced.
    q = Tq::dequeue_old(q, 1.5)->first;
    q = Tq::enqueue(q, int64_t{9}, 2.0);
    using Bin = Tq::Bin_io<int64_t>;
    const bin_test::Bytes expected = {
        0x01, 0,    0, 0, 0, 0, 0,    0x00, 0x40,        // latest 2.0
        0,    0,    0, 0, 0, 0, 0xE0, 0x3F,              // threshold 0.5
        0x01, 0x09, 0, 0, 0, 0, 0,    0,    0x00, 0x40,  // inlist: (9, 2.0)
        0x01, 0x08, 0, 0, 0, 0, 0,    0,    0x00, 0x40,  // outlist: (8, 2.0)
        0x02};                                           // length
    EXPECT_EQ(bin_test::dump<Bin>(q), expected);
    const auto back = bin_test::load<Bin>(expected);
    EXPECT_EQ(Tq::compare(time_queue_int_compare, back, q), 0);
    EXPECT_EQ(Tq::detail::access::of(back).queue.inlist.to_vector(),
              Tq::detail::access::of(q).queue.inlist.to_vector());
    // The leading byte says whether a latest time is present; 0x02 is neither option code, so
    // reading fails at offset 0.
    EXPECT_EQ(bin_test::read_failure<Bin>({0x02}), "Option_code at 0");

    const auto s = Tq::sexp_of_t(parenlib::Conv::sexp_of_int, q);
    const auto read = Tq::t_of_sexp(parenlib::Conv::int_of_sexp, s);
    EXPECT_EQ(Tq::to_list(read), Tq::to_list(q));
    EXPECT_EQ(Tq::detail::access::of(read).latest_time_seen,
              Tq::detail::access::of(q).latest_time_seen);
    EXPECT_EQ(
        plinth::test::mach(Tq::sexp_of_t(parenlib::Conv::sexp_of_int, Tq::create<int64_t>(1.0))),
        "((latest_time_seen())(recency_threshold 1s)(queue()))");
    const auto bad =
        parenlib::Sexp::of_string("((latest_time_seen ()) (recency_threshold 1s) (queue ((1))))");
    EXPECT_EQ(
        plinth::test::of_sexp_message([&] { Tq::t_of_sexp(parenlib::Conv::int_of_sexp, bad); }),
        "time_queue.t_of_sexp: tuple of size 2 expected");
}

}  // namespace
