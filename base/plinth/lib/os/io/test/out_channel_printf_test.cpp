#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"

namespace plinth {
namespace {

class OutChannelPrintfTest : public test::Scratch_dir {};

TEST_F(OutChannelPrintfTest, FormatsOntoTheChannel) {
    const std::string file = path("out");
    const Out_channel::t oc = Out_channel::create(file);
    Out_channel::output_string(oc, "<");
    Plinth_printf::fprintf(oc, "%s=%d", "x", 1);
    const Out_channel::t* seen = nullptr;
    Plinth_printf::kfprintf([&seen](const Out_channel::t& c) { seen = &c; }, oc, ";%.1f>", 2.25);
    EXPECT_EQ(seen, &oc);
    // The flush directive puts the buffered text in the file before the close.
    Plinth_printf::fprintf(oc, "%s%!", "|");
    EXPECT_EQ(In_channel::read_all(file), "<x=1;2.2>|");
    Out_channel::close(oc);
    EXPECT_EQ(In_channel::read_all(file), "<x=1;2.2>|");
    // The channel's own failure: it is closed.
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&oc] { Plinth_printf::fprintf(oc, "x"); }),
              "Bad file descriptor");
}

}  // namespace
}  // namespace plinth
