/*
 * Checks that marshalled values come back unchanged, from memory and over a socket. A block is a
 * 20-byte header, which announces the data length, followed by the data, so a reader can find the
 * end of a block from its header. The plain tests lay blocks in buffers and provoke position and
 * content errors, while the socket tests share a fixture in which descriptor a is written and b is
 * read. Sizes and error texts are spelled out exactly, so a change of format or wording shows up
 * here.
 */
#include "base/plinth/lib/bytes/bigstring_marshal.hpp"

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth {
namespace {

namespace M = Bigstring_marshal;
namespace U = Plinth_unix;
using test::message_of;

// A connected socket pair, closed at the end of the test.
class Bigstring_marshal_sock : public ::testing::Test {
protected:
    void SetUp() override {
        std::tie(a, b) = U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0);
    }
    void TearDown() override {
        U::close(a);
        U::close(b);
    }
    U::File_descr::t a{}, b{};
};

TEST(Bigstring_marshal, BlocksWalkBackToBack) {
    Bigstring::t one = M::marshal(std::string("hello"));
    EXPECT_EQ(Bigstring::length(one), 20 + 6);
    // Bytes 4 to 7 hold the data length in big-endian order: 6, one more than the five characters.
    EXPECT_EQ(Bigstring::to_string(one, {.len = 8}), std::string("\x84\x95\xa6\xbe\0\0\0\x06", 8));
    EXPECT_EQ(M::marshal_data_size(one), 6);

    Bigstring::t all = Bigstring::create(200);
    int64_t pos = 0;
    // marshal_blit returns the number of bytes written, so adding it to pos gives the start of the
    // next block.
    pos += M::marshal_blit(std::string("hello"), all, {.pos = pos});
    pos += M::marshal_blit(int64_t{-7}, all, {.pos = pos});
    pos += M::marshal_blit(std::vector<int64_t>{1, 2, 3}, all, {.pos = pos});
    auto [s, p1] = M::unmarshal_next<std::string>(all, 0);
    auto [n, p2] = M::unmarshal_next<int64_t>(all, p1);
    auto [v, p3] = M::unmarshal_next<std::vector<int64_t>>(all, p2);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(n, -7);
    EXPECT_EQ(v, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(p3, pos);
    // skip is not told the type of the value, yet has to land exactly where unmarshal_next ended.
    EXPECT_EQ(M::skip(all, 0), p1);
    EXPECT_EQ(M::skip(all, p1), p2);
    EXPECT_EQ(M::skip(all, p2), p3);
}

TEST(Bigstring_marshal, PositionErrors) {
    struct Case {
        std::function<void()> f;
        std::string message;
    };
    Bigstring::t short_buf = Bigstring::create(19);
    Bigstring::t header_only = M::marshal(std::string("x"));
    header_only = Bigstring::sub(header_only, {.len = 20});  // announces 2 bytes of data
    // The block is 21 bytes, a header and one data byte. Starting at length - 19 = 2 leaves 19
    // bytes, too few for a header, while length - 21 = 0 is the start of the block.
    Bigstring::t block = M::marshal(true);
    std::vector<Case> cases = {
        {[&] { M::unmarshal<std::string>(short_buf); }, "Bigstring.unmarshal: pos > len - header"},
        {[&] { M::unmarshal<std::string>(header_only); },
         "Bigstring.unmarshal: pos + block_len > len"},
        {[&] { M::unmarshal<bool>(block, -1); }, "Bigstring.unmarshal: pos < 0"},
        {[&] { M::skip(block, -1); }, "Bigstring.skip: pos < 0"},
        {[&] { M::skip(short_buf); }, "Bigstring.skip: pos > len - header"},
        {[&] { M::skip(header_only); }, "Bigstring.skip: pos + block_len > len"},
        {[&] { M::marshal_data_size(block, Bigstring::length(block) - 19); },
         "Bigstring.marshal_data_size"},
        {[&] { M::marshal_data_size(block, -1); }, "Bigstring.marshal_data_size"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(c.f), c.message);
    }
    EXPECT_EQ(M::marshal_data_size(block, Bigstring::length(block) - 21), 1);
}

TEST(Bigstring_marshal, FailuresOfTheBlocks) {
    Bigstring::t small = Bigstring::create(24);
    // The block needs 20 + 6 = 26 bytes and the buffer has 24.
    EXPECT_EQ(message_of<parenlib::Failure>([&] { M::marshal_blit(std::string("hello"), small); }),
              "Marshal.to_buffer: buffer overflow");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                  [&] { M::marshal_blit(std::string("x"), small, {.pos = 20, .len = 10}); }),
              "Bigstring.marshal: length(bstr) < pos + len");
    // Exactly one header long, so the length check passes and the zeroed content is what gets
    // rejected.
    Bigstring::t zeros = Bigstring::create(20);
    std::memset(zeros.data(), 0, 20);
    EXPECT_EQ(message_of<parenlib::Failure>([&] { M::marshal_data_size(zeros); }),
              "Marshal.data_size: bad object");
    EXPECT_EQ(message_of<parenlib::Failure>([&] { M::unmarshal<int64_t>(zeros); }),
              "Marshal.data_size: bad object");
    // Read as another type: a read error or a bad object, never bytes past the block.
    Bigstring::t text = M::marshal(std::string("\x05hello"));
    EXPECT_EQ(test::raised([&] { M::unmarshal<bool>(text); }),
              "(Wirepack.Common.Read_error Bool_code 0)");
    EXPECT_EQ(message_of<parenlib::Failure>([&] { M::unmarshal<int64_t>(text); }),
              "input_value_from_block: bad object");
    Bigstring::t two = M::marshal(std::vector<int64_t>{1, 2});
    EXPECT_THROW(M::unmarshal<std::vector<std::string>>(two), std::exception);
}

