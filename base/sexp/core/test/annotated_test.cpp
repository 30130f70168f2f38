/*
 * Checks the ranges that annotated parsing attaches to atoms and lists, and that the plain tree
 * inside an annotated one equals what plain parsing gives and shares its nodes. Several tests
 * parse a short input through one helper and look at the resulting tree. Others drive the parser
 * directly, to resume it with a second chunk, start it at a given position or compare its errors
 * with the plain parser's. The last builds a tree by hand with the position helpers and holds it
 * against the parsed one.
 */
#include "base/sexp/core/annotated.hpp"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace parenlib::Sexp::Annotated {
namespace {

std::string text(const pos& p) {
    return std::to_string(p.line) + ", " + std::to_string(p.col) + ", " + std::to_string(p.offset);
}

// Gives the first value of the input. When the parser wants more, as after a lone abc, it is
// resumed once with a single space, which ends an unquoted atom; if no value is complete even
// then, std::get raises std::bad_variant_access.
t parse_one(std::string_view input) {
    auto o = parse_str_annot(input);
    if (auto* p = std::get_if<Parse_outcome::Parsed<t>>(&o)) {
        return p->value;
    }
    auto again = std::get<Parse_outcome::Needs_more<t>>(o).resume(0, 1, " ");
    return std::get<Parse_outcome::Parsed<t>>(again).value;
}

TEST(Annotated, RangesOfTheWorkedCases) {
    struct row {
        std::string input;
        std::vector<size_t> path;  // child indexes from the root
        std::string start, end;
    };
    // Lines count from 1, columns and offsets from 0. A list ends at its closing parenthesis
    // itself, an unquoted atom one past its last character: in the first input the list ends at
    // 16, and its a runs from 1 to 2. A quoted atom ends at its closing quote; its start has the
    // offset of the opening quote but the column after it, hence 8 against 7 for "d e". A newline
    // restarts the column while the offset runs on.
    const std::vector<row> rows = {
        {"(a (bc \"d e\") \"\")", {}, "1, 0, 0", "1, 16, 16"},
        {"(a (bc \"d e\") \"\")", {0}, "1, 1, 1", "1, 2, 2"},
        {"(a (bc \"d e\") \"\")", {1}, "1, 3, 3", "1, 12, 12"},
        {"(a (bc \"d e\") \"\")", {1, 0}, "1, 4, 4", "1, 6, 6"},
        {"(a (bc \"d e\") \"\")", {1, 1}, "1, 8, 7", "1, 11, 11"},
        {"(a (bc \"d e\") \"\")", {2}, "1, 15, 14", "1, 15, 15"},
        {"(foo\n  bar)", {}, "1, 0, 0", "2, 5, 10"},
        {"(foo\n  bar)", {0}, "1, 1, 1", "1, 4, 4"},
        {"(foo\n  bar)", {1}, "2, 2, 7", "2, 5, 10"},
        {"(x\n)", {0}, "1, 1, 1", "1, 2, 2"},
        {"(x\n)", {}, "1, 0, 0", "2, 0, 3"},
        {"(\"a\nb\")", {0}, "1, 2, 1", "2, 1, 5"},
        {"(\"a\nb\")", {}, "1, 0, 0", "2, 2, 6"},
        {"(a \"bc\" d)", {1}, "1, 4, 3", "1, 6, 6"},
        {"(a\"bc\" d)", {0}, "1, 1, 1", "1, 2, 2"},
        {"(a\"bc\" d)", {1}, "1, 3, 3", "1, 5, 5"},
        {"(a\"bc\" d)", {2}, "1, 7, 7", "1, 8, 8"},
        {"abc def", {}, "1, 0, 0", "1, 3, 3"},
        {"()", {}, "1, 0, 0", "1, 1, 1"},
        {"(\"\")", {0}, "1, 2, 1", "1, 2, 2"},
        {"(#abc)", {0}, "1, 1, 1", "1, 5, 5"},
        {"(a #|x|# b)", {1}, "1, 9, 9", "1, 10, 10"},
        {"(a #;(b c) d)", {1}, "1, 11, 11", "1, 12, 12"},
        {"(a #|\"x\"|# b)", {1}, "1, 11, 11", "1, 12, 12"},
        {"(a b)", {1}, "1, 3, 3", "1, 4, 4"},
    };
    for (const row& r : rows) {
        t node = parse_one(r.input);
        std::string trace = "input " + r.input + " path";
        // Each index goes one level down, so {1, 0} in the first input leads to (bc "d e") and
        // then to bc. Comments take no index: in (a #;(b c) d) child 1 is d.
        for (size_t i : r.path) {
            trace += " " + std::to_string(i);
            node = node.children().at(i);
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(text(node.get_range().start_pos), r.start);
        EXPECT_EQ(text(node.get_range().end_pos), r.end);
    }
}

TEST(Annotated, LoneAtomCompletedByALaterChunkEndsAtThatChunksOffset) {
    auto o = parse_str_annot("abc");
    auto& more = std::get<Parse_outcome::Needs_more<t>>(o);
    EXPECT_EQ(more.phase, Parse_phase::t::Parsing_atom);
    auto done = more.resume(0, 1, " ");
    const t& a = std::get<Parse_outcome::Parsed<t>>(done).value;
    EXPECT_EQ(text(a.get_range().start_pos), "1, 0, 0");
    // The column carries on from the first chunk, but the offset is that of the space in the
    // second chunk, 0; parsed in one piece, abc followed by a space ends at offset 3.
    EXPECT_EQ(text(a.get_range().end_pos), "1, 3, 0");
}

TEST(Annotated, StartsFromTheGivenPosition) {
    // Parsing starts at index 7 of the buffer, so the digits are never read as an atom. Index 7
    // stands for offset 100, which puts the parenthesis at 100 and the a, at index 8, at 101 and
    // column 5.
    Parse_pos::t p =
        Parse_pos::create({.text_line = 10, .text_char = 4, .buf_pos = 7, .global_offset = 100});
    auto o = parse_str_annot("0123456(a)", {.parse_pos = &p});
    const t& a = std::get<Parse_outcome::Parsed<t>>(o).value;
    EXPECT_EQ(text(a.get_range().start_pos), "10, 4, 100");
    EXPECT_EQ(text(a.children()[0].get_range().start_pos), "10, 5, 101");
}

TEST(Annotated, PlainTreeIsTheOnePlainParsingGivesAndSharesItsNodes) {
    const char* inputs[] = {"(a (bc \"d e\") \"\" #;x (() ()))", "(a #|c|# \"\\065\")",
                            "((a) b ((c)) \"\")"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        t root = parse_one(input);
        EXPECT_EQ(root.get_sexp(), Sexp::of_string(input));
        // Every node's plain value is the very element of its parent's plain list.
        std::vector<t> stack{root};
        while (!stack.empty()) {
            // Copied out rather than referenced, because pop_back destroys the slot and the pushes
            // below may move the vector's storage.
            t x = stack.back();
            stack.pop_back();
            if (x.is_atom()) {
                EXPECT_TRUE(x.get_sexp().is_atom());
                continue;
            }
            // Fatal on a mismatch, since the loop below indexes both lists with one counter.
            ASSERT_EQ(x.children().size(), x.get_sexp().items().size());
            for (size_t i = 0; i < x.children().size(); ++i) {
                EXPECT_TRUE(x.children()[i].get_sexp().same_node(x.get_sexp().items()[i]));
                stack.push_back(x.children()[i]);
            }
        }
    }
}

TEST(Annotated, FindSexpComparesByIdentity) {
    t root = parse_one("(a a)");
    const Sexp::t& second = root.get_sexp().items()[1];
    // Both atoms read a, so only a comparison by node can tell that the second child is meant; a
    // fresh atom with the same text is not found at all.
    auto found = find_sexp(root, second);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->same_node(root.children()[1]));
    EXPECT_FALSE(find_sexp(root, Sexp::atom("a")).has_value());

    t empties = parse_one("(() ())");
    auto self = find_sexp(empties, empties.get_sexp());
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->same_node(empties));
    auto first = find_sexp(empties, empties.get_sexp().items()[0]);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->same_node(empties.children()[0]));
}

