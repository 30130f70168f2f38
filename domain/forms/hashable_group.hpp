#pragma once

// The hash group of a key module under the module's own names, as `PLINTH_COMPARABLE` offers
// its comparison group: `Hashable` is the bundle (`plinth::Hashable::Make` or `Make_binable`),
// and `hashable()`, `Table`, `Hash_set`, `Hash_queue` and `Hash_heap` are its own, so the
// module has one table type, the bundle's typed one.
//
//   TOLVAR_HASHABLE(plinth::Hashable::Make_binable<binable_description>);
//   auto tbl = Currency::Table::create<int64_t>();  // Currency::Table::Bin_io<int64_t>

#define TOLVAR_HASHABLE(B)                                                                         \
    using Hashable = B;                                                                            \
    inline const auto& hashable() {                                                                \
        return Hashable::hashable();                                                               \
    }                                                                                              \
    using Table = Hashable::Table;                                                                 \
    using Hash_set = Hashable::Hash_set;                                                           \
    using Hash_queue = Hashable::Hash_queue;                                                       \
    using Hash_heap = Hashable::Hash_heap
