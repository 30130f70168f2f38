#pragma once

// From one comparison function, everything an ordered type offers: the comparison operators,
// `equal`, `compare`, `min`, `max`, `ascending`, `descending`, `between`,
// `Replace_polymorphic_compare` (the same functions, to bring into scope in place of
// structural comparison), the type's comparator record, and its own `Map` and `Set`.
// A bundle is a struct of static members made once per instantiation; members described as
// the very function of another are one function (`equal` is `eq`, `ascending` is `compare`).
// The operators are named `ge`, `le`, `eq`, `gt`, `lt`, `ne` (for >=, <=, =, >, <, <>).
//
// Descriptions are structs of static members: `using t` and `compare` (`Make_common`), plus
// `t_of_sexp` and `sexp_of_t` (`Make`, `Inherit`'s second stage); `Poly` takes the converters
// only and compares structurally. The binary-capable bundles are in comparable_bin.hpp.
//
// A key module offers its bundle's members as its own with `PLINTH_COMPARABLE(bundle)`; a
// generic module derives from its bundle.

#include <concepts>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace plinth::Comparable {

// The comparisons of group `G` that stand in for structural comparison: its operators,
// `equal` (its `eq`), `compare`, `min` and `max`, the very functions of the group.
template <typename G>
struct Replace_polymorphic_compare_of {
    static constexpr auto ge = &G::ge;
    static constexpr auto le = &G::le;
    static constexpr auto eq = &G::eq;
    static constexpr auto gt = &G::gt;
    static constexpr auto lt = &G::lt;
    static constexpr auto ne = &G::ne;
    static constexpr auto equal = &G::eq;
    static constexpr auto compare = G::compare;
    static constexpr auto min = &G::min;
    static constexpr auto max = &G::max;
};

namespace detail {
// Members 1 to 14 from `compare_fn`, an `int(const T&, const T&)` function.
template <typename T, int (*compare_fn)(const T&, const T&)>
struct Common {
    using t = T;
    static constexpr bool ge(const T& x, const T& y) { return compare_fn(x, y) >= 0; }
    static constexpr bool le(const T& x, const T& y) { return compare_fn(x, y) <= 0; }
    static constexpr bool eq(const T& x, const T& y) { return compare_fn(x, y) == 0; }
    static constexpr bool gt(const T& x, const T& y) { return compare_fn(x, y) > 0; }
    static constexpr bool lt(const T& x, const T& y) { return compare_fn(x, y) < 0; }
    static constexpr bool ne(const T& x, const T& y) { return compare_fn(x, y) != 0; }
    static constexpr auto equal = &eq;
    static constexpr auto compare = compare_fn;
    // On a tie, the first argument.
    static constexpr const T& min(const T& x, const T& y) { return compare_fn(x, y) <= 0 ? x : y; }
    static constexpr const T& max(const T& x, const T& y) { return compare_fn(x, y) >= 0 ? x : y; }
    static constexpr auto ascending = compare_fn;
    static constexpr int descending(const T& x, const T& y) { return compare_fn(y, x); }
    // low <= x <= high; `high` is not compared when low is above x.
    static constexpr bool between(const T& x, const T& low, const T& high) {
        return compare_fn(low, x) <= 0 && compare_fn(x, high) <= 0;
    }
    using Replace_polymorphic_compare = Replace_polymorphic_compare_of<Common>;
};

// Members 15 to 17 from the comparator description `CD`: its record, and the maps and sets
// ordered by it. `fixed_compare` is the comparison every record of the witness holds.
template <typename CD>
struct Containers {
    using key_description = CD;
    using comparator_witness = typename CD::comparator_witness;
    static constexpr int (*fixed_compare)(const typename CD::t&,
                                          const typename CD::t&) = CD::compare;
    static const Comparator::t<typename CD::t, comparator_witness>& comparator() {
        return CD::comparator();
    }
    using Map = Plinth_map::Make_using_comparator<CD>;
    using Set = Plinth_set::Make_using_comparator<CD>;
};

// The comparator description of a bundle that is its own witness: the bundle's compare and
// the type's own writer, and a record of its own.
template <typename Bundle, typename T, int (*compare_fn)(const T&, const T&),
          T (*reader)(const parenlib::Sexp::t&), parenlib::Sexp::t (*writer)(const T&)>
struct Key {
    using t = T;
    using comparator_witness = Bundle;
    static constexpr auto compare = compare_fn;
    static constexpr auto t_of_sexp = reader;
    static constexpr auto sexp_of_t = writer;
    static const Comparator::t<T, Bundle>& comparator() {
        return Comparator::t<T, Bundle>::template shared<compare_fn, writer>();
    }
};

// `reader` read as a generated reader reads a type alias: a variant reader's no-match signal
// becomes the ordinary "no matching variant found" failure.
template <typename T, T (*reader)(const parenlib::Sexp::t&)>
T alias_reader(const parenlib::Sexp::t& s) {
    try {
        return reader(s);
    } catch (const parenlib::Conv_error::No_variant_match& e) {
        parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
    }
}

// A bundle that is its own witness, for the comparisons that no description names.
template <typename Bundle, typename T, int (*compare_fn)(const T&, const T&),
          T (*reader)(const parenlib::Sexp::t&), parenlib::Sexp::t (*writer)(const T&)>
struct Full : Common<T, compare_fn>, Containers<Key<Bundle, T, compare_fn, reader, writer>> {};
}  // namespace detail

