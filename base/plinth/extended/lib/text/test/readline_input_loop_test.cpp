/*
 * Checks line editing as a sequence of state changes, without a terminal. A state holds the line
 * split at the cursor; `create` builds it from a history and an initial text, and each `step`
 * takes one key and returns the next state. The first tests cover the split string alone, the
 * later ones keys, history, completion and the control sequences written on redraw. Output is
 * captured from standard output where a step or a redraw prints.
 */
#include "base/plinth/extended/lib/text/readline_input_loop.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace {

namespace K = plinth_extended::Readline_input_char;
namespace L = plinth_extended::Readline_input_loop;
namespace Z = plinth_extended::String_zipper;

// The line with "|" at the cursor.
std::string readline_loop_shown(const L::t& s) {
    return Z::left_contents(s.line) + "|" + Z::right_contents(s.line);
}

// Feeds each key to the state returned for the key before it; with no keys the state comes back as
// it was. A null `f` means no completion function.
L::t readline_loop_run(L::t s, const std::vector<K::key>& keys, const L::completion* f) {
    for (const K::key& k : keys) {
        s = L::step(f, s, k);
    }
    return s;
}

TEST(ReadlineInputLoopTest, StringZipper) {
    // The cursor lies between the two arguments, "ab|cd". The operations return new values and
    // leave `z` as it is, so each check below starts from this same split.
    const Z::t z = Z::create("ab", "cd");
    EXPECT_EQ(Z::contents(z), "abcd");
    EXPECT_EQ(Z::left_contents(z), "ab");
    EXPECT_EQ(Z::right_contents(z), "cd");
    EXPECT_EQ(Z::left_contents(Z::first(z)), "");
    EXPECT_EQ(Z::right_contents(Z::last(z)), "");
    EXPECT_EQ(Z::contents(Z::replace_left(z, "xyz")), "xyzcd");
    EXPECT_EQ(Z::contents(Z::replace_right(z, "")), "ab");
    EXPECT_EQ(Z::contents(Z::create("", "")), "");
}

TEST(ReadlineInputLoopTest, StringZipperCharacterSteps) {
    const Z::t z = Z::create("ab", "cd");
    // Both insertions give the whole text "abxcd"; they differ in the side the new character falls
    // on, "abx|cd" or "ab|xcd", which is why the sides are checked as well.
    EXPECT_EQ(Z::contents(Z::insert_before(z, 'x')), "abxcd");
    EXPECT_EQ(Z::left_contents(Z::insert_before(z, 'x')), "abx");
    EXPECT_EQ(Z::right_contents(Z::insert_after(z, 'x')), "xcd");
    // The removed character comes back together with the shortened line.
    const auto before = Z::drop_before(z);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->first, 'b');
    EXPECT_EQ(Z::contents(before->second), "acd");
    const auto after = Z::drop_after(z);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->first, 'c');
    EXPECT_EQ(Z::contents(after->second), "abd");
    const auto all_before = Z::drop_all_before(z);
    ASSERT_TRUE(all_before.has_value());
    // Removed characters are listed outward from the cursor: "ab" on the left gives b, a, while
    // "cd" on the right gives c, d.
    EXPECT_EQ(all_before->first.to_vector(), (std::vector<char>{'b', 'a'}));
    EXPECT_EQ(Z::contents(all_before->second), "cd");
    const auto all_after = Z::drop_all_after(z);
    ASSERT_TRUE(all_after.has_value());
    EXPECT_EQ(all_after->first.to_vector(), (std::vector<char>{'c', 'd'}));
    EXPECT_EQ(Z::left_contents(Z::previous(z).value()), "a");
    EXPECT_EQ(Z::left_contents(Z::next(z).value()), "abc");
    const Z::t empty = Z::create("", "");
    // With nothing on the side asked for, the result is an empty optional, not an unchanged line.
    EXPECT_FALSE(Z::drop_before(empty).has_value());
    EXPECT_FALSE(Z::drop_all_after(empty).has_value());
    EXPECT_FALSE(Z::previous(empty).has_value());
    EXPECT_FALSE(Z::next(empty).has_value());
}

