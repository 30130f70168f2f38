/*
 * Puts compile-time permissions in front of the base hash table without changing how it works. An
 * operation takes a handle, reaches the base table through `detail::storage` and forwards to the
 * base function of the same name; those that build a table pass the result to `detail::fresh`,
 * which wraps it in a new handle. The permission lives only in the handle's type and nothing is
 * checked at run time, so the parameter types of the functions are what keeps a reader from
 * writing.
 */
#pragma once

// Hash tables whose type carries an access permission, as the arrays of
// extended_array.hpp do: `read_only`, `read_write` or `immutable`, over the whole table (its
// keys and the data bound to them). An `any<K, D, P, O>` is a handle to a base hash table:
// copies of the handle share the table, `of_hashtbl` shares a base table held through a
// `std::shared_ptr`, and the operations that make a new table make a fresh one, whose
// permission the caller chooses (first template argument). Writers take `read_write` handles
// only; every handle converts to a `read_only` view of the same table.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/core/extended_array.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth_extended::Extended_hashtbl::Access_control {

using Extended_array::Access_control::immutable;
using Extended_array::Access_control::permission;
using Extended_array::Access_control::read_only;
using Extended_array::Access_control::read_write;

namespace detail {
// Declared ahead so that `any` can name it as a friend; its functions use `any` and follow the
// class.
struct access;
}

// The handle owns a share of the table, which lives as long as its last owner. There is no default
// constructor and the one taking a pointer is private, so a handle comes from another handle or
// through `detail::access`. Conversion goes only towards `read_only`; nothing turns such a view
// back into a writer. A moved-from handle holds no table and must not be passed to an operation.
template <typename K, typename D, permission P,
          typename O = plinth::Plinth_hashtbl::Hashable::by_record<K>>
class any {
public:
    // The `read_only` view of a handle of any permission.
    template <permission Q>
    requires std::same_as<P, read_only> &&(!std::same_as<Q, read_only>)
        any(const any<K, D, Q, O>& other)  // NOLINT(google-explicit-constructor)
        : table_(other.table_) {}

private:
    // Each permission makes a distinct class, so the converting constructor needs this friendship
    // to read `other.table_`.
    template <typename K2, typename D2, permission Q, typename O2>
    friend class any;
    friend struct detail::access;

    using table = plinth::Plinth_hashtbl::t<K, D, O>;
    // `t` must not be null: `access::table` dereferences it without a check.
    explicit any(std::shared_ptr<table> t) : table_(std::move(t)) {}
    std::shared_ptr<table> table_;
};

namespace detail {
// The table behind handles, for this module's operations only.
struct access {
    template <typename K, typename D, permission P, typename O>
    static plinth::Plinth_hashtbl::t<K, D, O>& table(const any<K, D, P, O>& a) {
        return *a.table_;
    }
    // `P` comes first because it cannot be deduced from the pointer; the caller names it and the
    // rest follows from `t`.
    template <permission P, typename K, typename D, typename O>
    static any<K, D, P, O> make(std::shared_ptr<plinth::Plinth_hashtbl::t<K, D, O>> t) {
        return any<K, D, P, O>(std::move(t));
    }
};
// Gives a mutable reference whatever the permission `P` is. A new operation that writes must
// therefore spell `read_write` in its parameter; written with a free `P`, it would let `read_only`
// and `immutable` handles through to the base function.
template <typename K, typename D, permission P, typename O>
plinth::Plinth_hashtbl::t<K, D, O>& storage(const any<K, D, P, O>& a) {
    return access::table(a);
}
// Moves a table held by value into shared ownership of its own. The returned handle is its sole
// owner, so `immutable` can be granted here: no `read_write` handle to this table exists.
template <permission R, typename K, typename D, typename O>
any<K, D, R, O> fresh(plinth::Plinth_hashtbl::t<K, D, O> tbl) {
    return access::make<R>(std::make_shared<plinth::Plinth_hashtbl::t<K, D, O>>(std::move(tbl)));
}
// Leaves out `immutable`: whoever else holds the base pointer can still change the table, so a
// shared table cannot promise to stay the same.
template <typename P>
concept shareable = std::same_as<P, read_write> || std::same_as<P, read_only>;
}  // namespace detail

// Shares the base table.
template <permission R, typename K, typename D, typename O>
requires detail::shareable<R> any<K, D, R, O>
of_hashtbl(std::shared_ptr<plinth::Plinth_hashtbl::t<K, D, O>> tbl) {
    return detail::access::make<R>(std::move(tbl));
}

