/*
 * Exercises a double-ended queue kept in a ring whose capacity is a power of two, where each
 * element keeps its int64_t index while the ends move. The tests cover growth, shrinking, error
 * texts, windows that wrap past the ends of the index range, the sexp form and queues of bool. An
 * element type whose copies can be made to raise shows that a failed push or removal changes
 * nothing, and random operations are compared with std::deque. Many checks read q.data directly,
 * since it shows the capacity and the contents of vacated slots.
 */
#include "base/plinth/lib/utility/dequeue.hpp"

#include <cstdint>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using namespace plinth;
using plinth::test::message_of;
using Q = Dequeue::t<int64_t>;

// Counts the slots of the ring, used or not; Dequeue::length counts the elements.
int64_t capacity(const Q& q) {
    return static_cast<int64_t>(q.data.size());
}
std::string sexp(const Q& q) {
    return parenlib::Sexp::to_string_mach(Dequeue::sexp_of_t(parenlib::Conv::sexp_of_int, q));
}
// With the default initial index, the element at index i is i + 1, so filled(3) holds 1, 2, 3 at
// 0, 1, 2. Nine or more elements force the ring past its first 8 slots.
Q filled(int64_t n, Dequeue::create_options o = {}) {
    Q q = Dequeue::create<int64_t>(0, o);
    for (int64_t i = 0; i < n; ++i) {
        Dequeue::push_back(q, i + 1);
    }
    return q;
}

TEST(Dequeue, NewQueueAndFirstPushes) {
    Q q = Dequeue::create<int64_t>(0);
    EXPECT_EQ(Dequeue::length(q), 0);
    EXPECT_EQ(Dequeue::front_index(q), 0);
    // An empty queue has its back one below its front, which keeps length equal to back - front +
    // 1.
    EXPECT_EQ(Dequeue::back_index(q), -1);
    EXPECT_EQ(capacity(q), 8);
    EXPECT_EQ(Dequeue::get_front(q), std::nullopt);
    EXPECT_EQ(Dequeue::get_back(q), std::nullopt);
    EXPECT_EQ(Dequeue::front_index(Dequeue::create<int64_t>(0, {.initial_index = 5})), 5);

    Q b = Dequeue::create<int64_t>(0);
    Dequeue::push_back(b, 7);
    EXPECT_EQ(Dequeue::get_exn(b, 0), 7);
    Q f = Dequeue::create<int64_t>(0);
    Dequeue::push_front(f, 7);
    // push_front moves the front down before storing, so a lone element pushed there sits at -1
    // and is both front and back.
    EXPECT_EQ(Dequeue::front_index(f), -1);
    EXPECT_EQ(Dequeue::back_index(f), -1);
    EXPECT_EQ(Dequeue::get_exn(f, -1), 7);
}

TEST(Dequeue, SexpShowsEverySlotAtItsMaskedPlace) {
    Q q = Dequeue::create<int64_t>(0);
    Dequeue::push_back(q, 1);
    Dequeue::push_back(q, 2);
    Dequeue::push_front(q, 5);
    // A slot is the index masked by capacity - 1. Indices 0 and 1 take slots 0 and 1, and index -1
    // takes -1 & 7 = 7, the last slot.
    EXPECT_EQ(sexp(q),
              "((data(1 2 0 0 0 0 0 5))(min_index -1)(length 3)(never_shrink false)(dummy 0))");
}

TEST(Dequeue, GrowthKeepsIndices) {
    Q q = Dequeue::create<int64_t>(0);
    for (int64_t i = 0; i < 4; ++i) {
        Dequeue::push_front(q, -i);
        Dequeue::push_back(q, i + 100);
    }
    // Eight elements fill the ring exactly. It grows only when a push finds no free slot, as the
    // next one does.
    EXPECT_EQ(capacity(q), 8);
    Dequeue::push_back(q, 999);
    EXPECT_EQ(capacity(q), 16);
    // Growth has to place elements anew, not just lengthen the array: index -1 belongs in slot 7
    // of 8 but in slot 15 of 16.
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Dequeue::get_exn(q, -1 - i), -i);
        EXPECT_EQ(Dequeue::get_exn(q, i), i + 100);
    }
    EXPECT_EQ(Dequeue::get_exn(q, 4), 999);
}

