/*
 * Checks a table that maps keys to documented actions, both as help text and as a dispatcher. A
 * small table of character keys, with a catch-all behind it, is rendered, matched and then
 * transformed. The transformations are judged by matching against their results, so the mapping
 * test relies on the same lookup as the matching test.
 */
#include "base/plinth/extended/lib/command/documented_match_statement.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Documented_match_statement {
namespace {

using dms_table = t<char, std::string>;

std::function<std::string()> dms_says(std::string s) {
    return [s] { return s; };
}

std::string dms_key(char c) {
    return std::string(1, c);
}

// The key 'x' is in two cases on purpose: the help lists both, and matching it fails. The empty
// and the two-line text exercise the layout.
dms_table dms_keys_table() {
    return {{{{'q', 'x'}, "quit", dms_says("quit")},
             {{'h'}, "help\nshow this text", dms_says("help")},
             {{'e'}, "", dms_says("e")},
             {{'x'}, "exit", dms_says("exit")}},
            Catchall<char, std::string>{
                {{}, "beep", [](char k) { return "beep " + std::string(1, k); }}}};
}

TEST(DocumentedMatchStatement, HelpText) {
    // The action column starts five blanks after the widest key text: "any other key" has 13
    // characters, so actions begin at offset 18. A second line of text leaves the key column
    // blank.
    const std::vector<std::string> expected{
        "Keys",
        "",
        "Key               Action",
        "---               ------",
        "q, x              quit",
        "h                 help",
        "                  show this text",
        "e                 ",
        "x                 exit",
        "any other key     beep",
    };
    EXPECT_EQ(documentation(dms_keys_table(), dms_key, "Keys"), expected);
}

TEST(DocumentedMatchStatement, ShortKeysAndUndocumentedCatchAll) {
    dms_table table{{{{'a'}, "first", dms_says("a")}, {{'b'}, "second", dms_says("b")}},
                    Undocumented<std::string>{dms_says("fallback")}};
    // An undocumented catch-all gets no row, so the header "Key" is the widest entry and actions
    // begin at offset 3 + 5 = 8.
    const std::vector<std::string> expected{
        "H", "", "Key     Action", "---     ------", "a       first", "b       second",
    };
    EXPECT_EQ(documentation(table, dms_key, "H"), expected);
    EXPECT_EQ(match_(table, 'b'), "b");
    EXPECT_EQ(match_(table, 'z'), "fallback");
}

TEST(DocumentedMatchStatement, Matching) {
    dms_table table = dms_keys_table();
    EXPECT_EQ(match_(table, 'q'), "quit");
    EXPECT_EQ(match_(table, 'h'), "help");
    EXPECT_EQ(match_(table, 'z'), "beep z");
    try {
        (void)match_(table, 'x');
        ADD_FAILURE() << "a key of two cases matched";
    } catch (const parenlib::Failure& e) {
        // The message names the clashing cases by their documentation, in table order.
        EXPECT_EQ(e.message(), "pattern appears twice in documented_match (quit,exit)");
    }
}

TEST(DocumentedMatchStatement, Mapping) {
    dms_table table =
        prepend<char, std::string>({{{'p'}, "pause", dms_says("pause")}}, dms_keys_table());
    EXPECT_EQ(match_(table, 'p'), "pause");
    auto lengths = map(table, [](const std::string& s) { return s.size(); });
    EXPECT_EQ(match_(lengths, 'p'), 5U);
    EXPECT_EQ(match_(lengths, 'z'), 6U);
    // Both directions are needed: 'z' becomes 25, and the catch-all action, which takes a char,
    // must get 'z' back to answer "beep z".
    auto upper = map_pattern<int>(
        table, [](char c) { return static_cast<int>(c) - 'a'; },
        [](int i) { return static_cast<char>(i + 'a'); });
    EXPECT_EQ(match_(upper, 'p' - 'a'), "pause");
    EXPECT_EQ(match_(upper, 'z' - 'a'), "beep z");
    // The prepended case is at index 0. The action mapper receives the function itself, not its
    // result, and here calls it to make a plain string.
    auto mapped = map_case(
        table.specific_cases[0], [](char c) { return std::string(2, c); },
        [](const std::function<std::string()>& a) { return a() + "!"; });
    EXPECT_EQ(mapped.patterns, std::vector<std::string>{"pp"});
    EXPECT_EQ(mapped.doc, "pause");
    EXPECT_EQ(mapped.action, "pause!");
}

}  // namespace
}  // namespace plinth_extended::Documented_match_statement
