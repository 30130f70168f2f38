/*
 * Compile-time checks of the signature Polymorphic_compare_intf::S. Two comparison namespaces are
 * presented as structs with a type t and forwarding members, and both must pass; two further
 * structs, each short of one requirement, must be refused. Nothing here runs.
 */
#include "base/plinth/lib/core/polymorphic_compare_intf.hpp"

#include <cstdint>
#include <string>

#include "base/plinth/lib/core/int_replace_polymorphic_compare.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/core/test/module_view.hpp"

namespace plinth {
namespace {

#define COMPARE_VIEW_OPS(NS)                                                                       \
    PLINTH_MODULE_VIEW_OP(NS, equal)                                                               \
    PLINTH_MODULE_VIEW_OP(NS, compare)                                                             \
    PLINTH_MODULE_VIEW_OP(NS, min)                                                                 \
    PLINTH_MODULE_VIEW_OP(NS, max)

struct int_replace_module {
    using t = int64_t;
    COMPARE_VIEW_OPS(Int_replace_polymorphic_compare)
};
// Structural comparison, at one type.
template <typename T>
struct poly_module {
    using t = T;
    // Written by hand because the type argument is named explicitly; the macro's forwarder passes
    // on arguments only and leaves the types to be deduced.
    static bool equal(const t& a, const t& b) { return Polymorphic_compare::equal<t>(a, b); }
    PLINTH_MODULE_VIEW_OP(Polymorphic_compare, compare)
    PLINTH_MODULE_VIEW_OP(Polymorphic_compare, min)
    PLINTH_MODULE_VIEW_OP(Polymorphic_compare, max)
};

#undef COMPARE_VIEW_OPS

static_assert(Polymorphic_compare_intf::S<int_replace_module>);
static_assert(Polymorphic_compare_intf::S<poly_module<std::string>>);
// The signature looks at operators and result types, not at values, so double passes even though
// NaN has no place in its order.
static_assert(Polymorphic_compare_intf::S<poly_module<double>>);

// A set without `max`, and one whose type the operators do not order.
struct without_max {
    using t = int64_t;
    PLINTH_MODULE_VIEW_OP(Int_replace_polymorphic_compare, equal)
    PLINTH_MODULE_VIEW_OP(Int_replace_polymorphic_compare, compare)
    PLINTH_MODULE_VIEW_OP(Int_replace_polymorphic_compare, min)
};
// Has == but no <, so it can be tested for equality and not sorted.
struct unordered {
    bool operator==(const unordered&) const = default;
};
struct unordered_module {
    using t = unordered;
    // These four need no bodies, as the check never calls them. All the operations are present, so
    // it is the type itself that gets unordered_module refused.
    static bool equal(const t&, const t&);
    static int compare(const t&, const t&);
    static t min(const t&, const t&);
    static t max(const t&, const t&);
};
static_assert(!Polymorphic_compare_intf::S<without_max>);
static_assert(!Polymorphic_compare_intf::S<unordered_module>);

}  // namespace
}  // namespace plinth
