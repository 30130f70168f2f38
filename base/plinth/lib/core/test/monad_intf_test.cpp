/*
 * Compile-time checks of which modules satisfy the signatures Monad::S and Monad::S2; nothing here
 * runs, and a wrong answer stops the build. Option, Or_error and Result are namespaces, so each is
 * wrapped in a struct of forwarding members, while box and tagged go through Monad::Make and
 * Monad::Make2 with a basis of bind and return_. The negative checks then offer a module with the
 * wrong number of type parameters, or one that already passes with a single operation spoiled.
 */
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/core/test/module_view.hpp"

namespace plinth {
namespace {

#define MONAD_VIEW_OPS(NS)                                                                         \
    PLINTH_MODULE_VIEW_OP(NS, bind)                                                                \
    PLINTH_MODULE_VIEW_OP(NS, return_)                                                             \
    PLINTH_MODULE_VIEW_OP(NS, map)                                                                 \
    PLINTH_MODULE_VIEW_OP(NS, join)                                                                \
    PLINTH_MODULE_VIEW_OP(NS, ignore)                                                              \
    PLINTH_MODULE_VIEW_OP(NS, all)                                                                 \
    PLINTH_MODULE_VIEW_OP(NS, all_ignore)

struct option_module {
    template <typename A>
    using t = Option::t<A>;
    MONAD_VIEW_OPS(Option)
};
struct result_module {
    template <typename A, typename E>
    using t = Result::t<A, E>;
    MONAD_VIEW_OPS(Result)
};
// Results with the error type fixed.
struct or_error_module {
    template <typename A>
    using t = Or_error::t<A>;
    MONAD_VIEW_OPS(Or_error)
};

#undef MONAD_VIEW_OPS

// A computation that just holds its value, and one that also names an error type.
template <typename A>
struct box {
    A value;
};
struct box_basis {
    // Returns whatever computation f builds, so f alone decides the result's value type.
    template <typename A, typename F>
    static auto bind(const box<A>& m, F&& f) {
        return f(m.value);
    }
    template <typename A>
    static box<A> return_(A x) {
        return {std::move(x)};
    }
};
template <typename A, typename E>
struct tagged {
    A value;
};
struct tagged_basis {
    template <typename A, typename E, typename F>
    static auto bind(const tagged<A, E>& m, F&& f) {
        return f(m.value);
    }
    // E appears in no parameter, so it cannot be deduced, and as it comes second a caller has to
    // name A and E both.
    template <typename A, typename E>
    static tagged<A, E> return_(A x) {
        return {std::move(x)};
    }
};

static_assert(Monad::S<Monad::Make<box, box_basis>>);
static_assert(Monad::S2<Monad::Make2<tagged, tagged_basis>>);
static_assert(Monad::S<option_module> && Monad::S<or_error_module>);
static_assert(Monad::S2<result_module>);
// The shapes differ in the number of type parameters.
static_assert(!Monad::S2<option_module> && !Monad::S2<Monad::Make<box, box_basis>>);
static_assert(!Monad::S<result_module> && !Monad::S<Monad::Make2<tagged, tagged_basis>>);

// A module that lacks one operation, or whose `map` gives another shape of computation.
struct without_all_ignore : option_module {
    // Declaring the name here hides the forwarder inherited from option_module, so lookup stops at
    // a deleted function.
    static void all_ignore() = delete;
};
// Hides the inherited map in the same way. It needs no body, because the signature only looks at
// the result type, here a vector where an Option::t is due.
struct map_to_list : option_module {
    template <typename A, typename F>
    static std::vector<std::invoke_result_t<F&, const A&>> map(const Option::t<A>&, F&&);
};
// option_module passes above, so the one changed member is what makes each of these fail.
static_assert(!Monad::S<without_all_ignore> && !Monad::S<map_to_list>);

}  // namespace
}  // namespace plinth
