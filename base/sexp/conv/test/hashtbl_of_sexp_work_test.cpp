// Reading many bindings of one key costs work in proportion to the bindings.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/conv/conv_hashtbl.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace parenlib::Conv {
namespace {

using test::A;
using test::counted;
using test::L;

TEST(HashtblOfSexp, ManyBindingsOfOneKeyReadInLinearWork) {
    const int64_t n = 20000;
    std::vector<Sexp::t> items;
    for (int64_t i = 0; i < n; ++i) {
        items.push_back(L({A("k"), Sexp::atom(std::to_string(i))}));
    }
    const Sexp::t s = Sexp::list(std::move(items));
    counted::transfers = 0;
    auto h = hashtbl_of_sexp(
        string_of_sexp, [](const Sexp::t& x) { return counted(int_of_sexp(x)); }, s);
    EXPECT_LE(counted::transfers, 8 * n);
    const auto& bindings = h.at("k");
    ASSERT_EQ(static_cast<int64_t>(bindings.size()), n);
    EXPECT_EQ(bindings.front().v, n - 1);  // the newest binding is the visible one
    EXPECT_EQ(bindings.back().v, 0);
}

}  // namespace
}  // namespace parenlib::Conv
