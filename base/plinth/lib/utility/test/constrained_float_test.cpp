/*
 * Checks, mostly at compile time, that the Ofday and Time modules satisfy the Constrained_float::S
 * concept. Macros wrap each namespace in a struct of forwarding static members, and the structs
 * are then passed to a template constrained by the concept. A struct without the hash operations
 * must be rejected, and a round trip through the sexp form runs the accepted ones.
 */
#include "base/plinth/lib/utility/constrained_float.hpp"

#include <utility>

#include <gtest/gtest.h>

#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace {

using namespace plinth;

// The time modules are namespaces; these views forward each member, so a missing operation or
// a changed result type fails the signature.
#define CONSTRAINED_FLOAT_OP(NS, op)                                                               \
    template <typename... A>                                                                       \
    static auto op(A&&... a)->decltype(NS::op(std::forward<A>(a)...)) {                            \
        return NS::op(std::forward<A>(a)...);                                                      \
    }
// A namespace cannot be a template argument, so a struct takes its place. It needs the type t and
// all seven operations.
#define CONSTRAINED_FLOAT_MODULE(name, NS)                                                         \
    struct name {                                                                                  \
        using t = NS::t;                                                                           \
        CONSTRAINED_FLOAT_OP(NS, sexp_of_t)                                                        \
        CONSTRAINED_FLOAT_OP(NS, t_of_sexp)                                                        \
        CONSTRAINED_FLOAT_OP(NS, compare)                                                          \
        CONSTRAINED_FLOAT_OP(NS, equal)                                                            \
        CONSTRAINED_FLOAT_OP(NS, hash)                                                             \
        CONSTRAINED_FLOAT_OP(NS, comparator)                                                       \
        CONSTRAINED_FLOAT_OP(NS, hashable)                                                         \
    };

CONSTRAINED_FLOAT_MODULE(ofday_module, Ofday)
CONSTRAINED_FLOAT_MODULE(time_module, Time)

// A float-based type without the float's hash.
struct unhashed {
    using t = double;
    // Five of the seven forwards are here; hash and hashable are left out.
    CONSTRAINED_FLOAT_OP(Ofday, sexp_of_t)
    CONSTRAINED_FLOAT_OP(Ofday, t_of_sexp)
    CONSTRAINED_FLOAT_OP(Ofday, compare)
    CONSTRAINED_FLOAT_OP(Ofday, equal)
    CONSTRAINED_FLOAT_OP(Ofday, comparator)
};

// Without this check, a concept that accepted every type would go unnoticed.
static_assert(!Constrained_float::S<unhashed>);

// Generic code over the signature: the text form reads back an equal value.
template <Constrained_float::S M>
bool reads_back(const typename M::t& x) {
    return M::equal(M::t_of_sexp(M::sexp_of_t(x)), x);
}

TEST(ConstrainedFloat, TimeModulesSatisfyTheSignature) {
    // The fractions .5 and .25 are exact in binary, so a text form that loses them fails the
    // equality.
    EXPECT_TRUE(reads_back<ofday_module>(3723.5));
    EXPECT_TRUE(reads_back<time_module>(1333987200.25));
    EXPECT_EQ(ofday_module::compare(1.0, 2.0), -1);
}

}  // namespace
