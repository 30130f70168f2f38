#pragma once

// An immutable ordered map from a key to the list of values added under it, the most recent
// first: the folding map `Cons`, with operations on single values besides the whole lists.
// Keys of any type, ordered by structural comparison. A key's list is a shared
// `Fold_map::cons_list`, so `add` copies the value alone. The operations that call back hold
// the map they were given, so the function may drop the caller's, the very one `m` may refer
// to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/containers/fold_map.hpp"

namespace plinth_extended::Multi_map {

using Base = Fold_map::Cons;
template <typename K, typename V>
using t = Base::t<K, V>;
template <typename V>
using list = Fold_map::cons_list<V>;

// ((key (value ...)) ...), keys increasing, each key's values most recent first.
template <typename K, typename V, typename FK, typename FV>
parenlib::Sexp::t sexp_of_t(FK sexp_of_key, FV sexp_of_value, const t<K, V>& m) {
    return Base::sexp_of_t<K, V>(std::move(sexp_of_key), std::move(sexp_of_value), m);
}
template <typename RK, typename RV>
auto t_of_sexp(RK key_of_sexp, RV value_of_sexp, const parenlib::Sexp::t& s) {
    return Base::t_of_sexp(std::move(key_of_sexp), std::move(value_of_sexp), s);
}
template <typename K, typename V>
const t<K, V>& empty() {
    return Base::empty<K, V>();
}
template <typename K, typename V>
t<K, V> singleton(const K& key, const V& value) {
    return Base::singleton(key, value);
}
template <typename K, typename V>
bool is_empty(const t<K, V>& m) {
    return Base::is_empty(m);
}
// `value` in front of the key's list.
template <typename K, typename V>
t<K, V> add(const t<K, V>& m, const std::type_identity_t<K>& key,
            const std::type_identity_t<V>& value) {
    return Base::add<K, V>(m, key, value);
}
// The key's list; empty when absent.
template <typename K, typename V>
std::vector<V> find(const t<K, V>& m, const std::type_identity_t<K>& key) {
    return Base::find<K, V>(m, key).to_vector();
}
template <typename K, typename V>
t<K, V> remove(const t<K, V>& m, const std::type_identity_t<K>& key) {
    return Base::remove(m, key);
}
// Replaces the key's whole list; an empty list removes the key.
template <typename K, typename V>
t<K, V> set(const t<K, V>& m, const std::type_identity_t<K>& key, const std::vector<V>& values) {
    return values.empty() ? Base::remove(m, key) : Base::set(m, key, list<V>::of_vector(values));
}
template <typename K, typename V>
bool mem(const t<K, V>& m, const std::type_identity_t<K>& key) {
    return Base::mem(m, key);
}
template <typename K, typename V>
std::vector<K> keys(const t<K, V>& m) {
    return Base::keys(m);
}
// f(key, value) once per value: keys increasing, each key's values most recent first.
template <typename K, typename V, typename F>
void iter(const t<K, V>& m, F f) {
    Base::iter(m, [&](const K& k, const list<V>& vs) {
        for (const V& v : vs) {
            f(k, v);
        }
    });
}
// Every value replaced by f(value).
template <typename K, typename V, typename F>
auto map(const t<K, V>& m, F f) {
    const t<K, V> held = m;
    return plinth::Plinth_map::map(held, [&](const list<V>& vs) {
        using B = std::decay_t<decltype(f(vs.front()))>;
        std::vector<B> out;
        out.reserve(static_cast<size_t>(vs.size()));
        for (const V& v : vs) {
            out.push_back(f(v));
        }
        return list<B>::of_vector(out);
    });
}
// Every value replaced by f(key, value).
template <typename K, typename V, typename F>
auto mapi(const t<K, V>& m, F f) {
    const t<K, V> held = m;
    return plinth::Plinth_map::mapi(held, [&](const K& k, const list<V>& vs) {
        using B = std::decay_t<decltype(f(k, vs.front()))>;
        std::vector<B> out;
        out.reserve(static_cast<size_t>(vs.size()));
        for (const V& v : vs) {
            out.push_back(f(k, v));
        }
        return list<B>::of_vector(out);
    });
}
// f(key, value, acc) once per value, in the order of `iter`.
template <typename K, typename V, typename A, typename F>
A fold(const t<K, V>& m, A init, F f) {
    return Base::fold(m, std::move(init), [&](const K& k, const list<V>& vs, A acc) {
        for (const V& v : vs) {
            acc = f(k, v, std::move(acc));
        }
        return acc;
    });
}
// Keeps the values for which f(key, value) holds; a key left with none goes.
template <typename K, typename V, typename F>
t<K, V> filter(const t<K, V>& m, F f) {
    const t<K, V> held = m;
    return plinth::Plinth_map::filter_mapi(
        held, [&](const K& k, const list<V>& vs) -> std::optional<list<V>> {
            std::vector<V> kept;
            for (const V& v : vs) {
                if (f(k, v)) {
                    kept.push_back(v);
                }
            }
            if (kept.empty()) {
                return std::nullopt;
            }
            return list<V>::of_vector(kept);
        });
}
// An ordinary map binding each key to f(its whole list), a `list<V>` that converts to the
// vector of its values.
template <typename K, typename V, typename F>
auto reduce(const t<K, V>& m, F f) {
    const t<K, V> held = m;
    return plinth::Plinth_map::map(held, std::move(f));
}

}  // namespace plinth_extended::Multi_map
