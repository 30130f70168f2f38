/*
 * Checks parsing, display, copying, comment dropping and rendering of layout-keeping S-expressions
 * by comparing texts. Tests typically turn a string into items with `parse_all`, then print their
 * display forms through `joined` or write them back out through `render_all`. Positions read
 * line:column; the first character of a text is 0:0 in the relative scheme and 1:1 in the absolute
 * one. Some tests use very long or very deep input, where code that called itself once per level
 * could exhaust the stack. The file tests read a `data` folder under the working directory.
 */
#include "base/sexp/layout/sexp_with_layout.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/layout/pre_sexp.hpp"
#include "base/sexp/layout/test/reader2_test_util.hpp"

namespace parenlib {
namespace {

using test::outcome;
namespace Layout = Sexp_with_layout;

// Parses a whole text with relative positions. A parse error leaves as a Failure, which tests that
// expect one catch through `outcome`.
std::vector<Layout::t_or_comment> parse_all(const std::string& text) {
    Lex_buffer::t lb = Lex_buffer::from_string(text);
    return Layout::Parser::sexps(Layout::Lexer::main(), lb);
}

// `of` picks the display form, so one helper serves relative, absolute and caller-made printers.
// The separator goes in only once `out` holds something: a single item stands alone and no items
// give "".
template <typename F>
std::string joined(const std::vector<Layout::t_or_comment>& xs, F of) {
    std::string out;
    for (const auto& x : xs) {
        out += (out.empty() ? "" : " | ") + Sexp::to_string_mach(of(x));
    }
    return out;
}

// The items rendered into one run, in order.
std::string render_all(std::vector<Layout::t_or_comment> items) {
    Sexp::With_layout::Render::t<std::monostate> m = Layout::Render::return_(std::monostate{});
    // Each pass wraps the computation so far in one more bind, so n items give a chain nested n
    // deep on its left side. `render(std::move(x))` is evaluated while the lambda is built, but
    // characters reach `out` only during `run`.
    for (auto& x : items) {
        m = Layout::Render::bind(
            m, [next = Layout::Render::render(std::move(x))](std::monostate) { return next; });
    }
    std::string out;
    Layout::Render::run([&](char c) { out.push_back(c); }, m);
    return out;
}

// Without `escaped` the renderer picks the written form from the text: "x y" comes out in quotes,
// "a" comes out bare.
Layout::t_or_comment atom_at(int64_t line, int64_t column, std::string text,
                             std::optional<std::string> escaped = std::nullopt) {
    return Layout::Sexp{Layout::Atom{{line, column}, std::move(text), std::move(escaped)}};
}

struct position_row {
    std::string input;
    std::string relative;
    std::string absolute;
};

TEST(SexpWithLayout, ParsesWithRelativeAndAbsolutePositions) {
    // In "(a\n (b c))" the inner list starts at 2:2; less the outer start 1:1 that is 1:1, and `b`
    // at 2:3 less 2:2 is 0:1. A closing parenthesis shares the origin of its opening one, so the
    // inner end 2:6 becomes 1:5. A sexp comment sets no origin of its own: in " (x #;y)" `y` at
    // 1:7 is 0:5 from the list at 1:2. In "#;#;a b" the inner comment takes `a`, which leaves `b`
    // to the outer one.
    const position_row rows[] = {
        {"a ; c\n(b)",
         R"((Sexp(Atom 0:0 a())) | (Comment(Plain_comment 0:2"; c")) | )"
         R"((Sexp(List 1:0((Sexp(Atom 0:1 b())))1:2)))",
         R"((Sexp(Atom 1:1 a())) | (Comment(Plain_comment 1:3"; c")) | )"
         R"((Sexp(List 2:1((Sexp(Atom 2:2 b())))2:3)))"},
        {"(a\n (b c))",
         R"((Sexp(List 0:0((Sexp(Atom 0:1 a()))(Sexp(List 1:1((Sexp(Atom 0:1 b()))(Sexp(Atom 0:3 c())))1:5)))1:6)))",
         R"((Sexp(List 1:1((Sexp(Atom 1:2 a()))(Sexp(List 2:2((Sexp(Atom 2:3 b()))(Sexp(Atom 2:5 c())))2:6)))2:7)))"},
        {"\"a\\n\"", R"((Sexp(Atom 0:0"a\n"("\"a\\n\""))))",
         R"((Sexp(Atom 1:1"a\n"("\"a\\n\""))))"},
        {"#; ; c\na b",
         R"((Comment(Sexp_comment 0:0((Plain_comment 0:3"; c"))(Atom 1:0 a()))) | (Sexp(Atom 1:2 b())))",
         R"((Comment(Sexp_comment 1:1((Plain_comment 1:4"; c"))(Atom 2:1 a()))) | (Sexp(Atom 2:3 b())))"},
        {" (x #;y)",
         R"((Sexp(List 0:1((Sexp(Atom 0:1 x()))(Comment(Sexp_comment 0:3()(Atom 0:5 y()))))0:7)))",
         R"((Sexp(List 1:2((Sexp(Atom 1:3 x()))(Comment(Sexp_comment 1:5()(Atom 1:7 y()))))1:8)))"},
        {"#;#;a b",
         R"((Comment(Sexp_comment 0:0((Sexp_comment 0:2()(Atom 0:4 a())))(Atom 0:6 b()))))",
         R"((Comment(Sexp_comment 1:1((Sexp_comment 1:3()(Atom 1:5 a())))(Atom 1:7 b()))))"},
        {"x #|c\n|# y",
         R"((Sexp(Atom 0:0 x())) | (Comment(Plain_comment 0:2"#|c\n|#")) | (Sexp(Atom 1:3 y())))",
         R"((Sexp(Atom 1:1 x())) | (Comment(Plain_comment 1:3"#|c\n|#")) | (Sexp(Atom 2:4 y())))"},
        {"(a", "Failure: Parenlib.Parser: failed to parse line 1 char 2: sexp",
         "Failure: Parenlib.Parser: failed to parse line 1 char 2: sexp"},
        {"#;)", "Failure: Parenlib.Parser: failed to parse line 1 char 2: sexp",
         "Failure: Parenlib.Parser: failed to parse line 1 char 2: sexp"},
    };
    for (const position_row& r : rows) {
        SCOPED_TRACE("input: " + r.input);
        EXPECT_EQ(outcome([&] { return joined(parse_all(r.input), Layout::of_t_or_comment); }),
                  r.relative);
        EXPECT_EQ(outcome([&] {
                      // Parsing advances the buffer, so each parse of the same input starts from a
                      // new one.
                      Lex_buffer::t lb = Lex_buffer::from_string(r.input);
                      return joined(Layout::Parser::sexps_abs(Layout::Lexer::main(), lb),
                                    Type_with_layout::Absolute::of_t_or_comment);
                  }),
                  r.absolute);
        // The absolute parse in the relative scheme is the relative parse.
        EXPECT_EQ(outcome([&] {
                      // For the failing rows the Failure leaves `sexps_abs` before `map` runs, so
                      // the same message is expected here too.
                      Lex_buffer::t lb = Lex_buffer::from_string(r.input);
                      return joined(Type_with_layout::map(
                                        Layout::Parser::sexps_abs(Layout::Lexer::main(), lb),
                                        Type_with_layout::to_relative),
                                    Layout::of_t_or_comment);
                  }),
                  r.relative);
    }
}

