/*
 * Checks the binary form of an ivar by dumping and loading it through `I_bin`. The bytes are a
 * tag, 0 for empty or 1 for full, followed after a 1 by the value. Loading builds a fresh ivar, so
 * the tests compare state with `peek` and `is_empty` and expect `Ivar::equal` to be false.
 */
#include "concurrency/kernel/deferred/ivar_bin.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using I = Ivar::t<int64_t>;
using I_bin = Ivar::Bin_io<int64_t>;
using bin_test::Bytes;

class Ivar_bin_test : public nimbic::test::kernel {};

Bytes dump(const I& i) {
    return bin_test::dump<I_bin>(i);
}
I load_ivar(const Bytes& bytes) {
    return bin_test::load<I_bin>(bytes);
}

// An option of the value; waiting callbacks are not part of the form.
TEST_F(Ivar_bin_test, WrittenAsAnOptionOfTheValue) {
    I empty = Ivar::create<int64_t>();
    EXPECT_EQ(dump(empty), Bytes{0});
    int64_t seen = 0;
    Ivar::upon(empty, [&seen](int64_t v) { seen = v; });
    EXPECT_EQ(dump(empty), Bytes{0});
    Ivar::fill(empty, 5);
    EXPECT_EQ(dump(empty), (Bytes{1, 5}));
    // The callback given to `upon` runs as a scheduler job, so `seen` is read only after the
    // drain.
    drain();
    EXPECT_EQ(seen, 5);
}

TEST_F(Ivar_bin_test, RoundTripMakesANewIvarInTheSameState) {
    I full = Ivar::create_full(int64_t{7});
    I full_again = load_ivar(dump(full));
    // `equal` compares identity, not contents: both ivars hold 7, yet they differ.
    EXPECT_FALSE(Ivar::equal(full, full_again));
    EXPECT_EQ(Ivar::peek(full_again), 7);
    I empty = Ivar::create<int64_t>();
    I empty_again = load_ivar(dump(empty));
    EXPECT_FALSE(Ivar::equal(empty, empty_again));
    EXPECT_TRUE(Ivar::is_empty(empty_again));
}

TEST_F(Ivar_bin_test, ReadingMakesANewIvar) {
    I full = load_ivar({1, 7});
    EXPECT_EQ(Ivar::peek(full), 7);
    I again = load_ivar({1, 7});
    EXPECT_FALSE(Ivar::equal(full, again));
    I empty = load_ivar({0});
    EXPECT_TRUE(Ivar::is_empty(empty));
    Ivar::fill(empty, 3);  // an ordinary empty ivar
    EXPECT_EQ(Ivar::peek(empty), 3);
}

}  // namespace
