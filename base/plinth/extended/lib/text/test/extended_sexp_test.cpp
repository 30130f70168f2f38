/*
 * Pins down the exact text produced by S-expression comments, human-readable printing, structural
 * diffs and size-limited summaries. Inputs are mostly parsed from literals, and summaries go back
 * through mach to compact text before they are compared. Summary targets are references into the
 * parsed tree, because summarize looks for the node itself and not for an equal value. The last
 * test puts one very deep value through diff, printing and summary.
 */
#include "base/plinth/extended/lib/text/extended_sexp.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/text/test/text_test_support.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace extended_sexp_test {

namespace Es = plinth_extended::Extended_sexp;
using sexp = parenlib::Sexp::t;

sexp parse(const char* text) {
    return parenlib::Sexp::of_string(text);
}
std::string mach(const sexp& s) {
    return parenlib::Sexp::to_string_mach(s);
}

TEST(ExtendedSexp, Comments) {
    EXPECT_EQ(Es::comment(""), ";; \n");
    EXPECT_EQ(Es::comment("a\nb"), ";; a\n;; b\n");
    // A final newline still opens another comment line, which then holds no text.
    EXPECT_EQ(Es::comment("a\n"), ";; a\n;; \n");
}

TEST(ExtendedSexp, HumanForms) {
    EXPECT_EQ(Es::to_string_hum_(parse("()")), "()");
    EXPECT_EQ(Es::to_string_hum_(parse("(a \"b c\" \"\")")), "(a \"b c\" \"\")");
    std::string atoms = "(";
    for (int i = 0; i < 100; ++i) {
        atoms += i == 0 ? "abcdefg" : " abcdefg";
    }
    atoms += ")";
    const std::string filled = Es::to_string_hum_(parse(atoms.c_str()));
    // Lines fill up to 80 columns: "(" and 10 atoms, then 9 atoms a line after 2 blanks.
    EXPECT_EQ(filled.substr(0, filled.find('\n')).size(), 80u);
    std::size_t lines = 1;
    for (std::size_t at = 0; (at = filled.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
        EXPECT_EQ(filled.substr(at + 1, 3), "  a");
    }
    // The first line takes 10 atoms and the other 90 go 9 to a line: 1 + 10 = 11. A tenth atom
    // after the indent would need 2 + 79 = 81 columns.
    EXPECT_EQ(lines, 11u);

    // Flat, this would take 98 columns. As it holds sublists it is not filled like the atoms
    // above: every element after the head gets its own line.
    const sexp record = parse(
        "(config (port 8080) (hosts (alpha beta gamma)) (name the-referee-server-of-the-game) "
        "(timeout 30))");
    EXPECT_EQ(Es::to_string_hum_(record),
              "(config\n  (port 8080)\n  (hosts (alpha beta gamma))\n"
              "  (name the-referee-server-of-the-game)\n  (timeout 30))");
}

TEST(ExtendedSexp, BoxEngineBreaksEveryElementOfAMixedListOrPacksAtoms) {
    auto hum = [](const sexp& s) {
        std::string out;
        parenlib::Pretty::t engine(out, {.margin = 20, .max_indent = 10});
        Es::pp_hum_(engine, s);
        engine.flush();
        return out;
    };
    EXPECT_EQ(hum(parse("(a (b c) d)")), "(a (b c) d)");
    EXPECT_EQ(hum(parse("(aaaa (bbbb cccc) dddd eeee)")), "(aaaa\n  (bbbb cccc)\n  dddd\n  eeee)");
    // Atoms alone are packed. Three give 15 columns; a fourth would reach the margin of 20, so the
    // line breaks before it.
    EXPECT_EQ(hum(parse("(aaaa bbbb cccc dddd eeee)")), "(aaaa bbbb cccc\n  dddd eeee)");
}

TEST(ExtendedSexp, DifferencePrintouts) {
    struct diff_case {
        const char* name;
        const char* first;
        const char* second;
        const char* printed;
    };
    // A + marks the first value's side and a - the second's. Records are matched by field name, so
    // order does not matter and equal fields are left out, while lists of different lengths are
    // printed whole.
    const std::vector<diff_case> cases = {
        {"equal", "(a (b 1))", "(a (b 1))", ""},
        {"equal records in another order", "((a 1) (b 2))", "((b 2) (a 1))", ""},
        {"one field", "((a 1))", "((a 2))", " a\n+ 1\n- 2\n"},
        {"fields on one side", "((name a) (size 1))", "((extra x) (name a) (size 2))",
         "- (extra x)\n size\n+ 1\n- 2\n"},
        {"lists", "(x (y 1) 2)", "(x (y 3) 4)", " (\n  (\n+  1\n-  3\n  )\n+ 2\n- 4\n )\n"},
        {"lengths differ", "(a b)", "(a b c)", "+ (a b)\n- (a b c)\n"},
        {"atom and list", "a", "(a)", "+ a\n- (a)\n"},
        {"duplicate names keep their order", "((a 1) (a 2))", "((a 1) (a 3))", " a\n+ 2\n- 3\n"},
        {"nested field", "((a ((b 1))))", "((a ((b 2))))", " a\n  b\n+  1\n-  2\n"},
    };
    for (const diff_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plinth_extended::text_test::written(
                      [&](std::FILE* oc) { Es::print_diff(parse(c.first), parse(c.second), oc); }),
                  c.printed);
    }
    EXPECT_FALSE(Es::Diff::of_sexps(parse("()"), parse("()")));
}

