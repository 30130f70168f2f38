#pragma once

// A mutable set of distinct elements: a hash table whose data are all `unit`. It has the
// table's buckets, growth rule and hashable record; traversals follow the table's iteration
// order, and `to_list`, `to_array` and `sexp_of_t` give the reverse of it. None is sorted.
//
// The operations serve every set; `Poly` creates sets over the structural record, `Make<Key>`
// sets for a key description, with that instance's own record and direct calls of the
// description's hash and comparison. The type, `Make` and the creators and converters are
// declared with the tables (hashtbl_intf.hpp, hashtbl.hpp), so that a key module's header can
// name its `Hash_set` and a caller of its creators needs only the table's header.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Hash_set {

template <typename K, typename O>
int64_t length(const t<K, O>& s) noexcept {
    return Plinth_hashtbl::length(s);
}
template <typename K, typename O>
bool is_empty(const t<K, O>& s) noexcept {
    return Plinth_hashtbl::is_empty(s);
}
template <typename K, typename O, typename F>
void iter(const t<K, O>& s, F&& f) {
    Plinth_hashtbl::iter(s, [&f](const K& k, const unit&) { f(k); });
}
// f(acc, element) in iteration order.
template <typename K, typename O, typename Acc, typename F>
Acc fold(const t<K, O>& s, Acc init, F&& f) {
    return Plinth_hashtbl::fold(s, std::move(init), [&f](const K& k, const unit&, Acc acc) {
        return f(std::move(acc), k);
    });
}
template <typename K, typename O, typename F>
bool exists(const t<K, O>& s, F&& f) {
    return Plinth_hashtbl::existsi(
        s, [&f](const K& k, const unit&) { return static_cast<bool>(f(k)); });
}
template <typename K, typename O, typename F>
bool for_all(const t<K, O>& s, F&& f) {
    return !exists(s, [&f](const K& k) { return !f(k); });
}
template <typename K, typename O, typename F>
int64_t count(const t<K, O>& s, F&& f) {
    return fold(s, int64_t{0}, [&f](int64_t n, const K& k) { return f(k) ? n + 1 : n; });
}
// The first present result of f in iteration order.
template <typename K, typename O, typename F>
auto find_map(const t<K, O>& s, F&& f) -> std::decay_t<std::invoke_result_t<F&, const K&>> {
    std::decay_t<std::invoke_result_t<F&, const K&>> found;
    Plinth_hashtbl::existsi(s, [&](const K& k, const unit&) {
        found = f(k);
        return found.has_value();
    });
    return found;
}
template <typename K, typename O, typename F>
std::optional<K> find(const t<K, O>& s, F&& f) {
    return find_map(s, [&f](const K& k) { return f(k) ? std::optional<K>(k) : std::nullopt; });
}
// The elements in the reverse of iteration order.
template <typename K, typename O>
std::vector<K> to_list(const t<K, O>& s) {
    return Plinth_hashtbl::keys(s);
}
template <typename K, typename O>
std::vector<K> to_array(const t<K, O>& s) {
    return to_list(s);
}
template <typename K, typename O>
bool mem(const t<K, O>& s, const std::type_identity_t<K>& x) {
    return Plinth_hashtbl::mem(s, x);
}
template <typename K, typename O>
t<K, O> copy(const t<K, O>& s) {
    return Plinth_hashtbl::copy(s);
}
// `Ok` after adding an absent element; the error "element already exists" when present.
template <typename K, typename O>
Or_error::t<unit> strict_add(t<K, O>& s, std::type_identity_t<K> x) {
    if (mem(s, x)) {
        return Or_error::error_string("element already exists");
    }
    add(s, std::move(x));
    return Result::Ok(unit());
}
// As `strict_add`, raising the error as `Info::Exn`.
template <typename K, typename O>
void strict_add_exn(t<K, O>& s, std::type_identity_t<K> x) {
    Or_error::ok_exn(strict_add(s, std::move(x)));
}
template <typename K, typename O>
void remove(t<K, O>& s, const std::type_identity_t<K>& x) {
    Plinth_hashtbl::remove(s, x);
}
// `Ok` after removing a present element; the error "element not in set" with the element
// when absent.
template <typename K, typename O>
Or_error::t<unit> strict_remove(t<K, O>& s, const std::type_identity_t<K>& x) {
    if (!mem(s, x)) {
        return Or_error::error("element not in set", K(x), s.hashable_->sexp_of_t);
    }
    remove(s, x);
    return Result::Ok(unit());
}
template <typename K, typename O>
void strict_remove_exn(t<K, O>& s, const std::type_identity_t<K>& x) {
    Or_error::ok_exn(strict_remove(s, x));
}
template <typename K, typename O>
void clear(t<K, O>& s) {
    Plinth_hashtbl::clear(s);
}
// Same count, and every element of `a` is in `b`.
template <typename K, typename O1, typename O2>
bool equal(const t<K, O1>& a, const t<K, O2>& b) {
    return Plinth_hashtbl::equal(a, b, [](const unit&, const unit&) { return true; });
}
template <typename K, typename O, typename F>
t<K, O> filter(const t<K, O>& s, F&& f) {
    return Plinth_hashtbl::filteri(
        s, [&f](const K& k, const unit&) { return static_cast<bool>(f(k)); });
}
// The elements of `a` that are not in `b` (tested with `b`'s record), with `a`'s record.
template <typename K, typename O, typename O2>
t<K, O> diff(const t<K, O>& a, const t<K, O2>& b) {
    return filter(a, [&b](const K& k) { return !mem(b, k); });
}
template <typename K, typename D, typename O>
t<K, O> of_hashtbl_keys(const Plinth_hashtbl::t<K, D, O>& tbl) {
    return Plinth_hashtbl::map(tbl, [](const D&) { return unit(); });
}
// Removes the elements for which f does not hold (decided before any removal).
template <typename K, typename O, typename F>
void filter_inplace(t<K, O>& s, F&& f) {
    Plinth_hashtbl::filteri_inplace(
        s, [&f](const K& k, const unit&) { return static_cast<bool>(f(k)); });
}

namespace Poly {
template <typename K>
t<K> create(create_options o = {}) {
    return Hash_set::create(Plinth_hashtbl::Hashable::structural<K>(), o);
}
template <typename K>
t<K> of_list(const std::vector<K>& l, create_options o = {}) {
    return Hash_set::of_list(Plinth_hashtbl::Hashable::structural<K>(), l, o);
}
template <typename K, typename Conv>
t<K> t_of_sexp(Conv&& elt_of_sexp, const parenlib::Sexp::t& s) {
    return Hash_set::t_of_sexp(Plinth_hashtbl::Hashable::structural<K>(), elt_of_sexp, s);
}
}  // namespace Poly

}  // namespace plinth::Hash_set
