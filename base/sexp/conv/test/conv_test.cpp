/*
 * Checks the basic converters by exact text: what the readers accept, the message and node they
 * report on refusal, and what the writers print. The failure tests hand rows of reader, input and
 * message to one helper, while others loop over tables of values or compare round trips. Float
 * printing and the option format depend on mutable variables that two tests change for a while;
 * these must be put back, because other tests here expect the defaults. The later tests cover
 * conversion order, tables with repeated keys, a converter that rebinds the expression being read,
 * and reading from plain strings.
 */
#include "base/sexp/core/conv.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/conv/conv_hashtbl.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace parenlib::Conv {
namespace {

using test::A;
using test::catch_conv;
using test::L;

// One refusal: `read` applied to `input` must raise exactly `message`. `name` serves only to label
// the trace.
struct reader_row {
    const char* name;
    std::function<void(const Sexp::t&)> read;
    Sexp::t input;
    std::string message;
};

// Requires the blamed node to be the row's input itself, so a case where a nested element is
// blamed cannot be a row here; CompositeReadersReportExactFailures checks one by hand.
void check_failures(const std::vector<reader_row>& rows) {
    for (const reader_row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + Sexp::to_string(r.input));
        auto f = catch_conv([&] { r.read(r.input); });
        // A fatal assertion returns from this helper only: the first reader that does not raise
        // ends the table, and the calling test goes on with its next statement.
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        EXPECT_TRUE(f.sexp.same_node(r.input));
    }
}

TEST(Conv, ScalarReadersReportExactFailures) {
    auto unit = [](const Sexp::t& s) { unit_of_sexp(s); };
    auto boolean = [](const Sexp::t& s) { (void)bool_of_sexp(s); };
    auto string = [](const Sexp::t& s) { (void)string_of_sexp(s); };
    auto character = [](const Sexp::t& s) { (void)char_of_sexp(s); };
    auto opaque = [](const Sexp::t& s) { opaque_of_sexp(s); };
    auto fun = [](const Sexp::t& s) { fun_of_sexp(s); };
    // Case matters for booleans: TRUE is refused, while True, false and False are read below. The
    // opaque and function readers refuse lists and atoms alike, since such values have no readable
    // form.
    check_failures({
        {"unit", unit, A("x"), "unit_of_sexp: empty list needed"},
        {"unit", unit, L({L({})}), "unit_of_sexp: empty list needed"},
        {"bool", boolean, A("TRUE"), "bool_of_sexp: unknown string"},
        {"bool", boolean, L({}), "bool_of_sexp: atom needed"},
        {"string", string, L({A("a")}), "string_of_sexp: atom needed"},
        {"char", character, A(""), "char_of_sexp: atom string must contain one character only"},
        {"char", character, A("ab"), "char_of_sexp: atom string must contain one character only"},
        {"char", character, L({}), "char_of_sexp: atom needed"},
        {"opaque", opaque, L({}), "opaque_of_sexp: cannot convert opaque values"},
        {"opaque", opaque, A("x"), "opaque_of_sexp: cannot convert opaque values"},
        {"fun", fun, L({}), "fun_of_sexp: cannot convert function values"},
    });
    EXPECT_EQ(bool_of_sexp(A("True")), true);
    EXPECT_EQ(bool_of_sexp(A("false")), false);
    EXPECT_EQ(bool_of_sexp(A("False")), false);
    EXPECT_EQ(char_of_sexp(A("z")), 'z');
    EXPECT_NO_THROW(unit_of_sexp(L({})));
}

