// File-system statistics of a path holding a NUL byte: it names no file, where cut at the NUL
// it would name the one before.

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"
#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"
#include "base/plinth/lib/core/or_error.hpp"

namespace plinth_extended {
namespace {

using namespace std::string_literals;

TEST(ExtendedNulNamesTest, FileSystemStatisticsRefuseAPathHoldingANul) {
    const auto statfs = plinth::Or_error::ok_exn(Extended_linux::statfs());
    for (const auto& [call, f] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"statvfs", [] { Extended_unix::statvfs("/\0x"s); }},
             {"statfs", [&] { statfs("/\0x"s); }}}) {
        SCOPED_TRACE(call);
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const plinth::Plinth_unix::Unix_error& e) {
            EXPECT_EQ(e.error(), ENOENT);
            EXPECT_EQ(e.function(), call);
            EXPECT_EQ(e.argument(), "/\0x"s);
        }
    }
}

}  // namespace
}  // namespace plinth_extended
