#pragma once

// A bag: values added and later removed one by one through the handle that adding returned,
// each in constant time. It is the doubly linked list under a smaller signature: adding
// inserts at the front, so traversals see the value added last first.

#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/doubly_linked.hpp"

namespace plinth::Bag {

template <typename V>
using t = Doubly_linked::t<V>;

namespace Elt {
template <typename V>
using t = Doubly_linked::Elt::t<V>;
using Doubly_linked::Elt::equal;
using Doubly_linked::Elt::sexp_of_t;
using Doubly_linked::Elt::value;
}  // namespace Elt

using Doubly_linked::clear;
using Doubly_linked::count;
using Doubly_linked::exists;
using Doubly_linked::find;
using Doubly_linked::find_elt;
using Doubly_linked::find_map;
using Doubly_linked::fold;
using Doubly_linked::fold_elt;
using Doubly_linked::for_all;
using Doubly_linked::invariant;
using Doubly_linked::is_empty;
using Doubly_linked::iter;
using Doubly_linked::length;
using Doubly_linked::mem;
using Doubly_linked::of_list;
using Doubly_linked::remove;
using Doubly_linked::sexp_of_t;
using Doubly_linked::to_array;
using Doubly_linked::to_list;
using Doubly_linked::transfer;

template <typename V>
t<V> create() {
    return Doubly_linked::create<V>();
}
template <typename V>
Elt::t<V> add(t<V>& bag, V v) {
    return Doubly_linked::insert_first(bag, std::move(v));
}
template <typename V>
std::optional<Elt::t<V>> any_elt(const t<V>& bag) {
    return Doubly_linked::first_elt(bag);
}
template <typename V>
std::optional<V> remove_any(t<V>& bag) {
    return Doubly_linked::remove_first(bag);
}

// Removes the front value and hands it to `f`, until the bag is empty; values that `f` adds
// come next (last in, first out). Constant stack space.
template <typename V, typename F>
void until_empty(t<V>& bag, F&& f) {
    while (std::optional<V> v = remove_any(bag)) {
        f(std::move(*v));
    }
}

}  // namespace plinth::Bag
