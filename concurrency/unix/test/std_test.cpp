#include "concurrency/unix/std.hpp"

#include <string>

#include <gtest/gtest.h>

#include "concurrency/kernel/std.hpp"

namespace {

namespace Std = nimbic::Nimbic_unix::Std;

template <typename... A>
concept can_open_in = requires(A... a) { Std::open_in(a...); };
template <typename... A>
concept can_output_string = requires(A... a) { Std::output_string(a...); };
template <typename... A>
concept can_seek_large = requires(A... a) { Std::LargeFile::seek_in(a...); };
template <typename... A>
concept can_exit = requires(A... a) { Std::exit(a...); };
template <typename... A>
concept can_print_string = requires(A... a) { Std::print_string(a...); };

TEST(UnixStd, BlockingChannelOperationsDoNotCompileAndPrintingReachesTheWriters) {
    static_assert(!can_open_in<std::string>);
    static_assert(!can_output_string<int, std::string>);
    static_assert(!can_seek_large<int, int>);
    static_assert(!can_exit<int>);
    static_assert(can_print_string<std::string>);
    // The printing names are the writer-based ones, not look-alikes.
    EXPECT_EQ(&Std::print_string, &nimbic::Nimbic_print::print_string);
    EXPECT_EQ(&Std::Unix::close, &nimbic::Fd::close);
    EXPECT_EQ(&Std::shutdown, &nimbic::Shutdown::shutdown);
}

TEST(KernelStd, ShortcutsAreTheKernelsOwn) {
    using namespace nimbic::Nimbic_kernel::Std;
    EXPECT_EQ(&after, &nimbic::Clock::after);
    EXPECT_EQ(static_cast<const nimbic::Deferred::t<plinth::unit>& (*)()>(&Deferred::unit_),
              &nimbic::Deferred::unit_);
}

}  // namespace