TEST(Conv, NumberReadersRenderTheParserFailure) {
    auto i = [](const Sexp::t& s) { (void)int_of_sexp(s); };
    auto i32 = [](const Sexp::t& s) { (void)int32_of_sexp(s); };
    auto i64 = [](const Sexp::t& s) { (void)int64_of_sexp(s); };
    auto native = [](const Sexp::t& s) { (void)nativeint_of_sexp(s); };
    auto f = [](const Sexp::t& s) { (void)float_of_sexp(s); };
    // The integer readers of every width share this tail; only the prefix in front of it tells
    // which reader failed.
    const std::string bad_int = ": (Failure int_of_string)";
    // The int bounds are those of a 63-bit integer: 4611686018427387904 is 2^62, one above the
    // top, and -4611686018427387905 is one below the bottom. For int32, 0x100000000 needs a 33rd
    // bit. The atom with a zero byte is built with an explicit length, because a plain C string
    // would end at that byte and leave a valid 1.
    check_failures({
        {"int", i, L({}), "int_of_sexp: atom needed"},
        {"int32", i32, L({}), "int32_of_sexp: atom needed"},
        {"int64", i64, L({}), "int64_of_sexp: atom needed"},
        {"nativeint", native, L({}), "nativeint_of_sexp: atom needed"},
        {"float", f, L({}), "float_of_sexp: atom needed"},
        {"int", i, A("12x"), "int_of_sexp" + bad_int},
        {"int", i, A("_1"), "int_of_sexp" + bad_int},
        {"int", i, A("+5"), "int_of_sexp" + bad_int},
        {"int", i, A(" 1"), "int_of_sexp" + bad_int},
        {"int", i, A("1 "), "int_of_sexp" + bad_int},
        {"int", i, A("1e3"), "int_of_sexp" + bad_int},
        {"int", i, A(""), "int_of_sexp" + bad_int},
        {"int", i, A("-"), "int_of_sexp" + bad_int},
        {"int", i, A("0x"), "int_of_sexp" + bad_int},
        {"int", i, Sexp::atom(std::string("1\0", 2)), "int_of_sexp" + bad_int},
        {"int", i, A("4611686018427387904"), "int_of_sexp" + bad_int},
        {"int", i, A("-4611686018427387905"), "int_of_sexp" + bad_int},
        {"int", i, A("0x8000000000000000"), "int_of_sexp" + bad_int},
        {"int", i, A("99999999999999999999"), "int_of_sexp" + bad_int},
        {"int32", i32, A("2147483648"), "int32_of_sexp" + bad_int},
        {"int32", i32, A("0x100000000"), "int32_of_sexp" + bad_int},
        {"int64", i64, A("0x10000000000000000"), "int64_of_sexp" + bad_int},
        {"int64", i64, A("9223372036854775808"), "int64_of_sexp" + bad_int},
        {"nativeint", native, A("x"), "nativeint_of_sexp" + bad_int},
        {"float", f, A("1 "), "float_of_sexp: (Failure float_of_string)"},
        {"float", f, A(""), "float_of_sexp: (Failure float_of_string)"},
        {"float", f, A("__"), "float_of_sexp: (Failure float_of_string)"},
        {"float", f, A("1,5"), "float_of_sexp: (Failure float_of_string)"},
    });
}

