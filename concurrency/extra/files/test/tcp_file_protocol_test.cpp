/*
 * Pins down how the Open_file protocol looks on the wire and as S-expressions, which errors its
 * readers raise, and how its small helpers behave. Values go out through `dump`, which renders a
 * type's binary form as hex, and come in through `bytes`, which turns hex text back into reader
 * input. Several tests are tables pairing a computed string with the expected one, checked in one
 * loop at the end. The tests share no state, so their order doesn't matter.
 */
#include "concurrency/extra/files/tcp_file_protocol.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"

namespace nimbic::Tcp_file::Protocol::Open_file {
namespace {

using plinth::testing_matchers::IsError;
using plinth::testing_matchers::IsOk;

using Rpc::test::bytes;
using Rpc::test::hex;
using Rpc::test::raised_text;

std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}
parenlib::Sexp::t parse(const std::string& text) {
    return parenlib::Sexp::of_string(text);
}

Response::t ok(Message::t m) {
    return {plinth::Result::Ok(std::move(m))};
}
Response::t error(Error::t e) {
    return {plinth::Result::Error(std::move(e))};
}
// The writer is picked by the static type T. Callers therefore wrap an alternative in its variant,
// as in `Query::t(Query::Open{...})`, so that the leading tag byte is written too.
template <typename T>
std::string dump(const T& v) {
    return hex(wirepack::Utils::bin_dump(wirepack::Binable::S<T>::bin_writer_t, v));
}

// Runs of slashes shrink to one and a trailing slash goes, but `.` and `..` stay as written and a
// relative name stays relative. Names with nothing left, "" and "///", become "/".
TEST(TcpFileProtocol, Canonicalize) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/var//log/app.log/", "/var/log/app.log"},
        {"a/b", "a/b"},
        {"./a/../b", "./a/../b"},
        {"", "/"},
        {"/", "/"},
        {"///", "/"},
        {"a//b/", "a/b"},
        {"/tmp//x.log", "/tmp/x.log"},
    };
    for (const auto& [name, canonical] : cases) {
        EXPECT_EQ(canonicalize(name), canonical) << name;
    }
}

TEST(TcpFileProtocol, BinaryForms) {
    // Read a row byte by byte: in "00 01 61 01" the 00 is the Open tag, 01 the length of the name,
    // 61 the letter a and the last 01 is Tail. A response puts one more byte in front, 00 for Ok
    // or 01 for Error, so "00 01 02 68 69" is Ok, Bigstring, length 2, "hi".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dump(Mode::t::Read), "00"},
        {dump(Mode::t::Tail), "01"},
        {dump(Query::t(Query::Open{"a", Mode::t::Read})), "00 01 61 00"},
        {dump(Query::t(Query::Open{"a", Mode::t::Tail})), "00 01 61 01"},
        {dump(Error::t(Error::Unknown{"a"})), "01 01 61"},
        {dump(ok(Message::String{"hi"})), "00 00 02 68 69"},
        {dump(ok(Message::Bigstring{plinth::Bigstring::of_string("hi")})), "00 01 02 68 69"},
        {dump(error(Error::File_not_found{"/x"})), "01 00 02 2F 78"},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
    }
}

TEST(TcpFileProtocol, BinaryFormsReadBack) {
    int64_t pos = 0;
    EXPECT_EQ(Query::Bin_io::bin_read_t(bytes("00 02 2F 61 01"), pos),
              Query::t(Query::Open{"/a", Mode::t::Tail}));
    // The reader starts at `pos`, so it goes back to 0 for each new buffer.
    pos = 0;
    Response::t r = Response::Bin_io::bin_read_t(bytes("00 01 02 68 69"), pos);
    ASSERT_THAT(r.result, IsOk());
    EXPECT_EQ(Message::to_string_exn(r.result.ok_value()), "hi");
    // The text is "hi" for either alternative, so only this check shows that tag 01 came back as a
    // Bigstring.
    EXPECT_TRUE(std::holds_alternative<Message::Bigstring>(r.result.ok_value()));
    pos = 0;
    r = Response::Bin_io::bin_read_t(bytes("01 01 01 78"), pos);
    ASSERT_THAT(r.result, IsError());
    EXPECT_EQ(r.result.error_value(), Error::t(Error::Unknown{"x"}));
}

TEST(TcpFileProtocol, IndexOutOfRangeNamesTheType) {
    // The parameter is `auto` because each reader returns a different type. The value read is
    // dropped, since only the exception's text matters.
    auto read = [](auto bin_read_t, const std::string& hex_text) {
        return raised_text([&] {
            int64_t pos = 0;
            (void)bin_read_t(bytes(hex_text), pos);
        });
    };
    // Each input starts with the first tag past the valid range: 02 for the types with two
    // constructors, 01 for Query, which has one. The name in the error must be the full path of
    // the type whose tag was bad.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {read(Mode::Bin_io::bin_read_t, "02"), "tcp_file.Protocol.Open_file.Mode.t"},
        {read(Query::Bin_io::bin_read_t, "01 01 61 00"), "tcp_file.Protocol.Open_file.Query.t"},
        {read(Error::Bin_io::bin_read_t, "02 01 61"), "tcp_file.Protocol.Open_file.Error.t"},
        {read(Message::Bin_io::bin_read_t, "02 01 61"), "tcp_file.Protocol.Open_file.Message.t"},
    };
    for (const auto& [got, location] : cases) {
        EXPECT_EQ(got, "(Wirepack.Common.Read_error\"Sum_tag / " + location + "\"1)");
    }
}

