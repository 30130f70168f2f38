#pragma once

// Memoisation of one-argument functions under an expiry policy, and the generic cache behind
// it: `Make<Strategy, Store>` joins an eviction strategy to a key-value store.
//
// A strategy (`Strategy::Lru`, `Strategy::Keep_all`) gives `template <K> t` and static
// `cps_create<K>(f, own args..., rest...)`, which builds its state and returns f(state,
// rest...), `touch` (the keys it now wants removed), `remove` and `clear`. A store
// (`Store::Table`) gives `template <K, V> t`, `cps_create<K, V>(f, own args..., rest...)`,
// `clear`, `set`, `find`, `data` and `remove`. So a cache's `create` and `memoize` take, after
// their own arguments, the strategy's creation arguments and then the store's.
//
// A memoised call keeps its outcome, value or exception: a call that raised raises the very
// same exception again without running the function, until the entry leaves the cache. Only
// the interrupt `Sys::Break` is never kept; it also takes the argument back out of the strategy,
// so that strategy and store stay in step. `destruct` sees every value that leaves a cache
// (evicted, removed or cleared), never one that `add` replaces, never a kept exception.
// A `destruct` that raises does not keep its value, nor the others leaving with it, in the
// cache: they all leave, and the first failure reaches the caller afterwards. An `add` or a
// missing call whose evictions raise stores nothing, and the strategy lets go of its key.
// Caches are handles (copies share the cache) belonging to one thread; nothing is locked.
// A key handed to an operation may be one the cache itself holds (an element of the strategy's
// list): the operations that may free it keep their own copy.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/containers/lazy_m.hpp"
#include "base/plinth/extended/lib/core/extended_result.hpp"
#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Cache {

// A call's outcome: `Ok` of its value or `Error` of the exception it raised.
namespace Outcome {
template <typename B>
using t = Extended_result::Exn_result::t<B>;
}  // namespace Outcome

namespace detail {
// f(x) as an outcome; `Sys::Break` passes through.
template <typename B, typename F, typename A>
Outcome::t<B> create(F& f, const A& x) {
    try {
        return plinth::Result::Ok(f(x));
    } catch (const parenlib::Sys::Break&) {
        throw;
    } catch (...) {
        return plinth::Result::Error(std::current_exception());
    }
}
// The value, or the very exception kept raised again.
template <typename B>
B return_(const Outcome::t<B>& o) {
    return Extended_result::Exn_result::ok(o);
}
// Hands a returned value to `destruct`; a kept exception is not a value to release.
template <typename B>
void destruct_returned(const std::function<void(const B&)>& destruct, const Outcome::t<B>& o) {
    if (o.is_ok()) {
        destruct(o.ok_value());
    }
}
}  // namespace detail

namespace Strategy {

// Least recently used first out, keeping at most `max_size` keys. Every touch puts the key in
// front; eviction takes keys off the back.
struct Lru {
    template <typename K>
    struct t {
        plinth::Doubly_linked::t<K> list;  // most recently touched first
        plinth::Plinth_hashtbl::t<K, plinth::Doubly_linked::Elt::t<K>> table;
        int64_t max_size;
        int64_t size;
    };

