/*
 * Checks query targets and the news symbols nested in them, in s-expression and binary form. A
 * table covers each kind of target in both directions, and further tests cover default values,
 * accepted spellings and refusals. The two unions differ in style: targets use an index byte and
 * accept a lower-case first letter, while news symbols use a four-byte hash tag and must be
 * spelled exactly. Both are therefore tested separately where their errors differ.
 */
#include "domain/control/live_query_target.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/control/live_query_target_bin.hpp"

namespace {

namespace N = tolvar::Live_query::News_sym;
namespace T = tolvar::Live_query::Target;

TEST(Live_query_target, Forms) {
    struct row {
        T::t target;
        std::string sexp;
        bin_test::Bytes bytes;
    };
    // An Arb_list is a count and then length-prefixed strings, so an empty one is just the byte 0.
    // The News_sym rows hold the index 7, a little-endian tag and a string: 69 43 8E BD is
    // 0xBD8E4369, which is 2h + 1 for the Reuters hash -557375052. The order id 300 does not fit
    // the one-byte integer form, so it is the marker 0xFE and then 0x012C with its low byte first.
    const std::vector<row> rows = {
        {T::All_arbs{}, "All_arbs", {0x00}},
        {T::Arb{tolvar::Arb_id::of_string("a1")}, "(Arb a1)", {0x01, 2, 'a', '1'}},
        {T::Arb_list{}, "(Arb_list())", {0x02, 0x00}},
        {T::Arb_list{{tolvar::Arb_id::of_string("a"), tolvar::Arb_id::of_string("b")}},
         "(Arb_list(a b))",
         {0x02, 2, 1, 'a', 1, 'b'}},
        {T::Group{tolvar::Arb_group::of_string("g")}, "(Group g)", {0x03, 1, 'g'}},
        {T::Ric_extension{"N"}, "(Ric_extension N)", {0x04, 1, 'N'}},
        {T::Sym{tolvar::Symbol::Reuters::of_string("IBM.N")},
         "(Sym IBM.N)",
         {0x05, 5, 'I', 'B', 'M', '.', 'N'}},
        {T::Trading_sym{tolvar::Symbol::Trading::of_string("IBM")},
         "(Trading_sym IBM)",
         {0x06, 3, 'I', 'B', 'M'}},
        {T::News_sym{N::Reuters{"X"}},
         "(News_sym(Reuters X))",
         {0x07, 0x69, 0x43, 0x8E, 0xBD, 0x01, 0x58}},
        {T::News_sym{N::Bloomberg{""}},
         "(News_sym(Bloomberg\"\"))",
         {0x07, 0xB7, 0xDA, 0x63, 0xE1, 0x00}},
        {T::Order_creator{300}, "(Order_creator 300)", {0x08, 0xFE, 0x2C, 0x01}},
        {T::Everyone{}, "Everyone", {0x09}},
        {T::System{}, "System", {0x0A}},
    };
    for (const row& r : rows) {
        const parenlib::Sexp::t s = T::sexp_of_t(r.target);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(s), r.sexp);
        EXPECT_EQ(T::t_of_sexp(s), r.target) << r.sexp;
        EXPECT_EQ(bin_test::dump<T::Bin_io>(r.target), r.bytes) << r.sexp;
        EXPECT_EQ(bin_test::load<T::Bin_io>(r.bytes), r.target) << r.sexp;
        EXPECT_EQ(T::Bin_io::bin_size_t(r.target), static_cast<int64_t>(r.bytes.size()));
    }
}

// A target made by default holds an identifier its reader accepts.
TEST(Live_query_target, DefaultTargetsReadBack) {
    // These are the alternatives that start from an identifier placeholder. An empty identifier
    // would not do as the default, since the reader refuses it, as the (Arb "") row below shows.
    for (const T::t& x : std::vector<T::t>{T::Arb{}, T::Group{}, T::Sym{}, T::Trading_sym{}}) {
        EXPECT_EQ(T::t_of_sexp(T::sexp_of_t(x)), x) << plinth::test::mach(T::sexp_of_t(x));
    }
}

