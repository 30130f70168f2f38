#pragma once

// The multi-binding hash table (`parenlib::Conv::hashtbl`, each key's bindings newest first) as
// the binary format sees it: its length counts every binding, its bindings are visited key by
// key, the visible one first, and a table is filled from (key, value) pairs with `add`.

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "base/sexp/conv/conv_hashtbl.hpp"

namespace wirepack::Common {

template <typename K, typename V>
using hashtbl = parenlib::Conv::hashtbl<K, V>;

// Adds the pairs in list order, each binding hiding the earlier ones of its key; returns h.
template <typename K, typename V>
hashtbl<K, V>& copy_htbl_list(hashtbl<K, V>& h, std::vector<std::pair<K, V>> l) {
    // Walked backwards, each key's new bindings come newest first; its older ones go after.
    hashtbl<K, V> added;
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
        added[std::move(it->first)].push_back(std::move(it->second));
    }
    for (auto& [key, values] : added) {
        std::vector<V>& old = h[key];
        std::move(old.begin(), old.end(), std::back_inserter(values));
        old = std::move(values);
    }
    return h;
}

namespace detail {
// The number of bindings, hidden ones included.
template <typename K, typename V>
int64_t htbl_length(const hashtbl<K, V>& h) {
    int64_t n = 0;
    for (const auto& binding : h) {
        n += static_cast<int64_t>(binding.second.size());
    }
    return n;
}
// f(key, value) for every binding, a key's visible binding first.
template <typename K, typename V, typename F>
void htbl_iter(const hashtbl<K, V>& h, F&& f) {
    for (const auto& [key, values] : h) {
        for (const V& value : values) {
            f(key, value);
        }
    }
}
// The table of pairs listed last read first: the pair read first of a key is the visible one.
template <typename K, typename V>
hashtbl<K, V> htbl_of_rev_list(std::vector<std::pair<K, V>> rev) {
    hashtbl<K, V> h;
    h.reserve(rev.size());
    copy_htbl_list(h, std::move(rev));
    return h;
}
}  // namespace detail

}  // namespace wirepack::Common
