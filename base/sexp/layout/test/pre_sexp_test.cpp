/*
 * Checks the scans by what they return and by where they stop reading. Many results are compared
 * as printed text, with failures turned into text by `outcome` so that both fit one table. Reads
 * that must stop right after a value run over a string, a file taken in small chunks, and a stream
 * that notes a read made too early. Random values are printed and read back by this reader and by
 * `Sexp::of_string`.
 */
#include "base/sexp/layout/pre_sexp.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/layout/test/reader2_test_util.hpp"

namespace parenlib {
namespace {

using test::outcome;

std::string joined(const std::vector<Sexp::t>& xs) {
    std::string out;
    for (const Sexp::t& x : xs) {
        out += (out.empty() ? "" : " | ") + Sexp::to_string_mach(x);
    }
    return out;
}

struct pre_sexp_case {
    std::string input;
    std::string expected;
};

// The place is where the token that the grammar could not take starts, with chars counted from 0:
// `(a #;)` fails at char 5, the parenthesis, and `(a` at char 2, the end of the input.
std::string failed_at(int line, int column) {
    return "Failure: Parenlib.Parser: failed to parse line " + std::to_string(line) + " char " +
           std::to_string(column) + ": sexp";
}

TEST(Scan, SexpsValuesAndGrammarFailures) {
    // Each `#;` drops one whole value, after any `#;` in front of that value has dropped its own:
    // in `#; #; a b c` the inner one takes `a`, the outer one `b`, and `c` is left. A failure
    // replaces the values read before it, so `a ) b` gives only the failure text.
    const pre_sexp_case rows[] = {
        {"", ""},
        {"a (b (c d)) \"e f\" ()", "a | (b(c d)) | \"e f\" | ()"},
        {"#; a b", "b"},
        {"#; #; a b c", "c"},
        {"(#;a)", "()"},
        {"(a #;b #;(c) d)", "(a d)"},
        {"(#;#;a b c)", "(c)"},
        {"#;(a b) c ; d\n#| e |# f", "c | f"},
        {"#;", failed_at(1, 2)},
        {")", failed_at(1, 0)},
        {"(a", failed_at(1, 2)},
        {"(a\n", failed_at(2, 0)},
        {"(a #;)", failed_at(1, 5)},
        {"a ) b", failed_at(1, 2)},
        {"a |", "Failure: lexing: empty token"},
        {"a\n\"\\999\"",
         "Failure: Parenlib.Lexer.scan_string: illegal escape at line 2 char 2: `\\999'"},
    };
    for (const pre_sexp_case& r : rows) {
        SCOPED_TRACE("input: " + r.input);
        EXPECT_EQ(outcome([&] {
                      Lex_buffer::t lb = Lex_buffer::from_string(r.input);
                      return joined(Sexp::scan_sexps(lb));
                  }),
                  r.expected);
    }
}

TEST(Scan, SingleValueEntries) {
    // A single-value scan needs a value: input that is empty or holds only a commented-out one
    // fails at its end, while `#;a b c` gives `b` and leaves `c` unread.
    const pre_sexp_case rows[] = {
        {"", failed_at(1, 0)},  {"#;a", failed_at(1, 3)}, {"#;a b c", "b"},
        {"; c\n (a) b", "(a)"}, {")", failed_at(1, 0)},
    };
    for (const pre_sexp_case& r : rows) {
        SCOPED_TRACE("input: " + r.input);
        EXPECT_EQ(outcome([&] {
                      Lex_buffer::t lb = Lex_buffer::from_string(r.input);
                      return Sexp::to_string_mach(Sexp::scan_sexp(lb));
                  }),
                  r.expected);
    }
    for (const char* input : {"", "  ; c\n", "#;a", "#| x |#"}) {
        SCOPED_TRACE(input);
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        EXPECT_FALSE(Parser::sexp_opt(Lexer::main(), lb).has_value());
    }
    Lex_buffer::t lb = Lex_buffer::from_string("a b c");
    EXPECT_EQ(joined(Sexp::scan_rev_sexps(lb)), "c | b | a");
}

// The offsets just after each value of the text below.
const std::string consecutive_text =
    "a (b c)\r\n\"d \\\"e\\\" \\065\" #;(skipped) ; line\n#| block \"|#\" |# long-atom-of-a-kind\n"
    "(x (y (z)))";
// Offsets count bytes as written, not as decoded: the quoted atom starts at 9, after `\r\n`, and
// takes 14 bytes, which gives 23.
const std::vector<std::pair<std::string, int64_t>> consecutive_values = {
    {"a", 1},          {"(b c)", 7}, {"\"d \\\"e\\\" A\"", 23}, {"long-atom-of-a-kind", 79},
    {"(x(y(z)))", 91},
};

// Reads `consecutive_text` value by value, checking where each read stops.
void check_consecutive(Lex_buffer::t& lb, std::string* buf) {
    for (const auto& [value, offset] : consecutive_values) {
        EXPECT_EQ(Sexp::to_string_mach(Sexp::scan_sexp(lb, {.buf = buf})), value);
        // A bare atom must stop before the byte that ended it: the long atom ends at 79, and the
        // line feed there is left for the next call.
        EXPECT_EQ(lb.curr_p().offset, offset) << value;
    }
    EXPECT_FALSE(Parser::sexp_opt(Lexer::main(buf), lb).has_value());
    EXPECT_EQ(lb.curr_p().line, 4);
}

TEST(Scan, ConsecutiveCallsOnOneStringReadNothingPastEachValue) {
    Lex_buffer::t lb = Lex_buffer::from_string(consecutive_text);
    check_consecutive(lb, nullptr);
}

TEST(Scan, ConsecutiveCallsOnAFileRefilledInSmallChunks) {
    // A chunk of 1 forces refills inside tokens, while 4096 has room for the whole 91-byte text.
    for (int64_t chunk : {1, 2, 3, 7, 4096}) {
        SCOPED_TRACE(chunk);
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        Sexp::Channel::output_string(f, consecutive_text);
        std::rewind(f);
        Lex_buffer::t lb = Lex_buffer::from_channel(f, {.chunk_size = chunk});
        std::string buf;
        check_consecutive(lb, &buf);
        std::fclose(f);
    }
}

// A stream that hands out, one read at a time, the pieces released so far, and notes a read
// asked for beyond them: on a pipe, that read would wait for the writer.
struct trickle {
    std::vector<std::string> pieces;
    std::size_t released = 0;
    std::size_t served = 0;
    bool waited = false;