TEST(Annotated, ErrorsMatchThePlainParserWithTheAnnotTag) {
    const char* inputs[] = {")", "(a\rb)", "a#|b", "\"\\256\"", "|#", "#;(a) )"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        std::string plain, annotated;
        Parse_pos::t plain_pos, annot_pos;
        try {
            parse_str(input);
        } catch (const Parse_error& e) {
            EXPECT_EQ(e.state().tag, Parser_kind::Sexp);
            plain = e.location() + ": " + e.err_msg();
            plain_pos = e.state().position;
        }
        try {
            parse_str_annot(input);
        } catch (const Parse_error& e) {
            EXPECT_EQ(e.state().tag, Parser_kind::Annot);
            annotated = e.location() + ": " + e.err_msg();
            annot_pos = e.state().position;
        }
        // Without this check, an input that neither parser rejects would pass, since both texts
        // would stay empty and compare equal.
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(plain, annotated);
        EXPECT_EQ(plain_pos, annot_pos);
    }
}

// Steps through (a "bc") with the position helpers, moving the counters as the parser does, and
// gets the ranges the parser gives.
TEST(Annotated, PositionHelpersBuildTheParsersNodes) {
    Parse_pos::t p = Parse_pos::create({.text_line = 3, .buf_pos = 2, .global_offset = 40});
    // The offset is the global one plus the distance from the buffer position: 40 + (5 - 2) = 43.
    // The variant ending in 1 moves only the column, as a quoted atom's start needs.
    EXPECT_EQ(get_glob_ofs(p, 5), 43);
    EXPECT_EQ(text(mk_annot_pos(p, 5)), "3, 0, 43");
    EXPECT_EQ(text(mk_annot_pos1(p, 5)), "3, 1, 43");

    Parse_pos::t q;
    // The state works on q itself, so each column set below is seen by the next helper call.
    // Starts are stacked: an atom or list takes the latest one when it is made, so the atoms use
    // up theirs first and the list is left with that of its parenthesis.
    state s{q, init_annot_pstate(), {}};
    EXPECT_TRUE(s.open_lists.positions.empty() && s.open_lists.lists.empty());
    add_annot_pos(s, 0);  // "("
    q.text_char = 1;
    add_annot_pos(s, 1);  // a
    q.text_char = 2;
    t a = mk_annot_atom(s, "a", 2);
    q.text_char = 3;
    add_annot_pos1(s, 3);  // the quote
    q.text_char = 6;
    t bc = mk_annot_atom(s, "bc", 6);
    q.text_char = 7;
    t root = mk_annot_list(s, {a, bc}, 7);
    EXPECT_TRUE(s.open_lists.positions.empty());

    t parsed = parse_one("(a \"bc\")");
    EXPECT_EQ(root.get_range(), parsed.get_range());
    EXPECT_EQ(a.get_range(), parsed.children()[0].get_range());
    EXPECT_EQ(bc.get_range(), parsed.children()[1].get_range());
    EXPECT_EQ(root.get_sexp(), parsed.get_sexp());
    EXPECT_TRUE(root.get_sexp().items()[1].same_node(bc.get_sexp()));
    // No start is left on the stack, so asking for a range is a failed assertion.
    EXPECT_THROW(get_annot_range(s, 7), Assert_failure);
}

}  // namespace
}  // namespace parenlib::Sexp::Annotated
