/*
 * Tests that a lazy value runs its function once, whether force_val or the conversion to an
 * s-expression forces it, and that a failure is kept like a value. A value read back from an
 * s-expression is already computed.
 */
#include "base/plinth/lib/core/plinth_lazy.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_lazy {
namespace {

TEST(PlinthLazy, ConvertingForcesOnce) {
    int runs = 0;
    auto seven = lazy_from_fun([&runs] {
        ++runs;
        return int64_t{7};
    });
    EXPECT_FALSE(lazy_is_val(seven));
    EXPECT_EQ(sexp_of_t(parenlib::Conv::sexp_of_int, seven), parenlib::Sexp::atom("7"));
    EXPECT_TRUE(lazy_is_val(seven));
    EXPECT_EQ(force_val(seven), 7);
    EXPECT_EQ(runs, 1);
    auto read = t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::atom("7"));
    EXPECT_TRUE(lazy_is_val(read));
    EXPECT_EQ(force_val(read), 7);
}

TEST(PlinthLazy, FailureIsRememberedAndSelfForcingIsUndefined) {
    int runs = 0;
    auto failing = lazy_from_fun([&runs]() -> int64_t {
        ++runs;
        throw parenlib::Failure("f");
    });
    EXPECT_THROW(force_val(failing), parenlib::Failure);
    EXPECT_THROW(sexp_of_t(parenlib::Conv::sexp_of_int, failing), parenlib::Failure);
    EXPECT_EQ(runs, 1);
    // A kept failure does not count as a value, although the function has run and will not run
    // again.
    EXPECT_FALSE(lazy_is_val(failing));
    // The optional gives the closure something to refer to before the lazy value exists; it is
    // filled before the first force reads it.
    std::optional<t<int64_t>> self;
    self = lazy_from_fun([&self]() -> int64_t { return force_val(*self) + 1; });
    EXPECT_THROW(force_val(*self), Undefined);
    EXPECT_THROW(t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::list({})),
                 parenlib::Conv::Of_sexp_error);
}

}  // namespace
}  // namespace plinth::Plinth_lazy
