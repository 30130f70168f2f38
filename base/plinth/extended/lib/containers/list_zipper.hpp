#pragma once

// An immutable sequence with a cursor between two elements: the elements before the cursor,
// nearest first, and those after it, nearest first. Both are shared immutable lists, so an
// operation costs one record and at most one list cell, and old zippers stay valid for free.

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/utility/fqueue.hpp"

namespace plinth_extended::List_zipper {

// A shared immutable singly linked list.
template <typename T>
using list = plinth::Fqueue::detail::plist<T>;

template <typename T>
struct t {
    list<T> l;  // before the cursor; its head is the element just before it
    list<T> r;  // after the cursor; its head is the element just after it
};

// `before` and `after` in sequence order; the cursor between them.
template <typename T>
t<T> create(const std::vector<T>& before, const std::vector<T>& after) {
    list<T> l;
    for (const T& x : before) {
        l = l.cons(x);
    }
    return {std::move(l), list<T>::of_vector(after)};
}
// The element just before the cursor and the zipper without it.
template <typename T>
std::optional<std::pair<T, t<T>>> drop_before(const t<T>& z) {
    if (z.l.is_empty()) {
        return std::nullopt;
    }
    return std::pair<T, t<T>>{z.l.head(), {z.l.tail(), z.r}};
}
template <typename T>
std::optional<std::pair<T, t<T>>> drop_after(const t<T>& z) {
    if (z.r.is_empty()) {
        return std::nullopt;
    }
    return std::pair<T, t<T>>{z.r.head(), {z.l, z.r.tail()}};
}
// Everything before the cursor (nearest first) and the zipper without it.
template <typename T>
std::optional<std::pair<list<T>, t<T>>> drop_all_before(const t<T>& z) {
    if (z.l.is_empty()) {
        return std::nullopt;
    }
    return std::pair<list<T>, t<T>>{z.l, {list<T>(), z.r}};
}
template <typename T>
std::optional<std::pair<list<T>, t<T>>> drop_all_after(const t<T>& z) {
    if (z.r.is_empty()) {
        return std::nullopt;
    }
    return std::pair<list<T>, t<T>>{z.r, {z.l, list<T>()}};
}
template <typename T>
t<T> insert_before(const t<T>& z, std::type_identity_t<T> x) {
    return {z.l.cons(std::move(x)), z.r};
}
template <typename T>
t<T> insert_after(const t<T>& z, std::type_identity_t<T> x) {
    return {z.l, z.r.cons(std::move(x))};
}
// The cursor one element back.
template <typename T>
std::optional<t<T>> previous(const t<T>& z) {
    if (z.l.is_empty()) {
        return std::nullopt;
    }
    return t<T>{z.l.tail(), z.r.cons(z.l.head())};
}
template <typename T>
std::optional<t<T>> next(const t<T>& z) {
    if (z.r.is_empty()) {
        return std::nullopt;
    }
    return t<T>{z.l.cons(z.r.head()), z.r.tail()};
}
// `l` taken as it is, nearest first.
template <typename T>
t<T> replace_left(const t<T>& z, list<T> l) {
    return {std::move(l), z.r};
}
template <typename T>
t<T> replace_right(const t<T>& z, list<T> r) {
    return {z.l, std::move(r)};
}

}  // namespace plinth_extended::List_zipper
