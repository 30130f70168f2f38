// Building key -> list-of-data containers from many bindings of one key costs work in
// proportion to the bindings, and keeps the lists, keys and orders of one binding at a time.

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace plinth {
namespace {

using parenlib::test::counted;

constexpr int64_t n = 20000;

std::vector<std::pair<int64_t, counted>> one_key_many_data() {
    std::vector<std::pair<int64_t, counted>> l;
    l.reserve(n);
    for (int64_t i = 0; i < n; ++i) {
        l.emplace_back(7, counted(i));
    }
    return l;
}

TEST(MultiBuilders, MapOfAlistMultiDoesLinearWorkInTheData) {
    const auto l = one_key_many_data();
    counted::transfers = 0;
    auto m = Plinth_map::of_alist_multi(test_support::Int::comparator(), l);
    EXPECT_LE(counted::transfers, 8 * n);
    const auto d = Plinth_map::find_exn(m, int64_t{7});
    ASSERT_EQ(static_cast<int64_t>(d.size()), n);
    EXPECT_EQ(d.front().v, 0);  // input order
    EXPECT_EQ(d.back().v, n - 1);
}

TEST(MultiBuilders, TableOfAlistMultiDoesLinearWorkInTheData) {
    const auto l = one_key_many_data();
    counted::transfers = 0;
    auto t = Plinth_hashtbl::Poly::of_alist_multi(l);
    EXPECT_LE(counted::transfers, 8 * n);
    const auto& d = Plinth_hashtbl::find_exn(t, int64_t{7});
    ASSERT_EQ(static_cast<int64_t>(d.size()), n);
    EXPECT_EQ(d.front().v, n - 1);  // reverse input order
    EXPECT_EQ(d.back().v, 0);
}

// Keys equal under the comparison but told apart by a tag, to see which key object stays.
struct tagged {
    int64_t key = 0;
    char tag = ' ';
};
struct Tagged_desc {
    using t = tagged;
    static int compare(const t& a, const t& b) { return test_support::int_compare(a.key, b.key); }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return test_support::Int_desc::sexp_of_t(x.key);
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return {test_support::Int_desc::t_of_sexp(s), ' '};
    }
};
using Tagged = Comparator::Make<Tagged_desc>;

TEST(MultiBuilders, MapOfAlistMultiGroupsAsRepeatedAdds) {
    const std::vector<std::pair<tagged, int64_t>> l = {{{2, 'a'}, 20}, {{1, 'b'}, 10},
                                                       {{2, 'c'}, 21}, {{3, 'd'}, 30},
                                                       {{1, 'e'}, 11}, {{2, 'f'}, 22}};
    auto m = Plinth_map::of_alist_multi(Tagged::comparator(), l);
    EXPECT_TRUE(Plinth_map::invariants(m));
    std::vector<std::pair<char, std::vector<int64_t>>> seen;
    Plinth_map::iter(
        m, [&](const tagged& k, const std::vector<int64_t>& d) { seen.emplace_back(k.tag, d); });
    // The first binding of a key gives the key object kept, as adding from the end would.
    const std::vector<std::pair<char, std::vector<int64_t>>> expected = {
        {'b', {10, 11}}, {'a', {20, 21, 22}}, {'d', {30}}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace plinth
