/*
 * Checks a persistent map with string keys: its order, its lookups, what `add` and `remove`
 * return, and that its nodes are freed. A change gives back a new tree and leaves the old one as
 * it was, so the tests rebind `m` to the result and can keep earlier versions. Fixed tables come
 * first, then random operations against `std::map`, and last a value type that counts its live
 * instances.
 */
#include "base/plinth/extended/lib/containers/crit_bit.hpp"

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Crit_bit = plinth_extended::Crit_bit;
using Crit_bit_ints = Crit_bit::t<int64_t>;

// A key's value is its position in `keys`, so a test can work out what `find` must give. A
// repeated key would keep its first position.
Crit_bit_ints crit_bit_of(const std::vector<std::string>& keys) {
    Crit_bit_ints m;
    int64_t v = 0;
    for (const std::string& k : keys) {
        m = Crit_bit::add(m, k, v++);
    }
    return m;
}

std::vector<std::pair<std::string, int64_t>> crit_bit_bindings(const Crit_bit_ints& m) {
    std::vector<std::pair<std::string, int64_t>> out;
    Crit_bit::iter(m, [&](const std::string& k, int64_t v) { out.emplace_back(k, v); });
    return out;
}

std::vector<std::string> crit_bit_keys(const Crit_bit_ints& m) {
    std::vector<std::string> out;
    for (auto& [k, v] : crit_bit_bindings(m)) {
        out.push_back(k);
    }
    return out;
}

TEST(CritBitTest, KeysComeInByteWiseOrderAKeyBeforeItsExtensions) {
    using namespace std::string_literals;
    struct row {
        std::vector<std::string> added;
        std::vector<std::string> ordered;
    };
    // 0xff comes after `z`, so bytes compare as unsigned. `a` comes before `a` followed by a zero
    // byte, so the end of a key must be told apart from a zero. The `s` suffix is needed because a
    // plain literal would be cut at its first zero byte.
    for (const row& r : std::vector<row>{
             {{"b", "", "a"}, {"", "a", "b"}},
             {{"abc", "ab"}, {"ab", "abc"}},
             {{"ab", "abc"}, {"ab", "abc"}},
             {{"\xff", "z"}, {"z", "\xff"}},
             {{"a\0"s, "a"}, {"a", "a\0"s}},
             {{"a", "a\0\0"s, "a\0"s, "\0"s, ""}, {"", "\0"s, "a", "a\0"s, "a\0\0"s}},
             {{"a\xff", "a\0"s, "a\x01"}, {"a\0"s, "a\x01", "a\xff"}},
         }) {
        Crit_bit_ints m = crit_bit_of(r.added);
        EXPECT_EQ(crit_bit_keys(m), r.ordered);
        for (size_t i = 0; i < r.added.size(); ++i) {
            EXPECT_EQ(Crit_bit::find(m, r.added[i]), static_cast<int64_t>(i));
        }
    }
}

TEST(CritBitTest, AddKeepsTheOldValueAndTheVeryTree) {
    Crit_bit_ints m = Crit_bit::add(Crit_bit_ints(), "k", 1);
    // The key is already there, so the 2 is ignored and the result is the same tree, not just an
    // equal one.
    Crit_bit_ints again = Crit_bit::add(m, "k", 2);
    EXPECT_TRUE(again.same(m));
    EXPECT_EQ(Crit_bit::find(again, "k"), 1);
    EXPECT_EQ(Crit_bit::find(again, "j"), std::nullopt);
    EXPECT_EQ(Crit_bit::find(Crit_bit_ints(), ""), std::nullopt);
}

TEST(CritBitTest, RemoveOfAnAbsentKeyGivesTheVeryTree) {
    Crit_bit_ints none;
    EXPECT_TRUE(Crit_bit::remove(none, "a").same(none));
    Crit_bit_ints m = crit_bit_of({"ab", "abc", "b"});
    // The absent keys lie close to the stored ones: the empty key and `a` are prefixes, `abcd`
    // extends a key, `abd` differs from `abc` in its last byte, and `c` comes after them all.
    for (const char* absent : {"", "a", "abcd", "c", "abd"}) {
        EXPECT_TRUE(Crit_bit::remove(m, absent).same(m)) << absent;
    }
    Crit_bit_ints one = crit_bit_of({"x"});
    // Removing the last key gives a tree that counts as the same as one never filled.
    EXPECT_TRUE(Crit_bit::remove(one, "x").same(none));
    EXPECT_EQ(crit_bit_keys(Crit_bit::remove(m, "abc")), (std::vector<std::string>{"ab", "b"}));
    EXPECT_EQ(crit_bit_keys(m), (std::vector<std::string>{"ab", "abc", "b"}));
}

