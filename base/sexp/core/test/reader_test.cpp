/*
 * Checks the S-expression readers by rendering what they return in machine form and comparing it
 * with expected text. Strings, byte buffers and C streams go through both the plain and the
 * annotating reader, which must agree on values and on failures. The stream tests read several
 * values in turn from one file, so they also depend on where each read leaves the stream. Later
 * tests feed one input in many chunkings through the resumable parser, print random values and
 * read them back, and nest lists a million deep.
 */
#include "base/sexp/core/reader.hpp"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::Sexp {
namespace {

// Returns the text carried by the Failure rather than its what(), which would be a rendering
// around that text. Other exception types pass through and fail the calling test, while a call
// that throws nothing yields a marker that matches no expected message.
std::string failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& e) {
        return e.message();
    }
    return "no failure";
}

// A stream holding `content`, positioned at its start.
std::FILE* stream_of(const std::string& content) {
    // The temporary file disappears when it is closed, so each caller has to fclose the result.
    std::FILE* f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    // Writing leaves the position at the end, where a read would find nothing. C also requires a
    // repositioning call between writing to a stream and reading from it.
    std::rewind(f);
    return f;
}

TEST(Reader, OfStringTakesExactlyOneValue) {
    struct row {
        std::string input;
        std::string expected;  // machine form, or the failure text
    };
    const std::string prefix = "Parenlib.Sexp.of_string: ";
    // Leading blanks are accepted but trailing ones count as data. Positions are offsets from
    // zero: in "(a)(b)" the first value fills bytes 0 to 2, so the rest starts at 3. The quoted
    // rest is cut after 20 characters, which is why the long row stops at "i": one blank plus 19
    // letters and digits.
    const row rows[] = {
        {"(a b)", "(a b)"},
        {"  \n(a b)", "(a b)"},
        {"abc", "abc"},
        {"\"a b\"", "\"a b\""},
        {"(a b) ", prefix + "S-expression followed by data at position 5: \" \"..."},
        {"abc ", prefix + "S-expression followed by data at position 3: \" \"..."},
        {"(a)(b)", prefix + "S-expression followed by data at position 3: \"(b)\"..."},
        {"(a) 0123456789abcdefghijklmnop",
         prefix + "S-expression followed by data at position 3: \" 0123456789abcdefghi\"..."},
        {"(a)\n(b)", prefix + "S-expression followed by data at position 3: \"\\n(b)\"..."},
        {"", prefix + "incomplete S-expression while in state Parsing_whitespace: "},
        {"(a", prefix + "incomplete S-expression while in state Parsing_list: (a"},
        {"#;", prefix + "incomplete S-expression while in state Parsing_sexp_comment: #;"},
        {"; only a comment", prefix + "incomplete S-expression while in state "
                                      "Parsing_whitespace: ; only a comment"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("input: " + r.input);
        // Holds either the printed value or the failure text, so one comparison covers both
        // outcomes and a row needs no flag to say which is expected.
        std::string got;
        try {
            got = to_string_mach(of_string(r.input));
        } catch (const Failure& e) {
            got = e.message();
        }
        EXPECT_EQ(got, r.expected);
        // The byte-buffer reader agrees, naming itself.
        std::string from_buffer;
        try {
            from_buffer = to_string_mach(of_bigstring(Bigstring::of_string(r.input)));
        } catch (const Failure& e) {
            from_buffer = e.message();
            // Each reader starts its messages with its own name. Swapping that name for the
            // of_string one, here 28 characters for 25, lets the same expected text serve all the
            // readers.
            from_buffer.replace(0, std::string("Parenlib.Sexp.of_bigstring: ").size(), prefix);
        }
        EXPECT_EQ(from_buffer, r.expected);
        // So does the annotating reader.
        std::string annotated;
        try {
            annotated = to_string_mach(Annotated::of_string(r.input).get_sexp());
        } catch (const Failure& e) {
            annotated = e.message();
            annotated.replace(0, std::string("Parenlib.Sexp.Annotated.of_string: ").size(), prefix);
        }
        EXPECT_EQ(annotated, r.expected);
    }
}

TEST(Reader, SyntaxErrorsPropagateUnchanged) {
    // The first value is complete, so the extra ")" is data after it, not a syntax error.
    EXPECT_EQ(failure_of([] { of_string("(a))"); }),
              "Parenlib.Sexp.of_string: S-expression followed by data at position 3: \")\"...");
    // The block comment opened inside the list swallows the ")" and never closes, so this is
    // incomplete input and gives Failure. The next input has a carriage return with no newline
    // after it, which is a syntax error, and that keeps its own type.
    EXPECT_THROW(of_string("(a #|b)"), Failure);
    EXPECT_THROW(of_string("(a\rb)"), Parse_error);
}

TEST(Reader, InputSexpKeepsTheByteAfterATopLevelAtom) {
    // Reading one byte at a time, the delimiter that ends "abc" is the "(" of the next
    // value; it goes back to the stream instead of being lost.
    std::FILE* f = stream_of("abc(d) \"e\"f;c\n g");
    EXPECT_EQ(to_string_mach(input_sexp(f)), "abc");
    EXPECT_EQ(to_string_mach(input_sexp(f)), "(d)");
    // Machine form quotes an atom only when its text needs it, so the quotes around e in the input
    // do not come back.
    EXPECT_EQ(to_string_mach(input_sexp(f)), "e");
    // The atom f is ended by the ";", which must return to the stream as well: the next read has
    // to see it to skip the comment and arrive at "g".
    EXPECT_EQ(to_string_mach(input_sexp(f)), "f");
    EXPECT_THROW(input_sexp(f), End_of_file);  // "g" has no byte after it
    std::fclose(f);

    std::FILE* g = stream_of("a)");
    // The annotating reader has to give back the delimiter too. Mixing both readers on one stream
    // shows it, since the plain one then meets the ")".
    EXPECT_EQ(to_string_mach(Annotated::input_sexp(g).get_sexp()), "a");
    EXPECT_THROW(input_sexp(g), Parse_error);  // the ")" is still there
    std::fclose(g);

    std::FILE* empty = stream_of("  ; nothing\n");
    // Blanks and comments without any value count as a clean end of input, reported as End_of_file
    // and not as an incomplete value.
    EXPECT_THROW(input_sexp(empty), End_of_file);
    std::fclose(empty);
}

TEST(Reader, InputSexpsGivesTheSameValuesForEveryBufferSize) {
    const std::string content = "(a b) c \"d e\" #;skipped ((f)) g\n#| x |# (h\n i)\n";
    // The "#;" drops the value after it, the block comment vanishes, and the line break inside the
    // last list prints as a single blank.
    const std::vector<std::string> expected = {"(a b)", "c", "\"d e\"", "((f))", "g", "(h i)"};
    // The content is 47 bytes long. Sizes up to 8 make values, quotes and comment markers straddle
    // refills, while 64 and 8192 can take everything at once.
    for (size_t size : {1, 2, 3, 5, 8, 64, 8192}) {
        SCOPED_TRACE("buffer " + std::to_string(size));
        std::vector<char> buf(size);
        std::FILE* f = stream_of(content);
        std::vector<std::string> got;
        for (const t& s : input_sexps(f, {.buf = &buf})) {
            got.push_back(to_string_mach(s));
        }
        std::fclose(f);
        EXPECT_EQ(got, expected);

        std::FILE* g = stream_of(content);
        std::vector<std::string> rev;
        for (const Annotated::t& a : Annotated::input_rev_sexps(g, {.buf = &buf})) {
            rev.push_back(to_string_mach(a.get_sexp()));
        }
        std::fclose(g);
        // The rev variant returns the last value first, so the expectation is read backwards.
        EXPECT_EQ(rev, std::vector<std::string>(expected.rbegin(), expected.rend()));
    }
    std::vector<char> none;
    std::FILE* f = stream_of(content);
    // A buffer without room reads nothing, which must look like the end of the stream: no values
    // and no endless loop, although the stream holds six.
    EXPECT_TRUE(input_rev_sexps(f, {.buf = &none}).empty());
    std::fclose(f);
}

TEST(Reader, InputSexpsFailsWhenTheStreamEndsInsideAValue) {
    // The calls below go to input_sexps, yet the message names input_rev_sexps.
    const std::string prefix = "Parenlib.Sexp.input_rev_sexps: reached EOF while in state ";
    // The phase is the innermost unfinished thing. In "(a) (b" the atom b could still grow, so it
    // is Parsing_atom; in "(b " the blank has ended it and only the list is open. Complete values
    // before the break, such as "(a)", do not prevent the failure.
    for (const auto& [content, phase] :
         std::vector<std::pair<std::string, std::string>>{{"(a) abc", "Parsing_atom"},
                                                          {"(a) (b", "Parsing_atom"},
                                                          {"(b ", "Parsing_list"},
                                                          {"#;", "Parsing_sexp_comment"},
                                                          {"#| \"x", "Parsing_block_comment"}}) {
        SCOPED_TRACE(content);
        std::FILE* f = stream_of(content);
        EXPECT_EQ(failure_of([&] { input_sexps(f); }), prefix + phase);
        std::fclose(f);
    }
    std::FILE* f = stream_of("(a) #| open comment");
    // A block comment left open at top level does not fail the read, and the value before it is
    // kept. The last row above differs in that a string is open inside the comment.
    EXPECT_EQ(input_sexps(f).size(), 1u);
    std::fclose(f);
}

TEST(Reader, PositionKeepsCountingAcrossValues) {
    Parse_pos::t p;
    std::FILE* f = stream_of("(a)\n(b)\n");
    EXPECT_EQ(input_rev_sexps(f, {.parse_pos = &p}).size(), 2u);
    std::fclose(f);
    EXPECT_EQ(p.text_line, 3);

    // A fresh position, because p has already been advanced by the first read.
    Parse_pos::t q;
    std::FILE* g = stream_of("(a)\n(b)\n");
    auto values = Annotated::input_sexps(g, {.parse_pos = &q});
    std::fclose(g);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].get_range().start_pos.line, 2);
}

