/*
 * Drives a growable byte buffer through its whole surface and checks contents, capacity and exact
 * error texts. Buffers start small (1 to 16 bytes), so that additions force reallocation and the
 * capacity can be compared with worked numbers. Failing calls are followed by a look at the buffer
 * or the destination, since what a failed call leaves behind is part of the contract. The channel
 * cases push bytes through real pipes within one thread, so the data must fit the pipe and a
 * writer must be closed or flushed before the read that depends on it.
 */
#include "base/plinth/lib/bytes/bigbuffer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth {
namespace {

using test::message_of;

TEST(Bigbuffer, GrowthFollowsCapacityPlusAdded) {
    // Zero and negative sizes are raised to a capacity of 1. The first byte fits; the second needs
    // room, and the new capacity is twice the old one plus the bytes added: (1 + 1) * 2 = 4.
    for (int64_t n : {0, -3}) {
        Bigbuffer::t b = Bigbuffer::create(n);
        EXPECT_EQ(b.capacity, 1);
        Bigbuffer::add_char(b, 'a');
        EXPECT_EQ(b.capacity, 1);
        Bigbuffer::add_char(b, 'b');
        EXPECT_EQ(b.capacity, 4);
    }
    Bigbuffer::t b = Bigbuffer::create(16);
    Bigbuffer::add_string(b, std::string(20, 'x'));
    // (16 + 20) * 2 = 72: the added length counts in full, even though 20 bytes would fit in much
    // less.
    EXPECT_EQ(b.capacity, 72);
    Bigbuffer::t c = Bigbuffer::create(4);
    Bigbuffer::add_string(c, "abc");
    Bigbuffer::add_string(c, "de");
    // Length 3 plus 2 exceeds 4, so the capacity becomes (4 + 2) * 2 = 12.
    EXPECT_EQ(c.capacity, 12);
    // Source and destination are the same buffer. Its 5 bytes double to 10, which still fits in
    // 12.
    Bigbuffer::add_buffer(c, c);
    EXPECT_EQ(Bigbuffer::contents(c), "abcdeabcde");
    Bigbuffer::Printf::bprintf(c, "-%d-%s", 7, "x");
    EXPECT_EQ(Bigbuffer::contents(c), "abcdeabcde-7-x");
    EXPECT_EQ(Bigstring::to_string(Bigbuffer::big_contents(c)), "abcdeabcde-7-x");
    // This view spans the whole capacity, including bytes past the length, whereas `big_contents`
    // stops at the length.
    EXPECT_EQ(Bigbuffer::volatile_contents(c).length(), c.capacity);
}

TEST(Bigbuffer, ClearResetAndReading) {
    Bigbuffer::t b = Bigbuffer::create(2);
    Bigbuffer::add_string(b, "hello");
    int64_t grown = b.capacity;
    Bigbuffer::clear(b);
    EXPECT_EQ(Bigbuffer::contents(b), "");
    // Clearing drops the length but keeps the grown storage; `reset` below goes back to the 2
    // bytes asked for at creation.
    EXPECT_EQ(b.capacity, grown);
    Bigbuffer::add_string(b, "hello");
    EXPECT_EQ(Bigbuffer::nth(b, 4), 'o');
    EXPECT_EQ(Bigbuffer::sub(b, 0, 5), "hello");
    // Bounds follow the length, not the capacity: index 5 is refused at length 5, and so is the
    // range 1 + 5 = 6.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Bigbuffer::nth(b, 5); }),
              "Bigbuffer.nth");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Bigbuffer::sub(b, 1, 5); }),
              "Bigbuffer.sub");
    EXPECT_EQ(
        message_of<parenlib::Invalid_argument>([&] { Bigbuffer::add_substring(b, "abc", 2, 2); }),
        "Bigbuffer.add_substring");
    // The buffer is now "hellobc", 7 bytes. From position 4 the default length takes "obc", which
    // lands at 1 in the destination.
    Bigbuffer::add_substring(b, "abc", 1, 2);
    std::string dst = "......";
    Bigbuffer::blit(b, dst, {.src_pos = 4, .dst_pos = 1});
    EXPECT_EQ(dst, ".obc..");
    EXPECT_EQ(
        message_of<parenlib::Invalid_argument>([&] { Bigbuffer::blit(b, dst, {.src_pos = 8}); }),
        "Start position after the end: 8 > 7");
    // Position plus length would overflow here. The range must still be refused, with the
    // destination unchanged, rather than wrap to a negative end and pass.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                  [&] { Bigbuffer::blit(b, dst, {.src_len = 1, .dst_pos = INT64_MAX}); }),
              "blit_bigstring_string: pos (9223372036854775807) + len (1) > total_len (6)");
    EXPECT_EQ(dst, ".obc..");
    Bigbuffer::reset(b);
    EXPECT_EQ(b.capacity, 2);
    EXPECT_EQ(Bigbuffer::length(b), 0);
}

