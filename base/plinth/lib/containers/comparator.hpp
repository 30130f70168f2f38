#pragma once

// A comparator: the ordering that an ordered set or map is built with, as a shared record of
// two functions. Its identity is a witness type, the second parameter of `t`: sets and maps
// name it in their types, so two containers ordered by different comparators cannot be
// combined (checked when the program is compiled). A record is made once per instantiation,
// as a function-local static, and every container refers to that one record: records can be
// neither built elsewhere nor copied, so a container never refers to one that goes away.
//
// Descriptions are structs of static members:
//   element description:   using t; compare, t_of_sexp, sexp_of_t
//   comparator description: the above plus `comparator()` and `comparator_witness`
//   one-parameter comparator: template <class T> static const Comparator::t<T, W>& comparator()
//
// A witness whose records all hold one comparison function may say so with a static member
// `fixed_compare`; containers of that witness then call it directly, where it inlines, instead
// of through the record (`compare_with`).

#include <type_traits>

#include "base/plinth/lib/core/poly.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Comparator {

template <typename T, typename Witness>
class t {
public:
    using elt = T;
    using witness = Witness;
    using compare_fn = int (*)(const T&, const T&);
    using sexp_of_fn = parenlib::Sexp::t (*)(const T&);

    // The one record of these two functions for the witness, made on first use.
    template <compare_fn Compare, sexp_of_fn Sexp_of>
    static const t& shared() {
        static const t record(Compare, Sexp_of);
        return record;
    }

    t(const t&) = delete;
    t& operator=(const t&) = delete;

    const compare_fn compare;
    const sexp_of_fn sexp_of_t;

private:
    constexpr t(compare_fn c, sexp_of_fn s) : compare(c), sexp_of_t(s) {}
};

// `record`'s comparison of `a` and `b`: the witness's fixed comparison when it declares one.
template <typename T, typename W>
int compare_with(const t<T, W>& record, const T& a, const T& b) {
    if constexpr (requires { W::fixed_compare; }) {
        return W::fixed_compare(a, b);
    } else {
        return record.compare(a, b);
    }
}

// A comparator description from an element description; the witness is the instantiation
// itself. `compare`, `t_of_sexp` and `sexp_of_t` are the description's own functions.
template <typename D>
struct Make {
    using t = typename D::t;
    using comparator_witness = Make;
    static constexpr auto compare = &D::compare;
    static constexpr int (*fixed_compare)(const t&, const t&) = &D::compare;
    static constexpr auto t_of_sexp = &D::t_of_sexp;
    static constexpr auto sexp_of_t = &D::sexp_of_t;
    static const Comparator::t<t, Make>& comparator() {
        return Comparator::t<t, Make>::template shared<&D::compare, &D::sexp_of_t>();
    }
};

// As `Make`, for a description that also carries binary converters; they pass through as
// members of the description, the record does not hold them.
template <typename D>
struct Make_binable : D {
    using t = typename D::t;
    using comparator_witness = Make_binable;
    static constexpr int (*fixed_compare)(const t&, const t&) = &D::compare;
    static const Comparator::t<t, Make_binable>& comparator() {
        return Comparator::t<t, Make_binable>::template shared<&D::compare, &D::sexp_of_t>();
    }
};

// A one-parameter comparator from a one-parameter description (`template <class A> using t`,
// `compare<A>`, `sexp_of_t<A>`).
template <typename D1>
struct Make1 {
    template <typename A>
    static const Comparator::t<typename D1::template t<A>, Make1>& comparator() {
        return Comparator::t<typename D1::template t<A>, Make1>::template shared<
            &D1::template compare<A>, &D1::template sexp_of_t<A>>();
    }
};

// A comparator description seen as a one-parameter comparator: the same record and witness.
template <typename CD>
struct S_to_S1 {
    template <typename A = typename CD::t>
    static const auto& comparator() {
        static_assert(std::is_same_v<A, typename CD::t>, "S_to_S1 serves its own type only");
        return CD::comparator();
    }
};

// Structural comparison for every type; renders every value as the empty atom. One witness,
// `Poly`, shared by all its users.
struct Poly {
    template <typename A>
    static parenlib::Sexp::t sexp_of_t(const A&) {
        return parenlib::Sexp::atom("");
    }
    template <typename A>
    static const Comparator::t<A, Poly>& comparator() {
        return Comparator::t<A, Poly>::template shared<&Polymorphic_compare::compare<A>,
                                                       &Poly::sexp_of_t<A>>();
    }
};

}  // namespace plinth::Comparator
