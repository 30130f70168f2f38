#include "base/plinth/lib/utility/string_id.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/utility/string_id_bin.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;

TEST(String_id, rules_in_their_order) {
    const std::string edge = " is not a valid identifier because it has whitespace on the edge";
    struct row {
        std::string text;
        std::string failure;  // empty: valid
    };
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
    EXPECT_EQ(String_id::to_string(bin_test::load<Bin>({0x00})), "");
    EXPECT_EQ(String_id::to_string(bin_test::load<Bin>({0x02, ' ', '|'})), " |");
}

TEST(String_id, ordered_and_hashed_as_text) {
    const auto a = String_id::of_string("a");
    const auto ab = String_id::of_string("ab");
    const auto b = String_id::of_string("b");
    EXPECT_EQ(String_id::compare(a, ab), -1);
    EXPECT_EQ(String_id::compare(b, ab), 1);
    EXPECT_EQ(String_id::hash(ab), String::hash("ab"));
    auto m = Plinth_map::empty<String_id::t, int64_t>(String_id::comparator());
    for (const auto& [k, v] :
         std::vector<std::pair<String_id::t, int64_t>>{{b, 3}, {ab, 2}, {a, 1}}) {
        m = Plinth_map::add(m, k, v);
    }
    EXPECT_EQ(Plinth_map::data(m), (std::vector<int64_t>{1, 2, 3}));
}

}  // namespace
