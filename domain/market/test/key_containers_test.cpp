// The forms of maps, sets and tables keyed by a direction or an ISO currency, pinned: a key is
// written as its one byte and its atom, a binding as its key and then its data, in the key
// order for maps and sets.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/dir_bin.hpp"
#include "domain/market/iso_currency_bin.hpp"

namespace {

namespace Dir = tolvar::Dir;
namespace ISO_currency = tolvar::ISO_currency;
using bin_test::Bytes;
using Iso_code = ISO_currency::t;

// The data converters are plain functions with one fixed signature, so that the helpers below can
// pass their addresses to the container converters.
parenlib::Sexp::t sexp_of_count(const int64_t& n) {
    return parenlib::Conv::sexp_of_int(n);
}
int64_t count_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

// A map of `bindings`, written as `bytes` and `text` and read back from both.
template <typename Map, typename Bin, typename K>
void expect_map_forms(const std::vector<std::pair<K, int64_t>>& bindings, const Bytes& bytes,
                      const std::string& text) {
    // add returns a new map and leaves its argument alone, so the result must be assigned back on
    // each turn.
    auto m = Map::template empty<int64_t>();
    for (const auto& [k, v] : bindings) {
        m = plinth::Plinth_map::add(m, k, v);
    }
    EXPECT_EQ(bin_test::dump<Bin>(m), bytes);
    // The maps are compared as lists of bindings, which checks keys, data and order together.
    EXPECT_EQ(plinth::Plinth_map::to_alist(bin_test::load<Bin>(bytes)),
              plinth::Plinth_map::to_alist(m));
    EXPECT_EQ(plinth::test::mach(Map::sexp_of_t(&sexp_of_count, m)), text);
    // Reads the expected text, not the text just written, so the reader is held to the pinned form
    // by itself.
    EXPECT_EQ(plinth::Plinth_map::to_alist(
                  Map::t_of_sexp(&count_of_sexp, parenlib::Sexp::of_string(text))),
              plinth::Plinth_map::to_alist(m));
}

template <typename Set, typename Bin, typename K>
void expect_set_forms(const std::vector<K>& elements, const Bytes& bytes, const std::string& text) {
    // of_list may be given unsorted elements with repeats; the expected forms show them sorted and
    // merged.
    const auto s = Set::of_list(elements);
    EXPECT_EQ(bin_test::dump<Bin>(s), bytes);
    EXPECT_EQ(plinth::Plinth_set::to_list(bin_test::load<Bin>(bytes)),
              plinth::Plinth_set::to_list(s));
    EXPECT_EQ(plinth::test::mach(Set::sexp_of_t(s)), text);
    EXPECT_EQ(plinth::Plinth_set::to_list(Set::t_of_sexp(parenlib::Sexp::of_string(text))),
              plinth::Plinth_set::to_list(s));
}

// One binding, so that the order of a table's walk does not enter the forms.
template <typename M, typename Bin>
void expect_table_forms(const typename M::t& key, const Bytes& bytes, const std::string& text) {
    // The table takes its hash and comparison from the key module, which is why M must provide
    // Hashable next to the two s-expression converters.
    auto tbl = M::Hashable::Table::template create<int64_t>();
    plinth::Plinth_hashtbl::set(tbl, key, int64_t{300});
    EXPECT_EQ(bin_test::dump<Bin>(tbl), bytes);
    EXPECT_EQ(plinth::Plinth_hashtbl::to_alist(bin_test::load<Bin>(bytes)),
              plinth::Plinth_hashtbl::to_alist(tbl));
    const auto sexp_of_key = [](const typename M::t& k) { return M::sexp_of_t(k); };
    const auto key_of_sexp = [](const parenlib::Sexp::t& s) { return M::t_of_sexp(s); };
    EXPECT_EQ(
        plinth::test::mach(plinth::Plinth_hashtbl::sexp_of_t(sexp_of_key, &sexp_of_count, tbl)),
        text);
    // A table cannot be rebuilt from text alone: the reader also needs the key's hash and
    // comparison, passed here as the first argument.
    const auto read = plinth::Plinth_hashtbl::t_of_sexp(
        M::Hashable::hashable(), key_of_sexp, &count_of_sexp, parenlib::Sexp::of_string(text));
    EXPECT_EQ(plinth::Plinth_hashtbl::to_alist(read), plinth::Plinth_hashtbl::to_alist(tbl));
}

// Dir is a namespace and cannot be a template argument, so this struct offers as a type the
// members that expect_table_forms uses. ISO_currency_module below does the same for currencies.
struct Dir_module {
    using t = Dir::t;
    using Hashable = Dir::Hashable;
    static parenlib::Sexp::t sexp_of_t(const t& d) { return Dir::sexp_of_t(d); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Dir::t_of_sexp(s); }
};
struct ISO_currency_module {
    using t = ISO_currency::t;
    using Hashable = ISO_currency::Hashable;
    static parenlib::Sexp::t sexp_of_t(const t& c) { return ISO_currency::sexp_of_t(c); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return ISO_currency::t_of_sexp(s); }
};

TEST(MarketKeyContainers, DirFormsArePinned) {
    using Map = Dir::Comparable::Map;
    using Set = Dir::Comparable::Set;
    // The bindings are given with Sell first but written with Buy first. The bytes are the count
    // 2, then key 0 with data 2, then key 1 with 300, which takes three bytes: 0xfe, then 0x2c
    // 0x01, low byte first (44 + 256 = 300).
    expect_map_forms<Map, wirepack::Binable::S<Map::t<int64_t>>, Dir::t>(
        {{Dir::t::Sell, 300}, {Dir::t::Buy, 2}}, {0x02, 0x00, 0x02, 0x01, 0xfe, 0x2c, 0x01},
        "((Buy 2)(Sell 300))");
    // Sell is given twice and stored once, so the count is 2.
    expect_set_forms<Set, wirepack::Binable::S<Set::t>, Dir::t>(
        {Dir::t::Sell, Dir::t::Buy, Dir::t::Sell}, {0x02, 0x00, 0x01}, "(Buy Sell)");
    // The helper stores 300 under the key, so the bytes are the count 1, the key byte 1 and the
    // same three-byte 300 as above.
    expect_table_forms<Dir_module, plinth::Hashtbl_bin::Make<Dir::description, int64_t>>(
        Dir::t::Sell, {0x01, 0x01, 0xfe, 0x2c, 0x01}, "((Sell 300))");
}

TEST(MarketKeyContainers, ISOCurrencyFormsArePinned) {
    using Map = ISO_currency::Comparable::Map;
    using Set = ISO_currency::Comparable::Set;
    // The key bytes are positions in the currency order: EUR is 17 (0x11) and USD is 56 (0x38), so
    // EUR comes first although USD was added first.
    expect_map_forms<Map, Map::Bin_io<int64_t>, Iso_code>(
        {{Iso_code::USD, 2}, {Iso_code::EUR, 300}}, {0x02, 0x11, 0xfe, 0x2c, 0x01, 0x38, 0x02},
        "((EUR 300)(USD 2))");
    // AED and ZAR are the first and last currencies, 0 and 59 (0x3b), so the set covers both ends
    // of the range.
    expect_set_forms<Set, Set::Bin_io, Iso_code>({Iso_code::ZAR, Iso_code::AED, Iso_code::ZAR},
                                                 {0x02, 0x00, 0x3b}, "(AED ZAR)");
    // Uses the binary form that the currency's own table type provides, where the direction test
    // builds one from a description. JPY is 28, or 0x1c.
    expect_table_forms<ISO_currency_module, ISO_currency::Hashable::Table::Bin_io<int64_t>>(
        Iso_code::JPY, {0x01, 0x1c, 0xfe, 0x2c, 0x01}, "((JPY 300))");
}

}  // namespace
