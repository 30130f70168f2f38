#include "concurrency/extra/nimbic_std.hpp"

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"
#include "concurrency/extra/import.hpp"
#include "concurrency/extra/std_start_check.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace {

namespace Std = nimbic::Std;
namespace Import = nimbic::Nimbic_extra::Import;
using job = void (*)();
using deferred_job = nimbic::Deferred::t<int> (*)();

// Whether two names are one function (a plain `==` on them draws a warning).
template <typename F>
constexpr bool same(F* a, F* b) {
    return a == b;
}

// A program that opens the whole library and calls the names two layers export unqualified:
// this compiles only if exactly one layer's names are seen.
namespace program {
using namespace nimbic::Std;
template <typename F, typename D>
concept can_schedule_and_run_within = requires(F f, D d) {
    schedule(f);
    schedule_(d);
    within(f);
    within_(d);
};
template <typename... A>
concept can_open_in = requires(A... a) {
    open_in(a...);
};
// The C library's functions of the umbrella's names are seen beside them here.
template <typename... A>
concept can_exit = requires(A... a) {
    exit(a...);
};
template <typename... A>
concept can_fprintf = requires(A... a) {
    fprintf(a...);
};
template <typename... A>
concept can_printf = requires(A... a) {
    printf(a...);
};
template <typename... A>
concept printf_writes = requires(A... a) {
    { printf(a...) } -> std::same_as<void>;
};
template <typename... A>
concept fprintf_writes = requires(A... a) {
    { fprintf(a...) } -> std::same_as<void>;
};
}  // namespace program

// All checks are made by the compiler.
TEST(NimbicStd, NamesTwoLayersExportAreTheUnixSides) {
    static_assert(program::can_schedule_and_run_within<job, deferred_job>);
    static_assert(same(&Std::schedule<job>, &nimbic::Nimbic_unix::Std::schedule<job>));
    static_assert(
        same(&Std::schedule_<deferred_job>, &nimbic::Nimbic_unix::Std::schedule_<deferred_job>));
    static_assert(same(&Std::within<job>, &nimbic::Nimbic_unix::Std::within<job>));
    static_assert(
        same(&Std::within_<deferred_job>, &nimbic::Nimbic_unix::Std::within_<deferred_job>));
    static_assert(same(&Import::schedule<job>, &nimbic::Nimbic_unix::Std::schedule<job>));
    static_assert(
        same(&Import::within_<deferred_job>, &nimbic::Nimbic_unix::Std::within_<deferred_job>));
}

TEST(NimbicStd, EachLayerIsReachable) {
    // The kernel's modules and shortcuts.
    static_assert(std::is_same_v<Std::Deferred::t<int>, nimbic::Deferred::t<int>>);
    static_assert(std::is_same_v<Std::Deferred::Or_error::t<int>, nimbic::Nimbic_or_error::t<int>>);
    static_assert(std::is_same_v<Std::Ivar::t<int>, nimbic::Ivar::t<int>>);
    static_assert(
        std::is_same_v<Std::One_at_a_time::t<int>, nimbic::Throttle::One_at_a_time::t<int>>);
    static_assert(same(&Std::after, &nimbic::Clock::after));
    static_assert(same(&Std::upon<int, void (*)(const int&)>,
                       &nimbic::Deferred::upon<int, void (*)(const int&)>));
    // The Unix side's, its blocking channel operations still refused.
    static_assert(std::is_same_v<Std::Reader::t, nimbic::Reader::t>);
    static_assert(same(&Std::Work_group::create, &nimbic::Unix_work_group::create));
    static_assert(same(&Std::Scheduler::go, &nimbic::Unix_scheduler::go));
    static_assert(same(&Std::shutdown, &nimbic::Shutdown::shutdown));
    static_assert(same(&Std::Unix::close, &nimbic::Fd::close));
    static_assert(!program::can_open_in<std::string>);
    // The extra layer's.
    static_assert(std::is_same_v<Std::Log::t, nimbic::Log::t>);
    static_assert(std::is_same_v<Std::File_tail::t, nimbic::File_tail::t>);
    static_assert(std::is_same_v<Std::Rpc::Connection::t, nimbic::Rpc::Connection::t>);
    static_assert(same(&Std::Lock_file::create, &nimbic::Lock_file::create));
    static_assert(same(&Std::Tcp_file::Protocol::Open_file::canonicalize,
                       &nimbic::Tcp_file::Protocol::Open_file::canonicalize));
    static_assert(std::is_same_v<Std::Weak_hashtbl::Unit, nimbic::Weak_hashtbl::Unit>);
}

// Under the opened umbrella no call of these names reaches the C library: the printing goes
// to the writers (whose `printf` returns nothing, the C one a count), and the rest do not
// compile. A format alone ties with the C `printf`, so it is refused too.
TEST(NimbicStd, TheCLibraryDoesNotWinUnderTheOpenedUmbrella) {
    static_assert(!program::can_exit<int>);
    static_assert(!program::can_fprintf<std::FILE*, const char*>);
    static_assert(!program::can_fprintf<std::FILE*, const char*, int>);
    static_assert(program::fprintf_writes<nimbic::Writer::t, const char*, int>);
    static_assert(program::printf_writes<const char*, int>);
    static_assert(!program::can_printf<const char*>);
    static_assert(std::is_void_v<decltype(Std::printf("hi\n"))>);
}

TEST(NimbicStd, ExtraModulesSeeTheLowerPackagesAndTheKernelsConfiguration) {
    static_assert(same(&Import::ok_exn<int>, &plinth::Or_error::ok_exn<int>));
    static_assert(same(&Import::Config::max_num_threads, &nimbic::Config::max_num_threads));
    static_assert(same(&Import::Debug::log_string, &nimbic::Debug::log_string));
    static_assert(std::is_same_v<Import::Pipe::Reader::t<int>, nimbic::Pipe::Reader::t<int>>);
    static_assert(std::is_same_v<Import::Writer::t, nimbic::Writer::t>);
}

// The check reads the process's scheduler: each case runs in a fresh child.
struct Start_check : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Start_check, PassesWhileNoSchedulerExists) {
    EXPECT_EXIT(
        {
            nimbic::Std_start_check::run();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Start_check, FailsAtItsPositionOnceTheSchedulerExists) {
    EXPECT_EXIT(
        {
            nimbic::Unix_scheduler::the_one_and_only(false);
            try {
                nimbic::Std_start_check::run();
            } catch (const parenlib::Assert_failure& e) {
                std::fputs(e.what(), stderr);
                std::_Exit(3);
            }
            std::_Exit(4);
        },
        testing::ExitedWithCode(3), "^\\(Assert_failure std 6 0\\)$");
}

}  // namespace
