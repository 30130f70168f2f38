#pragma once

// Single-pass pull iterators with an optional progress estimate (the fraction of the input
// consumed, for printing as a percentage). Pulling consumes: nothing is buffered or replayed.
// Iterators are single-threaded cursors; one built on another (`map`, `filter`, `concat`)
// advances it. Exceptions of the caller's functions pass through unchanged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Iter {

using progress_fn = std::function<std::optional<double>()>;

template <typename A>
class t;
namespace detail {
struct access;
}  // namespace detail

// Reached only through the module's operations. Copies share the state that the
// next function closes over.
template <typename A>
class t {
    t(std::function<std::optional<A>()> next, progress_fn progress)
        : next_(std::move(next)), progress_(std::move(progress)) {}
    friend struct detail::access;

    // The next element, or none once exhausted.
    std::function<std::optional<A>()> next_;
    // The fraction consumed so far, or none when it cannot tell.
    progress_fn progress_;
};

namespace detail {
// The module's own way in: its combinators hand an iterator's functions on as they are
// rather than wrapping them in a further call.
struct access {
    template <typename A>
    static t<A> make(std::function<std::optional<A>()> next, progress_fn progress) {
        return t<A>(std::move(next), std::move(progress));
    }
    template <typename A>
    static const std::function<std::optional<A>()>& next(const t<A>& it) {
        return it.next_;
    }
    template <typename A>
    static const progress_fn& progress(const t<A>& it) {
        return it.progress_;
    }
};
}  // namespace detail

template <typename A>
std::optional<A> next(const t<A>& it) {
    return detail::access::next(it)();
}
// Failure "Iter.next_exn None" at the end.
template <typename A>
A next_exn(const t<A>& it);
template <typename A>
std::optional<double> progress(const t<A>& it) {
    return detail::access::progress(it)();
}
// "" for none, else " (%.0f%%)" of the fraction times 100.
std::string progress_string(std::optional<double> progress);