TEST(CritBitTest, FoldAndMapGoInKeyOrder) {
    Crit_bit_ints m = crit_bit_of({"b", "c", "a"});
    auto consed = Crit_bit::fold(m, std::vector<std::string>(),
                                 [](const std::string& k, int64_t, std::vector<std::string> acc) {
                                     // Each key goes to the front, so the list ends up in the
                                     // reverse of the visiting order a, b, c.
                                     acc.insert(acc.begin(), k);
                                     return acc;
                                 });
    EXPECT_EQ(consed, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(Crit_bit::fold(Crit_bit_ints(), int64_t{7},
                             [](const std::string&, int64_t v, int64_t acc) { return acc + v; }),
              7);

    std::vector<int64_t> seen;
    // Values show the order of the calls: `a` was added third and has 2, `b` has 0 and `c` has 1.
    // The function returns strings, so mapping may change the value type.
    auto mapped = Crit_bit::map(m, [&](int64_t v) {
        seen.push_back(v);
        return std::to_string(v * 10);
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 0, 1}));
    EXPECT_EQ(Crit_bit::find(mapped, "a"), "20");
    EXPECT_EQ(Crit_bit::find(mapped, "b"), "0");
    EXPECT_EQ(Crit_bit::find(mapped, "c"), "10");
    EXPECT_EQ(Crit_bit::find(Crit_bit::map(Crit_bit_ints(), [](int64_t v) { return v; }), ""),
              std::nullopt);
}

// Random additions and removals against an ordered map; every earlier version must still
// answer as it did when it was made.
TEST(CritBitTest, AgreesWithAnOrderedMapAndKeepsEveryVersion) {
    std::mt19937_64 rng(11);
    // The length is given because the string begins with a zero byte. The literal is split because
    // a hex escape would otherwise run on into `ab`.
    const std::string alphabet("\0\x01"
                               "ab\x7f\xfe\xff",
                               7);
    auto random_key = [&] {
        std::string k(rng() % 60, ' ');
        for (char& c : k) {
            c = alphabet[rng() % alphabet.size()];
        }
        // Short keys collide often, so removals find something.
        if (rng() % 2 == 0) {
            // The new length is 0 to 3. A key that was shorter is filled up with zero bytes, which
            // belong to the alphabet.
            k.resize(rng() % 4);
        }
        return k;
    };
    std::vector<std::pair<Crit_bit_ints, std::map<std::string, int64_t>>> versions;
    Crit_bit_ints m;
    std::map<std::string, int64_t> model;
    // Removed keys stay in here, so the lookups at the end also ask for absent ones.
    std::vector<std::string> keys;
    for (int64_t step = 0; step < 3000; ++step) {
        // With no keys yet the step must add, because the other branch may take a remainder by
        // `keys.size()`.
        if (keys.empty() || rng() % 3 != 0) {
            std::string k = random_key();
            keys.push_back(k);
            m = Crit_bit::add(m, k, step);
            // `emplace` leaves an existing entry alone, just as `Crit_bit::add` does; assigning
            // through `[]` would make the two differ.
            model.emplace(k, step);
        } else {
            const std::string& k = rng() % 4 == 0 ? random_key() : keys[rng() % keys.size()];
            m = Crit_bit::remove(m, k);
            model.erase(k);
        }
        if (step % 100 == 0) {
            // Taken at steps 0, 100 and so on up to 2900, and once more after the loop: 31
            // versions. They are checked when all changes are done, so a change that reached into
            // shared nodes would show in an older version.
            versions.emplace_back(m, model);
        }
    }
    versions.emplace_back(m, model);
    for (const auto& [tree, expected] : versions) {
        auto bindings = crit_bit_bindings(tree);
        ASSERT_EQ(bindings,
                  (std::vector<std::pair<std::string, int64_t>>(expected.begin(), expected.end())));
        for (const std::string& k : keys) {
            auto it = expected.find(k);
            ASSERT_EQ(Crit_bit::find(tree, k),
                      it == expected.end() ? std::nullopt : std::optional<int64_t>(it->second));
        }
    }
}

