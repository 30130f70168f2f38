/*
 * Runs the plain and the layout lexer over short inputs and compares the whole token stream,
 * written as text, with an expected line. `check_rows` walks a table, `lex_all` drives one input
 * to its end or its failure, and the `describe` overloads turn a token into a word. The last tests
 * call a lexer by hand, to watch the lent text buffer, reuse after a failure and repeated reads at
 * the end of input.
 */
#include "base/sexp/layout/lexer.hpp"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/format.hpp"
#include "base/sexp/layout/test/reader2_test_util.hpp"

namespace parenlib {
namespace {

// The column is printed as counted from 0, so a token at the very start of the input shows `@1:0`.
std::string position_text(const Lex_position::t& p) {
    return format("@%d:%d", p.line, Lex_position::column(p));
}

std::string describe(const Parser::token& tok) {
    if (const auto* s = std::get_if<Parser::STRING>(&tok)) {
        return "STRING[" + s->text + "]";
    }
    // Indexed by the variant's alternative number, so the names must follow the order of the
    // alternatives, with `STRING` after these four; otherwise the lookup gives a wrong name.
    static const char* const names[] = {"LPAREN", "RPAREN", "EOF", "HASH_SEMI"};
    return names[tok.index()];
}

std::string describe(const Parser_with_layout::token& tok) {
    if (const auto* s = std::get_if<Parser_with_layout::STRING>(&tok)) {
        std::string out = "STRING[" + s->text + "]";
        if (s->quoted) {
            out += position_text(s->quoted->first) + "{" + s->quoted->second + "}";
        }
        return out;
    }
    if (const auto* c = std::get_if<Parser_with_layout::COMMENT>(&tok)) {
        std::string out = "COMMENT[" + c->text + "]";
        if (c->block_start) {
            out += position_text(*c->block_start);
        }
        return out;
    }
    static const char* const names[] = {"LPAREN", "RPAREN", "EOF", "HASH_SEMI"};
    return names[tok.index()];
}

// Every token of `input` up to the end, or up to the failure, which ends the text.
template <typename Lexer>
std::string lex_all(const Lexer& lx, const std::string& input) {
    Lex_buffer::t lb = Lex_buffer::from_string(input);
    std::string out;
    try {
        for (;;) {
            const auto tok = lx(lb);
            out += describe(tok);
            // Both token variants hold the same `EOF_` type, which lets one template serve both
            // lexers.
            if (std::holds_alternative<Parser::EOF_>(tok)) {
                return out;
            }
            out += " ";
        }
    } catch (const Failure& e) {
        // Tokens read before the failure stay in the text, each followed by a space: `a |` gives
        // `STRING[a] Failure: lexing: empty token`.
        return out + "Failure: " + e.message();
    }
}

struct row {
    std::string input;
    std::string expected;
};

template <typename Lexer, std::size_t N>
void check_rows(const Lexer& lx, const row (&rows)[N]) {
    for (const row& r : rows) {
        SCOPED_TRACE("input: " + r.input);
        EXPECT_EQ(lex_all(lx, r.input), r.expected);
    }
}

// This failure carries no line and char, unlike the others in these tables.
const std::string empty_token = "Failure: lexing: empty token";

TEST(Lexer, PlainTokens) {
    // A semicolon ends an atom but a number sign does not: `a#;b` gives the atom `a#`, and `;b` is
    // then a line comment. Decimal escapes need three digits and hex escapes two; shorter ones
    // stay as written, backslash included. In `#|#|#` the second `#|` opens a nested comment, so
    // the input runs out with both open. The literal `a\x0b` is split from `b` because a C++ hex
    // escape takes in every hex digit that follows.
    const row rows[] = {
        {"", "EOF"},
        {" \t\f\n", "EOF"},
        {"(a b)", "LPAREN STRING[a] STRING[b] RPAREN EOF"},
        {"#;a", "HASH_SEMI STRING[a] EOF"},
        {"a#;b", "STRING[a#] EOF"},
        {"; c\nx", "STRING[x] EOF"},
        {"; c\r\nx", "STRING[x] EOF"},
        {"\ta\fb", "STRING[a] STRING[b] EOF"},
        {"a\r\nb", "STRING[a] STRING[b] EOF"},
        {"a\x0b"
         "b",
         "STRING[a\x0b"
         "b] EOF"},
        {std::string("\0\xff", 2), "STRING[" + std::string("\0\xff", 2) + "] EOF"},
        // Atoms with number signs and vertical bars.
        {"#", "STRING[#] EOF"},
        {"||", "STRING[||] EOF"},
        {"##|", "STRING[##|] EOF"},
        {"||#", "STRING[||#] EOF"},
        {"|a", "STRING[|a] EOF"},
        {"a|", "STRING[a|] EOF"},
        // Quoted atoms and their escapes.
        {"\"a b\"", "STRING[a b] EOF"},
        {"\"\\n\\t\\b\\r\\\\\\\"\\'\\ \"", "STRING[\n\t\b\r\\\"' ] EOF"},
        {"\"\\q\"", "STRING[\\q] EOF"},
        {"\"\\x41\\x6a\\x6A\"", "STRING[Ajj] EOF"},
        {"\"\\x4\"", "STRING[\\x4] EOF"},
        {"\"\\xg1\"", "STRING[\\xg1] EOF"},
        {"\"\\065\\255\"", "STRING[A\xff] EOF"},
        {"\"\\1\"", "STRING[\\1] EOF"},
        {"\"\\12\"", "STRING[\\12] EOF"},
        {"\"\\\r\"", "STRING[\\\r] EOF"},
        {"\"a\\\n  \t b\"", "STRING[ab] EOF"},
        {"\"a\\\r\n  b\"", "STRING[ab] EOF"},
        {"\"a\nb\rc\"", "STRING[a\nb\rc] EOF"},
        {"\"\"", "STRING[] EOF"},
        // Block comments: nesting, quoted closers, strings that must not leak.
        {"#| a |# x", "STRING[x] EOF"},
        {"#| #| |# |# x", "STRING[x] EOF"},
        {"#| ##| |# ||# x", "STRING[x] EOF"},
        {"#|#|#", "Failure: lexing: empty token"},
        {"#| \"|#\" |# x", "STRING[x] EOF"},
        {"#| \"x\" |# \"y\"", "STRING[y] EOF"},
        {"#|\n|#\n)", "RPAREN EOF"},
    };
    check_rows(Lexer::main(), rows);
}

TEST(Lexer, FailuresHaveExactTextAndPosition) {
    const std::string in_atom = "Failure: Parenlib.Lexer.main: comment tokens in unquoted atom";
    const std::string end_of_comment = "Failure: Parenlib.Lexer.main: illegal end of comment";
    const std::string unterminated = "Failure: Parenlib.Lexer.scan_string: unterminated string";
    const std::string unterminated_comment =
        "Failure: Parenlib.Lexer.scan_block_comment: unterminated block comment";
    // Lines count from 1 and chars from 0. An illegal escape is placed one past its backslash: in
    // `"\999"` the backslash is char 1 and the report says 2. An unterminated string is placed at
    // its opening quote, an unterminated block comment at the innermost opener still open: `#| a
    // #| b` reports char 5. `\256` is the first decimal escape too large for a byte.
    const row rows[] = {
        {"|", empty_token},
        {"a |", "STRING[a] " + empty_token},
        {"a\rb", "STRING[a] " + empty_token},
        {"; c\rx", empty_token},
        {"a#|b", in_atom + " at line 1 char 0"},
        {"###|", in_atom + " at line 1 char 0"},
        {"#a|#", in_atom + " at line 1 char 0"},
        {"\n  x|#y", in_atom + " at line 2 char 2"},
        {"|#", end_of_comment + " at line 1 char 0"},
        {"x\n |#", "STRING[x] " + end_of_comment + " at line 2 char 1"},
        {"\"\\999\"",
         "Failure: Parenlib.Lexer.scan_string: illegal escape at line 1 char 2: `\\999'"},
        {"\"a\nbc\\256\"",
         "Failure: Parenlib.Lexer.scan_string: illegal escape at line 2 char 3: `\\256'"},
        {"\"abc", unterminated + " at line 1 char 0"},
        {"x\n  \"a\\\n b", "STRING[x] " + unterminated + " at line 2 char 2"},
        {"\"abc\\", empty_token},
        {"#| a #| b", unterminated_comment + " at line 1 char 5"},
        {"#| x ##|", unterminated_comment + " at line 1 char 6"},
        {"#|\n #| |# ", unterminated_comment + " at line 1 char 0"},
        {"#| x |", empty_token},
        {"#| x #", empty_token},
        {"#| \"abc |# x", unterminated + " at line 1 char 3"},
        {"#| \"\\999\" |#",
         "Failure: Parenlib.Lexer.scan_string: illegal escape at line 1 char 5: `\\999'"},
        // A line escape inside a string moves the line count on.
        {"\"a\\\n   b\" |#", "STRING[ab] " + end_of_comment + " at line 2 char 6"},
    };
    check_rows(Lexer::main(), rows);
}

TEST(Lexer, LayoutTokensKeepCommentsAndWrittenForms) {
    // A quoted atom shows its decoded text, then its start and, in braces, its written form; a
    // bare atom shows its text alone. A block comment carries its start and a line comment does
    // not. The text of a line comment stops before the line end, also before `\r\n`.
    const row rows[] = {
        {"a ; c\n(b)", "STRING[a] COMMENT[; c] LPAREN STRING[b] RPAREN EOF"},
        {";\r\n", "COMMENT[;] EOF"},
        {"\"a\\n\"", "STRING[a\n]@1:0{\"a\\n\"} EOF"},
        {"x\n  \"a\\\n  b\"", "STRING[x] STRING[ab]@2:2{\"a\\\n  b\"} EOF"},
        {" #|x\n\"|#\"|# y", "COMMENT[#|x\n\"|#\"|#]@1:1 STRING[y] EOF"},
        {"#| #| |# |#", "COMMENT[#| #| |# |#]@1:0 EOF"},
        {"#;a", "HASH_SEMI STRING[a] EOF"},
        {"#|\r\n|#", "COMMENT[#|\r\n|#]@1:0 EOF"},
        {"|#", "Failure: Parenlib.Lexer.main: illegal end of comment at line 1 char 0"},
    };
    check_rows(Lexer::layout_main(), rows);
}

TEST(Lexer, LentBufferIsEmptiedAfterEachQuotedAtomAndBlockComment) {
    std::string buf = "left over";
    const Parser::lexer lx = Lexer::main(&buf);
    EXPECT_EQ(buf, "");
    Lex_buffer::t lb = Lex_buffer::from_string("\"abc\" #| \"x\" |# y");
    EXPECT_EQ(describe(lx(lb)), "STRING[abc]");
    EXPECT_EQ(buf, "");
    // This call passes over the block comment first, and the string inside it must not leave `x`
    // in the buffer.
    EXPECT_EQ(describe(lx(lb)), "STRING[y]");
    EXPECT_EQ(buf, "");
}

TEST(Lexer, AtomAfterAFailureHoldsOnlyItsOwnBytes) {
    std::string buf;
    const Parser_with_layout::lexer lx = Lexer::layout_main(&buf);
    // One lexer serves all the reads, with a new lexing buffer for each, so a leftover such as
    // `abc` could only come through the lexer and its text buffer, and would show in front of `y`.
    for (const char* failing : {"\"abc\\999\"", "#| \"x\\256\" |#", "\"abc"}) {
        SCOPED_TRACE(failing);
        Lex_buffer::t bad = Lex_buffer::from_string(failing);
        EXPECT_THROW(lx(bad), Failure);
        Lex_buffer::t good = Lex_buffer::from_string("\"y\"");
        EXPECT_EQ(describe(lx(good)), "STRING[y]@1:0{\"y\"}");
    }
}

TEST(Lexer, EndOfInputIsSeenAgain) {
    const Parser::lexer lx = Lexer::main();
    Lex_buffer::t lb = Lex_buffer::from_string("a");
    EXPECT_EQ(describe(lx(lb)), "STRING[a]");
    // Reading on after the end gives the same token and leaves the position at offset 1, just
    // after `a`.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(describe(lx(lb)), "EOF");
    }
    EXPECT_EQ(lb.curr_p().offset, 1);
}

}  // namespace
}  // namespace parenlib
