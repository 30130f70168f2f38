// The comparison groups of the base library's key modules, each checked against the compare it
// was made from.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "base/plinth/lib/containers/unit.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/identifiable.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/calendar_bin.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/plinth/lib/time/weekday.hpp"
#include "base/plinth/lib/utility/host_and_port.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/plinth/lib/utility/string_id_bin.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"

namespace plinth {
namespace {

// The first of the cases handed to the typed suite. Each pairs a value type and the bundle under
// test with the module's own compare as the reference, and supplies sample values. Samples are
// listed out of order and, in nearly all cases, hold equal values, so both ordering and equality
// are exercised.
struct Char_case {
    using t = char;
    using Bundle = Char::Comparable;
    static constexpr const char* name = "Char";
    static int compare(const t& a, const t& b) { return Char::compare(a, b); }
    // The codes above 127 order after the letters, unlike the signed builtin `char` order.
    static std::vector<t> samples() { return {'\0', 'A', 'a', 'c', '\x7f', '\x80', '\xff', 'a'}; }
    static auto names() { return PLINTH_GROUP_NAMES(Char); }
    static constexpr bool own_operators = false;
};

// Names whose text is lower case, so that different spellings are one value.
struct spelt {
    std::string spelling;
};
// `of_string` keeps the spelling and `to_string` lowers it, so {"B"} and {"b"} differ as structs
// yet both give the text "b".
struct spelt_desc {
    using t = spelt;
    static t of_string(std::string_view s) { return {std::string(s)}; }
    static std::string to_string(const t& n) { return String::lowercase(n.spelling); }
};
using Name = Identifiable::Of_stringable<spelt_desc>;

struct Identifiable_case {
    using t = spelt;
    using Bundle = Name::Comparable;
    static constexpr const char* name = "Identifiable";
    static int compare(const t& a, const t& b) { return Name::compare(a, b); }
    // Numbers are text here: "10" sorts before "9" because '1' precedes '9', and the empty name
    // sorts before both.
    static std::vector<t> samples() { return {{"b"}, {"B"}, {"a"}, {"10"}, {"9"}, {""}}; }
    static auto names() { return PLINTH_GROUP_NAMES(Name); }
    static constexpr bool own_operators = false;
};

struct Byte_units_case {
    using t = Byte_units::t;
    using Bundle = Byte_units::Comparable;
    static constexpr const char* name = "Byte_units";
    static int compare(const t& a, const t& b) {
        // Converted because the cases share one signature, in which compare returns `int`.
        return static_cast<int>(Byte_units::compare(a, b));
    }
    // The unit takes no part: 1k and 1024b are equal.
    static std::vector<t> samples() {
        using M = Byte_units::Measure::t;
        // Covers equal amounts in different units, zeros of both signs, a negative amount and a
        // NaN, for which the built-in operators give no order but a compare still has to return
        // something.
        return {Byte_units::create(M::Kilobytes, 1),    Byte_units::create(M::Bytes, 1024),
                Byte_units::create(M::Megabytes, -0.5), Byte_units::create(M::Words, 0),
                Byte_units::create(M::Bytes, -0.0),     Byte_units::create(M::Gigabytes, NAN)};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Byte_units); }
    static constexpr bool own_operators = true;
};

struct Month_case {
    using t = Month::t;
    using Bundle = Month::Comparable;
    static constexpr const char* name = "Month";
    static int compare(const t& a, const t& b) { return Month::compare(a, b); }
    // January appears twice for equality, and December comes first so the samples do not start out
    // sorted.
    static std::vector<t> samples() { return {t::Dec, t::Jan, t::Feb, t::Jan}; }
    static auto names() { return PLINTH_GROUP_NAMES(Month); }
    static constexpr bool own_operators = true;
};

struct Date_case {
    using t = Date::t;
    using Bundle = Date::Comparable;
    static constexpr const char* name = "Date";
    static int compare(const t& a, const t& b) { return Date::compare(a, b); }
    static std::vector<t> samples() {
        // Neighbouring dates show which field decides: 2011-12-31 precedes 2012-01-01 though its
        // month and day are larger, and 2012-01-31 precedes 2012-02-01 though its day is larger.
        return {Date::create_exn(2012, Month::t::Jan, 1), Date::create_exn(2011, Month::t::Dec, 31),
                Date::create_exn(2012, Month::t::Feb, 1), Date::create_exn(2012, Month::t::Jan, 31),
                Date::create_exn(2011, Month::t::Dec, 31)};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Date); }
    static constexpr bool own_operators = true;
};

