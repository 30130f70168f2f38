#pragma once

// The bundle of everything hash-based for one key type, built from its key description
// (hashtbl_intf.hpp): the key's hash and comparison, its hashable record, and its own hash
// table, hash set, hash queue and hash heap instances. A module that describes a hashable type
// offers the bundle's members as its own:
//
//     using Int_hashable = plinth::Hashable::Make<Int_key>;
//     auto counts = Int_hashable::Table::create<int64_t>();
//
// Each of the four instances has its own record (same functions, distinct objects); the
// bundle's `hashable` is the table's.

#include <cstdint>

#include "base/plinth/lib/containers/hash_heap.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"

namespace plinth::Hashable {

namespace detail {
// The members both bundles share, over the table and hash-set instances `Tbl` and `Set`.
template <typename K, typename Tbl, typename Set>
struct bundle {
    using Key = K;
    static int64_t hash(const typename K::t& k) { return K::hash(k); }
    static const Plinth_hashtbl::Hashable::ptr<typename K::t>& hashable() {
        return Tbl::hashable();
    }
    using Table = Tbl;
    using Hash_set = Set;
    using Hash_queue = plinth::Hash_queue::Make<K>;
    using Hash_heap = plinth::Hash_heap::Make<K>;
};
}  // namespace detail

template <Plinth_hashtbl::Hashable::key_description K>
struct Make : detail::bundle<K, Plinth_hashtbl::Make<K>, plinth::Hash_set::Make<K>> {
    static int compare(const typename K::t& a, const typename K::t& b) { return K::compare(a, b); }
};

}  // namespace plinth::Hashable
