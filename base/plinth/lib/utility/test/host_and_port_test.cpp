/*
 * Covers a host and port pair in its text, s-expression and binary forms, along with its order,
 * hash and use as a table key. The text and s-expression tests are tables in which a row gives an
 * input and either the value expected back or the exact failure message. Two readers are compared:
 * the module's, which also accepts a "host:port" atom, and that of the inner `T`, which accepts
 * the two-element list alone. Values are written back after reading, so the tables also fix the
 * printed form.
 */
#include "base/plinth/lib/utility/host_and_port.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/test/after_tag_test_util.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using namespace plinth;
using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string_mach;

TEST(Host_and_port, text_form) {
    // An empty `failure` marks a row that must parse; otherwise it holds the full message and the
    // host, port and printed fields are ignored.
    struct row {
        std::string text;
        std::string host;
        int64_t port;
        std::string failure;
        std::string printed;
    };
    const std::string bad = "Host_and_port.of_string: ";
    // Outside brackets exactly one colon is allowed, and the port follows integer literal syntax:
    // 1_000 and 0x1F (31) are read and printed back in plain decimal. A minus sign passes, but a
    // plus sign or a space does not. No port range is enforced, so 99999 is accepted. "bad port"
    // appears when the split succeeded and the number did not; other failures quote the input
    // alone.
    const std::vector<row> rows = {
        {"localhost:8080", "localhost", 8080, "", "localhost:8080"},
        {":80", "", 80, "", ":80"},
        {"h:1_000", "h", 1000, "", "h:1000"},
        {"h:0x1F", "h", 31, "", "h:31"},
        {"h:-1", "h", -1, "", "h:-1"},
        {"h:99999", "h", 99999, "", "h:99999"},
        {"localhost", "", 0, bad + "localhost", ""},
        {"a:b:c", "", 0, bad + "a:b:c", ""},
        {"::1", "", 0, bad + "::1", ""},
        {"", "", 0, bad, ""},
        {"host:", "", 0, bad + "bad port: host:", ""},
        {"h: 80", "", 0, bad + "bad port: h: 80", ""},
        {"h:80 ", "", 0, bad + "bad port: h:80 ", ""},
        {"h:+80", "", 0, bad + "bad port: h:+80", ""},
        {"h:x", "", 0, bad + "bad port: h:x", ""},
        {"h:99999999999999999999", "", 0, bad + "bad port: h:99999999999999999999", ""},
        // A host holding a colon is written in brackets and read back from them.
        {"[::1]:443", "::1", 443, "", "[::1]:443"},
        {"[fe80::1%eth0]:22", "fe80::1%eth0", 22, "", "[fe80::1%eth0]:22"},
        {"[[a:b]]:1", "[a:b]", 1, "", "[[a:b]]:1"},
        {"[x]:1", "[x]", 1, "", "[x]:1"},
        {"::1:443", "", 0, bad + "::1:443", ""},
        {"[::1]", "", 0, bad + "[::1]", ""},
        {"[::1]x:1", "", 0, bad + "[::1]x:1", ""},
        {"[::1]:", "", 0, bad + "bad port: [::1]:", ""},
        {"[::1]:x", "", 0, bad + "bad port: [::1]:x", ""},
    };
    // Brackets are stripped only when they enclose a colon. "[::1]:443" gives host "::1", and
    // "[[a:b]]:1" loses just its outer pair, but "[x]:1" keeps "[x]" as the host. Printing follows
    // the same rule, which is why these rows come back unchanged.
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        if (r.failure.empty()) {
            const Host_and_port::t x = Host_and_port::of_string(r.text);
            EXPECT_EQ(Host_and_port::host(x), r.host);
            EXPECT_EQ(Host_and_port::port(x), r.port);
            EXPECT_EQ(Host_and_port::to_string(x), r.printed);
        } else {
            EXPECT_EQ(
                test::message_of<parenlib::Failure>([&] { Host_and_port::of_string(r.text); }),
                r.failure);
        }
    }
    // Ports at the native int's limits read back; past them neither form is written.
    for (const int64_t port : {int64_t{-(int64_t{1} << 62)}, (int64_t{1} << 62) - 1}) {
        // The limits are -2^62 and 2^62 - 1. The host "::1" makes the text form go through the
        // brackets as well.
        const Host_and_port::t x = Host_and_port::create("::1", port);
        EXPECT_EQ(Host_and_port::of_string(Host_and_port::to_string(x)), x);
        EXPECT_EQ(Host_and_port::t_of_sexp(Host_and_port::sexp_of_t(x)), x);
    }
    // `create` accepts a port of any size; the check comes when the value is written. The first
    // two ports lie one step past each limit, and a number written there could not be read back.
    for (const int64_t port : {int64_t{1} << 62, -(int64_t{1} << 62) - 1, INT64_MAX, INT64_MIN}) {
        SCOPED_TRACE(port);
        const Host_and_port::t x = Host_and_port::create("h", port);
        EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Host_and_port::to_string(x); }),
                  "int_of_string");
        EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Host_and_port::sexp_of_t(x); }),
                  "int_of_string");
    }
}

