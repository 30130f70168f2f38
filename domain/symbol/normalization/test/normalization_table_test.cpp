/*
 * Tests normalization tables from single predicates up to whole files. Patterns are read from
 * text, written back and matched against sample keys, both directly and after a trip through the
 * binary form. The file fixture separates the errors that cost one entry from those that fail the
 * whole load. The last test checks that the order of entries decides a lookup, and that the text
 * and binary forms keep it.
 */
#include "domain/symbol/normalization/normalization_table.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/test/domain_scratch_dir.hpp"
#include "domain/symbol/normalization/normalization_table_bin.hpp"

namespace {

namespace Table = tolvar::Symbol::Normalization::Table;
namespace Rule = tolvar::Symbol::Normalization::Rule;
using Table_flat = tolvar::Symbol::Kind::Flat::t;
using Table_qst = tolvar::Symbol::Quote_source_type::t;
using Table_key = tolvar::Symbol::Normalization::Key::t;

// The pattern read from `text`, tested against each key with the flat kind Future; "write"
// is its machine form written back, or the reader's failure.
struct table_case {
    std::string text;
    std::string write;
    std::vector<std::pair<Table_key, bool>> holds;
};

// Gives the pattern's machine form, or the failure marked by its kind: "conv: " and the message
// for a conversion error, "regex error" for an expression that does not compile. The two are kept
// apart because `load` skips an entry for the first and fails whole for the second.
std::string table_read_outcome(const std::string& text) {
    try {
        return plinth::test::mach(
            Table::sexp_of_pattern(Table::pattern_of_sexp(parenlib::Sexp::of_string(text))));
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return "conv: " + plinth::test::of_sexp_message(
                              [&] { Table::pattern_of_sexp(parenlib::Sexp::of_string(text)); });
    } catch (const plinth_extended::Regex::Error&) {
        return "regex error";
    }
}

TEST(SymbolNormalizationTable, PredicatesAndPatterns) {
    const std::string loc = "symbol.Normalization.Table.predicate_of_sexp: ";
    const Table_key mama_n{Table_qst::Mama, "ABC.N"};
    // The extension is the part after the last dot and is compared with case: "A.B.N" has N,
    // "ABC.n" does not, and "N" alone has none. `(and)` without arguments reads as true and `(or)`
    // as false, and a nested `and` is written flattened. In the `IF` case a Mama key goes to the
    // extension test, so "ABC.N" holds and "X.O" does not; an Activ key goes to the kind test,
    // which holds since the kind is Future.
    const std::vector<table_case> cases = {
        {"(Extension N)",
         "(Extension N)",
         {{{Table_qst::Activ, "ABC.N"}, true},
          {{Table_qst::Activ, "A.B.N"}, true},
          {{Table_qst::Activ, "ABC.n"}, false},
          {{Table_qst::Activ, "ABCN"}, false},
          {{Table_qst::Activ, "N"}, false}}},
        {"(Extension \"\")",
         "(Extension\"\")",
         {{{Table_qst::Activ, "ABC."}, true}, {{Table_qst::Activ, "ABC"}, false}}},
        {"No_extension",
         "No_extension",
         {{{Table_qst::Activ, "ABC."}, false}, {{Table_qst::Activ, "ABC"}, true}}},
        {"(not no_extension)",
         "(not No_extension)",
         {{{Table_qst::Activ, "A.B"}, true}, {{Table_qst::Activ, "AB"}, false}}},
        {"(Extensions ())", "(Extensions())", {{{Table_qst::Activ, "X."}, false}}},
        {"(Extensions (L N))",
         "(Extensions(L N))",
         {{{Table_qst::Activ, "X.N"}, true},
          {{Table_qst::Activ, "X.L"}, true},
          {{Table_qst::Activ, "X.O"}, false}}},
        {"(Symbol_regexp AB)",
         "(Symbol_regexp AB)",
         {{{Table_qst::Activ, "AB"}, true},
          {{Table_qst::Activ, "ABC"}, true},
          {{Table_qst::Activ, "XAB"}, false}}},
        {"(Symbol_regexp ^AB$)", "(Symbol_regexp ^AB$)", {{{Table_qst::Activ, "ABC"}, false}}},
        {"(source Mama)",
         "(Source Mama)",
         {{mama_n, true}, {{Table_qst::Mama, ""}, true}, {{Table_qst::Exegy, "ABC.N"}, false}}},
        {"(Kind future)", "(Kind Future)", {{mama_n, true}}},
        {"(Kind Index)", "(Kind Index)", {{mama_n, false}}},
        {"(and)", "true", {{mama_n, true}}},
        {"(or)", "false", {{mama_n, false}}},
        {"(and (Source Mama) (and (Extension N) No_extension))",
         "(and(Source Mama)(Extension N)No_extension)",
         {{mama_n, false}, {{Table_qst::Mama, "ABC"}, false}}},
        {"(IF (Source Mama) (Extension N) (Kind Future))",
         "(if(Source Mama)(Extension N)(Kind Future))",
         {{mama_n, true}, {{Table_qst::Mama, "X.O"}, false}, {{Table_qst::Activ, "X.O"}, true}}},
        {"(No_extension)", "conv: " + loc + "sum tag does not take arguments", {}},
        {"Source", "conv: " + loc + "sum tag must be a structured value", {}},
        {"(Extension A B)",
         "conv: " + loc + "sum tag \"Extension\" has incorrect number of arguments",
         {}},
        {"(Suffix N)", "conv: " + loc + "unexpected sum tag", {}},
        {"()", "conv: " + loc + "the empty list is an invalid sum", {}},
        {"(Source Reuters)", "(Source No_quotes)", {{{Table_qst::No_quotes, "X"}, true}}},
        {"(Symbol_regexp (a b))",
         "conv: Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list",
         {}},
        {"(Symbol_regexp \"(\")", "regex error", {}},
        {"(NOT A B)", "conv: not expects one argument, 2 found", {}},
    };
    for (const table_case& c : cases) {
        EXPECT_EQ(table_read_outcome(c.text), c.write) << c.text;
        // The texts without keys are those that do not read, so reading one again below would
        // throw out of the test.
        if (c.holds.empty()) {
            continue;
        }
        const Table::pattern p = Table::pattern_of_sexp(parenlib::Sexp::of_string(c.text));
        // The same keys are put to a copy that went through the binary form, so an expression
        // compiled again on reading has to match as the first one did.
        const Table::pattern back =
            bin_test::load<Table::Pattern_bin_io>(bin_test::dump<Table::Pattern_bin_io>(p));
        for (const auto& [key, holds] : c.holds) {
            EXPECT_EQ(Table::detail::matches(p, Table_flat::Future, key), holds)
                << c.text << " " << key.second;
            EXPECT_EQ(Table::detail::matches(back, Table_flat::Future, key), holds)
                << c.text << " binary";
        }
    }
    // The six predicates have indexes 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(bin_test::read_failure<Table::Predicate_bin_io>({0x06}),
              "Sum_tag / symbol.Normalization.Table.predicate at 1");
    // A pattern that does not compile fails the binary read too, carrying its text.
    EXPECT_EQ(bin_test::read_failure<Table::Predicate_bin_io>({0x01, 0x01, '('}), "other");
}