// Members 1 to 14 of a type whose built-in operators give its order (integers, booleans),
// from those operators: values are passed and returned by value, `min` and `max` give the
// second argument on a tie, and `compare_fn` (-1, 0 or 1) is `compare` and `ascending`.
template <typename T, int64_t (*compare_fn)(T, T)>
struct Of_operators {
    using t = T;
    static constexpr bool ge(T x, T y) { return x >= y; }
    static constexpr bool le(T x, T y) { return x <= y; }
    static constexpr bool eq(T x, T y) { return x == y; }
    static constexpr bool gt(T x, T y) { return x > y; }
    static constexpr bool lt(T x, T y) { return x < y; }
    static constexpr bool ne(T x, T y) { return x != y; }
    static constexpr auto equal = &eq;
    static constexpr auto compare = compare_fn;
    static constexpr T min(T x, T y) { return x < y ? x : y; }
    static constexpr T max(T x, T y) { return x > y ? x : y; }
    static constexpr auto ascending = compare_fn;
    static constexpr int64_t descending(T x, T y) { return compare_fn(y, x); }
    static constexpr bool between(T x, T low, T high) { return low <= x && x <= high; }
    using Replace_polymorphic_compare = Replace_polymorphic_compare_of<Of_operators>;
};

// Members 1 to 14 from the description's `compare`.
template <typename D>
struct Make_common : detail::Common<typename D::t, &D::compare> {};

// Members 15 to 17 alone, for a type whose comparisons are its own (IEEE floats, strings
// compared byte by byte): its comparator, `Map` and `Set` from `compare`, `t_of_sexp` and
// `sexp_of_t`, those of `Make<D>`.
template <typename D>
struct Map_and_set : detail::Containers<Comparator::Make<D>> {};

// The whole bundle from `compare`, `t_of_sexp` and `sexp_of_t`. Its comparator description is
// `Comparator::Make<D>`, so its maps and sets are those of every other user of that one
// description (`Plinth_map::Make<D>`, a key module's `Map`).
template <typename D>
struct Make : detail::Common<typename D::t, &D::compare>, Map_and_set<D> {};

// Structural comparison for a type with converters; the comparator renders keys with the
// type's own `sexp_of_t`.
template <typename D>
struct Poly : detail::Full<Poly<D>, typename D::t, &Polymorphic_compare::compare<typename D::t>,
                           &detail::alias_reader<typename D::t, &D::t_of_sexp>, &D::sexp_of_t> {};

namespace detail {
template <typename C, typename D>
int by_component(const typename D::t& a, const typename D::t& b) {
    return C::compare(D::component(a), D::component(b));
}
}  // namespace detail

// A type compared by one of its components: `Inherit<C>::Make<D>`, where C describes the
// component's type (`using t`, `compare`) and D gives `using t`, `component`, `t_of_sexp` and
// `sexp_of_t`. The first stage serves any number of types.
template <typename C>
struct Inherit {
    template <typename D>
    struct Make : detail::Full<Make<D>, typename D::t, &detail::by_component<C, D>,
                               &detail::alias_reader<typename D::t, &D::t_of_sexp>, &D::sexp_of_t> {
    };
};

// The first non-zero result of `fns` on (x, y), in list order; 0 when there is none.
template <typename T>
int lexicographic(const std::vector<std::function<int(const T&, const T&)>>& fns, const T& x,
                  const T& y) {
    for (const auto& f : fns) {
        if (int c = f(x, y); c != 0) {
            return c;
        }
    }
    return 0;
}