TEST(Bigbuffer, AddSubstitute) {
    auto upper = [](const std::string& s) {
        std::string u = s;
        // The parameter is unsigned because `toupper` is undefined for negative values, which a
        // plain char holding \xE9 can have.
        std::transform(u.begin(), u.end(), u.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        return u;
    };
    struct row {
        std::string tmpl;
        std::string expected;
    };
    // Nested brackets are matched, so "$(a(b)c)d" looks up "a(b)c". The byte right after '$' joins
    // the name even when it is '-'. A backslash is held until the next byte is seen: before '$' it
    // is dropped and the '$' is literal, and at the end of the template it disappears. The last
    // expected text is split in two literals because a hex escape would swallow the letters C, A
    // and F.
    for (const row& r : std::vector<row>{{"a$b c", "aB c"},
                                         {"$ab-c", "AB-c"},
                                         {"$(a(b)c)d", "A(B)Cd"},
                                         {"${x}y", "Xy"},
                                         {"$-x", "-X"},
                                         {"\\$x", "$x"},
                                         {"ab\\", "ab"},
                                         {"\\\\b", "\\\\\\b"},
                                         {"caf\xE9$caf\xE9!", "caf\xE9"
                                                              "CAF\xE9!"}}) {
        Bigbuffer::t b = Bigbuffer::create(1);
        Bigbuffer::add_substitute(b, upper, r.tmpl);
        EXPECT_EQ(Bigbuffer::contents(b), r.expected) << r.tmpl;
    }
    Bigbuffer::t b = Bigbuffer::create(1);
    // Text before the bad reference has already been appended when the error is raised, so "abc"
    // stays; the unclosed bracket below likewise leaves "x".
    EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                  [&] { Bigbuffer::add_substitute(b, upper, "abc$"); }),
              "index out of bounds");
    EXPECT_EQ(Bigbuffer::contents(b), "abc");
    Bigbuffer::clear(b);
    EXPECT_THROW(Bigbuffer::add_substitute(b, upper, "x$(ab"), parenlib::Not_found);
    EXPECT_EQ(Bigbuffer::contents(b), "x");
}

TEST(Bigbuffer, Channels) {
    namespace U = Plinth_unix;
    auto [r, w] = U::pipe();
    Bigstring::really_write(w, Bigstring::of_string("hello world"));
    // With the write end closed, asking for more than remains meets end of file instead of
    // blocking.
    U::close(w);
    In_channel::t in = U::in_channel_of_fd(r);
    Bigbuffer::t b = Bigbuffer::create(4);
    Bigbuffer::add_string(b, ">");
    Bigbuffer::add_channel(b, in, 0);
    EXPECT_EQ(Bigbuffer::contents(b), ">");
    Bigbuffer::add_channel(b, in, 5);
    EXPECT_EQ(Bigbuffer::contents(b), ">hello");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Bigbuffer::add_channel(b, in, -1); }),
              "Bigbuffer.add_channel");
    // Only 6 bytes are left: the length stays as it was.
    EXPECT_THROW(Bigbuffer::add_channel(b, in, 7), Bigstring::IOError);
    EXPECT_EQ(Bigbuffer::contents(b), ">hello");
    // Room for that many more bytes is an allocation that cannot be made.
    EXPECT_THROW(Bigbuffer::add_channel(b, in, INT64_MAX), std::bad_alloc);
    EXPECT_EQ(Bigbuffer::contents(b), ">hello");
    In_channel::close(in);

    auto [r2, w2] = U::pipe();
    Out_channel::t out = U::out_channel_of_fd(w2);
    Bigbuffer::output_buffer(out, b);
    // Closing flushes the channel; without it the read below would wait for bytes still held in
    // memory.
    Out_channel::close(out);
    Bigstring::t got = Bigstring::create(6);
    Bigstring::really_read(r2, got);
    EXPECT_EQ(Bigstring::to_string(got), ">hello");
    U::close(r2);
}

TEST(Bigbuffer, FormattedOutput) {
    Bigbuffer::t b = Bigbuffer::create(2);
    Bigbuffer::Format::formatter f = Bigbuffer::Format::formatter_of_buffer(b);
    // Start 1 and length 3 select "abc" without the angle brackets.
    f.output("<abc>", 1, 3);
    f.flush();
    Bigbuffer::Format::bprintf(b, "[%d|%s]", 42, "x");
    // Width 5 pads "3.14" with one space, giving a total length of 3 + 6 + 5 = 14.
    Bigbuffer::Printf::bprintf(b, "%5.2f", 3.14159);
    EXPECT_EQ(Bigbuffer::contents(b), "abc[42|x] 3.14");
    // The range ends at 3 in a 2-byte text. The error carries the name of `add_substring`, and
    // nothing is appended.
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { f.output("ab", 1, 2); }),
              "Bigbuffer.add_substring");
    EXPECT_EQ(Bigbuffer::length(b), 14);
}

}  // namespace
}  // namespace plinth
