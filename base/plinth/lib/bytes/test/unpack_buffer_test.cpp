/*
 * Feeds bytes to a buffer in chunks of many sizes and checks the values that its unpacker takes
 * out of them. Most tests use either the small unpacker built here, which cuts fixed-size pieces,
 * or the wirepack one, which reads bodies behind an 8-byte length header. Each round is a feed
 * followed by an unpack, which yields a queue of values or an error; after an error the buffer is
 * dead and keeps answering with that error. A few tests write the position and length in the
 * buffer's state directly to reach conditions that feeding does not produce.
 */
#include "base/plinth/lib/bytes/unpack_buffer.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using testing_matchers::IsOk;

namespace Unpacker = Unpack_buffer;
using parenlib::Sexp::to_string_mach;
using Pieces = Unpacker::t<std::string, std::string>;

// Pieces of k bytes; the bytes of an incomplete piece are taken into the partial state.
Unpacker::Unpack_one::t<std::string, std::string> pieces(int64_t k) {
    // Both pos and len are dereferenced without a test, so this unpacker relies on the buffer
    // passing them each time.
    return [k](const std::optional<std::string>& partial, std::optional<int64_t> pos,
               std::optional<int64_t> len,
               const Bigstring::t& buf) -> Unpack_one::result<std::string, std::string> {
        std::string have = partial.value_or("");
        int64_t need = k - static_cast<int64_t>(have.size());
        // All the available bytes move into the partial state and are reported as consumed, so the
        // buffer must not offer them again. With k = 4 and "ab" available, the partial state
        // becomes "ab" and 2 is reported.
        if (*len < need) {
            return Unpack_one::Not_enough_data<std::string>{
                have + Bigstring::to_string(buf, {.pos = *pos, .len = *len}), *len};
        }
        // Only the bytes taken in this call are reported, not k: with "ab" already held and "cdef"
        // available, the piece is "abcd" and the amount is 2.
        return Unpack_one::Ok<std::string>{
            have + Bigstring::to_string(buf, {.pos = *pos, .len = need}), need};
    };
}

template <typename V>
std::vector<V> drain(Plinth_queue::t<V>& q) {
    std::vector<V> out;
    // The loop tests whether dequeue gave a value, not the value itself, so a queued 0 does not
    // end it early.
    while (auto v = Plinth_queue::dequeue(q)) {
        out.push_back(std::move(*v));
    }
    return out;
}

// The expectation does not stop the test, so an error gives an empty vector here instead of a read
// of a value that is absent.
template <typename V, typename P>
std::vector<V> unpack_ok(Unpacker::t<V, P>& b) {
    auto r = Unpacker::unpack(b);
    EXPECT_THAT(r, IsOk());
    return r.is_ok() ? drain(r.ok_value()) : std::vector<V>{};
}

// A success gives "ok", so an error that fails to appear shows up as a plain text mismatch.
template <typename V, typename P>
std::string error_of(const Or_error::t<P>& r) {
    return r.is_error() ? to_string_mach(Error::sexp_of_t(r.error_value())) : "ok";
}

// Puts the body's size in front as eight bytes, lowest byte first. A one-byte body gives nine
// bytes: the size 1, seven zeros, then the body.
std::string frame(const std::string& body) {
    std::string h(8, '\0');
    uint64_t n = body.size();
    for (int i = 0; i < 8; ++i) {
        h[i] = static_cast<char>(n >> (8 * i));
    }
    return h + body;
}

std::string text_of(const Pieces& b) {
    return to_string_mach(
        Unpacker::sexp_of_t(parenlib::Conv::sexp_of_string, parenlib::Conv::sexp_of_string, b));
}

TEST(Unpack_buffer, FreshBufferIsEmptyAndUnpacksNothing) {
    Pieces b = Unpacker::create(pieces(3));
    EXPECT_TRUE(Unpacker::is_empty(b).ok_value());
    EXPECT_TRUE(unpack_ok(b).empty());
    EXPECT_TRUE(Unpacker::is_empty(b).ok_value());
    ASSERT_THAT(Unpacker::feed_string(b, "ab"), IsOk());
    EXPECT_TRUE(unpack_ok(b).empty());
    // The unpacker took both bytes into its partial state, so they print there while the storage
    // has nothing unconsumed and pos is back at 0.
    EXPECT_EQ(text_of(b),
              "((state(Alive((partial_unpack(ab))(unpack_one <opaque>)(buf\"\")(pos 0)(len 0)))))");
}

