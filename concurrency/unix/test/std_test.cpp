/*
 * Checks, through compile-time assertions and function addresses, what the umbrella namespaces
 * expose. A concept that stays false shows that a blocking call cannot be written through Std,
 * while equal addresses show that a name is the library's own function and not a wrapper around
 * it.
 */
#include "concurrency/unix/std.hpp"

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "concurrency/kernel/std.hpp"
#include "concurrency/unix/import.hpp"

namespace {

namespace Std = nimbic::Nimbic_unix::Std;

// Only the call depends on A. The name itself must be declared for the template to compile, so a
// false result means that the name exists but cannot be called with these types.
template <typename... A>
concept can_open_in = requires(A... a) {
    Std::open_in(a...);
};
template <typename... A>
concept can_output_string = requires(A... a) {
    Std::output_string(a...);
};
template <typename... A>
concept can_seek_large = requires(A... a) {
    Std::LargeFile::seek_in(a...);
};
template <typename... A>
concept can_exit = requires(A... a) {
    Std::exit(a...);
};
template <typename... A>
concept can_print_string = requires(A... a) {
    Std::print_string(a...);
};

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
    EXPECT_EQ(&Std::Unix::socketpair, &nimbic::Unix_syscalls::socketpair);
}

TEST(KernelStd, ShortcutsAreTheKernelsOwn) {
    using namespace nimbic::Nimbic_kernel::Std;
    EXPECT_EQ(&after, &nimbic::Clock::after);
    // The cast selects the overload that takes nothing and returns a const reference; without one
    // the test would not compile.
    EXPECT_EQ(static_cast<const nimbic::Deferred::t<plinth::unit>& (*)()>(&Deferred::unit_),
              &nimbic::Deferred::unit_);
}

TEST(UnixImport, KernelUmbrellaWithOkExnConfigAndDebug) {
    namespace Import = nimbic::Nimbic_unix::Import;
    using job = void (*)();
    EXPECT_EQ(&Import::ok_exn<int>, &plinth::Or_error::ok_exn<int>);
    EXPECT_EQ(&Import::Config::max_num_threads, &nimbic::Config::max_num_threads);
    EXPECT_EQ(&Import::Debug::log_string, &nimbic::Debug::log_string);
    EXPECT_EQ(&Import::after, &nimbic::Clock::after);
    // A type has no address, so the compiler checks identity instead.
    static_assert(std::is_same_v<Import::Pipe::Reader::t<int>, nimbic::Pipe::Reader::t<int>>);
    // The scheduling shortcuts are the kernel's here; the Unix side's umbrella has its own.
    EXPECT_EQ(&Import::schedule<job>, &nimbic::Monitor::schedule<job>);
}

}  // namespace
