#pragma once

// Counting the copies of the function objects that transformations keep, to tell sharing the
// levels below (copies grow with the number of levels) from copying them (copies grow with its
// square).

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace plinth_extended::test {

// Captured by value in a function object, counts the copies made of it; moves are free.
struct copy_tally {
    int64_t* copies;
    explicit copy_tally(int64_t* c) : copies(c) {}
    copy_tally(const copy_tally& o) : copies(o.copies) { ++*copies; }
    copy_tally(copy_tally&&) = default;
};

// For k = 1, 10 and 400: stacks k levels with `stack(below, &copies, &calls)` on `source()`,
// whose elements are `elements` and which every level passes on unchanged, and reads them back
// with `read`. Building may copy one function per level, reading one per level and element,
// and every level's function runs once per element.
template <typename Seq, typename Source, typename Stack, typename Read>
void expect_copies_linear(const std::vector<int64_t>& elements, Source source, Stack stack,
                          Read read) {
    const int64_t n = static_cast<int64_t>(elements.size());
    for (int64_t k : {1, 10, 400}) {
        SCOPED_TRACE(testing::Message() << k << " levels");
        int64_t copies = 0;
        int64_t calls = 0;
        Seq s = source();
        for (int64_t i = 0; i < k; ++i) {
            s = stack(s, &copies, &calls);
        }
        EXPECT_LE(copies, k);
        copies = 0;
        EXPECT_EQ(read(s), elements);
        EXPECT_LE(copies, k * n);
        EXPECT_EQ(calls, k * n);
    }
}

}  // namespace plinth_extended::test
