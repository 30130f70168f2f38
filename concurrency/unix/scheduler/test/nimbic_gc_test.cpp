/*
 * Checks that the printed statistics have one line per field of the base library's statistics, and
 * that finalise hands back the same pointer without keeping the value alive.
 */
#include "concurrency/unix/scheduler/nimbic_gc.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"

namespace nimbic {
namespace {

TEST(Nimbic_gc, StatisticsAreTheBaseUnits) {
    // The process id keeps test processes running at once from sharing a file.
    std::string path = testing::TempDir() + "nimbic_gc_stat_" + std::to_string(::getpid());
    plinth::Out_channel::with_file(
        path, [](const plinth::Out_channel::t& c) { Nimbic_gc::print_stat(c); });
    EXPECT_EQ(plinth::In_channel::read_lines(path).size(),
              plinth::Plinth_gc::Stat::Fields::field_names().size());
    std::remove(path.c_str());
    EXPECT_GE(Nimbic_gc::allocated_bytes(), 0);
}

TEST(Nimbic_gc, FinaliseRegistersNothing) {
    auto value = std::make_shared<int>(3);
    std::weak_ptr<int> seen = value;
    EXPECT_EQ(Nimbic_gc::finalise(value), value);
    // Drops the last owner, so a reference kept by finalise would show.
    value.reset();
    EXPECT_TRUE(seen.expired());
}

}  // namespace
}  // namespace nimbic
