/*
 * Exercises a type with a single value: first its comparisons, hash and text form, then its use as
 * a key. Because two keys compare equal, a keyed container holds at most one entry. The binary
 * tests dump such containers to bytes, load them back and check that malformed input raises.
 */
#include "base/plinth/lib/containers/unit.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace {

using namespace plinth;

TEST(Unit, the_one_value) {
    EXPECT_EQ(Unit::compare({}, {}), 0);
    EXPECT_TRUE(Unit::equal({}, {}));
    EXPECT_FALSE(Unit::lt({}, {}));
    EXPECT_FALSE(Unit::gt({}, {}));
    EXPECT_TRUE(Unit::between({}, {}, {}));
    EXPECT_EQ(Unit::hash({}), 0);
    EXPECT_EQ(Unit::to_string(), "()");
    EXPECT_EQ(Unit::of_string(" ( )"), Unit::t{});
    EXPECT_EQ(test::of_sexp_message([] { Unit::of_string("a"); }),
              "unit_of_sexp: empty list needed");
    // The outer list holds one element, itself an empty list, so it is not empty and is refused
    // just as the atom is.
    EXPECT_EQ(test::of_sexp_message([] { Unit::of_string("(())"); }),
              "unit_of_sexp: empty list needed");
}

TEST(Unit, binary_form_and_keys) {
    using Bin = Unit::Bin_io;
    EXPECT_EQ(bin_test::dump<Bin>(Unit::t{}), (bin_test::Bytes{0x00}));
    // Zero is the accepted byte; this check requires only that 0x01 raises something, whatever the
    // message.
    EXPECT_NE(test::raised([] { bin_test::load<Bin>({0x01}); }), "no exception");
    Unit::Table::t<int64_t> table = Plinth_hashtbl::create<Unit::t, int64_t>(Unit::hashable());
    Plinth_hashtbl::set(table, Unit::t{}, int64_t{1});
    // The second set meets an equal key, so no entry is added and the length stays 1.
    Plinth_hashtbl::set(table, Unit::t{}, int64_t{2});
    EXPECT_EQ(Plinth_hashtbl::length(table), 1);
}

// Maps, sets, tables and hash sets of the one key: a count, the byte 00, then any data.
TEST(Unit, containers_binary_forms) {
    using Table_bin = Unit::Table::Bin_io<int64_t>;
    Unit::Table::t<int64_t> table = Plinth_hashtbl::create<Unit::t, int64_t>(Unit::hashable());
    Plinth_hashtbl::set(table, Unit::t{}, int64_t{7});
    EXPECT_EQ(bin_test::dump<Table_bin>(table), (bin_test::Bytes{1, 0, 7}));
    EXPECT_EQ(Plinth_hashtbl::find(bin_test::load<Table_bin>({1, 0, 7}), Unit::t{}), 7);
    EXPECT_EQ(test::raised([] {
                  // A count of 2 followed by the pairs (0, 7) and (0, 8): the keys are equal, so
                  // loading raises instead of letting one value win.
                  bin_test::load<Table_bin>({2, 0, 7, 0, 8});
              }),
              "(\"Hashtbl.bin_read_t: duplicate key\"())");

    auto set = Unit::Hash_set::create();
    Hash_set::add(set, Unit::t{});
    EXPECT_EQ(bin_test::dump<Unit::Hash_set::Bin_io>(set), (bin_test::Bytes{1, 0}));
    EXPECT_EQ(Hash_set::length(bin_test::load<Unit::Hash_set::Bin_io>({1, 0})), 1);

    const auto m = Unit::Map::singleton(Unit::t{}, int64_t{7});
    EXPECT_EQ(bin_test::dump<Unit::Map::Bin_io<int64_t>>(m), (bin_test::Bytes{1, 0, 7}));
    EXPECT_EQ(Plinth_map::find(bin_test::load<Unit::Map::Bin_io<int64_t>>({1, 0, 7}), Unit::t{}),
              7);
    // A set has no data part, so the bytes end after the count and the key.
    EXPECT_EQ(bin_test::dump<Unit::Set::Bin_io>(Unit::Set::singleton(Unit::t{})),
              (bin_test::Bytes{1, 0}));
}

}  // namespace
