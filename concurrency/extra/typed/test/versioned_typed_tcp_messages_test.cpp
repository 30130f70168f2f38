/*
 * Pins the bytes and the S-expression text of the versioned typed TCP messages, so that a change
 * to either form shows up as a failing row. The tests are driven by tables: `row` turns a value
 * into closures that encode it, print it and read it back, while other tables pair malformed input
 * with the exact failure expected. Separate tests cover the framing of a header, the accepted
 * spellings and the limits of the version numbers.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_messages.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/typed/test/versioned_typed_tcp_test_util.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_wire.hpp"

namespace nimbic::Versioned_typed_tcp {
namespace {

namespace Hello = detail::Hello;
namespace Message_header = detail::Message_header;
using parenlib::Sexp::atom;
using test::buffer_of_hex;
using test::hex_of;
using test::raised;
using Mode = Dont_care_about_mode;
using Name = std::string;
using Hello_t = Hello::t<Mode>;
using Server_control = Server_msg::Control::t<Name>;
using Client_control = Client_msg::Control::t<Name>;
using Client_envelope = Client_msg::t<Name, std::string>;
using Result_t = Read_result::t<Name, std::string>;
namespace S = Server_msg::Control;
namespace C = Client_msg::Control;

std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}
// The time stamp 1.5 prints in the time's own form.
std::string time_text(double t) {
    // The expected texts borrow the time's own printer, so the rows pin the record around a time
    // and not how the time itself is written.
    return mach(plinth::Time::sexp_of_t(t));
}

// A value's two forms, and whether both read back to the value.
struct golden {
    std::string what;
    // The forms are closures so that the value's type is hidden and rows of different types fit in
    // one array.
    std::function<std::string()> bytes;
    std::function<std::string()> sexp;
    std::function<bool()> reads_back;
    std::string want_bytes;
    std::string want_sexp;
};
// Rows for variants name `T` explicitly. Deduction would choose the type of the single alternative
// passed, whose bytes carry no tag.
template <typename T>
golden row(std::string what, T v, std::string want_bytes, std::string want_sexp) {
    // Each closure copies `v`, because the parameter is gone by the time the table is run.
    return golden{std::move(what),
                  [v] { return hex_of(v); },
                  [v] { return mach(parenlib::sexp_of(v)); },
                  [v] {
                      using Io = wirepack::Binable::S<T>;
                      // The buffer has exactly the computed size, so the read ending at
                      // `b.length()` shows that the size function, the writer and the reader
                      // agree.
                      wirepack::Common::buf b(Io::bin_size_t(v));
                      Io::bin_write_t(b, 0, v);
                      int64_t pos = 0;
                      // The read stands first because it moves `pos`: `&&` evaluates from left to
                      // right, so the position is compared only afterwards.
                      return Io::bin_read_t(b, pos) == v && pos == b.length() &&
                             parenlib::of_sexp<T>(parenlib::sexp_of(v)) == v;
                  },
                  std::move(want_bytes),
                  std::move(want_sexp)};
}

// Spaces go between the bytes and not around them: `00` repeated 3 times gives `00 00 00`, and a
// count of 0 gives an empty text.
std::string repeat_hex(const char* byte, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += std::string(i == 0 ? "" : " ") + byte;
    }
    return out;
}

// A variant starts with a tag byte that counts its constructors from 0, so the server's
// `Disconnect` is 06 and the client's is 02. An S-expression inside a message is tagged as well:
// 00 and a string for an atom, 01 and a count for a list. The list `(x y)` is therefore 01 02,
// then 00 01 78 and 00 01 79.
TEST(VersionedMessages, GoldenForms) {
    // A length of 200 no longer fits the one-byte form, so its prefix is `FE C8 00`: the marker
    // FE, then 200 (0xC8) in two bytes, low byte first.
    const std::string long_name(200, 'a');
    // Integers grow with their size: 5 and 127 take one byte, 128 and 200 take FE and two bytes,
    // and 70000 (0x11170) takes FD and the four bytes 70 11 01 00. The value -1 is FF followed by
    // one byte. A time is an eight-byte double, low byte first, so 1.5 (0x3FF8000000000000) ends
    // in F8 3F.
    const golden cases[] = {
        row<Version::t>("version 5", 5, "05", "5"),
        row<Version::t>("version 200", 200, "FE C8 00", "200"),
        row<Version::t>("version -1", -1, "FF FF", "-1"),
        row<Version::t>("version 70000", 70000, "FD 70 11 01 00", "70000"),
        row("hello ab", Hello::create<Mode>("ab", 1, 1, ""), "02 61 62 00 01 01 00",
            "((name ab)(mode Dont_care_about_mode)(send_version 1)(recv_version 1)"
            "(credentials\"\"))"),
        row("hello with a 200-byte name", Hello::create<Mode>(long_name, 5, 3, "x"),
            "FE C8 00 " + repeat_hex("61", 200) + " 00 05 03 01 78",
            "((name " + long_name +
                ")(mode Dont_care_about_mode)(send_version 5)(recv_version 3)(credentials x))"),
        row("header, body of 127", Message_header::t{1.5, 127}, "00 00 00 00 00 00 F8 3F 7F",
            "((time_stamp" + time_text(1.5) + ")(body_length 127))"),
        row("header, body of 128", Message_header::t{1.5, 128}, "00 00 00 00 00 00 F8 3F FE 80 00",
            "((time_stamp" + time_text(1.5) + ")(body_length 128))"),
        row("mode", Mode::current(), "00", "Dont_care_about_mode"),
        row<Server_control>("unauthorized", S::Unauthorized{"1.2.3.4"},
                            "00 07 31 2E 32 2E 33 2E 34", "(Unauthorized 1.2.3.4)"),
        row<Server_control>("duplicate", S::Duplicate<Name>{"a"}, "01 01 61", "(Duplicate a)"),
        row<Server_control>("wrong mode", S::Wrong_mode<Name>{"a"}, "02 01 61", "(Wrong_mode a)"),
        row<Server_control>("too many clients", S::Too_many_clients{"zero free connections"},
                            "03 15 7A 65 72 6F 20 66 72 65 65 20 63 6F 6E 6E 65 63 74 69 6F 6E 73",
                            "(Too_many_clients\"zero free connections\")"),
        row<Server_control>("almost full 25", S::Almost_full{25}, "04 19", "(Almost_full 25)"),
        row<Server_control>("almost full 300", S::Almost_full{300}, "04 FE 2C 01",
                            "(Almost_full 300)"),
        row<Server_control>("almost full -1", S::Almost_full{-1}, "04 FF FF", "(Almost_full -1)"),
        row<Server_control>("server connect", S::Connect<Name>{"a"}, "05 01 61", "(Connect a)"),
        row<Server_control>("server disconnect", S::Disconnect<Name>{"a", atom("x")},
                            "06 01 61 00 01 78", "(Disconnect a x)"),
        row<Server_control>("server disconnect, empty list",
                            S::Disconnect<Name>{"a", parenlib::Sexp::list({})}, "06 01 61 01 00",
                            "(Disconnect a())"),
        row<Server_control>("server parse error", S::Parse_error<Name>{"a", "e"}, "07 01 61 01 65",
                            "(Parse_error a e)"),
        row<Server_control>("server protocol error", S::Protocol_error{"p"}, "08 01 70",
                            "(Protocol_error p)"),
        row<Client_control>("connecting", C::Connecting{}, "00", "Connecting"),
        row<Client_control>("client connect", C::Connect<Name>{"a"}, "01 01 61", "(Connect a)"),
        row<Client_control>("client disconnect",
                            C::Disconnect<Name>{"a", parenlib::Sexp::list({atom("x"), atom("y")})},
                            "02 01 61 01 02 00 01 78 00 01 79", "(Disconnect a(x y))"),
        row<Client_control>("client parse error", C::Parse_error<Name>{"a", "e"}, "03 01 61 01 65",
                            "(Parse_error a e)"),
        row<Client_control>("client protocol error", C::Protocol_error{""}, "04 00",
                            "(Protocol_error\"\")"),
        row<Result_t>("read result", Result_t{"s", "10.0.0.1", 1.5, 0.0, "d"},
                      "01 73 08 31 30 2E 30 2E 30 2E 31 00 00 00 00 00 00 F8 3F "
                      "00 00 00 00 00 00 00 00 01 64",
                      "((from s)(ip 10.0.0.1)(time_received" + time_text(1.5) + ")(time_sent" +
                          time_text(0.0) + ")(data d))"),
        row<Client_envelope>("control envelope", Client_msg::Control_<Name>{C::Connecting{}},
                             "00 00", "(Control Connecting)"),
        row<Client_envelope>("data envelope",
                             Client_msg::Data<Name, std::string>{Result_t{"s", "", 0.0, 0.0, ""}},
                             "01 01 73 00 " + repeat_hex("00", 16) + " 00",
                             "(Data((from s)(ip\"\")(time_received" + time_text(0.0) +
                                 ")(time_sent" + time_text(0.0) + ")(data\"\")))"),
    };
    for (const golden& g : cases) {
        SCOPED_TRACE(g.what);
        // These expectations do not stop the test, so a wrong byte form still lets the text, the
        // reading back and the remaining rows be checked.
        EXPECT_EQ(g.bytes(), g.want_bytes);
        EXPECT_EQ(g.sexp(), g.want_sexp);
        EXPECT_TRUE(g.reads_back());
    }
}

// A message whose body is 3 bytes, sent at 1.5: the framed header, then the body.
TEST(VersionedMessages, MessageFrame) {
    // With `header` set, the dump starts with its own length in eight bytes, low byte first. It is
    // 9 here: eight bytes of time stamp and one byte for the body length of 3.
    wirepack::Common::buf header = wirepack::Utils::bin_dump(
        Message_header::Bin_io::bin_writer_t, Message_header::t{1.5, 3}, {.header = true});
    // The body is appended as text, so what is pinned is the framed header. The leading 9 counts
    // the header alone, and the body's 3 bytes are announced only by the header's last byte.
    EXPECT_EQ(test::hex(header, 0, header.length()) + " 61 62 63",
              "09 00 00 00 00 00 00 00 00 00 00 00 00 00 F8 3F 03 61 62 63");
}

// S-expression readers: the text of the failure and the node it carries ("whole" for the
// input itself).
struct sexp_failure {
    // Label shown in the trace when the row fails.
    std::string what;
    std::function<void(const parenlib::Sexp::t&)> read;
    std::string input;
    // The text inside the `Failure` that the conversion error wraps.
    std::string message;
    std::string carried;
};

// Gives readers of different types one signature. The value read is dropped, as a row is about the
// failure only.
template <typename T>
std::function<void(const parenlib::Sexp::t&)> reader() {
    return [](const parenlib::Sexp::t& s) { (void)parenlib::of_sexp<T>(s); };
}

TEST(VersionedMessages, SexpReaderFailures) {
    // Each prefix is the location that a type's reader puts before its own failures. Failures of
    // the readers for integers and strings inside a message start with `int_of_sexp` or
    // `string_of_sexp` instead.
    const std::string hello = "versioned_typed_tcp.Make.Hello.t_of_sexp: ";
    const std::string header = "versioned_typed_tcp.Make.Message_header.t_of_sexp: ";
    const std::string server = "versioned_typed_tcp.Server_msg.Control.t_of_sexp: ";
    const std::string client = "versioned_typed_tcp.Client_msg.Control.t_of_sexp: ";
    const std::string envelope = "versioned_typed_tcp.Client_msg.t_of_sexp: ";
    const std::string result = "versioned_typed_tcp.Read_result.t_of_sexp: ";
    const std::string mode = "versioned_typed_tcp.Dont_care_about_mode.t_of_sexp: ";
    // A complete and valid set of fields without the outer parentheses, so that a row can add one
    // faulty field and have nothing else to complain about.
    const std::string full_hello =
        "(name a)(mode Dont_care_about_mode)(send_version 1)(recv_version 1)(credentials c)";
    // The order of the checks shows in the rows. In `((name a)(name b)(send_version x))` the
    // failure is about `x`, so values are converted as they are met and duplicates are judged at
    // the end. A repeated field's second value is not converted, or `(name(1 2))` would fail as a
    // string. After duplicates come extra fields, and then missing ones, listed in the record's
    // order and not the input's.
    const sexp_failure cases[] = {
        // Records: a bad value first, then duplicates, extras, missing fields.
        {"bad value before a duplicate", reader<Hello_t>(), "((name a)(name b)(send_version x))",
         "int_of_sexp: (Failure int_of_string)", "x"},
        {"duplicate wins over a bad second value", reader<Hello_t>(),
         "(" + full_hello + "(name(1 2)))", hello + "duplicate fields: name", "whole"},
        {"extra after duplicates", reader<Hello_t>(), "((port 1)(name a)(name b))",
         hello + "duplicate fields: name", "whole"},
        {"extra field", reader<Hello_t>(), "(" + full_hello + "(port 1))",
         hello + "extra fields: port", "whole"},
        {"a name without a value is extra", reader<Message_header::t>(),
         "((time_stamp)(body_length 3))", header + "extra fields: time_stamp", "whole"},
        {"missing fields in field order", reader<Hello_t>(),
         "((credentials c)(recv_version 1)(send_version 1)(name a))",
         hello + "the following record elements were undefined: mode", "whole"},
        {"empty record", reader<Hello_t>(), "()",
         hello + "the following record elements were undefined: name mode send_version "
                 "recv_version credentials",
         "whole"},
        {"atom for a record", reader<Result_t>(), "x",
         result + "list instead of atom for record expected", "whole"},
        {"not a pair", reader<Result_t>(), "((from a b c))",
         result + "record conversion: only pairs expected, their first element must be an atom",
         "(from a b c)"},
        {"string field given a list", reader<Hello_t>(), "((name(a)))",
         "string_of_sexp: atom needed", "(a)"},
        // Variants: constructor names, arity, empty and nested lists.
        {"capitals", reader<Server_control>(), "(CONNECT a)", server + "unexpected sum tag",
         "whole"},
        {"bare constructor", reader<Server_control>(), "almost_full",
         server + "sum tag must be a structured value", "whole"},
        {"too few arguments", reader<Server_control>(), "(Disconnect a)",
         server + "sum tag \"Disconnect\" has incorrect number of arguments", "whole"},
        {"too many arguments", reader<Server_control>(), "(parse_error a b c)",
         server + "sum tag \"parse_error\" has incorrect number of arguments", "whole"},
        {"empty list", reader<Server_control>(), "()", server + "the empty list is an invalid sum",
         "whole"},
        {"nested list", reader<Server_control>(), "((Connect) a)",
         server + "a nested list is an invalid sum", "whole"},
        {"integer argument", reader<Server_control>(), "(Almost_full x)",
         "int_of_sexp: (Failure int_of_string)", "x"},
        {"constant constructor with arguments", reader<Client_control>(), "(Connecting)",
         client + "sum tag does not take arguments", "whole"},
        {"bare constructor with arguments", reader<Client_control>(), "Connect",
         client + "sum tag must be a structured value", "whole"},
        {"lower-case tag quoted as written", reader<Client_control>(), "(connect)",
         client + "sum tag \"connect\" has incorrect number of arguments", "whole"},
        {"parse error text as a list", reader<Client_control>(), "(Parse_error a (b))",
         "string_of_sexp: atom needed", "(b)"},
        {"envelope tag alone", reader<Client_envelope>(), "Data",
         envelope + "sum tag must be a structured value", "whole"},
        {"envelope without argument", reader<Client_envelope>(), "(data)",
         envelope + "sum tag \"data\" has incorrect number of arguments", "whole"},
        {"envelope in capitals", reader<Client_envelope>(), "(CONTROL Connecting)",
         envelope + "unexpected sum tag", "whole"},
        {"mode with arguments", reader<Mode::t>(), "(Dont_care_about_mode)",
         mode + "sum tag does not take arguments", "whole"},
        {"other mode", reader<Mode::t>(), "Test", mode + "unexpected sum tag", "whole"},
    };
    for (const sexp_failure& c : cases) {
        SCOPED_TRACE(c.what);
        const parenlib::Sexp::t input = parenlib::Sexp::of_string(c.input);
        try {
            c.read(input);
            // Reached only if the reader accepted the input, which no row allows.
            ADD_FAILURE() << "read " << c.input;
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            // The expected text is built as an S-expression and printed the same way, so the
            // quoting of the message is left to the printer.
            EXPECT_EQ(raised([&] { std::rethrow_exception(e.inner()); }),
                      mach(parenlib::Sexp::list({atom("Failure"), atom(c.message)})));
            if (c.carried == "whole") {
                // Compares the node itself and not its contents, so an error that carried an equal
                // copy would fail.
                EXPECT_TRUE(e.sexp().same_node(input));
            } else {
                // A fault in one part carries only that part, such as `x` for a bad integer or
                // `(from a b c)` for a field that is not a pair.
                EXPECT_EQ(mach(e.sexp()), c.carried);
            }
        }
    }
}

// The modules' own readers, named as their callers write them.
TEST(VersionedMessages, SexpReaderAcceptedForms) {
    // Only the first letter may change case: `connect` is read here, while `CONNECT` is refused
    // among the failures above.
    EXPECT_EQ(S::t_of_sexp<Name>(parenlib::Sexp::of_string("(connect a)")),
              Server_control(S::Connect<Name>{"a"}));
    EXPECT_EQ(C::t_of_sexp<Name>(atom("connecting")), Client_control(C::Connecting{}));
    EXPECT_EQ((Client_msg::t_of_sexp<Name, std::string>(
                  parenlib::Sexp::of_string("(control Connecting)"))),
              Client_envelope(Client_msg::Control_<Name>{C::Connecting{}}));
    // The two times differ, so swapping them on the way out or back would be noticed.
    const Result_t r{"a", "10.0.0.1", 1.5, 0.5, "m"};
    EXPECT_EQ((Read_result::t_of_sexp<Name, std::string>(Read_result::sexp_of_t(r))), r);
    EXPECT_EQ(parenlib::of_sexp<Mode::t>(atom("dont_care_about_mode")), Mode::current());
    // Fields in any order; an unknown one passes while the switch is off.
    const Hello_t h = Hello::create<Mode>("a", 1, 2, "c");
    // `port` is the unknown field. With the switch on, the same field is refused as an extra one
    // in the failure rows.
    const auto shuffled = parenlib::Sexp::of_string(
        "((credentials c)(port 9)(recv_version 2)(mode Dont_care_about_mode)(name a)"
        "(send_version 1))");
    // The switch is global to the process, so it is off only around this one read.
    parenlib::Conv::check_extra_fields = false;
    EXPECT_EQ(parenlib::of_sexp<Hello_t>(shuffled), h);
    // Put back because the rows that expect `extra fields` depend on it. The expectation above
    // does not leave the test when it fails, so this line is still reached.
    parenlib::Conv::check_extra_fields = true;
}

// Binary readers: the failure and the cell of the position-level read afterwards.
struct bin_failure {
    std::string what;
    // Gives the printed failure; the position goes in and out through the second argument.
    std::function<std::string(const wirepack::Common::buf&, int64_t&)> read;
    std::string bytes;
    std::string failure;
};

// `pos` is taken by reference so that the test can look at it after the failed read.
template <typename T>
std::function<std::string(const wirepack::Common::buf&, int64_t&)> bin_reader() {
    return [](const wirepack::Common::buf& b, int64_t& pos) {
        return raised([&] { (void)wirepack::Binable::S<T>::bin_read_t(b, pos); });
    };
}
// Uses the reader's other entry point, which takes over when a variant tag, here 0, has already
// been read. The types given to it below must refuse with `Variant_wrong_type`.
template <typename T>
std::function<std::string(const wirepack::Common::buf&, int64_t&)> after_tag_reader() {
    return [](const wirepack::Common::buf& b, int64_t& pos) {
        return raised([&] {
            // The read moves this local pointer and not `pos`, so the position check says nothing
            // about these rows.
            const unsigned char* c = b.data() + pos;
            (void)wirepack::Binable::S<T>::bin_read_t__(&c, b.data() + b.length(), 0);
        });
    };
}

// A version past the native int is refused by the hello's writer, as its reader would refuse
// it; an error still prints it. The native int's limits travel.
TEST(VersionedMessages, HelloVersionsAtTheLimits) {
    struct limit {
        int64_t version;
        std::string text;
        // Whether the writer accepts the version, and so whether the row is also read back.
        bool travels;
    };
    // The native int has 63 bits and runs from -2^62 to 2^62 - 1. On either side the table has the
    // last value that travels, the first that does not, and the extreme of the 64-bit type.
    const limit limits[] = {
        {INT64_MAX, "9223372036854775807", false},
        {INT64_MIN, "-9223372036854775808", false},
        {int64_t{1} << 62, "4611686018427387904", false},
        {-(int64_t{1} << 62) - 1, "-4611686018427387905", false},
        {(int64_t{1} << 62) - 1, "4611686018427387903", true},
        {-(int64_t{1} << 62), "-4611686018427387904", true},
    };
    using Io = Hello::Bin_io<Mode>;
    for (const limit& l : limits) {
        SCOPED_TRACE(l.text);
        // The version is tried in each of the two fields, with 1 in the other, so a missing check
        // on one of them cannot hide behind the other.
        for (const Hello_t& h : {Hello::create<Mode>("a", l.version, 1, ""),
                                 Hello::create<Mode>("a", 1, l.version, "")}) {
            // This printer has to cope with every row, including versions that the writer refuses,
            // and must show them in full.
            EXPECT_EQ(mach(Hello::sexp_of_refused(h)),
                      "((name a)(mode Dont_care_about_mode)(send_version " +
                          std::to_string(h.send_version) + ")(recv_version " +
                          std::to_string(h.recv_version) + ")(credentials\"\"))");
            // The size is computed outside `raised` even for a version that cannot be written, so
            // the size function must not throw for it.
            wirepack::Common::buf b(Io::bin_size_t(h));
            if (l.travels) {
                // The writer returns the position after its last byte, which is the length of a
                // buffer of exactly the right size.
                EXPECT_EQ(Io::bin_write_t(b, 0, h), b.length());
                int64_t pos = 0;
                EXPECT_EQ(Io::bin_read_t(b, pos), h);
                EXPECT_EQ(parenlib::of_sexp<Hello_t>(parenlib::sexp_of(h)), h);
            } else {
                // The writer must throw for an oversized version, not send a shortened one.
                EXPECT_EQ(raised([&] { Io::bin_write_t(b, 0, h); }),
                          "(Wirepack.Common.Read_error Int_overflow)");
            }
        }
    }
}

TEST(VersionedMessages, BinaryReaderFailures) {
    // The number in a failure is a position. An unknown tag is reported at 1, just past the tag
    // byte, and a message that ends after its tag is short at 1, where the argument would start.
    // The header's eight-byte time does not fit in 3 bytes and is reported at 0, where it begins.
    const bin_failure cases[] = {
        {"server tag 9", bin_reader<Server_control>(), "09",
         "(Wirepack.Common.Read_error\"Sum_tag / versioned_typed_tcp.Server_msg.Control.t\"1)"},
        {"server tag FF", bin_reader<Server_control>(), "FF",
         "(Wirepack.Common.Read_error\"Sum_tag / versioned_typed_tcp.Server_msg.Control.t\"1)"},
        {"client tag 5", bin_reader<Client_control>(), "05",
         "(Wirepack.Common.Read_error\"Sum_tag / versioned_typed_tcp.Client_msg.Control.t\"1)"},
        {"envelope tag 2", bin_reader<Client_envelope>(), "02",
         "(Wirepack.Common.Read_error\"Sum_tag / versioned_typed_tcp.Client_msg.t\"1)"},
        {"mode byte 1", bin_reader<Mode::t>(), "01",
         "(Wirepack.Common.Read_error\"Sum_tag / versioned_typed_tcp.Dont_care_about_mode.t\"1)"},
        {"ends after the tag", bin_reader<Server_control>(), "04",
         "(Wirepack.Common.Read_exc Common.Buffer_short 1)"},
        {"header cut short", bin_reader<Message_header::t>(), "00 00 00",
         "(Wirepack.Common.Read_exc Common.Buffer_short 0)"},
        {"hello after a tag", after_tag_reader<Hello_t>(), "00",
         "(Wirepack.Common.Read_error\"Variant_wrong_type / versioned_typed_tcp.Make.Hello.t\")"},
        {"header after a tag", after_tag_reader<Message_header::t>(), "00",
         "(Wirepack.Common.Read_error\"Variant_wrong_type / "
         "versioned_typed_tcp.Make.Message_header.t\")"},
        {"server control after a tag", after_tag_reader<Server_control>(), "00",
         "(Wirepack.Common.Read_error\"Variant_wrong_type / "
         "versioned_typed_tcp.Server_msg.Control.t\")"},
        {"read result after a tag", after_tag_reader<Result_t>(), "00",
         "(Wirepack.Common.Read_error\"Variant_wrong_type / versioned_typed_tcp.Read_result.t\")"},
    };
    for (const bin_failure& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t pos = 0;
        EXPECT_EQ(c.read(buffer_of_hex(c.bytes), pos), c.failure);
        // Whatever position the error names, the caller's own has to stay at the start of the
        // value after a failed read.
        EXPECT_EQ(pos, 0);
    }
}

}  // namespace
}  // namespace nimbic::Versioned_typed_tcp