// The printed buffer holds the unconsumed bytes only, never bytes consumed or not yet written.
TEST(Unpack_buffer, PrintsOnlyUnconsumedBytes) {
    struct Case {
        const char* name;
        std::function<void(Pieces&)> steps;
        std::string text;
    };
    // The partial state is empty in every expected text because these cases never call unpack.
    auto alive = [](const std::string& fields) {
        return "((state(Alive((partial_unpack())(unpack_one <opaque>)" + fields + "))))";
    };
    // Writes the state behind the buffer's back, which lets the last two cases print a buffer that
    // breaks its own invariant.
    auto at = [](Pieces& b, int64_t pos, int64_t len) {
        auto& a = std::get<Unpacker::Alive<std::string, std::string>>(b.state).a;
        a.pos = pos;
        a.len = len;
    };
    // The bytes shown are cut to what the storage holds, but pos and len print as they are. With
    // "ab" stored, pos 1 and len 5 show just "b" and still print 5; negative values show no bytes
    // at all.
    std::vector<Case> cases = {
        {"fresh", [](Pieces&) {}, alive("(buf\"\")(pos 0)(len 0)")},
        // The buffer has grown to 4 bytes; the last was never written.
        {"grown",
         [](Pieces& b) {
             ASSERT_THAT(Unpacker::feed_string(b, "ab"), IsOk());
             ASSERT_THAT(Unpacker::feed_string(b, "c"), IsOk());
         },
         alive("(buf abc)(pos 0)(len 3)")},
        {"consumed in front",
         [&](Pieces& b) {
             ASSERT_THAT(Unpacker::feed_string(b, "abcd"), IsOk());
             at(b, 1, 2);
         },
         alive("(buf bc)(pos 1)(len 2)")},
        {"past the end",
         [&](Pieces& b) {
             ASSERT_THAT(Unpacker::feed_string(b, "ab"), IsOk());
             at(b, 1, 5);
         },
         alive("(buf b)(pos 1)(len 5)")},
        {"negative",
         [&](Pieces& b) {
             ASSERT_THAT(Unpacker::feed_string(b, "ab"), IsOk());
             at(b, -1, -1);
         },
         alive("(buf\"\")(pos -1)(len -1)")},
    };
    for (const Case& c : cases) {
        Pieces b = Unpacker::create(pieces(5));
        c.steps(b);
        EXPECT_EQ(text_of(b), c.text) << c.name;
    }
}

// Every piece size against every chunk size: the pieces come out whole, in order.
TEST(Unpack_buffer, PiecesComeOutWholeWhateverTheChunking) {
    // The flag is global to the process, so its former value is kept to be put back after the
    // loops.
    bool saved = Unpacker::debug;
    Unpacker::debug = true;
    // The input is ten pieces long, so nothing may be left over at the end. The chunk size runs
    // from one byte to the whole input: for k = 3 and chunk 7, the 30 bytes arrive as four chunks
    // of 7 and one of 2.
    for (int64_t k = 1; k <= 5; ++k) {
        std::string input;
        for (int64_t i = 0; i < 10 * k; ++i) {
            // Neighbouring bytes always differ, so two of them changing places would show in the
            // joined text.
            input.push_back(static_cast<char>('a' + i % 26));
        }
        for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
            Pieces b = Unpacker::create(pieces(k));
            std::vector<std::string> got;
            for (size_t at = 0; at < input.size(); at += chunk) {
                ASSERT_THAT(Unpacker::feed_string(
                                b, input,
                                {.pos = static_cast<int64_t>(at),
                                 .len = static_cast<int64_t>(std::min(chunk, input.size() - at))}),
                            IsOk());
                for (std::string& v : unpack_ok(b)) {
                    got.push_back(std::move(v));
                }
            }
            std::string joined;
            // Joining alone would hide a piece cut in the wrong place, so each size is checked as
            // well.
            for (const std::string& v : got) {
                EXPECT_EQ(static_cast<int64_t>(v.size()), k);
                joined += v;
            }
            EXPECT_EQ(joined, input) << "k " << k << " chunk " << chunk;
            EXPECT_TRUE(Unpacker::is_empty(b).ok_value());
        }
    }
    Unpacker::debug = saved;
}

