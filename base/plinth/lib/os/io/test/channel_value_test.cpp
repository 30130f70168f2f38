/*
 * Checks how typed values pass through channels as blocks, each a 20-byte header followed by its
 * data. Values written by output_value are read back in order with the matching types, and a clean
 * end gives nullopt. Hand-made files then hold damaged, oversized or mistyped blocks, for which
 * the exact failure text is compared. The reader does not learn the type from the caller's
 * mistake: asking for the wrong one is a failure.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/marshal_block.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"

namespace plinth {
namespace {

using test::message_of;

// A block header announcing `data_len` bytes.
std::string value_header(uint32_t data_len) {
    std::string h("\x84\x95\xa6\xbe", 4);
    // Puts the length in big-endian order, high byte first, each cast keeping the low eight bits;
    // 6 becomes 0, 0, 0, 6. Twelve zero bytes then fill the header to 20.
    for (int shift = 24; shift >= 0; shift -= 8) {
        h.push_back(static_cast<char>(data_len >> shift));
    }
    return h + std::string(12, '\0');
}

// The bytes of one block without a channel, so that tests can cut them short or join them.
template <typename T>
std::string block_bytes(const T& v) {
    const parenlib::Bigstring::t b = Marshal_block::block(v);
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}

class Channel_values : public test::Scratch_dir {};

TEST_F(Channel_values, ValuesWrittenAreReadBackInOrderThenTheEnd) {
    const std::string p = path("values");
    const std::string big(100000, 'x');
    Out_channel::with_file(p, [&big](const Out_channel::t& c) {
        Out_channel::output_value(c, std::string("hello"));
        Out_channel::output_value(c, int64_t{-7});
        Out_channel::output_value(c, std::vector<int64_t>{1, 2, 3});
        Out_channel::output_value(c, big);
        Out_channel::output_value(c, std::string());
    });
    // The block of the byte buffers: magic number, then the data length big-endian.
    EXPECT_EQ(In_channel::read_all(p).substr(0, 8), std::string("\x84\x95\xa6\xbe\0\0\0\x06", 8));
    In_channel::with_file(p, [&big](const In_channel::t& c) {
        EXPECT_EQ(In_channel::unsafe_input_value<std::string>(c), "hello");
        EXPECT_EQ(In_channel::unsafe_input_value<int64_t>(c), -7);
        EXPECT_EQ(In_channel::unsafe_input_value<std::vector<int64_t>>(c),
                  (std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(In_channel::unsafe_input_value<std::string>(c), big);
        // A stored empty string is a value and must differ from the end of the file, which the
        // next two reads report, the second showing that the end is stable.
        EXPECT_EQ(In_channel::unsafe_input_value<std::string>(c), "");
        EXPECT_EQ(In_channel::unsafe_input_value<std::string>(c), std::nullopt);
        EXPECT_EQ(In_channel::unsafe_input_value<std::string>(c), std::nullopt);
    });
}

TEST_F(Channel_values, BadBlocksFailAndEmptyFilesEnd) {
    const std::string hello = block_bytes(std::string("hello"));
    struct row {
        std::string name;
        std::string contents;
        std::function<void(const In_channel::t&)> read;
        std::string message;
    };
    auto as_string = [](const In_channel::t& c) { In_channel::unsafe_input_value<std::string>(c); };
    // The limit counts the header: 104857600 - 19 + 20 is one byte too many. The largest length
    // gives 4294967295 + 20, a sum that must not wrap in 32 bits. The "hello" block is 26 bytes,
    // so 7 cuts its header and 23 leaves three of its six data bytes. The 50000000 is under the
    // limit, so that row fails for missing data instead.
    const row rows[] = {
        {"a header over the limit, with no data", value_header(100 * 1024 * 1024 - 19), as_string,
         "input_value: block too long: 104857601 > 104857600"},
        {"the largest header", value_header(0xFFFFFFFF), as_string,
         "input_value: block too long: 4294967315 > 104857600"},
        {"part of a header", hello.substr(0, 7), as_string, "input_value: truncated object"},
        {"part of the data", hello.substr(0, 23), as_string, "input_value: truncated object"},
        {"a header with data far beyond the end", value_header(50000000) + "ab", as_string,
         "input_value: truncated object"},
        {"an unknown magic number", std::string(26, '\0'), as_string, "input_value: bad object"},
        {"a block of another type", hello,
         [](const In_channel::t& c) { In_channel::unsafe_input_value<int64_t>(c); },
         "input_value_from_block: bad object"},
    };
    int n = 0;
    for (const row& r : rows) {
        const std::string p = path("bad" + std::to_string(++n));
        Out_channel::write_all(p, r.contents);
        EXPECT_EQ(message_of<parenlib::Failure>([&] { In_channel::with_file(p, r.read); }),
                  r.message)
            << r.name;
    }
    // No bytes at all is an ordinary end, unlike the partial header above, which is a failure.
    const std::string empty = path("empty");
    Out_channel::write_all(empty, "");
    EXPECT_EQ(
        In_channel::with_file(
            empty, [](const In_channel::t& c) { return In_channel::unsafe_input_value<bool>(c); }),
        std::nullopt);
}

TEST_F(Channel_values, ABlockReadAsAnotherTypeIsConsumed) {
    const std::string p = path("two");
    Out_channel::write_all(p, block_bytes(std::string("hello")) + block_bytes(int64_t{42}));
    In_channel::with_file(p, [](const In_channel::t& c) {
        EXPECT_EQ(
            message_of<parenlib::Failure>([&c] { In_channel::unsafe_input_value<int64_t>(c); }),
            "input_value_from_block: bad object");
        // The failed read must have taken the whole first block, data included, or this one would
        // start inside it and not find 42.
        EXPECT_EQ(In_channel::unsafe_input_value<int64_t>(c), 42);
    });
}

}  // namespace
}  // namespace plinth