// The module's reader takes the text form as an atom as well; the inner module's generated
// reader takes the list only.
TEST(Host_and_port, sexp_form) {
    const std::string tuple_error = "host_and_port.ml.T.t_of_sexp: tuple of size 2 expected";
    struct row {
        std::string sexp;
        std::string read;   // by the module: the value written back, or the failure
        std::string inner;  // the same by `T::t_of_sexp`
    };
    // Once the input is a list, both readers agree on the value or the error. They part on atoms:
    // the module's reader hands the atom to the text parser and passes on its message, while the
    // inner one reports a tuple of the wrong size. Machine printing leaves out the space after a
    // quoted atom, hence (\"a b\"1).
    const std::vector<row> rows = {
        {"h:80", "(h 80)", tuple_error},
        {"(h 80)", "(h 80)", "(h 80)"},
        {"(\"a b\" 1)", "(\"a b\"1)", "(\"a b\"1)"},
        {"(h 80 x)", tuple_error, tuple_error},
        {"()", tuple_error, tuple_error},
        {"((h) 80)", "string_of_sexp: atom needed", "string_of_sexp: atom needed"},
        {"(h (80))", "int_of_sexp: atom needed", "int_of_sexp: atom needed"},
        {"h", "Host_and_port.of_string: h", tuple_error},
        {"h:x", "Host_and_port.of_string: bad port: h:x", tuple_error},
    };
    // On failure the reader runs a second time, because the helper needs to see the exception
    // raised inside its own call to extract the message. This relies on the reader failing the
    // same way both times.
    const auto outcome = [](auto reader, const std::string& text) {
        try {
            return to_string_mach(Host_and_port::T::sexp_of_t(reader(of_string(text))));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            return test::of_sexp_message([&] { reader(of_string(text)); });
        }
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.sexp);
        EXPECT_EQ(outcome([](const auto& s) { return Host_and_port::t_of_sexp(s); }, r.sexp),
                  r.read);
        EXPECT_EQ(outcome([](const auto& s) { return Host_and_port::T::t_of_sexp(s); }, r.sexp),
                  r.inner);
    }
    EXPECT_EQ(Host_and_port::t_of_sexp(of_string("h:80")),
              Host_and_port::t_of_sexp(of_string("(h 80)")));
    // Readers of values that hold the pair find the module's reader.
    EXPECT_EQ(parenlib::of_sexp<std::vector<Host_and_port::t>>(of_string("(h:80 (g 1))")),
              (std::vector<Host_and_port::t>{{"h", 80}, {"g", 1}}));
}

TEST(Host_and_port, order_hash_and_keys) {
    using H = Host_and_port::t;
    // The host is compared first and the port only breaks ties: "a" is a prefix of "ab" and sorts
    // lower although its port, 9, is larger.
    EXPECT_EQ(Host_and_port::compare({"a", 9}, {"ab", 1}), -1);
    EXPECT_EQ(Host_and_port::compare({"a", 1}, {"a", 2}), -1);
    EXPECT_EQ(Host_and_port::compare({"b", 1}, {"a", 2}), 1);
    EXPECT_EQ(Host_and_port::compare({"\xff", 1}, {"a", 2}), 1);  // bytes unsigned
    EXPECT_EQ(Host_and_port::T::compare({"a", 1}, {"a", 1}), 0);
    EXPECT_EQ(Host_and_port::T::hash({"a", 1}),
              Host_and_port::hash(Host_and_port::of_string("a:1")));
    EXPECT_GE(Host_and_port::hash({"a", 1}), 0);
    EXPECT_TRUE(Host_and_port::lt(H{"a", 1}, H{"a", 2}));
    // The lookup uses a key parsed from text, separate from the one stored, so it succeeds only if
    // hash and comparison treat equal pairs alike.
    auto table = Plinth_hashtbl::create<H, std::string>(Host_and_port::hashable());
    Plinth_hashtbl::set(table, H{"h", 1}, std::string("one"));
    EXPECT_EQ(Plinth_hashtbl::find(table, Host_and_port::of_string("h:1")), "one");
}

TEST(Host_and_port, binary_form) {
    using Bin = Host_and_port::T::Bin_io;
    static_assert(std::is_same_v<Bin, Host_and_port::Bin_io>);
    // The host comes first as a length byte and its characters, then the port: 0x50 is 80.
    const bin_test::Bytes bytes{0x01, 'h', 0x50};
    EXPECT_EQ(bin_test::dump<Bin>(Host_and_port::create("h", 80)), bytes);
    EXPECT_EQ(bin_test::load<Bin>(bytes), Host_and_port::create("h", 80));
    // The pair is not a variant, so reading it after a tag must fail, and the error names the
    // inner `T.t` because the module shares its Bin_io.
    EXPECT_EQ(bin_test::after_tag_failure<Bin>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / host_and_port.ml.T.t\")");
}

}  // namespace