// A buffer counts as empty only when it has neither unconsumed bytes nor a partial state.
TEST(Unpack_buffer, PendingPartialStateIsNotEmpty) {
    Pieces b = Unpacker::create(pieces(4));
    ASSERT_THAT(Unpacker::feed(b, Bigstring::of_string("ab")), IsOk());
    EXPECT_FALSE(Unpacker::is_empty(b).ok_value());
    EXPECT_TRUE(unpack_ok(b).empty());
    EXPECT_FALSE(Unpacker::is_empty(b).ok_value());  // the two bytes are in the partial state now
    // Two of these bytes complete "abcd"; the "ef" left over begins the next piece, so the buffer
    // is still not empty.
    ASSERT_THAT(Unpacker::feed_string(b, "cdef"), IsOk());
    EXPECT_EQ(unpack_ok(b), std::vector<std::string>{"abcd"});
    EXPECT_FALSE(Unpacker::is_empty(b).ok_value());
}

// The frame is eight header bytes and one body byte, so the first eight rounds must give no value
// and no error, and the ninth gives 5.
TEST(Unpack_buffer, FramedIntegerFedByteByByte) {
    auto b = Unpacker::create_wirepack(wirepack::Type_class::bin_reader_int);
    std::string bytes = frame("\x05");
    ASSERT_EQ(bytes.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        ASSERT_THAT(Unpacker::feed_string(b, bytes, {.pos = static_cast<int64_t>(i), .len = 1}),
                    IsOk());
        std::vector<int64_t> got = unpack_ok(b);
        EXPECT_EQ(got, i < 8 ? std::vector<int64_t>{} : std::vector<int64_t>{5}) << i;
    }
    EXPECT_TRUE(Unpacker::is_empty(b).ok_value());
}

TEST(Unpack_buffer, FramesSplitAndJoined) {
    auto b = Unpacker::create_wirepack(wirepack::Type_class::bin_reader_string);
    // The body carries its own length byte ahead of the text, so the frame is 8 + 4 = 12 bytes.
    // The first ten end after that length byte and the "a".
    std::string one = frame(std::string("\x03") + "abc");
    ASSERT_THAT(Unpacker::feed_string(b, one.substr(0, 10)),
                IsOk());  // header and part of the body
    EXPECT_TRUE(unpack_ok(b).empty());
    ASSERT_THAT(Unpacker::feed_string(b, one.substr(10)), IsOk());
    EXPECT_EQ(unpack_ok(b), std::vector<std::string>{"abc"});
    // Two whole frames in one feed must both come out of a single unpack, in order.
    std::string two = frame(std::string("\x01") + "x") + frame(std::string("\x02") + "yz");
    ASSERT_THAT(Unpacker::feed_string(b, two), IsOk());
    EXPECT_EQ(unpack_ok(b), (std::vector<std::string>{"x", "yz"}));
}

