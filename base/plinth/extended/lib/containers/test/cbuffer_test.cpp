/*
 * Checks a ring buffer's order, dropping, resizing, error messages and S-expression form against
 * fixed values, then against a deque under random operations. Index 0 is the newest element and
 * the highest index the oldest: `add` puts an element in front, and the drop functions take from
 * the old end. The tests look at a buffer through `to_array`, `length` and `phys_length`, and in
 * places at `data` itself, where the slot layout is part of what is checked.
 */
#include "base/plinth/extended/lib/containers/cbuffer.hpp"

#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace Cbuffer = plinth_extended::Cbuffer;
using Cbuffer_ints = Cbuffer::t<int64_t>;

// Writes each visit as (index element), so the string shows the order and the index handed over.
// The index belongs to the element, not to the visit: the reverse walk starts at the highest
// index.
std::string cbuffer_visits(const Cbuffer_ints& b, bool reverse) {
    std::string out;
    auto show = [&](int64_t i, int64_t x) { out += parenlib::format("(%d %d)", i, x); };
    if (reverse) {
        Cbuffer::iterr(b, show);
    } else {
        Cbuffer::iter(b, show);
    }
    return out;
}

// Gives back the text of the `Invalid_argument` that `f` raises, so the tests can compare whole
// messages with their indices and bounds.
std::string cbuffer_invalid(const std::function<void()>& f) {
    return plinth::test::message_of<parenlib::Invalid_argument>(f);
}

TEST(CbufferTest, IterVisitsNewestFirstAndIterrOldestFirst) {
    Cbuffer_ints b = Cbuffer::of_array<int64_t>({0, 1, 2, 3, 4});
    EXPECT_EQ(cbuffer_visits(b, false), "(0 0)(1 1)(2 2)(3 3)(4 4)");
    EXPECT_EQ(cbuffer_visits(b, true), "(4 4)(3 3)(2 2)(1 1)(0 0)");
}

