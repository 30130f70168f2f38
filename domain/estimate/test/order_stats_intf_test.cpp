/*
 * Checks at compile time which types satisfy the order-statistics signature `S`, then runs generic
 * code against it. The accepted types are the ready instances and a view over the module's free
 * functions; two deliberately deficient types must be refused. `median_of` uses nothing beyond the
 * signature, so it shows that the signature suffices for real use.
 */
#include "domain/estimate/order_stats_intf.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "domain/estimate/order_stats.hpp"

namespace {

namespace Order_stats = tolvar::Order_stats;
using tolvar::Order_stats_intf::S;

// The module's own operations are a namespace; this view forwards each to it, so a missing or
// retyped operation fails the signature.
#define ORDER_STATS_VIEW_OP(op)                                                                    \
    template <typename... A>                                                                       \
    static auto op(A&&... a)->decltype(Order_stats::op(std::forward<A>(a)...)) {                   \
        return Order_stats::op(std::forward<A>(a)...);                                             \
    }
// Each forwarder's return type is computed from the call it makes, so an operation that cannot be
// called drops out of overload resolution and `S` turns false instead of the build stopping inside
// a body.
struct Module_view {
    using t = Order_stats::t;
    using elt = double;
    ORDER_STATS_VIEW_OP(sexp_of_t)
    ORDER_STATS_VIEW_OP(create)
    ORDER_STATS_VIEW_OP(create_by_accuracy)
    ORDER_STATS_VIEW_OP(clear)
    ORDER_STATS_VIEW_OP(add)
    ORDER_STATS_VIEW_OP(merge)
    ORDER_STATS_VIEW_OP(merge_exn)
    ORDER_STATS_VIEW_OP(percentile)
    ORDER_STATS_VIEW_OP(percentile_exn)
    ORDER_STATS_VIEW_OP(median)
    ORDER_STATS_VIEW_OP(distribution)
    ORDER_STATS_VIEW_OP(samples)
    ORDER_STATS_VIEW_OP(invariant)
};
#undef ORDER_STATS_VIEW_OP

// An instance whose `samples` answers in the wrong type.
struct Wrong_samples : Order_stats::Float {
    // Hides the inherited `samples`; everything else still comes from the base, so the return type
    // alone causes the refusal.
    static double samples(const t&) { return 0.0; }
};
// Only some of the operations.
struct Incomplete {
    using t = Order_stats::Float::t;
    using elt = double;
    static constexpr auto sexp_of_t = Order_stats::Float::sexp_of_t;
    static constexpr auto samples = Order_stats::Float::samples;
};

static_assert(S<Order_stats::Float> && S<Order_stats::Int> && S<Order_stats::Span> &&
              S<Order_stats::Time>);
static_assert(S<Module_view>);
static_assert(!S<Wrong_samples>);
static_assert(!S<Incomplete>);

// Generic code written against the signature alone.
template <S M>
typename M::elt median_of(const std::vector<typename M::elt>& xs) {
    typename M::t o = M::create();
    for (const auto& x : xs) {
        M::add(o, x);
    }
    // Checked after the last addition, before the percentile is read.
    M::invariant(o);
    return M::percentile_exn(o, 0.5);
}

TEST(OrderStatsIntf, GenericCodeRunsOnEveryInstance) {
    EXPECT_EQ(median_of<Order_stats::Int>({5, 1, 3}), 3);
    // With four values no average is taken: sorted they are 0.5, 1.5, 2.5, 9.0, and the upper
    // middle one, 2.5, is wanted.
    EXPECT_EQ(median_of<Order_stats::Float>({2.5, 0.5, 1.5, 9.0}), 2.5);
    EXPECT_EQ(median_of<Module_view>({-1.0}), -1.0);
}

}  // namespace
