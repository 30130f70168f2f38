#pragma once

// The comparison group of a float-like type (a float, or a type holding one): the float
// module's own comparisons on the number rather than ones derived from `compare`. The
// operators `ge` ... `ne` and `equal` are IEEE (false with a NaN, `ne` true), `min` and `max`
// give the type's `nan` when either operand is NaN and the second operand on a tie, `between`
// is false with a NaN, and `compare` (so `ascending`, `descending`, the comparator, maps and
// sets) is the float's total order, NaNs equal to each other and below every number.
//
// A description D gives `using t`, `static double to_float(const t&)`, the total order
// `static int compare(const t&, const t&)` and `static const t& nan()`: `Common<D>` is the
// comparisons. For `Make<D>`, D also names `Containers`, the bundle whose comparator, `Map`
// and `Set` the group takes (`With_containers`; their keys may be the plain number).

#include "base/plinth/lib/numbers/float.hpp"

namespace plinth_extended::Float_comparable {

template <typename D>
struct Common {
    using t = typename D::t;
    static bool ge(const t& x, const t& y) { return D::to_float(x) >= D::to_float(y); }
    static bool le(const t& x, const t& y) { return D::to_float(x) <= D::to_float(y); }
    static bool eq(const t& x, const t& y) { return D::to_float(x) == D::to_float(y); }
    static bool gt(const t& x, const t& y) { return D::to_float(x) > D::to_float(y); }
    static bool lt(const t& x, const t& y) { return D::to_float(x) < D::to_float(y); }
    static bool ne(const t& x, const t& y) { return D::to_float(x) != D::to_float(y); }
    static constexpr auto equal = &eq;
    static constexpr auto compare = &D::compare;
    static constexpr auto ascending = &D::compare;
    static int descending(const t& x, const t& y) { return D::compare(y, x); }
    static const t& min(const t& x, const t& y) {
        const double a = D::to_float(x);
        const double b = D::to_float(y);
        if (plinth::Float::is_nan(a) || plinth::Float::is_nan(b)) {
            return D::nan();
        }
        return b <= a ? y : x;
    }
    static const t& max(const t& x, const t& y) {
        const double a = D::to_float(x);
        const double b = D::to_float(y);
        if (plinth::Float::is_nan(a) || plinth::Float::is_nan(b)) {
            return D::nan();
        }
        return a <= b ? y : x;
    }
    static bool between(const t& x, const t& low, const t& high) {
        return plinth::Float::between(D::to_float(x), D::to_float(low), D::to_float(high));
    }
    using Replace_polymorphic_compare =
        ::plinth::Comparable::Replace_polymorphic_compare_of<Common>;
};

// The comparisons `Cmp` with the comparator, maps and sets of bundle `C`.
template <typename Cmp, typename C>
struct With_containers : Cmp {
    using key_description = typename C::key_description;
    using comparator_witness = typename C::comparator_witness;
    static const auto& comparator() { return C::comparator(); }
    using Map = typename C::Map;
    using Set = typename C::Set;
};

template <typename D>
struct Make : With_containers<Common<D>, typename D::Containers> {};

}  // namespace plinth_extended::Float_comparable
