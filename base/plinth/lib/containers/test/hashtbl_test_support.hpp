/*
 * Builds integer-to-string tables that share one hashable record.
 */
#pragma once

// The integer-keyed table that the hash table tests share.

#include <cstdint>
#include <string>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"

namespace plinth::test {

using int_table = Plinth_hashtbl::t<int64_t, std::string>;

inline const Plinth_hashtbl::Hashable::ptr<int64_t>& int_hashable() {
    // Kept in a static because each `of_key` call yields a different record, and `merge` throws on
    // tables whose records differ.
    static const Plinth_hashtbl::Hashable::ptr<int64_t> h =
        Plinth_hashtbl::Hashable::of_key<Int_key>();
    return h;
}

inline int_table make_int_table(Plinth_hashtbl::create_options o = {}) {
    return Plinth_hashtbl::create<int64_t, std::string>(int_hashable(), o);
}

}  // namespace plinth::test