TEST(Dequeue, IndexErrorsHaveExactTexts) {
    Q q = Dequeue::create<int64_t>(0);
    // The text carries the name get_exn though take_front_exn was called, and the empty window
    // prints as [0, -1].
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Dequeue::take_front_exn(q); }),
              "Dequeue.get_exn: index 0 is not in [0, -1]");
    Q two = filled(2);
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Dequeue::set_exn(two, 2, 0); }),
              "Dequeue.set_exn: index 2 is not in [0, 1]");
    // A count above the length and a negative count are both refused, and the queue keeps its two
    // elements.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Dequeue::drop_front_exn(two, 3); }),
              "Dequeue.drop_front_exn");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Dequeue::drop_back_exn(two, -1); }),
              "Dequeue.drop_back_exn");
    EXPECT_EQ(Dequeue::length(two), 2);
}

TEST(Dequeue, DropsAndShrinking) {
    struct row {
        int64_t n;
        bool never_shrink;
        int64_t drop;
        int64_t length_after;
        int64_t capacity_after;
    };
    // A full 16 holding 9 elements is brought to 4 first by dropping 5 from the front.
    for (const row& r : std::vector<row>{
             {4, false, 1, 3, 8}, {4, true, 1, 3, 16}, {4, false, 0, 4, 16}, {4, false, 4, 0, 8}}) {
        Q q = filled(9, {.never_shrink = r.never_shrink});
        Dequeue::drop_front_exn(q, 5);
        ASSERT_EQ(capacity(q), 16);
        ASSERT_EQ(Dequeue::length(q), r.n);
        // A ring of 16 is halved once fewer than 16 / 4 = 4 elements remain. Dropping 1 leaves 3
        // and gives 8 slots; dropping 0 leaves 4 and keeps 16. Dropping all 4 still halves just
        // once, and never_shrink keeps 16 throughout.
        Dequeue::drop_front_exn(q, r.drop);
        EXPECT_EQ(Dequeue::length(q), r.length_after) << r.drop << r.never_shrink;
        EXPECT_EQ(capacity(q), r.capacity_after) << r.drop << r.never_shrink;
    }
    Q q = filled(100);
    ASSERT_EQ(capacity(q), 128);
    // One clear halves the ring once, from 128 to 64, however empty it gets. Indices do not
    // restart: the front moves to 100, one past the last element.
    Dequeue::clear(q);
    EXPECT_EQ(capacity(q), 64);
    EXPECT_EQ(Dequeue::front_index(q), 100);
    Q e = Dequeue::create<int64_t>(0);
    // Clearing an empty queue still halves its ring, from 8 to 4 and then to 2, where it stops.
    Dequeue::clear(e);
    Dequeue::clear(e);
    EXPECT_EQ(capacity(e), 2);
    Dequeue::clear(e);
    EXPECT_EQ(capacity(e), 2);
}

TEST(Dequeue, IndexDrops) {
    Q q = filled(5);
    // No index lies below the front, so the count to drop is 0, which is allowed.
    Dequeue::drop_indices_less_than_exn(q, 0);
    EXPECT_EQ(Dequeue::length(q), 5);
    // Indices 0 and 1 go, leaving index 2 as the front with the value 3.
    Dequeue::drop_indices_less_than_exn(q, 2);
    EXPECT_EQ(Dequeue::get_front_exn(q), 3);
    Dequeue::drop_indices_greater_than_exn(q, 3);
    EXPECT_EQ(Dequeue::get_back_exn(q), 4);
    // The back is now index 3, so a limit of 4 asks for -1 drops. The error therefore comes from
    // drop_back_exn and bears its name.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                  [&] { Dequeue::drop_indices_greater_than_exn(q, 4); }),
              "Dequeue.drop_back_exn");
    // One past the back is the highest limit accepted here, and it empties the queue.
    Dequeue::drop_indices_less_than_exn(q, Dequeue::back_index(q) + 1);
    EXPECT_TRUE(Dequeue::is_empty(q));
}

