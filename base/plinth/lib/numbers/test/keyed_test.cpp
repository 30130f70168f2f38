// The maps and sets keyed by the base types order by each type's own comparison.

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth {
namespace {

// Set is named by the caller while C and E are deduced. Wrapping the result in Set(...) ties the
// comparator to the type's own set type: the line compiles only if what of_list returns for this
// comparator converts to that type.
template <typename Set, typename C, typename E>
std::vector<E> sorted(const C& comparator, const std::vector<E>& elements) {
    return Plinth_set::to_list(Set(Plinth_set::of_list(comparator, elements)));
}

TEST(Keyed, SetsOrderByTheTypesComparison) {
    // '1' is 0x31 and '9' is 0x39, so "10" comes before "9" at the first byte; numeric order would
    // swap them.
    EXPECT_EQ(sorted<String::Set::t>(String::comparator(),
                                     std::vector<std::string>{"a", "B", "9", "10", "\xff"}),
              (std::vector<std::string>{"10", "9", "B", "a", "\xff"}));
    // Where char is signed, '\xff' is -1 and a plain char comparison would put it before '\0'. The
    // expected order has it last.
    EXPECT_EQ(sorted<Char::Set::t>(Char::comparator(), std::vector<char>{'\xff', 'a', '\0'}),
              (std::vector<char>{'\0', 'a', '\xff'}));
    // The repeated 3 collapses into one element, so four inputs give three.
    EXPECT_EQ(
        sorted<Int::Set::t>(Int::comparator(), std::vector<int64_t>{3, -1, 3, Int::min_value}),
        (std::vector<int64_t>{Int::min_value, -1, 3}));
    // Subtracting 2 from INT32_MIN overflows, so a comparison made by subtraction would go wrong
    // on this pair.
    EXPECT_EQ(sorted<Int32::Set::t>(Int32::comparator(), std::vector<int32_t>{2, INT32_MIN}),
              (std::vector<int32_t>{INT32_MIN, 2}));
    EXPECT_EQ(sorted<Bool::Set::t>(Bool::comparator(), std::vector<bool>{true, false, true}),
              (std::vector<bool>{false, true}));
}

TEST(Keyed, FloatSetsHoldOneNaNAndOneZero) {
    // Five inputs leave three keys: the two NaNs share one although their signs differ, and so do
    // the two zeros.
    const auto s = sorted<Float::Set::t>(
        Float::comparator(), std::vector<double>{1.0, Float::nan, -0.0, 0.0, -std::nan("")});
    // Stops the test on a wrong size, since the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(std::isnan(s[0]));
    // -0.0 == 0.0, so this passes whichever of the two zeros the set kept.
    EXPECT_EQ(s[1], 0.0);
    EXPECT_EQ(s[2], 1.0);
}

TEST(Keyed, ByteUnitSetsKeyByTheByteCount) {
    using M = Byte_units::Measure::t;
    // One kilobyte and 1024 bytes are the same count written in two measures, so the second is a
    // duplicate of the first.
    const auto s = sorted<Byte_units::Set::t>(
        Byte_units::comparator(), std::vector<Byte_units::t>{Byte_units::create(M::Kilobytes, 1),
                                                             Byte_units::create(M::Bytes, 1024)});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(Byte_units::to_string(s[0]), "1k");
}

TEST(Keyed, KeysPrintAsPlainDecimal) {
    EXPECT_EQ(Int::comparator().sexp_of_t(1234567), parenlib::Sexp::atom("1234567"));
    // Reading accepts digit separators even though writing, just above, puts none in.
    EXPECT_EQ(Int::description::t_of_sexp(parenlib::Sexp::atom("1_000")), 1000);
}

TEST(Keyed, TablesHashEqualKeysAlike) {
    using M = Byte_units::Measure::t;
    Byte_units::Table::t<int> units =
        Plinth_hashtbl::create<Byte_units::t, int>(Byte_units::hashable());
    Plinth_hashtbl::set(units, Byte_units::create(M::Kilobytes, 1), 1);
    // An equal key replaces the value and adds no entry: the length stays 1 and the 1 stored above
    // becomes 2.
    Plinth_hashtbl::set(units, Byte_units::create(M::Bytes, 1024), 2);
    EXPECT_EQ(Plinth_hashtbl::length(units), 1);
    // A third spelling of the same key: 128 words of 8 bytes are 1024 bytes.
    EXPECT_EQ(Plinth_hashtbl::find(units, Byte_units::create(M::Words, 128)), 2);

    auto floats = Hash_set::create(Float::hashable());
    // 0.0 and -0.0 differ in their bits, as do the two NaNs, so a hash of the raw bits could place
    // equal keys apart and give a length above 3.
    for (double x : {0.0, -0.0, Float::nan, -std::nan(""), 1.0}) {
        Hash_set::add(floats, x);
    }
    EXPECT_EQ(Hash_set::length(floats), 3);
    // Both calls must return the same object, not a fresh one per call.
    EXPECT_EQ(&Float::hashable(), &Float::hashable());

    String::Table::t<int> strings = Plinth_hashtbl::create<std::string, int>(String::hashable());
    Plinth_hashtbl::set(strings, std::string("abc"), 3);
    EXPECT_EQ(Plinth_hashtbl::find(strings, std::string("abc")), 3);
    EXPECT_EQ(Plinth_hashtbl::find(strings, std::string("abd")), std::nullopt);
}

// Opening a type's `Replace_polymorphic_compare` puts its own order in scope: unsigned bytes
// for strings, NaN lowest for floats.
TEST(Keyed, ReplacePolymorphicCompareBringsEachTypesOrder) {
    {
        using namespace String::Replace_polymorphic_compare;
        // Each directive gets its own block because the namespaces share names such as compare and
        // max, which would clash if opened together.
        EXPECT_EQ(compare("\xff", "a"), 1);
        EXPECT_FALSE(equal("a", "b"));
        EXPECT_EQ(min(std::string("b"), std::string("a")), "a");
    }
    {
        using namespace Float::Replace_polymorphic_compare;
        EXPECT_EQ(compare(std::nan(""), -INFINITY), -1);
        // max does not follow the order of compare: with NaN lowest, 1.0 would win, yet NaN is the
        // result.
        EXPECT_TRUE(std::isnan(max(std::nan(""), 1.0)));
    }
    {
        using namespace Int32::Replace_polymorphic_compare;
        EXPECT_EQ(max(int32_t{-3}, int32_t{2}), 2);
    }
    {
        using namespace Int63::Replace_polymorphic_compare;
        EXPECT_EQ(compare(Int::min_value, 0), -1);
    }
    {
        using namespace Bool::Replace_polymorphic_compare;
        EXPECT_EQ(min(true, false), false);
        EXPECT_TRUE(equal(true, true));
    }
}

}  // namespace
}  // namespace plinth
