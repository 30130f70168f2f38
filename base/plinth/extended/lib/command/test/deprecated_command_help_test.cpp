/*
 * Compares whole help texts, character by character, for small command groups built in place. The
 * tests call the help functions on the group itself and not through a run, so "version", which a
 * run adds, does not appear. Expected layouts depend on the 80-column fallback, so the text is
 * produced while standard output is captured. Row order is also checked separately through the
 * comparison function.
 */
#include "base/plinth/extended/lib/command/deprecated_command_help.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plinth_extended::Deprecated_command {
namespace {

// A command with no flags and an empty body, so that only its name and summary can affect the help
// text.
t help_test_leaf(const std::string& summary) {
    return create_no_accum0(summary, "", {}, [] {});
}

// Throws std::bad_variant_access if `c` is not a group. The reference points into the command's
// node, so the command must be kept alive while it is used.
const Group& help_test_group_of(const t& c) {
    return std::get<Group>(c.node->v);
}

// With standard output captured, the width is that of a non-terminal: 80 columns.
std::string help_with_stdout_redirected(const std::function<std::string()>& f) {
    // `f` has to run between the two capture calls, since the width is determined while it builds
    // the text. The text comes back as its return value; whatever was captured is dropped.
    testing::internal::CaptureStdout();
    std::string text = f();
    testing::internal::GetCapturedStdout();
    return text;
}

TEST(DeprecatedCommandHelp, OrderingAndReadme) {
    // Given as b, a, help-me, the rows come out sorted, with the built-in help row ahead of
    // "help-me". That row's 9-character name sets the column, so descriptions start 11 characters
    // after the names do.
    t g = group("a group",
                {{"b", help_test_leaf("bee")},
                 {"a", help_test_leaf("ay")},
                 {"help-me", help_test_leaf("helps")}},
                [] { return std::string("the readme"); });
    std::string text =
        help_with_stdout_redirected([&] { return Help::help("prog", help_test_group_of(g)); });
    EXPECT_EQ(text, R"(
a group

  prog SUBCOMMAND

  === available subcommands ===

  a          ay
  b          bee
  help [-r]  explain a given subcommand (perhaps recursively)
  help-me    helps


the readme
)");
}

// Names starting with "help" go after the others, so "help-me" follows "x". Descriptions do not
// count: "a" precedes "b" despite "zzz", and two rows named "same" are equal.
TEST(DeprecatedCommandHelp, RowsCompareByTheirNames) {
    struct cmp_case {
        Help::row a, b;
        int sign;
    };
    const std::vector<cmp_case> cases = {
        {{"a", "zzz"}, {"b", "aaa"}, -1},      {{"help-me", ""}, {"x", ""}, 1},
        {{"x", ""}, {"help [-r]", ""}, -1},    {{"help [-r]", ""}, {"help-me", ""}, -1},
        {{"same", "one"}, {"same", "two"}, 0},
    };
    for (const cmp_case& c : cases) {
        SCOPED_TRACE(c.a.first + " vs " + c.b.first);
        const int got = Help::subcommand_cmp_fst(c.a, c.b);
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1; a result of 7 gives
        // 1 - 0 = 1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
}

// Pads to the 70-character column and adds the two-space gap, 72 in all. A name over 70 characters
// would make the unsigned subtraction wrap around.
std::string help_test_pad(const std::string& name) {
    return name + std::string(70 - name.size(), ' ') + "  ";
}

// A 70-character name leaves at most 10 of the 80 columns, so the minimum of 30 applies and lines
// run past column 80. "one two three four five six" takes 27 characters, and adding " seven" would
// make 33, so the text wraps there.
TEST(DeprecatedCommandHelp, DocumentationWidthNeverBelowThirty) {
    const std::string long_name(70, 'n');
    t g = group("g", {{long_name, help_test_leaf("one two three four five six seven eight nine")}});
    std::string text =
        help_with_stdout_redirected([&] { return Help::help("prog", help_test_group_of(g)); });
    const std::string indent(72, ' ');
    EXPECT_EQ(text, "\ng\n\n  prog SUBCOMMAND\n\n  === available subcommands ===\n\n  " +
                        help_test_pad(long_name) + "one two three four five six\n  " + indent +
                        "seven eight nine\n  " + help_test_pad("help [-r]") +
                        "explain a given subcommand\n  " + indent + "(perhaps recursively)\n\n");
}

TEST(DeprecatedCommandHelp, RecursiveWithAndWithoutExpandedDots) {
    t g = group("top", {{"s", group("sub", {{"c", help_test_leaf("leaf")}})}});
    const Group& top = help_test_group_of(g);
    // A dot stands for one enclosing command, so ". . c" means "g s c".
    EXPECT_EQ(
        help_with_stdout_redirected([&] { return Help::help_recursive("g", false, false, top); }),
        R"(
top

  g SUBCOMMAND

  === available subcommands ===

  g      top
  . s    sub
  . . c  leaf

)");
    // With both switches on, the full path replaces the dots and the heading mentions flags; the
    // leaf was created without flags, so no flag rows follow.
    EXPECT_EQ(
        help_with_stdout_redirected([&] { return Help::help_recursive("g", true, true, top); }),
        R"(
top

  g SUBCOMMAND

  === available subcommands and flags ===

  g      top
  g s    sub
  g s c  leaf

)");
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