TEST(Dequeue, IterationFixesTheWindowAtTheStart) {
    Q q = filled(3);
    std::vector<int64_t> seen;
    Dequeue::iteri(
        [&](int64_t i, int64_t v) {
            // Index and value share one number: 0 * 10 + 1, 1 * 10 + 2, 2 * 10 + 3. The 50s pushed
            // during the walk land behind the window and are not visited.
            seen.push_back(i * 10 + v);
            Dequeue::push_back(q, 50);
        },
        q);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 12, 23}));
    EXPECT_EQ(Dequeue::foldi([](int64_t a, int64_t i, int64_t v) { return a + i * v; }, int64_t{0},
                             filled(3)),
              0 * 1 + 1 * 2 + 2 * 3);
}

// Windows that reach the ends of the index range, or run past the largest index on to the
// smallest: every index in the window reads its element, the one after the back is refused
// with a text naming the window, and dropping up to it empties the queue.
TEST(Dequeue, WindowsAtTheEndsOfTheIndexRange) {
    constexpr int64_t max = INT64_MAX;
    constexpr int64_t min = INT64_MIN;
    struct row {
        int64_t initial;
        int64_t backs;   // pushed at the back: 1, 2, ...
        int64_t fronts;  // then pushed at the front: 101, 102, ...
        int64_t front;
        int64_t back;
        const char* after_back;
    };
    // In the fourth row three front pushes go from min + 2 down to min + 1, min and then,
    // wrapping, max. The last row is empty: its back is min - 1, which wraps to max, so the
    // printed window looks like the whole range though it holds nothing.
    const row rows[] = {
        {0, 2, 1, -1, 1, "Dequeue.get_exn: index 2 is not in [-1, 1]"},
        {max - 4, 5, 0, max - 4, max,
         "Dequeue.get_exn: index -9223372036854775808 is not in [9223372036854775803, "
         "9223372036854775807]"},
        {min, 5, 0, min, min + 4,
         "Dequeue.get_exn: index -9223372036854775803 is not in [-9223372036854775808, "
         "-9223372036854775804]"},
        {min + 2, 0, 3, max, min + 1,
         "Dequeue.get_exn: index -9223372036854775806 is not in [9223372036854775807, "
         "-9223372036854775807]"},
        {max, 2, 0, max, min,
         "Dequeue.get_exn: index -9223372036854775807 is not in [9223372036854775807, "
         "-9223372036854775808]"},
        {min, 0, 0, min, max,
         "Dequeue.get_exn: index -9223372036854775808 is not in [-9223372036854775808, "
         "9223372036854775807]"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "initial " << r.initial << ", " << r.backs
                                        << " at the back, " << r.fronts << " at the front");
        Q q = Dequeue::create<int64_t>(0, {.initial_index = r.initial});
        std::vector<int64_t> expected;
        for (int64_t i = 0; i < r.backs; ++i) {
            Dequeue::push_back(q, i + 1);
            expected.push_back(i + 1);
        }
        for (int64_t i = 0; i < r.fronts; ++i) {
            Dequeue::push_front(q, i + 101);
            // Each front push goes before the earlier ones, so expected stays in front-to-back
            // order.
            expected.insert(expected.begin(), i + 101);
        }
        EXPECT_EQ(Dequeue::front_index(q), r.front);
        EXPECT_EQ(Dequeue::back_index(q), r.back);
        std::vector<int64_t> seen;
        int64_t index = r.front;
        Dequeue::iteri(
            [&](int64_t i, int64_t v) {
                EXPECT_EQ(i, index);
                EXPECT_EQ(Dequeue::get_exn(q, i), v);
                // The step is taken in uint64_t because signed overflow is undefined; there
                // INT64_MAX + 1 wraps and converts back to INT64_MIN.
                index = static_cast<int64_t>(static_cast<uint64_t>(i) + 1);
                seen.push_back(v);
            },
            q);
        EXPECT_EQ(seen, expected);
        const int64_t after_back = static_cast<int64_t>(static_cast<uint64_t>(r.back) + 1);
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Dequeue::get_exn(q, after_back); }),
                  r.after_back);
        // The count to drop must be worked out across the wrap too. With the window running from
        // max to min, the limit is min + 1 and two elements go.
        Dequeue::drop_indices_less_than_exn(q, after_back);
        EXPECT_TRUE(Dequeue::is_empty(q));
        EXPECT_EQ(Dequeue::front_index(q), after_back);
    }
}

