/*
 * Lays out documents built with the Pp combinators and compares the resulting text with exact
 * strings. The main table renders each document at the default width and again at width 5, so a
 * row shows what a narrow line changes. The remaining tests cover groups that fill lines, output
 * to a file, and documents large or deep enough to show that the work does not recurse per
 * element. `as_text` and `abc` serve as element printer and sample list throughout.
 */
#include "base/plinth/extended/lib/text/pp.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/text/test/text_test_support.hpp"

namespace {

namespace Pp = plinth_extended::Pp;

const std::vector<std::string> abc = {"a", "b", "c"};
Pp::t as_text(const std::string& s) {
    return Pp::text(s);
}
// Wraps each word as a document, for the list combinators that are given documents and no element
// printer.
std::vector<Pp::t> texts(const std::vector<std::string>& words) {
    std::vector<Pp::t> out;
    for (const std::string& w : words) {
        out.push_back(Pp::text(w));
    }
    return out;
}

TEST(PpTest, Layouts) {
    using namespace Pp::Infix;
    const std::vector<std::string> words = {"one", "two", "three", "four", "five", "six"};
    Pp::t words_fill = Pp::fgrp(Pp::list(Pp::break_(), as_text, words));
    // The outer elements are already documents, so the identity function is their printer. The
    // outer indent of 2 and the inner default of 4 add up: in the broken form "a" stands after six
    // spaces.
    Pp::t nested = Pp::block(
        [](const Pp::t& d) { return d; },
        std::vector<Pp::t>{Pp::text("x"), Pp::block(as_text, abc), Pp::text("y")}, {.indent = 2});
    struct Case {
        std::string name;
        Pp::t doc;
        std::string at80, at5;
    };
    // A line may use its full width: "a,b,c" is five characters, so the agrp row stays flat at
    // width 5, while " abc def" needs eight and breaks. The hgrp rows stay flat and the vgrp rows
    // break at both widths.
    const std::vector<Case> cases = {
        {"empty", Pp::empty(), "", ""},
        {"text", Pp::text("longer than five"), "longer than five", "longer than five"},
        {"block", Pp::block(as_text, abc), "{ a; b; c }", "{\n    a;\n    b;\n    c\n}"},
        {"empty block", Pp::block(as_text, std::vector<std::string>{}), "{  }", "{  }"},
        {"nested block", nested, "{ x; { a; b; c }; y }",
         "{\n  x;\n  {\n      a;\n      b;\n      c\n  };\n  y\n}"},
        {"hgrp commalist", Pp::hgrp(Pp::commalist(as_text, abc)), "a,b,c", "a,b,c"},
        {"vgrp commalist", Pp::vgrp(Pp::commalist(as_text, abc)), "a,\nb,\nc", "a,\nb,\nc"},
        {"nested vgrp commalist", Pp::nest(2, Pp::vgrp(Pp::commalist(as_text, abc))),
         "a,\n  b,\n  c", "a,\n  b,\n  c"},
        {"agrp commalist", Pp::agrp(Pp::commalist(as_text, abc)), "a,b,c", "a,b,c"},
        {"vlist", Pp::vlist(texts({"a", "b"})), "\na\nb", "\na\nb"},
        {"hlist", Pp::hlist(texts({"a", "b"})), " a b", " a b"},
        {"alist", Pp::alist(texts({"abc", "def"})), " abc def", "\nabc\ndef"},
        {"fill", words_fill, "one two three four five six", "one\ntwo\nthree\nfour\nfive\nsix"},
        {"operators", cat_break(Pp::text("a"), cat_break_null(Pp::text("b"), Pp::text("c"))),
         "a bc", "a bc"},
        {"break_with", Pp::vgrp(cat(Pp::text("a"), cat(Pp::break_with("--"), Pp::text("b")))),
         "a\nb", "a\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pp::to_string(c.doc), c.at80) << c.name;
        EXPECT_EQ(Pp::to_string(c.doc, {.width = 5}), c.at5) << c.name;
    }
}

// A fill group breaks before the first word that does not fit the rest of the line.
TEST(PpTest, FillGroupFillsLines) {
    const std::vector<std::string> words = {"aa", "bb", "cc", "dd", "ee", "ff", "gg"};
    // Three words take 2+1+2+1+2 = 8 columns, which just fits width 8; at width 7 the third word
    // no longer fits, leaving two per line.
    Pp::t doc = Pp::fgrp(Pp::list(Pp::break_(), as_text, words));
    EXPECT_EQ(Pp::to_string(doc, {.width = 8}), "aa bb cc\ndd ee ff\ngg");
    EXPECT_EQ(Pp::to_string(doc, {.width = 7}), "aa bb\ncc dd\nee ff\ngg");
    // What follows the group counts up to its next possible break.
    Pp::t tail = Pp::cat(doc, Pp::text("!!"));
    EXPECT_EQ(Pp::to_string(tail, {.width = 8}), "aa bb cc\ndd ee ff\ngg!!");
}

TEST(PpTest, ToFile) {
    EXPECT_EQ(plinth_extended::text_test::written(
                  [](std::FILE* f) { Pp::to_file(f, Pp::block(as_text, abc), {.width = 5}); }),
              "{\n    a;\n    b;\n    c\n}");
}

// Built, laid out and released without the call stack growing with the document.
TEST(PpTest, MillionElements) {
    const std::vector<int> numbers(1000000, 7);
    const Pp::t seven = Pp::text("7");
    std::string wide = Pp::to_string(Pp::block([&](int) { return seven; }, numbers));
    // One opening brace, then seven bytes per element (newline, four spaces, digit, semicolon),
    // less the semicolon the last one lacks, plus newline and closing brace: 7000002.
    EXPECT_EQ(wide.size(), 1 + 1000000 * 7 - 1 + 2);
    EXPECT_EQ(wide.substr(0, 15), "{\n    7;\n    7;");
    EXPECT_EQ(wide.substr(wide.size() - 9), ";\n    7\n}");
    const Pp::t open = Pp::text("(");
    Pp::t deep = Pp::text("x");
    // Each round puts the previous document inside a new group, so the nesting is a million levels
    // deep, unlike the flat block above.
    for (int i = 0; i < 1000000; ++i) {
        deep = Pp::hgrp(Pp::cat(open, deep));
    }
    std::string flat = Pp::to_string(deep);
    EXPECT_EQ(flat.size(), 1000001u);
    EXPECT_EQ(flat.back(), 'x');
}

}  // namespace
