/*
 * Checks Bitarray at its size limits, in how it packs bits into words, and in its conversion to
 * and from s-expressions. The tests share two small helpers: one turns an expected
 * Invalid_argument into its message, the other counts set bits through `fold`. Several
 * expectations read the `words` field directly, so a change of layout fails here even where `get`
 * and `set` still agree with each other.
 */
#include "base/plinth/extended/lib/containers/bitarray.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace Bitarray = plinth_extended::Bitarray;

std::string bitarray_invalid(const std::function<void()>& f) {
    return plinth::test::message_of<parenlib::Invalid_argument>(f);
}

int64_t bitarray_count(const Bitarray::t& a) {
    return Bitarray::fold(a, int64_t{0}, [](int64_t n, bool b) { return n + (b ? 1 : 0); });
}

TEST(BitarrayTest, SizesAndBounds) {
    Bitarray::t none = Bitarray::create(0);
    // An array of size zero still holds one word, and the fold below hands back its start value 5
    // untouched.
    EXPECT_EQ(none.words.size(), 1u);
    EXPECT_EQ(Bitarray::fold(none, 5, [](int acc, bool) { return acc + 1; }), 5);
    EXPECT_EQ(plinth::test::mach(Bitarray::sexp_of_t(none)), "()");
    Bitarray::t ten = Bitarray::create(10);
    struct row {
        std::function<void()> f;
        std::string message;
    };
    for (const row& r : std::vector<row>{
             {[] { Bitarray::create(-1); }, "invalid size"},
             {[] { Bitarray::create(62 * ((int64_t{1} << 54) - 1) + 1); }, "invalid size"},
             {[&] { Bitarray::get(none, 0); }, "Bitarray: out of bounds"},
             {[&] { Bitarray::get(ten, 10); }, "Bitarray: out of bounds"},
             {[&] { Bitarray::get(ten, -1); }, "Bitarray: out of bounds"},
             {[&] { Bitarray::set(ten, 10, true); }, "Bitarray: out of bounds"},
             {[&] { Bitarray::set(ten, -1, true); }, "Bitarray: out of bounds"},
         }) {
        EXPECT_EQ(bitarray_invalid(r.f), r.message);
    }
    // The refused writes at 10 and -1 must not have set a bit anywhere.
    EXPECT_EQ(bitarray_count(ten), 0);
}

TEST(BitarrayTest, SixtyTwoBitsToAWord) {
    Bitarray::t a = Bitarray::create(124);
    // 124 bits fill exactly two words of 62, yet a third is expected; it stays zero throughout.
    EXPECT_EQ(a.words.size(), 3u);
    Bitarray::set(a, 61, true);
    EXPECT_FALSE(Bitarray::get(a, 62));
    EXPECT_EQ(a.words, (std::vector<int64_t>{int64_t{1} << 61, 0, 0}));
    Bitarray::set(a, 62, true);
    Bitarray::set(a, 123, true);
    // Index 62 is bit 0 of word 1, and index 123 is bit 61 of that word (123 - 62).
    EXPECT_EQ(a.words, (std::vector<int64_t>{int64_t{1} << 61, (int64_t{1} << 61) | 1, 0}));
    Bitarray::set(a, 61, false);
    EXPECT_FALSE(Bitarray::get(a, 61));
    EXPECT_TRUE(Bitarray::get(a, 62));
    EXPECT_EQ(bitarray_count(a), 2);
    Bitarray::clear(a);
    EXPECT_EQ(bitarray_count(a), 0);
    EXPECT_EQ(a.words, (std::vector<int64_t>{0, 0, 0}));
}

TEST(BitarrayTest, SexpBothWays) {
    // Reading accepts capitalised words while writing gives lower case, so the text does not come
    // back letter for letter.
    parenlib::Sexp::t s = parenlib::Sexp::of_string("(true False True)");
    Bitarray::t a = Bitarray::t_of_sexp(s);
    EXPECT_EQ(a.size, 3);
    EXPECT_TRUE(Bitarray::get(a, 0));
    EXPECT_FALSE(Bitarray::get(a, 1));
    EXPECT_TRUE(Bitarray::get(a, 2));
    EXPECT_EQ(plinth::test::mach(Bitarray::sexp_of_t(a)), "(true false true)");
    std::vector<bool> seen;
    Bitarray::iter(a, [&](bool b) { seen.push_back(b); });
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    for (const char* bad : {"true", "(yes)", "((true))"}) {
        EXPECT_NE(plinth::test::of_sexp_message(
                      [&] { Bitarray::t_of_sexp(parenlib::Sexp::of_string(bad)); }),
                  "no exception")
            << bad;
    }
}

}  // namespace
