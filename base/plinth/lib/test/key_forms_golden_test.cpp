// The maps, sets and tables of integer and string keys keep their types and their binary and
// S-expression forms, byte for byte, whichever way their modules offer them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using bin_test::Bytes;
using parenlib::Sexp::t;

using Int_map = Int::Map::t<std::string>;
using Int_set = Int::Set::t;
using String_map = String::Map::t<int64_t>;
using String_set = String::Set::t;
// std::is_same_v looks through aliases to the final type, so a key module that wrapped its map in
// a struct of its own, or ordered it by another comparator type, would stop the build here instead
// of failing at run time.
static_assert(std::is_same_v<
              Int_map, Plinth_map::t<int64_t, std::string, Comparator::Make<Int::description>>>);
static_assert(std::is_same_v<Int_set, Plinth_set::t<int64_t, Comparator::Make<Int::description>>>);
static_assert(
    std::is_same_v<String_map,
                   Plinth_map::t<std::string, int64_t, Comparator::Make<String::description>>>);
static_assert(
    std::is_same_v<String_set, Plinth_set::t<std::string, Comparator::Make<String::description>>>);
// The table type names only key and data. The hashing is not part of the type, so it has to arrive
// as a value, the `hashable()` passed to `create` and to `t_of_sexp` below.
static_assert(std::is_same_v<Int::Table::t<std::string>, Plinth_hashtbl::t<int64_t, std::string>>);
static_assert(std::is_same_v<String::Table::t<int64_t>, Plinth_hashtbl::t<std::string, int64_t>>);

std::string text(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string(s);
}

// The binary form of `v` under B, which reads back to a value with the same bytes.
template <typename B, typename T>
Bytes round_trip(const T& v) {
    // Comparing the second dump with the first needs no equality on T. The check is an EXPECT, so
    // a failed read-back still returns the bytes for the caller to hold against its literal.
    const Bytes bytes = bin_test::dump<B>(v);
    EXPECT_EQ(bin_test::dump<B>(bin_test::load<B>(bytes)), bytes);
    return bytes;
}

// A table's bindings in key order: a table read back walks them in another order.
template <typename Tbl>
auto bindings(const Tbl& tbl) {
    // Keys in a table are distinct, so sorting the pairs orders them by key alone and the data
    // never decides.
    auto l = Plinth_hashtbl::to_alist(tbl);
    std::sort(l.begin(), l.end());
    return l;
}

// The binary form of table `tbl` under B, which reads back to the same bindings.
template <typename B, typename Tbl>
Bytes table_round_trip(const Tbl& tbl) {
    // The reloaded table is compared by bindings and not by a second dump, because another walk
    // order would give other bytes for the same contents.
    const Bytes bytes = bin_test::dump<B>(tbl);
    EXPECT_EQ(bindings(bin_test::load<B>(bytes)), bindings(tbl));
    return bytes;
}

TEST(KeyFormsGolden, IntMapsSetsAndTables) {
    // The bindings go in as 300, -1 and the set as 5, -200, 0, so the sorted expectations below
    // show that the comparator, not insertion order, sets the order written.
    const Int_map m = Plinth_map::of_alist_exn(
        Int::comparator(), std::vector<std::pair<int64_t, std::string>>{{300, "c"}, {-1, "a"}});
    const Int_set s = Plinth_set::of_list(Int::comparator(), std::vector<int64_t>{5, -200, 0});
    Int::Table::t<std::string> tbl = Plinth_hashtbl::create<int64_t, std::string>(Int::hashable());
    Plinth_hashtbl::set(tbl, int64_t{7}, std::string("x"));
    Plinth_hashtbl::set(tbl, int64_t{1'000'000}, std::string("y"));

    // The bytes are the count 2, then key and data in key order. -1 is 0xff and one byte 0xff, "a"
    // is its length 1 and the letter, and 300 = 0x012c is 0xfe and the two bytes 2c 01, low byte
    // first.
    EXPECT_EQ(round_trip<wirepack::Binable::S<Int_map>>(m),
              (Bytes{0x02, 0xff, 0xff, 0x01, 'a', 0xfe, 0x2c, 0x01, 0x01, 'c'}));
    // -200 does not fit one signed byte, so it takes 0xfe and the two bytes of 0xff38, low byte
    // first, while 0 and 5 are a single byte each.
    EXPECT_EQ(round_trip<wirepack::Binable::S<Int_set>>(s),
              (Bytes{0x03, 0xfe, 0x38, 0xff, 0x00, 0x05}));
    // 1'000'000 = 0x000f4240 needs the four-byte form, 0xfd and then 40 42 0f 00. The order 7,
    // 1'000'000 is the table's own walk and is part of what is pinned.
    EXPECT_EQ(table_round_trip<Int::Table::Bin_io<std::string>>(tbl),
              (Bytes{0x02, 0x07, 0x01, 'x', 0xfd, 0x40, 0x42, 0x0f, 0x00, 0x01, 'y'}));

    const auto sexp_of_data = [](const std::string& x) {
        return parenlib::Conv::sexp_of_string(x);
    };
    const auto data_of_sexp = [](const t& x) { return parenlib::Conv::string_of_sexp(x); };
    const t map_sexp = Plinth_map::Make<Int::description>::sexp_of_t(sexp_of_data, m);
    EXPECT_EQ(text(map_sexp), "((-1 a)(300 c))");
    EXPECT_EQ(
        Plinth_map::to_alist(Plinth_map::Make<Int::description>::t_of_sexp(data_of_sexp, map_sexp)),
        Plinth_map::to_alist(m));
    const t set_sexp = Plinth_set::Make<Int::description>::sexp_of_t(s);
    EXPECT_EQ(text(set_sexp), "(-200 0 5)");
    EXPECT_TRUE(Plinth_set::equal(Plinth_set::Make<Int::description>::t_of_sexp(set_sexp), s));
    const t tbl_sexp = Plinth_hashtbl::sexp_of_t(Int::description::sexp_of_t, sexp_of_data, tbl);
    // The S-expression lists the bindings in the reverse of the binary order above, where 7 came
    // first. Code that shares one walk between the two forms would break one of the two
    // expectations.
    EXPECT_EQ(text(tbl_sexp), "((1000000 y)(7 x))");
    EXPECT_EQ(bindings(Plinth_hashtbl::t_of_sexp(Int::hashable(), Int::description::t_of_sexp,
                                                 data_of_sexp, tbl_sexp)),
              bindings(tbl));
}

