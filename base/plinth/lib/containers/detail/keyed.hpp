#pragma once

// The containers of a key type, named from its key description (`using t`, and static
// `compare`, `hash`, `sexp_of_t`, `t_of_sexp`): its comparator with the Map and Set types, and
// its hashable record with the Table type and the hash set, queue and heap instances. Only the
// types are named here: code that builds or walks the containers includes "map.hpp",
// "set.hpp", "hashtbl.hpp", "hash_set.hpp", "hash_queue.hpp" or "hash_heap.hpp", and code
// that reads or writes the binary forms of tables and hash sets "hashtbl_bin.hpp".

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/hashtbl_intf.hpp"

namespace plinth::Plinth_map {
template <typename K, typename V, typename W>
struct t;
}  // namespace plinth::Plinth_map

namespace plinth::Plinth_set {
template <typename E, typename W>
struct t;
}  // namespace plinth::Plinth_set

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
    using witness = Comparator::Make<D>;
    template <typename V>
    using map = Plinth_map::t<typename D::t, V, witness>;
    using set = Plinth_set::t<typename D::t, witness>;
    template <typename V>
    using table = Plinth_hashtbl::t<typename D::t, V>;
    // One record per key type, shared by every table made from it.
    static const Plinth_hashtbl_intf::Hashable::ptr<typename D::t>& hashable() {
        static const auto record = Plinth_hashtbl_intf::Hashable::of_key<D>();
        return record;
    }
};

}  // namespace plinth::detail

// Declares, in a module's namespace, `comparator_witness`, `comparator()` and the types
// `Map::t<V>` and `Set::t` keyed by `D::t` in `D`'s order and key S-expression form.
#define PLINTH_ORDERED_CONTAINERS(D)                                                               \
    using comparator_witness = ::plinth::Comparator::Make<D>;                                      \
    inline const ::plinth::Comparator::t<D::t, comparator_witness>& comparator() {                 \
        return comparator_witness::comparator();                                                   \
    }                                                                                              \
    namespace Map {                                                                                \
    template <typename V>                                                                          \
    using t = ::plinth::detail::keyed<D>::map<V>;                                                  \
    }                                                                                              \
    namespace Set {                                                                                \
    using t = ::plinth::detail::keyed<D>::set;                                                     \
    }

// Declares, in a module's namespace, `hashable()` and the type `Table::t<V>` keyed by `D::t`.
// Modules naming the same `D` share one record and one table type.
#define PLINTH_HASHED_CONTAINERS(D)                                                                \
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
    PLINTH_HASHED_CONTAINERS(D)                                                                    \
    using Hash_set = ::plinth::Hash_set::Make<D>;                                                  \
    using Hash_queue = ::plinth::Hash_queue::Make<D>;                                              \
    using Hash_heap = ::plinth::Hash_heap::Make<D>

// As `PLINTH_HASHABLE`, for a key with a binary form (the converters `D` carries, else
// `wirepack::Bin<D::t>`): the tables also have `Table::Bin_io<V>` and the hash set is
// `Hash_set::Make_binable<D>`, with `Bin_io`.
#define PLINTH_HASHABLE_BINABLE(D)                                                                 \
    PLINTH_HASHED_CONTAINERS(D)                                                                    \
    namespace Table {                                                                              \
    template <typename V>                                                                          \
    using Bin_io = ::plinth::Hashtbl_bin::Keyed<D, V>;                                             \
    }                                                                                              \
    using Hash_set = ::plinth::Hash_set::Make_binable<D>;                                          \
    using Hash_queue = ::plinth::Hash_queue::Make<D>;                                              \
    using Hash_heap = ::plinth::Hash_heap::Make<D>

// The ordered and the hashable group, from the module's own `description`.
#define PLINTH_KEYED_CONTAINERS()                                                                  \
    PLINTH_ORDERED_CONTAINERS(description)                                                         \
    PLINTH_HASHABLE(description)

// The same, with the binary forms of tables and hash sets.
#define PLINTH_KEYED_BINABLE_CONTAINERS()                                                          \
    PLINTH_ORDERED_CONTAINERS(description)                                                         \
    PLINTH_HASHABLE_BINABLE(description)
