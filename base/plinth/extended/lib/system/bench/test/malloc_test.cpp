/*
 * Tests the allocator bindings: text and binary forms of the counter snapshot and of the tuning
 * parameters, then live calls to the C library. Calls that change allocator state run in a child
 * process, so the other tests keep an untouched allocator. Builds with the address sanitizer
 * replace that allocator, so the expected answer changes there or the test is skipped.
 */
#include "base/plinth/extended/lib/system/bench/malloc.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/bench/malloc_bin.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through `__has_feature`. That check
// is nested because a preprocessor without it could not parse the call on the `#elif` line.
#define MALLOC_TEST_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MALLOC_TEST_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace {

namespace Malloc = plinth_extended::Malloc;
using plinth::Or_error::ok_exn;
using plinth::test::mach;
using plinth::test::raised;

// Runs `body` in a child process, which exits 0 when `body` returns true: tuning and trimming
// change the allocator of the process they run in.
template <typename F>
void malloc_expect_in_child(F body) {
    // The "threadsafe" style re-executes the test binary and runs the current test up to this
    // statement, so whatever the test does before it also happens in the child. The earlier style
    // is put back afterwards because the flag is global to all tests.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(body() ? 0 : 1), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(Malloc, SnapshotFormsListTheTenFieldsInOrder) {
    const struct Malloc::mallinfo m = {1, 2, 3, 4, 5, 6, 7, 8, 9, -10};
    const std::string text =
        "((arena 1)(ordblks 2)(smblks 3)(hblks 4)(hblkhd 5)(usmblks 6)(fsmblks 7)(uordblks 8)"
        "(fordblks 9)(keepcost -10))";
    EXPECT_EQ(mach(Malloc::sexp_of_mallinfo(m)), text);
    EXPECT_EQ(Malloc::mallinfo_of_sexp(parenlib::Sexp::of_string(text)), m);
    // The values 1 to 9 take one byte each; -10 takes the marker 0xff and then 0xf6, its low byte
    // (256 - 10 = 246).
    const bin_test::Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xff, 0xf6};
    EXPECT_EQ(bin_test::dump<Malloc::mallinfo_bin_io>(m), bytes);
    EXPECT_EQ(bin_test::load<Malloc::mallinfo_bin_io>(bytes), m);
}

TEST(Malloc, TuningParametersAsAtomsAndBytes) {
    struct row {
        Malloc::opt o;
        std::string atom;
        uint8_t byte;
    };
    const std::vector<row> rows = {{Malloc::opt::TRIM_THRESHOLD, "TRIM_THRESHOLD", 0},
                                   {Malloc::opt::TOP_PAD, "TOP_PAD", 1},
                                   {Malloc::opt::MMAP_THRESHOLD, "MMAP_THRESHOLD", 2},
                                   {Malloc::opt::MMAP_MAX, "MMAP_MAX", 3},
                                   {Malloc::opt::CHECK_ACTION, "CHECK_ACTION", 4}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.atom);
        EXPECT_EQ(mach(Malloc::sexp_of_opt(r.o)), r.atom);
        EXPECT_EQ(Malloc::opt_of_sexp(parenlib::Sexp::atom(r.atom)), r.o);
        EXPECT_EQ(bin_test::dump<Malloc::opt_bin_io>(r.o), bin_test::Bytes{r.byte});
        EXPECT_EQ(bin_test::load<Malloc::opt_bin_io>({r.byte}), r.o);
    }
}

// The C library takes any value of the five parameters; the sanitizer's allocator, which
// replaces it, refuses every setting.
TEST(Malloc, MalloptAcceptedOrRefusedAsTheAllocatorAnswers) {
#ifdef MALLOC_TEST_SANITIZED_ALLOCATOR
    const std::string expected = "(Failure mallopt)";
#else
    const std::string expected = "no exception";
#endif
    malloc_expect_in_child([&] {
        const auto mallopt = ok_exn(Malloc::mallopt());
        return raised([&] { mallopt(Malloc::opt::TOP_PAD, 64 * 1024); }) == expected;
    });
}

TEST(Malloc, TrimThatFindsNothingToReleaseFails) {
    malloc_expect_in_child([] {
        const auto malloc_trim = ok_exn(Malloc::malloc_trim());
        // The first trim may succeed or fail, so its outcome is ignored; it leaves the second with
        // nothing to release.
        raised([&] { malloc_trim(0); });
        return raised([&] { malloc_trim(0); }) == "(Failure malloc_trim)";
    });
}

TEST(Malloc, StatsGoToStandardError) {
#ifdef MALLOC_TEST_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps no C library statistics";
#endif
    testing::internal::CaptureStderr();
    ok_exn(Malloc::malloc_stats())();
    std::fflush(stderr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("in use bytes"), std::string::npos);
}

TEST(Malloc, HugeBlockCountsInMmappedBytes) {
#ifdef MALLOC_TEST_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator bypasses the C library's counters";
#endif
    const auto mallinfo = ok_exn(Malloc::mallinfo());
    // 3 GiB is 3221225472, above the 32-bit maximum of 2147483647, so a counter cut to 32 bits
    // would fail this test. The pointer is volatile so that the compiler cannot drop the malloc
    // and free pair.
    const int64_t three_gib = int64_t{3} << 30;
    const int64_t before = mallinfo().hblkhd;
    // Never touched, so no page of it is ever backed.
    void* volatile block = std::malloc(static_cast<std::size_t>(three_gib));
    ASSERT_NE(block, nullptr);
    const int64_t during = mallinfo().hblkhd;
    std::free(block);
    EXPECT_GE(during - before, three_gib);
    // The 1 MiB of slack allows for the block's header and the rounding to whole pages.
    EXPECT_LT(during - before, three_gib + (int64_t{1} << 20));
}

}  // namespace