// ---- chunking ----

// The outcome of feeding `input` cut at `cuts`, each chunk its own string, then one blank.
std::string parse_in_chunks(const std::string& input, const std::vector<size_t>& cuts) {
    std::vector<std::string> chunks;
    size_t from = 0;
    // Cuts must be ascending, since c - from is unsigned and would wrap. For "(ab)" the cuts 1 and
    // 3 give "(", "ab" and ")".
    for (size_t c : cuts) {
        chunks.push_back(input.substr(from, c - from));
        from = c;
    }
    chunks.push_back(input.substr(from));
    // A top-level atom is complete only once a delimiter follows it. Without this blank an input
    // such as "abc" would end still waiting for more.
    chunks.push_back(" ");
    try {
        std::optional<Parse_outcome::continuation<t>> resume;
        std::optional<Parse_outcome::continuation<Annotated::t>> resume_annot;
        std::string plain, annotated;
        for (const std::string& chunk : chunks) {
            // A non-empty rendering means this parser has finished, so it gets no further chunks.
            // The two parsers are tracked separately and neither relies on the other finishing at
            // the same chunk.
            if (plain.empty()) {
                // Offsets passed to a continuation are relative to the new chunk, hence 0 and its
                // own size; what came before is carried by the continuation itself.
                auto o = resume ? (*resume)(0, static_cast<int64_t>(chunk.size()), chunk)
                                : parse_str(chunk);
                if (auto* p = std::get_if<Parse_outcome::Parsed<t>>(&o)) {
                    // Line and character are part of the result, so a split that keeps the value
                    // but upsets the position count is also caught.
                    plain = to_string_mach(p->value) + " line " + std::to_string(p->pos.text_line) +
                            " char " + std::to_string(p->pos.text_char);
                } else {
                    resume.emplace(std::get<Parse_outcome::Needs_more<t>>(o).resume);
                }
            }
            if (annotated.empty()) {
                auto o = resume_annot
                             ? (*resume_annot)(0, static_cast<int64_t>(chunk.size()), chunk)
                             : Annotated::parse_str_annot(chunk);
                if (auto* p = std::get_if<Parse_outcome::Parsed<Annotated::t>>(&o)) {
                    const auto& r = p->value.get_range();
                    annotated = to_string_mach(p->value.get_sexp()) + " from " +
                                std::to_string(r.start_pos.line) + ":" +
                                std::to_string(r.start_pos.col) + " to " +
                                std::to_string(r.end_pos.line) + ":" +
                                std::to_string(r.end_pos.col);
                } else {
                    resume_annot.emplace(
                        std::get<Parse_outcome::Needs_more<Annotated::t>>(o).resume);
                }
            }
        }
        return plain + " / " + annotated;
    } catch (const Parse_error& e) {
        // A syntax error becomes comparable text as well, which lets malformed inputs like
        // "(a\rb)" be checked: each split must report the same message at the same place.
        return e.location() + ": " + e.err_msg() + " line " +
               std::to_string(e.state().position.text_line) + " char " +
               std::to_string(e.state().position.text_char);
    }
}