// Runs `Table::load` on files written under the base class's `path`, and hands back both results
// of a load: the entries kept and the text sent to standard error.
class SymbolTableFileTest : public tolvar::test::Scratch_dir {
protected:
    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller loads it.
        std::ofstream(path(name)) << text;
        return path(name);
    }
    // The loaded table's entries as machine forms, and what the load wrote to standard error.
    std::pair<std::vector<std::string>, std::string> load(const std::string& file) const {
        testing::internal::CaptureStderr();
        std::vector<std::string> entries;
        try {
            for (const Table::entry& e : Table::load(file)) {
                entries.push_back(plinth::test::mach(Table::sexp_of_entry(e)));
            }
        } catch (...) {
            // The capture has to be ended on this path as well; otherwise it would still be
            // running when the next one is started.
            testing::internal::GetCapturedStderr();
            throw;
        }
        return {entries, testing::internal::GetCapturedStderr()};
    }
};

// Both rules are spelled in machine form, so the same string serves as input and as expected
// output.
const std::string table_rule_a = "((market No_normalization)(book No_normalization))";
const std::string table_rule_b = "((market(Multiplier 100))(book Not_available))";

TEST_F(SymbolTableFileTest, LoadSkipsMalformedEntries) {
    EXPECT_EQ(load(write("empty", " ; nothing\n\n")),
              (std::pair<std::vector<std::string>, std::string>{}));

    // The second entry lacks `action` and starts after two spaces; the third gives its fields in
    // reverse order, which reading accepts and writing puts back in declared order.
    const std::string three = write("three", "((pattern (Source Mama)) (action " + table_rule_a +
                                                 "))\n"
                                                 "  ((pattern No_extension))\n"
                                                 "((action " +
                                                 table_rule_b + ") (pattern true))\n");
    const auto [entries, err] = load(three);
    EXPECT_EQ(entries,
              (std::vector<std::string>{"((pattern(Source Mama))(action" + table_rule_a + "))",
                                        "((pattern true)(action" + table_rule_b + "))"}));
    // The position ":2:2" counts lines from 1 and columns from 0: the second line, after two
    // spaces.
    EXPECT_EQ(err,
              "Ignoring malformed normalization table entry: (Parenlib.Conv.Of_sexp_error\n"
              " (Parenlib.Sexp.Annotated.Conv_exn " +
                  three +
                  ":2:2\n"
                  "  (Failure\n"
                  "   \"symbol.Normalization.Table.entry_of_sexp: the following record elements "
                  "were undefined: action\"))\n"
                  " ((pattern No_extension)))\n");

    // An outer list is one top-level expression, hence one malformed entry: neither of the entries
    // inside it is loaded, and one message is written.
    const auto [as_list, list_err] =
        load(write("list", "( ((pattern true) (action " + table_rule_a +
                               ")) ((pattern false) (action " + table_rule_b + ")) )\n"));
    EXPECT_TRUE(as_list.empty());
    EXPECT_EQ(list_err.find("Ignoring malformed normalization table entry: "), 0u);
    // Searching from offset 1 passes over the first message and shows that no second one follows.
    EXPECT_EQ(list_err.find("Ignoring", 1), std::string::npos);

    const auto [atom, atom_err] = load(write("atom", "entry\n"));
    EXPECT_TRUE(atom.empty());
    EXPECT_NE(atom_err.find(":1:0"), std::string::npos) << atom_err;
    EXPECT_NE(atom_err.find("list instead of atom for record expected"), std::string::npos);
}

