/*
 * Tests paths into S-expressions: how path text is parsed into steps, and what those steps read or
 * replace in a value. The tables pair each input with an exact result, where a failure is written
 * as its kind and message, so one comparison serves both. Later tests cover the extraction
 * functions directly, the sharing of unchanged nodes and very deep values.
 */
#include "base/sexp/io/path.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/layout/test/reader2_test_util.hpp"

namespace parenlib {
namespace {

using test::outcome;

// Writes the steps one after another with their kind, so a parse can be compared as text; the path
// "." has no steps and gives the empty string.
std::string describe(const Path::t& path) {
    std::string out;
    for (const Path::step& s : path) {
        if (const auto* i = std::get_if<Path::Index>(&s)) {
            out += format("[Index %d]", i->n);
        } else if (const auto* a = std::get_if<Path::Tag_arg>(&s)) {
            out += format("[Tag_arg %s %d]", a->tag, a->n);
        } else {
            out += "[Record_field " + std::get<Path::Record_field>(s).key + "]";
        }
    }
    return out;
}

struct path_case {
    std::string input;
    std::string expected;
};

TEST(Path, ParseStepsAndFailures) {
    const std::string prefix = "Failure: Path.parse: ";
    // A final dot adds no step after an index but adds an empty key after a name: ".a[1]." has one
    // step, ".a." has two. A backslash before '.', '[' or another backslash makes that character
    // part of the key. The largest index accepted is 4611686018427387903; the next integer is
    // already too large.
    const path_case rows[] = {
        {".", ""},
        {".a.b", "[Record_field a][Record_field b]"},
        {".a[2]", "[Tag_arg a 2]"},
        {".[0].x", "[Index 0][Record_field x]"},
        {".a[2].b", "[Tag_arg a 2][Record_field b]"},
        {".a[1].", "[Tag_arg a 1]"},
        {".a.", "[Record_field a][Record_field ]"},
        {".a\\.b", "[Record_field a.b]"},
        {".a\\\\b", "[Record_field a\\b]"},
        {".a\\[0]", "[Record_field a[0]]"},
        {".a]b", "[Record_field a]b]"},
        {".[4611686018427387903]", "[Index 4611686018427387903]"},
        {"", prefix + "path empty"},
        {"a", prefix + "'.' expected; got 'a'"},
        {"..a", prefix + "double '.'"},
        {".a..b", prefix + "double '.'"},
        {".a[2]b", prefix + "'.' expected; got 'b'"},
        {".a[2][3]", prefix + "'.' expected; got '['"},
        {".a[]", prefix + "empty index"},
        {".a[-1]", prefix + "illegal character in index: -"},
        {".a[1 ]", prefix + "illegal character in index:  "},
        {".a[12", prefix + "EOF reading index"},
        {".a\\", prefix + "EOF after escape"},
        {".[4611686018427387904]", prefix + "index too large"},
        {".[99999999999999999999999]", prefix + "index too large"},
    };
    for (const path_case& r : rows) {
        SCOPED_TRACE("path: " + r.input);
        EXPECT_EQ(outcome([&] { return describe(Path::parse(r.input)); }), r.expected);
    }
}

struct access_row {
    std::string path;
    std::string value;
    std::string got;       // get, or its failure
    std::string replaced;  // replace with the atom R, or its failure
};

TEST(Path, GetAndReplace) {
    // The index in .f[0] counts the elements after the tag, so 0 in (f a b) is a, and the failure
    // for index 2 prints (a b) without the tag. A key takes the first matching pair: of (port 80)
    // and (port 81) only the former is read or replaced. The list (port 1 2) is passed over
    // because it has three elements.
    const access_row rows[] = {
        {".", "(x y)", "(x y)", "R"},
        {".[1]", "(x y z)", "y", "(x R z)"},
        {".[1]", "x", "Failure: Path.extract_pos: illegal atom: x",
         "Failure: Path.extract_pos: illegal atom: x"},
        {".[5]", "(x y z)", "Failure: Path.extract_pos: illegal index 5 in: (x y z)",
         "Failure: Path.extract_pos: illegal index 5 in: (x y z)"},
        {".f[0]", "(f a b)", "a", "(f R b)"},
        {".f[0]", "(g a)", "Failure: Path.extract_match: unexpected nested list in: (g a)",
         "Failure: Path.extract_match: unexpected nested list in: (g a)"},
        {".f[0]", "((f) a)", "Failure: Path.extract_match: unexpected nested list in: ((f)a)",
         "Failure: Path.extract_match: unexpected nested list in: ((f)a)"},
        {".f[0]", "()", "Failure: Path.extract_match: unexpected nested list in: ()",
         "Failure: Path.extract_match: unexpected nested list in: ()"},
        {".f[0]", "\"a b\"", "Failure: Path.extract_match: illegal atom: \"a b\"",
         "Failure: Path.extract_match: illegal atom: \"a b\""},
        {".f[2]", "(f a b)", "Failure: Path.extract_match: illegal index 2 in: (a b)",
         "Failure: Path.extract_match: illegal index 2 in: (a b)"},
        {".port", "((host h) (port 80) (port 81))", "80", "((host h)(port R)(port 81))"},
        {".port", "(port (port 1 2) x (port 3))", "3", "(port(port 1 2)x(port R))"},
        {".user", "((host h) (port 80))",
         "Failure: Path.extract_rec: key \"user\" not found in: ((host h)(port 80))",
         "Failure: Path.extract_rec: key \"user\" not found in: ((host h)(port 80))"},
        {".user", "u", "Failure: Path.extract_rec: illegal atom: u",
         "Failure: Path.extract_rec: illegal atom: u"},
        {".a.", "((a ((\"\" e))))", "e", "((a((\"\"R))))"},
        {".config.servers[2].name", "((config (servers s1 s2 ((name b)))))", "b",
         "((config(servers s1 s2((name R)))))"},
        {".config.servers[0].name", "((config (servers s1 s2)))",
         "Failure: Path.extract_rec: illegal atom: s1",
         "Failure: Path.extract_rec: illegal atom: s1"},
        {".[0].servers[1].name", "((servers x ((name b))) y)", "b", "((servers x((name R)))y)"},
    };
    for (const access_row& r : rows) {
        SCOPED_TRACE("path " + r.path + " on " + r.value);
        const Sexp::t v = Sexp::of_string(r.value);
        EXPECT_EQ(outcome([&] { return Sexp::to_string_mach(Path::get(v, {.str = r.path})); }),
                  r.got);
        EXPECT_EQ(outcome([&] {
                      return Sexp::to_string_mach(
                          Path::replace_no_path(r.path, v, Sexp::atom("R")));
                  }),
                  r.replaced);
    }
}

TEST(Path, ChoosesThePathBeforeItsTextAndSharesUntouchedParts) {
    const Sexp::t v = Sexp::of_string("((a b) (c d))");
    // The two options disagree: Index 1 gives (c d), while the text would give (a b).
    EXPECT_EQ(Path::get(v, {.path = Path::t{Path::Index{1}}, .str = ".[0]"}),
              Sexp::of_string("(c d)"));
    EXPECT_EQ(Path::get(v), v);
    EXPECT_EQ(Path::replace(v, Sexp::atom("R")), Sexp::atom("R"));
    const Sexp::t r = Path::replace(v, Sexp::atom("R"), {.str = ".[1]"});
    EXPECT_EQ(r, Sexp::of_string("((a b) R)"));
    // Equality would also hold for a copy; this checks that the untouched element is the same
    // node.
    EXPECT_TRUE(r.items()[0].same_node(v.items()[0]));
}

TEST(Path, ElementSubstitutionsRemoveOrReplace) {
    const Sexp::t v = Sexp::of_string("(x y z)");
    // The first half of the result is a function that rebuilds the list around the extracted
    // element: given nothing it drops the element, given a value it puts that in its place. It can
    // be called more than once, here for (x z) and then (x w z).
    auto [f, part] = Path::extract_pos(1, v);
    EXPECT_EQ(part, Sexp::atom("y"));
    EXPECT_EQ(f(std::nullopt), Sexp::of_string("(x z)"));
    EXPECT_EQ(f(Sexp::atom("w")), Sexp::of_string("(x w z)"));
    // With the tag x set aside, the arguments are y and z, so index 1 is z.
    auto [g, arg] = Path::extract_match("x", 1, v);
    EXPECT_EQ(arg, Sexp::atom("z"));
    EXPECT_EQ(g(std::nullopt), Sexp::of_string("(x y)"));
    auto [h, value] = Path::extract_rec("k", Sexp::of_string("((k 1) (j 2))"));
    EXPECT_EQ(value, Sexp::atom("1"));
    EXPECT_EQ(h(Sexp::atom("3")), Sexp::of_string("((k 3) (j 2))"));
    // A minus sign is refused when path text is parsed, so the negative index is passed to the
    // function directly.
    EXPECT_EQ(outcome([&] { return Sexp::to_string_mach(Path::extract_pos(-1, v).second); }),
              "Failure: Path.extract_pos: illegal index -1 in: (x y z)");
}

TEST(Path, LongPathsDoNotRecurse) {
    const std::size_t depth = 100'000;
    Sexp::t v = Sexp::atom("leaf");
    std::string path;
    // Each round adds one list and one matching step, so the finished path leads exactly to the
    // leaf.
    for (std::size_t i = 0; i < depth; ++i) {
        v = Sexp::list({v});
        path += ".[0]";
    }
    EXPECT_EQ(Path::get(v, {.str = path}), Sexp::atom("leaf"));
    const Sexp::t r = Path::replace(v, Sexp::atom("new"), {.str = path});
    // Walks down by pointer into r, which stays alive throughout; a recursive walk over 100,000
    // levels could itself run out of stack.
    const Sexp::t* x = &r;
    while (x->is_list()) {
        x = &x->items()[0];
    }
    EXPECT_EQ(x->text(), "new");
}

}  // namespace
}  // namespace parenlib
