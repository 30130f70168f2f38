// Growing a table copies or moves its bindings into new buckets: a failure half way (a copy,
// a comparison) must leave every binding where it was and free what had been built. A
// moved-from table stays usable.

#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth {
namespace {

// Keys that count their live objects. `fragile` may fail its copy (once `copies_left` reaches
// zero), so growing copies it; `movable` moves without failing, so growing moves it, and its
// comparison fails once `compares_left` reaches zero.
struct counted_key {
    static inline int64_t live = 0;
    int64_t v = 0;
    explicit counted_key(int64_t x) : v(x) { ++live; }
    counted_key(const counted_key& o) : v(o.v) { ++live; }
    counted_key& operator=(const counted_key&) = default;
    ~counted_key() { --live; }
};
struct fragile : counted_key {
    static inline int64_t copies_left = -1;  // negative: never fail
    using counted_key::counted_key;
    fragile(const fragile& o) : counted_key(o) {
        if (copies_left == 0) {
            throw std::runtime_error("copy refused");
        }
        --copies_left;
    }
    fragile(fragile&& o) : counted_key(o) {}  // NOLINT: may throw, as far as callers know
    fragile& operator=(const fragile&) = default;
};
struct movable : counted_key {
    static inline int64_t compares_left = -1;
    using counted_key::counted_key;
    movable(const movable&) = default;
    movable(movable&& o) noexcept : counted_key(o.v) { o.v = -1; }
    movable& operator=(const movable&) = default;
    movable& operator=(movable&& o) noexcept {
        v = o.v;
        o.v = -1;
        return *this;
    }
};
static_assert(!std::is_nothrow_move_constructible_v<fragile>);
static_assert(std::is_nothrow_move_constructible_v<movable>);

// Every key in bucket 0 of a table of 8 buckets or fewer; growing to 16 splits them by parity,
// so each new bucket tree is built from part of an old one.
template <typename Key>
struct Bucket_zero {
    using t = Key;
    static int compare(const t& a, const t& b) {
        if constexpr (std::is_same_v<Key, movable>) {
            if (movable::compares_left == 0) {
                throw std::runtime_error("compare refused");
            }
            --movable::compares_left;
        }
        return a.v < b.v ? -1 : a.v > b.v ? 1 : 0;
    }
    static int64_t hash(const t& x) { return (x.v % 2) * 8; }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return parenlib::Sexp::atom(std::to_string(x.v));
    }
    static t t_of_sexp(const parenlib::Sexp::t&) { return t(0); }
};

template <typename Key>
class HashtblResize : public ::testing::Test {
protected:
    using Table = Plinth_hashtbl::Make<Bucket_zero<Key>>;
    void SetUp() override {
        counted_key::live = 0;
        disarm();
    }
    void TearDown() override {
        disarm();
        EXPECT_EQ(counted_key::live, 0);  // nothing leaked
    }
    static void disarm() {
        fragile::copies_left = -1;
        movable::compares_left = -1;
    }
    // The next growth fails part way.
    static void arm() {
        if constexpr (std::is_same_v<Key, fragile>) {
            fragile::copies_left = 0;
        } else {
            movable::compares_left = 12;
        }
    }
    static void expect_bindings(const typename Table::template t<int64_t>& tbl, int64_t n) {
        disarm();
        EXPECT_EQ(Plinth_hashtbl::length(tbl), n);
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(Plinth_hashtbl::find(tbl, Key(i)), i * 10) << i;
        }
        Plinth_hashtbl::invariant(tbl);
    }
};
using Keys = ::testing::Types<fragile, movable>;
TYPED_TEST_SUITE(HashtblResize, Keys);

TYPED_TEST(HashtblResize, AFailureWhileGrowingKeepsEveryBinding) {
    auto tbl = TestFixture::Table::template create<int64_t>({.size = 8});
    for (int64_t i = 0; i < 8; ++i) {
        Plinth_hashtbl::set(tbl, TypeParam(i), i * 10);
    }
    TestFixture::arm();
    EXPECT_THROW(Plinth_hashtbl::set(tbl, TypeParam(8), 80), std::runtime_error);
    TestFixture::expect_bindings(tbl, 9);
    EXPECT_EQ(Plinth_hashtbl::num_buckets(tbl), 8);
    Plinth_hashtbl::set(tbl, TypeParam(9), 90);  // grows now
    TestFixture::expect_bindings(tbl, 10);
    EXPECT_EQ(Plinth_hashtbl::num_buckets(tbl), 16);
}

TYPED_TEST(HashtblResize, AFailureWhileGrowingDuringAWalkKeepsEveryBinding) {
    auto tbl = TestFixture::Table::template create<int64_t>({.size = 4});
    for (int64_t i = 0; i < 4; ++i) {
        Plinth_hashtbl::set(tbl, TypeParam(i), i * 10);
    }
    EXPECT_THROW(Plinth_hashtbl::iter(tbl,
                                      [&](const TypeParam& k, const int64_t&) {
                                          if (k.v == 0) {
                                              fragile::copies_left = 2;
                                              movable::compares_left = 5;
                                              Plinth_hashtbl::set(tbl, TypeParam(4), 40);
                                          }
                                      }),
                 std::runtime_error);
    TestFixture::expect_bindings(tbl, 5);
}

TYPED_TEST(HashtblResize, AMovedFromTableIsEmptyAndUsable) {
    auto tbl = TestFixture::Table::template create<int64_t>();
    Plinth_hashtbl::set(tbl, TypeParam(1), 10);
    auto taken = std::move(tbl);
    EXPECT_EQ(Plinth_hashtbl::length(tbl), 0);
    EXPECT_FALSE(Plinth_hashtbl::mem(tbl, TypeParam(1)));
    EXPECT_EQ(Plinth_hashtbl::find(tbl, TypeParam(1)), std::nullopt);
    Plinth_hashtbl::remove(tbl, TypeParam(1));
    Plinth_hashtbl::set(tbl, TypeParam(0), 0);
    Plinth_hashtbl::set(tbl, TypeParam(1), 10);
    TestFixture::expect_bindings(tbl, 2);
    EXPECT_EQ(Plinth_hashtbl::find(taken, TypeParam(1)), 10);
}

}  // namespace
}  // namespace plinth