TEST(CbufferTest, DropOldRemovesUpToTheCutoffAndFreesOldestFirst) {
    Cbuffer_ints b = Cbuffer::of_array<int64_t>({4, 3, 2, 1, 0});
    std::vector<int64_t> freed;
    auto id = [](int64_t x) { return x; };
    Cbuffer::drop_old_options<int64_t, int64_t> o{
        .free = [&](const int64_t& x) { freed.push_back(x); }};
    // Cutoff -1 lies below the oldest key, 0, so nothing goes. Cutoff 0 then takes that one
    // element, since a key equal to the cutoff counts as old.
    EXPECT_EQ(Cbuffer::drop_old(b, id, int64_t{-1}, o), 0);
    EXPECT_EQ(Cbuffer::to_array(b), (std::vector<int64_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(Cbuffer::drop_old(b, id, int64_t{0}, o), 1);
    EXPECT_EQ(Cbuffer::to_array(b), (std::vector<int64_t>{4, 3, 2, 1}));
    for (int64_t cutoff : {1, 2, 3, 4}) {
        EXPECT_EQ(Cbuffer::drop_old(b, id, cutoff, o), 1) << cutoff;
    }
    EXPECT_EQ(Cbuffer::length(b), 0);
    EXPECT_EQ(freed, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    // An empty buffer gives 0. No options are passed, so the defaults have to work too.
    EXPECT_EQ(Cbuffer::drop_old(b, id, int64_t{9}), 0);

    Cbuffer_ints all = Cbuffer::of_array<int64_t>({4, 3, 2, 1, 0});
    EXPECT_EQ(Cbuffer::drop_old(all, id, int64_t{5}), 5);
    EXPECT_TRUE(Cbuffer::to_array(all).empty());
}

TEST(CbufferTest, DropOldStopsAtTheFirstNewerElementAndTakesAComparison) {
    // The drop starts at the oldest, 5, which this comparison puts before 2, so it goes; 2
    // compares equal and goes too. 1 comes after 2 and stops the drop. 9 would pass the comparison
    // but stays, because it is newer than 1.
    Cbuffer_ints b = Cbuffer::of_array<int64_t>({9, 1, 2, 5});
    // Reversed order: keys at least the cutoff are "at most" it.
    Cbuffer::drop_old_options<int64_t, int64_t> o{
        .compare = [](const int64_t& x, const int64_t& y) { return x > y   ? -1
                                                                   : x < y ? 1
                                                                           : 0; },
        .free = nullptr};
    EXPECT_EQ(Cbuffer::drop_old(
                  b, [](int64_t x) { return x; }, int64_t{2}, o),
              2);
    EXPECT_EQ(Cbuffer::to_array(b), (std::vector<int64_t>{9, 1}));
}

TEST(CbufferTest, CbCompareChecksRangesAndLengths) {
    Cbuffer_ints b1 = Cbuffer::of_array<int64_t>({0, 1, 2, 3, 4});
    // The buffers agree at indices 0 to 2 and differ from 3 on, so a range of 3 from the start
    // matches and one of 4 does not.
    Cbuffer_ints b2 = Cbuffer::of_array<int64_t>({0, 1, 2, 2, 2});
    auto eq = [](int64_t x, int64_t y) { return x == y; };
    // With these extremes a plain `start + n <= length` would overflow: `max + 1` could wrap to a
    // negative number and seem to fit.
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    // A negative start passes the length test and fails in `get`.
    struct row {
        int64_t s1, s2, n;
        bool expected;
        std::string error;
    };
    // An empty range is equal wherever it starts, even at 9 or `min`. Otherwise both ranges are
    // tested for length before an element is read: start -1 with n 2 ends at 1 and passes, so
    // `get` refuses -1, whereas `min` with n = `max` gives false because the other range, starting
    // at 0, is too long.
    for (const row& r : std::vector<row>{
             {0, 0, 3, true, ""},
             {0, 0, 4, false, ""},
             {1, 0, 3, false, ""},
             {4, 2, 0, true, ""},
             {9, 9, 0, true, ""},
             {3, 0, 3, false, ""},
             {max, 0, 1, false, ""},
             {0, 0, max, false, ""},
             {-1, 0, 2, false, "Cbuffer.get: index -1 is not between 0 and 4"},
             {min, 0, 1, false, "Cbuffer.get: index -9223372036854775808 is not between 0 and 4"},
             {min, 0, max, false, ""},
             {0, min, 2, false, "Cbuffer.get: index -9223372036854775808 is not between 0 and 4"},
             {min, min, 0, true, ""},
         }) {
        SCOPED_TRACE(testing::Message() << r.s1 << " " << r.s2 << " " << r.n);
        // An empty `error` marks a row that must return; the others must raise, and their
        // `expected` is not looked at.
        if (r.error.empty()) {
            EXPECT_EQ(Cbuffer::cb_compare(eq, b1, b2, r.s1, r.s2, r.n), r.expected);
        } else {
            EXPECT_EQ(cbuffer_invalid([&] { Cbuffer::cb_compare(eq, b1, b2, r.s1, r.s2, r.n); }),
                      r.error);
        }
    }
}

TEST(CbufferTest, CapacityDoublesWhenFullAndHalvesBelowAQuarter) {
    EXPECT_EQ(Cbuffer::phys_length(Cbuffer::create<int64_t>(0, 3)), 10);
    EXPECT_EQ(Cbuffer::phys_length(Cbuffer::create<int64_t>(0, 25)), 25);

    Cbuffer_ints b = Cbuffer::create<int64_t>(-1, 3);
    for (int64_t i = 0; i < 10; ++i) {
        Cbuffer::add(b, i);
    }
    // The tenth element still fits; the eleventh doubles the capacity from 10 to 20, and the move
    // to new storage must keep the order.
    EXPECT_TRUE(Cbuffer::is_full(b));
    EXPECT_EQ(Cbuffer::phys_length(b), 10);
    Cbuffer::add(b, 10);
    EXPECT_EQ(Cbuffer::phys_length(b), 20);
    EXPECT_EQ(Cbuffer::to_array(b), (std::vector<int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));

    for (bool never_shrink : {false, true}) {
        // A quarter of 40 is 10, so cutting eleven elements to 9 falls below it and halves the
        // capacity to 20. With `never_shrink` the 40 slots stay.
        Cbuffer_ints c = Cbuffer::create<int64_t>(-1, 40, {.never_shrink = never_shrink});
        for (int64_t i = 0; i < 11; ++i) {
            Cbuffer::add(c, i);
        }
        Cbuffer::drop_from(c, 9);
        EXPECT_EQ(Cbuffer::length(c), 9);
        EXPECT_EQ(Cbuffer::phys_length(c), never_shrink ? 40 : 20);
        EXPECT_EQ(Cbuffer::to_array(c), (std::vector<int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
    }
}

TEST(CbufferTest, DroppedSlotsHoldTheDummyAgain) {
    // `never_shrink` keeps the slots in place: one element in ten would otherwise make the buffer
    // shrink and move it.
    Cbuffer_ints b = Cbuffer::create<int64_t>(-1, 10, {.never_shrink = true});
    for (int64_t i = 0; i < 5; ++i) {
        Cbuffer::add(b, i);
    }
    Cbuffer::drop_last(b);
    Cbuffer::drop_from(b, 1);
    // `add` fills backwards from the last slot, so 0 to 4 went into slots 9 down to 5. `drop_last`
    // cleared slot 9 and `drop_from(b, 1)` slots 8 to 6, which leaves the newest, 4, in slot 5.
    EXPECT_EQ(std::vector<int64_t>(b.data.begin(), b.data.end()),
              (std::vector<int64_t>{-1, -1, -1, -1, -1, 4, -1, -1, -1, -1}));
}

// What used to fail to compile: a buffer of bool hands out its elements themselves, through
// growth and the S-expression form.
TEST(CbufferTest, BufferOfBoolHandsOutItsElements) {
    Cbuffer::t<bool> b = Cbuffer::create(false, 0);
    for (int i = 0; i < 11; ++i) {
        Cbuffer::add(b, i % 2 == 0);
    }
    EXPECT_EQ(Cbuffer::phys_length(b), 20);
    // Both calls must refer to one stored `bool`. A packed `std::vector<bool>` has no `bool`
    // objects to refer to: `newest` would be bound to a temporary and would not turn false when
    // `set` writes the slot.
    const bool& newest = Cbuffer::get(b, 0);
    EXPECT_EQ(&newest, &Cbuffer::get(b, 0));
    EXPECT_TRUE(newest);
    Cbuffer::set(b, 0, false);
    EXPECT_FALSE(newest);
    // The oldest, true, goes; the next oldest, false, stops the drop.
    EXPECT_EQ(Cbuffer::drop_old(
                  b, [](bool x) { return !x; }, false),
              1);
    EXPECT_EQ(Cbuffer::to_array(b), (std::vector<bool>{false, false, true, false, true, false, true,
                                                       false, true, false}));
    Cbuffer::t<bool> back = Cbuffer::t_of_sexp(parenlib::Conv::bool_of_sexp,
                                               Cbuffer::sexp_of_t(parenlib::Conv::sexp_of_bool, b));
    // Compares the whole storage, so the unused slots have to survive the round trip too.
    EXPECT_EQ(back.data, b.data);
}

TEST(CbufferTest, MisuseRaisesTheFixedMessages) {
    Cbuffer_ints empty = Cbuffer::create<int64_t>(0, 10);
    Cbuffer_ints three = Cbuffer::of_array<int64_t>({7, 8, 9});
    struct row {
        std::function<void()> f;
        std::string message;
    };
    // The upper bound in a message is length - 1, hence `between 0 and -1` for an empty buffer.
    // `drop_last` passes that same number to `drop_from`, which is why its error carries the other
    // function's name and index -1.
    std::vector<row> rows{
        {[&] { Cbuffer::get(three, 3); }, "Cbuffer.get: index 3 is not between 0 and 2"},
        {[&] { Cbuffer::get(three, -1); }, "Cbuffer.get: index -1 is not between 0 and 2"},
        {[&] { Cbuffer::set(three, 5, 0); }, "Cbuffer.set: index 5 is not between 0 and 2"},
        {[&] { Cbuffer::drop_from(three, 3); },
         "Cbuffer.drop_from: index 3 is not between 0 and 2"},
        {[&] { Cbuffer::drop_last(empty); }, "Cbuffer.drop_from: index -1 is not between 0 and -1"},
        {[&] { Cbuffer::drop_from(empty, 0); },
         "Cbuffer.drop_from: index 0 is not between 0 and -1"},
        {[&] { Cbuffer::check_index("peek", three, 4); },
         "Cbuffer.peek: index 4 is not between 0 and 2"},
        {[&] {
             // Six elements sit in ten slots; halving would leave five, so `shrink` refuses
             // instead of losing one.
             Cbuffer_ints full = Cbuffer::of_array<int64_t>({1, 2, 3, 4, 5, 6});
             Cbuffer::shrink(full);
         },
         "Cbuffer.shrink: buffer is too big (6 > 5)"},
        {[] { Cbuffer::of_array<int64_t>({}); }, "Cbuffer.of_array: empty array argument"},
        // Refused before anything is allocated.
        {[] { Cbuffer::create<int64_t>(0, int64_t{1} << 54); },
         "Array.create ~len:18014398509481984: invalid length"},
        {[] { Cbuffer::create<int64_t>(0, std::numeric_limits<int64_t>::max()); },
         "Array.create ~len:9223372036854775807: invalid length"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(cbuffer_invalid(r.f), r.message);
    }
    // The refused calls must leave the buffer as it was.
    EXPECT_EQ(Cbuffer::to_array(three), (std::vector<int64_t>{7, 8, 9}));
}

TEST(CbufferTest, ShrinkKeepsOneSlotSoAddStillFits) {
    // Halving by integer division would go 10, 5, 2, 1, 0. A buffer without slots could not grow
    // by doubling, so the capacity stops at 1.
    Cbuffer_ints b = Cbuffer::create<int64_t>(0, 10);
    for (int i = 0; i < 5; ++i) {
        Cbuffer::shrink(b);
    }
    EXPECT_EQ(Cbuffer::phys_length(b), 1);
    Cbuffer::add(b, 5);
    Cbuffer::add(b, 6);
    EXPECT_EQ(Cbuffer::to_array(b), (std::vector<int64_t>{6, 5}));
    EXPECT_EQ(Cbuffer::phys_length(b), 2);
}

TEST(CbufferTest, SexpShowsTheStorageSlotBySlot) {
    Cbuffer_ints b = Cbuffer::of_array<int64_t>({1, 2});
    // `of_array` takes its first element as the dummy, so the eight unused slots show 1. The
    // elements lie at the end: 1 in slot 8, where `start` points, and 2 in slot 9.
    parenlib::Sexp::t s = Cbuffer::sexp_of_t(parenlib::Conv::sexp_of_int, b);
    EXPECT_EQ(plinth::test::mach(s),
              "((data(1 1 1 1 1 1 1 1 1 2))(start 8)(length 2)(never_shrink false)(dummy 1))");
    Cbuffer_ints back = Cbuffer::t_of_sexp(parenlib::Conv::int_of_sexp, s);
    EXPECT_EQ(back.data, b.data);
    EXPECT_EQ(Cbuffer::to_array(back), (std::vector<int64_t>{1, 2}));

    // The eleventh add doubles the ten slots to 20. Three elements are below a quarter of that,
    // but `never_shrink` keeps the storage, so the form read back has 17 unused slots.
    Cbuffer_ints wrapped = Cbuffer::create<int64_t>(0, 10, {.never_shrink = true});
    for (int64_t i = 1; i <= 14; ++i) {
        Cbuffer::add(wrapped, i);
    }
    Cbuffer::drop_from(wrapped, 3);
    Cbuffer_ints again = Cbuffer::t_of_sexp(
        parenlib::Conv::int_of_sexp, Cbuffer::sexp_of_t(parenlib::Conv::sexp_of_int, wrapped));
    EXPECT_EQ(Cbuffer::to_array(again), (std::vector<int64_t>{14, 13, 12}));
    EXPECT_TRUE(again.never_shrink);
}

TEST(CbufferTest, ReaderRefusesRecordsThatBreakTheRing) {
    struct row {
        const char* text;
        const char* message;
    };
    // These records would break later slot arithmetic. With two slots the valid starts are 0 and
    // 1, so 2 and -1 are refused, and a length of 3 cannot fit. Without slots no start is valid at
    // all. `dummy` has no default and must be given.
    for (const row& r : std::vector<row>{
             {"((data())(start 0)(length 0)(never_shrink false)(dummy 0))",
              "cbuffer.ml.t_of_sexp: empty data"},
             {"((data(1 2))(start 2)(length 0)(never_shrink false)(dummy 0))",
              "cbuffer.ml.t_of_sexp: start outside data"},
             {"((data(1 2))(start -1)(length 0)(never_shrink false)(dummy 0))",
              "cbuffer.ml.t_of_sexp: start outside data"},
             {"((data(1 2))(start 0)(length 3)(never_shrink false)(dummy 0))",
              "cbuffer.ml.t_of_sexp: length above capacity"},
             {"((data(1 2))(start 0)(length 1)(never_shrink false))",
              "cbuffer.ml.t_of_sexp: the following record elements were undefined: dummy"},
         }) {
        parenlib::Sexp::t s = parenlib::Sexp::of_string(r.text);
        try {
            Cbuffer::t_of_sexp(parenlib::Conv::int_of_sexp, s);
            ADD_FAILURE() << r.text;
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            // The error must carry the very node that was passed in, the whole record, and not an
            // equal copy of it.
            EXPECT_TRUE(e.sexp().same_node(s)) << r.text;
            EXPECT_EQ(plinth::test::of_sexp_message([&] { throw e; }), r.message);
        }
    }
}

// Random operations against a double-ended queue holding the elements newest first.
TEST(CbufferTest, AgreesWithADequeOverRandomOperations) {
    // A fixed seed makes a failure repeatable. The generator is not reset between the two rounds,
    // so they run different operations.
    std::mt19937_64 rng(5);
    for (bool never_shrink : {false, true}) {
        Cbuffer_ints b = Cbuffer::create<int64_t>(-1, 0, {.never_shrink = never_shrink});
        std::deque<int64_t> model;
        for (int step = 0; step < 20000; ++step) {
            int64_t len = static_cast<int64_t>(model.size());
            switch (rng() % 6) {
            case 0:
            case 1:
                Cbuffer::add(b, step);
                model.push_front(step);
                break;
            case 2:
                // An empty buffer has no index to pick, and `rng() % 0` is undefined.
                if (len > 0) {
                    int64_t i = static_cast<int64_t>(rng() % len);
                    ASSERT_EQ(Cbuffer::get(b, i), model[i]);
                }
                break;
            case 3:
                if (len > 0) {
                    int64_t i = static_cast<int64_t>(rng() % len);
                    Cbuffer::set(b, i, -step);
                    model[i] = -step;
                }
                break;
            case 4:
                if (len > 0 && rng() % 4 == 0) {
                    int64_t p = static_cast<int64_t>(rng() % len);
                    Cbuffer::drop_from(b, p);
                    model.resize(p);
                }
                break;
            default: {
                // Values are the step numbers or their negations: drop by absolute value.
                int64_t cutoff = step - static_cast<int64_t>(rng() % 200);
                auto key = [](int64_t x) { return x < 0 ? -x : x; };
                int64_t expected = 0;
                // The same rule for the model: take from the old end while the key is at most the
                // cutoff. `set` can put a young value at an old index, and such a value holds back
                // everything newer than itself.
                while (!model.empty() && key(model.back()) <= cutoff) {
                    model.pop_back();
                    ++expected;
                }
                ASSERT_EQ(Cbuffer::drop_old(b, key, cutoff), expected);
            }
            }
            // `ASSERT` ends the test at the first difference, since later steps would only build
            // on it.
            ASSERT_EQ(Cbuffer::length(b), static_cast<int64_t>(model.size()));
            ASSERT_GE(Cbuffer::phys_length(b), Cbuffer::length(b));
        }
        EXPECT_EQ(Cbuffer::to_array(b), std::vector<int64_t>(model.begin(), model.end()));
    }
}

}  // namespace