    static ssize_t read(void* cookie, char* buf, size_t size) {
        auto* t = static_cast<trickle*>(cookie);
        // Returning 0 means end of file to stdio, so a read made too early is recorded in `waited`
        // and the test does not hang.
        if (t->served == t->released) {
            t->waited = true;
            return 0;
        }
        const std::string& piece = t->pieces[t->served++];
        const size_t n = std::min(size, piece.size());
        std::copy_n(piece.data(), n, buf);
        return static_cast<ssize_t>(n);
    }
};

TEST(Scan, AnswersAValueOnceItHasArrived) {
    for (int64_t chunk : {1, 7, 4096}) {
        SCOPED_TRACE(chunk);
        // The space after `c` matters: a bare atom ends only at a byte that cannot belong to it,
        // whereas a list and a quoted atom end with their own last byte. The third piece also
        // brings `(d`, the start of a list that only the fourth piece completes.
        trickle t{{"(a b) ", "c ", "\"q r\" (d", " e) "}};
        std::FILE* f = ::fopencookie(
            &t, "r", {.read = &trickle::read, .write = nullptr, .seek = nullptr, .close = nullptr});
        ASSERT_NE(f, nullptr);
        Lex_buffer::t lb = Lex_buffer::from_channel(f, {.chunk_size = chunk});
        // Pieces released before each value: the value and a straddling list's start.
        const std::vector<std::pair<std::size_t, std::string>> rows = {
            {1, "(a b)"}, {2, "c"}, {3, "\"q r\""}, {4, "(d e)"}};
        for (const auto& [released, value] : rows) {
            t.released = released;
            EXPECT_EQ(Sexp::to_string_mach(Sexp::scan_sexp(lb)), value);
            EXPECT_FALSE(t.waited) << value;
        }
        std::fclose(f);
    }
}

TEST(Scan, FoldIterAndConvVisitInInputOrder) {
    Lex_buffer::t lb = Lex_buffer::from_string("a bb #;x (c) ddd");
    EXPECT_EQ(Sexp::scan_fold_sexps(lb, std::string(),
                                    [](std::string acc, const Sexp::t& s) {
                                        return acc + "<" + Sexp::to_string_mach(s) + ">";
                                    }),
              "<a><bb><(c)><ddd>");

    Lex_buffer::t lb2 = Lex_buffer::from_string("a b ) c");
    std::vector<std::string> seen;
    EXPECT_EQ(outcome([&] {
                  // The fold beneath reads one value and then calls the function, so `a` and `b`
                  // have been seen when the parenthesis at char 4 fails.
                  Sexp::scan_iter_sexps(
                      lb2, [&](const Sexp::t& s) { seen.push_back(Sexp::to_string_mach(s)); });
                  return std::string("no failure");
              }),
              failed_at(1, 4));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

    Lex_buffer::t lb3 = Lex_buffer::from_string("a (b c) \"d e\"");
    std::string buf;
    EXPECT_EQ(
        Sexp::scan_sexps_conv(
            lb3, [](const Sexp::t& s) { return s.is_atom() ? s.text().size() : 0; }, {.buf = &buf}),
        (std::vector<std::size_t>{1, 0, 3}));
    EXPECT_EQ(buf, "");
}

// A random value whose atoms are drawn from bytes that exercise quoting and escaping.
Sexp::t random_sexp(std::mt19937& rng) {
    // The zero byte is appended on its own because building a string from a literal stops at the
    // first one.
    static const std::string bytes = std::string("ab#|;()\" \t\n\r\\'x\x01\x7f\xe9") + '\0';
    // Lists still open, innermost last; entry 0 becomes the result and is not closed in the loop.
    std::vector<std::vector<Sexp::t>> open(1);
    int budget = 1 + static_cast<int>(rng() % 30);
    while (budget-- > 0) {
        const unsigned pick = rng() % 10;
        // With 12 lists open, a pick of 0 or 1 falls through to the next branch and closes one;
        // with only the outermost open, 2 and 3 fall through to an atom.
        if (pick < 2 && open.size() < 12) {
            open.emplace_back();
        } else if (pick < 4 && open.size() > 1) {
            Sexp::t l = Sexp::list(std::move(open.back()));
            open.pop_back();
            open.back().push_back(std::move(l));
        } else {
            std::string text;
            for (unsigned n = rng() % 5; n > 0; --n) {
                text.push_back(bytes[rng() % bytes.size()]);
            }
            // The printers write a lone vertical bar bare, which this reader rejects.
            if (text != "|") {
                open.back().push_back(Sexp::atom(text));
            }
        }
    }
    while (open.size() > 1) {
        Sexp::t l = Sexp::list(std::move(open.back()));
        open.pop_back();
        open.back().push_back(std::move(l));
    }
    return Sexp::list(std::move(open.back()));
}

TEST(Scan, AgreesWithTheIncrementalParserOnPrintedValues) {
    // The seed is fixed and the generator's raw output, which the C++ standard defines exactly, is
    // used directly, so a failing value comes up again on the next run.
    std::mt19937 rng(20261212);
    for (int i = 0; i < 2000; ++i) {
        const Sexp::t v = random_sexp(rng);
        const std::string mach = Sexp::to_string_mach(v);
        const std::string hum = Sexp::to_string_hum(v);
        SCOPED_TRACE(mach);
        // Each value is a list, so its parentheses keep the first two texts apart without a space.
        Lex_buffer::t lb = Lex_buffer::from_string(mach + hum + "\n" + mach);
        const std::vector<Sexp::t> got = Sexp::scan_sexps(lb);
        ASSERT_EQ(got.size(), 3u);
        for (const Sexp::t& x : got) {
            EXPECT_EQ(x, v);
        }
        EXPECT_EQ(Sexp::of_string(mach), v);
        EXPECT_EQ(Sexp::of_string(hum), v);
    }
}

TEST(Scan, MillionDeepNesting) {
    const std::size_t depth = 1'000'000;
    Lex_buffer::t lb = Lex_buffer::from_string(std::string(depth, '(') + std::string(depth, ')'));
    const Sexp::t s = Sexp::scan_sexp(lb);
    std::size_t seen = 0;
    // Walks down by pointer instead of recursion. The innermost list is empty and ends the loop
    // uncounted, hence `depth - 1`.
    for (const Sexp::t* x = &s; x->is_list() && !x->items().empty(); x = &x->items()[0]) {
        ++seen;
    }
    EXPECT_EQ(seen, depth - 1);

    Lex_buffer::t lb2 = Lex_buffer::from_string(test::sexp_comment_chain(100'000));
    EXPECT_EQ(joined(Sexp::scan_sexps(lb2)), "y");
}

}  // namespace
}  // namespace parenlib