// An element whose copy raises while `armed`, once `copies_before` further copies are done.
struct fragile {
    // Both controls are static because the copies are made inside the queue, where the test cannot
    // reach a single element. They outlive each case, so every test must disarm them.
    static inline bool armed = false;
    static inline int64_t copies_before = 0;
    int64_t v = 0;
    explicit fragile(int64_t x) : v(x) {}
    fragile(const fragile& o) : v(o.v) { count(); }
    // Counting comes before the assignment, so a copy that raises leaves the target's value as it
    // was.
    fragile& operator=(const fragile& o) {
        count();
        v = o.v;
        return *this;
    }
    // With copies_before at 1, the first armed copy passes and lowers it to 0, and the second
    // raises. It then stays at 0, so later copies raise as well until disarmed.
    static void count() {
        if (armed) {
            if (copies_before == 0) {
                throw std::runtime_error("copy");
            }
            --copies_before;
        }
    }
    // Moves neither count nor raise, so a case can fail only at a real copy.
    fragile(fragile&&) noexcept = default;
    fragile& operator=(fragile&&) noexcept = default;
};

// A push whose copy raises leaves the queue as it was, also when the ring is full.
TEST(Dequeue, PushWhoseCopyRaisesChangesNothing) {
    struct row {
        bool at_back;
        int64_t n;
    };
    // Three elements leave room in the first 8 slots, while eight fill them, so that push also has
    // to grow the ring.
    for (const row& r : {row{true, 3}, row{false, 3}, row{true, 8}, row{false, 8}}) {
        SCOPED_TRACE(testing::Message()
                     << (r.at_back ? "push_back" : "push_front") << " onto " << r.n);
        Dequeue::t<fragile> q = Dequeue::create<fragile>(fragile(0));
        for (int64_t i = 1; i <= r.n; ++i) {
            Dequeue::push_back(q, fragile(i));
        }
        // A const lvalue cannot be moved from, so the push has to copy it.
        const fragile x(99);
        fragile::armed = true;
        EXPECT_THROW(r.at_back ? Dequeue::push_back(q, x) : Dequeue::push_front(q, x),
                     std::runtime_error);
        fragile::armed = false;
        EXPECT_EQ(Dequeue::length(q), r.n);
        EXPECT_EQ(Dequeue::front_index(q), 0);
        // Still 8 slots after the push onto a full ring, so the larger ring has not replaced the
        // old one.
        EXPECT_EQ(q.data.size(), 8u);
        std::vector<int64_t> values;
        Dequeue::iter([&](const fragile& f) { values.push_back(f.v); }, q);
        std::vector<int64_t> expected;
        for (int64_t i = 1; i <= r.n; ++i) {
            expected.push_back(i);
        }
        EXPECT_EQ(values, expected);
    }
}

