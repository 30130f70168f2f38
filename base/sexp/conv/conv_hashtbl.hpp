#pragma once

// The converters of the multi-binding hash table: each key maps to its bindings, newest first.

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Conv {

// A hash table whose key may have several bindings: the vector holds them newest first, so
// `front()` is the visible one.
template <typename K, typename V>
using hashtbl = std::unordered_map<K, std::vector<V>>;
// One (key value) per binding, hidden ones included, in the reverse of the table's iteration
// order (a key's oldest binding first), so that reading it back hides them again; the value
// converted before the key.
template <typename FK, typename FV, typename K, typename V>
Sexp::t sexp_of_hashtbl(FK&& fk, FV&& fv, const hashtbl<K, V>& h);
// A list of (key value), bindings added in list order; "hashtbl_of_sexp: tuple list needed"
// (carrying the whole list), "hashtbl_of_sexp: list needed".
template <typename FK, typename FV>
auto hashtbl_of_sexp(FK&& fk, FV&& fv, const Sexp::t& s)
    -> hashtbl<decltype(fk(s)), decltype(fv(s))>;

// ---- implementation ----

template <typename FK, typename FV, typename K, typename V>
Sexp::t sexp_of_hashtbl(FK&& fk, FV&& fv, const hashtbl<K, V>& h) {
    std::vector<Sexp::t> items;
    for (const auto& [key, values] : h) {
        for (const V& value : values) {
            Sexp::t v = fv(value);
            Sexp::t k = fk(key);
            items.push_back(Sexp::list({std::move(k), std::move(v)}));
        }
    }
    std::reverse(items.begin(), items.end());
    return Sexp::list(std::move(items));
}

template <typename FK, typename FV>
auto hashtbl_of_sexp(FK&& fk, FV&& fv, const Sexp::t& s)
    -> hashtbl<decltype(fk(s)), decltype(fv(s))> {
    if (s.is_atom()) {
        detail::list_needed("hashtbl_of_sexp", s);
    }
    // Held, as in `list_of_sexp`.
    const Sexp::t held = s;
    hashtbl<decltype(fk(s)), decltype(fv(s))> h;
    for (const Sexp::t& x : held.items()) {
        if (x.is_atom() || x.items().size() != 2) {
            of_sexp_error("hashtbl_of_sexp: tuple list needed", held);
        }
        auto value = fv(x.items()[1]);
        auto key = fk(x.items()[0]);
        h[std::move(key)].push_back(std::move(value));
    }
    // Gathered oldest first; one reversal per key puts the newest in front.
    for (auto& binding : h) {
        std::reverse(binding.second.begin(), binding.second.end());
    }
    return h;
}

}  // namespace parenlib::Conv