    template <typename K, typename F, typename... Rest>
    static auto cps_create(F&& f, int64_t max_size, Rest&&... rest) {
        return f(t<K>{plinth::Doubly_linked::create<K>(),
                      plinth::Plinth_hashtbl::Poly::create<K, plinth::Doubly_linked::Elt::t<K>>(
                          {.size = 100}),
                      max_size, 0},
                 std::forward<Rest>(rest)...);
    }
    // The evicted keys, the one evicted last first. No bound is put on `max_size`: with 0 the
    // touched key itself is evicted, below 0 the list runs out ("Option.value_exn").
    template <typename K>
    static std::vector<K> touch(t<K>& s, const K& key) {
        plinth::Doubly_linked::Elt::t<K> fresh = plinth::Doubly_linked::insert_first(s.list, key);
        if (auto old = plinth::Plinth_hashtbl::find(s.table, key)) {
            plinth::Doubly_linked::remove(s.list, *old);
            plinth::Plinth_hashtbl::set(s.table, key, fresh);
            return {};
        }
        plinth::Plinth_hashtbl::set(s.table, key, fresh);
        ++s.size;
        std::vector<K> evicted;
        while (s.size > s.max_size) {
            K last = plinth::Option::value_exn(plinth::Doubly_linked::remove_last(s.list));
            plinth::Plinth_hashtbl::remove(s.table, last);
            --s.size;
            evicted.push_back(std::move(last));
        }
        std::reverse(evicted.begin(), evicted.end());
        return evicted;
    }
    template <typename K>
    static void remove(t<K>& s, const K& key) {
        if (auto e = plinth::Plinth_hashtbl::find(s.table, key)) {
            plinth::Doubly_linked::remove(s.list, *e);
            plinth::Plinth_hashtbl::remove(s.table, key);
            --s.size;
        }
    }
    template <typename K>
    static void clear(t<K>& s) {
        s.size = 0;
        plinth::Plinth_hashtbl::clear(s.table);
        plinth::Doubly_linked::clear(s.list);
    }
};

// Keeps everything: the cache grows without bound.
struct Keep_all {
    template <typename K>
    struct t {};

    template <typename K, typename F, typename... Rest>
    static auto cps_create(F&& f, Rest&&... rest) {
        return f(t<K>{}, std::forward<Rest>(rest)...);
    }
    template <typename K>
    static std::vector<K> touch(t<K>&, const K&) {
        return {};
    }
    template <typename K>
    static void remove(t<K>&, const K&) {}
    template <typename K>
    static void clear(t<K>&) {}
};

}  // namespace Strategy

namespace Store {

// A structural hash table.
struct Table {
    template <typename K, typename V>
    using t = plinth::Plinth_hashtbl::t<K, V>;

    template <typename K, typename V, typename F, typename... Rest>
    static auto cps_create(F&& f, Rest&&... rest) {
        return f(plinth::Plinth_hashtbl::Poly::create<K, V>({.size = 16}),
                 std::forward<Rest>(rest)...);
    }
    template <typename K, typename V>
    static void clear(t<K, V>& s) {
        plinth::Plinth_hashtbl::clear(s);
    }
    template <typename K, typename V>
    static void set(t<K, V>& s, const K& key, V data) {
        plinth::Plinth_hashtbl::set(s, key, std::move(data));
    }
    template <typename K, typename V>
    static std::optional<V> find(const t<K, V>& s, const K& key) {
        return plinth::Plinth_hashtbl::find(s, key);
    }
    template <typename K, typename V>
    static std::vector<V> data(const t<K, V>& s) {
        return plinth::Plinth_hashtbl::data(s);
    }
    template <typename K, typename V>
    static void remove(t<K, V>& s, const K& key) {
        plinth::Plinth_hashtbl::remove(s, key);
    }
};

}  // namespace Store

template <typename S, typename St>
struct Make {
    template <typename K, typename V>
    struct record {
        std::function<void(const V&)> destruct;  // empty: none
        typename S::template t<K> strategy;
        typename St::template t<K, V> store;
    };
    // A handle: copies share the cache.
    template <typename K, typename V>
    using t = std::shared_ptr<record<K, V>>;