struct Unit_case {
    using t = Unit::t;
    using Bundle = Unit::Comparable;
    static constexpr const char* name = "Unit";
    static int compare(const t& a, const t& b) { return Unit::compare(a, b); }
    // The type has a single value, so only the equal outcome can be tested.
    static std::vector<t> samples() { return {t{}, t{}}; }
    static auto names() { return PLINTH_GROUP_NAMES(Unit); }
    static constexpr bool own_operators = true;
};

struct Host_and_port_case {
    using t = Host_and_port::t;
    using Bundle = Host_and_port::Comparable;
    static constexpr const char* name = "Host_and_port";
    static int compare(const t& a, const t& b) { return Host_and_port::compare(a, b); }
    // Hosts first, their bytes unsigned; ports only between equal hosts.
    static std::vector<t> samples() {
        // In order these are {"", 80}, {"a", -1}, {"a", 2} twice, {"ab", 0}, {"b", 1}, {"\xff",
        // 0}. Port 80 does not push the empty host back, and "ab" follows "a" despite its smaller
        // port.
        return {{"b", 1}, {"a", 2}, {"\xff", 0}, {"", 80}, {"a", -1}, {"ab", 0}, {"a", 2}};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Host_and_port); }
    static constexpr bool own_operators = true;
};

struct String_id_case {
    using t = String_id::t;
    using Bundle = String_id::Comparable;
    static constexpr const char* name = "String_id";
    static int compare(const t& a, const t& b) {
        return static_cast<int>(String_id::compare(a, b));
    }
    static std::vector<t> samples() {
        // Upper case sorts before lower case, so "B" and "b" are distinct here, unlike in the
        // Identifiable case. The byte \xe9 has its top bit set, and comparing signed bytes would
        // wrongly put it first.
        return {String_id::of_string("b"), String_id::of_string("B"),    String_id::of_string("ab"),
                String_id::of_string("a"), String_id::of_string("\xe9"), String_id::of_string("b")};
    }
    static auto names() { return PLINTH_GROUP_NAMES(String_id); }
    static constexpr bool own_operators = true;
};

// An id kind is its own bundle: the integer's group.
struct id_kind_tag;
using Id = Unique_id::Int<id_kind_tag>;
// `Bundle` is the id kind itself, since its group sits directly in it and not in a nested
// `Comparable`.
struct Unique_id_case {
    using t = Id::t;
    using Bundle = Id;
    static constexpr const char* name = "Unique_id";
    static int compare(const t& a, const t& b) { return Id::compare(a, b); }
    static std::vector<t> samples() {
        // Ids are plain integers, so literals can stand beside a created one. The two extremes
        // would expose a compare that subtracts, because their difference overflows.
        return {Id::create(), -3, Int::max_value, 0, Int::min_value};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Id); }
    static constexpr bool own_operators = true;
};

// A module whose group is the built-in operators' (`Comparisons`), with its maps and sets.
#define OPERATOR_GROUP_CASE(NAME, M, GROUP, SETS, ...)                                             \
    struct NAME##_case {                                                                           \
        using t = M::t;                                                                            \
        using Bundle = GROUP;                                                                      \
        using Map = SETS::Map;                                                                     \
        using Set = SETS::Set;                                                                     \
        static constexpr const char* name = #NAME;                                                 \
        static int compare(const t& a, const t& b) { return static_cast<int>(M::compare(a, b)); }  \
        static std::vector<t> samples() { return {__VA_ARGS__}; }                                  \
        static auto names() { return PLINTH_GROUP_NAMES(M); }                                      \
        static constexpr bool own_operators = true;                                                \
    }