// A handle of another permission fails to match and is rejected at compile time. The `const`
// covers the handle, not the table, and every handle sharing the table sees it emptied.
template <typename K, typename D, typename O>
void clear(const any<K, D, read_write, O>& a) {
    plinth::Plinth_hashtbl::clear(detail::storage(a));
}
// The caller names the new permission: `copy<immutable>(a)` takes a snapshot with a table of its
// own, which a later `set` on `a` does not reach.
template <permission R, typename K, typename D, permission P, typename O>
any<K, D, R, O> copy(const any<K, D, P, O>& a) {
    return detail::fresh<R>(plinth::Plinth_hashtbl::copy(detail::storage(a)));
}
// `Acc` is deduced from `init` alone, so `fold(a, 0, f)` returns an `int`; pass `int64_t{0}` for a
// 64-bit sum.
template <typename K, typename D, permission P, typename O, typename Acc, typename F>
Acc fold(const any<K, D, P, O>& a, Acc init, F&& f) {
    return plinth::Plinth_hashtbl::fold(detail::storage(a), std::move(init), std::forward<F>(f));
}
template <typename K, typename D, permission P, typename O, typename F>
void iter(const any<K, D, P, O>& a, F&& f) {
    plinth::Plinth_hashtbl::iter(detail::storage(a), std::forward<F>(f));
}
template <typename K, typename D, permission P, typename O, typename F>
bool existsi(const any<K, D, P, O>& a, F&& f) {
    return plinth::Plinth_hashtbl::existsi(detail::storage(a), std::forward<F>(f));
}
template <typename K, typename D, permission P, typename O, typename F>
bool exists(const any<K, D, P, O>& a, F&& f) {
    return plinth::Plinth_hashtbl::exists(detail::storage(a), std::forward<F>(f));
}
template <typename K, typename D, permission P, typename O>
int64_t length(const any<K, D, P, O>& a) {
    return plinth::Plinth_hashtbl::length(detail::storage(a));
}
template <typename K, typename D, permission P, typename O>
bool is_empty(const any<K, D, P, O>& a) {
    return plinth::Plinth_hashtbl::is_empty(detail::storage(a));
}
// `type_identity_t` keeps `key` out of deduction, so `K` comes from the handle and the argument
// converts to it: a string literal works for a `std::string` key. The other operations taking a
// key or data rely on the same.
template <typename K, typename D, permission P, typename O>
bool mem(const any<K, D, P, O>& a, const std::type_identity_t<K>& key) {
    return plinth::Plinth_hashtbl::mem(detail::storage(a), key);
}
template <typename K, typename D, typename O>
void remove(const any<K, D, read_write, O>& a, const std::type_identity_t<K>& key) {
    plinth::Plinth_hashtbl::remove(detail::storage(a), key);
}
// Matches only tables whose data is a `std::vector`; `V` is its element type.
template <typename K, typename V, typename O>
void remove_one(const any<K, std::vector<V>, read_write, O>& a,
                const std::type_identity_t<K>& key) {
    plinth::Plinth_hashtbl::remove_one(detail::storage(a), key);
}
// Key and data are taken by value and moved on, so a caller done with them can move them in and
// spare a copy.
template <typename K, typename D, typename O>
void set(const any<K, D, read_write, O>& a, std::type_identity_t<K> key,
         std::type_identity_t<D> data) {
    plinth::Plinth_hashtbl::set(detail::storage(a), std::move(key), std::move(data));
}
// `set` under its second name.
template <typename K, typename D, typename O>
void store(const any<K, D, read_write, O>& a, std::type_identity_t<K> key,
           std::type_identity_t<D> data) {
    plinth::Plinth_hashtbl::store(detail::storage(a), std::move(key), std::move(data));
}
// Tells the outcome by its return value, where `set` and `add_exn` return nothing.
template <typename K, typename D, typename O>
plinth::Plinth_hashtbl::add_result add(const any<K, D, read_write, O>& a,
                                       std::type_identity_t<K> key, std::type_identity_t<D> data) {
    return plinth::Plinth_hashtbl::add(detail::storage(a), std::move(key), std::move(data));
}
template <typename K, typename D, typename O>
void add_exn(const any<K, D, read_write, O>& a, std::type_identity_t<K> key,
             std::type_identity_t<D> data) {
    plinth::Plinth_hashtbl::add_exn(detail::storage(a), std::move(key), std::move(data));
}
template <typename K, typename D, typename O, typename F>
void change(const any<K, D, read_write, O>& a, const std::type_identity_t<K>& key, F&& f) {
    plinth::Plinth_hashtbl::change(detail::storage(a), key, std::forward<F>(f));
}
// `data` is a single element, not a vector.
template <typename K, typename V, typename O>
void add_multi(const any<K, std::vector<V>, read_write, O>& a, const std::type_identity_t<K>& key,
               std::type_identity_t<V> data) {
    plinth::Plinth_hashtbl::add_multi(detail::storage(a), key, std::move(data));
}
// The result type is left to `auto` because `f` decides the data type of the new table. `R` is
// given by the caller, as in `map<read_only>(a, f)`.
template <permission R, typename K, typename D, permission P, typename O, typename F>
auto map(const any<K, D, P, O>& a, F&& f) {
    return detail::fresh<R>(plinth::Plinth_hashtbl::map(detail::storage(a), std::forward<F>(f)));
}
template <permission R, typename K, typename D, permission P, typename O, typename F>
auto mapi(const any<K, D, P, O>& a, F&& f) {
    return detail::fresh<R>(plinth::Plinth_hashtbl::mapi(detail::storage(a), std::forward<F>(f)));
}
template <permission R, typename K, typename D, permission P, typename O, typename F>
auto filter_map(const any<K, D, P, O>& a, F&& f) {
    return detail::fresh<R>(
        plinth::Plinth_hashtbl::filter_map(detail::storage(a), std::forward<F>(f)));
}
template <permission R, typename K, typename D, permission P, typename O, typename F>
auto filter_mapi(const any<K, D, P, O>& a, F&& f) {
    return detail::fresh<R>(
        plinth::Plinth_hashtbl::filter_mapi(detail::storage(a), std::forward<F>(f)));
}
// The predicate only selects bindings, so key type, data type and `O` carry over and the result
// type can be spelled out.
template <permission R, typename K, typename D, permission P, typename O, typename F>
any<K, D, R, O> filter(const any<K, D, P, O>& a, F&& f) {
    return detail::fresh<R>(plinth::Plinth_hashtbl::filter(detail::storage(a), std::forward<F>(f)));
}
template <permission R, typename K, typename D, permission P, typename O, typename F>
any<K, D, R, O> filteri(const any<K, D, P, O>& a, F&& f) {
    return detail::fresh<R>(
        plinth::Plinth_hashtbl::filteri(detail::storage(a), std::forward<F>(f)));
}
// Binds `default_()` when the key is absent, so it writes.
template <typename K, typename D, typename O, typename F>
D find_or_add(const any<K, D, read_write, O>& a, const std::type_identity_t<K>& key, F&& default_) {
    // The data comes back by value, so assigning to the result does not change the binding.
    return plinth::Plinth_hashtbl::find_or_add(detail::storage(a), key, std::forward<F>(default_));
}
template <typename K, typename D, permission P, typename O>
std::optional<D> find(const any<K, D, P, O>& a, const std::type_identity_t<K>& key) {
    return plinth::Plinth_hashtbl::find(detail::storage(a), key);
}
// Unlike `find`, returns a reference, which lasts only as long as the binding and the table.
// Removing the key or clearing the table through any handle ends it, and so does the death of the
// last owner: with `find_exn(copy<immutable>(a), key)` it dangles after the statement.
template <typename K, typename D, permission P, typename O>
const D& find_exn(const any<K, D, P, O>& a, const std::type_identity_t<K>& key) {
    return plinth::Plinth_hashtbl::find_exn(detail::storage(a), key);
}
template <typename K, typename D, permission P, typename O, typename F>
void iter_vals(const any<K, D, P, O>& a, F&& f) {
    plinth::Plinth_hashtbl::iter_vals(detail::storage(a), std::forward<F>(f));
}
// Only the key type must agree; data types, permissions and `O` may differ between the two tables.
template <permission R, typename K, typename D1, typename D2, permission P1, permission P2,
          typename O1, typename O2, typename F>
