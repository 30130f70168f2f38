/*
 * Checks the comparable bundle whose maps and sets also have a binary form. The key type sorts in
 * decreasing text order and is sent as its text, so the expected bytes show both the order and the
 * key's encoding. Readers are fed hand-written bytes as well as dumped ones, which separates what
 * a writer produces from what a reader accepts. The static assertions hold the different ways of
 * building a map or set to one resulting type.
 */
#include "base/plinth/lib/containers/comparable_bin.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth::Comparable {
namespace {

using bin_test::Bytes;

// A key with no binary form of its type: its description sends it as its text.
struct Tag {
    std::string text;
};
struct tag_text {
    using t = Tag;
    static Tag of_string(std::string_view s) { return {std::string(s)}; }
    static std::string to_string(const Tag& x) { return x.text; }
};
// Tags in decreasing order of their texts.
struct Tag_desc : wirepack::Binable::S<Tag, Binable::Of_stringable<tag_text>> {
    using t = Tag;
    // The operands are swapped to reverse the order, and the result is cut to -1, 0 or 1 because
    // `std::string::compare` promises just a sign. For "a" against "cd" it gives 1, so "cd" sorts
    // first.
    static int compare(const t& a, const t& b) {
        const int c = b.text.compare(a.text);
        return (c > 0) - (c < 0);
    }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Sexp::atom(x.text); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return {s.text()}; }
};
using B = Make_binable<Tag_desc>;
using Pairs = std::vector<std::pair<Tag, int64_t>>;

static_assert(S_binable<B> && S<B>);
// A bundle from plain `Make` meets the basic concept but not the binary one.
static_assert(S<Make<test_support::Int_desc>> && !S_binable<Make<test_support::Int_desc>>);
// One comparator description per key description: the maps of these forms are one type.
static_assert(std::is_same_v<Map_and_set_binable<Tag_desc>::Map::t<int64_t>, B::Map::t<int64_t>>);
static_assert(std::is_same_v<Plinth_map::Make_binable<Tag_desc>::t<int64_t>, B::Map::t<int64_t>>);
static_assert(std::is_same_v<Plinth_set::Make_binable<Tag_desc>::t, B::Set::t>);

// `Tag` has no equality operator, so the tests compare lists of texts.
std::vector<std::string> texts(const std::vector<Tag>& tags) {
    std::vector<std::string> out;
    for (const Tag& x : tags) {
        out.push_back(x.text);
    }
    return out;
}

// The count, then the bindings in the bundle's order, each key in its description's form.
TEST(ComparableBinable, MapRoundTripsThroughItsBinaryForm) {
    using Io = B::Map::Bin_io<int64_t>;
    const auto m = B::Map::of_alist_exn(Pairs{{{"a"}, 1}, {{"cd"}, 3}, {{"b"}, 2}});
    const Bytes bytes = bin_test::dump<Io>(m);
    // Reads as 3 bindings, then length 2, `cd`, value 3, then length 1, `b`, value 2, and last `a`
    // with 1.
    EXPECT_EQ(bytes, (Bytes{3, 2, 'c', 'd', 3, 1, 'b', 2, 1, 'a', 1}));
    const auto back = bin_test::load<Io>(bytes);
    EXPECT_EQ(texts(Plinth_map::keys(back)), (std::vector<std::string>{"cd", "b", "a"}));
    EXPECT_EQ(Plinth_map::data(back), (std::vector<int64_t>{3, 2, 1}));
    // Bindings in any order read back as the same map.
    EXPECT_EQ(
        texts(Plinth_map::keys(bin_test::load<Io>(Bytes{3, 1, 'a', 1, 1, 'b', 2, 2, 'c', 'd', 3}))),
        (std::vector<std::string>{"cd", "b", "a"}));
    EXPECT_EQ(bin_test::dump<Io>(B::Map::empty<int64_t>()), (Bytes{0}));
}

TEST(ComparableBinable, SetRoundTripsAndReadersRejectRepeatedKeys) {
    using Io = B::Set::Bin_io;
    const auto s = B::Set::of_list(std::vector<Tag>{{"x"}, {"y"}});
    EXPECT_EQ(bin_test::dump<Io>(s), (Bytes{2, 1, 'y', 1, 'x'}));
    // The input is in ascending order, yet the set comes back in its own descending order.
    EXPECT_EQ(texts(Plinth_set::to_list(bin_test::load<Io>(Bytes{2, 1, 'x', 1, 'y'}))),
              (std::vector<std::string>{"y", "x"}));
    // Wrong order is tolerated but a repeated key is not: both readers raise `Failure`, and the
    // map does so even though the two values differ.
    EXPECT_EQ(test::message_of<parenlib::Failure>([] {
                  bin_test::load<Io>(Bytes{2, 1, 'x', 1, 'x'});
              }),
              "Set.bin_read_t_: duplicate element in set");
    EXPECT_EQ(test::message_of<parenlib::Failure>([] {
                  bin_test::load<B::Map::Bin_io<int64_t>>(Bytes{2, 1, 'x', 1, 1, 'x', 2});
              }),
              "Map.bin_read_t_: duplicate element in map");
}

// The bundle passes the description's own members through.
TEST(ComparableBinable, DescriptionsConvertersPassThrough) {
    // One length byte plus two characters.
    EXPECT_EQ(B::bin_size_t(Tag{"ab"}), 3);
    EXPECT_EQ(bin_test::dump<B>(Tag{"ab"}), (Bytes{2, 'a', 'b'}));
    EXPECT_EQ(B::sexp_of_t(Tag{"ab"}), parenlib::Sexp::atom("ab"));
    EXPECT_EQ(B::compare, &Tag_desc::compare);
    // "b" is less than "a" under the decreasing order.
    EXPECT_TRUE(B::lt(Tag{"b"}, Tag{"a"}));
    // Equal addresses: both bundles hand out one comparator record, not two alike.
    EXPECT_EQ(&Map_and_set_binable<Tag_desc>::comparator(), &B::comparator());
}

}  // namespace
}  // namespace plinth::Comparable