TEST(SexpWithLayout, SingleItemEntriesStopAfterTheItem) {
    // The calls below share this buffer, and each one continues where the last stopped.
    Lex_buffer::t lb = Lex_buffer::from_string("; c\na (b)");
    const auto lx = Layout::Lexer::main();
    EXPECT_EQ(Sexp::to_string_mach(Layout::of_t_or_comment(Layout::Parser::sexp(lx, lb))),
              R"((Comment(Plain_comment 0:0"; c")))");
    EXPECT_EQ(Sexp::to_string_mach(Layout::of_t_or_comment(*Layout::Parser::sexp_opt(lx, lb))),
              "(Sexp(Atom 1:0 a()))");
    // "; c" and its line end fill offsets 0 to 3 and `a` sits at 4, so 5 means that the blank
    // after `a` is still unread.
    EXPECT_EQ(lb.curr_p().offset, 5);
    EXPECT_EQ(Sexp::to_string_mach(Layout::of_t_or_comment(Layout::Parser::sexp(lx, lb))),
              "(Sexp(List 1:2((Sexp(Atom 0:1 b())))1:4))");
    // At the end of input the optional form returns no value.
    EXPECT_FALSE(Layout::Parser::sexp_opt(lx, lb).has_value());

    Lex_buffer::t lb2 = Lex_buffer::from_string("a b c");
    // The reversed entry changes only the order of the items; each keeps the position it has in
    // the text.
    EXPECT_EQ(joined(Layout::Parser::rev_sexps(lx, lb2), Layout::of_t_or_comment),
              "(Sexp(Atom 0:4 c())) | (Sexp(Atom 0:2 b())) | (Sexp(Atom 0:0 a()))");
}

