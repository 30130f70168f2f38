#pragma once

// The groups of a key module, named from its key description (`using t`, and static
// `compare`, `hash`, `sexp_of_t`, `t_of_sexp`). Ordered: a `Comparable` bundle's comparisons,
// comparator, `Map` and `Set` (comparable.hpp, comparable_bin.hpp). Hashed: its hashable record
// and the table, hash set, queue and heap instances, named here only: code that creates
// tables or hash sets includes "hashtbl.hpp", code that walks a set "hash_set.hpp", code that
// builds or walks queues or heaps "hash_queue.hpp" or "hash_heap.hpp", and code that reads or
// writes their binary forms "hashtbl_bin.hpp".

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_intf.hpp"

namespace plinth::Hashtbl_bin {
template <typename Key, typename D>
struct Keyed;
template <typename Key>
struct Set;
}  // namespace plinth::Hashtbl_bin

namespace plinth::Hash_set {
// `Make<Key>`, and the form of its sets: `Bin_io` (hashtbl_bin.hpp).
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make_binable : Make<Key> {
    using Bin_io = Hashtbl_bin::Set<Key>;
};
}  // namespace plinth::Hash_set

namespace plinth::Hash_queue {
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make;
}  // namespace plinth::Hash_queue

namespace plinth::Hash_heap {
template <Plinth_hashtbl_intf::Hashable::key_description Key>
struct Make;
}  // namespace plinth::Hash_heap

namespace plinth::detail {

// A key module's table instance: its tables are `by_record`, so modules naming the same `D`
// share one record and one table type.
template <typename D>
using keyed =
    Plinth_hashtbl::detail::Creators<D, Plinth_hashtbl_intf::Hashable::by_record<typename D::t>>;

// The same, with its tables' binary form `Bin_io<V>` (hashtbl_bin.hpp), which reads into a
// table of the module's record.
template <typename D>
struct keyed_binable : keyed<D> {
    template <typename V>
    using Bin_io = Hashtbl_bin::Keyed<D, V>;
};

}  // namespace plinth::detail

// The hashable group of a key module made from `D`, whose table instance is `TABLE` and hash set
// instance `HASH_SET`: `hashable()` (the table instance's record), `Table`, `Hash_set`,
// `Hash_queue` and `Hash_heap`.
#define PLINTH_DETAIL_HASHABLE(D, TABLE, HASH_SET)                                                 \
    inline const ::plinth::Plinth_hashtbl_intf::Hashable::ptr<D::t>& hashable() {                  \
        return TABLE::hashable();                                                                  \
    }                                                                                              \
    using Table = TABLE;                                                                           \
    using Hash_set = HASH_SET;                                                                     \
    using Hash_queue = ::plinth::Hash_queue::Make<D>;                                              \
    using Hash_heap = ::plinth::Hash_heap::Make<D>

// The hashable group of a key module: `Table` is the whole table instance (its type `t<V>`, and
// with "hashtbl.hpp" its creators and converters), and `Hash_set`, `Hash_queue` and `Hash_heap`
// are the instances keyed by `D`.
#define PLINTH_HASHABLE(D)                                                                         \
    PLINTH_DETAIL_HASHABLE(D, ::plinth::detail::keyed<D>, ::plinth::Hash_set::Make<D>)

// As `PLINTH_HASHABLE`, for a key with a binary form (the converters `D` carries, else
// `wirepack::Bin<D::t>`): the table instance also has `Table::Bin_io<V>` and the hash set is
// `Hash_set::Make_binable<D>`, with `Bin_io`.
#define PLINTH_HASHABLE_BINABLE(D)                                                                 \
    PLINTH_DETAIL_HASHABLE(D, ::plinth::detail::keyed_binable<D>,                                  \
                           ::plinth::Hash_set::Make_binable<D>)

// For a key module whose comparisons are its own functions: the comparator, `Map` and `Set` of
// its `description` and its hashable group.
#define PLINTH_KEYED_CONTAINERS()                                                                  \
    PLINTH_MAP_AND_SET(::plinth::Comparable::Map_and_set<description>);                            \
    PLINTH_HASHABLE(description)

// The same, with the binary forms of maps, sets, tables and hash sets.
#define PLINTH_KEYED_BINABLE_CONTAINERS()                                                          \
    PLINTH_MAP_AND_SET(::plinth::Comparable::Map_and_set_with_bin_io<description>);                \
    PLINTH_HASHABLE_BINABLE(description)
