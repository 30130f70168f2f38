/*
 * Pins how a position scope, which is the overall scope, one legal entity or one account, is
 * written, read, ordered and collected. Scopes built by two small helpers go through text,
 * s-expression, printer and binary form and back, and malformed input is matched against exact
 * error messages. Later tests check that comparison, hashing, tables and sets agree on what counts
 * as the same scope, and that a map from accounts to entities yields the scopes it implies. The
 * tests share no state, so they can run in any order.
 */
#include "domain/order/position_scope.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/order/position_scope_bin.hpp"

namespace {

namespace Scope = tolvar::Position_scope;

Scope::t scope_le(const char* id) {
    return Scope::of_legal_entity(tolvar::Legal_entity::of_string(id));
}
Scope::t scope_account(const char* id) {
    return Scope::of_account(tolvar::Account::of_string(id));
}

TEST(PositionScope, TextsAndBytes) {
    struct row {
        Scope::t value;
        std::string text;
        bin_test::Bytes bytes;
    };
    // The first byte is the tag: 0 for overall, 1 for a legal entity, 2 for an account. An
    // identifier follows as its length and its characters, so account A1 is 02, then 02, then 41
    // 31. An identifier with a space is quoted in the text, and the quote itself separates it from
    // the tag, so no blank is written there.
    const std::vector<row> rows = {
        {Scope::overall, "Overall", {0x00}},
        {scope_le("AB"), "(Legal_entity AB)", {0x01, 0x02, 0x41, 0x42}},
        {scope_account("A1"), "(Account A1)", {0x02, 0x02, 0x41, 0x31}},
        {scope_account("a b"), "(Account\"a b\")", {0x02, 0x03, 0x61, 0x20, 0x62}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Scope::to_string(r.value), r.text);
        EXPECT_EQ(plinth::test::mach(Scope::sexp_of_t(r.value)), r.text);
        EXPECT_EQ(Scope::of_string(r.text), r.value);
        EXPECT_EQ(bin_test::dump<Scope::Bin_io>(r.value), r.bytes);
        EXPECT_EQ(bin_test::load<Scope::Bin_io>(r.bytes), r.value);
        std::ostringstream out;
        Scope::pp(out, r.value);
        EXPECT_EQ(out.str(), r.text);
    }
    // The reader also takes a tag whose first letter is lower case, although the writer produces
    // the capitalised form. Other spellings such as OVERALL are refused in the next test.
    EXPECT_EQ(Scope::of_string("overall"), Scope::overall);
    EXPECT_EQ(Scope::of_string("(account A1)"), scope_account("A1"));
    EXPECT_EQ(Scope::of_string("(legal_entity LE)"), scope_le("LE"));
    // Tag 3 is one past the last known tag. The reported position is 1 because the tag byte has
    // been consumed by the time it is refused.
    EXPECT_EQ(bin_test::read_failure<Scope::Bin_io>({0x03}), "Sum_tag / position_scope.T.t at 1");
    const auto registered = plinth::Pretty_printer::all();
    EXPECT_NE(std::find(registered.begin(), registered.end(), "Tolvar.Position_scope.pp"),
              registered.end());
}

TEST(PositionScope, ReaderErrors) {
    struct row {
        std::string text;
        std::string message;
    };
    const std::string loc = "position_scope.T.t_of_sexp: ";
    // The message depends on whether the tag is known, then on the shape. A bare Account lacks its
    // argument list, while a listed Overall is refused even with nothing after it. A wrong
    // argument count quotes the tag as the input spelled it, hence "account" in lower case for one
    // row.
    const std::vector<row> rows = {
        {"Firm", loc + "unexpected sum tag"},
        {"OVERALL", loc + "unexpected sum tag"},
        {"Account", loc + "sum tag must be a structured value"},
        {"legal_entity", loc + "sum tag must be a structured value"},
        {"(Overall)", loc + "sum tag does not take arguments"},
        {"(overall x)", loc + "sum tag does not take arguments"},
        {"(Account)", loc + "sum tag \"Account\" has incorrect number of arguments"},
        {"(account A1 A2)", loc + "sum tag \"account\" has incorrect number of arguments"},
        {"(Legal_entity)", loc + "sum tag \"Legal_entity\" has incorrect number of arguments"},
        {"(Desk D1)", loc + "unexpected sum tag"},
        {"((Account) A1)", loc + "a nested list is an invalid sum"},
        {"()", loc + "the empty list is an invalid sum"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Calling t_of_sexp directly gives the reader's bare message, without the wrapping that
        // of_string adds further down.
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Scope::t_of_sexp(parenlib::Sexp::of_string(r.text)); }),
                  r.message);
    }
    // The identifier's own refusal passes through.
    EXPECT_EQ(plinth::test::raised([] { Scope::of_string("(Account \" A1\")"); }),
              "(Failure\"of_string failed on (Account \\\" A1\\\") with "
              "(Parenlib.Conv.Of_sexp_error\\n (Failure\\n  \\\"' A1' is not a valid identifier "
              "because it has whitespace on the edge\\\")\\n \\\" A1\\\")\")");
    // The wrapper carries the input text and the expression at fault. Here that is the whole list,
    // whereas for the badly spaced identifier above it was just the inner atom. Each level of
    // nesting escapes the quotes once more, which is why the backslashes multiply.
    EXPECT_EQ(plinth::test::raised([] { Scope::of_string("(Account A1 A2)"); }),
              "(Failure\"of_string failed on (Account A1 A2) with (Parenlib.Conv.Of_sexp_error\\n "
              "(Failure\\n  \\\"position_scope.T.t_of_sexp: sum tag \\\\\\\"Account\\\\\\\" has "
              "incorrect number of arguments\\\")\\n (Account A1 A2))\")");
    // With a bare atom the expression at fault is again the entire input, this time without
    // parentheses.
    EXPECT_EQ(plinth::test::raised([] { Scope::of_string("Account"); }),
              "(Failure\"of_string failed on Account with (Parenlib.Conv.Of_sexp_error\\n "
              "(Failure \\\"position_scope.T.t_of_sexp: sum tag must be a structured value\\\")"
              "\\n Account)\")");
}

