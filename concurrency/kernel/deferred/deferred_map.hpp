#pragma once

// Deferred work over the ordered maps of the base library: each operation returns at once and
// applies its function as the list operations do (`Sequential` by default). The results keep
// the comparator of the input.

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/map.hpp"
#include "base/sexp/conv/record.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Deferred::Map {

template <typename K, typename V, typename W>
using map_t = plinth::Plinth_map::t<K, V, W>;

// The map operations' own bookkeeping.
namespace detail {
// The work on one binding: its key and data, and `f`'s result once known.
template <typename K, typename V, typename U>
struct job {
    K key;
    V data;
    std::optional<U> result;
};
template <typename K, typename V, typename U>
constexpr auto describe(parenlib::tag<job<K, V, U>>) {
    using J = job<K, V, U>;
    return parenlib::record<J>("Deferred.Map.job", parenlib::field("key", &J::key),
                               parenlib::field("data", &J::data),
                               parenlib::field("result", &J::result).mutable_());
}
template <typename K, typename V, typename U>
using Fields = parenlib::Fields<job<K, V, U>>;
}  // namespace detail

// `f` of the key's binding, inside the call; the map changed at the key once it is known.
template <typename K, typename V, typename W, typename F>
t<map_t<K, V, W>> change(const map_t<K, V, W>& m, const K& key, F f) {
    return Deferred::map(f(plinth::Plinth_map::find(m, key)), [m, key](const std::optional<V>& v) {
        return plinth::Plinth_map::change(m, key, [&v](const std::optional<V>&) { return v; });
    });
}
// Over the bindings in increasing key order.
template <typename K, typename V, typename W, typename F>
t<unit> iter(const map_t<K, V, W>& m, F f, how h = how::Sequential) {
    return List::iter(
        plinth::Plinth_map::to_alist(m),
        [f = std::move(f)](const std::pair<K, V>& b) mutable { return f(b.first, b.second); }, h);
}
template <typename K, typename V, typename W, typename A, typename F>
t<A> fold(const map_t<K, V, W>& m, A init, F f) {
    return List::fold(plinth::Plinth_map::to_alist(m), std::move(init),
                      [f = std::move(f)](const A& acc, const std::pair<K, V>& b) mutable {
                          return f(b.first, b.second, acc);
                      });
}
// Over the bindings in decreasing key order.
template <typename K, typename V, typename W, typename A, typename F>
t<A> fold_right(const map_t<K, V, W>& m, A init, F f) {
    std::vector<std::pair<K, V>> bindings = plinth::Plinth_map::to_alist(m);
    return List::fold(std::vector<std::pair<K, V>>(bindings.rbegin(), bindings.rend()),
                      std::move(init),
                      [f = std::move(f)](const A& acc, const std::pair<K, V>& b) mutable {
                          return f(b.first, b.second, acc);
                      });
}

// `f` is applied in decreasing key order; the result holds the keys whose result is present.
template <typename K, typename V, typename W, typename F>
auto filter_mapi(const map_t<K, V, W>& m, F f, how h = how::Sequential)
    -> t<map_t<K,
               typename Deferred::is_deferred<
                   std::invoke_result_t<F&, const K&, const V&>>::value_type::value_type,
               W>> {
    using U = typename Deferred::is_deferred<
        std::invoke_result_t<F&, const K&, const V&>>::value_type::value_type;
    // One record per binding, in a map from each key to its record and in a list whose order
    // is decreasing by key: made in increasing order, then turned round once.
    using job_ptr = std::shared_ptr<detail::job<K, V, U>>;
    std::vector<job_ptr> jobs;
    jobs.reserve(static_cast<size_t>(plinth::Plinth_map::length(m)));
    auto records = plinth::Plinth_map::mapi(m, [&jobs](const K& k, const V& v) {
        job_ptr j =
            std::make_shared<detail::job<K, V, U>>(detail::job<K, V, U>{k, v, std::nullopt});
        jobs.push_back(j);
        return j;
    });
    std::reverse(jobs.begin(), jobs.end());
    t<unit> done = List::iter(
        std::move(jobs),
        [f = std::move(f)](const job_ptr& j) mutable {
            return Deferred::map(f(j->key, j->data), [j](const std::optional<U>& r) {
                j->result = r;
                return unit{};
            });
        },
        h);
    return Deferred::map(done, [records](const unit&) {
        return plinth::Plinth_map::filter_map(records, [](const job_ptr& j) { return j->result; });
    });
}
template <typename K, typename V, typename W, typename F>
auto filter_map(const map_t<K, V, W>& m, F f, how h = how::Sequential) {
    return Map::filter_mapi(
        m, [f = std::move(f)](const K&, const V& v) mutable { return f(v); }, h);
}
template <typename K, typename V, typename W, typename F>
t<map_t<K, V, W>> filter(const map_t<K, V, W>& m, F f, how h = how::Sequential) {
    return Map::filter_mapi(
        m,
        [f = std::move(f)](const K& k, const V& v) mutable {
            return Deferred::map(f(k, v), [v](const bool& keep) {
                return keep ? std::optional<V>(v) : std::nullopt;
            });
        },
        h);
}
template <typename K, typename V, typename W, typename F>
auto mapi(const map_t<K, V, W>& m, F f, how h = how::Sequential) {
    using U =
        typename Deferred::is_deferred<std::invoke_result_t<F&, const K&, const V&>>::value_type;
    return Map::filter_mapi(
        m,
        [f = std::move(f)](const K& k, const V& v) mutable {
            return Deferred::map(f(k, v), [](const U& u) { return std::optional<U>(u); });
        },
        h);
}
template <typename K, typename V, typename W, typename F>
auto map(const map_t<K, V, W>& m, F f, how h = how::Sequential) {
    return Map::mapi(
        m, [f = std::move(f)](const K&, const V& v) mutable { return f(v); }, h);
}
// `f` on every key of either map (with its merge element), in decreasing key order.
template <typename K, typename V1, typename V2, typename W, typename F>
auto merge(const map_t<K, V1, W>& m1, const map_t<K, V2, W>& m2, F f, how h = how::Sequential) {
    using E = plinth::Plinth_map::Tree0::merge_element<V1, V2>;
    auto merged =
        plinth::Plinth_map::merge(m1, m2, [](const K&, const E& e) { return std::optional<E>(e); });
    return Map::filter_mapi(
        merged, [f = std::move(f)](const K& k, const E& e) mutable { return f(k, e); }, h);
}

}  // namespace nimbic::Deferred::Map