// Bad frames kill the buffer; a frame completed before them in the same chunk comes first.
TEST(Unpack_buffer, BadFramesKillTheBuffer) {
    struct Case {
        std::string bytes;
        std::optional<int64_t> max;
        std::string error;
    };
    // Eight FF bytes read as a signed 64-bit integer are -1.
    std::string minus_one(8, '\xff');
    std::string huge = frame("");
    huge[3] = 1;  // 2^24
    // Every case follows a good nine-byte frame, so the bad header starts at 9 and its body at 17.
    // In the third case the header promises two bytes but the integer takes one: the reader stops
    // at 18 where 17 + 2 = 19 was due, which gives the (18 17 2) in the error.
    std::vector<Case> cases = {
        {minus_one, std::nullopt, "(\"invalid data\"(\"negative element length -1\"-1))"},
        {huge, 100, "(\"invalid data\"(\"element length 16777216 exceeds maximum 100\"16777216))"},
        {frame("\x01\x02"), std::nullopt, "(\"invalid data\"(\"pos_ref <> pos + len\"(18 17 2)))"},
        {std::string(7, '\0') + '\x7f', std::nullopt,
         "(\"unpack error\"(Wirepack.Common.Read_error Int_overflow 9))"},
    };
    for (const Case& c : cases) {
        auto b = Unpacker::create_wirepack(wirepack::Type_class::bin_reader_int,
                                           {.max_element_length = c.max});
        ASSERT_THAT(Unpacker::feed_string(b, frame("\x07") + c.bytes), IsOk());
        // The first unpack succeeds with the value completed before the bad frame and does not
        // mention the error; the next call reports it.
        EXPECT_EQ(unpack_ok(b), std::vector<int64_t>{7});
        auto r = Unpacker::unpack(b);
        EXPECT_EQ(error_of<int64_t>(r), c.error);
        EXPECT_EQ(error_of<bool>(Unpacker::is_empty(b)), c.error);
        // A dead buffer reads no range, not even a bad one.
        EXPECT_EQ(error_of<unit>(Unpacker::feed_string(b, "x", {.pos = 5})), c.error);
        EXPECT_EQ(error_of<int64_t>(Unpacker::unpack(b)), c.error);
    }
}

// A body whose value runs past its frame fails the same way however the bytes arrived: the
// reader never sees the next frame's bytes, nor bytes left in the storage by earlier feeds.
TEST(Unpack_buffer, BodyRunningPastItsFrameFailsAlikeInEveryChunking) {
    // The int code FE wants two more bytes than the one-byte frame holds; the next frame's
    // header supplies them when the frames arrive together.
    const std::string bytes = frame("\x05") + frame("\xfe") + frame("\x06");
    // The frames are nine bytes each, so these sizes deliver all 27 bytes at once, one byte at a
    // time, and one frame at a time.
    for (std::size_t chunk : {bytes.size(), std::size_t{1}, std::size_t{9}}) {
        auto b = Unpacker::create_wirepack(wirepack::Type_class::bin_reader_int);
        std::vector<int64_t> values;
        std::string error = "none";
        // Stops at the first error, since feeding a dead buffer returns that error and would fail
        // the assertion below.
        for (std::size_t at = 0; at < bytes.size() && error == "none"; at += chunk) {
            ASSERT_THAT(Unpacker::feed_string(b, bytes.substr(at, chunk)), IsOk());
            auto r = Unpacker::unpack(b);
            if (r.is_error()) {
                error = error_of<int64_t>(r);
            } else {
                for (int64_t v : drain(r.ok_value())) {
                    values.push_back(v);
                }
            }
        }
        // When all the bytes came in one feed, the only unpack in the loop returned 5 and held the
        // error back, so one more call is needed to see it.
        if (error == "none") {
            error = error_of<int64_t>(Unpacker::unpack(b));
        }
        EXPECT_EQ(values, std::vector<int64_t>{5}) << chunk;
        EXPECT_EQ(error, "(\"unpack error\"Common.Buffer_short)") << chunk;
    }
}

TEST(Unpack_buffer, BadRangeRaisesAndKeepsTheBuffer) {
    Pieces b = Unpacker::create(pieces(2));
    // A bad range is the caller's mistake: it is thrown, not returned, and it does not kill the
    // buffer, as the feed after it shows.
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>(
                  [&] { (void)Unpacker::feed_string(b, "abc", {.pos = 1, .len = -1}); }),
              "Negative length: -1");
    ASSERT_THAT(Unpacker::feed_string(b, "ab"), IsOk());
    EXPECT_EQ(unpack_ok(b), std::vector<std::string>{"ab"});
}