// The arguments are the case's name, the module supplying the type and compare, its operator
// group, the module supplying maps and sets, and then the samples. The macro leaves out the
// struct's closing semicolon, so each use must add it.
OPERATOR_GROUP_CASE(Int, Int, Int::Comparisons, Int, Int::max_value, -1, 0, Int::min_value, -1);
// Subtracting would fail on these: INT32_MAX - (-1) is 2147483648, one more than 32 bits can hold.
OPERATOR_GROUP_CASE(Int32, Int32, Int32::Comparisons, Int32, INT32_MAX, -1, INT32_MIN, -1);
// The operators, maps and sets all come from `Int`; only the type, the compare and the checked
// names are taken from `Int63`.
OPERATOR_GROUP_CASE(Int63, Int63, Int::Comparisons, Int, 3, Int::min_value, 3);
OPERATOR_GROUP_CASE(Int64, Int64, Int64::Comparisons, Int64, INT64_MAX, 0, INT64_MIN, 0);
OPERATOR_GROUP_CASE(Nativeint, Nativeint, Nativeint::Comparisons, Nativeint, INT64_MIN, 5, 5);
// Both values of the type, with `true` repeated for equality.
OPERATOR_GROUP_CASE(Bool, Bool, Bool::Comparisons, Bool, true, false, true);
// Borrows the native integer's operators but has maps and sets of its own.
OPERATOR_GROUP_CASE(Weekday, Weekday, Nativeint::Comparisons, Weekday, Weekday::sat, Weekday::sun,
                    Weekday::wed, Weekday::sun);
// The float's group and the types held in a double: without a NaN, whose operators are IEEE's
// (float_test checks those); the zeros are one value.
OPERATOR_GROUP_CASE(Float, Float, Float::Comparisons, Float, 1.0, -0.0, Float::negative_infinity,
                    0.0, Float::infinity, -2.5, 1.0);
// Spans are held in a double, so the float's operators serve. 0.0 and -0.0 differ in their bits
// but must count as one value, also as map and set keys.
OPERATOR_GROUP_CASE(Span, Span, Float::Comparisons, Span, Span::hour, -Span::second, 0.0, -0.0,
                    Span::hour);
// The end of the day is tested against its start, with a fractional second between them.
OPERATOR_GROUP_CASE(Ofday, Ofday, Float::Comparisons, Ofday, Ofday::end_of_day, 0.0, 30.5, 0.0);
// Times before the epoch are negative, so -1e9 must sort below `Time::epoch`.
OPERATOR_GROUP_CASE(Time, Time, Float::Comparisons, Time, 1e9, Time::epoch, -1e9, 1e9);
// Maps and sets come from `Time`, while the type, the compare and the names are this module's. The
// two zeros provide the equal pair.
OPERATOR_GROUP_CASE(Time_internal, Time_internal, Float::Comparisons, Time, 2.0, -0.0, 0.0);

struct Inet_addr_case {
    using t = Plinth_unix::Inet_addr::t;
    using Bundle = Plinth_unix::Inet_addr::Comparable;
    static constexpr const char* name = "Inet_addr";
    static int compare(const t& a, const t& b) { return Plinth_unix::Inet_addr::compare(a, b); }
    // Bytes unsigned, a prefix first: 9.0.0.1 before 10.0.0.1 before 200.0.0.1 before ::.
    static std::vector<t> samples() {
        using Plinth_unix::Inet_addr::of_string;
        return {of_string("10.0.0.1"),  of_string("::"),  of_string("9.0.0.1"),
                of_string("200.0.0.1"), of_string("::1"), of_string("10.0.0.1"),
                of_string("0.0.0.0")};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Plinth_unix::Inet_addr); }
    static constexpr bool own_operators = true;
};

}  // namespace
}  // namespace plinth

namespace plinth::test_support {
using Cases = ::testing::Types<Char_case, Identifiable_case, Byte_units_case, Month_case, Date_case,
                               Unit_case, Host_and_port_case, String_id_case, Unique_id_case,
                               Int_case, Int32_case, Int63_case, Int64_case, Nativeint_case,
                               Bool_case, Weekday_case, Float_case, Span_case, Ofday_case,
                               Time_case, Time_internal_case, Inet_addr_case>;
// Runs each test of the suite once per type in `Cases`. A new case struct has to be added to that
// list as well, or it compiles without being tested. The cases' unnamed namespace lies within
// `plinth`, so they can be named here without qualification.
INSTANTIATE_TYPED_TEST_SUITE_P(Plinth, ComparisonGroup, Cases, Case_names);
}  // namespace plinth::test_support