TEST(TcpFileProtocol, SexpForms) {
    EXPECT_EQ(mach(Mode::sexp_of_t(Mode::t::Tail)), "Tail");
    EXPECT_EQ(mach(Query::sexp_of_t(Query::Open{"/var/log/app.log", Mode::t::Tail})),
              "(Open /var/log/app.log Tail)");
    EXPECT_EQ(mach(Error::sexp_of_t(Error::Unknown{"a b"})), "(Unknown\"a b\")");
    EXPECT_EQ(Error::to_string(Error::File_not_found{"/tmp/a.log"}), "(File_not_found /tmp/a.log)");
    EXPECT_EQ(mach(Message::sexp_of_t(Message::String{"hi"})), "(String hi)");
    // The contents must never show: an empty buffer, plain text and text that looks like a list
    // all give the same atom. It is compared through `text()`, since the machine form would put
    // quotes around an atom holding a space.
    for (const std::string contents : {"", "hi", "(x)"}) {
        parenlib::Sexp::t s =
            Message::sexp_of_t(Message::Bigstring{plinth::Bigstring::of_string(contents)});
        EXPECT_TRUE(s.is_atom());
        EXPECT_EQ(s.text(), "Bigstring <opaque>");
    }
}

TEST(TcpFileProtocol, SexpReaders) {
    // The readers also take constructor names in lower case, while the writers above print them
    // capitalised.
    EXPECT_EQ(Query::t_of_sexp(parse("(open /a read)")),
              Query::t(Query::Open{"/a", Mode::t::Read}));
    EXPECT_EQ(Mode::t_of_sexp(parse("tail")), Mode::t::Tail);
    EXPECT_EQ(Error::t_of_sexp(parse("(file_not_found /b)")),
              Error::t(Error::File_not_found{"/b"}));
    // An expected text begins after the prefix that the rows share and ends with the S-expression
    // that was refused. The loop below adds the prefix and the last parenthesis.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {raised_text([] { Query::t_of_sexp(parse("(Open /a)")); }),
         "tcp_file.Protocol.Open_file.Query.t_of_sexp: sum tag \\\"Open\\\" has incorrect number "
         "of "
         "arguments\")(Open /a)"},
        {raised_text([] { Query::t_of_sexp(parse("Open")); }),
         "tcp_file.Protocol.Open_file.Query.t_of_sexp: sum tag must be a structured value\")Open"},
        {raised_text([] { Mode::t_of_sexp(parse("(Read)")); }),
         "tcp_file.Protocol.Open_file.Mode.t_of_sexp: sum tag does not take arguments\")(Read)"},
        {raised_text([] { Mode::t_of_sexp(parse("Write")); }),
         "tcp_file.Protocol.Open_file.Mode.t_of_sexp: unexpected sum tag\")Write"},
        {raised_text([] { Error::t_of_sexp(parse("()")); }),
         "tcp_file.Protocol.Open_file.Error.t_of_sexp: the empty list is an invalid sum\")()"},
        {raised_text([] { Error::t_of_sexp(parse("((Unknown) x)")); }),
         "tcp_file.Protocol.Open_file.Error.t_of_sexp: a nested list is an invalid "
         "sum\")((Unknown)x)"},
    };
    for (const auto& [got, expected] : failures) {
        EXPECT_EQ(got, "(Parenlib.Conv.Of_sexp_error(Failure\"" + expected + ")");
    }
}

TEST(TcpFileProtocol, MessageOperations) {
    Message::t empty_buffer = Message::Bigstring{plinth::Bigstring::of_string("")};
    EXPECT_EQ(Message::to_string_exn(empty_buffer), "");
    EXPECT_EQ(Message::length(Message::String{""}), 0);
    EXPECT_EQ(Message::length(Message::Bigstring{plinth::Bigstring::of_string("abc")}), 3);
    EXPECT_EQ(Message::to_string(Message::String{"x"}), std::optional<std::string>("x"));
    plinth::Bigstring::t b = plinth::Bigstring::of_string("buf");
    // Equal data pointers mean the buffer is passed on without copying its bytes, so the message
    // and `b` share storage.
    EXPECT_EQ(Message::to_bigstring(Message::Bigstring{b}).data(), b.data());
    EXPECT_EQ(plinth::Bigstring::to_string(Message::to_bigstring(Message::String{"s"})), "s");
}

// A caller finds the RPC by its name and version together, so changing either one cuts off peers
// that still ask for the old pair.
TEST(TcpFileProtocol, TheRpc) {
    EXPECT_EQ(Rpc::Pipe_rpc::name(rpc()), "open_file");
    EXPECT_EQ(rpc().version, 1);
}

}  // namespace
}  // namespace nimbic::Tcp_file::Protocol::Open_file
