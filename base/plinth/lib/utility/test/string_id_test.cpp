/*
 * Tests identifiers held as text: which strings of_string accepts, how they convert to
 * S-expressions and bytes, and how they order and hash. The last test keys maps, sets and tables
 * by them, compares the written forms with fixed literals and reads them back. The identifier
 * rules are enforced on strings and S-expressions, but the binary reader skips them.
 */
#include "base/plinth/lib/utility/string_id.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/utility/string_id_bin.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using namespace plinth;

TEST(String_id, rules_in_their_order) {
    const std::string edge = " is not a valid identifier because it has whitespace on the edge";
    struct row {
        std::string text;
        std::string failure;  // empty: valid
    };
    // Space, tab, newline and carriage return count as edge whitespace, while form feed and
    // vertical tab do not, and a space inside is accepted. The last row breaks two rules and gets
    // the whitespace message, so the edge rule comes ahead of the pipe rule.
    const std::vector<row> rows = {
        {"abc", ""},
        {"a b", ""},
        {"a:b", ""},
        {"x.y-z", ""},
        {"\fabc", ""},
        {"abc\v", ""},
        {"\x01\xc3\xa9", ""},
        {" abc", "' abc'" + edge},
        {"abc\n", "'abc\n'" + edge},
        {"abc\t", "'abc\t'" + edge},
        {"abc\r", "'abc\r'" + edge},
        {" ", "' '" + edge},
        {"", "Attempt to use empty identifier"},
        {"a|b", "Identifier contains a pipe '|'"},
        {"|", "Identifier contains a pipe '|'"},
        {" a|b", "' a|b'" + edge},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        if (r.failure.empty()) {
            EXPECT_EQ(String_id::to_string(String_id::of_string(r.text)), r.text);
        } else {
            EXPECT_EQ(
                test::message_of<parenlib::Invalid_argument>([&] { String_id::of_string(r.text); }),
                r.failure);
        }
    }
}

TEST(String_id, sexp_form) {
    EXPECT_EQ(String_id::t_of_sexp(parenlib::Sexp::atom("abc")), String_id::of_string("abc"));
    // The wording is the same as from of_string, but it arrives as a conversion error instead of
    // Invalid_argument.
    EXPECT_EQ(test::of_sexp_message([] { String_id::t_of_sexp(parenlib::Sexp::atom(" abc")); }),
              "' abc' is not a valid identifier because it has whitespace on the edge");
    EXPECT_EQ(test::of_sexp_message([] {
                  String_id::t_of_sexp(parenlib::Sexp::list({parenlib::Sexp::atom("abc")}));
              }),
              "string_of_sexp: atom needed");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(String_id::sexp_of_t(String_id::of_string("a b"))),
              "\"a b\"");
}

TEST(String_id, binary_form_reads_unchecked) {
    using Bin = String_id::Stable::V1::Bin_io;
    EXPECT_EQ(bin_test::dump<Bin>(String_id::of_string("ab")), (bin_test::Bytes{0x02, 'a', 'b'}));
    // of_string would refuse both values read here: the first is empty, the second starts with a
    // space and holds a pipe. Code that takes an identifier from bytes cannot assume that the
    // rules hold.
    EXPECT_EQ(String_id::to_string(bin_test::load<Bin>({0x00})), "");
    EXPECT_EQ(String_id::to_string(bin_test::load<Bin>({0x02, ' ', '|'})), " |");
}

TEST(String_id, ordered_and_hashed_as_text) {
    const auto a = String_id::of_string("a");
    const auto ab = String_id::of_string("ab");
    const auto b = String_id::of_string("b");
    // A prefix sorts first, and "b" follows "ab" although it is shorter, so length does not
    // decide.
    EXPECT_EQ(String_id::compare(a, ab), -1);
    EXPECT_EQ(String_id::compare(b, ab), 1);
    EXPECT_EQ(String_id::hash(ab), String::hash("ab"));
    auto m = Plinth_map::empty<String_id::t, int64_t>(String_id::comparator());
    // The keys go in as b, ab, a, so data reading 1, 2, 3 shows that the map sorts them.
    for (const auto& [k, v] :
         std::vector<std::pair<String_id::t, int64_t>>{{b, 3}, {ab, 2}, {a, 1}}) {
        m = Plinth_map::add(m, k, v);
    }
    EXPECT_EQ(Plinth_map::data(m), (std::vector<int64_t>{1, 2, 3}));
}

