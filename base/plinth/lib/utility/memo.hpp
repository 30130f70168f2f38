#pragma once

// Caching versions of functions. A call that raised is answered later by raising the very
// same exception, without running the function again; only the interrupt `Sys.Break` is
// never cached. A memoised function must not be called from two threads at once.

#include <algorithm>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Memo {

namespace Outcome {
// What one call gave: its value, or the exception it raised.
template <typename B>
struct Returned {
    B value;
};
struct Raised {
    std::exception_ptr exn;
};
template <typename B>
using t = std::variant<Returned<B>, Raised>;
}  // namespace Outcome

template <typename A>
struct general_options {
    // Keys compare and hash with it; structural when absent.
    Plinth_hashtbl::Hashable::ptr<A> hashable = nullptr;
    // Keep only the most recently used results, at least 1; all of them when absent.
    std::optional<int64_t> capacity = std::nullopt;
};

namespace detail {

// f(x) as an outcome; Sys.Break passes through.
template <typename B, typename F, typename A>
Outcome::t<B> capture(F& f, const A& x) {
    try {
        return Outcome::Returned<B>{f(x)};
    } catch (const parenlib::Sys::Break&) {
        throw;
    } catch (...) {
        return Outcome::Raised{std::current_exception()};
    }
}

// The value, or the very exception held raised again.
template <typename B>
B return_(const Outcome::t<B>& o) {
    if (const auto* r = std::get_if<Outcome::Raised>(&o)) {
        std::rethrow_exception(r->exn);
    }
    return std::get<Outcome::Returned<B>>(o).value;
}

template <typename A, typename B, typename F>
std::function<B(const A&)> unbounded(Plinth_hashtbl::Hashable::ptr<A> hashable, F f) {
    auto cache = std::make_shared<Plinth_hashtbl::t<A, Outcome::t<B>>>(
        Plinth_hashtbl::create<A, Outcome::t<B>>(hashable, {.size = 0}));
    auto fn = std::make_shared<F>(std::move(f));
    return [cache, fn](const A& x) {
        // Held for the call: `f` may drop or rebind the memoised function itself.
        const auto held_cache = cache;
        const auto held_f = fn;
        if (std::optional<Outcome::t<B>> hit = Plinth_hashtbl::find(*held_cache, x)) {
            return return_(*hit);
        }
        Outcome::t<B> o = capture<B>(*held_f, x);
        Plinth_hashtbl::set(*held_cache, x, o);
        return return_(o);
    };
}

// The least recently used entry at the front of `order`; `index` finds each entry.
template <typename A, typename B>
struct lru_cache {
    using entries = std::list<std::pair<A, Outcome::t<B>>>;
    entries order;
    Plinth_hashtbl::t<A, typename entries::iterator> index;
};

template <typename A, typename B, typename F>
std::function<B(const A&)> lru(Plinth_hashtbl::Hashable::ptr<A> hashable, int64_t capacity, F f) {
    using cache_t = lru_cache<A, B>;
    auto cache = std::make_shared<cache_t>(cache_t{
        {},
        Plinth_hashtbl::create<A, typename cache_t::entries::iterator>(hashable, {.size = 16})});
    capacity = std::max<int64_t>(1, capacity);
    auto fn = std::make_shared<F>(std::move(f));
    return [held_cache = cache, held_capacity = capacity, fn](const A& x) {
        // Copied for the call: `f` may drop or rebind the memoised function itself.
        const auto cache = held_cache;
        const int64_t capacity = held_capacity;
        const auto held_f = fn;
        if (auto hit = Plinth_hashtbl::find(cache->index, x)) {
            cache->order.splice(cache->order.end(), cache->order, *hit);
            return return_((*hit)->second);
        }
        Outcome::t<B> o = capture<B>(*held_f, x);
        // A nested call on the same argument may have stored its outcome meanwhile; this
        // call's outcome replaces it.
        if (auto nested = Plinth_hashtbl::find(cache->index, x)) {
            cache->order.erase(*nested);
        }
        cache->order.emplace_back(x, o);
        Plinth_hashtbl::set(cache->index, x, std::prev(cache->order.end()));
        if (static_cast<int64_t>(cache->order.size()) > capacity) {
            Plinth_hashtbl::remove(cache->index, cache->order.front().first);
            cache->order.pop_front();
        }
        return return_(o);
    };
}

}  // namespace detail

// The memoised `f`, with a cache of its own that lives as long as the returned function.
template <typename A, typename F, typename B = std::invoke_result_t<F&, const A&>>
std::function<B(const A&)> general(F f, general_options<A> o = {}) {
    Plinth_hashtbl::Hashable::ptr<A> h =
        o.hashable ? o.hashable : Plinth_hashtbl::Hashable::structural<A>();
    if (o.capacity) {
        return detail::lru<A, B>(h, *o.capacity, std::move(f));
    }
    return detail::unbounded<A, B>(h, std::move(f));
}

// Runs `f` at most once; later calls give its value or raise its exception again. A call made
// while `f` runs raises Lazy.Undefined.
template <typename F, typename B = std::invoke_result_t<F&>>
std::function<B()> unit(F f) {
    struct cell {
        F f;
        bool running = false;
        std::optional<Outcome::t<B>> outcome;
    };
    auto c = std::make_shared<cell>(cell{std::move(f), false, std::nullopt});
    return [held = std::move(c)] {
        // Held for the call: `f` may drop or rebind the memoised function itself.
        const std::shared_ptr<cell> c = held;
        if (!c->outcome) {
            if (c->running) {
                throw parenlib::Lazy::Undefined();
            }
            c->running = true;
            try {
                c->outcome = Outcome::Returned<B>{c->f()};
            } catch (...) {
                c->outcome = Outcome::Raised{std::current_exception()};
            }
            c->running = false;
        }
        return detail::return_(*c->outcome);
    };
}

}  // namespace plinth::Memo