// Checks every split of `input` into chunks with at most `max_cuts` cuts.
void check_splits(const std::string& input, size_t max_cuts) {
    SCOPED_TRACE("input: " + input);
    const std::string whole = parse_in_chunks(input, {});
    EXPECT_EQ(whole.find(" /  "), std::string::npos) << whole;
    std::vector<size_t> cuts;
    // Extends `cuts` with positions after `from`, checking each resulting split.
    std::function<void(size_t)> extend = [&](size_t from) {
        // Walks all ascending cut sets depth first: add a cut, check, extend to its right, remove
        // it. With three bytes and no tight limit the order is {1}, {1,2}, {2}.
        for (size_t at = from; at < input.size(); ++at) {
            cuts.push_back(at);
            // ASSERT_EQ returns from the function it stands in, which is possible only because the
            // lambda returns void.
            ASSERT_EQ(parse_in_chunks(input, cuts), whole) << "cut before byte " << at;
            if (cuts.size() < max_cuts) {
                extend(at + 1);
            }
            cuts.pop_back();
        }
    };
    // Starts at 1 because a cut before byte 0 would only make an empty first chunk.
    extend(1);
}

TEST(Reader, EverySplitIntoChunksParsesLikeTheWhole) {
    // Every split of these inputs into chunks.
    for (const char* input :
         {"(a\"\\065\"#;x)", "(b;c\r\n(e))", "\"\\\r\n b\\\nc\"", "(#|\"|#\"|#a)", "(a#b|c #|x|#)",
          "(x \"\\256\")", "(a\rb)", "(a |# b)", "#;#;a b c "}) {
        // The longest of these inputs has 13 bytes and so 12 places to cut. The limit of 32 never
        // applies, and that input alone gives 4095 splits.
        check_splits(input, 32);
    }
    // Longer inputs, cut in up to three places.
    for (const char* input : {"(a \"b\\n\\065\" #;x c)", "(ab\n;c\r\n(e\"f\\x41\"))",
                              "(a #|#|x|#|# #;(b (c)) \"d\\\n  e\")"}) {
        // Splits double with each byte: the 32-byte input would have about two billion. Up to
        // three cuts leave 4991 for it.
        check_splits(input, 3);
    }
}