TEST_F(Bigstring_marshal_sock, WholeBlocksOverASocket) {
    std::vector<int64_t> big(3000);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<int64_t>(i * 1000);
    }
    // One thread queues three blocks before reading any, so together they must fit in the socket's
    // buffers, or a write would block for good.
    M::marshal_to_fd(a, std::string("first"));
    Or_error::ok_exn(M::marshal_to_sock_no_sigpipe())(a, big);
    M::marshal_to_fd(a, int64_t{42}, {.buf = Bigstring::create(64)});
    EXPECT_EQ(M::unmarshal_from_sock<std::string>(b), "first");
    EXPECT_EQ(M::unmarshal_from_sock<std::vector<int64_t>>(b), big);  // above 4,096 bytes
    // 21 bytes is the tightest fit for 42: the header and one data byte.
    EXPECT_EQ(M::unmarshal_from_sock<int64_t>(b, {.buf = Bigstring::create(21)}), 42);

    // The socket is empty by now, so the buffer size has to be checked before the first read,
    // which would otherwise wait forever.
    EXPECT_EQ(message_of<parenlib::Failure>(
                  [&] { M::unmarshal_from_sock<int64_t>(b, {.buf = Bigstring::create(10)}); }),
              "Bigstring.unmarshal_from_sock: buffer cannot hold header");
    // Fifteen characters need more than the 4 bytes that a 24-byte buffer has left after the
    // header.
    M::marshal_to_fd(a, std::string("too long for it"));
    EXPECT_EQ(message_of<parenlib::Failure>(
                  [&] { M::unmarshal_from_sock<std::string>(b, {.buf = Bigstring::create(24)}); }),
              "Bigstring.unmarshal_from_sock: buffer cannot hold header + data");
}

TEST_F(Bigstring_marshal_sock, AnnouncedHugeBlockIsRefused) {
    Bigstring::t header = M::marshal(std::string());
    // Overwrites the announced data length with 209715200. With the 20 header bytes that makes the
    // 209715220 of the message, and the refusal has to come before the reader waits for data that
    // was not sent.
    Bigstring::detail::store<uint32_t>(header, 4, 200 * 1024 * 1024, true);
    Bigstring::really_write(a, header);
    EXPECT_EQ(message_of<parenlib::Failure>([&] { M::unmarshal_from_sock<std::string>(b); }),
              "Bigstring.unmarshal_from_sock: block too long: 209715220 > 104857600");
}

}  // namespace
}  // namespace plinth
