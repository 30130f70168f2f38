/*
 * Pins down how big integers, naturals, ratios and the mixed `num` type are read from and written
 * to atoms. One table of bad inputs checks each reader's exact message and the node it blames. The
 * other tests cover accepted spellings, printed forms, and which alternative of the `num` variant
 * a value lands in.
 */
#include "base/sexp/conv/conv_num.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/test/conv_test_util.hpp"

namespace parenlib::Conv {
namespace {

using test::A;
using test::catch_conv;
using test::L;

TEST(ConvNum, ReadersReportExactFailures) {
    struct row {
        std::function<void(const Sexp::t&)> read;
        Sexp::t input;
        std::string message;
    };
    auto big = [](const Sexp::t& s) { (void)big_int_of_sexp(s); };
    auto nat = [](const Sexp::t& s) { (void)nat_of_sexp(s); };
    auto rat = [](const Sexp::t& s) { (void)ratio_of_sexp(s); };
    auto n = [](const Sexp::t& s) { (void)num_of_sexp(s); };
    // The ratio reader tells a zero denominator from a bad digit, while the num reader gives the
    // same text for 1/0 and x.
    const row rows[] = {
        {big, L({}), "big_int_of_sexp: atom needed"},
        {nat, L({}), "nat_of_sexp: atom needed"},
        {rat, L({}), "ratio_of_sexp: atom needed"},
        {n, L({}), "num_of_sexp: atom needed"},
        {big, A(""), "big_int_of_sexp: (Failure sys_big_int_of_string)"},
        {big, A("-"), "big_int_of_sexp: (Failure sys_big_int_of_string)"},
        {big, A("1.5"), "big_int_of_sexp: (Failure \"invalid digit\")"},
        {nat, A("-1"), "nat_of_sexp: (Failure \"invalid digit\")"},
        {rat, A("1/0"),
         "ratio_of_sexp: (Failure \"create_ratio infinite or undefined rational number\")"},
        {rat, A("1/x"), "ratio_of_sexp: (Failure \"invalid digit\")"},
        {n, A("1/0"), "num_of_sexp: (Failure num_of_string)"},
        {n, A("x"), "num_of_sexp: (Failure num_of_string)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        auto f = catch_conv([&] { r.read(r.input); });
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        // Identity, not equality: the failure must carry the very node passed in, so a rebuilt
        // copy with the same text would not do.
        EXPECT_TRUE(f.sexp.same_node(r.input));
    }
}

TEST(ConvNum, TextsReadAndPrint) {
    EXPECT_EQ(big_int_of_sexp(A("+12")), 12);
    EXPECT_EQ(big_int_of_sexp(A("1 000")), 1000);
    // The atom holds -1, a backslash, a newline and 2; the reader skips the backslash and the
    // newline and yields -12.
    EXPECT_EQ(big_int_of_sexp(A("-1\\\n2")), -12);
    EXPECT_EQ(sexp_of_big_int(big_int(0)).text(), "0");
    big_int huge = big_int(1) << 100;
    EXPECT_EQ(sexp_of_big_int(-huge).text(), "-1267650600228229401496703205376");
    EXPECT_EQ(big_int_of_sexp(sexp_of_big_int(-huge)), -huge);
    EXPECT_EQ(sexp_of_nat(nat_of_sexp(A("007"))).text(), "7");
    // 6/-4 is divided by 2 and its sign moves to the numerator. A ratio keeps its denominator even
    // when that is 1, hence 2/1 and 5/1 below.
    EXPECT_EQ(sexp_of_ratio(ratio_of_sexp(A("6/-4"))).text(), "-3/2");
    EXPECT_EQ(sexp_of_ratio(ratio(4, 2)).text(), "2/1");
    EXPECT_EQ(sexp_of_ratio(ratio_of_sexp(A("5"))).text(), "5/1");
}

TEST(ConvNum, NumKeepsTheNarrowestForm) {
    num two = num_of_sexp(A("4/2"));
    ASSERT_TRUE(std::holds_alternative<int64_t>(two));
    EXPECT_EQ(std::get<int64_t>(two), 2);
    EXPECT_EQ(sexp_of_num(two).text(), "2");
    // 2^62-1 and -2^62 are the ends of what is held as int64_t. The next value up, 2^62, becomes a
    // big_int although 64 bits could hold it.
    EXPECT_TRUE(std::holds_alternative<int64_t>(num_of_sexp(A("4611686018427387903"))));
    EXPECT_TRUE(std::holds_alternative<int64_t>(num_of_sexp(A("-4611686018427387904"))));
    num big = num_of_sexp(A("4611686018427387904"));
    ASSERT_TRUE(std::holds_alternative<big_int>(big));
    EXPECT_EQ(sexp_of_num(big).text(), "4611686018427387904");
    num third = num_of_sexp(A("2/6"));
    ASSERT_TRUE(std::holds_alternative<ratio>(third));
    EXPECT_EQ(sexp_of_num(third).text(), "1/3");
    // This ratio is put into the num directly, without the reader, and still prints as 2, not 2/1
    // as sexp_of_ratio would write it.
    EXPECT_EQ(sexp_of_num(num(ratio(6, 3))).text(), "2");
}

}  // namespace
}  // namespace parenlib::Conv