    // The operations take their handle by value: `destruct` may drop the caller's.
    template <typename K, typename V>
    static std::optional<V> find(t<K, V> cache, const K& key) {
        std::optional<V> v = St::find(cache->store, key);
        if (v) {
            touch(*cache, key);
        }
        return v;
    }
    // Touches the key first (which may evict others); a value the key had is replaced
    // without `destruct`.
    template <typename K, typename V>
    static void add(t<K, V> cache, const K& key, V data) {
        const K k = key;
        touch_to_store(*cache, k);
        St::set(cache->store, k, std::move(data));
    }
    template <typename K, typename V>
    static void remove(t<K, V> cache, const K& key) {
        if (std::optional<V> v = St::find(cache->store, key)) {
            const K k = key;
            S::remove(cache->strategy, k);
            first_failure failure;
            failure.run([&] { destruct_value(*cache, *v); });
            St::remove(cache->store, k);
            failure.raise();
        }
    }
    template <typename K, typename V>
    static void clear(t<K, V> cache) {
        first_failure failure;
        for (const V& v : St::data(cache->store)) {
            failure.run([&] { destruct_value(*cache, v); });
        }
        S::clear(cache->strategy);
        St::clear(cache->store);
        failure.raise();
    }
    // An empty cache; `args` are the strategy's creation arguments, then the store's.
    template <typename K, typename V, typename... Args>
    static t<K, V> create(std::function<void(const V&)> destruct, Args&&... args) {
        return S::template cps_create<K>(
            [&destruct](typename S::template t<K> strategy, auto&&... rest) {
                return St::template cps_create<K, V>(
                    [&destruct, &strategy](typename St::template t<K, V> store) {
                        return std::make_shared<record<K, V>>(record<K, V>{
                            std::move(destruct), std::move(strategy), std::move(store)});
                    },
                    std::forward<decltype(rest)>(rest)...);
            },
            std::forward<Args>(args)...);
    }
    // f(arg) from the memo when present, else computed (after touching arg) and kept.
    template <typename K, typename B, typename F>
    static B call_with_cache(t<K, Outcome::t<B>> cache, F& f, const K& arg) {
        if (std::optional<Outcome::t<B>> hit = St::find(cache->store, arg)) {
            touch(*cache, arg);
            return detail::return_(*hit);
        }
        const K key = arg;
        touch_to_store(*cache, key);
        Outcome::t<B> o = [&] {
            try {
                return detail::create<B>(f, key);
            } catch (const parenlib::Sys::Break&) {
                let_go_unless_stored(*cache, key);
                throw;
            }
        }();
        St::set(cache->store, key, o);
        return detail::return_(o);
    }
    // A new memo and the memoised f; `destruct` sees the values only, never kept exceptions.
    template <typename K, typename F, typename... Args,
              typename B = std::decay_t<std::invoke_result_t<F&, const K&>>>
    static std::pair<t<K, Outcome::t<B>>, std::function<B(const K&)>>
    memoize(std::type_identity_t<std::function<void(const B&)>> destruct, F f, Args&&... args) {
        std::function<void(const Outcome::t<B>&)> on_outcome;
        if (destruct) {
            on_outcome = [destruct = std::move(destruct)](const Outcome::t<B>& o) {
                detail::destruct_returned(destruct, o);
            };
        }
        t<K, Outcome::t<B>> memo =
            create<K, Outcome::t<B>>(std::move(on_outcome), std::forward<Args>(args)...);
        auto fn = std::make_shared<F>(std::move(f));
        return {memo, [memo, fn](const K& x) {
                    // Held for the call: `f` may drop or rebind the memoised function itself.
                    const auto held_f = fn;
                    return call_with_cache(memo, *held_f, x);
                }};
    }

private:
    // The first exception of the steps it runs; the steps after it run all the same.
    class first_failure {
    public:
        template <typename F>
        void run(F&& step) {
            try {
                step();
            } catch (...) {
                // The caller hears of the first failure only; the later ones are dropped.
                if (first_ == nullptr) {
                    first_ = std::current_exception();
                }
            }
        }
        void raise() const {
            if (first_ != nullptr) {
                std::rethrow_exception(first_);
            }
        }

    private:
        std::exception_ptr first_;
    };