// The members of a whole bundle (`Make`, `Poly`, `Inherit`), `t` its type.
template <typename B>
concept S = requires(const typename B::t& x) {
    { B::ge(x, x) } -> std::same_as<bool>;
    { B::le(x, x) } -> std::same_as<bool>;
    { B::eq(x, x) } -> std::same_as<bool>;
    { B::gt(x, x) } -> std::same_as<bool>;
    { B::lt(x, x) } -> std::same_as<bool>;
    { B::ne(x, x) } -> std::same_as<bool>;
    { B::equal(x, x) } -> std::same_as<bool>;
    { B::compare(x, x) } -> std::same_as<int>;
    { B::min(x, x) } -> std::same_as<const typename B::t&>;
    { B::max(x, x) } -> std::same_as<const typename B::t&>;
    { B::ascending(x, x) } -> std::same_as<int>;
    { B::descending(x, x) } -> std::same_as<int>;
    { B::between(x, x, x) } -> std::same_as<bool>;
    { B::Replace_polymorphic_compare::lt(x, x) } -> std::same_as<bool>;
    B::comparator();
    typename B::Map::template t<int>;
    typename B::Set::t;
};

}  // namespace plinth::Comparable

// In a key module's namespace, the group of bundle `B` under the module's own names:
// `Comparable` is the bundle, and the members of `PLINTH_COMPARISONS` and `PLINTH_MAP_AND_SET`
// are its own. The module's `compare`, which its description calls, stays a function of the
// module, where argument-dependent lookup finds it.
#define PLINTH_COMPARABLE(B)                                                                       \
    using Comparable = B;                                                                          \
    PLINTH_COMPARISONS(Comparable);                                                                \
    PLINTH_MAP_AND_SET(Comparable)

// Members 1 to 14 of bundle `B` but `compare`: `ge` ... `between` refer to its very functions
// (so `equal` is `eq`, `ascending` the description's compare), and `Replace_polymorphic_compare`
// is a namespace of the same functions, to bring into scope with `using namespace`.
#define PLINTH_COMPARISONS(B)                                                                      \
    inline constexpr auto& ge = B::ge;                                                             \
    inline constexpr auto& le = B::le;                                                             \
    inline constexpr auto& eq = B::eq;                                                             \
    inline constexpr auto& gt = B::gt;                                                             \
    inline constexpr auto& lt = B::lt;                                                             \
    inline constexpr auto& ne = B::ne;                                                             \
    inline constexpr auto& equal = *B::equal;                                                      \
    inline constexpr auto& min = B::min;                                                           \
    inline constexpr auto& max = B::max;                                                           \
    inline constexpr auto& ascending = *B::ascending;                                              \
    inline constexpr auto& descending = B::descending;                                             \
    inline constexpr auto& between = B::between;                                                   \
    namespace Replace_polymorphic_compare {                                                        \
    inline constexpr auto& ge = *B::Replace_polymorphic_compare::ge;                               \
    inline constexpr auto& le = *B::Replace_polymorphic_compare::le;                               \
    inline constexpr auto& eq = *B::Replace_polymorphic_compare::eq;                               \
    inline constexpr auto& gt = *B::Replace_polymorphic_compare::gt;                               \
    inline constexpr auto& lt = *B::Replace_polymorphic_compare::lt;                               \
    inline constexpr auto& ne = *B::Replace_polymorphic_compare::ne;                               \
    inline constexpr auto& equal = *B::Replace_polymorphic_compare::equal;                         \
    inline constexpr auto& compare = *B::Replace_polymorphic_compare::compare;                     \
    inline constexpr auto& min = *B::Replace_polymorphic_compare::min;                             \
    inline constexpr auto& max = *B::Replace_polymorphic_compare::max;                             \
    }                                                                                              \
    static_assert(true)

// Members 15 to 17 of bundle `B`: `comparator_witness`, `comparator()`, and `Map` and `Set`,
// whole modules (creators, converters, `compare`, `Tree`; `Bin_io` where `B` has them).
#define PLINTH_MAP_AND_SET(B)                                                                      \
    using comparator_witness = B::comparator_witness;                                              \
    inline const auto& comparator() {                                                              \
        return B::comparator();                                                                    \
    }                                                                                              \
    using Map = B::Map;                                                                            \
    using Set = B::Set
