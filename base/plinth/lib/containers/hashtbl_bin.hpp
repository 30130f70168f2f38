#pragma once

// Binary forms of hash tables and hash sets: the count, then the bindings (key then data) or
// the elements in iteration order. A table's type does not say which hashable record it uses,
// so each instance names its form: `Hashtbl_bin::Poly<K, D>` (`Plinth_hashtbl::Poly::Bin_io`)
// and `Hashtbl_bin::Make<Key, D>` for tables, `Hashtbl_bin::Keyed<Key, D>` for a key module's
// `Table::t<D>` (made from its shared record), `Hashtbl_bin::Set<Key>` for the hash sets of
// `Hash_set::Make<Key>`.
// `Plinth_hashtbl::Make_binable`, `Hash_set::Make_binable` and `Hashable::Make_binable` are
// the instances of a key with a binary form that carry theirs. A described key is written with
// the binary converters its description carries, else in its type's own form.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/detail/key_form.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth::Hashtbl_bin {

namespace detail {
// The initial size of a table read from `n` announced bindings: the count is trusted only as
// far as a modest table, which grows as bindings arrive.
inline int64_t initial_size(int64_t n) {
    return std::clamp<int64_t>(n, 1, int64_t{1} << 16);
}

// A table whose record is `Hashable()`, reached through `ops`, whose keys are in `key_form`
// and whose repeated keys fail with `Duplicate()`.
template <typename K, typename D, typename Records>
struct table_description {
    using t = Plinth_hashtbl::t<K, D, typename Records::ops>;
    using El = wirepack::Form::pair<typename Records::key_form, wirepack::Bin<D>>;
    static constexpr std::string_view module_name = "Plinth_hashtbl";
    static int64_t length(const t& tbl) { return Plinth_hashtbl::length(tbl); }
    template <typename F>
    static void iter(const t& tbl, F f) {
        Plinth_hashtbl::iter(tbl, [&](const K& k, const D& d) { f(std::pair<K, D>(k, d)); });
    }
    static t init(int64_t n) {
        return Plinth_hashtbl::create<K, D, typename Records::ops>(
            Records::hashable(), {.allow_growth = true, .size = initial_size(n)});
    }
    static t insert(t tbl, std::pair<K, D> kv, int64_t) {
        if (Plinth_hashtbl::add(tbl, kv.first, std::move(kv.second)) ==
            Plinth_hashtbl::add_result::Duplicate) {
            Records::duplicate(kv.first);
        }
        return tbl;
    }
    static t finish(t tbl) { return tbl; }
};

template <typename K>
struct poly_records {
    using ops = Plinth_hashtbl::Hashable::by_record<K>;
    using key_form = wirepack::Bin<K>;
    static const Plinth_hashtbl::Hashable::ptr<K>& hashable() {
        return Plinth_hashtbl::Poly::hashable<K>();
    }
    [[noreturn]] static void duplicate(const K&) {
        throw parenlib::Failure("Plinth_hashtbl.bin_read_t_: duplicate key");
    }
};
// The tables of `Instance` (a `Plinth_hashtbl::detail::Creators`), whose keys are in their
// description's form.
template <typename Key, typename Instance>
struct instance_records : Instance {
    using key_form = Bin_forms::described_form<Key>;
    [[noreturn]] static void duplicate(const typename Key::t& k) {
        Error::failwiths("Hashtbl.bin_read_t: duplicate key", k, Key::sexp_of_t);
    }
};
// The form of the tables of data `D` of `Instance`.
template <typename Key, typename Instance, typename D>
using instance_form =
    wirepack::Binable::S<typename Instance::template t<D>,
                         wirepack::Utils::Make_iterable_binable<table_description<
                             typename Key::t, D, instance_records<Key, Instance>>>>;

template <typename Key>
struct set_description {
    using K = typename Key::t;
    using t = typename Hash_set::Make<Key>::t;
    using El = Bin_forms::described_form<Key>;
    static constexpr std::string_view module_name = "Plinth.Hash_set";
    static int64_t length(const t& s) { return Plinth_hashtbl::length(s); }
    template <typename F>
    static void iter(const t& s, F f) {
        Hash_set::iter(s, f);
    }
    static t init(int64_t n) {
        return Hash_set::Make<Key>::create({.allow_growth = true, .size = initial_size(n)});
    }
    static t insert(t s, K x, int64_t) {
        Hash_set::add(s, std::move(x));
        return s;
    }
    static t finish(t s) { return s; }
};
}  // namespace detail

template <typename K, typename D>
using Poly = wirepack::Binable::S<Plinth_hashtbl::t<K, D>,
                                  wirepack::Utils::Make_iterable_binable<
                                      detail::table_description<K, D, detail::poly_records<K>>>>;
template <typename Key, typename D>
using Make = detail::instance_form<Key, Plinth_hashtbl::Make<Key>, D>;
// Classes rather than aliases, so that key modules can name them before they are defined.
template <typename Key, typename D>
struct Keyed : detail::instance_form<Key, plinth::detail::keyed<Key>, D> {};
template <typename Key>
struct Set
    : wirepack::Binable::S<typename Hash_set::Make<Key>::t,
                           wirepack::Utils::Make_iterable_binable<detail::set_description<Key>>> {};

}  // namespace plinth::Hashtbl_bin

namespace plinth::Plinth_hashtbl {
namespace Poly {
template <typename K, typename D>
using Bin_io = Hashtbl_bin::Poly<K, D>;
}  // namespace Poly

// `Make<Key>`, and the form of its tables of data `D`: `Bin_io<D>`.
template <Hashable::key_description Key>
struct Make_binable : Make<Key> {
    template <typename D>
    using Bin_io = Hashtbl_bin::Make<Key, D>;
};
}  // namespace plinth::Plinth_hashtbl

namespace plinth::Hashable {
// The bundle whose table and hash set carry their binary forms; unlike `Make<K>`, it has no
// `compare`.
template <Plinth_hashtbl::Hashable::key_description K>
struct Make_binable
    : detail::bundle<K, Plinth_hashtbl::Make_binable<K>, plinth::Hash_set::Make_binable<K>> {};
}  // namespace plinth::Hashable
