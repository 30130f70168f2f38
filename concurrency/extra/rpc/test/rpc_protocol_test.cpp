/*
 * Pins the bytes that RPC messages, headers, stream payloads and errors take on the wire, and the
 * text that headers, ids and handshake errors take as s-expressions. Small builders make one echo
 * query and its responses; tables pair a value with its expected hexadecimal, and chosen entries
 * are decoded again. Malformed input goes through a helper that turns the exception raised into a
 * string, so one comparison covers both the error code and its position. Version negotiation is
 * checked from both sides. Everything works on buffers in memory, with no connection or scheduler.
 */
#include "concurrency/extra/rpc/rpc_protocol.hpp"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/rpc/rpc_handshake_error.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"

namespace nimbic::Rpc {
namespace {

namespace P = Protocol;
using test::bytes;
using test::hex;

// Tag "echo", version 1 and query id 1, in that order; the values are small enough to take one
// byte each in the frame.
P::Message::t query_echo_hi() {
    return P::Message::Query{
        {"echo", 1, 1,
         wirepack::Utils::bin_dump(wirepack::Type_class::bin_writer_string, std::string("hi"))}};
}
// Id 1 is the id that query_echo_hi sends, the number that ties an answer to its query.
P::Message::t response(P::Rpc_result::t<P::Bigstring> data) {
    return P::Message::Response{{1, std::move(data)}};
}
// The payload is itself an encoded string, 02 68 69. A message that carries it as a Bigstring puts
// its own length in front, which gives 03 02 68 69.
P::Bigstring hi() {
    return wirepack::Utils::bin_dump(wirepack::Type_class::bin_writer_string, std::string("hi"));
}

TEST(RpcProtocol, TagWordsAreTheNameHashes) {
    // The hash multiplies by 223 and adds the next byte: "Ok" is 79 * 223 + 107 = 17724. On the
    // wire the word is twice the hash plus one, little-endian: 35449 is 0x8A79, the 79 8A 00 00 of
    // the payload test below. A changed hash would therefore change the bytes peers exchange.
    const std::vector<std::pair<const char*, int64_t>> cases = {{"Version", -901574920},
                                                                {"Query", -250086680},
                                                                {"Abort", 774323088},
                                                                {"Ok", 17724},
                                                                {"Eof", 3456156}};
    for (const auto& [name, h] : cases) {
        EXPECT_EQ(wirepack::Encoding::hash_variant(name), h) << name;
    }
}

// Each frame written with its length header, and read back to the same bytes.
TEST(RpcProtocol, FramesOfTheWire) {
    struct frame_case {
        const char* what;
        // A function, so that a frame can be built afresh both for the comparison and for the
        // reading back.
        std::function<P::Bigstring()> framed;
        std::string hex;
    };
    // The inner lambda holds its own copy of the message, which must outlive this call because the
    // table runs it later.
    auto message = [](P::Message::t m) {
        return [m] {
            return wirepack::Utils::bin_dump(P::Message::Bin_io::bin_writer_t, m, {.header = true});
        };
    };
    // The first 8 bytes are the body's length, little-endian, not counting themselves. For the
    // query, 0C is 12: message tag 01, "echo" with its length (5 bytes), version, id, then the
    // payload with its length (4 bytes). In a response the byte after the id is 00 for Ok and 01
    // for Error. The loop below picks entries by index, so their order matters.
    const std::vector<frame_case> cases = {
        {"heartbeat", message(P::Message::Heartbeat{}), "01 00 00 00 00 00 00 00 00"},
        {"header [1]",
         [] {
             // The header is a list of versions: a count of 1, then version 1.
             return wirepack::Utils::bin_dump(Header::bin_t.writer, Header::local(),
                                              {.header = true});
         },
         "02 00 00 00 00 00 00 00 01 01"},
        {"query echo hi", message(query_echo_hi()),
         "0C 00 00 00 00 00 00 00 01 04 65 63 68 6F 01 01 03 02 68 69"},
        {"response hi", message(response(plinth::Result::Ok(hi()))),
         "07 00 00 00 00 00 00 00 02 01 00 03 02 68 69"},
        {"response unimplemented",
         message(response(plinth::Result::Error(
             P::Rpc_error::t(P::Rpc_error::Unimplemented_rpc{"echo", P::Rpc_error::Version{1}})))),
         "0E 00 00 00 00 00 00 00 02 01 01 04 04 65 63 68 6F F1 1D 86 94 01"},
    };
    for (const auto& c : cases) {
        P::Bigstring b = c.framed();
        EXPECT_EQ(hex(b), c.hex) << c.what;
    }
    // Read back: the message after the 8-byte length.
    for (std::size_t i : {0, 2, 3, 4}) {
        P::Bigstring b = cases[i].framed();
        int64_t pos = 8;
        P::Message::t m = P::Message::Bin_io::bin_read_t(b, pos);
        // The reader must stop exactly at the end; a shorter or longer read would put the next
        // frame out of step.
        EXPECT_EQ(pos, b.length()) << cases[i].what;
        EXPECT_EQ(
            hex(wirepack::Utils::bin_dump(P::Message::Bin_io::bin_writer_t, m, {.header = true})),
            cases[i].hex);
    }
    // The header entry is left out of the loop above because it is not a Message and needs its own
    // reader.
    P::Bigstring h = bytes("02 00 00 00 00 00 00 00 01 01");
    int64_t pos = 8;
    EXPECT_EQ(P::Header::Bin_io::bin_read_t(h, pos), Header::t{1});
}

TEST(RpcProtocol, PayloadBytes) {
    using Initial = P::Stream_initial_message::t<std::string, std::string>;
    struct payload_case {
        const char* what;
        // Already encoded, unlike the frames above, so the reads after the loop can use these
        // buffers directly.
        P::Bigstring written;
        std::string hex;
    };
    // The Bin_io object serves to pick the type's writer. No length header is asked for, so the
    // bytes are the value alone.
    auto dump = [](const auto& bin_io, const auto& v) {
        return wirepack::Utils::bin_dump(bin_io.bin_writer_t, v);
    };
    // Polymorphic variants start with a four-byte hash word, ordinary sums with a one-byte tag.
    // Integers as small as 7 take one byte, while 200 becomes FE followed by C8 00, its 16-bit
    // little-endian form. The initial message holds a typed string rather than a Bigstring, so
    // "hi" has no second length in front. The reads below use entries 1, 4 and 7; keep those
    // positions when adding cases.
    const std::vector<payload_case> cases = {
        {"abort", dump(P::Stream_query::Bin_io{}, P::Stream_query::t(P::Stream_query::Abort{})),
         "21 77 4E 5C"},
        {"query hi",
         dump(P::Stream_query::Bin_io{}, P::Stream_query::t(P::Stream_query::Query{hi()})),
         "D1 F5 2F E2 03 02 68 69"},
        {"eof",
         dump(P::Stream_response_data::Bin_io{},
              P::Stream_response_data::t(P::Stream_response_data::Eof{})),
         "39 79 69 00"},
        {"update hi",
         dump(P::Stream_response_data::Bin_io{},
              P::Stream_response_data::t(P::Stream_response_data::Ok{hi()})),
         "79 8A 00 00 03 02 68 69"},
        {"initial ok hi",
         dump(P::Stream_initial_message::Bin_io<std::string, std::string>{},
              Initial{P::Placeholder_query_id::value(), plinth::Result::Ok(std::string("hi"))}),
         "00 00 02 68 69"},
        {"connection closed",
         dump(P::Rpc_error::Bin_io{}, P::Rpc_error::t(P::Rpc_error::Connection_closed{})), "01"},
        {"unknown id 7",
         dump(P::Rpc_error::Bin_io{}, P::Rpc_error::t(P::Rpc_error::Unknown_query_id{7})), "05 07"},
        {"uncaught boom",
         dump(P::Rpc_error::Bin_io{},
              P::Rpc_error::t(P::Rpc_error::Uncaught_exn{parenlib::Sexp::atom("boom")})),
         "03 00 04 62 6F 6F 6D"},
        {"empty data", dump(P::Query::Bin_io{}, P::Query::t{"", 0, 0, P::Bigstring(0)}),
         "00 00 00 00"},
        {"id 200",
         dump(P::Response::Bin_io{}, P::Response::t{200, plinth::Result::Ok(P::Bigstring(0))}),
         "FE C8 00 00 00"},
        {"tag hi", dump(P::Rpc_tag::Bin_io{}, P::Rpc_tag::of_string("hi")), "02 68 69"},
        {"query id 200", dump(P::Query_id::Bin_io{}, P::Query_id::t{200}), "FE C8 00"},
        {"placeholder id",
         dump(P::Placeholder_query_id::Bin_io{}, P::Placeholder_query_id::value()), "00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(c.written), c.hex) << c.what;
    }
    // Each reader advances pos, so it goes back to 0 before the next buffer.
    int64_t pos = 0;
    auto q = P::Stream_query::Bin_io::bin_read_t(cases[1].written, pos);
    ASSERT_TRUE(std::holds_alternative<P::Stream_query::Query>(q));
    // The outer length 03 is consumed by the reader; the inner string's own length 02 stays in the
    // data.
    EXPECT_EQ(hex(std::get<P::Stream_query::Query>(q).data), "02 68 69");
    pos = 0;
    Initial i = P::Stream_initial_message::Bin_io<std::string, std::string>::bin_read_t(
        cases[4].written, pos);
    EXPECT_EQ(i.placeholder_id, 0);
    EXPECT_EQ(i.initial.ok_value(), "hi");
    pos = 0;
    EXPECT_EQ(P::Rpc_error::Bin_io::bin_read_t(cases[7].written, pos),
              P::Rpc_error::t(P::Rpc_error::Uncaught_exn{parenlib::Sexp::atom("boom")}));
}

// The code and position of the read error that reading `hex` with `read` raises.
template <typename F>
std::string read_error_of(const std::string& text, F read) {
    P::Bigstring b = bytes(text);
    int64_t pos = 0;
    try {
        read(b, pos);
    } catch (const wirepack::Common::Read_error& e) {
        return wirepack::Common::Read_error_code::to_string(e.code()) + " at " +
               std::to_string(e.position());
    } catch (const wirepack::Common::Read_exc& e) {
        // Read_exc wraps another exception, which has to be rethrown to learn its type. An inner
        // exception other than Buffer_short leaves this helper and fails the test.
        try {
            std::rethrow_exception(e.inner());
        } catch (const wirepack::Common::Buffer_short&) {
            return "Buffer_short";
        }
    }
    // Reached when nothing was raised, so input wrongly accepted shows up as a mismatch with the
    // expected error.
    return "read";
}

TEST(RpcProtocol, ReadersRejectWhatTheDeclarationsDoNotAllow) {
    auto message = [](const P::Bigstring& b, int64_t& p) { P::Message::Bin_io::bin_read_t(b, p); };
    auto error = [](const P::Bigstring& b, int64_t& p) { P::Rpc_error::Bin_io::bin_read_t(b, p); };
    auto stream_query = [](const P::Bigstring& b, int64_t& p) {
        P::Stream_query::Bin_io::bin_read_t(b, p);
    };
    auto stream_data = [](const P::Bigstring& b, int64_t& p) {
        P::Stream_response_data::Bin_io::bin_read_t(b, p);
    };
    // For a one-byte sum tag the position reported is the one after the tag, hence 1 for a tag at
    // 0.
    EXPECT_EQ(read_error_of("06", error), "Sum_tag / rpc.Protocol.Rpc_error.t at 1");
    // The word starts at 3, after the tag 04 and the name 01 61, and for hash words the position
    // is the start. F3 in place of F1 still forms a variant word, but of an unknown name; F0 in
    // the next case clears the low bit, so it is no variant word at all.
    EXPECT_EQ(read_error_of("04 01 61 F3 1D 86 94 01", error),
              "Variant / rpc.Protocol.Rpc_error.t at 3");
    EXPECT_EQ(read_error_of("04 01 61 F0 1D 86 94 01", error), "Variant_tag at 3");
    EXPECT_EQ(read_error_of("03", message), "Sum_tag / rpc.Protocol.Message.t at 1");
    // Message tag 02, id 1, then 02 where a result allows 00 or 01.
    EXPECT_EQ(read_error_of("02 01 02", message), "Sum_tag / result.Stable.V1.t at 3");
    // The name claims 4 bytes and 2 remain.
    EXPECT_EQ(read_error_of("01 04 65 63", message), "Buffer_short");
    // This word is Ok, valid for stream response data but not for a stream query; the next case
    // does the reverse with Abort.
    EXPECT_EQ(read_error_of("79 8A 00 00", stream_query),
              "Variant / rpc.Protocol.Stream_query.t at 0");
    EXPECT_EQ(read_error_of("21 77 4E 5C", stream_data),
              "Variant / rpc.Protocol.Stream_response_data.t at 0");
    // This entry point expects a variant tag already read by the caller. Query is a record, so it
    // raises whatever the bytes are, and the error is checked by its code alone.
    auto body_of_query = [](const P::Bigstring& b, int64_t& p) {
        const unsigned char* c = b.data() + p;
        P::Query::Bin_io::bin_read_t__(&c, b.data() + b.length(), 0);
    };
    try {
        // The temporary integer lives until the end of the full expression, long enough for the
        // reference passed to the call.
        body_of_query(bytes("00"), *std::make_unique<int64_t>(0));
        ADD_FAILURE() << "read";
    } catch (const wirepack::Unsafe_read_c::Error& e) {
        EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                  "Variant_wrong_type / rpc.Protocol.Query.t");
    }
}

TEST(RpcProtocol, NegotiateVersion) {
    struct nego_case {
        Header::t peer;
        std::optional<int64_t> agreed;
    };
    // The local header offers version 1 alone, so agreement depends on the peer listing 1;
    // duplicates and order make no difference, and an empty list agrees on nothing.
    const std::vector<nego_case> cases = {
        {{1}, 1},       {{}, std::nullopt}, {{2}, std::nullopt}, {{0, 3}, std::nullopt},
        {{5, 1, 1}, 1}, {{1, 2}, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Header::negotiate_version(Header::local(), c.peer), c.agreed);
        EXPECT_EQ(Header::negotiate_version(c.peer, Header::local()), c.agreed);
    }
    // Both 3 and 7 are common to the two lists, and the higher wins.
    EXPECT_EQ(Header::negotiate_version({3, 1, 7}, {7, 3}), 7);
}

TEST(RpcProtocol, HeaderAndHandshakeErrorSexps) {
    // The versions keep the order given; they are not sorted.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(P::Header::sexp_of_t({5, 1})), "(5 1)");
    EXPECT_EQ(P::Header::t_of_sexp(parenlib::Sexp::of_string("(1 2)")), (Header::t{1, 2}));
    // The space forces quotes around the atom.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(P::Rpc_tag::sexp_of_t("open file")), "\"open file\"");
    EXPECT_EQ(P::Rpc_tag::t_of_sexp(parenlib::Sexp::atom("ping")), "ping");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(P::Query_id::sexp_of_t(-7)), "-7");
    EXPECT_EQ(P::Query_id::t_of_sexp(parenlib::Sexp::atom("12")), 12);
    EXPECT_THROW(P::Rpc_tag::t_of_sexp(parenlib::Sexp::list({})), parenlib::Conv::Of_sexp_error);
    EXPECT_THROW(P::Query_id::t_of_sexp(parenlib::Sexp::atom("x")), parenlib::Conv::Of_sexp_error);
    namespace H = Handshake_error;
    EXPECT_EQ(H::to_string(H::T::Eof{}), "Eof");
    EXPECT_EQ(H::to_string(H::T::Negotiated_unexpected_version{2}),
              "(Negotiated_unexpected_version 2)");
    // A constructor name is accepted with a lowercase first letter.
    EXPECT_EQ(H::of_string("negotiation_failed"), H::T::t(H::T::Negotiation_failed{}));
    EXPECT_EQ(test::exn_text(std::make_exception_ptr(H::Handshake_error(H::T::Eof{}))),
              "(rpc.Handshake_error.Handshake_error Eof)");
    // The conversion error is rendered to text inside the Failure message, which is then quoted
    // again, hence the doubled escapes and the literal \n sequences.
    EXPECT_EQ(test::raised_text([] { H::of_string("(Eof 1)"); }),
              "(Failure\"of_string failed on (Eof 1) with (Parenlib.Conv.Of_sexp_error\\n (Failure "
              "\\\"rpc.Handshake_error.T.t_of_sexp: sum tag does not take arguments\\\")\\n (Eof "
              "1))\")");
}

}  // namespace
}  // namespace nimbic::Rpc
