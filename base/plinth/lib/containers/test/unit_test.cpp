#include "base/plinth/lib/containers/unit.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace {

using namespace plinth;

TEST(Unit, the_one_value) {
    EXPECT_EQ(Unit::compare({}, {}), 0);
    EXPECT_TRUE(Unit::Comparable::equal({}, {}));
    EXPECT_FALSE(Unit::Comparable::lt({}, {}));
    EXPECT_FALSE(Unit::Comparable::gt({}, {}));
    EXPECT_TRUE(Unit::Comparable::between({}, {}, {}));
    EXPECT_EQ(Unit::hash({}), 0);
    EXPECT_EQ(Unit::to_string(), "()");
    EXPECT_EQ(Unit::of_string(" ( )"), Unit::t{});
    EXPECT_EQ(test::of_sexp_message([] { Unit::of_string("a"); }),
              "unit_of_sexp: empty list needed");
    EXPECT_EQ(test::of_sexp_message([] { Unit::of_string("(())"); }),
              "unit_of_sexp: empty list needed");
}

TEST(Unit, binary_form_and_keys) {
    using Bin = wirepack::Binable::S<Unit::t>;
    EXPECT_EQ(bin_test::dump<Bin>(Unit::t{}), (bin_test::Bytes{0x00}));
    EXPECT_NE(test::raised([] { bin_test::load<Bin>({0x01}); }), "no exception");
    auto table = Unit::Hashable::Table::create<int64_t>();
    Plinth_hashtbl::set(table, Unit::t{}, int64_t{1});
    Plinth_hashtbl::set(table, Unit::t{}, int64_t{2});
    EXPECT_EQ(Plinth_hashtbl::length(table), 1);
}

}  // namespace
