/*
 * Drives a level-holding bucket through creation, taking, filling and serialising, mostly with
 * integer levels and briefly with float and Int64 ones. Each operation changes the bucket in
 * place, so the tables pair the returned value with the level left behind. Throughout, the level
 * must stay between 0 and the bucket's size, and a refused call must leave it alone.
 */
#include "base/plinth/lib/numbers/bucket.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/bucket_bin.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;
using B = Bucket::Int;
using Bucket::Take_result;

TEST(Bucket, create_checks_the_initial_level) {
    struct row {
        int64_t size, init;
        std::string failure;
    };
    // Size -1 with level 0 fails because 0 > -1, so a negative size is reported through the
    // level's upper bound and not by a message of its own. Level equal to size is allowed, even at
    // 0.
    const std::vector<row> rows = {
        {10, 11, "Bucket.create ~size:10 ~init_level:11: init_level above bucket size"},
        {10, -1, "Bucket.create ~size:10 ~init_level:-1: init_level negative"},
        {-1, 0, "Bucket.create ~size:-1 ~init_level:0: init_level above bucket size"},
        {0, 0, "no exception"},
        {10, 10, "no exception"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(test::message_of<parenlib::Failure>([&] { B::create(r.size, r.init); }),
                  r.failure);
    }
    const B::t b = B::create(10, 3);
    EXPECT_EQ(B::level(b), 3);
    EXPECT_EQ(b.size, 10);
}

TEST(Bucket, take_take_at_most_and_fill) {
    struct row {
        const char* what;
        int64_t size, init;
        std::function<std::string(B::t&)> op;
        std::string result;
        int64_t level;
    };
    // These helpers build the table's operations. Each captures `n` by value, since the returned
    // closure outlives the helper's call, and turns its outcome into a string so that one column
    // fits every kind of operation.
    auto take = [](int64_t n) {
        return [n](B::t& b) {
            return std::string(B::take(b, n) == Take_result::Taken ? "Taken" : "Unable");
        };
    };
    auto take_at_most = [](int64_t n) {
        return [n](B::t& b) { return std::to_string(B::take_at_most(b, n)); };
    };
    auto fill = [](int64_t n) {
        return [n](B::t& b) {
            B::fill(b, n);
            return std::string("()");
        };
    };
    // `take` is all or nothing: 5 from a level of 3 leaves 3. `take_at_most` gives the smaller of
    // request and level: 5 from 3 gives 3 and leaves 0. `fill` stops at the size: 8 + 5 = 13
    // becomes 10. In the last row 5 + max_value passes the integers' range, and the level must
    // still end at the size instead of wrapping.
    const std::vector<row> rows = {
        {"take too much", 10, 3, take(5), "Unable", 3},
        {"take all", 10, 3, take(3), "Taken", 0},
        {"take nothing", 10, 3, take(0), "Taken", 3},
        {"take from an empty bucket", 0, 0, take(1), "Unable", 0},
        {"take at most, more than held", 10, 3, take_at_most(5), "3", 0},
        {"take at most, less than held", 10, 3, take_at_most(2), "2", 1},
        {"take at most nothing", 10, 3, take_at_most(0), "0", 3},
        {"fill past the size", 10, 8, fill(5), "()", 10},
        {"fill within the size", 10, 3, fill(5), "()", 8},
        {"fill a bucket of size 0", 0, 0, fill(4), "()", 0},
        {"fill past the integers' range", Int::max_value, 5, fill(Int::max_value), "()",
         Int::max_value},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new bucket for each row keeps one operation's level from reaching the next.
        B::t b = B::create(r.size, r.init);
        EXPECT_EQ(r.op(b), r.result);
        EXPECT_EQ(B::level(b), r.level);
    }
}

TEST(Bucket, negative_amounts_are_refused) {
    B::t b = B::create(10, 3);
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { B::take(b, -1); }),
              "Bucket.take -1 < 0");
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { B::take_at_most(b, -2); }),
              "Bucket.take_at_most -2 < 0");
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { B::fill(b, -3); }),
              "Bucket.fill -3 < 0");
    // Three refusals later the level is still 3, so the sign is checked before anything changes.
    EXPECT_EQ(B::level(b), 3);
    Bucket::Float::t f = Bucket::Float::create(1.5, 0.5);
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { Bucket::Float::fill(f, -0.25); }),
              "Bucket.fill -0.25 < 0");
    // Taking 1.0 yields just the 0.5 held at creation, which also shows that the refused fill
    // changed nothing.
    EXPECT_DOUBLE_EQ(Bucket::Float::take_at_most(f, 1.0), 0.5);
}

TEST(Bucket, serialised_forms) {
    const B::t b = B::create(10, 3);
    // The level comes before the size in the text and in the bytes, so swapping the two would
    // break stored data.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(B::sexp_of_t(b)), "((level 3)(size 10))");
    const B::t back = B::t_of_sexp(B::sexp_of_t(b));
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.size, 10);
    EXPECT_EQ(test::of_sexp_message([] { B::t_of_sexp(parenlib::Sexp::atom("x")); }),
              "bucket.ml.Make.t_of_sexp: list instead of atom for record expected");
    using Bin = Bucket::Bin_io<Bucket::detail::int_level>;
    // One byte for each small number: 3 is 0x03 and 10 is 0x0A.
    EXPECT_EQ(bin_test::dump<Bin>(b), (bin_test::Bytes{0x03, 0x0A}));
    EXPECT_EQ(bin_test::load<Bin>({0x03, 0x0A}).size, 10);
    // Int64 levels take the 64-bit forms.
    const Bucket::Int64::t big = Bucket::Int64::create(int64_t{1} << 62, 1);
    // The size is 2^62, printed in full.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Bucket::Int64::sexp_of_t(big)),
              "((level 1)(size 4611686018427387904))");
}

}  // namespace
