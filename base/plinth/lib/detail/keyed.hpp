#pragma once

// The ordered containers of a key type, named from its key description (`using t`, and static
// `compare`, `hash`, `sexp_of_t`, `t_of_sexp`). Only the types are named here: code that
// builds or walks the maps and sets includes "base/plinth/lib/map.hpp" or "set.hpp".

#include "base/plinth/lib/comparator.hpp"

namespace plinth::Plinth_map {
template <typename K, typename V, typename W>
struct t;
}  // namespace plinth::Plinth_map

namespace plinth::Plinth_set {
template <typename E, typename W>
struct t;
}  // namespace plinth::Plinth_set

namespace plinth::detail {

template <typename D>
struct keyed {
    using witness = Comparator::Make<D>;
    template <typename V>
    using map = Plinth_map::t<typename D::t, V, witness>;
    using set = Plinth_set::t<typename D::t, witness>;
};

}  // namespace plinth::detail

// Declares, in a module's namespace, `comparator_witness`, `comparator()` and the types
// `Map::t<V>` and `Set::t` keyed by `description::t`.
#define PLINTH_KEYED_CONTAINERS()                                                                  \
    using comparator_witness = ::plinth::Comparator::Make<description>;                            \
    inline const ::plinth::Comparator::t<description::t, comparator_witness>& comparator() {       \
        return comparator_witness::comparator();                                                   \
    }                                                                                              \
    namespace Map {                                                                                \
    template <typename V>                                                                          \
    using t = ::plinth::detail::keyed<description>::map<V>;                                        \
    }                                                                                              \
    namespace Set {                                                                                \
    using t = ::plinth::detail::keyed<description>::set;                                           \
    }