// `f` on every remaining element in order.
template <typename A, typename F>
void i(const t<A>& it, F&& f);
// The elements of each iterator in turn; each is pulled until it first answers none, never
// again afterwards. No progress.
template <typename A>
t<A> concat(std::vector<t<A>> its);
template <typename A, typename Acc, typename F>
Acc reduce(const t<A>& it, Acc init, F&& f);
template <typename A, typename Acc, typename F>
Acc fold(const t<A>& it, Acc init, F&& f) {
    return reduce(it, std::move(init), std::forward<F>(f));
}
// Keeps the source's progress.
template <typename A, typename F>
auto map(const t<A>& it, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>>;
// `step(state)` gives an element and the next state; none once the state equals `stop`
// (structurally), the state then left as it is. No progress.
template <typename S, typename F>
auto unfold(S init, F step, S stop) -> t<typename std::invoke_result_t<F&, const S&>::first_type>;
// Not_found when no remaining element satisfies `f`.
template <typename A, typename F>
A find(const t<A>& it, F&& f);
// No progress.
template <typename A, typename F>
t<A> filter(const t<A>& it, F f);
template <typename A, typename F>
bool for_all(const t<A>& it, F&& f);
template <typename A, typename F>
bool exists(const t<A>& it, F&& f);

template <typename A>
t<A> make(std::function<std::optional<A>()> next) {
    return detail::access::make<A>(std::move(next), [] { return std::optional<double>(); });
}
template <typename A>
t<A> make(std::function<std::optional<A>()> next, progress_fn progress) {
    return detail::access::make<A>(std::move(next), std::move(progress));
}
// Yields nothing; progress 1.
template <typename A>
t<A> empty();
// The content once; progress 0 until it is taken, then 1 (1 at once for none).
template <typename A>
t<A> of_opt(std::optional<A> x);
// No progress.
template <typename A>
t<A> of_list(std::vector<A> l);
// Progress: the elements taken over the length (not a number when empty).
template <typename A>
t<A> of_array(std::vector<A> a);

// `f` of each remaining element, in order.
template <typename A, typename F>
auto to_list(const t<A>& it, F&& f)
    -> std::vector<std::decay_t<std::invoke_result_t<F&, const A&>>>;
// The present results of `f`, in order.
template <typename A, typename F>
auto to_list_opt(const t<A>& it, F&& f)
    -> std::vector<typename std::invoke_result_t<F&, const A&>::value_type>;
template <typename A, typename F>
auto to_array(const t<A>& it, F&& f) {
    return to_list(it, std::forward<F>(f));
}
template <typename A, typename F>
auto to_array_opt(const t<A>& it, F&& f) {
    return to_list_opt(it, std::forward<F>(f));
}

struct channel_options {
    // The byte count that the position is a fraction of; the channel's length when absent.
    std::optional<int64_t> total = std::nullopt;
};
// The channel's position over the total, the total fixed now; none whenever the total or the
// position cannot be read.
progress_fn channel_progress(const plinth::In_channel::t& ic, channel_options o = {});
// `read(ic)` per pull; End_of_file from it answers none, other exceptions pass.
template <typename F>
auto of_channel(const plinth::In_channel::t& ic, F read, channel_options o = {})
    -> t<std::decay_t<std::invoke_result_t<F&, const plinth::In_channel::t&>>>;
// Calls `read(ic)` until it raises End_of_file.
template <typename F>
void channel(const plinth::In_channel::t& ic, F&& read);

// ---- implementation ----

template <typename A>
A next_exn(const t<A>& it) {
    std::optional<A> x = Iter::next(it);
    if (!x.has_value()) {
        throw parenlib::Failure("Iter.next_exn None");
    }
    return std::move(*x);
}

template <typename A, typename F>
void i(const t<A>& it, F&& f) {
    while (std::optional<A> x = Iter::next(it)) {
        f(*x);
    }
}

template <typename A>
t<A> concat(std::vector<t<A>> its) {
    struct state {
        t<A> current;
        std::vector<t<A>> rest;
        size_t started;
    };
    auto st = std::make_shared<state>(state{empty<A>(), std::move(its), 0});
    return make<A>([st]() -> std::optional<A> {
        for (;;) {
            if (std::optional<A> x = Iter::next(st->current)) {
                return x;
            }
            if (st->started == st->rest.size()) {
                return std::nullopt;
            }
            // Moved out, so a finished source is released and never pulled again.
            st->current = std::move(st->rest[st->started++]);
        }
    });
}

template <typename A, typename Acc, typename F>
Acc reduce(const t<A>& it, Acc init, F&& f) {
    while (std::optional<A> x = Iter::next(it)) {
        init = f(std::move(init), *x);
    }
    return init;
}

template <typename A, typename F>
auto map(const t<A>& it, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
    return make<B>(
        [next = detail::access::next(it), f]() mutable -> std::optional<B> {
            std::optional<A> x = next();
            if (!x.has_value()) {
                return std::nullopt;
            }
            return f(*x);
        },
        detail::access::progress(it));
}

template <typename S, typename F>
auto unfold(S init, F step, S stop) -> t<typename std::invoke_result_t<F&, const S&>::first_type> {
    using A = typename std::invoke_result_t<F&, const S&>::first_type;
    return make<A>([state = std::move(init), step, stop]() mutable -> std::optional<A> {
        if (state == stop) {
            return std::nullopt;
        }
        auto [x, next_state] = step(static_cast<const S&>(state));
        state = std::move(next_state);
        return std::move(x);
    });
}

template <typename A, typename F>
A find(const t<A>& it, F&& f) {
    while (std::optional<A> x = Iter::next(it)) {
        if (f(*x)) {
            return std::move(*x);
        }
    }
    throw parenlib::Not_found();
}

template <typename A, typename F>
t<A> filter(const t<A>& it, F f) {
    return make<A>([next = detail::access::next(it), f]() mutable -> std::optional<A> {
        while (std::optional<A> x = next()) {
            if (f(*x)) {
                return x;
            }
        }
        return std::nullopt;
    });
}

template <typename A, typename F>
bool for_all(const t<A>& it, F&& f) {
    return !exists(it, [&f](const A& x) { return !f(x); });
}

template <typename A, typename F>
bool exists(const t<A>& it, F&& f) {
    while (std::optional<A> x = Iter::next(it)) {
        if (f(*x)) {
            return true;
        }
    }
    return false;
}

template <typename A>
t<A> empty() {
    return make<A>([] { return std::optional<A>(); }, [] { return std::optional<double>(1.0); });
}

template <typename A>
t<A> of_opt(std::optional<A> x) {
    auto cell = std::make_shared<std::optional<A>>(std::move(x));
    return make<A>([cell] { return std::exchange(*cell, std::nullopt); },
                   [cell] { return std::optional<double>(cell->has_value() ? 0.0 : 1.0); });
}

template <typename A>
t<A> of_array(std::vector<A> a) {
    auto st = std::make_shared<std::pair<std::vector<A>, size_t>>(std::move(a), 0);
    return make<A>(
        [st]() -> std::optional<A> {
            if (st->second == st->first.size()) {
                return std::nullopt;
            }
            return st->first[st->second++];
        },
        [st] {
            return std::optional<double>(static_cast<double>(st->second) /
                                         static_cast<double>(st->first.size()));
        });
}

template <typename A>
t<A> of_list(std::vector<A> l) {
    // A cursor over the list rather than splitting off heads, which would copy the rest.
    return make<A>(detail::access::next(of_array(std::move(l))));
}

template <typename A, typename F>
auto to_list(const t<A>& it, F&& f)
    -> std::vector<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    std::vector<std::decay_t<std::invoke_result_t<F&, const A&>>> l;
    i(it, [&](const A& x) { l.push_back(f(x)); });
    return l;
}

template <typename A, typename F>
auto to_list_opt(const t<A>& it, F&& f)
    -> std::vector<typename std::invoke_result_t<F&, const A&>::value_type> {
    std::vector<typename std::invoke_result_t<F&, const A&>::value_type> l;
    i(it, [&](const A& x) {
        if (auto y = f(x)) {
            l.push_back(std::move(*y));
        }
    });
    return l;
}

template <typename F>
auto of_channel(const plinth::In_channel::t& ic, F read, channel_options o)
    -> t<std::decay_t<std::invoke_result_t<F&, const plinth::In_channel::t&>>> {
    using A = std::decay_t<std::invoke_result_t<F&, const plinth::In_channel::t&>>;
    return make<A>(
        [ic, read]() mutable -> std::optional<A> {
            try {
                return read(ic);
            } catch (const parenlib::End_of_file&) {
                return std::nullopt;
            }
        },
        channel_progress(ic, o));
}

template <typename F>
void channel(const plinth::In_channel::t& ic, F&& read) {
    try {
        for (;;) {
            read(ic);
        }
    } catch (const parenlib::End_of_file&) {
        return;
    }
}

}  // namespace plinth_extended::Iter