TEST(Live_query_target, ReaderStyles) {
    for (const char* name : {"all_arbs", "everyone", "system"}) {
        EXPECT_NO_THROW(T::t_of_sexp(parenlib::Sexp::atom(name))) << name;
    }
    // The outer tag may be in lower case but the inner Reuters may not; the same input with
    // reuters is refused in the table below.
    EXPECT_EQ(T::t_of_sexp(parenlib::Sexp::of_string("(news_sym (Reuters X))")),
              T::t{T::News_sym{N::Reuters{"X"}}});
    EXPECT_EQ(N::t_of_sexp(parenlib::Sexp::of_string("(Bloomberg B)")), N::t{N::Bloomberg{"B"}});
    struct row {
        std::string input;
        std::string message;
    };
    const std::string tl = "live_query.Target.t_of_sexp: ";
    const std::string nl = "live_query.News_sym.t_of_sexp";
    // The two unions word the same faults differently, for example "invalid sum" against "invalid
    // polymorphic variant", so the messages show which reader failed. The later rows get past the
    // tags and fail in the argument, where identifier checks report without a reader's name: an
    // empty string, whitespace at the edge and a pipe are each refused.
    const std::vector<row> rows = {
        {"()", tl + "the empty list is an invalid sum"},
        {"((Arb a))", tl + "a nested list is an invalid sum"},
        {"Arb", tl + "sum tag must be a structured value"},
        {"(all_arbs)", tl + "sum tag does not take arguments"},
        {"(arb a b)", tl + "sum tag \"arb\" has incorrect number of arguments"},
        {"ALL_ARBS", tl + "unexpected sum tag"},
        {"(News_sym (reuters X))", nl + ": no matching variant found"},
        {"(News_sym ())", nl + ": the empty list is an invalid polymorphic variant"},
        {"(News_sym ((Reuters) X))", nl + ": a nested list is an invalid polymorphic variant"},
        {"(News_sym Reuters)", nl + ": polymorphic variant tag takes an argument"},
        {"(News_sym (Bloomberg))",
         nl + ": polymorphic variant tag \"Bloomberg\" has incorrect number of arguments"},
        {"(News_sym (Reuters (a)))", "string_of_sexp: atom needed"},
        {"(Arb \"\")", "Attempt to use empty identifier"},
        {"(Sym \" x\")", "' x' is not a valid identifier because it has whitespace on the edge"},
        {"(Trading_sym a|b)", "Identifier contains a pipe '|'"},
        {"(Arb_list a)", "list_of_sexp: list needed"},
        {"(Ric_extension (a))", "string_of_sexp: atom needed"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { T::t_of_sexp(parenlib::Sexp::of_string(r.input)); }),
                  r.message)
            << r.input;
    }
}

TEST(Live_query_target, BinaryRefusals) {
    // System has index 0x0A, so 0x0B is the first index without a target.
    EXPECT_EQ(bin_test::read_failure<T::Bin_io>({0x0B}), "Sum_tag / live_query.Target.t at 1");
    // A zero tag is even, so it is refused before its hash is looked at.
    EXPECT_EQ(bin_test::read_failure<N::Bin_io>({0, 0, 0, 0, 0}),
              "Variant / live_query.News_sym.t at 0");
    // This tag is odd and differs from the Reuters tag only in its top byte, BF for BD, so it
    // passes the parity test and must be refused on its hash.
    EXPECT_EQ(bin_test::read_failure<N::Bin_io>({0x69, 0x43, 0x8E, 0xBF, 0}),
              "Variant / live_query.News_sym.t at 0");
    EXPECT_EQ(bin_test::load<N::Bin_io>({0xB7, 0xDA, 0x63, 0xE1, 1, 'B'}), N::t{N::Bloomberg{"B"}});
    // An ordinary union has no form that follows a hash tag, so this reader must raise its error
    // without touching the buffer; the null pointers passed here rely on that.
    EXPECT_EQ(plinth::test::raised([&] { T::Bin_io::bin_read_t__(nullptr, nullptr, 0); }),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / live_query.Target.t\")");
}

}  // namespace