TEST(ExtendedSexp, SummaryOfTheWorkedCase) {
    const sexp s = parse("(a (b c) d)");
    const sexp& c = s.items()[1].items()[1];
    auto at_depth = [&](int64_t n) {
        return mach(Es::summarize(s, c, {Es::summary_size::kind::depth, n}));
    };
    // The target is wrapped in a list with two markers, which costs a level: depth 3 cannot show c
    // and collapses to "...", 4 shows it but elides d, and 5 shows everything.
    EXPECT_EQ(at_depth(3), "...");
    EXPECT_EQ(at_depth(4), "(a(b(ERROR--> c <--ERROR))...)");
    EXPECT_EQ(at_depth(5), "(a(b(ERROR--> c <--ERROR))d)");
    EXPECT_EQ(at_depth(1), "...");
    EXPECT_EQ(mach(Es::summarize(s, s, {Es::summary_size::kind::depth, 2})),
              "(ERROR-->(a ...)...)");
    EXPECT_EQ(mach(Es::summarize(s, s, {Es::summary_size::kind::depth, 5})),
              "(ERROR-->(a(b c)d)<--ERROR)");
}

TEST(ExtendedSexp, SummaryNeedsTheNodeItself) {
    const sexp s = parse("(a (b c) d)");
    try {
        (void)Es::summarize(s, parse("c"), {Es::summary_size::kind::depth, 5});
        ADD_FAILURE() << "an equal copy was found";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Sexp c not found in sexp (a(b c)d)");
    }
}

TEST(ExtendedSexp, SummaryKeepsAnInputEllipsisApart) {
    // Elided neighbours merge into one "...", the input's own "..." stays beside them.
    const sexp s = parse("(t ... x1 x2 x3 x4 x5 x6 x7 x8)");
    const sexp& target = s.items()[0];
    EXPECT_EQ(mach(Es::summarize(s, target, {Es::summary_size::kind::depth, 4})),
              "((ERROR--> t <--ERROR)... ...)");
}

TEST(ExtendedSexp, StringBudgets) {
    const sexp s = parse("(a (b c) dddddddddd eeeeeeeeee ffffffffff)");
    const sexp& c = s.items()[1].items()[1];
    auto within = [&](int64_t m) {
        return mach(Es::summarize(s, c, {Es::summary_size::kind::string, m}));
    };
    // This text is 59 characters long yet is returned for a limit of 37, so the added markers do
    // not count when deciding whether the whole expression fits.
    const std::string whole = "(a(b(ERROR--> c <--ERROR))dddddddddd eeeeeeeeee ffffffffff)";
    // The whole expression (size 37) fits: it comes back marked, not elided.
    EXPECT_EQ(within(37), whole);
    EXPECT_EQ(within(100), whole);
    EXPECT_EQ(within(30), "(a(b(ERROR--> c <--ERROR))...)");
    EXPECT_EQ(within(10), "...");
    EXPECT_EQ(within(0), "...");
}

TEST(ExtendedSexp, DeepNestingNeedsNoDeepCallStack) {
    sexp first = parenlib::Sexp::atom("x");
    sexp second = parenlib::Sexp::atom("y");
    // With 200000 levels, one call frame per level could exhaust the stack, in the calls below and
    // also when these values are destroyed.
    for (int i = 0; i < 200000; ++i) {
        first = parenlib::Sexp::list({first});
        second = parenlib::Sexp::list({second});
    }
    const auto d = Es::Diff::of_sexps(first, second);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->nodes[d->root].k, Es::Diff::kind::List);
    // 200000 opening and 200000 closing parentheses around the single x.
    EXPECT_EQ(Es::to_string_hum_(first).size(), 400001u);
    EXPECT_EQ(mach(Es::summarize(first, first, {Es::summary_size::kind::depth, 3})),
              "(ERROR--> ... <--ERROR)");
}

}  // namespace extended_sexp_test
