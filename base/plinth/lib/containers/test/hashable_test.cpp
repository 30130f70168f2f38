/*
 * The tests check that a bundle made from a key description forwards to that description's
 * functions, and which containers share its record. Records are compared by pointer, so two with
 * the same functions still count as different.
 */
#include "base/plinth/lib/containers/hashable.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"

namespace plinth {
namespace {

using Bundle = Hashable::Make<test::Int_key>;

TEST(Hashable, MembersAreTheDescriptionsOwn) {
    // The value 1 << 40 does not fit in 32 bits, so a narrowing of the key on the way would show.
    for (int64_t a : {int64_t{-5}, int64_t{0}, int64_t{7}, int64_t{1} << 40}) {
        for (int64_t b : {-5, 0, 7}) {
            EXPECT_EQ(Bundle::compare(a, b), test::Int_key::compare(a, b));
        }
        EXPECT_EQ(Bundle::hash(a), test::Int_key::hash(a));
        EXPECT_EQ(Bundle::hashable()->hash(a), test::Int_key::hash(a));
        EXPECT_EQ(Bundle::hashable()->compare(a, 0), test::Int_key::compare(a, 0));
        EXPECT_EQ(Bundle::hashable()->sexp_of_t(a), test::Int_key::sexp_of_t(a));
    }
}

TEST(Hashable, EachInstanceHasItsOwnRecord) {
    auto table = Bundle::Table::create<int>();
    EXPECT_EQ(table.hashable_, Bundle::hashable());
    auto set = Bundle::Hash_set::create();
    // Tables use the bundle's record itself, while sets, queues and heaps made through the bundle
    // do not. A set built from a table's keys follows the table.
    EXPECT_NE(set.hashable_, Bundle::hashable());
    EXPECT_EQ(Hash_set::of_hashtbl_keys(table).hashable_, Bundle::hashable());
    Bundle::Hash_queue::t<int> q;
    EXPECT_NE(q.table_.hashable_, Bundle::hashable());
    auto h = Bundle::Hash_heap::create<int>([](const int& x, const int& y) { return x - y; });
    EXPECT_NE(h.table_.hashable_, q.table_.hashable_);
}

}  // namespace
}  // namespace plinth
