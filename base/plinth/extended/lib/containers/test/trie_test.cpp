/*
 * Checks a string trie through its public calls: membership, removal, and the exact text of the
 * rendered expression. The tests build their tries with trie_of, and those that render pass
 * trie_plain or trie_escaped to turn one part into text. Siblings may come out in either order, so
 * cases with siblings accept several texts.
 */
#include "base/plinth/extended/lib/containers/trie.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using plinth_extended::Trie::String_trie;

String_trie::t trie_of(const std::vector<std::string>& keys) {
    String_trie::t trie = String_trie::create();
    for (const std::string& k : keys) {
        String_trie::add(trie, k);
    }
    return trie;
}

std::string trie_plain(char c) {
    return std::string(1, c);
}
// Backslash before the characters that mean something in an expression.
std::string trie_escaped(char c) {
    // A special character comes back as two characters, so it no longer counts as a one-character
    // alternative.
    std::string s(1, c);
    return std::string(".*+?()[]|\\").find(c) != std::string::npos ? "\\" + s : s;
}

TEST(TrieTest, ContainsExactlyTheAddedKeys) {
    String_trie::t trie = trie_of({"abc"});
    EXPECT_TRUE(String_trie::contains(trie, "abc"));
    for (const char* other : {"", "a", "ab", "abcd", "b"}) {
        EXPECT_FALSE(String_trie::contains(trie, other)) << other;
    }
    // The empty key has no last part to carry an end mark, so adding it changes nothing.
    String_trie::add(trie, "");
    EXPECT_FALSE(String_trie::contains(trie, ""));
    EXPECT_FALSE(String_trie::contains(String_trie::create(), "a"));
    // Adding a prefix after its extension, or twice, must keep the branch below it. The part b
    // ends a key and has a child, hence the optional tail.
    for (const auto& order :
         std::vector<std::vector<std::string>>{{"abc", "ab"}, {"ab", "abc"}, {"ab", "abc", "ab"}}) {
        String_trie::t t = trie_of(order);
        EXPECT_TRUE(String_trie::contains(t, "ab"));
        EXPECT_TRUE(String_trie::contains(t, "abc"));
        EXPECT_EQ(String_trie::render_as_regexp(t, false, trie_plain), "ab(?:c)?");
    }
}

TEST(TrieTest, RemoveLeavesEveryOtherKey) {
    // Removing "bcd" drops d, then c, and must stop at b, which ends a key itself; removing "ab"
    // clears a mark and keeps the children.
    const std::vector<std::string> keys{"a", "ab", "abc", "abd", "b", "bcd"};
    for (const std::string& gone : keys) {
        String_trie::t trie = trie_of(keys);
        String_trie::remove(trie, gone);
        for (const std::string& k : keys) {
            EXPECT_EQ(String_trie::contains(trie, k), k != gone) << gone << " " << k;
        }
    }
    String_trie::t trie = trie_of({"abc", "b"});
    // In turn: no parts, a stored path without an end mark, one part past a leaf, and an unknown
    // first part.
    for (const char* absent : {"", "ab", "abcd", "x"}) {
        String_trie::remove(trie, absent);
    }
    std::string both = String_trie::render_as_regexp(trie, false, trie_plain);
    EXPECT_TRUE(both == "(?:abc|b)" || both == "(?:b|abc)") << both;
    String_trie::remove(trie, "abc");
    // The branch that led only to the removed key is gone from the rendering.
    EXPECT_EQ(String_trie::render_as_regexp(trie, false, trie_plain), "b");
    String_trie::remove(trie, "b");
    EXPECT_EQ(String_trie::render_as_regexp(trie, false, trie_plain), "");
}

TEST(TrieTest, RendersClassesGroupsAndOptionalTails) {
    struct row {
        std::vector<std::string> keys;
        bool capture;
        std::vector<std::string> renderings;  // any of these: the order of siblings is free
    };
    // Below "ca" both alternatives have one character and form a class; at the root "dog" is
    // longer, so a group is needed. An optional tail keeps its group even around one character.
    for (const row& r : std::vector<row>{
             {{"cat", "car", "dog"},
              false,
              {"(?:ca[tr]|dog)", "(?:ca[rt]|dog)", "(?:dog|ca[tr])", "(?:dog|ca[rt])"}},
             {{"cat", "car", "dog"},
              true,
              {"(ca[tr]|dog)", "(ca[rt]|dog)", "(dog|ca[tr])", "(dog|ca[rt])"}},
             {{"ca", "cat"}, false, {"ca(?:t)?"}},
             {{"a", "ab", "ac"}, false, {"a(?:[bc])?", "a(?:[cb])?"}},
             {{"a", "b"}, false, {"[ab]", "[ba]"}},
             {{"abc"}, false, {"abc"}},
             {{}, false, {""}},
         }) {
        std::string got = String_trie::render_as_regexp(trie_of(r.keys), r.capture, trie_plain);
        EXPECT_NE(std::find(r.renderings.begin(), r.renderings.end(), got), r.renderings.end())
            << got;
    }
}

TEST(TrieTest, EscapedPartsTurnAClassIntoAGroup) {
    String_trie::t trie = trie_of({"a.", "ab"});
    std::string got = String_trie::render_as_regexp(trie, false, trie_escaped);
    EXPECT_TRUE(got == "a(?:\\.|b)" || got == "a(?:b|\\.)") << got;
    EXPECT_EQ(String_trie::render_as_regexp(trie_of({"a+"}), false, trie_escaped), "a\\+");
}

TEST(TrieTest, LongKeysAreWalkedAndFreedLevelByLevel) {
    // With 20000 levels, a walk or destructor that recursed once per level could exhaust the
    // stack.
    std::string k(20000, 'x');
    String_trie::t trie = trie_of({k, k + "y"});
    EXPECT_TRUE(String_trie::contains(trie, k));
    String_trie::remove(trie, k + "y");
    EXPECT_TRUE(String_trie::contains(trie, k));
    EXPECT_FALSE(String_trie::contains(trie, k + "y"));
}

}  // namespace
