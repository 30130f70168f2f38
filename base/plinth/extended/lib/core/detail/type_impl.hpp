/*
 * Implements witnesses of type equality, run-time names for types and run-time representations of
 * types. A representation is a typed handle on a shared, constant node that holds a kind and its
 * components' nodes, so larger representations are built by pointing at smaller ones. Comparing
 * two names or two representations tests run-time identity as well as the C++ types, and success
 * yields a witness that the casts accept as proof that a value of one type may be used as the
 * other.
 */
#pragma once

// Template bodies of base/plinth/extended/lib/core/type.hpp.

namespace plinth_extended::Type {

namespace Equal {

template <typename A, typename B>
B& cast(const t<A, B>&, A& x) {
    return x;
}
template <typename A, typename B>
const B& cast(const t<A, B>&, const A& x) {
    return x;
}
// A is also deduced from the witness, so `A&&` binds rvalues only here; lvalues go to the two
// overloads above, which return the same object by reference. This one returns a new value, so the
// result does not dangle when the argument was a temporary.
template <typename A, typename B>
B cast(const t<A, B>&, A&& x) {
    return std::move(x);
}
template <typename A>
t<A, A> refl() {
    return t<A, A>();
}
// A witness for A and B exists only when they are the same type, so these are `refl`.
template <typename A, typename B>
t<B, A> symm(const t<A, B>&) {
    return refl<A>();
}
template <typename A, typename B, typename C>
t<A, C> trans(const t<A, B>&, const t<B, C>&) {
    return refl<A>();
}
template <template <typename...> class X>
template <typename A, typename B>
t<X<A>, X<B>> Lift<X>::f(const t<A, B>&) {
    return refl<X<A>>();
}

}  // namespace Equal

namespace Name {

// Each call allocates a new cell, and the cell's address is the name's identity: two calls for the
// same A give names that `same` tells apart.
template <typename A>
t<A> create() {
    return t<A>(std::make_shared<const detail::cell>());
}
template <typename A, typename B>
std::optional<Equal::t<A, B>> same(const t<A>& a, const t<B>& b) {
    // Must be `if constexpr`: `refl<A>()` is a `t<A, A>`, which does not fit the return type when
    // A and B differ.
    if constexpr (std::is_same_v<A, B>) {
        if (a.cell_ == b.cell_) {
            return Equal::refl<A>();
        }
    }
    return std::nullopt;
}

}  // namespace Name

namespace Rep {

namespace detail {
struct access {
    template <typename A>
    static const std::shared_ptr<const node>& of(const t<A>& r) {
        return r.node_;
    }
    static const std::shared_ptr<const node>& of(const any& r) { return r.node_; }
    // A appears only in the result, so callers spell it out and nothing checks it against `k` or
    // the components. Component nodes are shared, not copied, in argument order: `tuple2(a, b)`
    // gives kind Tuple2 with the nodes of a and b, and the three name fields left empty.
    template <typename A, typename... C>
    static t<A> make(kind k, const C&... components) {
        return t<A>(std::make_shared<const node>(node{k, {of(components)...}, {}, {}, {}}));
    }
    template <typename A>
    static t<A> make_named(kind k, named_payload<A> p) {
        // The parameters are `any` values because their types may differ; only their nodes are
        // kept, in the given order.
        std::vector<std::shared_ptr<const node>> parameters;
        parameters.reserve(p.parameters.size());
        for (const any& x : p.parameters) {
            parameters.push_back(of(x));
        }
        return t<A>(
            std::make_shared<const node>(node{k, std::move(parameters), std::move(p.type_name),
                                              std::move(p.module_path), p.name.cell_}));
    }
};
}  // namespace detail

template <typename A>
any::any(const t<A>& r) : node_(detail::access::of(r)) {}

// The nodes must match and the static types must agree; matching nodes under different C++ types
// still give nullopt.
template <typename A, typename B>
std::optional<Equal::t<A, B>> same(const t<A>& a, const t<B>& b) {
    const bool match = detail::same_node(*detail::access::of(a), *detail::access::of(b));
    if constexpr (std::is_same_v<A, B>) {
        if (match) {
            return Equal::refl<A>();
        }
    }
    return std::nullopt;
}

template <typename A, typename B>
t<std::function<B(A)>> function_t(const t<A>& arg, const t<B>& result) {
    return detail::access::make<std::function<B(A)>>(detail::kind::Function, arg, result);
}
template <typename A, typename B>
t<std::pair<A, B>> tuple2(const t<A>& a, const t<B>& b) {
    return detail::access::make<std::pair<A, B>>(detail::kind::Tuple2, a, b);
}
template <typename A, typename B, typename C>
t<std::tuple<A, B, C>> tuple3(const t<A>& a, const t<B>& b, const t<C>& c) {
    return detail::access::make<std::tuple<A, B, C>>(detail::kind::Tuple3, a, b, c);
}
template <typename A, typename B, typename C, typename D>
t<std::tuple<A, B, C, D>> tuple4(const t<A>& a, const t<B>& b, const t<C>& c, const t<D>& d) {
    return detail::access::make<std::tuple<A, B, C, D>>(detail::kind::Tuple4, a, b, c, d);
}
template <typename A, typename B, typename C, typename D, typename E>
t<std::tuple<A, B, C, D, E>> tuple5(const t<A>& a, const t<B>& b, const t<C>& c, const t<D>& d,
                                    const t<E>& e) {
    return detail::access::make<std::tuple<A, B, C, D, E>>(detail::kind::Tuple5, a, b, c, d, e);
}
// Represents the witness type itself, so no witness is needed and A and B may differ.
template <typename A, typename B>
t<Equal::t<A, B>> type_equal(const t<A>& a, const t<B>& b) {
    return detail::access::make<Equal::t<A, B>>(detail::kind::Type_equal, a, b);
}

// The representations built from one other: `name` of t<A> is the representation of
// `type`<A>, of kind `k`.
#define PLINTH_EXTENDED_TYPE_REP_OF(name, type, k)                                                 \
    template <typename A>                                                                          \
    t<type<A>> name(const t<A>& a) {                                                               \
        return detail::access::make<type<A>>(detail::kind::k, a);                                  \
    }
// These nest: `list(option(a))` is a List node over an Option node over a's node, typed as a
// vector of optionals of A.
PLINTH_EXTENDED_TYPE_REP_OF(list, std::vector, List)
PLINTH_EXTENDED_TYPE_REP_OF(option, std::optional, Option)
PLINTH_EXTENDED_TYPE_REP_OF(or_error, plinth::Or_error::t, Or_error)
PLINTH_EXTENDED_TYPE_REP_OF(lazy_t, parenlib::Lazy::t, Lazy)
PLINTH_EXTENDED_TYPE_REP_OF(ref_t, plinth::Ref::t, Ref)
PLINTH_EXTENDED_TYPE_REP_OF(type_name, Name::t, Type_name)
PLINTH_EXTENDED_TYPE_REP_OF(type_rep, t, Type_rep)
#undef PLINTH_EXTENDED_TYPE_REP_OF

template <typename A>
t<A> named(named_payload<A> p) {
    return detail::access::make_named(detail::kind::Named, std::move(p));
}
// Built exactly as `named` builds its node, differing only in the kind recorded.
template <typename A>
t<A> named_opaque(named_payload<A> p) {
    return detail::access::make_named(detail::kind::Named_opaque, std::move(p));
}

}  // namespace Rep

}  // namespace plinth_extended::Type