    template <typename K, typename V>
    static void destruct_value(const record<K, V>& cache, const V& v) {
        if (cache.destruct) {
            cache.destruct(v);
        }
    }
    // Lets the strategy know the key was used, and clears what it evicts from the store. The
    // strategy has let go of every evicted key already, so each leaves the store even when the
    // store lacks another or a `destruct` raises.
    template <typename K, typename V>
    static void touch(record<K, V>& cache, const K& key) {
        first_failure failure;
        for (const K& k : S::touch(cache.strategy, key)) {
            failure.run([&] {
                std::optional<V> v = St::find(cache.store, k);
                if (!v) {
                    throw parenlib::Failure(
                        "Cache.Make: strategy wants to remove a key which isn't in the store");
                }
                destruct_value(cache, *v);
            });
            St::remove(cache.store, k);
        }
        failure.raise();
    }
    // A key that the store lacks leaves the strategy too, so that the two stay in step.
    template <typename K, typename V>
    static void let_go_unless_stored(record<K, V>& cache, const K& key) {
        if (!St::find(cache.store, key)) {
            S::remove(cache.strategy, key);
        }
    }
    // `touch` of a key about to be stored: when it raises, nothing is stored for the key.
    template <typename K, typename V>
    static void touch_to_store(record<K, V>& cache, const K& key) {
        try {
            touch(cache, key);
        } catch (...) {
            let_go_unless_stored(cache, key);
            throw;
        }
    }
};

// `create(destruct, max_size)`, `memoize(destruct, f, max_size)`.
using Lru = Make<Strategy::Lru, Store::Table>;
// `create(destruct)`, `memoize(destruct, f)`.
using Keep_all = Make<Strategy::Keep_all, Store::Table>;

// The expiry policy of `memoize`.
namespace Expire {
struct Lru {
    int64_t max_size;
};
struct Keep_all {};
// Only the last argument and its outcome.
struct Keep_one {};
using t = std::variant<Lru, Keep_all, Keep_one>;
}  // namespace Expire

template <typename B>
struct memoize_options {
    std::function<void(const B&)> destruct = nullptr;
    Expire::t expire = Expire::Keep_all{};
};

namespace detail {
template <typename A, typename B, typename F>
std::function<B(const A&)> keep_one(std::function<void(const B&)> destruct, F f) {
    struct state {
        std::function<void(const B&)> destruct;
        F f;
        std::optional<std::pair<A, Outcome::t<B>>> last;
    };
    auto s = std::make_shared<state>(state{std::move(destruct), std::move(f), std::nullopt});
    return [held = std::move(s)](const A& x) {
        // Held for the call: `f` or `destruct` may drop or rebind the memoised function itself.
        const std::shared_ptr<state> s = held;
        if (s->last && s->last->first == x) {
            return detail::return_(s->last->second);
        }
        // Out of the state before `destruct` sees it: `destruct` may call this function again.
        std::optional<std::pair<A, Outcome::t<B>>> old = std::exchange(s->last, std::nullopt);
        if (old && s->destruct) {
            destruct_returned(s->destruct, old->second);
        }
        s->last.reset();
        Outcome::t<B> o = detail::create<B>(s->f, x);
        s->last.emplace(x, o);
        return detail::return_(o);
    };
}
}  // namespace detail

// The memoised f under the policy (by default every argument's outcome is kept for good).
template <typename A, typename F, typename B = std::decay_t<std::invoke_result_t<F&, const A&>>>
std::function<B(const A&)> memoize(F f, memoize_options<B> o = {}) {
    if (const auto* lru = std::get_if<Expire::Lru>(&o.expire)) {
        return Lru::memoize<A>(std::move(o.destruct), std::move(f), lru->max_size).second;
    }
    if (std::holds_alternative<Expire::Keep_all>(o.expire)) {
        return Keep_all::memoize<A>(std::move(o.destruct), std::move(f)).second;
    }
    return detail::keep_one<A, B>(std::move(o.destruct), std::move(f));
}

// f run at most once, on the first call; later calls give its value or raise its exception
// again. A call from inside f while it runs raises `Lazy::Undefined`.
template <typename F, typename B = std::decay_t<std::invoke_result_t<F&>>>
std::function<B()> unit(F f) {
    Lazy_m::t<B> l = Lazy_m::of_fun(std::move(f));
    return [l] {
        // The value is copied out while the cell is held: `f` may drop the function itself.
        const Lazy_m::t<B> held = l;
        return Lazy_m::force(held);
    };
}

}  // namespace plinth_extended::Cache
