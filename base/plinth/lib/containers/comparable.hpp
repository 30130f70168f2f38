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
// only and compares structurally.

#include <functional>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace plinth::Comparable {

namespace detail {
// Members 1 to 14 from `compare_fn`, an `int(const T&, const T&)` function.
template <typename T, int (*compare_fn)(const T&, const T&)>
struct Common {
    static bool ge(const T& x, const T& y) { return compare_fn(x, y) >= 0; }
    static bool le(const T& x, const T& y) { return compare_fn(x, y) <= 0; }
    static bool eq(const T& x, const T& y) { return compare_fn(x, y) == 0; }
    static bool gt(const T& x, const T& y) { return compare_fn(x, y) > 0; }
    static bool lt(const T& x, const T& y) { return compare_fn(x, y) < 0; }
    static bool ne(const T& x, const T& y) { return compare_fn(x, y) != 0; }
    static constexpr auto equal = &eq;
    static constexpr auto compare = compare_fn;
    // On a tie, the first argument.
    static const T& min(const T& x, const T& y) { return compare_fn(x, y) <= 0 ? x : y; }
    static const T& max(const T& x, const T& y) { return compare_fn(x, y) >= 0 ? x : y; }
    static constexpr auto ascending = compare_fn;
    static int descending(const T& x, const T& y) { return compare_fn(y, x); }
    // low <= x <= high; `high` is not compared when low is above x.
    static bool between(const T& x, const T& low, const T& high) {
        return compare_fn(low, x) <= 0 && compare_fn(x, high) <= 0;
    }
    struct Replace_polymorphic_compare {
        static constexpr auto ge = &Common::ge;
        static constexpr auto le = &Common::le;
        static constexpr auto eq = &Common::eq;
        static constexpr auto gt = &Common::gt;
        static constexpr auto lt = &Common::lt;
        static constexpr auto ne = &Common::ne;
        static constexpr auto equal = &Common::eq;
        static constexpr auto compare = compare_fn;
        static constexpr auto min = &Common::min;
        static constexpr auto max = &Common::max;
    };
};

// The comparator description that `Map` and `Set` are instantiated with: the bundle's
// compare and the type's own writer, and a record of its own.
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

// Members 15 to 17 on top of the comparisons.
template <typename Bundle, typename T, int (*compare_fn)(const T&, const T&),
          T (*reader)(const parenlib::Sexp::t&), parenlib::Sexp::t (*writer)(const T&)>
struct Full : Common<T, compare_fn> {
    using key_description = Key<Bundle, T, compare_fn, reader, writer>;
    // Every record of the bundle's witness holds `compare_fn`.
    static constexpr auto fixed_compare = compare_fn;
    static const Comparator::t<T, Bundle>& comparator() { return key_description::comparator(); }
    using Map = Plinth_map::Make_using_comparator<key_description>;
    using Set = Plinth_set::Make_using_comparator<key_description>;
};
}  // namespace detail

// Members 1 to 14 from the description's `compare`.
template <typename D>
struct Make_common : detail::Common<typename D::t, &D::compare> {};

// The whole bundle from `compare`, `t_of_sexp` and `sexp_of_t`.
template <typename D>
struct Make : detail::Full<Make<D>, typename D::t, &D::compare, &D::t_of_sexp, &D::sexp_of_t> {};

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

}  // namespace plinth::Comparable