TEST(CritBitTest, LongChainsOfPrefixesStayOrderedAndFound) {
    // Each key extends the previous one: a path as long as the number of keys.
    Crit_bit_ints m;
    std::string k;
    for (int64_t i = 0; i < 1500; ++i) {
        // Added before `k` grows, so the first key is empty and each value is its key's length:
        // `aaa` has 3, and 4 after the mapping.
        m = Crit_bit::add(m, k, i);
        k += 'a';
    }
    EXPECT_EQ(
        Crit_bit::fold(m, int64_t{0}, [](const std::string&, int64_t, int64_t n) { return n + 1; }),
        1500);
    EXPECT_EQ(Crit_bit::find(Crit_bit::map(m, [](int64_t v) { return v + 1; }), "aaa"), 4);
    EXPECT_EQ(Crit_bit::find(Crit_bit::remove(m, ""), "a"), 1);
}

// A value that counts its live instances, so a tree's nodes can be seen to be freed.
struct crit_bit_counted {
    static inline int64_t live = 0;
    int64_t v;
    explicit crit_bit_counted(int64_t x) : v(x) { ++live; }
    // With a copy constructor declared there is no implicit move constructor, so moves come
    // through here and are counted too.
    crit_bit_counted(const crit_bit_counted& o) : v(o.v) { ++live; }
    // Assigning changes `v` but makes no instance, so `live` stays as it is.
    crit_bit_counted& operator=(const crit_bit_counted&) = default;
    ~crit_bit_counted() { --live; }
};

// Every copy and move, onto a fresh tree or over one holding other keys: the result holds the
// original's bindings and keeps them once the source and the tree written over are gone, and
// nothing is left alive once the result goes too.
TEST(CritBitTest, CopiesAndMovesKeepTheTreeAndFreeItOnce) {
    using tree = Crit_bit::t<crit_bit_counted>;
    auto of = [](const std::vector<std::string>& keys) {
        tree m;
        for (size_t i = 0; i < keys.size(); ++i) {
            m = Crit_bit::add(m, keys[i], crit_bit_counted(static_cast<int64_t>(i)));
        }
        return m;
    };
    auto bindings = [](const tree& m) {
        std::vector<std::pair<std::string, int64_t>> out;
        Crit_bit::iter(
            m, [&](const std::string& k, const crit_bit_counted& c) { out.emplace_back(k, c.v); });
        return out;
    };
    struct row {
        const char* name;
        std::function<tree(tree& from, tree& over)> apply;
    };
    const std::vector<row> rows = {
        {"copy construction", [](tree& from, tree&) { return tree(from); }},
        {"move construction", [](tree& from, tree&) { return tree(std::move(from)); }},
        {"copy assignment",
         [](tree& from, tree& over) {
             over = from;
             return over;
         }},
        {"move assignment",
         [](tree& from, tree& over) {
             over = std::move(from);
             return over;
         }},
        {"self copy assignment",
         [](tree& from, tree&) {
             // Assigning a tree to itself must not release the nodes it is about to take over.
             const tree& same = from;
             from = same;
             return from;
         }},
        {"self move assignment",
         [](tree& from, tree&) {
             // Moving a tree onto itself must keep its bindings too, not leave it empty.
             tree& same = from;
             from = std::move(same);
             return from;
         }},
    };
    const std::vector<std::string> keys = {"b", "", "ab", "abc", "z"};
    const std::vector<std::pair<std::string, int64_t>> original = {
        {"", 1}, {"ab", 2}, {"abc", 3}, {"b", 0}, {"z", 4}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            // Lives outside the inner block, so it is read once `from` and `over` are gone and
            // must hold all it needs. It goes at the end of its own block, before the count is
            // taken.
            std::optional<tree> result;
            {
                tree from = of(keys);
                tree over = of({"other", "keys"});
                result.emplace(r.apply(from, over));
            }
            EXPECT_EQ(bindings(*result), original);
        }
        // A count above 0 means that a value was leaked, one below 0 that a value was destroyed
        // twice.
        EXPECT_EQ(crit_bit_counted::live, 0);
    }
}

}  // namespace