TEST_F(SymbolTableFileTest, LoadFailsWhole) {
    // The first entry is complete, but the missing parenthesis in the second fails the load, and
    // the first is not returned.
    const std::string unbalanced =
        write("unbalanced", "((pattern true) (action " + table_rule_a + "))\n((pattern true)");
    testing::internal::CaptureStderr();
    EXPECT_THROW(Table::load(unbalanced), std::exception);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The S-expressions are well formed and only the regular expression is bad. Its error is not a
    // conversion error, so the load throws instead of skipping the entry.
    const std::string bad_regex =
        write("regex", "((pattern true) (action " + table_rule_a +
                           "))\n((pattern (Symbol_regexp \"(\")) (action " + table_rule_b + "))\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        plinth::test::message_of<plinth_extended::Regex::Error>([&] { Table::load(bad_regex); }),
        "missing closing parenthesis");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_THROW(Table::load(path("missing")), std::exception);
}

TEST(SymbolNormalizationTable, LookupOrder) {
    // Each entry carries its own multiplier, so the number that `found` returns tells which entry
    // won.
    auto entry = [](const std::string& pattern, int64_t n) {
        return Table::entry{Table::pattern_of_sexp(parenlib::Sexp::of_string(pattern)),
                            Rule::t{Rule::Multiplier{n}, Rule::No_normalization{}, std::nullopt}};
    };
    auto found = [](const Table::t& table, const Table_key& key) -> std::optional<int64_t> {
        if (auto r = Table::lookup(table, Table_flat::Future, key)) {
            return std::get<Rule::Multiplier>(r->market).n;
        }
        return std::nullopt;
    };
    const Table_key vod{Table_qst::Activ, "VOD.L"};
    const Table_key mama{Table_qst::Mama, "feed_tcp:X"};
    EXPECT_EQ(found({}, vod), std::nullopt);
    const Table::t first_wins = {entry("(Extension L)", 1), entry("(Source Activ)", 2)};
    // Both entries hold for "VOD.L" from Activ; the earlier one gives 1.
    EXPECT_EQ(found(first_wins, vod), 1);
    // The text has no dot and the source is another one, so neither entry holds.
    EXPECT_EQ(found(first_wins, mama), std::nullopt);
    const Table::t true_first = {entry("true", 3), entry("(Source Activ)", 2)};
    // `true` comes first and hides the entry after it, although that one holds too.
    EXPECT_EQ(found(true_first, vod), 3);
    // `(and)` is true for every key, so in last place it is the fallback: the Mama key gets 4, the
    // Activ key 5.
    const Table::t true_last = {entry("(Source Mama)", 4), entry("(and)", 5)};
    EXPECT_EQ(found(true_last, mama), 4);
    EXPECT_EQ(found(true_last, vod), 5);
    // The list form reads back with its entries in order.
    const Table::t back = Table::t_of_sexp(Table::sexp_of_t(first_wins));
    EXPECT_EQ(found(back, vod), 1);
    EXPECT_EQ(plinth::test::mach(Table::sexp_of_t(back)),
              plinth::test::mach(Table::sexp_of_t(first_wins)));
    const Table::t from_bin =
        bin_test::load<Table::Bin_io>(bin_test::dump<Table::Bin_io>(true_last));
    EXPECT_EQ(found(from_bin, mama), 4);
}

}  // namespace
