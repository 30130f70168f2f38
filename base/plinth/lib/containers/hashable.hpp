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

template <Plinth_hashtbl::Hashable::key_description K>
struct Make {
    using Key = K;
    static int64_t hash(const typename K::t& k) { return K::hash(k); }
    static int compare(const typename K::t& a, const typename K::t& b) { return K::compare(a, b); }
    static const Plinth_hashtbl::Hashable::ptr<typename K::t>& hashable() {
        return Plinth_hashtbl::Make<K>::hashable();
    }
    using Table = Plinth_hashtbl::Make<K>;
    using Hash_set = plinth::Hash_set::Make<K>;
    using Hash_queue = plinth::Hash_queue::Make<K>;
    using Hash_heap = plinth::Hash_heap::Make<K>;
};

}  // namespace plinth::Hashable
