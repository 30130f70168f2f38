/*
 * Feeds text to the S-expression parser and compares the value, the stopping phase or the error,
 * each with its exact position. Most of the grammar is covered by tables passed to check_rows,
 * which puts every input through both the string parser and the byte-buffer parser. Input that
 * ends too early gives Needs_more, whose resume function takes the next chunk. The later tests use
 * it to check positions across chunks, single use of a continuation, and independence of parses
 * that share a thread. The closing tests cover bounds and positions supplied by the caller.
 */
#include "base/sexp/core/parser.hpp"

#include <cstdint>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::Sexp {
namespace {

std::string pos_text(const Parse_pos::t& p) {
    return "line " + std::to_string(p.text_line) + " char " + std::to_string(p.text_char) +
           " offset " + std::to_string(p.global_offset) + " buf_pos " + std::to_string(p.buf_pos);
}

// Flattens either outcome to one string, so a table row can expect a finished value or an
// unfinished phase in the same column. The value is printed in machine form, so an atom appears
// quoted when the printer's rules ask for it, whatever the input looked like.
std::string describe(const parse_outcome& o) {
    if (const auto* p = std::get_if<Parse_outcome::Parsed<t>>(&o)) {
        return "Parsed " + to_string_mach(p->value) + " at " + pos_text(p->pos);
    }
    return "Needs_more " +
           std::string(Parse_phase::to_string(std::get<Parse_outcome::Needs_more<t>>(o).phase));
}

// The outcome of parsing `input` in one chunk, or the error with its position.
std::string parse_text(std::string_view input) {
    // Only Parse_error becomes text; any other exception leaves the function and fails the test.
    try {
        return describe(parse_str(input));
    } catch (const Parse_error& e) {
        return "Parse_error " + e.location() + ": " + e.err_msg() + " at " +
               pos_text(e.state().position);
    }
}

struct row {
    std::string input;
    std::string expected;
};

void check_rows(const std::vector<row>& rows) {
    for (const row& r : rows) {
        SCOPED_TRACE("input: " + r.input);
        EXPECT_EQ(parse_text(r.input), r.expected);
        // The byte-buffer parser agrees on every input.
        try {
            // The comparison sits inside the try block, so a row that expects an error is checked
            // in the handler and other rows are checked here.
            EXPECT_EQ(describe(parse_bigstring(Bigstring::of_string(r.input))), r.expected);
        } catch (const Parse_error& e) {
            EXPECT_EQ("Parse_error " + e.location() + ": " + e.err_msg() + " at " +
                          pos_text(e.state().position),
                      r.expected);
        }
    }
}

// A bare atom ends before the character that stops it, so "a b" ends at offset 1 with the blank
// unread, while lists and quoted atoms end after their closing character. A newline raises the
// line and restarts text_char: in "(a\n b)" the blank, b and ) after it give char 3, at offset 6.
// Datum comments nest, so in "#;#;a b c " the inner one drops a, the outer one drops b, and c is
// the value. Quotes count inside block comments, where a quoted |# closes nothing.
TEST(Parser, ValuesAndPositions) {
    check_rows({
        {"a b", "Parsed a at line 1 char 1 offset 1 buf_pos 1"},
        {"(a b)", "Parsed (a b) at line 1 char 5 offset 5 buf_pos 5"},
        {"(a\n b)", "Parsed (a b) at line 2 char 3 offset 6 buf_pos 6"},
        {"\"a b\"", "Parsed \"a b\" at line 1 char 5 offset 5 buf_pos 5"},
        {"\"\"", "Parsed \"\" at line 1 char 2 offset 2 buf_pos 2"},
        {"()", "Parsed () at line 1 char 2 offset 2 buf_pos 2"},
        {"a)", "Parsed a at line 1 char 1 offset 1 buf_pos 1"},
        {"abc(d)", "Parsed abc at line 1 char 3 offset 3 buf_pos 3"},
        {"(a #;b c)", "Parsed (a c) at line 1 char 9 offset 9 buf_pos 9"},
        {"(a #;(b (c)) d)", "Parsed (a d) at line 1 char 15 offset 15 buf_pos 15"},
        {"#;#;a b c ", "Parsed c at line 1 char 9 offset 9 buf_pos 9"},
        {"#|a|# b ", "Parsed b at line 1 char 7 offset 7 buf_pos 7"},
        {"#|#|a|#|# x ", "Parsed x at line 1 char 11 offset 11 buf_pos 11"},
        {"#|\"|#\"|# x ", "Parsed x at line 1 char 10 offset 10 buf_pos 10"},
        {"(#|a|#)", "Parsed () at line 1 char 7 offset 7 buf_pos 7"},
        {"#||# x ", "Parsed x at line 1 char 6 offset 6 buf_pos 6"},
        {"# ", "Parsed # at line 1 char 1 offset 1 buf_pos 1"},
        {"| ", "Parsed | at line 1 char 1 offset 1 buf_pos 1"},
        {"(#a a#b |a a|b)", "Parsed (#a a#b |a a|b) at line 1 char 15 offset 15 buf_pos 15"},
        {"(a#;b\n)", "Parsed (a#) at line 2 char 1 offset 7 buf_pos 7"},
        {"a\rb", "Parsed a at line 1 char 1 offset 1 buf_pos 1"},
        {"a\vb ", "Parsed \"a\\011b\" at line 1 char 3 offset 3 buf_pos 3"},
        {"(a\fb)", "Parsed (a b) at line 1 char 5 offset 5 buf_pos 5"},
        {"a\fb", "Parsed a at line 1 char 1 offset 1 buf_pos 1"},
        {"(\"a\"b\"c\")", "Parsed (a b c) at line 1 char 9 offset 9 buf_pos 9"},
        {"(a\"b\";c\n)", "Parsed (a b) at line 2 char 1 offset 9 buf_pos 9"},
    });
}

// Numeric escapes give one byte, decimal with three digits or hex with two, so \065 and \x41 are
// both A. An unknown escape such as \q keeps its backslash. A backslash before a newline, or
// before \r\n, drops the line break and the blanks that follow, but nothing after a second
// newline: "a\<newline><newline> b" keeps that newline and the blank. Before a lone \r the
// backslash goes and the \r stays.
TEST(Parser, QuotedAtomEscapes) {
    check_rows({
        {R"("\q")", R"(Parsed "\\q" at line 1 char 4 offset 4 buf_pos 4)"},
        {R"("\065\x41")", "Parsed AA at line 1 char 10 offset 10 buf_pos 10"},
        {R"("\255\xff\xFF")", "Parsed \xFF\xFF\xFF at line 1 char 14 offset 14 buf_pos 14"},
        {R"("\n\t\b\r\\\"\'")", R"(Parsed "\n\t\b\r\\\"'" at line 1 char 16 offset 16 buf_pos 16)"},
        {"\"a\\\n   b\"", "Parsed ab at line 2 char 5 offset 9 buf_pos 9"},
        {"\"a\\\r\n \tb\"", "Parsed ab at line 2 char 4 offset 9 buf_pos 9"},
        {"\"a\\\rb\"", "Parsed \"a\\rb\" at line 1 char 6 offset 6 buf_pos 6"},
        {"\"a\\\n\n b\"", "Parsed \"a\\n b\" at line 3 char 3 offset 8 buf_pos 8"},
        {"\"a\nb\"", "Parsed \"a\\nb\" at line 2 char 2 offset 5 buf_pos 5"},
        {"\"a\tb\rc\"", "Parsed \"a\\tb\\rc\" at line 1 char 7 offset 7 buf_pos 7"},
    });
}

// The position is that of the offending character, which is not counted as read. For "\256" the
// value first exceeds 255 at its last digit, index 4, so the error is reported there. A \r between
// list elements or in a line comment must be followed by a newline. Escapes are checked even in a
// string inside a block comment. The last row does parse: reading stops after the first complete
// list, so the stray ) beyond it is not seen.
TEST(Parser, SyntaxErrorsHaveExactTextAndPosition) {
    check_rows({
        {")", "Parse_error parse: unexpected character: ')' at line 1 char 0 offset 0 buf_pos 0"},
        {"#;(a) )",
         "Parse_error parse: unexpected character: ')' at line 1 char 6 offset 6 buf_pos 6"},
        {"(#;)",
         "Parse_error parse: unexpected character: ')' at line 1 char 3 offset 3 buf_pos 3"},
        {"(a\rb)",
         "Parse_error parse_nl: unexpected character: 'b' at line 1 char 3 offset 3 buf_pos 3"},
        {"(a ; c\rb\n)",
         "Parse_error parse_nl: unexpected character: 'b' at line 1 char 7 offset 7 buf_pos 7"},
        {"|#", "Parse_error maybe_parse_close_comment: end of block comment without start at "
               "line 1 char 1 offset 1 buf_pos 1"},
        {"a#|b", "Parse_error maybe_parse_bad_atom_hash: illegal start of block comment in "
                 "unquoted atom at line 1 char 2 offset 2 buf_pos 2"},
        {"a|#", "Parse_error maybe_parse_bad_atom_pipe: illegal end of block comment in unquoted "
                "atom at line 1 char 2 offset 2 buf_pos 2"},
        {"##|", "Parse_error maybe_parse_bad_atom_hash: illegal start of block comment in "
                "unquoted atom at line 1 char 2 offset 2 buf_pos 2"},
        {R"("\256")", "Parse_error parse_dec: illegal decimal escape: \\256 at line 1 char 4 "
                      "offset 4 buf_pos 4"},
        {R"("\12a")",
         "Parse_error parse_dec: unexpected character: 'a' at line 1 char 4 offset 4 buf_pos 4"},
        {R"("\x4g")",
         "Parse_error parse_hex: unexpected character: 'g' at line 1 char 4 offset 4 buf_pos 4"},
        {"#|\"\\x4g\"|#", "Parse_error parse_hex: unexpected character: 'g' at line 1 char 6 "
                          "offset 6 buf_pos 6"},
        {"(a\n  )\n)", "Parsed (a) at line 2 char 3 offset 6 buf_pos 6"},
    });
}

// The phase depends on what is pending, with an enclosing datum comment taking precedence: "(#;(a"
// reports the comment, not the atom or the list. An opened quote with no text yet does not count
// as an atom, so "\"" reports whitespace and "(\"" a list. A lone # or | reports an atom, although
// the next character could still turn it into a comment mark.
TEST(Parser, PhaseWhenTheChunkEnds) {
    check_rows({
        {"", "Needs_more Parsing_whitespace"},
        {" \n ; comment", "Needs_more Parsing_whitespace"},
        {"#| open", "Needs_more Parsing_whitespace"},
        {"(#| open", "Needs_more Parsing_whitespace"},
        {"#| \"ab", "Needs_more Parsing_block_comment"},
        {"#;", "Needs_more Parsing_sexp_comment"},
        {"(#;(a", "Needs_more Parsing_sexp_comment"},
        {"\"", "Needs_more Parsing_whitespace"},
        {"(\"", "Needs_more Parsing_list"},
        {"\"a", "Needs_more Parsing_atom"},
        {"abc", "Needs_more Parsing_atom"},
        {"#", "Needs_more Parsing_atom"},
        {"|", "Needs_more Parsing_atom"},
        {"(a", "Needs_more Parsing_atom"},
        {"(a ", "Needs_more Parsing_list"},
        {"\r", "Needs_more Parsing_whitespace"},
    });
}

TEST(Parser, ResumeContinuesOnTheNextChunk) {
    // The atom could go on in the next chunk, so "abc" alone is not finished; the blank in the
    // second chunk ends it. That blank stays unread, which is why buf_pos is 0.
    auto first = parse_str("abc");
    auto& more = std::get<Parse_outcome::Needs_more<t>>(first);
    EXPECT_EQ(more.phase, Parse_phase::t::Parsing_atom);
    auto second = more.resume(0, 1, " ");
    EXPECT_EQ(describe(second), "Parsed abc at line 1 char 3 offset 0 buf_pos 0");
}

// The position is set only where the parse ends (or a datum comment completes), each time
// moved by the index reached minus the index it was last set at; the earlier chunks' bytes
// are not counted, so the offset is an index in the last chunk.
TEST(Parser, PositionsAfterResumeCountWithinTheLastChunk) {
    struct chunked {
        std::vector<std::string> chunks;
        std::string expected;
    };
    // Columns run on across chunks while offsets do not. In the second row the datum comment
    // completes at index 3 of the first chunk, and the value ends at index 3 of the last chunk, so
    // the offset moves by 0 and stays 3, while the column reaches 9, the length of all three
    // chunks together.
    const chunked rows[] = {
        {{"(a b", ")"}, "Parsed (a b) at line 1 char 5 offset 1 buf_pos 1"},
        {{"#;x ", "(a", " b)"}, "Parsed (a b) at line 1 char 9 offset 3 buf_pos 3"},
        {{"(a\r", "b)"},
         "Parse_error parse_nl: unexpected character: 'b' at line 1 char 3 offset 0 buf_pos 0"},
    };
    for (const chunked& r : rows) {
        SCOPED_TRACE(r.expected);
        std::string got;
        try {
            parse_outcome o = parse_str(r.chunks[0]);
            for (size_t i = 1; i < r.chunks.size(); ++i) {
                const std::string& c = r.chunks[i];
                // Every chunk but the last has to leave the parse unfinished, since std::get
                // throws if the outcome is already Parsed. The new outcome is complete before it
                // replaces the one that owns the running continuation.
                o = std::get<Parse_outcome::Needs_more<t>>(o).resume(
                    0, static_cast<int64_t>(c.size()), c);
            }
            got = describe(o);
        } catch (const Parse_error& e) {
            got = "Parse_error " + e.location() + ": " + e.err_msg() + " at " +
                  pos_text(e.state().position);
        }
        EXPECT_EQ(got, r.expected);
    }
}

TEST(Parser, ContinuationIsSingleUse) {
    auto first = parse_str("abc");
    // A copy of the continuation is taken, so the same one can be called a second time below.
    auto resume = std::get<Parse_outcome::Needs_more<t>>(first).resume;
    auto second = resume(0, 1, "d");
    EXPECT_EQ(describe(second), "Needs_more Parsing_atom");
    try {
        resume(0, 1, " ");
        FAIL() << "no exception";
    } catch (const Failure& e) {
        // A second call is refused even though the first one succeeded, because the parse state
        // has already moved on to "abcd".
        EXPECT_EQ(e.message(), "Parenlib.Sexp: parser continuation called twice");
    }
    // The fresh continuation still works, and finishes "abcd".
    auto third = std::get<Parse_outcome::Needs_more<t>>(second).resume(0, 1, " ");
    EXPECT_EQ(std::get<Parse_outcome::Parsed<t>>(third).value, atom("abcd"));
}

// Parses on one thread share its machine: an error or a stop leaves nothing behind for the
// next parse, and a stopped parse resumes after others ran.
TEST(Parser, ParsesAfterErrorsAndStopsStartAfresh) {
    EXPECT_EQ(parse_text("(a (b "), "Needs_more Parsing_list");
    // Lists left open by the stopped parse before would take the second ) as their own; a fresh
    // start ends after the first.
    EXPECT_EQ(parse_text("(a))"), "Parsed (a) at line 1 char 3 offset 3 buf_pos 3");
    EXPECT_EQ(parse_text(")"), "Parse_error parse: unexpected character: ')' at line 1 char 0 "
                               "offset 0 buf_pos 0");
    EXPECT_EQ(parse_text("x "), "Parsed x at line 1 char 1 offset 1 buf_pos 1");
    // Two parses are held back at once, one inside a quoted atom in a list and one inside a bare
    // atom, and a full parse runs in between. Each must get back its own stack and partial text
    // when it is resumed.
    auto list_stop = parse_str("#;(c) (a \"q");
    auto atom_stop = parse_str("ab");
    EXPECT_EQ(parse_text("(d e)"), "Parsed (d e) at line 1 char 5 offset 5 buf_pos 5");
    auto rest = std::get<Parse_outcome::Needs_more<t>>(list_stop).resume(0, 4, "\" b)");
    EXPECT_EQ(std::get<Parse_outcome::Parsed<t>>(rest).value,
              list({atom("a"), atom("q"), atom("b")}));
    auto end = std::get<Parse_outcome::Needs_more<t>>(atom_stop).resume(0, 2, "c)");
    EXPECT_EQ(std::get<Parse_outcome::Parsed<t>>(end).value, atom("abc"));
}

TEST(Parser, BoundsAreChecked) {
    // Failure messages get a prefix, so a case that expects Invalid_argument cannot pass on the
    // wrong exception type.
    auto invalid = [](auto f) -> std::string {
        try {
            f();
        } catch (const Invalid_argument& e) {
            return e.message();
        } catch (const Failure& e) {
            return "Failure " + e.message();
        }
        return "no exception";
    };
    EXPECT_EQ(invalid([] { parse_str("abc", {.len = 10}); }), "parse: pos + len > str_len");
    EXPECT_EQ(invalid([] { parse_str("abc", {.len = -1}); }), "parse: len < 0");
    // The length defaults to the rest of the string after buf_pos, here 3 - 5 = -2, so a start
    // beyond the end shows up as a negative length.
    Parse_pos::t far = Parse_pos::with_buf_pos(Parse_pos::create(), 5);
    EXPECT_EQ(invalid([&] { parse_str("abc", {.parse_pos = &far}); }), "parse: len < 0");
    // The start has to be checked before the default length is worked out from it: 3 - INT64_MIN
    // does not fit in int64_t.
    for (int64_t buf_pos : {int64_t{-1}, INT64_MIN}) {
        Parse_pos::t negative = Parse_pos::with_buf_pos(Parse_pos::create(), buf_pos);
        EXPECT_EQ(invalid([&] { parse_str("abc", {.parse_pos = &negative}); }), "parse: pos < 0");
    }

    auto first = parse_str("abc");
    auto resume = std::get<Parse_outcome::Needs_more<t>>(first).resume;
    EXPECT_EQ(invalid([&] { resume(0, -1, " "); }), "parse_atom: len < 0");
    // A call with bad bounds still uses up the continuation, so retrying it with good bounds
    // fails.
    EXPECT_EQ(invalid([&] { resume(0, 1, " "); }),
              "Failure Parenlib.Sexp: parser continuation called twice");
    // Error texts name the state in which the parse stopped, so each of these inputs ends in a
    // different one: a datum comment, a quoted string in a block comment, and a | that may close a
    // block comment.
    auto comment = std::get<Parse_outcome::Needs_more<t>>(parse_str("#;a")).resume;
    EXPECT_EQ(invalid([&] { comment(2, 1, " "); }), "parse_sexp_comment: pos + len > str_len");
    auto quote = std::get<Parse_outcome::Needs_more<t>>(parse_str("#|\"a")).resume;
    EXPECT_EQ(invalid([&] { quote(-1, 1, " "); }), "parse_block_quote: pos < 0");
    auto block = std::get<Parse_outcome::Needs_more<t>>(parse_str("#|a|")).resume;
    EXPECT_EQ(invalid([&] { block(-1, 1, " "); }), "parse_close_block: pos < 0");
}

TEST(Parser, PositionCreateChecksFieldsInOrder) {
    struct row {
        Parse_pos::create_options o;
        std::string expected;
    };
    // The first three rows break two fields each, and the expected text names the one checked
    // first. This fixes the order as text_line, text_char, global_offset, buf_pos, which is not
    // the order in which the fields are initialised.
    const row rows[] = {
        {{.text_line = 0, .text_char = -1}, "text_line < 1"},
        {{.text_char = -1, .buf_pos = -1}, "text_char < 0"},
        {{.buf_pos = -1, .global_offset = -1}, "global_offset < 0"},
        {{.buf_pos = -1}, "buf_pos < 0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        try {
            Parse_pos::create(r.o);
            ADD_FAILURE() << "no exception";
        } catch (const Failure& e) {
            EXPECT_EQ(e.message(), "Parenlib.Sexp.Parse_pos.create: " + r.expected);
        }
    }
    EXPECT_EQ(Parse_pos::create(), (Parse_pos::t{1, 0, 0, 0}));
}

TEST(Parser, CallerRecordIsAdvancedInPlaceAndParsingStartsAtItsBufPos) {
    // The fields differ from one another so that a mix-up would show. Parsing starts at index 2,
    // past "xx", and "(a)" moves column, offset and buf_pos by 3 each: 4 to 7, 100 to 103 and 2 to
    // 5.
    Parse_pos::t p =
        Parse_pos::create({.text_line = 10, .text_char = 4, .buf_pos = 2, .global_offset = 100});
    auto o = parse_str("xx(a)b", {.parse_pos = &p});
    EXPECT_EQ(describe(o), "Parsed (a) at line 10 char 7 offset 103 buf_pos 5");
    EXPECT_EQ(pos_text(p), "line 10 char 7 offset 103 buf_pos 5");
    // The updated record takes the second call straight to b at index 5. The added blank is what
    // lets the atom end; without it the outcome would be Needs_more.
    auto next = parse_str("xx(a)b ", {.parse_pos = &p});
    EXPECT_EQ(describe(next), "Parsed b at line 10 char 8 offset 104 buf_pos 6");
}

}  // namespace
}  // namespace parenlib::Sexp
