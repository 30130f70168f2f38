// Growing a table copies its bindings into new buckets: a copy that fails half way must leave
// every binding where it was and free what had been built. A moved-from table stays usable.

#include <cstdint>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/plinth/lib/hashtbl.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth {
namespace {

// A key that counts its live objects and fails its copy once `copies_left` reaches zero.
struct fragile {
    static inline int64_t live = 0;
    static inline int64_t copies_left = -1;  // negative: never fail
    int64_t v = 0;
    explicit fragile(int64_t x) : v(x) { ++live; }
    fragile(const fragile& o) : v(o.v) {
        if (copies_left == 0) {
            throw std::runtime_error("copy refused");
        }
        --copies_left;
        ++live;
    }
    fragile(fragile&& o) noexcept : v(o.v) { ++live; }
    fragile& operator=(const fragile&) = default;
    fragile& operator=(fragile&&) noexcept = default;
    ~fragile() { --live; }
};

// Every key in one bucket, so growing copies each binding into a bucket tree.
struct One_bucket {
    using t = fragile;
    static int compare(const t& a, const t& b) { return a.v < b.v ? -1 : a.v > b.v ? 1 : 0; }
    static int64_t hash(const t&) { return 0; }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return parenlib::Sexp::atom(std::to_string(x.v));
    }
    static t t_of_sexp(const parenlib::Sexp::t&) { return fragile(0); }
};
using Table = Plinth_hashtbl::Make<One_bucket>;

class HashtblResize : public ::testing::Test {
protected:
    void SetUp() override {
        fragile::live = 0;
        fragile::copies_left = -1;
    }
    void TearDown() override {
        fragile::copies_left = -1;
        EXPECT_EQ(fragile::live, 0);  // nothing leaked
    }
    static void expect_bindings(const Table::t<int64_t>& tbl, int64_t n) {
        EXPECT_EQ(Plinth_hashtbl::length(tbl), n);
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(Plinth_hashtbl::find(tbl, fragile(i)), i * 10) << i;
        }
        Plinth_hashtbl::invariant(tbl);
    }
};

TEST_F(HashtblResize, AFailedCopyWhileGrowingKeepsEveryBinding) {
    auto tbl = Table::create<int64_t>({.size = 8});
    for (int64_t i = 0; i < 8; ++i) {
        Plinth_hashtbl::set(tbl, fragile(i), i * 10);
    }
    fragile::copies_left = 3;
    EXPECT_THROW(Plinth_hashtbl::set(tbl, fragile(8), 80), std::runtime_error);
    fragile::copies_left = -1;
    expect_bindings(tbl, 9);
    EXPECT_EQ(Plinth_hashtbl::num_buckets(tbl), 8);
    Plinth_hashtbl::set(tbl, fragile(9), 90);  // grows now
    expect_bindings(tbl, 10);
    EXPECT_EQ(Plinth_hashtbl::num_buckets(tbl), 16);
}

TEST_F(HashtblResize, AFailedCopyWhileGrowingDuringAWalkKeepsEveryBinding) {
    auto tbl = Table::create<int64_t>({.size = 4});
    for (int64_t i = 0; i < 4; ++i) {
        Plinth_hashtbl::set(tbl, fragile(i), i * 10);
    }
    EXPECT_THROW(Plinth_hashtbl::iter(tbl,
                                      [&](const fragile& k, const int64_t&) {
                                          if (k.v == 0) {
                                              fragile::copies_left = 2;
                                              Plinth_hashtbl::set(tbl, fragile(4), 40);
                                          }
                                      }),
                 std::runtime_error);
    fragile::copies_left = -1;
    expect_bindings(tbl, 5);
}

TEST_F(HashtblResize, AMovedFromTableIsEmptyAndUsable) {
    auto tbl = Table::create<int64_t>();
    Plinth_hashtbl::set(tbl, fragile(1), 10);
    auto taken = std::move(tbl);
    EXPECT_EQ(Plinth_hashtbl::length(tbl), 0);
    EXPECT_FALSE(Plinth_hashtbl::mem(tbl, fragile(1)));
    EXPECT_EQ(Plinth_hashtbl::find(tbl, fragile(1)), std::nullopt);
    Plinth_hashtbl::remove(tbl, fragile(1));
    Plinth_hashtbl::set(tbl, fragile(0), 0);
    Plinth_hashtbl::set(tbl, fragile(1), 10);
    expect_bindings(tbl, 2);
    EXPECT_EQ(Plinth_hashtbl::find(taken, fragile(1)), 10);
}

}  // namespace
}  // namespace plinth
