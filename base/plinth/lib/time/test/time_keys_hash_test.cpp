// Spans, times of day, months, weekdays, dates and times as keys of hash tables and hash sets:
// tables print keys in the type's own key form, and the hash agrees with the type's equality.

#include <cstdint>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/time/test/time_keys.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

TEST(TimeKeys, HashedContainersUseEachTypesHashAndKeyForm) {
    test::for_each_time_key([]<typename W, typename Hashable, typename T>(
                                const Comparator::t<T, W>&, const Hashable& hashable,
                                const test::key_case<T>& c) {
        auto text = [](const parenlib::Sexp::t& s) { return parenlib::Sexp::to_string_mach(s); };

        auto table = Plinth_hashtbl::create<T, int64_t>(hashable);
        for (const auto& k : c.keys) {
            Plinth_hashtbl::set(table, k, int64_t{1});
        }
        EXPECT_EQ(Plinth_hashtbl::length(table), static_cast<int64_t>(c.ordered.size()));
        EXPECT_EQ(text(Plinth_hashtbl::sexp_of_key(table)(c.ordered.back())), c.table_key);

        auto seen = Hash_set::create(hashable);
        Hash_set::add(seen, c.equal_pair.first);
        Hash_set::add(seen, c.equal_pair.second);
        EXPECT_EQ(Hash_set::length(seen), 1);
    });
}

}  // namespace
}  // namespace plinth