TEST(SexpWithLayout, CopiesAreIndependent) {
    const auto items = parse_all("(a #;(b ; c\n d) (e))");
    std::vector<Layout::t_or_comment> copy = items;
    const std::string before = joined(items, Layout::of_t_or_comment);
    EXPECT_EQ(joined(copy, Layout::of_t_or_comment), before);
    // These references point into `copy`, so the edits made through them must not show up in
    // `items`.
    auto& list = std::get<Layout::List>(std::get<Layout::Sexp>(copy[0]).value);
    auto& sexp_comment =
        std::get<Layout::Sexp_comment>(std::get<Layout::Comment>(list.items[1]).value);
    Layout::Sexp_comment assigned;
    // Assigned before the source is edited, so `assigned` must go on holding the old list when
    // `sexp_comment.value` becomes `z`.
    assigned = sexp_comment;
    sexp_comment.value = Layout::Atom{{0, 0}, "z", std::nullopt};
    // Removes `(e)`, the third item. The second one, which `sexp_comment` refers to, stays in
    // place.
    list.items.pop_back();
    EXPECT_EQ(joined(items, Layout::of_t_or_comment), before);
    EXPECT_EQ(
        Sexp::to_string_mach(Layout::of_comment(assigned)),
        R"((Sexp_comment 0:3()(List 0:5((Sexp(Atom 0:1 b()))(Comment(Plain_comment 0:3"; c"))(Sexp(Atom 1:-4 d())))1:2)))");
}

TEST(SexpWithLayout, DisplayForms) {
    // An atom without written form ends in an empty list; one that has it ends in a list of that
    // single text.
    EXPECT_EQ(Sexp::to_string_hum(Layout::of_t(Layout::Atom{{0, 0}, "a", std::nullopt})),
              "(Atom 0:0 a ())");
    EXPECT_EQ(Sexp::to_string_hum(Layout::of_t(Layout::Atom{{0, 0}, "a", "\"a\""})),
              R"((Atom 0:0 a ("\"a\"")))");
    EXPECT_EQ(Sexp::to_string_mach(Layout::of_comment(Layout::Plain_comment{{-1, 2}, ";x"})),
              R"((Plain_comment -1:2";x"))");
    EXPECT_EQ(Sexp::to_string_mach(Sexp::With_layout::sexp_of_position({3, -4})), "3:-4");
}

// A position printer of the caller's own reaches every position of the display forms.
Sexp::t line_only(const Src_pos::t& p) {
    return Sexp::atom("L" + std::to_string(p.line));
}