TEST(Unpack_buffer, UnpackerMisbehaviour) {
    using R = Unpack_one::result<std::string, unit>;
    struct Case {
        std::function<R(int64_t)> answer;  // given the unconsumed length
        std::string error;
    };
    // Three bytes are waiting each time, so len + 1 is the 4 in the second error. A finished value
    // must consume at least one byte, or the same bytes could yield values for ever. An exception
    // thrown by the unpacker comes back as an error and does not escape from unpack.
    std::vector<Case> cases = {
        {[](int64_t) {
             return R(Unpack_one::Ok<std::string>{"x", 0});
         },
         "(\"unpack consumed invalid amount\"0)"},
        {[](int64_t len) {
             return R(Unpack_one::Ok<std::string>{"x", len + 1});
         },
         "(\"unpack consumed invalid amount\"4)"},
        {[](int64_t) {
             return R(Unpack_one::Not_enough_data<unit>{unit{}, -1});
         },
         "(\"partial unpack consumed invalid amount\"-1)"},
        {[](int64_t) -> R { throw parenlib::Failure("boom"); }, "(\"unpack error\"(Failure boom))"},
    };
    for (const Case& c : cases) {
        // The answer is copied into the lambda, so the unpacker does not depend on the case
        // object.
        auto b = Unpacker::create<std::string, unit>(
            [f = c.answer](const std::optional<unit>&, std::optional<int64_t>,
                           std::optional<int64_t> len, const Bigstring::t&) { return f(*len); });
        ASSERT_THAT(Unpacker::feed_string(b, "abc"), IsOk());
        EXPECT_EQ(error_of<int64_t>(Unpacker::unpack(b)), c.error);
    }
    // Taking nothing while waiting is fine: the bytes stay buffered.
    auto waiting =
        Unpacker::create<std::string, unit>([](const std::optional<unit>&, std::optional<int64_t>,
                                               std::optional<int64_t>, const Bigstring::t&) {
            return R(Unpack_one::Not_enough_data<unit>{unit{}, 0});
        });
    ASSERT_THAT(Unpacker::feed_string(waiting, "abc"), IsOk());
    EXPECT_TRUE(unpack_ok(waiting).empty());
    EXPECT_EQ((std::get<Unpacker::Alive<std::string, unit>>(waiting.state).a.len), 3);
}

// The value becomes the code of the piece's first letter while the partial state stays a string:
// "ab" gives 'a', and the "c" left over still counts as pending.
TEST(Unpack_buffer, MapTransformsOnlyValues) {
    auto sized = Unpacker::Unpack_one::map(
        pieces(2), [](const std::string& s) { return static_cast<int64_t>(s[0]); });
    auto b = Unpacker::create<int64_t, std::string>(sized);
    ASSERT_THAT(Unpacker::feed_string(b, "abc"), IsOk());
    EXPECT_EQ(unpack_ok(b), std::vector<int64_t>{'a'});
    EXPECT_FALSE(Unpacker::is_empty(b).ok_value());
}

TEST(Unpack_buffer, BrokenInvariantIsReported) {
    Pieces b = Unpacker::create(pieces(3));
    ASSERT_THAT(Unpacker::feed_string(b, "ab"), IsOk());
    EXPECT_TRUE(unpack_ok(b).empty());
    // The unpack has just moved both bytes to the partial state, leaving pos and len at 0, so
    // changing pos alone breaks exactly one rule.
    std::get<Unpacker::Alive<std::string, std::string>>(b.state).a.pos = 1;
    EXPECT_EQ(test::raised([&] { Unpacker::invariant(b); }),
              "(\"invariant failed\"((Failure\"len = 0 implies pos = 0\")((state(Alive((partial_"
              "unpack(<VALUE>))(unpack_one <opaque>)(buf\"\")(pos 1)(len 0)))))))");
    // An end past the integer range is past the buffer's end, not a wrapped-round small one.
    auto& a = std::get<Unpacker::Alive<std::string, std::string>>(b.state).a;
    // Both numbers pass the sign checks, and len is not 0, so only the last check can fail. Adding
    // them would overflow.
    a.pos = std::numeric_limits<int64_t>::max();
    a.len = 1;
    EXPECT_NE(
        test::raised([&] { Unpacker::invariant(b); }).find("(Failure\"pos + len <= length buf\")"),
        std::string::npos);
}

}  // namespace
}  // namespace plinth
