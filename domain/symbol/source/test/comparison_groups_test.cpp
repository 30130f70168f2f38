// The comparison groups of the symbol identifiers and quote sources, each member checked
// against the module's compare, and their maps, sets, tables and hash sets read back what they
// wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/source/exegy.hpp"
#include "domain/symbol/source/feedos_bin.hpp"
#include "domain/symbol/source/mama_bin.hpp"
#include "domain/symbol/source/quote_source_bin.hpp"
#include "domain/symbol/source/quote_source_type_bin.hpp"

namespace {

namespace Symbol = tolvar::Symbol;

// A key module as the tests see it, with samples of which some are equal.
#define SYMBOL_CASE(NAME, M, ...)                                                                  \
    struct NAME {                                                                                  \
        using t = M::t;                                                                            \
        using Bundle = M::Comparable;                                                              \
        using Hashable = M::Hashable;                                                              \
        static constexpr const char* name = #NAME;                                                 \
        static int compare(const t& a, const t& b) { return M::compare(a, b); }                    \
        static std::vector<t> samples() { return {__VA_ARGS__}; }                                  \
        static auto names() { return PLINTH_GROUP_NAMES(M); }                                      \
        static constexpr bool own_operators = false;                                               \
    }

using Source_type = Symbol::Quote_source_type::t;
// The first and third samples are equal but built separately, so equality has to come from the
// text and not from the object.
SYMBOL_CASE(Reuters_case, Symbol::Reuters, Symbol::Reuters::of_string("VOD.L"),
            Symbol::Reuters::of_string("IBM.N"), Symbol::Reuters::of_string("VOD.L"));
// One text is the beginning of the other, so the two keys differ only in whether a symbol part is
// present.
SYMBOL_CASE(Exegy_case, Symbol::Exegy, Symbol::Exegy::of_string("US:XNAS:IBM"),
            Symbol::Exegy::of_string("US:XNAS"));
// The distinct keys differ in their last character alone, which a comparison or hash of the
// leading parts would not tell apart.
SYMBOL_CASE(Feedos_case, Symbol::Feedos, Symbol::Feedos::of_string("b@m@s"),
            Symbol::Feedos::of_string("b@m@r"), Symbol::Feedos::of_string("b@m@s"));
// By declaration order these are positions 3, 5, 0 and 3, so sorting gives `Activ`, `Mama`,
// `Mama`, `No_quotes`.
SYMBOL_CASE(Quote_source_type_case, Symbol::Quote_source_type, Source_type::Mama,
            Source_type::No_quotes, Source_type::Activ, Source_type::Mama);
SYMBOL_CASE(Mama_case, Symbol::Mama, Symbol::Mama::of_string("cme_df:AB"),
            Symbol::Mama::of_string("cme_df:AA"), Symbol::Mama::of_string("cme_df:AB"));
// Here `No_quotes` sorts before `Activ` and `Exegy`, the reverse of its place among the plain
// source types. The samples mix cases with and without a payload, so both branches of the binary
// form are exercised.
SYMBOL_CASE(Quote_source_case, Symbol::Quote_source, Symbol::Quote_source::No_quotes{},
            Symbol::Quote_source::Exegy{Symbol::Exegy::of_string("US:XNAS:IBM")},
            Symbol::Quote_source::Activ{Symbol::Activ::of_string("IBM.N")},
            Symbol::Quote_source::No_quotes{});

// The fixture holds no state; everything a test needs comes from its type parameter.
template <typename M>
class SymbolTables : public ::testing::Test {};
using Modules = ::testing::Types<Reuters_case, Exegy_case, Feedos_case, Quote_source_type_case,
                                 Mama_case, Quote_source_case>;
// Must precede the first `TYPED_TEST` of the suite, which then runs once for each type in
// `Modules`.
TYPED_TEST_SUITE(SymbolTables, Modules, plinth::test_support::Case_names);

// A table and a hash set of every sample read back with the same keys.
TYPED_TEST(SymbolTables, TablesAndHashSetsReadBackWhatTheyWrote) {
    using H = typename TypeParam::Hashable;
    using Table_bin = typename H::Table::template Bin_io<int64_t>;
    using Set_bin = typename H::Hash_set::Bin_io;
    const auto keys = TypeParam::samples();
    auto tbl = H::Table::template create<int64_t>();
    auto set = H::Hash_set::create();
    for (size_t i = 0; i < keys.size(); ++i) {
        // The value is the sample's index, so entries swapped on reading would show. With the
        // Reuters samples "VOD.L" is set twice, with 0 and then 2.
        plinth::Plinth_hashtbl::set(tbl, keys[i], static_cast<int64_t>(i));
        plinth::Hash_set::add(set, keys[i]);
    }
    // Writing and reading use the same `Bin_io`, so this checks the round trip and does not pin
    // the byte layout.
    const auto tbl_back = bin_test::load<Table_bin>(bin_test::dump<Table_bin>(tbl));
    const auto set_back = bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set));
    // The lookups below would not notice extra keys in what was read back; the lengths do.
    EXPECT_EQ(plinth::Plinth_hashtbl::length(tbl_back), plinth::Plinth_hashtbl::length(tbl));
    EXPECT_EQ(plinth::Hash_set::length(set_back), plinth::Hash_set::length(set));
    for (const auto& k : keys) {
        // The expected value is taken from the original table and not from the index, since a
        // repeated sample was set more than once.
        EXPECT_EQ(plinth::Plinth_hashtbl::find(tbl_back, k), plinth::Plinth_hashtbl::find(tbl, k));
        EXPECT_TRUE(plinth::Hash_set::mem(set_back, k));
    }
}

}  // namespace

namespace plinth::test_support {
// googletest wants a type-parameterised suite instantiated in the namespace that defines it, hence
// the reopened namespace. `Modules` is still found here, as members of an unnamed namespace are
// visible in the scope around it.
INSTANTIATE_TYPED_TEST_SUITE_P(Symbol, ComparisonGroup, Modules, Case_names);
}  // namespace plinth::test_support
