#pragma once

// Single-pass pull iterators with an optional progress estimate (the fraction of the input
// consumed, for printing as a percentage). Pulling consumes: nothing is buffered or replayed.
// Iterators are single-threaded cursors; one built on another (`map`, `filter`, `concat`)
// advances it. Exceptions of the caller's functions pass through unchanged.
//
// Copies of an iterator, and the iterators built on it, share its functions and the state
// they close over: building one copies nothing from its source, and a pull through any number
// of iterators built one on another is a loop, as is dropping them.
//
// A consumer holds the iterator it was handed until it returns: its function may rebind or
// drop the caller's variable, and the walk goes on over the iterator handed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/containers/detail/chain_ref.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Iter {

using progress_fn = std::function<std::optional<double>()>;

template <typename A>
class t;
namespace detail {
namespace Chain_ref = plinth_extended::detail::Chain_ref;

// The pull protocol, whatever the element type. An iterator built on another takes the
// source's next element into its inbox and makes its own element from it; the others produce
// their elements themselves. `pull` runs a chain of them in a loop.
class pull_base : public Chain_ref::object {
public:
    // The source to pull next and the inbox (a `std::optional` of the source's element) its
    // element goes to; nulls for an iterator that produces its elements itself.
    struct input {
        const pull_base* source;
        void* inbox;
    };
    virtual input next_input() const = 0;
    // Takes what the inbox holds and puts the next element (or none) in `*out`, a
    // `std::optional` of this iterator's element, answering true; or answers false when it
    // needs a further element of its source first.
    virtual bool step(void* out) const = 0;
};
// One pull of `top` into `*out`.
void pull(const pull_base& top, void* out);

// Pulls yield `A`.
template <typename A>
class puller : public pull_base {};
template <typename A>
using puller_ref = Chain_ref::ref<const puller<A>>;
struct shared_progress;
using progress_ref = Chain_ref::ref<const shared_progress>;
struct access;
}  // namespace detail

// Reached only through the module's operations.
template <typename A>
class t {
    t(detail::puller_ref<A> next, detail::progress_ref progress)
        : next_(std::move(next)), progress_(std::move(progress)) {}
    friend struct detail::access;

    // Gives the next element, or none once exhausted.
    detail::puller_ref<A> next_;
    // The fraction consumed so far, or none when it cannot tell.
    detail::progress_ref progress_;
};

template <typename A>
std::optional<A> next(const t<A>& it);
// Failure "Iter.next_exn None" at the end.
template <typename A>
A next_exn(const t<A>& it);
template <typename A>
std::optional<double> progress(const t<A>& it);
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
t<A> make(std::function<std::optional<A>()> next);
template <typename A>
t<A> make(std::function<std::optional<A>()> next, progress_fn progress);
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

namespace detail {

struct shared_progress final : Chain_ref::object {
    explicit shared_progress(progress_fn fn) : f(std::move(fn)) {}
    progress_fn f;
};
inline progress_ref share_progress(progress_fn f) {
    return progress_ref::make(std::move(f));
}
inline progress_ref no_progress() {
    return share_progress([] { return std::optional<double>(); });
}

struct access {
    template <typename A>
    static t<A> make(puller_ref<A> next, progress_ref progress) {
        return t<A>(std::move(next), std::move(progress));
    }
    template <typename A>
    static const puller_ref<A>& next(const t<A>& it) {
        return it.next_;
    }
    template <typename A>
    static const progress_ref& progress(const t<A>& it) {
        return it.progress_;
    }
};

// `make`'s function, called on each pull.
template <typename A>
class producer final : public puller<A> {
public:
    explicit producer(std::function<std::optional<A>()> next) : next_(std::move(next)) {}
    pull_base::input next_input() const override { return {nullptr, nullptr}; }
    bool step(void* out) const override {
        *static_cast<std::optional<A>*>(out) = next_();
        return true;
    }

private:
    std::function<std::optional<A>()> next_;
};

// An iterator built on a source of `A`s. The inbox holds an element only between its source's
// step and its own, so a pull started from inside a caller's function finds it empty.
template <typename B, typename A>
class derived : public puller<B> {
public:
    explicit derived(puller_ref<A> source) : source_(std::move(source)) {}
    pull_base::input next_input() const override { return {source_.get(), &inbox_}; }

protected:
    std::optional<A> take() const { return std::exchange(inbox_, std::nullopt); }

private:
    puller_ref<A> source_;
    mutable std::optional<A> inbox_;
};

template <typename B, typename A, typename F>
class mapper final : public derived<B, A> {
public:
    mapper(puller_ref<A> source, F f) : derived<B, A>(std::move(source)), f_(std::move(f)) {}
    bool step(void* out) const override {
        auto& y = *static_cast<std::optional<B>*>(out);
        if (std::optional<A> x = this->take()) {
            y = f_(*x);
        } else {
            y = std::nullopt;
        }
        return true;
    }

private:
    mutable F f_;
};

template <typename A, typename F>
class filterer final : public derived<A, A> {
public:
    filterer(puller_ref<A> source, F f) : derived<A, A>(std::move(source)), f_(std::move(f)) {}
    bool step(void* out) const override {
        std::optional<A> x = this->take();
        if (x.has_value() && !f_(*x)) {
            return false;
        }
        *static_cast<std::optional<A>*>(out) = std::move(x);
        return true;
    }

private:
    mutable F f_;
};

// The current iterator (at first the empty one) and those not started yet.
template <typename A>
class concatenation final : public puller<A> {
public:
    explicit concatenation(std::vector<t<A>> its) : current_(empty<A>()), rest_(std::move(its)) {}
    pull_base::input next_input() const override { return {access::next(current_).get(), &inbox_}; }
    bool step(void* out) const override {
        std::optional<A> x = std::exchange(inbox_, std::nullopt);
        if (!x.has_value() && started_ < rest_.size()) {
            // Moved out, so a finished source is released and never pulled again.
            current_ = std::move(rest_[started_++]);
            return false;
        }
        *static_cast<std::optional<A>*>(out) = std::move(x);
        return true;
    }

private:
    mutable t<A> current_;
    mutable std::vector<t<A>> rest_;
    mutable size_t started_ = 0;
    mutable std::optional<A> inbox_;
};

}  // namespace detail