// A take, drop or clear whose copy raises (of the dummy into a vacated slot or into the halved
// ring, at the first copy or a later one) leaves the queue as it was, whether it shrinks or not.
TEST(Dequeue, RemovalWhoseCopyRaisesChangesNothing) {
    using Q = Dequeue::t<fragile>;
    struct op {
        const char* name;
        void (*run)(Q&);
        // How many elements it removes; -1: all.
        int64_t removes;
    };
    const op ops[] = {
        {"take_front_exn", [](Q& q) { Dequeue::take_front_exn(q); }, 1},
        {"take_back_exn", [](Q& q) { Dequeue::take_back_exn(q); }, 1},
        {"drop_front_exn 1", [](Q& q) { Dequeue::drop_front_exn(q); }, 1},
        {"drop_back_exn 1", [](Q& q) { Dequeue::drop_back_exn(q); }, 1},
        {"drop_front_exn 2", [](Q& q) { Dequeue::drop_front_exn(q, 2); }, 2},
        {"drop_back_exn 2", [](Q& q) { Dequeue::drop_back_exn(q, 2); }, 2},
        {"clear", [](Q& q) { Dequeue::clear(q); }, -1},
    };
    struct shape {
        const char* name;
        int64_t length;
        bool never_shrink;
    };
    // All three shapes start with 8 slots. From 2 elements, removing one leaves fewer than 8 / 4 =
    // 2 and halves the ring. From 8, only clear gets that low.
    const shape shapes[] = {
        {"shrinking", 2, false},
        {"full", 8, false},
        {"never shrinking", 2, true},
    };
    for (const op& o : ops) {
        for (const shape& sh : shapes) {
            for (int64_t copies_before : {0, 1}) {
                const int64_t removed = o.removes < 0 ? sh.length : o.removes;
                // A halved ring of 4 takes 4 copies of the dummy, else one per vacated slot.
                const bool shrinks = !sh.never_shrink && sh.length - removed < 2;
                // Skips cases in which the raise would never come. Taking one element from the
                // full shape copies the dummy once, so with copies_before at 1 the operation would
                // succeed and EXPECT_THROW would fail.
                if (copies_before >= (shrinks ? 4 : removed)) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << o.name << ", " << sh.name << ", raising after "
                                                << copies_before << " copies");
                Q q = Dequeue::create<fragile>(fragile(0), {.never_shrink = sh.never_shrink});
                std::vector<int64_t> expected;
                for (int64_t i = 1; i <= sh.length; ++i) {
                    Dequeue::push_back(q, fragile(i));
                    expected.push_back(i);
                }
                fragile::armed = true;
                fragile::copies_before = copies_before;
                EXPECT_THROW(o.run(q), std::runtime_error);
                fragile::armed = false;
                // Reset because the counter is static and would carry over into the next case.
                fragile::copies_before = 0;
                EXPECT_EQ(Dequeue::length(q), sh.length);
                EXPECT_EQ(Dequeue::front_index(q), 0);
                EXPECT_EQ(q.data.size(), 8u);
                std::vector<int64_t> values;
                Dequeue::iter([&](const fragile& f) { values.push_back(f.v); }, q);
                EXPECT_EQ(values, expected);
                // A null result means that no rule of the record is broken.
                EXPECT_EQ(Dequeue::detail::broken_invariant(q), nullptr);
            }
        }
    }
}

// Random pushes and takes at both ends against std::deque, with `value(step)` as the element
// pushed at each step and `dummy` in every vacated slot.
template <typename T, typename Value>
void check_against_a_model(T dummy, Value value) {
    std::mt19937_64 rng(3);
    Dequeue::t<T> q = Dequeue::create<T>(dummy);
    std::deque<T> model;
    // The index the front should have, tracked apart from the queue: a front push lowers it, a
    // front take raises it, and work at the back leaves it alone.
    int64_t front = 0;
    for (int64_t step = 0; step < 20000; ++step) {
        switch (rng() % 5) {
        case 0:
            Dequeue::push_back(q, value(step));
            model.push_back(value(step));
            break;
        case 1:
            Dequeue::push_front(q, value(step));
            model.push_front(value(step));
            --front;
            break;
        case 2:
            // Taking from an empty queue raises, so such a step does nothing on either side.
            if (!model.empty()) {
                EXPECT_EQ(Dequeue::take_front_exn(q), model.front());
                model.pop_front();
                ++front;
            }
            break;
        case 3:
            if (!model.empty()) {
                EXPECT_EQ(Dequeue::take_back_exn(q), model.back());
                model.pop_back();
            }
            break;
        default:
            if (!model.empty()) {
                size_t k = rng() % model.size();
                // Position k in the model is index front + k in the queue, wherever the window has
                // moved.
                EXPECT_EQ(Dequeue::get_exn(q, front + static_cast<int64_t>(k)), model[k]);
            }
        }
        ASSERT_EQ(Dequeue::length(q), static_cast<int64_t>(model.size()));
        ASSERT_EQ(Dequeue::front_index(q), front);
        Dequeue::invariant(q);
    }
    Dequeue::clear(q);
    // The whole array is read, not just the window, so an element left behind in a vacated slot is
    // caught.
    for (const T& v : q.data) {
        EXPECT_EQ(v, dummy);
    }
}

// Elements of `bool` too: the queue holds them as themselves, not as packed bits.
TEST(Dequeue, ModelCheck) {
    // Steps run from 0 up and never equal the dummy -1, so a leftover element cannot pass for it.
    // The bool run pushes true on two steps of three against a dummy of false.
    check_against_a_model(int64_t{-1}, [](int64_t step) { return step; });
    check_against_a_model(false, [](int64_t step) { return step % 3 != 0; });
}

