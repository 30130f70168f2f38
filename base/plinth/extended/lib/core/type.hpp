#pragma once

// Proofs that two types are the same type, names of types compared by identity, and
// representations of types compared structurally. C++ has no values quantified over type
// constructors, so a witness is a token whose type, `Equal::t<A, B>`, can only be made when A
// and B are the same type: the proof happens where the compiler checks that. `cast` is then
// the identity and copies nothing. A representation is a run-time tree of kind tags over its
// static type; `Rep::same` walks both trees and answers a witness when they match and the
// static types agree, which a sound tree guarantees. Everything is immutable once made; safe
// from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/ref.hpp"
#include "base/sexp/conv/lazy.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Type {

namespace Rep::detail {
struct access;
}  // namespace Rep::detail

namespace Equal {

template <typename A, typename B>
class t;
template <typename A>
t<A, A> refl();

// The proof that A and B are the same type. Every type `t<A, B>` can be named, but only the
// ones with A and B the same have a value.
template <typename A, typename B>
class t {
private:
    t() requires std::same_as<A, B>
    = default;
    template <typename C>
    friend t<C, C> refl();
};

// The value itself, as a B: no conversion and no check.
template <typename A, typename B>
B& cast(const t<A, B>& w, A& x);
template <typename A, typename B>
const B& cast(const t<A, B>& w, const A& x);
template <typename A, typename B>
B cast(const t<A, B>& w, A&& x);
// The witness that a type equals itself.
template <typename A>
t<A, A> refl();
template <typename A, typename B>
t<B, A> symm(const t<A, B>& w);
template <typename A, typename B, typename C>
t<A, C> trans(const t<A, B>& w1, const t<B, C>& w2);

// From a one-parameter type constructor X: a witness for A and B gives one for X<A> and X<B>.
template <template <typename...> class X>
struct Lift {
    template <typename A, typename B>
    static t<X<A>, X<B>> f(const t<A, B>& w);
};

}  // namespace Equal

namespace Name {

namespace detail {
struct cell {};
}  // namespace detail

// A name for the type A: copies are the same name, and two names are the same exactly when
// one was copied from the other.
template <typename A>
class t {
private:
    explicit t(std::shared_ptr<const detail::cell> c) : cell_(std::move(c)) {}
    template <typename B>
    friend t<B> create();
    template <typename B, typename C>
    friend std::optional<Equal::t<B, C>> same(const t<B>& a, const t<C>& b);
    friend struct Rep::detail::access;
    std::shared_ptr<const detail::cell> cell_;
};

// A new name, different from every other.
template <typename A>
t<A> create();
// A witness when `a` and `b` are the same name; none otherwise.
template <typename A, typename B>
std::optional<Equal::t<A, B>> same(const t<A>& a, const t<B>& b);

}  // namespace Name

namespace Rep {

namespace detail {
// The kinds, in their fixed order: eight base types (int, int32, char, float, string, bool,
// unit, S-expression), the one-argument constructors list, option and or-error, a lazy value,
// a reference cell, a function, a named type, tuples of two to five components, an opaque
// named type, and the witness, name and representation types.
enum class kind : uint8_t {
    Int,
    Int32,
    Char,
    Float,
    String,
    Bool,
    Unit,
    Sexp,
    List,
    Option,
    Or_error,
    Lazy,
    Ref,
    Function,
    Named,
    Tuple2,
    Tuple3,
    Tuple4,
    Tuple5,
    Named_opaque,
    Type_equal,
    Type_name,
    Type_rep,
};

// One node of a representation: its kind and the component nodes in order; for the named
// kinds the payload, the parameters being the components.
struct node {
    kind k;
    std::vector<std::shared_ptr<const node>> components;
    std::string type_name;
    std::string module_path;
    // Kept alive with the node, so that no later name reuses its cell.
    std::shared_ptr<const Name::detail::cell> name;
};
// Whether the two trees match: equal kinds, named kinds by name identity, every component pair
// compared even after one fails.
bool same_node(const node& a, const node& b);
}  // namespace detail

// A representation of the type A.
template <typename A>
class t {
private:
    explicit t(std::shared_ptr<const detail::node> n) : node_(std::move(n)) {}
    friend struct detail::access;
    std::shared_ptr<const detail::node> node_;
};

// A representation whose static type is forgotten: the parameters of a named type.
class any {
public:
    template <typename A>
    any(const t<A>& r);  // NOLINT(google-explicit-constructor)

private:
    friend struct detail::access;
    std::shared_ptr<const detail::node> node_;
};

// The payload of the two named kinds. Only the fourth component, the name, takes part in
// comparisons.
template <typename A>
struct named_payload {
    // The type's name as written, and the module that defines it.
    std::string type_name;
    std::string module_path;
    std::vector<any> parameters;
    Name::t<A> name;
};

// A witness when the representations match; none otherwise.
template <typename A, typename B>
std::optional<Equal::t<A, B>> same(const t<A>& a, const t<B>& b);

// The base kinds.
t<int64_t> int_();
t<int32_t> int32();
t<char> char_();
t<double> float_();
t<std::string> string();
t<bool> bool_();
t<std::monostate> unit();
t<parenlib::Sexp::t> sexp();

template <typename A>
t<std::vector<A>> list(const t<A>& a);
template <typename A>
t<std::optional<A>> option(const t<A>& a);
template <typename A>
t<plinth::Or_error::t<A>> or_error(const t<A>& a);
template <typename A>
t<parenlib::Lazy::t<A>> lazy_t(const t<A>& a);
template <typename A>
t<plinth::Ref::t<A>> ref_t(const t<A>& a);
template <typename A, typename B>
t<std::function<B(A)>> function_t(const t<A>& arg, const t<B>& result);
template <typename A>
t<A> named(named_payload<A> p);
template <typename A, typename B>
t<std::pair<A, B>> tuple2(const t<A>& a, const t<B>& b);
template <typename A, typename B, typename C>
t<std::tuple<A, B, C>> tuple3(const t<A>& a, const t<B>& b, const t<C>& c);
template <typename A, typename B, typename C, typename D>
t<std::tuple<A, B, C, D>> tuple4(const t<A>& a, const t<B>& b, const t<C>& c, const t<D>& d);
template <typename A, typename B, typename C, typename D, typename E>
t<std::tuple<A, B, C, D, E>> tuple5(const t<A>& a, const t<B>& b, const t<C>& c, const t<D>& d,
                                    const t<E>& e);
template <typename A>
t<A> named_opaque(named_payload<A> p);
template <typename A, typename B>
t<Equal::t<A, B>> type_equal(const t<A>& a, const t<B>& b);
template <typename A>
t<Name::t<A>> type_name(const t<A>& a);
template <typename A>
t<t<A>> type_rep(const t<A>& a);

}  // namespace Rep

}  // namespace plinth_extended::Type

#include "base/plinth/extended/lib/core/detail/type_impl.hpp"