auto merge(const any<K, D1, P1, O1>& t1, const any<K, D2, P2, O2>& t2, F&& f) {
    return detail::fresh<R>(plinth::Plinth_hashtbl::merge(detail::storage(t1), detail::storage(t2),
                                                          std::forward<F>(f)));
}
// Writes into `dst` only; the source may have any permission.
template <typename K, typename D1, typename D2, permission P, typename O1, typename O2, typename F>
void merge_into(const any<K, D1, P, O1>& src, const any<K, D2, read_write, O2>& dst, F&& f) {
    // Works on a table that already exists, so there is no `R` to choose, and every handle sharing
    // `dst` sees the result.
    plinth::Plinth_hashtbl::merge_into(detail::storage(src), detail::storage(dst),
                                       std::forward<F>(f));
}
// The vector is separate from the table, so a caller may loop over it and `remove` keys from `a`
// meanwhile.
template <typename K, typename D, permission P, typename O>
std::vector<K> keys(const any<K, D, P, O>& a) {
    return plinth::Plinth_hashtbl::keys(detail::storage(a));
}
template <typename K, typename D, permission P, typename O>
std::vector<D> data(const any<K, D, P, O>& a) {
    return plinth::Plinth_hashtbl::data(detail::storage(a));
}
// Changes the shared table itself, where `filter` leaves it and builds another.
template <typename K, typename D, typename O, typename F>
void filter_inplace(const any<K, D, read_write, O>& a, F&& f) {
    plinth::Plinth_hashtbl::filter_inplace(detail::storage(a), std::forward<F>(f));
}
template <typename K, typename D, typename O, typename F>
void filteri_inplace(const any<K, D, read_write, O>& a, F&& f) {
    plinth::Plinth_hashtbl::filteri_inplace(detail::storage(a), std::forward<F>(f));
}
// Permissions and `O` may differ, so an `immutable` snapshot can be compared with the `read_write`
// table it came from.
template <typename K, typename D, permission P1, permission P2, typename O1, typename O2,
          typename Eq>
