#pragma once

// Version 1 of the S-expression and binary forms of ordered sets and maps, hash tables and
// hash sets, frozen so that stored or sent containers stay readable. Each `V1<D>` is the
// ordinary container of the description D (`using t`, `compare`, `t_of_sexp`, `sexp_of_t`,
// `hash` for the hash-based kinds, and a binary form) seen through its converters only.
//
// The hash-based forms follow the table's iteration order, so they depend on the hash function
// and the bucket count; `hash_version` names the hash generation in force.

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Stable_containers {

enum class hash_version_t { Hash_v1, Hash_v2 };
hash_version_t hash_version();

namespace Set {
// (e1 e2 ...) in increasing order; the count, then the elements in that order.
template <typename D>
struct V1 {
    using Set = Plinth_set::Make<D>;
    using t = typename Set::t;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Set::t_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return Set::sexp_of_t(s); }
    using Bin_io = wirepack::Binable::S<t>;
};
}  // namespace Set

namespace Map {
// ((k v) ...) in increasing key order; the count, then each key and value in that order.
template <typename D>
struct V1 {
    using Map = Plinth_map::Make<D>;
    template <typename V>
    using t = typename Map::template t<V>;
    template <typename RV>
    static auto t_of_sexp(RV&& data_of_sexp, const parenlib::Sexp::t& s) {
        return Map::t_of_sexp(std::forward<RV>(data_of_sexp), s);
    }
    template <typename FV, typename V>
    static parenlib::Sexp::t sexp_of_t(FV&& sexp_of_data, const t<V>& m) {
        return Map::sexp_of_t(std::forward<FV>(sexp_of_data), m);
    }
    template <typename V>
    using Bin_io = wirepack::Binable::S<t<V>>;
};
}  // namespace Map

namespace Hashtbl {
// ((k d) ...) in the reverse of the iteration order; the count, then each key and data in
// iteration order.
template <typename D>
struct V1 {
    using Table = Plinth_hashtbl::Make<D>;
    template <typename V>
    using t = typename Table::template t<V>;
    template <typename RV>
    static auto t_of_sexp(RV&& data_of_sexp, const parenlib::Sexp::t& s) {
        return Table::t_of_sexp(std::forward<RV>(data_of_sexp), s);
    }
    template <typename FV, typename V>
    static parenlib::Sexp::t sexp_of_t(FV&& sexp_of_data, const t<V>& tbl) {
        return Table::sexp_of_t(std::forward<FV>(sexp_of_data), tbl);
    }
    template <typename V>
    using Bin_io = Hashtbl_bin::Make<D, V>;
};
}  // namespace Hashtbl

namespace Hash_set {
// (e ...) in the reverse of the iteration order; the count, then the elements in iteration
// order.
template <typename D>
struct V1 {
    using Set = plinth::Hash_set::Make<D>;
    using t = typename Set::t;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Set::t_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return Set::sexp_of_t(s); }
    using Bin_io = Hashtbl_bin::Set<D>;
};
}  // namespace Hash_set

}  // namespace plinth::Stable_containers