TEST(SexpWithLayout, MakeTakesAnyPositionPrinter) {
    using Lines = Type_with_layout::Make<line_only>;
    const std::vector<Layout::t_or_comment> items = parse_all("(a\n #;b) ; c");
    EXPECT_EQ(joined(items, Lines::of_t_or_comment),
              "(Sexp(List L0((Sexp(Atom L0 a()))(Comment(Sexp_comment L1()(Atom L1 b()))))L1))"
              " | (Comment(Plain_comment L1\"; c\"))");
    EXPECT_EQ(Sexp::to_string_mach(Lines::of_t(Layout::Atom{{4, 1}, "x", std::nullopt})),
              "(Atom L4 x())");
    EXPECT_EQ(Sexp::to_string_mach(Lines::of_comment(Layout::Plain_comment{{2, 9}, ";x"})),
              "(Plain_comment L2\";x\")");
}

TEST(SexpWithLayout, ForgetKeepsTextsAndDropsComments) {
    // Gives four items: the atom `a`, the line comment, the sexp comment and a list. The list
    // holds a block comment and a sexp comment of its own, so dropping has to work below the top
    // level too.
    const auto items = parse_all("a ; c\n#;(x) (b \"c\\n\" #| d |# #;e) ");
    EXPECT_EQ(Sexp::to_string_mach(Sexp::list(Layout::Forget::t_or_comments(items))),
              R"((a(b"c\n")))");
    EXPECT_FALSE(Layout::Forget::t_or_comment(items[1]).has_value());
    EXPECT_EQ(Sexp::to_string_mach(*Layout::Forget::t_or_comment(items[3])), R"((b"c\n"))");
    EXPECT_EQ(Sexp::to_string_mach(Layout::Forget::t(std::get<Layout::Sexp>(items[0]).value)), "a");
}

TEST(SexpWithLayout, RenderPlacesElementsAndResolvesClashes) {
    struct render_row {
        const char* name;
        std::vector<Layout::t_or_comment> items;
        std::string expected;
    };
    const render_row rows[] = {
        {"fresh run", {atom_at(2, 3, "a")}, "\n\n   a"},
        {"touching unquoted atoms", {atom_at(0, 0, "a"), atom_at(0, 1, "b")}, "a\n b"},
        {"a quoted atom may touch", {atom_at(0, 0, "a"), atom_at(0, 1, "x y")}, "a\"x y\""},
        {"escaped text is written", {atom_at(0, 0, "a\n", "\"a\\n\"")}, "\"a\\n\""},
        {"empty escaped text is ignored", {atom_at(0, 0, "x y", "")}, "\"x y\""},
        {"behind the cursor moves later elements down",
         {atom_at(0, 0, "aaa"), atom_at(0, 1, "b"), atom_at(0, 5, "c"), atom_at(1, 0, "d")},
         "aaa\n b   c\nd"},
        {"a line above the cursor",
         {atom_at(0, 0, "a"), atom_at(-3, 4, "b"), atom_at(0, 6, "c")},
         "a\n    b\n\n\n      c"},
        {"a column below 1 is column 1", {atom_at(0, -5, "a"), atom_at(1, -1, "b")}, "a\nb"},
        {"comments",
         {Layout::Comment{Layout::Plain_comment{{0, 2}, "; x"}},
          Layout::Comment{Layout::Sexp_comment({1, 0}, {Layout::Plain_comment{{1, 3}, "#|y|#"}},
                                               Layout::Atom{{1, 9}, "z", std::nullopt})}},
         "  ; x\n#; #|y|# z"},
    };
    for (const render_row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(render_all(r.items), r.expected);
    }
}

TEST(SexpWithLayout, RenderCarriesAListsLayoutWhenItMoves) {
    auto items = parse_all("(a\n (b c))");
    // Only the outer list's own two positions change, by two lines and four columns: 0:0 to 2:4
    // and 1:6 to 3:10. The inner list is stored relative to the outer start, so it follows without
    // an edit.
    auto& outer = std::get<Layout::List>(std::get<Layout::Sexp>(items[0]).value);
    outer.start = {2, 4};
    outer.end = {3, 10};
    EXPECT_EQ(render_all(items), "\n\n    (a\n     (b c))");
}