// The maps, sets and tables keyed by identifiers write the bytes and texts they always wrote,
// and read them back.
TEST(String_id, containers_keep_their_forms) {
    using Map = Plinth_map::Make<String_id::description>;
    using Set = Plinth_set::Make<String_id::description>;
    using Map_bin = String_id::Map::Bin_io<int64_t>;
    using Set_bin = String_id::Set::Bin_io;
    using Table_bin = String_id::Table::Bin_io<int64_t>;
    const auto a = String_id::of_string("a");
    const auto bc = String_id::of_string("b c");
    // "b c" is listed first, so the map and set forms below show sorting and not input order.
    const std::vector<std::pair<String_id::t, int64_t>> bindings = {{bc, 300}, {a, 1}};
    const auto sexp = [](const auto& x) { return parenlib::Sexp::to_string_mach(x); };
    const auto of_text = [](const std::string& s) { return parenlib::Sexp::of_string(s); };

    const String_id::Map::t<int64_t> m = Map::of_alist_exn(bindings);
    // Two bindings: length 1, 'a', value 1; then length 3, "b c", and 300 as 0xfe followed by
    // 0x2c, 0x01, low byte first.
    const bin_test::Bytes map_bytes = {2, 1, 'a', 1, 3, 'b', ' ', 'c', 0xfe, 0x2c, 0x01};
    EXPECT_EQ(bin_test::dump<Map_bin>(m), map_bytes);
    EXPECT_EQ(Plinth_map::to_alist(bin_test::load<Map_bin>(map_bytes)), Plinth_map::to_alist(m));
    const std::string map_text = R"(((a 1)("b c"300)))";
    EXPECT_EQ(sexp(Map::sexp_of_t(parenlib::Conv::sexp_of_int, m)), map_text);
    EXPECT_EQ(Plinth_map::to_alist(Map::t_of_sexp(parenlib::Conv::int_of_sexp, of_text(map_text))),
              Plinth_map::to_alist(m));

    const String_id::Set::t s = Set::of_list(std::vector<String_id::t>{bc, a});
    const bin_test::Bytes set_bytes = {2, 1, 'a', 3, 'b', ' ', 'c'};
    EXPECT_EQ(bin_test::dump<Set_bin>(s), set_bytes);
    EXPECT_EQ(Plinth_set::to_list(bin_test::load<Set_bin>(set_bytes)), Plinth_set::to_list(s));
    const std::string set_text = R"((a"b c"))";
    EXPECT_EQ(sexp(Set::sexp_of_t(s)), set_text);
    EXPECT_EQ(Plinth_set::to_list(Set::t_of_sexp(of_text(set_text))), Plinth_set::to_list(s));

    const String_id::Table::t<int64_t> tbl =
        Plinth_hashtbl::of_alist_exn(String_id::hashable(), bindings);
    const bin_test::Bytes table_bytes = {2, 1, 'a', 1, 3, 'b', ' ', 'c', 0xfe, 0x2c, 0x01};
    EXPECT_EQ(bin_test::dump<Table_bin>(tbl), table_bytes);
    // Compares the bytes of the loaded table, so the order in which it lists its bindings after a
    // read is pinned too.
    EXPECT_EQ(bin_test::dump<Table_bin>(bin_test::load<Table_bin>(table_bytes)), table_bytes);
    // The text runs opposite to the bytes, with "b c" first here and 'a' first above. Both orders
    // rest on the hash, so a change to String_id::hash could alter these literals.
    const std::string table_text = R"((("b c"300)(a 1)))";
    EXPECT_EQ(
        sexp(Plinth_hashtbl::sexp_of_t(String_id::sexp_of_t, parenlib::Conv::sexp_of_int, tbl)),
        table_text);
    EXPECT_EQ(Plinth_hashtbl::to_alist(Plinth_hashtbl::t_of_sexp(
                  String_id::hashable(),
                  [](const parenlib::Sexp::t& x) { return String_id::t_of_sexp(x); },
                  parenlib::Conv::int_of_sexp, of_text(table_text))),
              Plinth_hashtbl::to_alist(tbl));
}

}  // namespace