TEST(ReadlineInputLoopTest, EditingSteps) {
    struct Case {
        std::string name;
        // Newest entry first: the first Up shows element 0.
        std::vector<std::string> history;
        std::string initial;
        std::vector<K::key> keys;
        // The line with "|" at the cursor, so a wrong cursor position fails even when the text is
        // right.
        std::string expected;
    };
    // Keys with nothing to act on leave the line alone, and Up stops at the oldest entry. In the
    // "ty" row the two Ups go through "new" to "old" and the two Downs come back to the typed
    // line, with the cursor at its end although Home had moved it to the start. In the last row
    // "new" is edited to "new!", left for "old" and found again still edited.
    const std::vector<Case> cases = {
        {"initial text, cursor at end", {}, "abc", {}, "abc|"},
        {"left then insert", {}, "abc", {K::Left{}, K::Char{'x'}}, "abx|c"},
        {"backspace at start", {}, "ab", {K::Home{}, K::Backspace{}}, "|ab"},
        {"backspace", {}, "ab", {K::Backspace{}}, "a|"},
        {"delete at end", {}, "ab", {K::Delete{}}, "ab|"},
        {"delete", {}, "ab", {K::Home{}, K::Delete{}}, "|b"},
        {"left at start", {}, "", {K::Left{}}, "|"},
        {"right at end", {}, "a", {K::Right{}}, "a|"},
        {"home and end", {}, "ab", {K::Home{}, K::Right{}, K::End{}, K::Left{}}, "a|b"},
        {"tab without completion", {}, "a", {K::Tab{}}, "a\t|"},
        {"unknown escape", {}, "a", {K::Unknown_escape{{"[H", {}, {}}}}, "a|"},
        {"carriage return is a character", {}, "", {K::Char{'\r'}}, "\r|"},
        {"up with no history", {}, "a", {K::Up{}}, "a|"},
        {"down before up", {"old"}, "a", {K::Down{}}, "a|"},
        {"up shows the newest", {"new", "old"}, "typed", {K::Up{}}, "new|"},
        {"up past the oldest", {"new", "old"}, "", {K::Up{}, K::Up{}, K::Up{}}, "old|"},
        {"down brings the typed line back",
         {"new", "old"},
         "ty",
         {K::Home{}, K::Up{}, K::Up{}, K::Down{}, K::Down{}},
         "ty|"},
        {"edits of a history line survive browsing",
         {"new", "old"},
         "",
         {K::Up{}, K::Char{'!'}, K::Up{}, K::Down{}},
         "new!|"},
    };
    for (const Case& c : cases) {
        const L::t s = readline_loop_run(L::create(c.history, c.initial), c.keys, nullptr);
        EXPECT_EQ(readline_loop_shown(s), c.expected) << c.name;
    }
}

TEST(ReadlineInputLoopTest, EofFailsWhateverTheLineHolds) {
    EXPECT_THROW(L::step(nullptr, L::create({}, "text"), K::Eof{}), parenlib::End_of_file);
    EXPECT_THROW(L::step(nullptr, L::create({}), K::Eof{}), parenlib::End_of_file);
}

TEST(ReadlineInputLoopTest, Completion) {
    std::vector<std::pair<std::string, std::string>> asked;
    std::vector<std::string> answer;
    // `asked` and `answer` are captured by reference, so one function serves every row: the loop
    // sets what it returns and reads what it was given.
    const L::completion f = [&](const std::string& left, const std::string& right) {
        asked.emplace_back(left, right);
        return answer;
    };
    struct Case {
        std::vector<std::string> candidates;
        std::string expected_line;
        std::string expected_output;
    };
    // No candidate rings the bell (0x07) and keeps the line. A single one replaces the whole line,
    // the text right of the cursor included, and puts the cursor at the end. Several are printed
    // one per line and the line stays as it was.
    const std::vector<Case> cases = {
        {{}, "ab|cd", "\x07"},
        {{"whole"}, "whole|", ""},
        {{"one", "two"}, "ab|cd", "\none\ntwo\n"},
    };
    for (const Case& c : cases) {
        asked.clear();
        answer = c.candidates;
        testing::internal::CaptureStdout();
        // Two Lefts bring "abcd|" to "ab|cd" before the Tab.
        const L::t s = L::step(&f, L::create({}, "abcd"), K::Left{});
        const L::t after = L::step(&f, L::step(&f, s, K::Left{}), K::Tab{});
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected_output);
        EXPECT_EQ(readline_loop_shown(after), c.expected_line);
        // Exactly one request, made by the Tab; the Left keys must not ask for completions.
        EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"ab", "cd"}}));
    }
}

TEST(ReadlineInputLoopTest, CompletionFailurePassesThrough) {
    const L::completion f = [](const std::string&, const std::string&) -> std::vector<std::string> {
        throw parenlib::Failure("completion");
    };
    // An exception from the completion function must leave `step` as it is, not count as an empty
    // answer.
    EXPECT_THROW(L::step(&f, L::create({}), K::Tab{}), parenlib::Failure);
}

TEST(ReadlineInputLoopTest, Redraw) {
    const L::t s = readline_loop_run(L::create({}, "pw"), {K::Left{}}, nullptr);
    testing::internal::CaptureStdout();
    L::print(
        "> ", [](const std::string& x) { return std::string(x.size(), '*'); }, s);
    // The cursor goes to the start of the row and the row is erased; then come the prompt and the
    // left part, the position is saved, the right part is written and the position restored. The
    // cursor thus ends between "p" and "w". The display function is applied to both parts, here
    // hiding each character behind a star.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[0G\x1b[2K> *\x1b[s*\x1b[u");
    testing::internal::CaptureStdout();
    L::print(
        "$ ", [](const std::string& x) { return x; }, s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[0G\x1b[2K$ p\x1b[sw\x1b[u");
}

}  // namespace
