/*
 * Round-trips hash tables and hash sets through their binary form and feeds hand-written bytes to
 * the readers to pin down how repeats are handled. Tables reject a repeated key, while sets merge
 * a repeated element. A table or set is laid out as an element count followed by its entries, so
 * the byte lists below can be read left to right. The last test checks that the bundle built from
 * a key description exposes the same converters.
 */
#include "base/plinth/lib/containers/hashtbl_bin.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace {

using namespace plinth;
using bin_test::Bytes;

using bin_test::dump;
using bin_test::load;

// Turns the outcome of a load into text, so one comparison covers both failing and succeeding
// reads. Two exception types are translated because the readers do not share one; anything else,
// such as a short buffer, passes through to the caller.
template <typename B>
std::string failure(const Bytes& bytes) {
    try {
        load<B>(bytes);
    } catch (const parenlib::Failure& e) {
        return e.message();
    } catch (const Info::Exn& e) {
        return Info::to_string_hum(e.info());
    }
    return "none";
}

namespace Poly = Plinth_hashtbl::Poly;
using Poly_bin = Poly::Bin_io<int64_t, std::string>;
using Make_bin = Hashtbl_bin::Make<String::description, int64_t>;
using Set_bin = Hashtbl_bin::Set<Int::description>;

// Poly's tables through Poly's own names.
TEST(Hashtbl_bin, tables_round_trip_and_reject_repeated_keys) {
    auto tbl = Poly::create<int64_t, std::string>();
    for (int64_t i = 0; i < 200; ++i) {
        Poly::set(tbl, i, std::to_string(i));
    }
    const Bytes bytes = dump<Poly_bin>(tbl);
    // The count 200 does not take the single-byte form that small counts use: 0xFE announces a
    // two-byte little-endian value, and 0xC8 0x00 is 200.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0xFE, 0xC8, 0x00}));
    const auto back = load<Poly_bin>(bytes);
    EXPECT_EQ(Poly::length(back), 200);
    EXPECT_EQ(Poly::find(back, int64_t{150}), std::optional<std::string>("150"));
    EXPECT_TRUE(Poly::equal(back, tbl, std::equal_to<>()));
    // Count 2, then key 1 with an empty string, twice. The values are equal too, so the repeated
    // key alone is enough to fail.
    EXPECT_EQ(failure<Poly_bin>({0x02, 0x01, 0x00, 0x01, 0x00}),
              "Plinth_hashtbl.bin_read_t_: duplicate key");
    EXPECT_EQ(failure<Make_bin>({0x02, 0x01, 'k', 0x01, 0x01, 'k', 0x02}),
              "Hashtbl.bin_read_t: duplicate key: k");
    // A huge announced count does not size the table.
    EXPECT_THROW(load<Poly_bin>({0xFC, 0, 0, 0, 0, 0, 0, 0x40, 0}), wirepack::Common::Buffer_short);
}

TEST(Hashtbl_bin, hash_sets_merge_repeated_elements) {
    // Count 3, then 5, 5 and 7. The announced count may exceed the resulting length, here 2, and
    // writing back gives one count byte plus two element bytes.
    const auto s = load<Set_bin>({0x03, 0x05, 0x05, 0x07});
    EXPECT_EQ(Plinth_hashtbl::length(s), 2);
    EXPECT_EQ(dump<Set_bin>(s).size(), 3u);
}

// A missing name makes the concept false instead of stopping compilation, which lets the test
// assert absence.
template <typename B>
concept bundle_has_compare = requires {
    &B::compare;
};
template <typename B>
concept bundle_has_bin_io = requires {
    typename B::Bin_io;
};

TEST(Hashtbl_bin, binable_instances_carry_the_forms_of_their_containers) {
    using Bundle = Hashable::Make_binable<String::description>;
    // The binable bundle's seven members: no `compare`, unlike `Make`'s.
    static_assert(!bundle_has_compare<Bundle> &&
                  bundle_has_compare<Hashable::Make<String::description>>);
    static_assert(!bundle_has_bin_io<Bundle::Hash_queue> && !bundle_has_bin_io<Bundle::Hash_heap>);
    // Compares addresses, so the bundle and its table must share one hashable object, not two
    // equal ones.
    EXPECT_EQ(&Bundle::hashable(), &Bundle::Table::hashable());
    EXPECT_EQ(Bundle::hash("k"), String::description::hash("k"));
    auto tbl = Bundle::Table::create<int64_t>();
    Plinth_hashtbl::set(tbl, std::string("k"), int64_t{7});
    const auto back =
        load<Bundle::Table::Bin_io<int64_t>>(dump<Bundle::Table::Bin_io<int64_t>>(tbl));
    EXPECT_EQ(Plinth_hashtbl::find(back, std::string("k")), std::optional<int64_t>(7));
    // Being the same type as Make_bin, this converter also has the duplicate key behaviour tested
    // above.
    static_assert(std::is_same_v<Bundle::Table::Bin_io<int64_t>, Make_bin>);

    auto set = Bundle::Hash_set::create();
    Hash_set::add(set, std::string("a"));
    EXPECT_EQ(dump<Bundle::Hash_set::Bin_io>(set), (Bytes{0x01, 0x01, 'a'}));
    EXPECT_EQ(Plinth_hashtbl::length(load<Bundle::Hash_set::Bin_io>({0x02, 0x01, 'a', 0x01, 'b'})),
              2);
}

}  // namespace