TEST(KeyFormsGolden, StringMapsSetsAndTables) {
    const String_map m = Plinth_map::of_alist_exn(
        String::comparator(), std::vector<std::pair<std::string, int64_t>>{{"b c", 2}, {"", -1}});
    const String_set s =
        Plinth_set::of_list(String::comparator(), std::vector<std::string>{"z", "A", "a"});
    String::Table::t<int64_t> tbl =
        Plinth_hashtbl::create<std::string, int64_t>(String::hashable());
    Plinth_hashtbl::set(tbl, std::string("one"), int64_t{1});
    Plinth_hashtbl::set(tbl, std::string("two"), int64_t{200});

    // The empty key is a bare length 0x00, and it sorts before "b c", whose space counts as one of
    // its 3 bytes.
    EXPECT_EQ(round_trip<wirepack::Binable::S<String_map>>(m),
              (Bytes{0x02, 0x00, 0xff, 0xff, 0x03, 'b', ' ', 'c', 0x02}));
    // Strings order by byte value, so 'A' (0x41) comes before 'a' (0x61) and 'z' (0x7a).
    EXPECT_EQ(round_trip<wirepack::Binable::S<String_set>>(s),
              (Bytes{0x03, 0x01, 'A', 0x01, 'a', 0x01, 'z'}));
    // 1 is its own single byte, but 200 takes 0xfe and the two bytes c8 00.
    EXPECT_EQ(table_round_trip<String::Table::Bin_io<int64_t>>(tbl),
              (Bytes{0x02, 0x03, 'o', 'n', 'e', 0x01, 0x03, 't', 'w', 'o', 0xfe, 0xc8, 0x00}));

    const auto sexp_of_data = [](const int64_t& x) { return parenlib::Conv::sexp_of_int(x); };
    const auto data_of_sexp = [](const t& x) { return parenlib::Conv::int_of_sexp(x); };
    const t map_sexp = Plinth_map::Make<String::description>::sexp_of_t(sexp_of_data, m);
    // The empty string and the one with a space are only readable as atoms when quoted. A closing
    // quote already ends the atom, so no space is printed before the number.
    EXPECT_EQ(text(map_sexp), "((\"\"-1)(\"b c\"2))");
    EXPECT_EQ(Plinth_map::to_alist(
                  Plinth_map::Make<String::description>::t_of_sexp(data_of_sexp, map_sexp)),
              Plinth_map::to_alist(m));
    const t set_sexp = Plinth_set::Make<String::description>::sexp_of_t(s);
    EXPECT_EQ(text(set_sexp), "(A a z)");
    EXPECT_TRUE(Plinth_set::equal(Plinth_set::Make<String::description>::t_of_sexp(set_sexp), s));
    const t tbl_sexp = Plinth_hashtbl::sexp_of_t(String::description::sexp_of_t, sexp_of_data, tbl);
    EXPECT_EQ(text(tbl_sexp), "((two 200)(one 1))");
    EXPECT_EQ(bindings(Plinth_hashtbl::t_of_sexp(String::hashable(), String::description::t_of_sexp,
                                                 data_of_sexp, tbl_sexp)),
              bindings(tbl));
}

}  // namespace
}  // namespace plinth
