// The forms of maps, sets and tables keyed by a symbol identifier, pinned: a key is written as
// its text, a binding as its key and then its data, in the key order for maps and sets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/identifier/reuters.hpp"

namespace {

using Reuters = tolvar::Symbol::Reuters;
using bin_test::Bytes;

using Map = Reuters::Map;
using Set = Reuters::Set;
using Table = Reuters::Table;

// The container converters below take the converter of the data by address, so these two give the
// int64_t conversions a plain function with a matching signature.
parenlib::Sexp::t sexp_of_int(const int64_t& n) {
    return parenlib::Conv::sexp_of_int(n);
}
int64_t int_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

// "IBM.N" sorts before "VOD.L", but the tests put vod in first, so the expected forms show key
// order and not the order of insertion.
const Reuters::t vod = Reuters::of_string("VOD.L");
const Reuters::t ibm = Reuters::of_string("IBM.N");

TEST(SymbolIdentifierContainers, MapFormsArePinned) {
    auto m = Map::empty<int64_t>();
    // add returns the extended map, so its result has to be assigned back for the next step to see
    // the binding.
    m = plinth::Plinth_map::add(m, vod, int64_t{2});
    m = plinth::Plinth_map::add(m, ibm, int64_t{300});
    // The count of bindings comes first, then each key with its length, followed by its data. The
    // value 2 fits in one byte; 300 is written as the marker 0xfe and two bytes, low one first:
    // 0x2c + 0x01 * 256 = 44 + 256 = 300.
    const Bytes bytes = {0x02, 0x05, 'I', 'B', 'M', '.', 'N', 0xfe, 0x2c,
                         0x01, 0x05, 'V', 'O', 'D', '.', 'L', 0x02};
    EXPECT_EQ(bin_test::dump<Map::Bin_io<int64_t>>(m), bytes);
    // Both maps are turned into lists, so the comparison covers the bindings and their order.
    EXPECT_EQ(plinth::Plinth_map::to_alist(bin_test::load<Map::Bin_io<int64_t>>(bytes)),
              plinth::Plinth_map::to_alist(m));
    const std::string text = "((IBM.N 300)(VOD.L 2))";
    EXPECT_EQ(plinth::test::mach(Map::sexp_of_t(&sexp_of_int, m)), text);
    EXPECT_EQ(
        plinth::Plinth_map::to_alist(Map::t_of_sexp(&int_of_sexp, parenlib::Sexp::of_string(text))),
        plinth::Plinth_map::to_alist(m));
}

TEST(SymbolIdentifierContainers, SetFormsArePinned) {
    // vod is given twice and kept once, which is why the count byte below is 2 and not 3.
    const auto s = Set::of_list(std::vector<Reuters::t>{vod, ibm, vod});
    // Same layout as the map, but with no data after a key.
    const Bytes bytes = {0x02, 0x05, 'I', 'B', 'M', '.', 'N', 0x05, 'V', 'O', 'D', '.', 'L'};
    EXPECT_EQ(bin_test::dump<Set::Bin_io>(s), bytes);
    EXPECT_EQ(plinth::Plinth_set::to_list(bin_test::load<Set::Bin_io>(bytes)),
              plinth::Plinth_set::to_list(s));
    // Two neighbouring atoms need the blank between them; the bindings of the map above are lists
    // and are written without one.
    const std::string text = "(IBM.N VOD.L)";
    EXPECT_EQ(plinth::test::mach(Set::sexp_of_t(s)), text);
    EXPECT_EQ(plinth::Plinth_set::to_list(Set::t_of_sexp(parenlib::Sexp::of_string(text))),
              plinth::Plinth_set::to_list(s));
}

TEST(SymbolIdentifierContainers, TableFormsArePinned) {
    // One binding, so that the order of a table's walk does not enter the bytes.
    auto tbl = Table::create<int64_t>();
    // Unlike the map's add, set changes the table in place, so there is no result to assign.
    plinth::Plinth_hashtbl::set(tbl, ibm, int64_t{300});
    // The layout is that of a map with one binding: count, key, then 300 in its three-byte form.
    const Bytes bytes = {0x01, 0x05, 'I', 'B', 'M', '.', 'N', 0xfe, 0x2c, 0x01};
    EXPECT_EQ(bin_test::dump<Table::Bin_io<int64_t>>(tbl), bytes);
    const auto back = bin_test::load<Table::Bin_io<int64_t>>(bytes);
    EXPECT_EQ(plinth::Plinth_hashtbl::to_alist(back), plinth::Plinth_hashtbl::to_alist(tbl));
    const std::string text = "((IBM.N 300))";
    // The general table writer is used here, so the key converter is passed along with the data
    // converter.
    EXPECT_EQ(plinth::test::mach(
                  plinth::Plinth_hashtbl::sexp_of_t(&Reuters::sexp_of_t, &sexp_of_int, tbl)),
              text);
    // Reading has to build a new table, so it also needs the hashable of the key type besides the
    // two converters.
    const auto read = plinth::Plinth_hashtbl::t_of_sexp(
        Reuters::hashable(), &Reuters::t_of_sexp, &int_of_sexp, parenlib::Sexp::of_string(text));
    EXPECT_EQ(plinth::Plinth_hashtbl::to_alist(read), plinth::Plinth_hashtbl::to_alist(tbl));
}

}  // namespace
