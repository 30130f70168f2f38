/*
 * The checks here run entirely at compile time: static assertions match sample modules against the
 * concepts Container::S0, S1, S0_phantom and S1_phantom, and against T::S. The samples are structs
 * that present the list, array and option namespaces, a string collection built by
 * Container::Make, and variants derived from these that change a single member. Positive
 * assertions show that each shape accepts its own kind of module, and negative ones that it
 * rejects modules whose `t` takes another number of parameters or whose operations do not fit.
 */
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/test/module_view.hpp"
#include "base/plinth/lib/lists/container.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/t.hpp"

namespace plinth {
namespace {

// One list of operations serves all three modules below, so they are checked over the same names.
// It is undefined after its last use.
#define CONTAINER_VIEW_OPS(NS)                                                                     \
    PLINTH_MODULE_VIEW_OP(NS, mem)                                                                 \
    PLINTH_MODULE_VIEW_OP(NS, length)                                                              \
    PLINTH_MODULE_VIEW_OP(NS, is_empty)                                                            \
    PLINTH_MODULE_VIEW_OP(NS, iter)                                                                \
    PLINTH_MODULE_VIEW_OP(NS, fold)                                                                \
    PLINTH_MODULE_VIEW_OP(NS, exists)                                                              \
    PLINTH_MODULE_VIEW_OP(NS, for_all)                                                             \
    PLINTH_MODULE_VIEW_OP(NS, count)                                                               \
    PLINTH_MODULE_VIEW_OP(NS, find)                                                                \
    PLINTH_MODULE_VIEW_OP(NS, find_map)                                                            \
    PLINTH_MODULE_VIEW_OP(NS, to_list)                                                             \
    PLINTH_MODULE_VIEW_OP(NS, to_array)

// A namespace cannot be a template argument, so a struct stands in for it when a concept is
// applied.
struct list_module {
    template <typename A>
    using t = Plinth_list::t<A>;
    CONTAINER_VIEW_OPS(Plinth_list)
};
struct array_module {
    template <typename A>
    using t = Plinth_array::t<A>;
    CONTAINER_VIEW_OPS(Plinth_array)
};
struct option_module {
    template <typename A>
    using t = Option::t<A>;
    CONTAINER_VIEW_OPS(Option)
};

#undef CONTAINER_VIEW_OPS

// Text as a collection of characters, known only by its fold.
struct chars_desc {
    using t = std::string;
    using elt = char;
    template <typename Acc, typename F>
    static Acc fold(const t& s, Acc init, F&& f) {
        for (char c : s) {
            // The accumulator is moved into `f` and then replaced by its result, so it is never
            // read while moved from. For "ab" this computes f(f(init, 'a'), 'b'); an empty string
            // returns `init` unchanged.
            init = f(std::move(init), c);
        }
        return init;
    }
};
using chars = Container::Make<chars_desc>;

// The same operations over collection types with a parameter that does not reach the
// elements.
struct chars_phantom : chars {
    // Hides the plain type `t` of the base with a template whose parameter is ignored; the
    // inherited operations stay as they are.
    template <typename P>
    using t = std::string;
};
struct list_phantom : list_module {
    template <typename A, typename P>
    using t = Plinth_list::t<A>;
};

static_assert(Container::S0<chars>);
static_assert(Container::S1<list_module> && Container::S1<array_module> &&
              Container::S1<option_module>);
static_assert(Container::S0_phantom<chars_phantom>);
static_assert(Container::S1_phantom<list_phantom>);
// Each shape takes only its own kind of collection type.
static_assert(!Container::S1<chars> && !Container::S0_phantom<chars> &&
              !Container::S1_phantom<chars>);
static_assert(!Container::S0<list_module> && !Container::S0_phantom<list_module> &&
              !Container::S1_phantom<list_module>);
// The phantom parameter counts: one parameter on `t` rules out S0, and two rule out S1, even
// though the operations are inherited unchanged.
static_assert(!Container::S0<chars_phantom> && !Container::S1<list_phantom>);

// A module that lacks one operation, or whose `length` gives another type.
struct without_find_map : list_module {
    // A name declared in a derived struct hides the inherited one, so only this operation is lost
    // and a rejection can be blamed on it alone.
    static void find_map() = delete;
};
struct narrow_length : list_module {
    template <typename A>
    static int length(const t<A>&);
};
static_assert(!Container::S1<without_find_map> && !Container::S1<narrow_length>);

// A description declares one type `t`; a module whose `t` takes parameters does not.
static_assert(T::S<chars> && !T::S<chars_phantom> && !T::S<list_module> && !T::S<int>);

}  // namespace
}  // namespace plinth