// A scope made by default holds an identifier its reader accepts.
TEST(PositionScope, DefaultScopesReadBack) {
    for (const Scope::t& x : std::vector<Scope::t>{Scope::Legal_entity{}, Scope::Account{}}) {
        EXPECT_EQ(Scope::t_of_sexp(Scope::sexp_of_t(x)), x);
    }
}

TEST(PositionScope, OrderHashAndCollections) {
    // The kind of scope ranks before its text: overall, then entities, then accounts, so entity Z
    // comes before account A. Within a kind the text decides, and a prefix comes first, so B
    // precedes BA.
    std::vector<Scope::t> scopes = {scope_account("A"), Scope::overall, scope_le("Z"),
                                    scope_le("BA"), scope_le("B")};
    std::sort(scopes.begin(), scopes.end(),
              [](const Scope::t& a, const Scope::t& b) { return Scope::compare(a, b) < 0; });
    const std::vector<Scope::t> sorted = {Scope::overall, scope_le("B"), scope_le("BA"),
                                          scope_le("Z"), scope_account("A")};
    EXPECT_EQ(scopes, sorted);
    EXPECT_EQ(Scope::compare(scope_le("X"), scope_le("X")), 0);
    EXPECT_TRUE(Scope::Comparable::lt(scope_le("Z"), scope_account("A")));
    EXPECT_EQ(Scope::Comparable::max(Scope::overall, scope_le("B")), scope_le("B"));
    // The two operands are built separately, so the hash has to follow from the content; table
    // lookups with a freshly made key depend on that.
    EXPECT_EQ(Scope::hash(scope_account("A1")), Scope::hash(scope_account("A1")));

    // A legal entity and an account spelt alike are two keys.
    auto table = Scope::Table::create<int64_t>();
    plinth::Plinth_hashtbl::set(table, scope_le("X"), 1);
    plinth::Plinth_hashtbl::set(table, scope_account("X"), 2);
    plinth::Plinth_hashtbl::set(table, Scope::overall, 3);
    EXPECT_EQ(plinth::Plinth_hashtbl::length(table), 3);
    EXPECT_EQ(plinth::Plinth_hashtbl::find(table, scope_account("X")), 2);
    // The reloaded table is checked by lookup and length, so the test does not depend on the order
    // in which entries are written.
    const auto reread = bin_test::load<Scope::Table::Bin_io<int64_t>>(
        bin_test::dump<Scope::Table::Bin_io<int64_t>>(table));
    EXPECT_EQ(plinth::Plinth_hashtbl::find(reread, scope_le("X")), 1);
    EXPECT_EQ(plinth::Plinth_hashtbl::length(reread), 3);

    const Scope::Set::t set =
        Scope::Set::of_list(std::vector<Scope::t>{scope_account("A"), Scope::overall});
    EXPECT_EQ(plinth::test::mach(Scope::Set::sexp_of_t(set)), "(Overall(Account A))");
    // A set is written as its element count and then its elements in scope order: 02, then 00 for
    // overall, then 02 01 41 for account A. The list given to of_list had them the other way
    // round.
    EXPECT_EQ(bin_test::dump<Scope::Set::Bin_io>(set),
              (bin_test::Bytes{0x02, 0x00, 0x02, 0x01, 0x41}));
    EXPECT_TRUE(plinth::Plinth_set::equal(
        bin_test::load<Scope::Set::Bin_io>(bin_test::dump<Scope::Set::Bin_io>(set)), set));
}

TEST(PositionScope, AllExceptOverall) {
    using Entities = tolvar::Account::Comparable::Map;
    // LE1 owns two accounts and the pairs are out of order, so the result below has to merge the
    // entity and sort.
    const auto entities =
        Entities::of_alist_exn(std::vector<std::pair<tolvar::Account::t, tolvar::Legal_entity::t>>{
            {tolvar::Account::of_string("A2"), tolvar::Legal_entity::of_string("LE1")},
            {tolvar::Account::of_string("A1"), tolvar::Legal_entity::of_string("LE1")},
            {tolvar::Account::of_string("A3"), tolvar::Legal_entity::of_string("LE2")},
        });
    const Scope::Set::t all = Scope::all_except_overall(entities);
    // Three accounts and two distinct entities give five scopes, with LE1 present once and overall
    // left out.
    EXPECT_EQ(plinth::Plinth_set::to_list(all),
              (std::vector<Scope::t>{scope_le("LE1"), scope_le("LE2"), scope_account("A1"),
                                     scope_account("A2"), scope_account("A3")}));
    // With no accounts the set is empty; overall is not put in as a substitute.
    EXPECT_TRUE(plinth::Plinth_set::is_empty(
        Scope::all_except_overall(Entities::empty<tolvar::Legal_entity::t>())));
    // The same text as an entity and as an account: two scopes.
    const auto same =
        Entities::of_alist_exn(std::vector<std::pair<tolvar::Account::t, tolvar::Legal_entity::t>>{
            {tolvar::Account::of_string("X"), tolvar::Legal_entity::of_string("X")}});
    EXPECT_EQ(plinth::Plinth_set::to_list(Scope::all_except_overall(same)),
              (std::vector<Scope::t>{scope_le("X"), scope_account("X")}));
}

}  // namespace