TEST(Conv, IntegerTextsAtTheLimits) {
    struct row {
        const char* text;
        int64_t (*read)(const Sexp::t&);
        int64_t expected;
    };
    // Widens the result to int64_t so that the reader fits the table's function pointer; a lambda
    // without captures converts to one.
    auto i32 = [](const Sexp::t& s) -> int64_t { return int32_of_sexp(s); };
    // Decimal texts must lie in the signed range, but hexadecimal ones may use every bit of the
    // width and wrap. For the 63-bit int, 0x7FFFFFFFFFFFFFFF sets all 63 bits and reads as -1, and
    // 0x4000000000000000 sets only the sign bit and reads as -2^62. In 32 bits 0xFFFFFFFF is
    // likewise -1.
    const row rows[] = {
        {"0x1F", int_of_sexp, 31},
        {"-0b101", int_of_sexp, -5},
        {"0o17", int_of_sexp, 15},
        {"007", int_of_sexp, 7},
        {"1_000", int_of_sexp, 1000},
        {"0X1f", int_of_sexp, 31},
        {"-4611686018427387904", int_of_sexp, -4611686018427387904},
        {"4611686018427387903", int_of_sexp, 4611686018427387903},
        {"0x7FFFFFFFFFFFFFFF", int_of_sexp, -1},
        {"0x4000000000000000", int_of_sexp, -4611686018427387904},
        {"0xFFFFFFFF", i32, -1},
        {"-2147483648", i32, INT32_MIN},
        {"2147483647", i32, INT32_MAX},
        {"0xFFFFFFFFFFFFFFFF", int64_of_sexp, -1},
        {"-9223372036854775808", int64_of_sexp, INT64_MIN},
        {"9223372036854775807", nativeint_of_sexp, INT64_MAX},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.read(A(r.text)), r.expected);
    }
    EXPECT_EQ(Sexp::to_string(sexp_of_int(-4611686018427387904)), "-4611686018427387904");
    EXPECT_EQ(Sexp::to_string(sexp_of_int64(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(Sexp::to_string(sexp_of_int32(INT32_MIN)), "-2147483648");
    EXPECT_EQ(Sexp::to_string(sexp_of_int(0)), "0");
}

// The native int's writers write what `int_of_sexp` reads back, and refuse, before writing, a
// value it would refuse; the 64-bit writers keep the whole range.
TEST(Conv, NativeIntWritersRefuseWhatTheirReaderRefuses) {
    // 4611686018427387903 and, below, -4611686018427387904: the last values that int_of_sexp
    // accepts on each side.
    constexpr int64_t top = (int64_t{1} << 62) - 1;
    constexpr int64_t bottom = -(int64_t{1} << 62);
    struct row {
        const char* name;
        std::function<std::string(int64_t)> write;
        int64_t (*read)(const Sexp::t&);
        bool native;
    };
    const row rows[] = {
        {"sexp_of_int", [](int64_t n) { return sexp_of_int(n).text(); }, int_of_sexp, true},
        {"string_of_int", [](int64_t n) { return string_of_int(n); }, int_of_sexp, true},
        {"sexp_of_int64", [](int64_t n) { return sexp_of_int64(n).text(); }, int64_of_sexp, false},
        {"sexp_of_nativeint", [](int64_t n) { return sexp_of_nativeint(n).text(); },
         nativeint_of_sexp, false},
    };
    for (const row& r : rows) {
        // Both ends, zero, the first value past each end and the int64_t extremes. A native writer
        // must therefore succeed on three values and refuse four, while the 64-bit writers must
        // round-trip all seven.
        for (int64_t n : {top, bottom, int64_t{0}, top + 1, bottom - 1, INT64_MAX, INT64_MIN}) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(n));
            if (r.native && (n > top || n < bottom)) {
                try {
                    r.write(n);
                    // Reached only when the writer returned instead of raising. The failure is not
                    // fatal, so the remaining values are still tried.
                    ADD_FAILURE() << "written";
                } catch (const Failure& e) {
                    // The writer refuses with the same failure text that the integer parser gives.
                    EXPECT_EQ(e.message(), "int_of_string");
                }
            } else {
                EXPECT_EQ(r.read(A(r.write(n).c_str())), n);
            }
        }
    }
}

// Decimal text is read eight digits at a time: every length, and a stray byte at every
// place of the chunks, read as the digits say.
TEST(Conv, DecimalTextOfEveryLength) {
    // Nineteen digits, as many as INT64_MAX has, and smaller than it (9081... against 9223...), so
    // std::stoll and the negation below stay in range for every prefix.
    const std::string digits = "9081726354453627189";
    for (std::size_t n = 1; n <= digits.size(); ++n) {
        const std::string text = digits.substr(0, n);
        SCOPED_TRACE(text);
        const int64_t value = std::stoll(text);
        EXPECT_EQ(int64_of_string(text), value);
        EXPECT_EQ(int64_of_string("-" + text), -value);
    }
    // Sixteen digits make two full chunks of eight, so the loop puts the stray byte at every
    // offset of both.
    const std::string sixteen = "1234567890123456";
    for (std::size_t at = 0; at < sixteen.size(); ++at) {
        // In ASCII, '/' comes just before '0' and ':' just after '9'. The byte 0xB5 is '5' (0x35)
        // with the top bit set, which a check that ignores that bit would take for a digit.
        for (char stray : {'/', ':', '\x80', '\xB5', 'a'}) {
            std::string text = sixteen;
            text[at] = stray;
            SCOPED_TRACE(text);
            EXPECT_THROW(int_of_string(text), Failure);
        }
        std::string spaced = sixteen;
        // The underscore goes after digit `at`, never in front of the first one, because a leading
        // underscore is refused. The last round leaves it at the very end of the text, which must
        // still read.
        spaced.insert(at + 1, "_");
        EXPECT_EQ(int_of_string(spaced), 1234567890123456) << spaced;
    }
}

