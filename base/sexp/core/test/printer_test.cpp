/*
 * Prints S-expressions in the compact machine form and the indented human form and compares the
 * exact text. Both forms share one quoting rule, which the first two tests fix for single atoms
 * before the later ones look at blanks, line breaks and indentation in lists. The machine form is
 * reached through several entry points that must agree, and the final tests cover atom counts and
 * output to a C stream.
 */
#include "base/sexp/core/printer.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace parenlib::Sexp {
namespace {

std::vector<t> atoms(std::initializer_list<const char*> texts) {
    std::vector<t> out;
    for (const char* s : texts) {
        out.push_back(atom(s));
    }
    return out;
}

// Quotes are needed for the empty atom, blanks, control characters, quotes, parentheses,
// semicolons, backslashes, and the pairs #| and |# anywhere in the text. A # or | without the
// other beside it stays bare, as do the byte 0x7f and bytes from 0x80 up.
TEST(Printer, QuotingRule) {
    struct row {
        std::string text;
        bool quoted;
    };
    // The NUL row uses the count constructor, because a string made from the literal "\0" would be
    // empty.
    const row rows[] = {
        {"", true},      {"a b", true},        {"a\tb", true}, {"a\"b", true},
        {"a(b", true},   {"a)b", true},        {"a;b", true},  {"a\\b", true},
        {"#|", true},    {"a|#", true},        {"x#|y", true}, {std::string(1, '\0'), true},
        {"\x1f", true},  {"#", false},         {"|", false},   {"a#", false},
        {"|a", false},   {"#a|", false},       {"abc", false}, {"\xc3\xa9", false},
        {"\x7f", false}, {"a'b[c]{d}", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("atom: " + r.text);
        EXPECT_EQ(must_escape(r.text), r.quoted);
    }
}

TEST(Printer, EscapesInsideQuotes) {
    struct row {
        std::string text;
        std::string printed;
    };
    // Once an atom is quoted for any reason, its other unprintable bytes are escaped too, as three
    // decimal digits: \x7f becomes \127, and the two UTF-8 bytes of é become \195\169. Without the
    // blank that forces quotes, the same two bytes are printed as they are.
    const row rows[] = {
        {"", R"("")"},
        {"a\nb", R"("a\nb")"},
        {std::string("a\0b", 3), R"("a\000b")"},
        {"a \x7f", R"("a \127")"},
        {"\x07 ", R"("\007 ")"},
        {"a\\b", R"("a\\b")"},
        {"a\"b", R"("a\"b")"},
        {"\t\r\b", R"("\t\r\b")"},
        {"\xc3\xa9 b", R"("\195\169 b")"},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("atom: " + r.text);
        EXPECT_EQ(maybe_esc_str(r.text), r.printed);
        EXPECT_EQ(to_string_mach(atom(r.text)), r.printed);
        EXPECT_EQ(to_string_hum(atom(r.text)), r.printed);
    }
}

TEST(Printer, MachineFormHasBlanksOnlyBetweenBareAtoms) {
    struct row {
        t value;
        std::string printed;
    };
    // A quoted atom or a list marks its own edges, so in (a b"c d"e(f g)h) a blank is needed just
    // where two bare atoms meet. The second row's raw string has its own delimiter because the
    // text contains )", which would end a plain one.
    const row rows[] = {
        {list({atom("a"), atom("b"), atom("c d"), atom("e"), list({atom("f"), atom("g")}),
               atom("h")}),
         R"((a b"c d"e(f g)h))"},
        {list({list({atom("a")}), atom("b"), list({}), atom(""), atom("x")}), R"-(((a)b()""x))-"},
        {list({atom("Team1_wins"), list({atom("3"), atom("4")})}), "(Team1_wins(3 4))"},
        {list({}), "()"},
        {list({list({}), list({})}), "(()())"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.printed);
        EXPECT_EQ(to_string_mach(r.value), r.printed);
        // The buffer starts with a character of its own to show that to_buffer_gen appends. The
        // two callbacks do all the writing, so it works with other kinds of buffer.
        std::string generic = ">";
        to_buffer_gen(
            generic, [](std::string& b, char c) { b.push_back(c); },
            [](std::string& b, std::string_view s) { b.append(s); }, r.value);
        EXPECT_EQ(generic, ">" + r.printed);
        std::string via_engine;
        // The margin is shorter than the first row's 17 characters, so a break opportunity in the
        // machine form would show up as a newline.
        Pretty::t engine(via_engine, {.margin = 10, .max_indent = 5});
        pp_mach(engine, r.value);
        // The engine may still hold text, so it has to be flushed before via_engine is read.
        engine.flush();
        EXPECT_EQ(via_engine, r.printed);  // text tokens only: never broken
    }
}

TEST(Printer, HumanFormLayout) {
    std::vector<t> items;
    for (int i = 0; i < 40; ++i) {
        // Zero padding keeps every name six characters wide, so the line lengths below can be
        // worked out.
        items.push_back(atom((i < 10 ? "item0" : "item") + std::to_string(i)));
    }
    t letters = list(atoms({"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd", "eeeeeeeeee",
                            "ffffffffff", "gggggggggg", "hhhhhhhhhh"}));
    struct row {
        std::string name;
        t value;
        int64_t indent;
        std::string printed;
    };
    // Lines are filled as far as they go rather than broken at every element. Eleven items take 1
    // + 11 * 6 + 10 = 77 columns and stay together, while a seventh ten-letter atom would bring
    // its line to 78 and moves down. After an inner list that was itself broken, the next element
    // starts a new line even where it would fit, but the ones after it go back to filling, as " z
    // w v)" shows. The indent applies per nesting level, which puts the inner continuation at
    // column 2.
    const row rows[] = {
        {"fits on one line",
         list({list(atoms({"name", "Alice"})), list(atoms({"age", "30"})),
               list({atom("tags"), list(atoms({"x", "y", "z"}))})}),
         1, "((name Alice) (age 30) (tags (x y z)))"},
        {"three pairs",
         list({list(atoms({"first_field_name", "value_number_one"})),
               list(atoms({"second_field_name", "value_number_two"})),
               list(atoms({"third", "value_three"}))}),
         1,
         "((first_field_name value_number_one) (second_field_name value_number_two)\n"
         " (third value_three))"},
        {"broken inner list forces the next break", list({letters, atom("z")}), 1,
         "((aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff\n"
         "  gggggggggg hhhhhhhhhh)\n"
         " z)"},
        {"only the first break after it", list({letters, atom("z"), atom("w"), atom("v")}), 1,
         "((aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff\n"
         "  gggggggggg hhhhhhhhhh)\n"
         " z w v)"},
        {"forty atoms", list(items), 1,
         "(item00 item01 item02 item03 item04 item05 item06 item07 item08 item09 item10\n"
         " item11 item12 item13 item14 item15 item16 item17 item18 item19 item20 item21\n"
         " item22 item23 item24 item25 item26 item27 item28 item29 item30 item31 item32\n"
         " item33 item34 item35 item36 item37 item38 item39)"},
        {"indentation 3", list(items), 3,
         "(item00 item01 item02 item03 item04 item05 item06 item07 item08 item09 item10\n"
         "   item11 item12 item13 item14 item15 item16 item17 item18 item19 item20\n"
         "   item21 item22 item23 item24 item25 item26 item27 item28 item29 item30\n"
         "   item31 item32 item33 item34 item35 item36 item37 item38 item39)"},
        {"empty list and atoms", list({list({}), atom(""), atom("a b")}), 1, R"((() "" "a b"))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(to_string_hum(r.value, r.indent), r.printed);
    }
}

TEST(Printer, HumanFormDeepNestingStopsIndentingAtColumn68) {
    // (a (a (a ... (a b)))): each list breaks before its inner list once the line is full.
    t s = list(atoms({"a", "b"}));
    // A hundred levels go far deeper than the 68 columns of indentation allowed, so the cap is
    // sure to be reached.
    for (int i = 0; i < 100; ++i) {
        s = list({atom("a"), s});
    }
    const std::string text = to_string_hum(s);
    size_t max_indent = 0;
    size_t lines = 0;
    size_t start = 0;
    std::vector<size_t> indents;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The last line has no newline, so it runs to the end of the text; start then passes
            // the end and the loop stops.
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        // An empty or all-blank line would give npos here, which would also make the check on
        // max_indent fail.
        indents.push_back(line.find_first_not_of(' '));
        max_indent = std::max(max_indent, indents.back());
        ++lines;
        start = end + 1;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(max_indent, 68u);
    // A line that is not at the cap must be indented further than the one before it; once column
    // 68 is reached, lines may stay there.
    for (size_t i = 1; i < indents.size(); ++i) {
        EXPECT_TRUE(indents[i] == indents[i - 1] + 1 || indents[i] == 68u ||
                    indents[i] > indents[i - 1])
            << "line " << i;
    }
    // The structure survives the layout.
    std::string flat;
    // Newlines alone are dropped, so indentation blanks remain in flat. The check therefore looks
    // for the innermost list, which must come through in one piece.
    for (char c : text) {
        if (c != '\n') {
            flat.push_back(c);
        }
    }
    EXPECT_NE(flat.find("(a b)"), std::string::npos);
}

// The pair is the number of atoms and the sum of their bytes. "ab", "c" and the empty atom give 3
// atoms and 2 + 1 + 0 = 3 bytes; lists add nothing, and neither do the quotes that printing would
// put around "a b".
TEST(Printer, SizeCountsAtomsAndTheirBytes) {
    EXPECT_EQ(size(list({atom("ab"), list({atom("c"), atom("")}), list({})})),
              std::make_pair(int64_t{3}, int64_t{3}));
    EXPECT_EQ(size(list({})), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_EQ(size(atom("a b")), std::make_pair(int64_t{1}, int64_t{3}));
}

TEST(Printer, ChannelOutputWritesTheFormWithoutNewline) {
    std::FILE* f = std::tmpfile();
    // A fatal check, since the calls below need an open stream.
    ASSERT_NE(f, nullptr);
    const t s = list({atom("a"), atom("b c")});
    // Three writes in a row, with nothing between them, would reveal a trailing newline from any
    // of them. The indent of 2 has no effect because the list fits on one line.
    output_mach(f, s);
    output_hum_indent(2, f, s);
    output(f, atom("x"));
    // C requires a reposition or flush between writing and reading the same stream; rewinding also
    // goes back to the first byte.
    std::rewind(f);
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // The length comes from fread, which does not end the data with a NUL.
    EXPECT_EQ(std::string(buf, n), "(a\"b c\")(a \"b c\")x");
}

}  // namespace
}  // namespace parenlib::Sexp
