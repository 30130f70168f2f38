#pragma once

// A shared mutable cell holding one value, with the operations of a one-element container. Its
// S-expression and binary forms are those of its content.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"

namespace plinth::Ref {

// The system's plain reference: copies share the cell.
template <typename A>
using t = std::shared_ptr<A>;

// `equal` sees the searched value first, the content second.
template <typename A, typename Eq>
bool mem(Eq&& equal, const t<A>& r, const A& x) {
    return std::invoke(std::forward<Eq>(equal), x, *r);
}
template <typename A>
bool mem(const t<A>& r, const A& x) {
    return x == *r;
}
template <typename A>
int64_t length(const t<A>&) {
    return 1;
}
template <typename A>
bool is_empty(const t<A>&) {
    return false;
}
// `iter`, `fold`, `find` and `replace` hand the function the content as it was at the call, so
// a function that sets the cell does not see its own assignment.
template <typename A, typename F>
void iter(const t<A>& r, F&& f) {
    const A content = *r;
    std::invoke(std::forward<F>(f), content);
}
template <typename A, typename Acc, typename F>
Acc fold(const t<A>& r, Acc init, F&& f) {
    const A content = *r;
    return std::invoke(std::forward<F>(f), std::move(init), content);
}
template <typename A, typename P>
bool exists(const t<A>& r, P&& p) {
    return std::invoke(std::forward<P>(p), *r);
}
template <typename A, typename P>
bool for_all(const t<A>& r, P&& p) {
    return std::invoke(std::forward<P>(p), *r);
}
template <typename A, typename P>
int64_t count(const t<A>& r, P&& p) {
    return std::invoke(std::forward<P>(p), *r) ? 1 : 0;
}
template <typename A, typename P>
std::optional<A> find(const t<A>& r, P&& p) {
    A content = *r;
    if (std::invoke(std::forward<P>(p), std::as_const(content))) {
        return content;
    }
    return std::nullopt;
}
template <typename A, typename F>
auto find_map(const t<A>& r, F&& f) {
    return std::invoke(std::forward<F>(f), *r);
}
template <typename A>
std::vector<A> to_list(const t<A>& r) {
    return {*r};
}
template <typename A>
std::vector<A> to_array(const t<A>& r) {
    return {*r};
}

template <typename A>
t<std::decay_t<A>> create(A&& x) {
    return std::make_shared<std::decay_t<A>>(std::forward<A>(x));
}
// `!`.
template <typename A>
const A& get(const t<A>& r) {
    return *r;
}
// `:=`.
template <typename A, typename V>
void set(const t<A>& r, V&& x) {
    *r = std::forward<V>(x);
}
// The first receives the second's content, then the second the first's former content; a
// cell swapped with itself keeps its content.
template <typename A>
void swap(const t<A>& a, const t<A>& b) {
    A first = *a;
    *a = *b;
    *b = std::move(first);
}
template <typename A, typename F>
void replace(const t<A>& r, F&& f) {
    const A content = *r;
    *r = std::invoke(std::forward<F>(f), content);
}

using parenlib::Conv::ref_of_sexp;
using parenlib::Conv::sexp_of_ref;
template <typename F, typename A>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& r) {
    return sexp_of_ref(std::forward<F>(sexp_of_a), r);
}
template <typename R>
auto t_of_sexp(R&& a_of_sexp, const parenlib::Sexp::t& s) {
    return ref_of_sexp(std::forward<R>(a_of_sexp), s);
}

}  // namespace plinth::Ref
