/*
 * Checks that id kinds count up from zero, each on its own counter, and that threads drawing from
 * one kind never share an id. A counter lives as long as the process, so each test uses tag types
 * of its own; a reused tag would not start at 0.
 */
#include "base/plinth/lib/utility/unique_id.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/utility/unique_id_intf.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;
struct kind_a;
struct kind_b;
struct kind_threads;

struct kind_generic;
// Generic code over the id-kind signature.
template <Unique_id_intf::S M>
std::string next_text() {
    return M::to_string(M::create());
}

TEST(Unique_id, KindsMeetTheSignature) {
    using K = Unique_id::Int63<kind_generic>;
    EXPECT_EQ(next_text<K>(), "0");
    EXPECT_EQ(next_text<K>(), "1");
    struct number {
        using t = int64_t;
    };
    static_assert(!Unique_id_intf::S<number>);
}

TEST(Unique_id, KindsCountIndependentlyFromZero) {
    using A = Unique_id::Int<kind_a>;
    using B = Unique_id::Int63<kind_b>;
    EXPECT_EQ(A::create(), 0);
    EXPECT_EQ(A::create(), 1);
    EXPECT_EQ(B::create(), 0);
    EXPECT_EQ(A::to_string(A::of_int(17)), "17");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(A::sexp_of_t(17)), "17");
}

TEST(Unique_idThreads, ThreadsGetDistinctIdsWithoutGaps) {
    using K = Unique_id::Int<kind_threads>;
    constexpr int threads = 4, per_thread = 5000;
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends only to its own slot without a lock.
    std::vector<std::vector<int64_t>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&got, t] {
            for (int i = 0; i < per_thread; ++i) {
                got[t].push_back(K::create());
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    std::vector<int64_t> all;
    for (auto& g : got) {
        all.insert(all.end(), g.begin(), g.end());
    }
    std::sort(all.begin(), all.end());
    // With 4 * 5000 draws the sorted ids must be exactly 0 to 19999; a duplicate or a gap shifts a
    // value off its index.
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], static_cast<int64_t>(i));
    }
}

}  // namespace
