/*
 * Tests the readers and writers that turn s-expressions into float vectors, matrices and
 * bigstrings and back. Each case builds an input from atoms and lists, or parses it from text,
 * then checks either the value and its written form or the failure that comes out. Failures are
 * compared by exact message and by the identity of the node they carry, so rewording a message or
 * attaching an equal copy breaks a test. The printer test swaps a global hook and puts it back.
 */
#include "base/sexp/conv/conv_vec.hpp"

#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace parenlib::Conv {
namespace {

using test::A;
using test::catch_conv;
using test::L;

TEST(ConvVec, MatrixReadsColumnByColumnAndWritesBack) {
    // The first two atoms are the row and column counts; the rest fill column 1 and then column 2.
    // Indices start at 1, so the third data value, 3, lands at (1, 2).
    Sexp::t input = L({A("2"), A("2"), A("1"), A("2"), A("3"), A("4")});
    mat m = mat_of_sexp(input);
    EXPECT_EQ(m->at(1, 1), 1);
    EXPECT_EQ(m->at(2, 1), 2);
    EXPECT_EQ(m->at(1, 2), 3);
    EXPECT_EQ(m->at(2, 2), 4);
    EXPECT_EQ(sexp_of_mat(m), input);
    // Zero rows times five columns needs no data, yet the column count must survive.
    mat empty = mat_of_sexp(L({A("0"), A("5")}));
    EXPECT_EQ(empty->rows, 0);
    EXPECT_EQ(empty->cols, 5);
    EXPECT_EQ(
        Sexp::to_string(sexp_of_float32_mat(float32_mat_of_sexp(L({A("1"), A("1"), A("0.5")})))),
        "(1 1 0.5)");
}

TEST(ConvVec, ReadersReportExactFailures) {
    struct row {
        std::function<void(const Sexp::t&)> read;
        Sexp::t input;
        std::string message;
    };
    auto m = [](const Sexp::t& s) { (void)mat_of_sexp(s); };
    auto v = [](const Sexp::t& s) { (void)float32_vec_of_sexp(s); };
    auto b = [](const Sexp::t& s) { (void)bigstring_of_sexp(s); };
    // The 0 x 5 row expects no cells, so its single data element is already a surplus. The float32
    // reader reports under the same float_vec name.
    const row rows[] = {
        {m, A("x"), "float_mat_of_sexp: list needed"},
        {m, L({A("2")}), "float_mat_of_sexp: list too short"},
        {m, L({A("0"), A("5"), A("1")}), "float_mat_of_sexp: too much data"},
        {m, L({A("2"), A("2"), A("1"), A("2"), A("3"), A("4"), A("5")}),
         "float_mat_of_sexp: too much data"},
        {m, L({A("2"), A("2"), A("1"), A("2"), A("3")}), "float_mat_of_sexp: not enough data"},
        {v, A("x"), "float_vec_of_sexp: list needed"},
        {b, L({}), "bigstring_of_sexp: atom needed"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        auto f = catch_conv([&] { r.read(r.input); });
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        EXPECT_TRUE(f.sexp.same_node(r.input));
    }
    // A bad count or element carries that element.
    Sexp::t bad = L({A("x"), A("1")});
    // A count that is no integer fails in the integer reader, so the failure names int_of_sexp and
    // points at the count, not at the whole list.
    auto f = catch_conv([&] { (void)mat_of_sexp(bad); });
    EXPECT_EQ(f.message, "int_of_sexp: (Failure int_of_string)");
    EXPECT_TRUE(f.sexp.same_node(bad.items()[0]));
    // A negative count is an Invalid_argument rather than a conversion failure.
    EXPECT_THROW((void)mat_of_sexp(L({A("-1"), A("1")})), Invalid_argument);
}

TEST(ConvVec, MatrixCountsBeyondTheDataAllocateNothing) {
    struct row {
        const char* text;
        std::string message;
        int bad_element;  // the index of the element the failure carries, or -1 for the list
    };
    // In the first row 20 * 922337203685477581 is 18446744073709551620, which is 2^64 + 4. The
    // four data values would therefore look like a complete matrix if the product were allowed to
    // wrap.
    const row rows[] = {
        // rows x cols wraps to 4 in 64 bits
        {"(20 922337203685477581 1 2 3 4)", "float_mat_of_sexp: not enough data", -1},
        {"(11586 11586)", "float_mat_of_sexp: not enough data", -1},
        {"(100000 100000)", "float_mat_of_sexp: not enough data", -1},
        {"(4611686018427387903 4611686018427387903 1)", "float_mat_of_sexp: not enough data", -1},
        // every element present is read before the shortage is reported
        {"(100000 100000 1 x)", "float_of_sexp: (Failure float_of_string)", 3},
        {"(3 3 x)", "float_of_sexp: (Failure float_of_string)", 2},
        // the element after the last cell is read before the surplus is reported
        {"(1 1 1 x)", "float_of_sexp: (Failure float_of_string)", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const Sexp::t input = Sexp::of_string(r.text);
        auto f = catch_conv([&] { (void)float32_mat_of_sexp(input); });
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        EXPECT_TRUE(f.sexp.same_node(r.bad_element < 0 ? input : input.items()[r.bad_element]));
    }
    // Creating the matrix directly has no data to compare with, so the same wrapping product must
    // surface as bad_alloc instead of a four-cell buffer.
    EXPECT_THROW((void)create_float_mat<double>(20, 922337203685477581), std::bad_alloc);
    EXPECT_THROW((void)mat_of_sexp(L({A("-1"), A("100000")})), Invalid_argument);
}

TEST(ConvVec, EmptyVectorsAreSharedAndPrinterSwitchApplies) {
    EXPECT_EQ(vec_of_sexp(L({})), vec_of_sexp(L({})));
    EXPECT_EQ(float32_vec_of_sexp(L({})), float32_vec_of_sexp(L({})));
    vec v = vec_of_sexp(L({A("1"), A("0.25")}));
    EXPECT_EQ(Sexp::to_string(sexp_of_vec(v)), "(1 0.25)");
    float_printer before = default_float_printer;
    // The replacement ignores its argument, so every number printed through the hook shows as f.
    // The matrix counts stay 1 1, which shows that they bypass it.
    default_float_printer = [](double) { return std::string("f"); };
    std::string vt = Sexp::to_string(sexp_of_float64_vec(v));
    std::string mt = Sexp::to_string(sexp_of_mat(mat_of_sexp(L({A("1"), A("1"), A("2")}))));
    default_float_printer = before;
    EXPECT_EQ(vt, "(f f)");
    EXPECT_EQ(mt, "(1 1 f)");
}

TEST(ConvVec, BigstringCopiesEveryByte) {
    // The explicit length keeps the zero byte and the b after it; building from the literal alone
    // would stop at a.
    std::string bytes("a\0b", 3);
    Bigstring::t b = bigstring_of_sexp(Sexp::atom(bytes));
    EXPECT_EQ(b.length(), 3);
    EXPECT_EQ(sexp_of_bigstring(b).text(), bytes);
}

}  // namespace
}  // namespace parenlib::Conv