template <typename A>
std::optional<A> next(const t<A>& it) {
    std::optional<A> x;
    detail::pull(*detail::access::next(it), &x);
    return x;
}

template <typename A>
std::optional<double> progress(const t<A>& it) {
    const detail::progress_ref held = detail::access::progress(it);
    return held->f();
}

template <typename A>
t<A> make(std::function<std::optional<A>()> next) {
    return detail::access::make<A>(
        detail::puller_ref<A>::template make<detail::producer<A>>(std::move(next)),
        detail::no_progress());
}

template <typename A>
t<A> make(std::function<std::optional<A>()> next, progress_fn progress) {
    return detail::access::make<A>(
        detail::puller_ref<A>::template make<detail::producer<A>>(std::move(next)),
        detail::share_progress(std::move(progress)));
}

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
    const t<A> held = it;
    while (std::optional<A> x = Iter::next(held)) {
        f(*x);
    }
}

template <typename A>
t<A> concat(std::vector<t<A>> its) {
    return detail::access::make<A>(
        detail::puller_ref<A>::template make<detail::concatenation<A>>(std::move(its)),
        detail::no_progress());
}

template <typename A, typename Acc, typename F>
Acc reduce(const t<A>& it, Acc init, F&& f) {
    const t<A> held = it;
    while (std::optional<A> x = Iter::next(held)) {
        init = f(std::move(init), *x);
    }
    return init;
}

template <typename A, typename F>
auto map(const t<A>& it, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
    return detail::access::make<B>(detail::puller_ref<B>::template make<detail::mapper<B, A, F>>(
                                       detail::access::next(it), std::move(f)),
                                   detail::access::progress(it));
}

template <typename S, typename F>
auto unfold(S init, F step, S stop) -> t<typename std::invoke_result_t<F&, const S&>::first_type> {
    using A = typename std::invoke_result_t<F&, const S&>::first_type;
    // The state lives in the one function that copies of the iterator, and the iterators built
    // on it, share.
    return make<A>([state = std::move(init), step = std::move(step),
                    stop = std::move(stop)]() mutable -> std::optional<A> {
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
    const t<A> held = it;
    while (std::optional<A> x = Iter::next(held)) {
        if (f(*x)) {
            return std::move(*x);
        }
    }
    throw parenlib::Not_found();
}

template <typename A, typename F>
t<A> filter(const t<A>& it, F f) {
    return detail::access::make<A>(detail::puller_ref<A>::template make<detail::filterer<A, F>>(
                                       detail::access::next(it), std::move(f)),
                                   detail::no_progress());
}

template <typename A, typename F>
bool for_all(const t<A>& it, F&& f) {
    return !exists(it, [&f](const A& x) { return !f(x); });
}

template <typename A, typename F>
bool exists(const t<A>& it, F&& f) {
    const t<A> held = it;
    while (std::optional<A> x = Iter::next(held)) {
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
    return detail::access::make<A>(detail::access::next(of_array(std::move(l))),
                                   detail::no_progress());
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
    // `read` may rebind the caller's channel; the loop reads the one handed.
    const plinth::In_channel::t held = ic;
    try {
        for (;;) {
            read(held);
        }
    } catch (const parenlib::End_of_file&) {
        return;
    }
}

}  // namespace plinth_extended::Iter