TEST(SexpWithLayout, RenderStateIsSharedByBoundComputations) {
    // The inner bind is created only when the first render has finished. `b` still drops to the
    // next line, so the cursor left by `a` must reach it. The 7 shows that `run` returns the last
    // computation's value.
    Sexp::With_layout::Render::t<int> m =
        Layout::Render::bind(Layout::Render::render(atom_at(0, 0, "a")), [](std::monostate) {
            return Layout::Render::bind(Layout::Render::render(atom_at(0, 1, "b")),
                                        [](std::monostate) { return Layout::Render::return_(7); });
        });
    std::string out;
    EXPECT_EQ(Layout::Render::run([&](char c) { out.push_back(c); }, m), 7);
    EXPECT_EQ(out, "a\n b");
}

// `render_all` nests one bind per atom, so running or destroying the chain by recursion would take
// up to 300,000 nested calls.
TEST(SexpWithLayout, LongChainsOfBindsRunAndFreeWithoutRecursing) {
    std::string text;
    for (int i = 0; i < 300'000; ++i) {
        text += "x ";
    }
    // Nothing is rendered after the last atom, so the input must not end in a blank.
    text.pop_back();
    EXPECT_EQ(render_all(parse_all(text)), text);
}

// Binary mode keeps carriage returns, which the comparisons depend on. A file that can't be opened
// is reported here and yields "", and the callers' `ASSERT_FALSE` then ends the test.
std::string read_file(const std::string& name) {
    std::ifstream in("data/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "data/" << name << " (run from the test folder)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SexpWithLayout, RenderRoundTripsRealFiles) {
    // Rendering writes no line end after the last element.
    for (const char* name : {"layout_comments.sexp", "layout_escapes.sexp"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(name);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(render_all(parse_all(text)) + "\n", text);
        // Forgetting the layout gives what the plain reader reads.
        Lex_buffer::t lb = Lex_buffer::from_string(text);
        // Compares values, not texts: both sides must have the same atoms and nesting once
        // comments are gone.
        EXPECT_EQ(Sexp::list(Layout::Forget::t_or_comments(parse_all(text))),
                  Sexp::list(Sexp::scan_sexps(lb)));
    }
    // Line ends outside atoms and block comments lose their carriage return; blanks between
    // elements become spaces; an unquoted atom that needs quoting pushes the rest of its line
    // down.
    for (const char* name : {"layout_crlf", "layout_blanks"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(std::string(name) + ".sexp");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(render_all(parse_all(text)), read_file(std::string(name) + ".expected"));
    }
}

// Parsing, forgetting, rendering and destroying each have to cope with a million levels.
TEST(SexpWithLayout, MillionDeepNesting) {
    const std::size_t depth = 1'000'000;
    const std::string text = std::string(depth, '(') + std::string(depth, ')');
    std::vector<Layout::t_or_comment> items = parse_all(text);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(Layout::Forget::t_or_comment(items[0])->is_list());
    EXPECT_EQ(render_all(std::move(items)), text);
    items = parse_all("()");
    EXPECT_EQ(render_all(items), "()");

    // A chain of sexp comments nests as deep as it is long; copies walk it without recursing.
    const std::string comments = test::sexp_comment_chain(100'000);
    // The chain gives just two top-level items, one sexp comment holding the others and the atom
    // `y`. With two markers, "#;#;x x y", the inner comment takes the first `x` and the outer one
    // the second.
    const std::vector<Layout::t_or_comment> commented = parse_all(comments);
    EXPECT_EQ(Sexp::to_string_mach(Sexp::list(Layout::Forget::t_or_comments(commented))), "(y)");
    EXPECT_EQ(render_all(commented), comments);
    const std::vector<Layout::t_or_comment> copy = commented;
    EXPECT_EQ(copy.size(), 2u);
}

}  // namespace
}  // namespace parenlib
