#pragma once

// The groups of a key module, named from its key description (`using t`, and static
// `compare`, `hash`, `sexp_of_t`, `t_of_sexp`). Ordered: a `Comparable` bundle's comparisons,
// comparator, `Map` and `Set` (comparable.hpp, comparable_bin.hpp). Hashed: its hashable record
// with the Table type and the hash set, queue and heap instances, named here by type only:
// code that builds or walks those includes "hashtbl.hpp", "hash_set.hpp", "hash_queue.hpp" or
// "hash_heap.hpp", and code that reads or writes their binary forms "hashtbl_bin.hpp".

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_intf.hpp"

namespace plinth::Hash_set {
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make;
}  // namespace plinth::Hash_set

namespace plinth::Hash_set {
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make_binable;
}  // namespace plinth::Hash_set

namespace plinth::Hashtbl_bin {
template <typename Key, typename D>
struct Keyed;
}  // namespace plinth::Hashtbl_bin

namespace plinth::Hash_queue {
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make;
}  // namespace plinth::Hash_queue

namespace plinth::Hash_heap {
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make;
}  // namespace plinth::Hash_heap

namespace plinth::detail {

template <typename D>
struct keyed {
    template <typename V>
    using table = Plinth_hashtbl::t<typename D::t, V>;
    // One record per key type, shared by every table made from it.
    static const Plinth_hashtbl_intf::Hashable::ptr<typename D::t>& hashable() {
        static const auto record = Plinth_hashtbl_intf::Hashable::of_key<D>();
        return record;
    }
};

}  // namespace plinth::detail

// `hashable()` and the type `Table::t<V>` keyed by `D::t`; modules naming the same `D` share
// one record and one table type.
#define PLINTH_DETAIL_TABLES(D)                                                                    \
    inline const ::plinth::Plinth_hashtbl_intf::Hashable::ptr<D::t>& hashable() {                  \
        return ::plinth::detail::keyed<D>::hashable();                                             \
    }                                                                                              \
    namespace Table {                                                                              \
    template <typename V>                                                                          \
    using t = ::plinth::detail::keyed<D>::table<V>;                                                \
    }

// The hashable group of a key module: `hashable()` and `Table` as above, and `Hash_set`,
// `Hash_queue` and `Hash_heap`, the instances keyed by `D`.
#define PLINTH_HASHABLE(D)                                                                         \
    PLINTH_DETAIL_TABLES(D)                                                                        \
    using Hash_set = ::plinth::Hash_set::Make<D>;                                                  \
    using Hash_queue = ::plinth::Hash_queue::Make<D>;                                              \
    using Hash_heap = ::plinth::Hash_heap::Make<D>

// As `PLINTH_HASHABLE`, for a key with a binary form (the converters `D` carries, else
// `wirepack::Bin<D::t>`): the tables also have `Table::Bin_io<V>` and the hash set is
// `Hash_set::Make_binable<D>`, with `Bin_io`.
#define PLINTH_HASHABLE_BINABLE(D)                                                                 \
    PLINTH_DETAIL_TABLES(D)                                                                        \
    namespace Table {                                                                              \
    template <typename V>                                                                          \
    using Bin_io = ::plinth::Hashtbl_bin::Keyed<D, V>;                                             \
    }                                                                                              \
    using Hash_set = ::plinth::Hash_set::Make_binable<D>;                                          \
    using Hash_queue = ::plinth::Hash_queue::Make<D>;                                              \
    using Hash_heap = ::plinth::Hash_heap::Make<D>

// For a key module whose comparisons are its own functions: the comparator, `Map` and `Set` of
// its `description` and its hashable group.
#define PLINTH_KEYED_CONTAINERS()                                                                  \
    PLINTH_MAP_AND_SET(::plinth::Comparable::Map_and_set<description>);                            \
    PLINTH_HASHABLE(description)

// The same, with the binary forms of maps, sets, tables and hash sets.
#define PLINTH_KEYED_BINABLE_CONTAINERS()                                                          \
    PLINTH_MAP_AND_SET(::plinth::Comparable::Map_and_set_with_bin_io<description>);                \
    PLINTH_HASHABLE_BINABLE(description)