// ---- round trip ----

t random_value(std::mt19937& gen, int depth) {
    // Mostly texts that would read as something else if printed bare: the empty atom, comment
    // markers, parentheses, quotes, control and non-ASCII bytes.
    static const char* const atoms[] = {"a",    "",         "a b",      "#|",   "|#",        "#",
                                        "|",    "a#",       "|a",       "x#|y", "\"",        "\\",
                                        "(",    ")",        ";",        "#;",   "\r\n",      "\t",
                                        "\x7f", "\xc3\xa9", "\xff\x01", "123",  "Team1_wins"};
    std::uniform_int_distribution<int> pick(0, 9);
    // Depth 0 forces an atom, which bounds the recursion; above that, four draws in ten give one.
    if (depth == 0 || pick(gen) < 4) {
        std::string text = atoms[gen() % std::size(atoms)];
        // The table holds C strings, which end at the first null byte, so an atom containing one
        // has to be made here.
        if (pick(gen) == 0) {
            text.push_back('\0');
        }
        return atom(text);
    }
    std::vector<t> items;
    // May be 0, which gives the empty list.
    const int n = pick(gen);
    for (int i = 0; i < n; ++i) {
        items.push_back(random_value(gen, depth - 1));
    }
    return list(std::move(items));
}

TEST(Reader, PrintedFormsParseBackToTheSameValue) {
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937 gen(42);
    for (int i = 0; i < 500; ++i) {
        const t value = random_value(gen, 5);
        const std::string mach = to_string_mach(value);
        SCOPED_TRACE(mach);
        EXPECT_EQ(of_string(mach), value);
        // The human layouts add line breaks and indentation, none of which may end up inside an
        // atom or change the structure.
        EXPECT_EQ(of_string(to_string_hum(value)), value);
        EXPECT_EQ(of_string(to_string_hum(value, 3)), value);
    }
}

TEST(Reader, MillionDeepNestingParsesPrintsComparesAndFrees) {
    // Deep enough that one stack frame per level would exhaust an ordinary stack in parsing,
    // printing, comparing or destruction at the end of the test.
    const size_t depth = 1'000'000;
    const std::string text = std::string(depth, '(') + "x" + std::string(depth, ')');
    const t a = of_string(text);
    const t b = of_string(text);
    EXPECT_EQ(a, b);
    EXPECT_EQ(to_string_mach(a), text);
    const std::string hum = to_string_hum(a);
    EXPECT_EQ(of_string(hum), a);
    const Annotated::t annotated = Annotated::of_string(text);
    // The end position is that of the last byte, not one past it: the text has 2,000,001 bytes, so
    // its final ")" is at offset 2,000,000.
    EXPECT_EQ(annotated.get_range().end_pos.offset, static_cast<int64_t>(text.size()) - 1);
    // Here the input ends with a million lists still open, and these must be released while the
    // failure propagates.
    EXPECT_THROW(of_string(std::string(depth, '(') + "x"), Failure);
}

}  // namespace
}  // namespace parenlib::Sexp