// What used to fail to compile: every read of a queue of bool hands out the element itself.
TEST(Dequeue, QueueOfBoolHandsOutItsElements) {
    Dequeue::t<bool> q = Dequeue::create<bool>(false);
    Dequeue::push_back(q, true);
    Dequeue::push_back(q, false);
    Dequeue::push_front(q, true);
    const bool& front = Dequeue::get_front_exn(q);
    // Two reads give the same address, which holds only if they refer to a stored bool and not to
    // a temporary.
    EXPECT_EQ(&front, &Dequeue::get_exn(q, -1));
    EXPECT_TRUE(front);
    Dequeue::set_exn(q, -1, false);
    // The reference taken earlier sees the change, so set_exn writes into the existing slot.
    EXPECT_FALSE(front);
    const std::string text = "((data(true false false false false false false false))"
                             "(min_index -1)(length 3)(never_shrink false)(dummy false))";
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Dequeue::sexp_of_t(parenlib::Conv::sexp_of_bool, q)),
              text);
    Dequeue::t<bool> back =
        Dequeue::t_of_sexp(parenlib::Conv::bool_of_sexp, parenlib::Sexp::of_string(text));
    EXPECT_EQ(back.data, q.data);
    // Index 1 holds false, index -1 was set to false above, and index 0 still holds true.
    EXPECT_FALSE(Dequeue::take_back_exn(q));
    EXPECT_FALSE(Dequeue::take_front_exn(q));
    EXPECT_TRUE(Dequeue::take_front_exn(q));
    EXPECT_TRUE(Dequeue::is_empty(q));
}

}  // namespace

namespace {
Q read(const std::string& text) {
    return Dequeue::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::of_string(text));
}
}  // namespace

TEST(Dequeue, ReaderRestoresTheRecord) {
    const std::string text =
        "((data(1 2 0 0 0 0 0 5))(min_index -1)(length 3)(never_shrink false)(dummy 0))";
    Q q = read(text);
    EXPECT_EQ(sexp(q), text);
    EXPECT_EQ(Dequeue::get_front_exn(q), 5);
    EXPECT_EQ(Dequeue::get_back_exn(q), 2);
    Dequeue::push_back(q, 3);  // the array keeps working as the record says
    // The window read back covers -1 to 1, so the next push at the back takes index 2.
    EXPECT_EQ(Dequeue::get_exn(q, 2), 3);
    EXPECT_EQ(Dequeue::take_front_exn(q), 5);
}

// Records whose window would reach outside their array are refused, on the node read.
TEST(Dequeue, ReaderRefusesBrokenRecords) {
    struct row {
        const char* text;
        const char* message;
    };
    // The start of the window is not restricted: the fifth row begins at 2^62 - 1 and is accepted,
    // since masking brings any index into the array. A capacity of 0 is refused as not being a
    // power of two.
    const row rows[] = {
        {"((data(1 2 3))(min_index 0)(length 1)(never_shrink false)(dummy 0))",
         "dequeue.ml.t_of_sexp: capacity is not a power of two"},
        {"((data())(min_index 0)(length 0)(never_shrink false)(dummy 0))",
         "dequeue.ml.t_of_sexp: capacity is not a power of two"},
        {"((data(1 2))(min_index 0)(length 3)(never_shrink false)(dummy 0))",
         "dequeue.ml.t_of_sexp: length is not within the capacity"},
        {"((data(1 2))(min_index 0)(length -1)(never_shrink false)(dummy 0))",
         "dequeue.ml.t_of_sexp: length is not within the capacity"},
        {"((data(1 2))(min_index 4611686018427387903)(length 2)(never_shrink false)(dummy 0))",
         "no exception"},
        {"((data(1 2))(min_index 0)(length 1)(never_shrink false))",
         "dequeue.ml.t_of_sexp: the following record elements were undefined: dummy"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { read(r.text); }), r.message) << r.text;
    }
    // The parsed record stays in a variable so that its node can be compared with the one in the
    // error. Its length of 5 exceeds the 4 slots.
    parenlib::Sexp::t s = parenlib::Sexp::of_string(
        "((data(1 2 3 4))(min_index 0)(length 5)(never_shrink false)(dummy 0))");
    try {
        Dequeue::t_of_sexp(parenlib::Conv::int_of_sexp, s);
        ADD_FAILURE() << "no exception";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // The error must point at the whole record's own node, not at the length field or an equal
        // copy.
        EXPECT_TRUE(e.sexp().same_node(s));
    }
}