TEST(Conv, FloatsPrintWithTwentySignificantDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double x;
        const char* text;
    };
    // Twenty digits show the stored double rather than the literal, hence the tail on 0.1, and
    // trailing zeros are dropped. 1e19 has exactly twenty digits and prints in full; 1e20 would
    // need twenty-one and switches to an exponent.
    const row rows[] = {
        {1.0, "1"},
        {-0.0, "-0"},
        {0.1, "0.10000000000000000555"},
        {1e19, "10000000000000000000"},
        {1e20, "1E+20"},
        {1e-5, "1.0000000000000000818E-05"},
        {inf, "INF"},
        {-inf, "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(sexp_of_float(r.x).text(), r.text);
    }
}

TEST(Conv, FloatReaderAcceptsWhatThePrinterWrites) {
    struct row {
        const char* text;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The float reader is laxer than the integer one: a leading underscore and leading blanks are
    // accepted. 0x1p4 is 1 times 2^4, and 1e400, too large for a double, reads as infinity instead
    // of failing.
    const row rows[] = {{"_1", 1.0},    {"1_000.5", 1000.5}, {"  2.5", 2.5}, {"INF", inf},
                        {"-inf", -inf}, {"0x1p4", 16.0},     {"1e400", inf}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(float_of_sexp(A(r.text)), r.expected);
    }
    // Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ could not pass.
    EXPECT_TRUE(std::isnan(float_of_sexp(A("NAN"))));
    // Includes negative zero, the subnormals 1e-310 and 5e-324 and the largest finite double,
    // where a loss of digits or sign would show.
    for (double x : {0.1, -0.0, 1e-310, 5e-324, 1.7976931348623157e308, -123.456, 1.0 / 3, inf}) {
        SCOPED_TRACE(x);
        double back = float_of_sexp(sexp_of_float(x));
        // Comparing the bits tells -0.0 from 0.0, which compare equal as doubles.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x));
    }
}

TEST(Conv, FloatPrinterSwitchReachesEveryFloat) {
    // The printer is shared state, so it is saved, replaced only while the vector is written and
    // restored before the check. Writing through the generic vector converter shows that nested
    // floats consult the variable too.
    float_printer before = default_float_printer;
    default_float_printer = [](double) { return std::string("f"); };
    std::string text = Sexp::to_string(parenlib::sexp_of(std::vector<double>{1, 2}));
    default_float_printer = before;
    EXPECT_EQ(text, "(f f)");
}

TEST(Conv, OptionFormsFollowTheSwitches) {
    auto read = [](const Sexp::t& s) { return option_of_sexp(int_of_sexp, s); };
    EXPECT_EQ(read(L({})), std::nullopt);
    EXPECT_EQ(read(A("None")), std::nullopt);
    EXPECT_EQ(read(A("none")), std::nullopt);
    EXPECT_EQ(read(L({A("5")})), 5);
    EXPECT_EQ(read(L({A("some"), A("5")})), 5);
    EXPECT_EQ(read(L({A("Some"), A("5")})), 5);
    // A list of one element is the old form of a present value, so (some) holds the string some
    // and is not taken for a tag without its value.
    EXPECT_EQ(option_of_sexp(string_of_sexp, L({A("some")})), "some");
    check_failures({
        {"option", read, L({A("1"), A("2")}), "option_of_sexp: list must represent optional value"},
        {"option", read, A("some"), "option_of_sexp: only none can be atom"},
    });
    // The outer option is present and holds an absent one. The inner writes as () and the outer
    // wraps it in a list, so (()) stays distinct from the () of an absent outer option.
    std::optional<std::optional<int64_t>> nested = std::optional<int64_t>();
    Sexp::t written = parenlib::sexp_of(nested);
    EXPECT_EQ(Sexp::to_string(written), "(())");
    EXPECT_EQ(parenlib::of_sexp<std::optional<std::optional<int64_t>>>(written), nested);

    // Switches the writer to the tagged form: (some 5) and none in place of (5) and (). It is set
    // back before the other switch is tried, so each is seen alone.
    use_old_option_format = false;
    EXPECT_EQ(Sexp::to_string(parenlib::sexp_of(std::optional<int64_t>(5))), "(some 5)");
    EXPECT_EQ(Sexp::to_string(parenlib::sexp_of(std::optional<int64_t>())), "none");
    use_old_option_format = true;
    // With the old form no longer accepted, the tagged texts still read, while () and (5) are
    // refused.
    accept_old_option_format = false;
    EXPECT_EQ(read(L({A("some"), A("5")})), 5);
    EXPECT_EQ(read(A("none")), std::nullopt);
    // Both failures are captured while the switch is off and checked only after it is back on.
    auto empty = catch_conv([&] { (void)read(L({})); });
    auto single = catch_conv([&] { (void)read(L({A("5")})); });
    accept_old_option_format = true;
    EXPECT_EQ(empty.message, "option_of_sexp: list must be (some el)");
    EXPECT_EQ(single.message, "option_of_sexp: list must be (some el)");
}

TEST(Conv, CompositeReadersReportExactFailures) {
    auto pair = [](const Sexp::t& s) { (void)pair_of_sexp(int_of_sexp, int_of_sexp, s); };
    auto triple = [](const Sexp::t& s) {
        (void)triple_of_sexp(int_of_sexp, int_of_sexp, int_of_sexp, s);
    };
    auto list = [](const Sexp::t& s) { (void)list_of_sexp(int_of_sexp, s); };
    auto array = [](const Sexp::t& s) { (void)array_of_sexp(int_of_sexp, s); };
    auto table = [](const Sexp::t& s) { (void)hashtbl_of_sexp(string_of_sexp, int_of_sexp, s); };
    // The location passed in becomes the prefix of the message: m.quad gives m.quad_of_sexp.
    auto tuple4 = [](const Sexp::t& s) {
        (void)tuple_of_sexp<int64_t, int64_t, int64_t, int64_t>("m.quad", s);
    };
    const char* two = "pair_of_sexp: list must contain exactly two elements only";
    const char* three = "triple_of_sexp: list must contain exactly three elements only";
    // For a table, a bad entry is blamed on the whole list: in the first such row (a 1) is fine
    // and (a 1 2) is not, yet the helper expects the outer node. The tuple reader uses one message
    // for an atom and for a wrong length, where pair and triple have two.
    check_failures({
        {"pair", pair, A("x"), "pair_of_sexp: list needed"},
        {"pair", pair, L({A("1")}), two},
        {"pair", pair, L({A("1"), A("2"), A("3")}), two},
        {"triple", triple, A("x"), "triple_of_sexp: list needed"},
        {"triple", triple, L({A("1"), A("2")}), three},
        {"triple", triple, L({A("1"), A("2"), A("3"), A("4")}), three},
        {"list", list, A("x"), "list_of_sexp: list needed"},
        {"array", array, A("x"), "array_of_sexp: list needed"},
        {"hashtbl", table, A("x"), "hashtbl_of_sexp: list needed"},
        {"hashtbl", table, L({L({A("a"), A("1")}), L({A("a"), A("1"), A("2")})}),
         "hashtbl_of_sexp: tuple list needed"},
        {"hashtbl", table, L({A("a")}), "hashtbl_of_sexp: tuple list needed"},
        {"tuple", tuple4, L({A("1")}), "m.quad_of_sexp: tuple of size 4 expected"},
        {"tuple", tuple4, A("1"), "m.quad_of_sexp: tuple of size 4 expected"},
    });
    // An element's own failure carries the element.
    Sexp::t input = L({A("1"), A("x"), L({})});
    // Both the second and the third element are unreadable as integers. Getting the parser failure
    // of x, not the "atom needed" of (), shows that the first bad element in list order is the one
    // reported.
    auto f = catch_conv([&] { list(input); });
    EXPECT_EQ(f.message, "int_of_sexp: (Failure int_of_string)");
    EXPECT_TRUE(f.sexp.same_node(input.items()[1]));
}

TEST(Conv, CompositeWritersConvertInTheirStatedOrders) {
    std::vector<int64_t> order;
    // Logs each value as it is converted, so that `order` shows the sequence of calls, which the
    // printed text cannot reveal.
    auto note = [&](int64_t x) {
        order.push_back(x);
        return sexp_of_int(x);
    };
    EXPECT_EQ(Sexp::to_string(sexp_of_pair(note, note, std::pair<int64_t, int64_t>{1, 2})),
              "(1 2)");
    EXPECT_EQ(Sexp::to_string(
                  sexp_of_triple(note, note, note, std::tuple<int64_t, int64_t, int64_t>{3, 4, 5})),
              "(3 4 5)");
    EXPECT_EQ(Sexp::to_string(sexp_of_list(note, std::vector<int64_t>{6, 7})), "(6 7)");
    EXPECT_EQ(Sexp::to_string(sexp_of_array(note, std::vector<int64_t>{8, 9})), "(8 9)");
    // Pairs, triples and arrays convert from the last element to the first, lists from the first
    // to the last: 2 1 from the pair, 5 4 3 from the triple, 6 7 from the list, 9 8 from the
    // array. The printed order is the same either way.
    EXPECT_EQ(order, (std::vector<int64_t>{2, 1, 5, 4, 3, 6, 7, 9, 8}));
    EXPECT_EQ(Sexp::to_string(sexp_of_tuple(std::tuple<int64_t, std::string, bool>{1, "a", true})),
              "(1 a true)");
    EXPECT_EQ(Sexp::to_string(sexp_of_opaque(3)), "<opaque>");
    EXPECT_EQ(Sexp::to_string(sexp_of_fun([] {})), "<fun>");
    EXPECT_EQ(Sexp::to_string(sexp_of_unit()), "()");
    // The atom is a single double quote, so its printed form needs enclosing quotes and a
    // backslash, four characters in all.
    EXPECT_EQ(Sexp::to_string(sexp_of_char('"')), "\"\\\"\"");
}

TEST(Conv, HashtblKeepsHiddenBindings) {
    auto h =
        hashtbl_of_sexp(string_of_sexp, int_of_sexp, L({L({A("a"), A("1")}), L({A("a"), A("2")})}));
    // A later binding of the same key goes in front of the earlier ones: (a 1) then (a 2) gives 2,
    // 1. The writer must emit them oldest first, as the next check expects, or reading back would
    // reverse them.
    ASSERT_EQ(h.at("a"), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(Sexp::to_string(sexp_of_hashtbl(sexp_of_string, sexp_of_int, h)), "((a 1)(a 2))");
}

TEST(Conv, HashtblReadsBackAsTheSameTable) {
    const std::vector<hashtbl<std::string, int64_t>> tables = {
        {},
        {{"a", {1}}},
        {{"a", {2, 1}}},
        {{"a", {3, 2, 1}}, {"b", {5}}, {"c", {7, 6}}},
    };
    for (const auto& h : tables) {
        const Sexp::t s = sexp_of_hashtbl(sexp_of_string, sexp_of_int, h);
        // Table equality includes the order of the bindings under a key, so writing 3, 2, 1 in the
        // stored order would read back as 1, 2, 3 and fail here.
        EXPECT_EQ(hashtbl_of_sexp(string_of_sexp, int_of_sexp, s), h) << Sexp::to_string(s);
    }
}

// A reader whose element converter binds the caller's S-expression, the very one being read,
// to something else still reads every element of the list it was handed. Each input is built
// afresh, so that the caller's variable holds the only handle to it.
TEST(Conv, ReadersHoldTheExpressionTheyWereHanded) {
    struct row {
        const char* name;
        std::function<Sexp::t()> input;
        // Reads `s` with `element` as the element converter; the values read, in order.
        std::function<std::vector<int64_t>(Sexp::t& s,
                                           const std::function<int64_t(const Sexp::t&)>& element)>
            read;
        std::vector<int64_t> expected;
    };
    const auto list123 = [] { return L({A("1"), A("2"), A("3")}); };
    const std::vector<row> rows = {
        {"list_of_sexp",
         list123,
         [](Sexp::t& s, const auto& element) { return list_of_sexp(element, s); },
         {1, 2, 3}},
        {"array_of_sexp",
         list123,
         [](Sexp::t& s, const auto& element) { return array_of_sexp(element, s); },
         {1, 2, 3}},
        {"option_of_sexp",
         [] {
             return L({A("some"), A("4")});
         },
         [](Sexp::t& s, const auto& element) {
             return std::vector<int64_t>{*option_of_sexp(element, s)};
         },
         {4}},
        {"pair_of_sexp",
         [] {
             return L({A("5"), A("6")});
         },
         [](Sexp::t& s, const auto& element) {
             auto [a, b] = pair_of_sexp(element, element, s);
             return std::vector<int64_t>{a, b};
         },
         {5, 6}},
        {"triple_of_sexp",
         list123,
         [](Sexp::t& s, const auto& element) {
             auto [a, b, c] = triple_of_sexp(element, element, element, s);
             return std::vector<int64_t>{a, b, c};
         },
         {1, 2, 3}},
        {"hashtbl_of_sexp",
         [] {
             return L({L({A("7"), A("8")}), L({A("9"), A("10")})});
         },
         [](Sexp::t& s, const auto& element) {
             auto h = hashtbl_of_sexp(element, element, s);
             // Keys go through `element` as well as values; a key misread after the rebinding
             // would make its lookup fail.
             return std::vector<int64_t>{h.at(7).at(0), h.at(9).at(0)};
         },
         {8, 10}},
    };
    for (const row& r : rows) {
        Sexp::t s = r.input();
        int64_t calls = 0;
        // Rebinds `s` before using `x`, which refers into the tree that `s` held. With no other
        // handle to that tree, `x` and the elements still to come stay alive only if the reader
        // holds a handle of its own.
        const auto element = [&](const Sexp::t& x) {
            ++calls;
            s = A("gone");
            return int_of_sexp(x);
        };
        EXPECT_EQ(r.read(s, element), r.expected) << r.name;
        // Proves that the converter really ran and rebound the caller's variable, so the row did
        // exercise the case.
        EXPECT_EQ(Sexp::to_string(s), "gone") << r.name;
    }
}

TEST(Conv, RefAndGenericRoundTrips) {
    auto r = ref_of_sexp(int_of_sexp, A("4"));
    *r += 1;
    EXPECT_EQ(Sexp::to_string(sexp_of_ref(sexp_of_int, r)), "5");
    using nested = std::vector<std::pair<std::string, std::optional<double>>>;
    // The expected text uses the old option form, (1.5) for present and () for absent, so it
    // relies on the option switches being at their defaults.
    nested v{{"a", 1.5}, {"b", std::nullopt}};
    Sexp::t s = parenlib::sexp_of(v);
    EXPECT_EQ(Sexp::to_string(s), "((a(1.5))(b()))");
    EXPECT_EQ(parenlib::of_sexp<nested>(s), v);
    EXPECT_EQ(parenlib::of_sexp<std::monostate>(L({})), std::monostate{});
    // The result is S-expression text, not the raw string: the blank forces quotes around a b,
    // while 12 stays bare.
    EXPECT_EQ(string_of__of__sexp_of(sexp_of_string)(std::string("a b")), "\"a b\"");
    EXPECT_EQ(string_of__of__sexp_of(sexp_of_int)(int64_t{12}), "12");
}

// Reading from a string can fail in two stages, parsing the text and converting the expression.
// Both must surface as a Failure that quotes the text and embeds the original error.
TEST(Conv, OfStringWrapsEveryFailureInAFailure) {
    auto read_int = of_string__of__of_sexp(int_of_sexp);
    EXPECT_EQ(read_int("42"), 42);
    // Returns the failure's message, or a marker that matches neither expected text if nothing is
    // raised. An exception that is not a Failure escapes the lambda and fails the test.
    auto message = [&](std::string_view text) {
        try {
            (void)read_int(text);
        } catch (const Failure& f) {
            return f.message();
        }
        return std::string("<no failure>");
    };
    // The text parses as an atom and the conversion fails, so the embedded error ends with the
    // offending atom 12x. The line break belongs to the message.
    EXPECT_EQ(message("12x"), "of_string failed on 12x with (Parenlib.Conv.Of_sexp_error (Failure "
                              "\"int_of_sexp: (Failure int_of_string)\")\n 12x)");
    // Here the parser gives up on the unclosed list before int_of_sexp is reached, so the embedded
    // error is the parser's own Failure.
    EXPECT_EQ(message("(1"),
              "of_string failed on (1 with (Failure\n \"Parenlib.Sexp.of_string: incomplete "
              "S-expression while in state Parsing_list: (1\")");
}

}  // namespace
}  // namespace parenlib::Conv