bool equal(const any<K, D, P1, O1>& t1, const any<K, D, P2, O2>& t2, Eq&& data_equal) {
    return plinth::Plinth_hashtbl::equal(detail::storage(t1), detail::storage(t2),
                                         std::forward<Eq>(data_equal));
}
template <typename K, typename D, permission P, typename O>
std::vector<std::pair<K, D>> to_alist(const any<K, D, P, O>& a) {
    return plinth::Plinth_hashtbl::to_alist(detail::storage(a));
}
// The data type is fixed to `int64_t`; a table of `int` does not match.
template <typename K, typename O>
void incr(const any<K, int64_t, read_write, O>& a, const std::type_identity_t<K>& key,
          int64_t by = 1) {
    plinth::Plinth_hashtbl::incr(detail::storage(a), key, by);
}

namespace detail {
// The polymorphic table's binary form; readers make a fresh table.
template <typename K, typename D, permission P>
struct form {
    using value_type = any<K, D, P>;
    using Poly = plinth::Hashtbl_bin::Poly<K, D>;
    // `value_type` leaves `O` at its default, so a table with another `O` has no binary form here.
    static constexpr std::string_view name = "t";
    // Must agree with `write` on the byte count; both hand the same table to the same `Poly`.
    static int64_t size(const value_type& v) { return Poly::bin_size_t(detail::storage(v)); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& v) {
        return Poly::bin_write_t_(p, e, detail::storage(v));
    }
    // As in the two readers below, the base reader first yields a whole table and only then is it
    // wrapped; if it throws, no handle is made.
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return fresh<P>(Poly::bin_read_t_(c, e));
    }
    static value_type read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash) {
        return fresh<P>(Poly::bin_read_t__(c, e, hash));
    }
    static value_type safe_read(const wirepack::Common::buf& b, wirepack::Common::pos_ref p) {
        return fresh<P>(Poly::bin_read_t(b, p));
    }
};
}  // namespace detail

// The handle types of each permission, with the polymorphic table's forms: the list of
// (key data) pairs, and the binding count then each key and data. Readers build a fresh table
// that hashes and compares its keys structurally. The key's converter comes first.
#define PLINTH_EXTENDED_HASHTBL_PERMISSION(PERM)                                                   \
    template <typename K, typename D>                                                              \
    using t = any<K, D, PERM>;                                                                     \
    template <typename K, typename D, typename O, typename KeyConv, typename DataConv>             \
    parenlib::Sexp::t sexp_of_t(KeyConv&& sexp_of_key, DataConv&& sexp_of_data,                    \
                                const any<K, D, PERM, O>& a) {                                     \
        return plinth::Plinth_hashtbl::sexp_of_t(std::forward<KeyConv>(sexp_of_key),               \
                                                 std::forward<DataConv>(sexp_of_data),             \
                                                 detail::storage(a));                              \
    }                                                                                              \
    template <typename K, typename KeyConv, typename DataConv>                                     \
    auto t_of_sexp(KeyConv&& key_of_sexp, DataConv&& data_of_sexp, const parenlib::Sexp::t& s) {   \
        return detail::fresh<PERM>(plinth::Plinth_hashtbl::Poly::t_of_sexp<K>(                     \
            std::forward<KeyConv>(key_of_sexp), std::forward<DataConv>(data_of_sexp), s));         \
    }                                                                                              \
    template <typename K, typename D>                                                              \
    using Bin_io = wirepack::Binable::S<any<K, D, PERM>, detail::form<K, D, PERM>>;

namespace Immutable {
// One namespace per permission, because `t_of_sexp` cannot deduce the permission from its
// arguments: the namespace chooses it, and `K` is named by the caller.
PLINTH_EXTENDED_HASHTBL_PERMISSION(immutable)
}
namespace Read_only {
// `sexp_of_t` here does not accept a `read_write` handle as it is, since template deduction
// ignores conversions; convert it first, as in `Read_only::t<K, D>(a)`.
PLINTH_EXTENDED_HASHTBL_PERMISSION(read_only)
}
namespace Read_write {
// A table read here is fresh, so writing to it affects no table that existed before.
PLINTH_EXTENDED_HASHTBL_PERMISSION(read_write)
}
#undef PLINTH_EXTENDED_HASHTBL_PERMISSION

}  // namespace plinth_extended::Extended_hashtbl::Access_control
